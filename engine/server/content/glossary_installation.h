#pragma once
// What an installation of a glossary file needs besides the map itself:
// the relation of an input to the installed glossary of its URI, the
// provider that describes the input to the installation controller, the
// progress reporter that forwards to the controller (and stops the
// installation when the controller answers a report with a negative code),
// and the installation's result codes.

#include "engine/foundation/memory/progress_report.h"
#include "engine/foundation/strings/base_string.h"
#include "engine/glossary/attributes/glossary_attributes.h"
#include "engine/glossary/compiler/installation_report.h"
#include "engine/glossary/search/glossary_files.h"
#include "engine/server/content/files_reference_protector.h"

#include <cstdint>

class CLookupFileAttributes;
class CBuilderLogReport;
class IGlossaryHeaderValues;

// The codes of the installation beside those of the compiler's mapping
// (InstallationCodes) and the content lock (kContentDirectoryLockFailed).
namespace InstallCodes {
inline constexpr int kComplete = static_cast<int>(0xC0BB0004u);
inline constexpr int kNoBase = static_cast<int>(0xC0BB0010u);
inline constexpr int kNoBasePath = static_cast<int>(0xC0BB0011u);
inline constexpr int kAborted = static_cast<int>(0xC0BB0016u);
inline constexpr int kClientTooOld = static_cast<int>(0xC0BB0019u);
inline constexpr int kMapInvalidated = static_cast<int>(0x80BB001Au);
inline constexpr int kRenameFailedPaths = static_cast<int>(0xC0BB001Bu);
inline constexpr int kRenameFailed = static_cast<int>(0xC0BB001Cu);
inline constexpr int kOneMoreUser = static_cast<int>(0x80BB0042u);
inline constexpr int kInputGlossary = static_cast<int>(0xC0BB005Bu);
inline constexpr int kPermissionsFailed = static_cast<int>(0xC0B20010u);
}  // namespace InstallCodes

// The newest engine version whose glossaries this engine installs (8.0.1).
inline constexpr uint32_t kInstallableClientVersion = 8001;
// How many times an installation compiles again when another process
// changed the map meanwhile, before it gives up.
inline constexpr int kInstallationRounds = 3;

// The relation of an input to the installed entry of its URI (which must
// not be null): online input, then an installed file that can no longer be
// trusted (its location no longer valid, or built by a compiler older than
// 5100, as its header says), then equal, newer, older, else other. Version ids compare as
// signed numbers, date versions as unsigned ones.
GlossaryVersionRelation CalculateVersionRelation(const SInputFileBasicProperties& input,
                                                 const CLookupFileAttributes& installed);

// A packed version as its three parts ("8.0.1" for 8001): thousands,
// hundreds, then the rest.
TVO::BaseString<wchar_t> VersionText(uint32_t packed);

// Whether the type flags mark an online glossary (0x08 or 0x20).
inline bool IsOnlineGlossaryType(uint32_t typeFlags) { return (typeFlags & 0x28u) != 0; }

// The input of one installation as the controller sees it.
class CContentServerGlossaryInstallationProvider : public IBGlossaryInformationProvider {
public:
  CContentServerGlossaryInstallationProvider() = default;
  virtual ~CContentServerGlossaryInstallationProvider() = default;

  // Analyses the file and builds its header XML; false when it is not a
  // glossary. What the readers throw passes to the caller.
  bool LoadInputFile(const TVO::BaseString<wchar_t>& path, CStackBasedProgressReport* progress, CBuilderLogReport* log,
                     const IGlossaryHeaderValues* values);
  // Logs the title, the kind of input and its version id.
  void LogGlossaryInformation() const;

  TVO::BaseString<wchar_t> GetTitle() const override { return m_properties.WideTitle; }
  TVO::BaseString<wchar_t> GetFilePath() const override { return m_properties.FilePath; }
  int32_t GetTargetVersionID() const override { return m_properties.ToVersionID; }
  int32_t GetUpgradeFromVersionID() const override { return m_properties.FromVersionID; }
  bool IsOnlineGlossary() const override { return IsOnlineGlossaryType(m_properties.GlossaryTypeFlags); }
  bool IsGlossaryUpdate() const override { return m_properties.FromVersionID > 0; }
  TVO::BaseString<wchar_t> GetXMLProperties() const override { return m_headerXML; }
  TVO::BaseString<char> GetURI() const override { return m_properties.GlossaryURI; }
  bool IsTalveroGlossary() const override;
  bool IsAssistGlossary() const override { return (m_properties.GlossaryTypeFlags & 0x100u) != 0; }
  bool IsLookupFile() const override {
    return m_properties.InputFileType == SInputFileBasicProperties::kCompiledGlossary;
  }
  int GetSourceLanguage() const override { return m_properties.SourceLanguageIndex; }
  int GetTargetLanguage() const override { return m_properties.TargetLanguageIndex; }

  SInputFileBasicProperties& Properties() { return m_properties; }
  const SInputFileBasicProperties& Properties() const { return m_properties; }

private:
  SInputFileBasicProperties m_properties;
  TVO::BaseString<wchar_t> m_headerXML;
};

// Maps the installation's progress onto 1000 steps of the controller. A
// negative answer to a report, the first time, is thrown as that code;
// later ones are ignored.
class CInstallGlossProgressReporter : public CStackBasedProgressReport {
public:
  // The controller is borrowed.
  CInstallGlossProgressReporter(IBGlossaryInstallationController* controller, int parts);
  ~CInstallGlossProgressReporter() = default;
  IBGlossaryInstallationController* GetController() const { return m_controller; }
  bool IsStopped() const { return m_stopped; }
  int GetStopCode() const { return m_stopCode; }

protected:
  void SetGlobalProgress(double value) override;

private:
  IBGlossaryInstallationController* m_controller;
  int m_last = -1;
  bool m_stopped = false;
  int m_stopCode = 0;
};

// The controller of an installation nobody watches: it accepts as if
// asked (without a reinstall) and shows nothing.
class CAcceptingInstallationController : public IBGlossaryInstallationController {
public:
  int InitProgressBar(int) override { return 0; }
  int AcceptGlossaryBeforeInstallation(IBGlossaryInformationProvider*, GlossaryVersionRelation, int, bool&) override {
    return 0;
  }
  int NotifyProgress(int) override { return 0; }
  int TerminateInstallation(int) override { return 0; }
};
