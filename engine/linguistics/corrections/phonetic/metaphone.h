#pragma once
// The phonetic key service: one process-wide object over the phonetic data
// file and a lazily filled map of per-language objects. Keys are stored in
// compiled glossaries and compared at lookup time, so a key is a pure
// function of the data file, the language number and the word's bytes.
//
// Threads: the request thread and the installation thread both key words.
// Language objects are read-only once built; the map that creates them on
// first use, the data file and the path are guarded by one lock, taken only
// when a caller's cache does not already hold the language.

#include "engine/foundation/strings/base_string.h"
#include "engine/linguistics/corrections/phonetic/phon_language.h"
#include "engine/linguistics/corrections/phonetic/phonetic_data_source.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// The message SetDataFilePath raises, with the path in place of %ls.
inline constexpr wchar_t kPhoneticDataUnavailable[] =
    L"Phonetic data is unavailable. File \"%ls\" is either missing or corrupt";

class CLanguagesMap {
 public:
  virtual ~CLanguagesMap() = default;
  // The language object for the number, made on first request; null when
  // it cannot be set up, which is remembered until the map is emptied.
  phon::Language* GetLanguage(int32_t language, CPhoneticDataSource& source);
  bool Holds(int32_t language) const { return m_languages.count(language) != 0; }
  void Clear() { m_languages.clear(); }

 private:
  std::map<int32_t, std::unique_ptr<phon::Language>> m_languages;
};

// A caller's one-entry memo of the language of its last call. It borrows the
// service's language object and must not be used after Terminate.
class CMetaphoneCache {
 public:
  virtual ~CMetaphoneCache() = default;
  void Set(int32_t language, phon::Language* object) {
    m_active = true;
    m_language = language;
    m_object = object;
  }
  bool IsActive() const { return m_active; }
  int32_t GetLanguageNumber() const { return m_language; }
  phon::Language* GetLanguageObject() const { return m_object; }

 private:
  bool m_active = false;
  int32_t m_language = -1;
  phon::Language* m_object = nullptr;
};

class CMetaphone {
 public:
  // The process-wide instance, made on first call.
  static CMetaphone& Get();

  virtual ~CMetaphone();
  CMetaphone(const CMetaphone&) = delete;
  CMetaphone& operator=(const CMetaphone&) = delete;

  // 0 when the file is usable; otherwise throws a new BWString (the caller
  // deletes it) holding kPhoneticDataUnavailable with the path. A held data
  // file is not replaced: a later path is stored, the held file asked again.
  int SetDataFilePath(const TVO::BaseString<wchar_t>& path);
  bool IsWorking();
  // 1 with the key set, or 0 with the key unchanged. The word is 8-bit text
  // in the language's character set, taken up to its first zero byte.
  int GetMetaphone(const TVO::BaseString<char>& word, int language, TVO::BaseString<char>& key,
                   CMetaphoneCache& cache);
  // The version text of the rules that key the language's words, which
  // compiled glossaries record beside their keys; false when the language
  // has no keys (no usable data, or none for the language).
  bool GetRulesVersion(int language, std::string& version);
  // Releases the data file and every language object.
  void Terminate();

  // Whether a language number has an entry (a null one included) in the map.
  bool HoldsLanguage(int32_t language);

 protected:
  CMetaphone() = default;

 private:
  std::mutex m_lock;
  TVO::BaseString<wchar_t> m_path;
  std::unique_ptr<CPhoneticDataFile> m_data;
  CLanguagesMap m_languages;
};
