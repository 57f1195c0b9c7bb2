/*
 * Takes a folder's listing at the start of a search, then hands out one by one the names that end
 * with a suffix. FindFile narrows the wide arguments, OpenListing stores the names, and
 * ReadMatching walks them for the first hit as well as for FindNextFile, so entries added later
 * aren't seen. Update splits each hit into title and extension, from which the name getters build
 * their results. Those return empty strings while m_found is false.
 */
#include "engine/foundation/files/file_find.h"

#include "engine/foundation/files/bfile.h"
#include "platform/files/file_environment.h"
#include "engine/foundation/files/narrow_names.h"

#include "engine/foundation/strings/path_helpers.h"
#include "engine/foundation/strings/string_classes.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

using FileNameText::WideFromNarrow;

bool EndsWith(const std::string& name, const std::string& suffix) {
  // The length test comes first, since the subtraction would wrap around for a name shorter than
  // the suffix. An empty suffix matches every name.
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
  // A null argument keeps the pattern or folder from the constructor or an earlier search.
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
  // "/a/b//" is listed as "/a/b", but a lone "/" stays, as it is the root folder.
  while (narrowFolder.size() > 1 && narrowFolder.back() == '/') {
    narrowFolder.pop_back();
  }
  // Just a leading star is dropped: "*.tvd" leaves ".tvd". A pattern without one, such as "abc",
  // still matches as an ending and finds "xabc".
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
    // The index moves on before the test, so the next call resumes after this hit.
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
  // The last dot splits: "a.tar.gz" gives "a.tar" and ".gz", and ".." gives "." and ".". The
  // extension keeps its dot, so both parts joined are the full name again.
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
  // Asked at the time of the call, so an entry removed since the listing counts as no folder.
  return FileEnvironment().Stat(folder + m_entryName, info) == 0 && info.isFolder;
}

bool BFileFind::IsDots() const {
  return m_found && IsDirectory() && (m_entryName == "." || m_entryName == "..");
}
