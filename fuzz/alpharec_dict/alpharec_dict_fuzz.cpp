// Checks arbitrary dictionary images and searches words in those that pass,
// through both readers of a build: the word dictionary (dict_gr.dat in the
// Greek build's target, dict_rus.dat in the Russian one's, dict_eng.dat in
// the English one's, a country's dict_fr.dat ... in the Western European
// one's, dict_tky.dat and dict_eeu.dat in the Turkish and Eastern European
// ones') and the English spell dictionary (DictEng.dat). The
// tools' reader of a format (SearchWordImage) must answer as the library's.
//
// Input: a 32-bit little-endian length n, then n bytes of dictionary image
// (fewer when the input ends), then words separated by line feeds. A
// passing word image is searched for every word, and for every stored word
// folded to capitals, which must be found. A passing spell image is searched
// and spell-matched for every word, and every stored word whose attribute
// word is not 0 must be found as it is stored.
#include "platform/files/byte_order.h"
#include "ocr/alpharec/dict_builder.h"
#include "ocr/alpharec/english_spell.h"
#include "ocr/alpharec/steps.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Lines(const std::string& words) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= words.size()) {
    size_t end = words.find('\n', at);
    if (end == std::string::npos) end = words.size();
    out.push_back(words.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

void SpellReader(const std::vector<uint8_t>& image, const std::string& words) {
  using namespace alpharec_en;
  if (!CheckSpellDictionary(image.data(), static_cast<uint32_t>(image.size()), nullptr)) return;
  SetSpellDictionary(image.data(), static_cast<uint32_t>(image.size()));
  StrCandType cands[kMaxCands];
  int32_t count = 0;
  for (const std::string& word : Lines(words)) {
    if (word.find('\0') != std::string::npos) continue;
    WordSearch(word.c_str(), 0xFFFF);
    StrMatch(word.c_str(), cands, count);
    if (count < 0 || count > kMaxCands) std::abort();
  }
  // Every stored word with a non-zero attribute word answers to itself.
  const int64_t body = static_cast<int64_t>(image.size()) - kHeaderBytes;
  const int64_t table = kHeaderBytes + static_cast<int32_t>(GetLeU32(image.data() + 4 * 29));
  for (int32_t length = kMinWord; length <= kMaxWord && body >= 0; ++length) {
    const int64_t start = static_cast<int32_t>(GetLeU32(image.data() + 4 * (length - 1)));
    const int64_t end = static_cast<int32_t>(GetLeU32(image.data() + 4 * length));
    const int64_t first = static_cast<int32_t>(GetLeU32(image.data() + table + 4 * (length - 1)));
    for (int64_t i = 0; i < (end - start) / length; ++i) {
      const std::string stored(reinterpret_cast<const char*>(image.data() + kHeaderBytes + start + i * length),
                               static_cast<size_t>(length));
      const uint16_t attribute =
          static_cast<uint16_t>(GetLeU16(image.data() + table + kHeaderBytes + 2 * (first + i)));
      if (attribute == 0 || stored.find('\0') != std::string::npos) continue;
      if (WordSearch(stored.c_str(), 0xFFFF) != 1) std::abort();
    }
  }
  SetSpellDictionary(nullptr, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) {
    return 0;
  }
  const size_t want = GetLeU32(data);
  const size_t n = want < size - 4 ? want : size - 4;
  // A buffer of its own, so that reads past the image's end are caught.
  const std::vector<uint8_t> image(data + 4, data + 4 + n);
  const std::string words(reinterpret_cast<const char*>(data + 4 + n), size - 4 - n);
  SpellReader(image, words);
  if (!CheckDictionaryImage(image.data(), static_cast<uint32_t>(image.size()), nullptr)) {
    return 0;
  }
  SetDictionaryImage(image.data(), static_cast<uint32_t>(image.size()));
  size_t at = 0;
  while (at <= words.size()) {
    size_t end = words.find('\n', at);
    if (end == std::string::npos) end = words.size();
    const std::string word = words.substr(at, end - at);
    if (word.find('\0') == std::string::npos) WordSearch_grr(word.c_str(), 0);
    at = end + 1;
  }
  // The capital of each small letter in the folds of code pages 1254 and
  // 1250, whose capitals are scattered.
  uint8_t capitalOf[256];
  for (int32_t c = 0; c < 256; ++c) capitalOf[c] = static_cast<uint8_t>(c);
  if (AlphaBuild().words.fold == EWordFold::kTurkish || AlphaBuild().words.fold == EWordFold::kCentral) {
    uint8_t fold[256];
    MakeFoldBytes(AlphaBuild().words.fold, fold);
    for (int32_t c = 0; c < 256; ++c) {
      if (fold[c] != c) capitalOf[fold[c]] = static_cast<uint8_t>(c);
    }
  }
  // Every stored word is found, also in capitals.
  for (std::string stored : DictionaryWords(image.data(), static_cast<uint32_t>(image.size()))) {
    if (stored.find('\0') != std::string::npos) continue;
    if (WordSearch_grr(stored.c_str(), 0) != 1) std::abort();
    const EWordFold fold = AlphaBuild().words.fold;
    for (char& c : stored) {
      const uint8_t b = static_cast<uint8_t>(c);
      const bool greek = fold == EWordFold::kGreek && b >= 0xE1 && b <= 0xFB && b != 0xF2;
      const bool cyrillic = fold == EWordFold::kCyrillic && b >= 0xE0;
      // The Latin-1 small letters whose capitals the dictionary's order folds
      // (thorn's is outside it).
      const bool latin1 = fold == EWordFold::kLatin1 && b >= 0xE0 && b <= 0xFD && b != 0xF7;
      if ((b >= 'a' && b <= 'z') || greek || cyrillic || latin1) c = static_cast<char>(b - 0x20);
      if (fold == EWordFold::kCyrillic && b == 0xB8) c = static_cast<char>(0xA8);  // yo
      if (b >= 0x80 && (fold == EWordFold::kTurkish || fold == EWordFold::kCentral)) c = static_cast<char>(capitalOf[b]);
    }
    if (WordSearch_grr(stored.c_str(), 0) != 1) std::abort();
    const SAlphaBuild& build = AlphaBuild();
    const SWordFormat format{build.code2Index, build.classCount, fold, build.words.maxLength, false};
    if (SearchWordImage(image.data(), static_cast<uint32_t>(image.size()), format, stored.c_str()) != 1) std::abort();
  }
  SetDictionaryImage(nullptr, 0);
  return 0;
}
