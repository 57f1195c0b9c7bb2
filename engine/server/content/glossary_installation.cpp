// Installing a glossary file into the glossaries folder and the map.
//
// Nothing installed is lost on any failure: the input is compiled into a
// temporary output beside the glossaries; only then is the write lock
// taken, the output renamed into place and the folder synced; only then is
// the map entry swapped, a replaced file of another path marked for
// deletion by its last holder, and the content map saved. A replacement
// under the same path leaves holders of the old entry reading the file
// they opened, and the old entry, not marked, deletes nothing. Nothing
// waits under the write lock.

#include "engine/server/content/glossary_installation.h"

#include "engine/foundation/files/bfile.h"
#include "engine/foundation/files/temporary_file.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/compiler/installation_report.h"
#include "engine/glossary/compiler/lookup_glossary_builder.h"
#include "engine/glossary/compiler/serial_records_sort.h"
#include "engine/glossary/search/glossary_loader.h"
#include "engine/glossary/search/installed_glossary.h"
#include "engine/glossary/search/search_context.h"
#include "engine/glossary/source/input_file_analysis.h"
#include "engine/glossary/tvd/tvd_format.h"
#include "engine/glossary/w2u/glossary_independent_lookup.h"
#include "engine/server/content/files_reference_protector.h"
#include "engine/server/content/glossary_headers.h"
#include "engine/server/content/lookup_files_reference.h"
#include "platform/files/file_environment.h"

#include <cerrno>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace {

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

constexpr wchar_t kTemporaryPrefix[] = L"Lookup_";
constexpr wchar_t kTemporarySuffix[] = L".tmp";
constexpr wchar_t kGlossaryExtension[] = L".tvd";
constexpr wchar_t kTypeOnline[] = L"Subscribe";
constexpr wchar_t kTypeUpdate[] = L"Update from version %d";
constexpr wchar_t kTypeFull[] = L"Full";
constexpr uint32_t kSharedGlossaryMode = 0664;
// An installed glossary built by an older compiler is another version
// whatever its version ids say: its records are of the short forms.
constexpr uint32_t kOldestTrustedCompiler = TVDFormat::kLastShortRecordsVersion + 1;  // 5100
// Beside a glossary moved into the folder under a path of its own until the
// content map that lists it is saved: "<name>.tvd.installing", empty.
constexpr char kPlacementMarkerSuffix[] = ".installing";
// "Failed to write glossaries content map."
constexpr int kContentMapSaveFailed = static_cast<int>(0xC0BB007Eu);

WString UriText(const NString& text) {
  WString out;
  ConvertTextFormat(text.data(), static_cast<uint32_t>(text.size()), 65001, out);
  return out;
}

std::string NarrowPath(const WString& path) {
  std::string out;
  NarrowFilePath(path, out);
  return out;
}

// One reference on an entry, dropped when the holder goes.
struct SHeld {
  CLookupFileAttributes* entry = nullptr;
  SHeld() = default;
  explicit SHeld(CLookupFileAttributes* e) : entry(e) {}
  ~SHeld() { Release(); }
  SHeld(const SHeld&) = delete;
  SHeld& operator=(const SHeld&) = delete;
  void Release() {
    if (entry != nullptr) {
      entry->DereferenceObject(nullptr);
      entry = nullptr;
    }
  }
  CLookupFileAttributes* Take() {
    CLookupFileAttributes* taken = entry;
    entry = nullptr;
    return taken;
  }
};

// The temporary output, removed when the installation ends without having
// moved it into place or handed it to an entry.
class CTemporaryOutput {
public:
  explicit CTemporaryOutput(WString path) : m_path(std::move(path)) {}
  ~CTemporaryOutput() {
    if (!m_kept && !m_path.empty()) {
      FileEnvironment().Remove(NarrowPath(m_path));
    }
  }
  CTemporaryOutput(const CTemporaryOutput&) = delete;
  CTemporaryOutput& operator=(const CTemporaryOutput&) = delete;
  const WString& Path() const { return m_path; }
  void Keep() { m_kept = true; }

private:
  WString m_path;
  bool m_kept = false;
};

// The marker of one placement under a path of its own, removed when the
// placement ends in this process (saved or given up); a process that dies
// in between leaves it for the next sweep.
class CPlacementMarker {
public:
  explicit CPlacementMarker(std::function<void(const WString&, bool)> live) : m_live(std::move(live)) {}
  ~CPlacementMarker() {
    if (m_target.empty()) return;
    FileEnvironment().Remove(NarrowPath(m_target) + kPlacementMarkerSuffix);
    m_live(m_target, false);
  }
  CPlacementMarker(const CPlacementMarker&) = delete;
  CPlacementMarker& operator=(const CPlacementMarker&) = delete;
  // Without the marker (no room for even an empty file) the placement goes
  // on: a crash then leaves an unlisted file, which loses nothing.
  void Mark(const WString& target) {
    m_live(target, true);
    m_target = target;
    if (!FileEnvironment().Open(NarrowPath(target) + kPlacementMarkerSuffix, "wb", 0644)) {
      WString text = L"Cannot mark the placement of \"";
      text += target;
      text += L"\"";
      ReportLog(kPlainTextLogCode, text.c_str());
    }
  }

private:
  std::function<void(const WString&, bool)> m_live;
  WString m_target;
};

struct SLogReference {
  CBuilderLogReport* log = new CBuilderLogReport();
  ~SLogReference() { log->Release(); }
};

// What the installation reads must be a plain file on this host: a folder,
// device or pipe would be read forever or not at all, and a URL would ask
// this host to fetch what it fetches nothing of.
bool IsInstallableInput(const WString& path) {
  if (path.empty() || path.find(L"://") != WString::npos) {
    return false;
  }
  std::string narrow;
  SFileInfo info;
  return NarrowFilePath(path, narrow) && FileEnvironment().Stat(narrow, info) == 0 && info.isRegular;
}

WString BaseNameOf(const WString& path) {
  WString title;
  BFile::BreakPath(path, nullptr, &title, nullptr);
  return title;
}

WString FolderOf(const WString& path) {
  WString folder;
  BFile::BreakPath(path, &folder, nullptr, nullptr);
  return folder;
}

// The compiler version in a compiled glossary's header (big-endian, as
// every header field but one); 0 when the header cannot be read.
uint32_t InstalledCompilerVersion(const WString& path) {
  std::string narrow;
  std::unique_ptr<IFile> file = NarrowFilePath(path, narrow) ? FileEnvironment().Open(narrow, "rb", 0) : nullptr;
  unsigned char bytes[4] = {};
  if (!file || file->ReadAt(TVDFormat::kOffsetCompilerVersion, bytes, sizeof bytes) != sizeof bytes) {
    return 0;
  }
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Moves the output over the target; across file systems the output is
// copied beside the target and renamed over it, so the target is still
// replaced whole.
int MoveIntoPlace(const WString& from, const WString& to) {
  const int moved = FileEnvironment().Rename(NarrowPath(from), NarrowPath(to));
  if (moved != EXDEV) {
    return moved;
  }
  unsigned error = 0;
  if (!BFile::CopyFile(from, to, false, &error)) {
    return error != 0 ? static_cast<int>(error) : EIO;
  }
  FileEnvironment().Remove(NarrowPath(from));
  return 0;
}

}  // namespace

GlossaryVersionRelation CalculateVersionRelation(const SInputFileBasicProperties& input,
                                                 const CLookupFileAttributes& installed) {
  if (IsOnlineGlossaryType(input.GlossaryTypeFlags)) {
    return kGlossaryOnline;
  }
  if (!installed.IsFileLocationUpdated() || InstalledCompilerVersion(installed.FilePath) < kOldestTrustedCompiler) {
    return kGlossaryOtherVersion;
  }
  const int32_t version = input.ToVersionID;
  const int32_t installedVersion = installed.ToVersionID;
  const uint32_t date = input.DateVersion;
  const uint32_t installedDate = installed.DateVersion;
  if (version == installedVersion && date == installedDate) {
    return kGlossarySameVersion;
  }
  if (version >= installedVersion && date >= installedDate) {
    return kGlossaryNewer;
  }
  if (version <= installedVersion && date <= installedDate) {
    return kGlossaryOlder;
  }
  return kGlossaryOtherVersion;
}

WString VersionText(uint32_t packed) {
  const uint32_t factors[3] = {1000, 100, 1};
  WString text;
  uint32_t rest = packed;
  for (int i = 0; i < 3; ++i) {
    const uint32_t part = rest / factors[i];
    rest -= part * factors[i];
    if (i > 0) {
      text += L".";
    }
    text += WString(std::to_wstring(part).c_str());
  }
  return text;
}

bool CContentServerGlossaryInstallationProvider::LoadInputFile(const WString& path,
                                                               CStackBasedProgressReport* progress,
                                                               CBuilderLogReport* log,
                                                               const IGlossaryHeaderValues* values) {
  m_properties = SInputFileBasicProperties();
  m_headerXML.clear();
  GlossaryPropertiesVector properties;
  if (!AnalyzeInputFile(m_properties, path, progress, log, &properties)) {
    return false;
  }
  m_properties.FilePath = path;
  GetXMLHeaders(m_properties, &properties, m_headerXML, values);
  return true;
}

void CContentServerGlossaryInstallationProvider::LogGlossaryInformation() const {
  WString type;
  if (IsOnlineGlossary()) {
    type = kTypeOnline;
  } else if (IsGlossaryUpdate()) {
    type.Format(kTypeUpdate, m_properties.FromVersionID);
  } else {
    type = kTypeFull;
  }
  ReportLog(InstallCodes::kInputGlossary, m_properties.WideTitle.c_str(), type.c_str(), m_properties.ToVersionID);
}

bool CContentServerGlossaryInstallationProvider::IsTalveroGlossary() const {
  return CLookupFileAttributes::IsTalveroGlossary(m_properties.GlossaryURI, m_properties.GlossaryTypeFlags);
}

CInstallGlossProgressReporter::CInstallGlossProgressReporter(IBGlossaryInstallationController* controller,
                                                             int parts)
    : m_controller(controller) {
  m_controller->InitProgressBar(1000);
  SetDivisionExtent(1000);
  StartProgressDivision(1000);
  SetDivisionExtent(parts);
}

void CInstallGlossProgressReporter::SetGlobalProgress(double value) {
  const int progress = static_cast<int>(value);
  if (progress == m_last) {
    return;
  }
  m_last = progress;
  const int answer = m_controller->NotifyProgress(progress);
  if (answer >= 0 || m_stopped) {
    return;
  }
  m_stopped = true;
  m_stopCode = answer;
  // While another failure unwinds the build the stop is only noted: a
  // second exception would end the process.
  if (std::uncaught_exceptions() == 0) {
    throw answer;
  }
}

int CLookupFilesReference::InstallGlossary(IBSTransContext* context, const WString& inputPath, NString& uri,
                                           WString& title, WString& headerXML, WString& installedPath, bool& online,
                                           bool& update, int flags, IBGlossaryInstallationController* controller) {
  uri.clear();
  title.clear();
  headerXML.clear();
  installedPath.clear();
  online = false;
  update = false;
  CAcceptingInstallationController accepting;
  if (controller == nullptr) {
    IBGlossaryInstallationController* given = nullptr;
    if (context != nullptr) {
      const int asked = context->CreateGlossaryInstallationController(inputPath.c_str(), flags, &given);
      if (asked < 0) {
        return asked;
      }
    }
    controller = given != nullptr ? given : &accepting;
  }
  int result = 0;
  try {
    result = InstallWithController(context, inputPath, uri, title, headerXML, installedPath, online, update, flags,
                                   *controller);
  } catch (...) {
    result = MapInstallationException(std::current_exception());
  }
  controller->TerminateInstallation(result);
  return result;
}

int CLookupFilesReference::InstallWithController(IBSTransContext* context, const WString& inputPath, NString& uri,
                                                 WString& title, WString& headerXML, WString& installedPath,
                                                 bool& online, bool& update, int flags,
                                                 IBGlossaryInstallationController& controller) {
  {
    // Taking the lock brings the map up to date with other processes.
    CFilesReferenceProtector reading(*this, context, CFilesReferenceProtector::kRead);
    if (!reading.IsLocked()) {
      return ReportLog(kContentDirectoryLockFailed);
    }
  }
  if (!IsInstallableInput(inputPath)) {
    ReportLog(InstallationCodes::kUnidentifiedFileText, inputPath.c_str());
    return InstallationCodes::kUnidentifiedFile;
  }
  SLogReference log;
  int result = InstallCodes::kMapInvalidated;
  int stopCode = 0;
  for (int round = 0; round < kInstallationRounds && result == InstallCodes::kMapInvalidated; ++round) {
    // Each round shows its progress from the start.
    CInstallGlossProgressReporter progress(&controller, 20);
    CContentServerGlossaryInstallationProvider provider;
    bool glossary = false;
    result = RunInstallationStep([&] {
      progress.StartProgressDivision(1);
      glossary = provider.LoadInputFile(inputPath, &progress, log.log, HeaderValues());
      progress.EndProgressDivision();
    });
    if (result != 0) {
      break;
    }
    if (!glossary) {
      ReportLog(InstallationCodes::kUnidentifiedFileText, inputPath.c_str());
      result = InstallationCodes::kUnidentifiedFile;
      break;
    }
    provider.LogGlossaryInformation();
    const SInputFileBasicProperties& input = provider.Properties();
    online = provider.IsOnlineGlossary();
    update = provider.IsGlossaryUpdate();
    uri = input.GlossaryURI;
    if (input.MinClientVersion > kInstallableClientVersion) {
      result = ReportLog(InstallCodes::kClientTooOld, VersionText(input.MinClientVersion).c_str());
      break;
    }
    CLookupFileAttributes* entry = nullptr;
    try {
      result = AcceptInputGlossary(context, progress, provider, flags, entry);
    } catch (...) {
      result = MapInstallationException(std::current_exception());
    }
    SHeld held(entry);
    if (result >= 0 && entry != nullptr) {
      installedPath = entry->FilePath;
      headerXML = entry->GetAttributesXML();
      if (context != nullptr) {
        context->ManipulateGlossaryAttributesXML(uri, headerXML);
      }
      title = entry->WideTitle;
      ReportLog(InstallCodes::kComplete, UriText(uri).c_str());
    }
    stopCode = progress.IsStopped() ? progress.GetStopCode() : 0;
  }
  if (result == InstallCodes::kMapInvalidated) {
    // Another process kept changing the map: give up rather than compile
    // for ever.
    result = ReportLog(kContentDirectoryLockFailed);
  }
  if (result >= 0 && stopCode != 0) {
    result = stopCode;
  }
  return result;
}

int CLookupFilesReference::AcceptInputGlossary(IBSTransContext* context, CInstallGlossProgressReporter& progress,
                                               CContentServerGlossaryInstallationProvider& provider, int,
                                               CLookupFileAttributes*& out) {
  out = nullptr;
  SLogReference log;
  SInputFileBasicProperties& input = provider.Properties();
  // Outputs that installations which died left behind (never a live
  // one's: it holds its output open).
  SweepDeadBuildFiles(m_temporaryFolder);
  WString temporaryPath;
  if (!BTemporaryFile::GetRandomFilePath(m_temporaryFolder, kTemporaryPrefix, kTemporarySuffix, temporaryPath)) {
    ReportLog(InstallationCodes::kGeneralFailureText, m_temporaryFolder.c_str());
    return InstallationCodes::kGeneralFailure;
  }
  CTemporaryOutput temporary(temporaryPath);

  SHeld installed(GetLookupFileAttributes(input.GlossaryURI, false));
  GlossaryVersionRelation relation = kGlossaryNotInstalled;
  int users = 0;
  if (installed.entry != nullptr) {
    users = installed.entry->GetInstallationCounter();
    if (input.WideTitle.empty()) {
      input.Title = installed.entry->Title;
      input.WideTitle = installed.entry->WideTitle;
    }
    if (installed.entry->FileTimeMatchesKnownTime()) {
      relation = CalculateVersionRelation(input, *installed.entry);
    } else {
      installed.Release();
      users = 0;
    }
  }
  bool reinstall = false;
  const int accepted =
      progress.GetController()->AcceptGlossaryBeforeInstallation(&provider, relation, users, reinstall);
  if (accepted < 0) {
    return accepted;
  }

  const bool sameOrOlder =
      relation == kGlossaryOlder || relation == kGlossarySameVersion || relation == kGlossaryOtherVersion;
  if (installed.entry != nullptr &&
      ((m_upgradeInProgress && relation == kGlossarySameVersion) || (!reinstall && sameOrOlder))) {
    SCommonDictionaryAttributes attributes;
    CGlossarySectionsPointer sections;
    WString xml;
    WString characters;
    if (CalculateXMLAttributes(context, installed.entry->FilePath, attributes, sections, xml, characters) == 0) {
      // Only a new user is registered; the write lock keeps the saved map
      // in step with the other processes.
      CFilesReferenceProtector writing(*this, context, CFilesReferenceProtector::kWrite);
      if (!writing.IsLocked()) {
        return ReportLog(kContentDirectoryLockFailed);
      }
      if (writing.HasBeenRebuilt() || !IsInMap(installed.entry)) {
        return ReportLog(InstallCodes::kMapInvalidated);
      }
      installed.entry->SetXMLAttributes(xml);
      if (!reinstall) {
        ReportLog(InstallCodes::kOneMoreUser, installed.entry->IncrementInstallationCounter());
        SaveContentMapNow();
      }
      out = installed.Take();
      return 0;
    }
  }

  const bool isUpdate = input.FromVersionID > 0;
  int buildParts = 19;
  std::unique_ptr<CLookupGlossaryBuilder> builder;
  int result = RunInstallationStep(
      [&] { builder = std::make_unique<CLookupGlossaryBuilder>(temporary.Path(), log.log, progress); });
  if (result != 0) {
    return result;
  }
  if (isUpdate) {
    if (installed.entry == nullptr) {
      ReportLog(InstallCodes::kNoBasePath, input.FilePath.c_str());
      return InstallCodes::kNoBase;
    }
    SInputFileBasicProperties base;
    bool glossary = false;
    result = RunInstallationStep([&] {
      progress.StartProgressDivision(1);
      glossary = AnalyzeInputFile(base, installed.entry->FilePath, &progress, log.log, nullptr);
      progress.EndProgressDivision();
    });
    if (result != 0) {
      return result;
    }
    base.FilePath = installed.entry->FilePath;
    if (!glossary || builder->AddInputFile(base) != 0) {
      ReportLog(InstallationCodes::kUnidentifiedFileText, installed.entry->FilePath.c_str());
      return InstallationCodes::kUnidentifiedFile;
    }
    buildParts = 18;
  }
  result = MapAddInputFileResult(builder->AddInputFile(input), input.FilePath);
  if (result != 0) {
    return result;
  }
  result = RunInstallationStep([&] {
    progress.StartProgressDivision(buildParts);
    builder->Build();
    progress.EndProgressDivision();
  });
  const int closed = RunInstallationStep([&] { builder->Close(); });
  builder.reset();
  if (result == 0) {
    result = closed;
  }
  if (result != 0) {
    return result;
  }
  // Held open until it is placed, so that no sweep takes it for a dead
  // installation's while the write lock is awaited.
  const std::unique_ptr<IFile> held = FileEnvironment().Open(NarrowPath(temporary.Path()), "rb", 0);
  bool taken = false;
  result = PlaceInstalledGlossary(context, input, temporary.Path(), installed.entry, reinstall, taken, out);
  if (taken) {
    temporary.Keep();
  }
  return result;
}

// Everything from here runs under the write lock and waits for nobody.
int CLookupFilesReference::PlaceInstalledGlossary(IBSTransContext* context, const SInputFileBasicProperties& input,
                                                  const WString& temporaryPath, CLookupFileAttributes* installed,
                                                  bool reinstall, bool& outputTaken, CLookupFileAttributes*& out) {
  outputTaken = false;
  CFilesReferenceProtector writing(*this, context, CFilesReferenceProtector::kWrite);
  if (!writing.IsLocked()) {
    return ReportLog(kContentDirectoryLockFailed);
  }
  if (writing.HasBeenRebuilt() || (installed != nullptr && !IsInMap(installed)) ||
      (installed == nullptr && HasEntry(input.GlossaryURI) && !IsOnlineGlossaryType(input.GlossaryTypeFlags))) {
    // Another process, or another thread, changed the map while the input
    // was compiled: the caller starts over from the new map.
    return ReportLog(InstallCodes::kMapInvalidated);
  }
  if (m_installationStepHook) m_installationStepHook("locked");
  SweepDeadPlacements();

  if (IsOnlineGlossaryType(input.GlossaryTypeFlags)) {
    if (installed != nullptr && reinstall) {
      if (installed->DecrementInstallationCounter() == 0) {
        RemoveLookupFileFromMap(installed, context);
      }
      SaveContentMapNow();
    }
    CLookupFileAttributes* entry = nullptr;
    const int created = CreateLookupFileReference(context, temporaryPath, 0, entry);
    if (created < 0 || entry == nullptr) {
      return created < 0 ? created : InstallationCodes::kGeneralFailure;
    }
    // The caller's release of the entry removes the output.
    entry->MarkGlossaryFileForDeletion(nullptr);
    outputTaken = true;
    out = entry;
    return 0;
  }

  const WString baseName = BaseNameOf(input.FilePath);
  WString target;
  uint32_t counter = 1;
  bool samePath = false;
  if (installed != nullptr) {
    samePath = input.FromVersionID > 0 || BFile::SimilarFileNames(BaseNameOf(installed->FilePath), baseName);
    counter = static_cast<uint32_t>(installed->GetInstallationCounter());
    if (!reinstall) {
      ++counter;
      ReportLog(InstallCodes::kOneMoreUser, static_cast<int>(counter));
    }
    if (samePath) {
      target = installed->FilePath;
    }
  }
  if (target.empty() && !BFile::GetUniqueFilePath(m_glossariesFolder, baseName, kGlossaryExtension, target)) {
    ReportLog(InstallCodes::kRenameFailedPaths, temporaryPath.c_str(), m_glossariesFolder.c_str());
    return InstallCodes::kRenameFailed;
  }

  // A shared folder's glossaries are for every user of it, whatever mode
  // the input had; otherwise a replacement keeps the installed file's mode
  // and a new glossary takes the input's.
  if (m_sharedFolder) {
    if (FileEnvironment().SetMode(NarrowPath(temporaryPath), kSharedGlossaryMode) != 0) {
      return ReportLog(InstallCodes::kPermissionsFailed, m_glossariesFolder.c_str(), temporaryPath.c_str());
    }
  } else if (installed != nullptr) {
    if (m_layoutAfterV4 &&
        BFile::CopyFilePermissions(installed->FilePath.c_str(), temporaryPath.c_str()) != 0) {
      return ReportLog(InstallCodes::kPermissionsFailed, installed->FilePath.c_str(), temporaryPath.c_str());
    }
  } else if (BFile::CopyFilePermissions(input.FilePath.c_str(), temporaryPath.c_str()) != 0) {
    ReportLog(InstallCodes::kPermissionsFailed, input.FilePath.c_str(), temporaryPath.c_str());
  }

  // A new path is unlisted until the content map is saved: marked, it is
  // known for a dead installation's should this process die meanwhile.
  CPlacementMarker marker([this](const WString& path, bool live) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (live) {
      m_placing.insert(path);
    } else {
      m_placing.erase(path);
    }
  });
  if (!samePath) {
    marker.Mark(target);
  }
  if (MoveIntoPlace(temporaryPath, target) != 0) {
    ReportLog(InstallCodes::kRenameFailedPaths, temporaryPath.c_str(), target.c_str());
    return InstallCodes::kRenameFailed;
  }
  outputTaken = true;
  if (m_installationStepHook) m_installationStepHook("renamed");
  if (FileEnvironment().SyncFolder(NarrowPath(FolderOf(target))) != 0) {
    WString text = L"Cannot sync the folder of \"";
    text += target;
    text += L"\"";
    ReportLog(kPlainTextLogCode, text.c_str());
    if (!samePath) {
      // The new name may not survive a crash, so the old glossary stays.
      FileEnvironment().Remove(NarrowPath(target));
      ReportLog(InstallCodes::kRenameFailedPaths, temporaryPath.c_str(), target.c_str());
      return InstallCodes::kRenameFailed;
    }
    // The installed path already holds the new file: the entry must
    // describe it. A crash may still bring the old file back, whose time
    // then differs from the saved record's, so it is read afresh.
  }

  CLookupFileAttributes* created = nullptr;
  uint64_t cacheSize = 0;
  const int made = CreateDetachedEntry(context, target, counter, created, cacheSize);
  if (made < 0 || created == nullptr) {
    if (!samePath) {
      FileEnvironment().Remove(NarrowPath(target));
      FileEnvironment().SyncFolder(NarrowPath(FolderOf(target)));
    }
    return made < 0 ? made : InstallationCodes::kGeneralFailure;
  }
  SHeld fresh(created);
  PutEntry(created, cacheSize);
  if (m_installationStepHook) m_installationStepHook("swapped");
  // The saved map must name the new file before the old one may go: a
  // start takes over what the file lists. A replacement under the same
  // path stays installed when the save fails, as the next start reads the
  // file whose time differs from the saved record's; one under a path of
  // its own is taken back.
  const int saved = WriteContentMapToFile();
  if (m_installationStepHook) m_installationStepHook("saved");
  if (saved < 0 && !samePath) {
    if (installed != nullptr) {
      PutEntry(installed, 0);
    } else {
      RemoveLookupFileFromMap(created, context);
    }
    created->MarkGlossaryFileForDeletion(nullptr);
    UpdateDynamicState();
    return kContentMapSaveFailed;
  }
  // The replaced file leaves the disk with the last holder of its entry.
  if (installed != nullptr && !samePath) {
    installed->MarkGlossaryFileForDeletion(nullptr);
  }

  // A compiled input lying in the glossaries folder is replaced by its
  // installed copy, now that the copy is in place.
  if (input.InputFileType == SInputFileBasicProperties::kCompiledGlossary && input.FilePath != target &&
      BFile::AreEqualFolders(FolderOf(input.FilePath), m_glossariesFolder) && !IsInstalledPath(input.FilePath)) {
    FileEnvironment().Remove(NarrowPath(input.FilePath));
  }
  if (CGlossaryIndependentLookup* index = m_server != nullptr ? m_server->GetGlossaryIndependentLookup() : nullptr) {
    index->SetChanged();
  }
  UpdateDynamicState();
  out = fresh.Take();
  return 0;
}

void CLookupFilesReference::SweepDeadPlacements() {
  std::string folder;
  std::vector<std::string> names;
  if (!NarrowFilePath(m_glossariesFolder, folder) || FileEnvironment().ListFolder(folder, names) != 0) {
    return;
  }
  for (const std::string& name : names) {
    if (!EndsWith(name, kPlacementMarkerSuffix)) {
      continue;
    }
    const std::string file = name.substr(0, name.size() - std::char_traits<char>::length(kPlacementMarkerSuffix));
    WString target;
    ConvertTextFormat(file.data(), static_cast<uint32_t>(file.size()), 65001, target);
    target = m_glossariesFolder + target;
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      if (m_placing.count(target) != 0) {
        continue;  // this process is placing it now
      }
    }
    // Listed, the file was saved before its installation died; unlisted,
    // it is nobody's.
    SFileInfo info;
    if (!IsInstalledPath(target) && FileEnvironment().Stat(folder + file, info, false) == 0 && info.isRegular) {
      WString text = L"Removing a glossary file an installation left unlisted: \"";
      text += target;
      text += L"\"";
      ReportLog(kPlainTextLogCode, text.c_str());
      FileEnvironment().Remove(folder + file);
    }
    FileEnvironment().Remove(folder + name);
  }
}
