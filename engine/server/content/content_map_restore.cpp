// Filling the map of installed glossaries at start and when another
// process changed it: from the content map file, from the glossary files of
// the folder, or from the version-4 layout, under the shared folder's lock.

#include "engine/foundation/files/bfile.h"
#include "platform/files/file_environment.h"
#include "engine/foundation/files/temporary_storage.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/search/search_context.h"
#include "engine/server/content/lookup_files_reference.h"
#include "engine/server/content/map_log_codes.h"

#include <algorithm>
#include <climits>
#include <string>

namespace {

using WString = TVO::BaseString<wchar_t>;

constexpr wchar_t kLockFileName[] = L"cslock.dat";
constexpr unsigned kLockRetryDelayMs = 100;
// The first version whose content map can be taken over as it stands.
constexpr int kCurrentLayoutVersion = 80001;

constexpr int kBuildingFromFiles = static_cast<int>(0x80BB0078u);
constexpr int kBuildingFromV4 = static_cast<int>(0x80BB0077u);
constexpr int kUpgradeDetected = static_cast<int>(0xC0BB0040u);
constexpr int kSharedFolderLockFailed = static_cast<int>(0xC0BB0041u);
// Online glossaries are not kept in the version-4 layout's map.
constexpr uint32_t kOnlineGlossaryFlags = 0x08u | 0x20u;

// Names in the glossaries folder that are never a glossary's counter file.
bool IsContentMapOwnFile(const std::string& name) {
  return name == "tvdmpers.dat" || name == "cslock.dat";
}

WString WideFileName(const std::string& name) {
  WString out;
  ConvertTextFormat(name.data(), static_cast<uint32_t>(name.size()), 65001, out);
  return out;
}

}  // namespace

bool CLookupFilesReference::GlossaryFiles(std::vector<WString>& files) const {
  files.clear();
  std::string folder;
  std::vector<std::string> names;
  if (!NarrowFilePath(m_glossariesFolder, folder) || FileEnvironment().ListFolder(folder, names) != 0) {
    return false;
  }
  for (const std::string& name : names) {
    if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".tvd") != 0) {
      continue;
    }
    SFileInfo info;
    if (FileEnvironment().Stat(folder + name, info) != 0 || !info.isRegular) {
      continue;
    }
    files.push_back(m_glossariesFolder + WideFileName(name));
  }
  return true;
}

bool CLookupFilesReference::ContentMapFileExists() const {
  std::string path;
  SFileInfo info;
  return NarrowFilePath(m_glossariesFolder + L"tvdmpers.dat", path) && FileEnvironment().Stat(path, info) == 0 &&
         info.isRegular;
}

void CLookupFilesReference::SaveContentMapNow() {
  if (m_server != nullptr) {
    m_server->SaveContentMap();
  } else {
    WriteContentMapToFile();
  }
}

bool CLookupFilesReference::BuildContentMap(IBSTransContext* context) {
  DeleteAllEntries();
  ReportLog(kBuildingFromFiles);
  std::vector<WString> files;
  if (!GlossaryFiles(files)) {
    return false;
  }
  for (const WString& path : files) {
    CLookupFileAttributes* entry = nullptr;
    CreateLookupFileReference(context, path, 1, entry);
    if (entry != nullptr && context != nullptr) {
      context->SendLogMessage(0, 0, entry->WideTitle);
    }
  }
  UpdateDynamicState();
  return true;
}

bool CLookupFilesReference::BuildContentMapFromV4(IBSTransContext* context) {
  DeleteAllEntries();
  ReportLog(kBuildingFromV4);
  IFileEnvironment& env = FileEnvironment();
  std::vector<WString> files;
  if (!GlossaryFiles(files)) {
    return false;
  }
  for (const WString& path : files) {
    const WString counterPath = WString(path.data(), path.size() - 4) + L".dat";
    std::string narrow;
    SFileInfo info;
    if (!NarrowFilePath(counterPath, narrow) || IsContentMapOwnFile(narrow.substr(narrow.rfind('/') + 1)) ||
        env.Stat(narrow, info) != 0 || !info.isRegular) {
      continue;  // no counter file: not installed
    }
    // One 4-byte record per installation.
    const uint32_t counter = static_cast<uint32_t>(std::min<uint64_t>(info.size / 4, INT_MAX));
    if (counter == 0) {
      env.Remove(narrow);
      continue;
    }
    CLookupFileAttributes* entry = nullptr;
    CreateLookupFileReference(context, path, counter, entry);
    CLookupFileAttributes* installed = nullptr;
    if (entry != nullptr) {
      installed = GetLookupFileAttributes(entry->GlossaryURI, false);
    }
    if (installed == nullptr) {
      continue;  // the counter file stays for a later start
    }
    if ((installed->GlossaryTypeFlags & kOnlineGlossaryFlags) != 0) {
      RemoveLookupFileFromMap(installed, context);
    }
    installed->DereferenceObject(nullptr);
    // Only now that the users live in the entry can their record go.
    env.Remove(narrow);
  }
  UpdateDynamicState();
  return true;
}

bool CLookupFilesReference::RebuildContentMap(IBSTransContext* context, bool writeAllowed) {
  DeleteAllEntries();
  // Taken-over entries get no initial cache and no file check: their
  // records were checked against the files by a stat.
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_dynamicCaching = false;
  }
  const int loaded = ReadContentMapFromFile(context);
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_dynamicCaching = true;
  }
  bool built = true;
  if (loaded < 0) {
    built = BuildContentMap(context);
    m_takeOver = EContentMapTakeOver::scan;
    if (built && writeAllowed) {
      SaveContentMapNow();
    }
  } else {
    m_takeOver = EContentMapTakeOver::contentMap;
  }
  // Every start would otherwise build the list of every glossary only for
  // the log to drop it.
  if (LogIsActive(ContentMapCodes::kDump)) {
    Dump(context);
  }
  return built;
}

bool CLookupFilesReference::RestoreContentMap(IBSTransContext* context) {
  bool writeAllowed = true;
  int descriptor = -1;
  if (m_sharedFolder) {
    m_lockFile = std::make_unique<CSharedFolderFileLock>(m_glossariesFolder, kLockFileName, kLockRetryDelayMs);
    CSharedFolderFileLock::FileAccessType access = CSharedFolderFileLock::shared;
    const CSharedFolderFileLock::FileLockResult result = m_lockFile->InitFileLock(descriptor, access);
    if (result != CSharedFolderFileLock::lockedSameCounter && result != CSharedFolderFileLock::lockedCounterChanged) {
      if (descriptor >= 0) {
        m_lockFile->Unlock(CSharedFolderFileLock::shared, descriptor);
      }
      m_lockFile.reset();
      ReportLog(kSharedFolderLockFailed);
      return false;
    }
    writeAllowed = access == CSharedFolderFileLock::exclusive;
  }
  BLicVersion initialVersion = m_initialVersion;
  if (!m_initialVersionConfigured && ContentMapFileExists()) {
    // Nothing says which version kept the glossaries, but only a later
    // one than version 4 writes a content map: read as version 4, every
    // glossary without a counter file would be dropped.
    initialVersion = BLicVersion(kCurrentLayoutVersion);
  }
  if (initialVersion < BLicVersion(kCurrentLayoutVersion)) {
    WString version;
    initialVersion.GetVersionString(version);
    ReportLog(kUpgradeDetected, version.c_str());
    m_upgradeInProgress = true;
  }
  m_layoutAfterV4 = initialVersion.GetMajorVersion() > 4;
  bool built = true;
  if (m_layoutAfterV4) {
    built = RebuildContentMap(context, writeAllowed);
  } else {
    built = BuildContentMapFromV4(context);
    m_takeOver = EContentMapTakeOver::version4;
    if (built && writeAllowed) {
      SaveContentMapNow();
    }
  }
  if (built && writeAllowed && m_layoutAfterV4) {
    // What an installation that died left unlisted goes at the next start.
    SweepDeadPlacements();
  }
  if (m_lockFile != nullptr && descriptor >= 0) {
    // A start changes nothing the others have not seen: the counter stays.
    m_lockFile->Unlock(CSharedFolderFileLock::shared, descriptor);
  }
  return built;
}
