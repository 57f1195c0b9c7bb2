/*
 * Turns words into phonetic keys through language objects that are built on demand from one data
 * file. A lookup tries the caller's cache first and takes the lock only on a miss, to check the
 * data file and fetch or build the object. SetDataFilePath has to succeed before a lookup that
 * misses the cache can give a key, and Terminate returns the service to its unopened state.
 */
#include "engine/linguistics/corrections/phonetic/metaphone.h"

#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/registry/server_reg.h"

#include <cwchar>

// Takes no lock itself: both callers in CMetaphone hold m_lock, which keeps the find and the
// emplace together.
phon::Language* CLanguagesMap::GetLanguage(int32_t language, CPhoneticDataSource& source) {
  auto found = m_languages.find(language);
  if (found != m_languages.end()) {
    return found->second.get();
  }
  std::unique_ptr<phon::Language> object;
  // A language that cannot be set up, for whatever reason, is unavailable.
  try {
    object = std::make_unique<phon::Language>(language, source);
  } catch (...) {
    object.reset();
  }
  phon::Language* result = object.get();
  m_languages.emplace(language, std::move(object));
  return result;
}

CMetaphone& CMetaphone::Get() {
  // The constructor of CMetaphone is protected, so a local derived type is what lets the static
  // below be made.
  struct Instance : CMetaphone {};
  // The registry is made first so that it is destroyed after the service,
  // whose destruction releases the data file's tree.
  static IBServerReg* const registry = GetSR();
  static Instance instance;
  (void)registry;
  return instance;
}

CMetaphone::~CMetaphone() { Terminate(); }

int CMetaphone::SetDataFilePath(const TVO::BaseString<wchar_t>& path) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_path = path;
  if (!m_data) {
    m_data = std::make_unique<CPhoneticDataFile>(path);
  }
  if (m_data->IsOK()) {
    return 0;
  }
  const std::wstring text(kPhoneticDataUnavailable);
  // The path is spliced in where the three characters of the placeholder stand, hence at + 3 for
  // the rest of the message.
  const size_t at = text.find(L"%ls");
  throw new BWString((text.substr(0, at) + path.c_str() + text.substr(at + 3)).c_str());
}

bool CMetaphone::IsWorking() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_data && m_data->IsOK();
}

bool CMetaphone::HoldsLanguage(int32_t language) {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_languages.Holds(language);
}

int CMetaphone::GetMetaphone(const TVO::BaseString<char>& word, int language, TVO::BaseString<char>& key,
                             CMetaphoneCache& cache) {
  TVO_CRASH_GUARD(guard, L"Mfn::Get lang=%d", language);
  phon::Language* object;
  if (cache.IsActive() && cache.GetLanguageNumber() == language) {
    object = cache.GetLanguageObject();
  } else {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_data || !m_data->IsOK()) {
      // Leaves before cache.Set, so the cache does not remember this refusal and a later call asks
      // the service again.
      return 0;
    }
    object = m_languages.GetLanguage(language, *m_data);
    cache.Set(language, object);
  }
  if (object == nullptr) {
    return 0;
  }
  // Runs outside the lock, so threads can key words at the same time.
  const std::string result = object->to_soundslike(word.c_str());
  key.assign(result.c_str());
  return 1;
}

bool CMetaphone::GetRulesVersion(int language, std::string& version) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (!m_data || !m_data->IsOK()) {
    return false;
  }
  // May build the language object, or record a null one, as a side effect of asking for the
  // version.
  const phon::Language* object = m_languages.GetLanguage(language, *m_data);
  if (object == nullptr) {
    return false;
  }
  version = object->soundslike().version();
  return true;
}

void CMetaphone::Terminate() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_languages.Clear();
  m_data.reset();
}
