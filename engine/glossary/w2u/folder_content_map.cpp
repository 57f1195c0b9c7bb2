/*
 * Loads the compiled glossaries of one folder and keeps them by URI. The map owns one reference to
 * each loaded glossary and gives it back when an entry is replaced, removed or cleared. Two locks
 * work at different levels: m_mutex guards the entries between threads, while the file lock taken
 * through Protect coordinates processes and triggers a reload when the folder's change counter has
 * moved. Lookups hand out copies, and a search is attached under a temporary reference, so neither
 * depends on the entry staying in the map.
 */
#include "engine/glossary/w2u/folder_content_map.h"

#include "platform/files/file_environment.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/search/glossary_loader.h"
#include "engine/glossary/w2u/glossary_independent_lookup.h"

#include <algorithm>
#include <string>

namespace {

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

constexpr int32_t kMissingEntry = static_cast<int32_t>(0x80BB003Eu);
constexpr wchar_t kLockFileName[] = L"glossaries.lock";

// The modification time in nanoseconds, or -1.
int64_t FileTime(const WString& path) {
  SFileInfo info;
  if (FileEnvironment().Stat(Utf8FromWide(path), info) != 0) {
    return -1;
  }
  return info.modifiedNanoseconds;
}

bool EndsWithTvd(const std::string& name) {
  // At least one character must precede the suffix: "a.TVD" passes, a file named just ".tvd" does
  // not.
  if (name.size() < 5) {
    return false;
  }
  std::string suffix = name.substr(name.size() - 4);
  // Taking each character as unsigned char keeps tolower defined for UTF-8 bytes above 127.
  std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return std::tolower(c); });
  return suffix == ".tvd";
}

}  // namespace

// Ties the folder's file lock to the object's lifetime. It keeps a reference to the map and uses
// it when destroyed, so the map must outlive it.
class CFolderContentMap::CProtector : public IContentMapProtector {
public:
  CProtector(CFolderContentMap& map, AccessType access) : m_map(map) {
    // If the lock could not be set up, the protector stays unlocked and IsLocked tells the caller
    // so; the map itself still works.
    if (!map.m_lockUsable) {
      return;
    }
    m_access = access == kExclusive ? CSharedFolderFileLock::exclusive : CSharedFolderFileLock::shared;
    const CSharedFolderFileLock::FileLockResult result = map.m_lock->Lock(m_access, m_descriptor);
    m_locked = CSharedFolderFileLock::LockSucceeded(result);
    if (m_locked && result == CSharedFolderFileLock::lockedCounterChanged) {
      // Another process changed the folder's glossaries: install them anew.
      m_rebuilt = true;
      // Reload takes m_mutex, which is not recursive, so Protect must not be called by code that
      // already holds it.
      map.Reload();
    }
  }
  ~CProtector() override {
    // Only a lock that was obtained is released, with the same access and descriptor that Lock was
    // given.
    if (m_locked) {
      m_map.m_lock->Unlock(m_access, m_descriptor);
    }
  }
  bool IsLocked() const override { return m_locked; }
  bool HasBeenRebuilt() const override { return m_rebuilt; }

private:
  CFolderContentMap& m_map;
  CSharedFolderFileLock::FileAccessType m_access = CSharedFolderFileLock::shared;
  int m_descriptor = -1;
  bool m_locked = false;
  bool m_rebuilt = false;
};

CFolderContentMap::CFolderContentMap(const WString& folder) : m_folder(folder) {
  // File paths are made by appending names directly, so the folder must end with a separator; an
  // empty folder becomes "/".
  if (m_folder.empty() || m_folder.back() != L'/') {
    m_folder.push_back(L'/');
  }
  m_lock = std::make_unique<CSharedFolderFileLock>(m_folder, kLockFileName, 50);
  int descriptor = -1;
  CSharedFolderFileLock::FileAccessType access = CSharedFolderFileLock::shared;
  // The first load runs under the file lock when there is one. Otherwise the folder is loaded all
  // the same, and later protectors report that they are not locked.
  if (CSharedFolderFileLock::LockSucceeded(m_lock->InitFileLock(descriptor, access))) {
    m_lockUsable = true;
    Reload();
    m_lock->Unlock(access, descriptor);
  } else {
    Reload();
  }
}

CFolderContentMap::~CFolderContentMap() {
  std::lock_guard<std::mutex> guard(m_mutex);
  ClearLocked();
}

// Expects m_mutex to be held. The entries hold plain pointers, so each reference has to be given
// back before the map is emptied.
void CFolderContentMap::ClearLocked() {
  for (auto& [uri, entry] : m_entries) {
    entry.installed->DereferenceObject(nullptr);
  }
  m_entries.clear();
}

// Expects m_mutex to be held. A failed load returns its negative code and leaves the entries as
// they were.
int CFolderContentMap::InstallLocked(const WString& path) {
  SGlossaryLoadOptions options;
  // Sections are read from the file as needed: the folder may hold large
  // glossaries.
  options.cacheBudget = 0;
  CLookupFileAttributes* installed = nullptr;
  const int result = LoadInstalledGlossary(path, options, installed);
  if (result < 0) {
    return result;
  }
  SEntry entry;
  entry.installed = installed;
  entry.fileTime = FileTime(path);
  auto [position, inserted] = m_entries.emplace(installed->GlossaryURI, entry);
  // A glossary with the same URI is replaced and its reference given back, so here the newest
  // install wins, while Reload keeps the first file in name order.
  if (!inserted) {
    position->second.installed->DereferenceObject(nullptr);
    position->second = entry;
  }
  return 0;
}

void CFolderContentMap::Reload() {
  std::lock_guard<std::mutex> guard(m_mutex);
  ClearLocked();
  m_skipped.clear();
  IFileEnvironment& env = FileEnvironment();
  std::vector<std::string> names;
  // A folder that cannot be listed holds no glossaries.
  env.ListFolder(Utf8FromWide(m_folder), names);
  names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& name) { return !EndsWithTvd(name); }),
              names.end());
  // Name order, so that of two files with one URI the same one wins.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const WString path = m_folder + WideFromUtf8(name);
    SFileInfo status;
    // Entries that are not regular files, such as a folder named "x.tvd", or that vanished since
    // the listing are passed over without being noted in m_skipped.
    if (env.Stat(Utf8FromWide(path), status) != 0 || !status.isRegular) {
      continue;
    }
    SGlossaryLoadOptions options;
    options.cacheBudget = 0;
    CLookupFileAttributes* installed = nullptr;
    const int result = LoadInstalledGlossary(path, options, installed);
    if (result < 0) {
      m_skipped.push_back({path, result});
      continue;
    }
    SEntry entry;
    entry.installed = installed;
    entry.fileTime = status.modifiedNanoseconds;
    // emplace leaves an existing entry alone, so the reference just loaded has to be given back
    // here. The file is noted with code 0, which sets a duplicate URI apart from a load failure
    // with its negative code.
    if (!m_entries.emplace(installed->GlossaryURI, entry).second) {
      installed->DereferenceObject(nullptr);
      m_skipped.push_back({path, 0});
    }
  }
}

std::unique_ptr<IContentMapProtector> CFolderContentMap::Protect(AccessType access) {
  return std::make_unique<CProtector>(*this, access);
}

std::vector<NString> CFolderContentMap::GetInstalledURIs() {
  std::lock_guard<std::mutex> guard(m_mutex);
  std::vector<NString> uris;
  for (const auto& item : m_entries) {
    uris.push_back(item.first);
  }
  return uris;
}

size_t CFolderContentMap::GetNumberOfInstalledGlossaries() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_entries.size();
}

bool CFolderContentMap::GetLookupFileAttributes(const NString& uri, bool logMissing, SInstalledGlossaryCopy& out) {
  std::lock_guard<std::mutex> guard(m_mutex);
  const auto found = m_entries.find(uri);
  if (found == m_entries.end()) {
    if (logMissing) {
      ReportLog(kMissingEntry, WideFromUtf8(std::string(uri.data(), uri.size())).c_str());
    }
    return false;
  }
  // Copied while the mutex is held, so the caller's data stays usable after the entry has been
  // replaced or removed.
  out.attributes.SafeCopyFrom(*found->second.installed);
  out.path = found->second.installed->FilePath;
  out.fileTime = found->second.fileTime;
  return true;
}

bool CFolderContentMap::GetAutoGlossaryAttributes(const NString& uri, const NString& code,
                                                  SInstalledGlossaryCopy& out) {
  // Code "XY" and URI "abc" give the key "TVOAutoXY!abc". The mutex is left to
  // GetLookupFileAttributes, since locking it here as well would lock it twice.
  NString automatic = "TVOAuto";
  automatic += code;
  automatic += "!";
  automatic += uri;
  return GetLookupFileAttributes(automatic, false, out);
}

std::vector<NString> CFolderContentMap::GetInstalledHebrewMorphologyDictionaries() {
  std::lock_guard<std::mutex> guard(m_mutex);
  std::vector<NString> uris;
  for (const auto& [uri, entry] : m_entries) {
    if (entry.installed->SourceLanguageIndex == 14 && (entry.installed->GlossaryTypeFlags & 0x2000u) != 0) {
      uris.push_back(uri);
    }
  }
  return uris;
}

int CFolderContentMap::InitGlossaryLookup(CGlossarySearch& search, const NString& uri, IBSTransContext* context) {
  CLookupFileAttributes* installed = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    const auto found = m_entries.find(uri);
    if (found == m_entries.end()) {
      return ReportLog(W2UCodes::kNotInstalled, WideFromUtf8(std::string(uri.data(), uri.size())).c_str());
    }
    installed = found->second.installed;
    // The search's attach takes references of its own; this one keeps the
    // glossary alive should the map drop it meanwhile.
    installed->AddObjectReference(nullptr);
  }
  // The mutex is already released at this point, so other threads can use the map during the
  // attach.
  const int result = AttachGlossarySearch(installed, search, context);
  // Gives back the temporary reference whether the attach succeeded or failed.
  installed->DereferenceObject(nullptr);
  return result;
}

// Drops only the map's own reference, so a search that is still attached keeps the glossary
// through its references. An unknown URI changes nothing.
void CFolderContentMap::RemoveLookupFileFromMap(const NString& uri) {
  std::lock_guard<std::mutex> guard(m_mutex);
  const auto found = m_entries.find(uri);
  if (found != m_entries.end()) {
    found->second.installed->DereferenceObject(nullptr);
    m_entries.erase(found);
  }
}

// Takes only the mutex; the lock between processes comes from Protect. Installing a URI that is
// already present replaces its entry.
int CFolderContentMap::CreateLookupFileReference(IBSTransContext*, const WString& path) {
  std::lock_guard<std::mutex> guard(m_mutex);
  return InstallLocked(path);
}
