#pragma once
// Where the phonetic component reads its texts: per language a configuration
// text (node 1/n/3) and an optional rules text (1/n/4); per character set a
// name (2/x/10), a data text (2/x/12) and a map text (2/x/14). The phonetic
// data file is a signed registry tree; a plain-text source over separate
// texts serves the key tool and the tests, which need no signature.

#include "engine/foundation/strings/base_string.h"

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class IBServerReg;

// Thrown by value when a text that a language's set-up needs is missing.
class UnprovidedLanguageConfigurationException {};
class UnprovidedCharsetDataException {};
class UnprovidedLanguagePhoneticTableException {};
class UnprovidedCharsetMapException {};

// Ids of the phonetic data file's tree.
namespace PhoneticDataIds {
inline constexpr int kLanguages = 1;
inline constexpr int kConfiguration = 3;
inline constexpr int kRules = 4;
inline constexpr int kCharsets = 2;
inline constexpr int kCharsetName = 10;
inline constexpr int kCharsetData = 12;
inline constexpr int kCharsetMap = 14;
}  // namespace PhoneticDataIds

class CPhoneticDataSource {
 public:
  virtual ~CPhoneticDataSource() = default;
  // Each gives a new stream over the text, or null when the text is missing.
  virtual std::unique_ptr<std::istream> GetLanguageConfiguration(int32_t language) = 0;
  virtual std::unique_ptr<std::istream> GetLanguagePhoneticTable(int32_t language) = 0;
  virtual std::unique_ptr<std::istream> GetCharsetData(const char* name) = 0;
  virtual std::unique_ptr<std::istream> GetCharsetMap(const char* name) = 0;
};

// The signed phonetic data file. Only a file whose stamp verifies is read;
// the whole tree is read once, and texts are served from memory.
class CPhoneticDataFile : public CPhoneticDataSource {
 public:
  explicit CPhoneticDataFile(const TVO::BaseString<wchar_t>& path);
  ~CPhoneticDataFile() override;
  CPhoneticDataFile(const CPhoneticDataFile&) = delete;
  CPhoneticDataFile& operator=(const CPhoneticDataFile&) = delete;

  bool IsOK() const;
  std::unique_ptr<std::istream> GetLanguageConfiguration(int32_t language) override;
  std::unique_ptr<std::istream> GetLanguagePhoneticTable(int32_t language) override;
  std::unique_ptr<std::istream> GetCharsetData(const char* name) override;
  std::unique_ptr<std::istream> GetCharsetMap(const char* name) override;

  // The stream over one node's text (up to its first zero byte), or null
  // when the node is missing.
  static std::unique_ptr<std::istream> GetStreamFromSR(IBServerReg* node);
  // A node's value as bytes up to its first zero byte; false when it has none.
  static bool ReadText(IBServerReg* node, std::string& text);

 private:
  std::unique_ptr<std::istream> FindCharset(const char* name, int child);

  IBServerReg* m_tree;
};

// Texts held in memory, keyed like the file's nodes.
class CPlainTextDataSource : public CPhoneticDataSource {
 public:
  void SetConfiguration(int32_t language, std::string text) { m_config[language] = std::move(text); }
  void SetRules(int32_t language, std::string text) { m_rules[language] = std::move(text); }
  // Charsets are searched in the order they were added, names without regard to ASCII case.
  void AddCharset(std::string name, std::string data) { m_charsets.push_back({std::move(name), std::move(data)}); }

  std::unique_ptr<std::istream> GetLanguageConfiguration(int32_t language) override;
  std::unique_ptr<std::istream> GetLanguagePhoneticTable(int32_t language) override;
  std::unique_ptr<std::istream> GetCharsetData(const char* name) override;
  std::unique_ptr<std::istream> GetCharsetMap(const char*) override { return nullptr; }

 private:
  std::map<int32_t, std::string> m_config;
  std::map<int32_t, std::string> m_rules;
  std::vector<std::pair<std::string, std::string>> m_charsets;
};
