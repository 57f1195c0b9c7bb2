#pragma once
// A stand-in for the content server's map of installed glossaries: every
// compiled glossary (".tvd") of one folder is installed under its URI, the
// folder's lock file ("glossaries.lock") is the cross-process lock, and a
// change of the lock's counter by another process reloads the folder. Used
// by tvo-w2u and the tests until the content server's map exists.

#include "engine/foundation/files/temporary_storage.h"
#include "engine/glossary/search/installed_glossary.h"
#include "engine/glossary/w2u/content_map.h"
#include "engine/linguistics/morphology/text_language_detection.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

class CFolderContentMap : public IContentMap {
public:
  // A folder file that could not be installed, with the loader's code.
  struct SSkippedFile {
    TVO::BaseString<wchar_t> path;
    int32_t code = 0;
  };

  // folder need not end with a separator.
  explicit CFolderContentMap(const TVO::BaseString<wchar_t>& folder);
  ~CFolderContentMap() override;
  CFolderContentMap(const CFolderContentMap&) = delete;
  CFolderContentMap& operator=(const CFolderContentMap&) = delete;

  // Installs the folder's glossaries anew.
  void Reload();
  const std::vector<SSkippedFile>& GetSkippedFiles() const { return m_skipped; }
  // Automatic glossaries: the glossary installed under "TVOAuto" + code +
  // "!" + base URI stands for the base glossary's automatic glossary.
  void SetAutoGlossaryMap(const std::map<int32_t, TVO::BaseString<char>>& map) { m_autoMap = map; }

  std::unique_ptr<IContentMapProtector> Protect(AccessType access) override;
  std::vector<TVO::BaseString<char>> GetInstalledURIs() override;
  size_t GetNumberOfInstalledGlossaries() override;
  bool GetLookupFileAttributes(const TVO::BaseString<char>& uri, bool logMissing,
                               SInstalledGlossaryCopy& out) override;
  bool GetAutoGlossaryAttributes(const TVO::BaseString<char>& uri, const TVO::BaseString<char>& code,
                                 SInstalledGlossaryCopy& out) override;
  std::vector<TVO::BaseString<char>> GetInstalledHebrewMorphologyDictionaries() override;
  TVO::BaseString<wchar_t> GetGlossariesFolder() override { return m_folder; }
  int InitGlossaryLookup(CGlossarySearch& search, const TVO::BaseString<char>& uri,
                         IBSTransContext* context) override;
  void RemoveLookupFileFromMap(const TVO::BaseString<char>& uri) override;
  int CreateLookupFileReference(IBSTransContext* context, const TVO::BaseString<wchar_t>& path) override;
  void SaveContentMap() override {}
  const std::map<int32_t, TVO::BaseString<char>>& GetAutoGlossaryMap() override { return m_autoMap; }
  ITextLanguageDetection* GetTextLanguageDetection() override { return &m_detection; }

private:
  struct SEntry {
    CLookupFileAttributes* installed = nullptr;
    int64_t fileTime = 0;
  };
  class CProtector;

  // Installs the file under its URI (replacing what was there); 0 or the
  // loader's negative code. The caller holds m_mutex.
  int InstallLocked(const TVO::BaseString<wchar_t>& path);
  void ClearLocked();

  TVO::BaseString<wchar_t> m_folder;
  std::mutex m_mutex;
  std::map<TVO::BaseString<char>, SEntry> m_entries;
  std::vector<SSkippedFile> m_skipped;
  std::map<int32_t, TVO::BaseString<char>> m_autoMap;
  CTextLanguageDetection m_detection;
  std::unique_ptr<CSharedFolderFileLock> m_lock;
  bool m_lockUsable = false;
};
