#pragma once

// The scanner's settings: held in memory (16-bit codes that every thread
// reads, hence atomics) and kept in one XML property list per user,
// $XDG_CONFIG_HOME/lumenta/LMLUPenConfig.xml. Every setting is stored as a
// string of its decimal value; "trans web" is a nested dictionary of web
// page names and addresses, kept in file order.
//
// A user without a file gets the read-only default installed beside the
// resources, or the built-in defaults, and a file is written. A file that
// cannot be read, is not a property list, or lacks "Recogn_lang",
// "Scan_direction", "scan mode" or "direction detect" is moved aside as
// LMLUPenConfig.xml.bad with a message, and the defaults are used. A value
// that is not a number, or not one the setting takes, reads as that
// setting's default.

#include "platform/plist/plist.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Lumenta {

inline constexpr const char* kConfigFileName = "LMLUPenConfig.xml";
inline constexpr const char* kKeyRecognLang = "Recogn_lang";
inline constexpr const char* kKeySupportHK = "Support_HK";
inline constexpr const char* kKeyOutputLang = "Output_lang";
inline constexpr const char* kKeyScanDirection = "Scan_direction";
inline constexpr const char* kKeyScanDirectionImage = "Scan_direction_Image";
inline constexpr const char* kKeyScanMode = "scan mode";
inline constexpr const char* kKeyCharSet = "Recog_CharSet";
inline constexpr const char* kKeyDirectionDetect = "direction detect";
inline constexpr const char* kKeyDirectionDetectImage = "direction detect image ";  // the trailing space is the key's
inline constexpr const char* kKeyUILang = "UI Lang";
inline constexpr const char* kKeyAddSpace = "Add Space Char";
inline constexpr const char* kKeyWindowLeft = "Top Left";
inline constexpr const char* kKeyWindowTop = "Left Top";
inline constexpr const char* kKeyTransWeb = "trans web";

// The default web page (names no real service).
inline constexpr const char* kDefaultWebPageName = "Example dictionary";
inline constexpr const char* kDefaultWebPageAddress = "https://dictionary.example/search?q=";

// Setting codes.
constexpr uint16_t kScanModeText = 100, kScanModeImage = 101;
constexpr uint16_t kLeftHand = 100, kRightHand = 101;
constexpr uint16_t kDirectionAuto = 0, kDirectionHorizontal = 100, kDirectionVertical = 101;

// Status of a read whose file does not exist.
constexpr int kConfigMissing = -43;

// Whole-file reads and writes of the configuration.
class IConfigFileIO {
public:
  virtual ~IConfigFileIO() = default;
  // 0 with the bytes, kConfigMissing when there is no file, or the errno
  // value of the failure (EISDIR, EACCES, EFBIG above 1 MiB).
  virtual int Read(std::string& data, const std::string& path) = 0;
  // 0, or the errno value with error naming the file and the cause; the
  // old file stays whole on failure.
  virtual int Write(const std::string& path, const std::string& data, std::string& error) = 0;
};

// Through the file environment; writes replace the file atomically.
class CConfigFileIO final : public IConfigFileIO {
public:
  int Read(std::string& data, const std::string& path) override;
  int Write(const std::string& path, const std::string& data, std::string& error) override;
};

using GetEnvFunction = std::function<const char*(const char*)>;

struct SConfigOptions {
  // The user's folder (made when missing); empty: DefaultConfigFolder.
  std::string folder;
  // The read-only default file beside the installed resources; may be empty.
  std::string systemDefault;
  // The translation front end's program: the translator counts as
  // installed when it is an executable file.
  std::string translatorPath;
  GetEnvFunction getenv;     // the process environment when empty
  IConfigFileIO* io = nullptr;  // CConfigFileIO when null
};

// $XDG_CONFIG_HOME/lumenta, else $HOME/.config/lumenta; empty without either.
std::string DefaultConfigFolder(const GetEnvFunction& getenv);
// The interface language of the environment: the language part of the
// first entry of LANGUAGE, else of LC_ALL, LC_MESSAGES or LANG.
int32_t UILanguageFromEnvironment(const GetEnvFunction& getenv);

class CConfigData {
public:
  explicit CConfigData(SConfigOptions options);
  // Writes the file.
  ~CConfigData();
  CConfigData(const CConfigData&) = delete;
  CConfigData& operator=(const CConfigData&) = delete;

  // Reads and parses the file into the dictionary: 0, kConfigMissing, an
  // errno value, or -1 for a file that is not a usable property list (the
  // reason in LastError).
  int ReadFileWithXML();
  // Copies the dictionary's values into the settings.
  void GetConfigData();
  // Fills the dictionary from the settings and the web pages.
  void CreateDefaultConfigData();
  // Writes the settings to the file: 0 or the errno value, with a message.
  int WriteFileWithXML();
  std::string CreateXMLData();
  void CreateDefaultTransWeb();
  void GetSystemLanguageInfo();
  // The recognition language of item i of the recognition-language menu.
  uint16_t GetRecogLangID(int32_t menuIndex) const;
  void Release();
  void DeleteFileWithXML() {}
  // Maps a language code ("fr", "fr_FR.UTF-8") to an interface language.
  static bool IsSupportiveLanguage(const std::string& code, int32_t& uiLanguage);

  std::vector<std::pair<std::string, std::string>> GetWebPages() const;
  void SetWebPages(std::vector<std::pair<std::string, std::string>> pages);
  const std::string& FilePath() const { return m_path; }
  std::string LastError() const;

  // The settings (codes as in the file; see the table of keys).
  std::atomic<uint16_t> recogLang{100};
  std::atomic<uint16_t> supportHK{0};
  std::atomic<uint16_t> outputLang{100};
  std::atomic<uint16_t> scanDirection{kRightHand};
  std::atomic<uint16_t> scanDirectionImage{kRightHand};
  std::atomic<uint16_t> scanMode{kScanModeText};
  std::atomic<uint16_t> onlineTranslation{0};  // 100 on; not stored
  std::atomic<uint16_t> charSet{4};
  std::atomic<uint16_t> directionDetect{kDirectionAuto};
  std::atomic<uint16_t> directionDetectImage{kDirectionHorizontal};
  std::atomic<uint16_t> uiLang{3};
  std::atomic<uint16_t> addSpace{0};
  std::atomic<uint16_t> windowLeft{0};
  std::atomic<uint16_t> windowTop{0};
  std::atomic<uint16_t> translatorInstalled{0};

private:
  void Load();
  bool LoadSystemDefault();
  void SetAside(const std::string& reason);

  SConfigOptions m_options;
  CConfigFileIO m_defaultIO;
  IConfigFileIO* m_io;
  std::string m_path;
  mutable std::mutex m_lock;  // the dictionary, the web pages, the last error
  platform::CPlistValue m_dictionary = platform::CPlistValue::Dict();
  std::vector<std::pair<std::string, std::string>> m_webPages;
  std::string m_lastError;
};

}  // namespace Lumenta
