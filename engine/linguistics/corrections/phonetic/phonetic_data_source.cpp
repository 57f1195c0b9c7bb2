/*
 * Hands out the phonetic texts as streams, taken either from a signed registry tree or from
 * strings held in memory. In the tree source a getter opens a node below m_tree, ReadText copies
 * its value and StreamOf wraps the copy; the charset getters first look for the set by name in
 * FindCharset. The streams own their text, so they stay valid after the source is gone. A missing
 * text gives a null stream.
 */
#include "engine/linguistics/corrections/phonetic/phonetic_data_source.h"

#include "engine/foundation/threads/crash_guard.h"
#include "engine/foundation/utils/byte_text_utils.h"
#include "engine/registry/server_reg.h"

#include <cstring>
#include <sstream>

namespace {

// The stream can be sought back to its start, which load_phonet_rules needs for its second pass.
std::unique_ptr<std::istream> StreamOf(std::string text) {
  return std::make_unique<std::stringstream>(std::move(text), std::ios::in | std::ios::out);
}

}  // namespace

CPhoneticDataFile::CPhoneticDataFile(const TVO::BaseString<wchar_t>& path) {
  TVO_CRASH_GUARD(guard, L"PhonData file=%ls", path.c_str());
  m_tree = GetSR()->from_signed_file(path.c_str(), true);
}

CPhoneticDataFile::~CPhoneticDataFile() {
  if (m_tree != nullptr && m_tree->ok()) {
    GetSR()->del(m_tree);
  }
}

bool CPhoneticDataFile::IsOK() const { return m_tree != nullptr && m_tree->ok(); }

// The value need not end in a zero byte: strnlen stops at the reported length, and a length of
// zero or less gives an empty text. The buffer goes back through sr_free once copied. When the
// result is false, text is left unchanged.
bool CPhoneticDataFile::ReadText(IBServerReg* node, std::string& text) {
  if (node == nullptr || !node->ok()) {
    return false;
  }
  int length = 0;
  char* buffer = node->get_buf(&length);
  if (buffer == nullptr) {
    return false;
  }
  const size_t available = length > 0 ? static_cast<size_t>(length) : 0;
  text.assign(buffer, strnlen(buffer, available));
  GetSR()->sr_free(buffer);
  return true;
}

std::unique_ptr<std::istream> CPhoneticDataFile::GetStreamFromSR(IBServerReg* node) {
  TVO_CRASH_GUARD(guard, L"PhD_Strm()");
  if (node == nullptr || !node->ok()) {
    return nullptr;
  }
  std::string text;
  ReadText(node, text);  // a node without a value gives an empty text
  return StreamOf(std::move(text));
}

std::unique_ptr<std::istream> CPhoneticDataFile::GetLanguageConfiguration(int32_t language) {
  if (!IsOK()) {
    return nullptr;
  }
  return GetStreamFromSR(m_tree->open(PhoneticDataIds::kLanguages, language, PhoneticDataIds::kConfiguration));
}

std::unique_ptr<std::istream> CPhoneticDataFile::GetLanguagePhoneticTable(int32_t language) {
  if (!IsOK()) {
    return nullptr;
  }
  return GetStreamFromSR(m_tree->open(PhoneticDataIds::kLanguages, language, PhoneticDataIds::kRules));
}

// The walk ends at the first sibling that is not ok. A set with the right name but without the
// wanted child does not end the search, so a later set of the same name can still supply the text.
std::unique_ptr<std::istream> CPhoneticDataFile::FindCharset(const char* name, int child) {
  if (!IsOK()) {
    return nullptr;
  }
  IBServerReg* sets = m_tree->open(PhoneticDataIds::kCharsets);
  if (!sets->ok()) {
    return nullptr;
  }
  for (IBServerReg* set = sets->get_first_child(); set->ok(); set = set->next()) {
    std::string stored;
    if (ReadText(set->open(PhoneticDataIds::kCharsetName), stored) && my_stricmp(stored.c_str(), name) == 0) {
      if (auto stream = GetStreamFromSR(set->open(child))) {
        return stream;
      }
    }
  }
  return nullptr;
}

std::unique_ptr<std::istream> CPhoneticDataFile::GetCharsetData(const char* name) {
  TVO_CRASH_GUARD(guard, L"PhD::Get_ChsD name=%hs", name);
  return FindCharset(name, PhoneticDataIds::kCharsetData);
}

std::unique_ptr<std::istream> CPhoneticDataFile::GetCharsetMap(const char* name) {
  TVO_CRASH_GUARD(guard, L"PhD::Get_ChsM name=%hs", name);
  return FindCharset(name, PhoneticDataIds::kCharsetMap);
}

// The stored text is copied into the stream, so repeated calls each start from the beginning of
// the full text.
std::unique_ptr<std::istream> CPlainTextDataSource::GetLanguageConfiguration(int32_t language) {
  auto found = m_config.find(language);
  return found == m_config.end() ? nullptr : StreamOf(found->second);
}

std::unique_ptr<std::istream> CPlainTextDataSource::GetLanguagePhoneticTable(int32_t language) {
  auto found = m_rules.find(language);
  return found == m_rules.end() ? nullptr : StreamOf(found->second);
}

// The first set whose name matches wins, so a set added later under the same name is not reached.
std::unique_ptr<std::istream> CPlainTextDataSource::GetCharsetData(const char* name) {
  for (const auto& [setName, data] : m_charsets) {
    if (my_stricmp(setName.c_str(), name) == 0) {
      return StreamOf(data);
    }
  }
  return nullptr;
}
