// Korean phrase files (Bphrase1.ksc) through the recognizer's check: an
// accepted file's lists are read as the line pipeline reads them, the first
// 36 pairs of a list handed to the character recognizer as its favoured
// characters, for the first lists that hold any.
#include "fuzz/korean_model.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t>& model = FuzzKoreanModel();
  PutBesideLibrary("kocr", model.data(), model.size());
  PutBesideLibrary("Bphrase1.ksc", data, size);
  const uint8_t* base = GetForeBackWords(0);
  if (base == nullptr) return 0;
  std::vector<uint8_t> pixels;
  CharInfo info = FuzzFixedCharacter(pixels);
  int32_t read = 0;
  for (int32_t s = 0; s + 1 < kPhraseOffsets && read < 8; ++s) {
    uint32_t from, to;
    std::memcpy(&from, base + 4 * s, 4);
    std::memcpy(&to, base + 4 * (s + 1), 4);
    if (to == from) continue;
    if (to < from || to > size || (to - from) % 2 != 0) std::abort();
    std::vector<uint8_t> favoured(base + from, base + std::min<uint32_t>(to, from + 72));
    favoured.push_back(0);
    _RECOGRESULT result{};
    if (RecogCharKSC(&info, &result, favoured.data()) != 0 || result.wCount > 10) std::abort();
    ++read;
  }
  return 0;
}
