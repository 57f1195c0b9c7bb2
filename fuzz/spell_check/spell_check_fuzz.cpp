// The spell checker on arbitrary character records, over a fixed list of a
// few hundred words with shared starts and inflections.
//
// Input: byte 0 gives n (0 to 59, so that counts past 50 are met), then per
// record: a candidate count byte (0 to 15, so that counts past 10 are met)
// and, per candidate, a code byte and a score byte (times 257), until the
// input runs out. Every answer must be one of the documented counts, every
// suggestion a list word or an inflection of one, lowercase, at most n
// letters, with ascending values; no arrays without suggestions.
#include "ocr/spellfix/spell_check.h"
#include "ocr/spellfix/spellfix.h"
#include "ocr/spellfix/word_list.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace spellfix;

namespace {

void LoadList() {
  static SEngDictionary* handle = nullptr;
  if (handle != nullptr) return;
  std::string text;
  const char* stems[] = {"a", "ab", "abc", "bad", "bat", "be", "bed", "cab", "cat", "city", "coat", "cot", "cut",
                         "dab", "dog", "dot", "happy", "home", "hot", "large", "make", "run", "the", "try"};
  for (const char* s : stems) text += std::string(s) + " 0\n";
  if (LoadWordListBytes(reinterpret_cast<const unsigned char*>(text.data()), text.size(), "fuzz", &handle) !=
      kLoaded)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LoadList();
  if (size < 1) return 0;
  const int16_t n = static_cast<int16_t>(data[0] % 60);
  SSpellChars records{};
  size_t at = 1;
  for (int16_t i = 0; i < 50 && at < size; ++i) {
    SSpellChar& c = records.chars[i];
    c.count = static_cast<uint16_t>(data[at++] % 16);
    for (uint16_t k = 0; k < c.count && k < 10 && at + 1 < size; ++k) {
      c.codes[k] = data[at];
      c.scores[k] = static_cast<uint16_t>(data[at + 1] * 257);
      at += 2;
    }
  }
  SSpellResult result{};
  EngSpellCheck(nullptr, n, records, &result);
  if (result.count < -2 || result.count > kMaxSuggestions) std::abort();
  if (result.count <= 0) {
    if (result.words != nullptr || result.values != nullptr) std::abort();
    if (n <= 0 && result.count != -1) std::abort();
    return 0;
  }
  if (result.words == nullptr || result.values == nullptr) std::abort();
  for (int16_t k = 0; k < result.count; ++k) {
    const char* w = result.words[k];
    const size_t len = strnlen(w, 30);
    if (len == 30 || len == 0 || len > static_cast<size_t>(n)) std::abort();
    for (size_t i = 0; i < len; ++i)
      if (w[i] < 'a' || w[i] > 'z') std::abort();
    if (StringInDict(w, nullptr) == 0 && CheckInflection(w) == 0) std::abort();
    if (k > 0 && result.values[k - 1] > result.values[k]) std::abort();
  }
  std::free(result.words);
  std::free(result.values);
  return 0;
}
