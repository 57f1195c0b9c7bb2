#pragma once
// Searching a folder by name suffix, and the folder separator at a path's end.

#include "engine/foundation/strings/base_string.h"

#include <cstdint>
#include <string>
#include <vector>

using WString = TVO::BaseString<wchar_t>;

// Searches one folder for names that end with the pattern's suffix ("*"
// matches every name, "*.tvd" names ending in ".tvd").
class BFileFind {
public:
  BFileFind(const wchar_t* pattern = nullptr, const wchar_t* folder = nullptr);
  virtual ~BFileFind();
  BFileFind(const BFileFind&) = delete;
  BFileFind& operator=(const BFileFind&) = delete;

  virtual WString GetFileName() const;
  virtual WString GetFilePath() const;
  virtual WString GetFileTitleW() const;
  virtual WString GetFileURL() const;
  virtual WString GetRoot() const;
  virtual bool IsDots() const;
  virtual bool FindFile(const wchar_t* pattern, const wchar_t* folder);
  virtual bool FindFile(const wchar_t* folder);
  virtual bool FindNextFile();
  virtual void CloseContext();
  virtual void Update();

  void Close();
  bool IsDirectory() const;

private:
  bool OpenListing(const std::string& folder);
  bool ReadMatching();

  std::vector<std::string> m_names;
  size_t m_next = 0;
  bool m_listing = false;
  std::string m_entryName;
  WString m_pattern;
  WString m_folder;
  WString m_root;
  WString m_folderWithSeparator;
  WString m_title;
  WString m_extension;
  std::string m_suffix;
  int32_t m_searchContext = -1;
  bool m_found = false;
};

template <class String>
void AddFolderSeparator(String& path) {
  if (!path.empty() && path.back() != '/') {
    path += '/';
  }
}
template <class String>
void RemoveFolderSeparator(String& path) {
  if (!path.empty() && path.back() == '/') {
    path.pop_back();
  }
}
