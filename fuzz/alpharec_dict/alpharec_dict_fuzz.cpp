// Checks arbitrary dictionary images and searches words in those that pass.
//
// Input: a 32-bit little-endian length n, then n bytes of dictionary image
// (fewer when the input ends), then words in code page 1253 separated by
// line feeds. A passing image is searched for every word, and for every
// stored word folded to capitals, which must be found.
#include "engine/foundation/utils/byte_order.h"
#include "ocr/alpharec/dict_builder.h"
#include "ocr/alpharec/steps.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) {
    return 0;
  }
  const size_t want = GetLeU32(data);
  const size_t n = want < size - 4 ? want : size - 4;
  // A buffer of its own, so that reads past the image's end are caught.
  const std::vector<uint8_t> image(data + 4, data + 4 + n);
  const std::string words(reinterpret_cast<const char*>(data + 4 + n), size - 4 - n);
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
  // Every stored word is found, also in capitals.
  for (std::string stored : DictionaryWords(image.data(), static_cast<uint32_t>(image.size()))) {
    if (stored.find('\0') != std::string::npos) continue;
    if (WordSearch_grr(stored.c_str(), 0) != 1) std::abort();
    for (char& c : stored) {
      const uint8_t b = static_cast<uint8_t>(c);
      if ((b >= 'a' && b <= 'z') || (b >= 0xE1 && b <= 0xFB && b != 0xF2)) c = static_cast<char>(b - 0x20);
    }
    if (WordSearch_grr(stored.c_str(), 0) != 1) std::abort();
  }
  SetDictionaryImage(nullptr, 0);
  return 0;
}
