#include "engine/foundation/files/bfile.h"

#include "engine/foundation/files/file_environment.h"

#include "engine/foundation/strings/path_helpers.h"
#include "engine/foundation/strings/string_classes.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <unistd.h>

namespace {

WString WideFromNarrow(const char* text) {
  return BWString(text, kDefaultCodePage);
}

bool EndsWith(const std::string& name, const std::string& suffix) {
  return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

BFileFind::BFileFind(const wchar_t* pattern, const wchar_t* folder) {
  if (pattern != nullptr) {
    m_pattern = pattern;
  }
  if (folder != nullptr) {
    m_folder = folder;
  }
}

BFileFind::~BFileFind() {
  Close();
}

bool BFileFind::FindFile(const wchar_t* pattern, const wchar_t* folder) {
  Close();
  m_found = false;
  if (pattern != nullptr) {
    m_pattern = pattern;
  }
  if (folder != nullptr) {
    m_folder = folder;
  }
  m_folderWithSeparator = m_folder;
  AddFolderSeparator(m_folderWithSeparator);
  std::string narrowFolder;
  if (!NarrowFilePath(m_folder, narrowFolder) || !NarrowFilePath(m_pattern, m_suffix)) {
    return false;
  }
  while (narrowFolder.size() > 1 && narrowFolder.back() == '/') {
    narrowFolder.pop_back();
  }
  if (!m_suffix.empty() && m_suffix[0] == '*') {
    m_suffix.erase(0, 1);
  }
  if (!OpenListing(narrowFolder)) {
    return false;
  }
  m_searchContext = 1;
  return ReadMatching();
}

bool BFileFind::FindFile(const wchar_t* folder) {
  Close();
  m_found = false;
  std::string narrowFolder;
  if (!NarrowFilePath(folder, narrowFolder)) {
    return false;
  }
  if (!OpenListing(narrowFolder)) {
    return false;
  }
  m_searchContext = 1;
  m_suffix.clear();
  return ReadMatching();
}

bool BFileFind::FindNextFile() {
  if (!m_listing) {
    return false;
  }
  return ReadMatching();
}

// The folder's names as a directory read gives them, "." and ".." first.
bool BFileFind::OpenListing(const std::string& folder) {
  if (FileEnvironment().ListFolder(folder, m_names) != 0) {
    return false;
  }
  m_names.insert(m_names.begin(), {".", ".."});
  m_next = 0;
  m_listing = true;
  return true;
}

bool BFileFind::ReadMatching() {
  m_found = false;
  while (m_next < m_names.size()) {
    const std::string& name = m_names[m_next++];
    if (EndsWith(name, m_suffix)) {
      m_entryName = name;
      m_found = true;
      Update();
      break;
    }
  }
  return m_found;
}

void BFileFind::Close() {
  if (m_listing) {
    m_names.clear();
    m_next = 0;
    m_listing = false;
  }
  if (m_searchContext != 0) {
    CloseContext();
    m_searchContext = 0;
  }
  m_found = false;
}

void BFileFind::CloseContext() {
  m_searchContext = -1;
}

void BFileFind::Update() {
  m_title = WideFromNarrow(m_entryName.c_str());
  const auto dot = m_title.find_last_of(L'.');
  if (dot != WString::npos) {
    m_extension = m_title.substr(dot);
    m_title.erase(dot);
  } else {
    m_extension.clear();
  }
}

WString BFileFind::GetFileName() const {
  return m_found ? m_title + m_extension : WString();
}
WString BFileFind::GetFileTitleW() const {
  return m_found ? m_title : WString();
}
WString BFileFind::GetRoot() const {
  return m_found ? m_root + m_folderWithSeparator : WString();
}
WString BFileFind::GetFilePath() const {
  return m_found ? m_root + m_folderWithSeparator + m_title + m_extension : WString();
}
WString BFileFind::GetFileURL() const {
  return m_found ? L"file://" + GetFilePath() : WString();
}

bool BFileFind::IsDirectory() const {
  if (!m_found) {
    return false;
  }
  std::string folder;
  if (!NarrowFilePath(m_folder, folder)) {
    return false;
  }
  AddFolderSeparator(folder);
  SFileInfo info;
  return FileEnvironment().Stat(folder + m_entryName, info) == 0 && info.isFolder;
}

bool BFileFind::IsDots() const {
  return m_found && IsDirectory() && (m_entryName == "." || m_entryName == "..");
}

FILE* UnicodeServices::FileStarOpen(const WString& path, const WString& mode) {
  return BFile::OpenFILE(path, mode);
}

int UnicodeServices::stat(const WString& path, struct ::stat* out) {
  std::string narrow;
  SFileInfo info;
  if (!NarrowFilePath(path, narrow) || FileEnvironment().Stat(narrow, info) != 0) {
    return -1;
  }
  *out = {};
  out->st_mode = (info.isFolder ? S_IFDIR : S_IFREG) | info.mode;
  out->st_size = static_cast<off_t>(info.size);
  out->st_atime = static_cast<time_t>(info.accessed);
  out->st_mtime = static_cast<time_t>(info.modified);
  out->st_uid = info.owner;
  return 0;
}

bool UnicodeServices::GetFileSize(const WString& path, unsigned long& size) {
  struct ::stat info {};
  if (stat(path, &info) != 0) {
    size = 0;
    return false;
  }
  size = static_cast<uint32_t>(info.st_size);
  return true;
}

bool UnicodeServices::GetFileSize64(const WString& path, long long& size) {
  struct ::stat info {};
  if (stat(path, &info) != 0) {
    return false;
  }
  size = static_cast<long long>(info.st_size);
  return true;
}

bool UnicodeServices::CanFileBeRead(const WString& path) {
  FILE* f = BFile::OpenFILE(path, L"r");
  if (f == nullptr) {
    return false;
  }
  fclose(f);
  return true;
}

bool UnicodeServices::FileExists(const WString& path) {
  return BFile::Access(path, F_OK);
}

bool UnicodeServices::DeleteFileByPath(const WString& path) {
  std::string narrow;
  return NarrowFilePath(path, narrow) && FileEnvironment().Remove(narrow) == 0;
}

bool UnicodeServices::FileRename(const WString& src, const WString& dst) {
  return BFile::Rename(src, dst);
}

bool UnicodeServices::MakeDirectory(const WString& path) {
  std::string narrow;
  if (!NarrowFilePath(path, narrow)) {
    return false;
  }
  const int error = FileEnvironment().MakeFolder(narrow, 0777);
  return error == 0 || error == EEXIST;
}

void UnicodeServices::GetCurrentDirectory(WString& out) {
  out.clear();
  std::string folder;
  if (FileEnvironment().CurrentFolder(folder) == 0) {
    out = WideFromNarrow(folder.c_str());
  }
}

void UnicodeServices::FullPath(const WString& path, WString& out) {
  WString current;
  GetCurrentDirectory(current);
  // GetFullPath joins without a separator; the current folder has none at
  // its end.
  AddFolderSeparator(current);
  GetFullPath(path, current, out);
}

bool UnicodeServices::GetEnvironmentVariableValue(const wchar_t* name, WString& out) {
  out.clear();
  std::string narrow;
  const char* value = NarrowFilePath(name, narrow) ? getenv(narrow.c_str()) : nullptr;
  if (value == nullptr) {
    return false;
  }
  out = WideFromNarrow(value);
  return true;
}

void UnicodeServices::GetTemporaryFilesPath(WString& out) {
  if (!GetEnvironmentVariableValue(L"TEMP", out)) {
    out = L"/tmp/";
  }
}

void* UnicodeServices::LoadSharedLibrary(const WString& path) {
  std::string narrow;
  return NarrowFilePath(path, narrow) ? dlopen(narrow.c_str(), RTLD_NOW) : nullptr;
}

void* UnicodeServices::GetLibrarySymbolAddress(void* handle, const char* name) {
  return dlsym(handle, name);
}

bool UnicodeServices::FreeSharedLibrary(void* handle) {
  return dlclose(handle) == 0;
}
