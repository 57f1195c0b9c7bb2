#pragma once
// The front end's only door to the engine. The server starts the engine
// with the bundle's configuration, turns each question of the front end
// into an XML request filled from the bundle's templates, and reads the
// reply: offline translation of a line, corrections, the glossary list
// synchronisation, installation and deletion. It keeps the installed-
// glossary registry and orders the glossaries of a lookup by the user's
// "Languages" setting.
//
// Replies reach the delegate through the run loop 1 ms after the call,
// never from inside it, so a delegate may start the next request from its
// handler.

#include "app/core/glossary_registry.h"
#include "platform/defaults/defaults.h"
#include "platform/plist/plist.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class IBGlossaryInstallationController;

namespace platform {
class CRunLoop;
}

namespace talvero {

// The engine's four C entries, behind an interface so that tests can stand
// in for the engine.
class IEngine {
public:
  virtual ~IEngine() = default;
  virtual int Init(const std::string& configuration, IBGlossaryInstallationController* controller) = 0;
  // The reply text (without its final NUL) on 0.
  virtual int Process(const std::string& request, std::string& reply) = 0;
  virtual int Terminate() = 0;
};

// The bundle's resources by name and type ("TranslationRequest", "xml").
class IResources {
public:
  virtual ~IResources() = default;
  // False when the resource is missing or cannot be read.
  virtual bool Text(const std::string& name, const std::string& type, std::string& text) const = 0;
  // The folder the resources live in (for the pages' "file:" addresses).
  virtual std::string Folder() const = 0;
};

// Resources as files "<name>.<type>" of a folder.
class CFolderResources : public IResources {
public:
  explicit CFolderResources(std::string folder) : m_folder(std::move(folder)) {}
  bool Text(const std::string& name, const std::string& type, std::string& text) const override;
  std::string Folder() const override { return m_folder; }

private:
  std::string m_folder;
};

// Who hears the replies: the lookup controller.
class ILookupDelegate {
public:
  virtual ~ILookupDelegate() = default;
  // The offline reply (UTF-8 XML), or nothing.
  virtual void ReceiveTranslations(const std::optional<std::string>& reply) = 0;
  // The corrections XML, or nothing.
  virtual void ReceiveCorrections(const std::optional<std::string>& corrections) = 0;
};

// The "Languages" default and its keys (the language preferences own it).
inline constexpr char kLanguagesKey[] = "Languages";
inline constexpr char kLanguageValue[] = "value";
inline constexpr char kLanguageOn[] = "on";
inline constexpr char kLanguageGlossaries[] = "glossaries";
inline constexpr char kLanguageUri[] = "uri";
inline constexpr char kAllGlossaries[] = "TVO!ALL!";
// Added to each ordered-glossary record.
inline constexpr char kRecordUri[] = "uri";
inline constexpr char kRecordLanguageIndex[] = "languageIndex";
inline constexpr char kRecordGlossaryIndex[] = "glossaryIndex";
inline constexpr int64_t kNotListed = 2147483647;

struct SServerSetup {
  IEngine* engine = nullptr;
  const IResources* resources = nullptr;
  CGlossaryRegistry* registry = nullptr;
  platform::IDefaults* defaults = nullptr;
  platform::CRunLoop* loop = nullptr;
  // What takes the places of "/tmp", "/var/lib/talvero" and
  // "/usr/share/talvero/metaphone.dat" in the configuration.
  std::string temporaryFolder;
  std::string sharedFolder;
  std::string phoneticDataFile;
  IBGlossaryInstallationController* controller = nullptr;
};

class CServer {
public:
  // Starts the engine; null (logged as "Talvero lib init error %d") when
  // it does not start.
  static std::unique_ptr<CServer> Start(const SServerSetup& setup);
  // Stops the engine.
  ~CServer();
  CServer(const CServer&) = delete;
  CServer& operator=(const CServer&) = delete;

  // The line looked up in the glossaries given, in that order; click index
  // -1 for none. Positions count code points.
  void TranslateLine(const std::string& line, int clickIndex, const std::vector<std::string>& glossaries,
                     std::weak_ptr<ILookupDelegate> delegate);
  // Over every glossary of UserOrderedGlossaries.
  void TranslateLine(const std::string& line, int clickIndex, std::weak_ptr<ILookupDelegate> delegate);
  // Over the ordered glossaries of one target language.
  void TranslateLineToLanguage(const std::string& line, int64_t language, std::weak_ptr<ILookupDelegate> delegate);
  // "TVO!ALL!" for every ordered glossary, else that glossary alone.
  void TranslateLineWithGlossary(const std::string& line, const std::string& uri,
                                 std::weak_ptr<ILookupDelegate> delegate);
  // Corrections of the line over every registered glossary; nothing
  // reaches the delegate's ReceiveCorrections when the engine fails.
  void CorrectLine(const std::string& line, std::weak_ptr<ILookupDelegate> delegate);

  // The engine's reply to the glossary list synchronisation.
  std::optional<std::string> GetGlossaryList();
  // Installs a glossary file; the engine's reply on 0, else the result
  // code in *result.
  std::optional<std::string> InstallGlossary(const std::string& path, int* result = nullptr);
  // Records a glossary installed in the registry (from the engine's
  // installation reply: its URI and header XML).
  bool RecordInstalledGlossary(const std::string& uri, const std::string& header);
  // Deletes the glossary and, when the engine succeeded, its registry entry.
  bool DeleteGlossary(const std::string& uri);

  std::optional<platform::CPlistValue> ReadInstalledGlossaries() const;
  bool WriteInstalledGlossaries(const platform::CPlistValue& registry);
  // A registry entry (language, name, header) from a header XML; nothing
  // when it does not parse.
  static std::optional<platform::CPlistValue> ParseGlossaryXML(const std::string& header);
  // The registry's glossaries that the "Languages" setting turns on, by
  // language position, then by position within the language's list.
  std::vector<platform::CPlistValue> UserOrderedGlossaries() const;

private:
  explicit CServer(const SServerSetup& setup) : m_setup(setup) {}
  bool Template(const std::string& name, std::string& text) const;
  // The engine's reply, or the result code logged as "Talvero lib error %d".
  std::optional<std::string> Call(const std::string& request, int* result = nullptr);
  void Deliver(std::weak_ptr<ILookupDelegate> delegate, std::optional<std::string> data, bool corrections);
  std::vector<std::string> OrderedUris(const int64_t* language) const;

  SServerSetup m_setup;
};

// The one server of the process, started on first use; a failed start is
// tried again at the next use.
class CSharedServer {
public:
  explicit CSharedServer(SServerSetup setup) : m_setup(std::move(setup)) {}
  CServer* Get();

private:
  SServerSetup m_setup;
  std::unique_ptr<CServer> m_server;
};

}  // namespace talvero
