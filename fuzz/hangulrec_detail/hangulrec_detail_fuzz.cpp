// Ink images and candidate lists through detail matching. Input: width and
// height (1 + byte % 128 each), a candidate count (1 + byte % 10), then per
// candidate eight bytes: its class (16-bit little-endian, modulo 2400:
// classes past the Hangul syllables are Hanja), its layout (byte % 10, the
// last an unknown layout), five component bytes (folded into the range of
// each component's role) and its distance (16-bit), then the image, one bit
// a pixel, rows first (zero-padded). The result must be the candidates in
// an order InsertCandidate can make: unchanged, or one candidate moved to
// the front, the ones it passed one place down, the front distance the old
// best minus 4 (0 below).
#include "ocr/hangulrec/detail/detail.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint8_t kLayouts[10] = {21, 22, 31, 32, 33, 41, 42, 43, 51, 37};
constexpr const char* kRoles[10] = {"IV", "IH", "IHV", "IHF", "IVF", "IVFF", "IHVF", "IHFF", "IHVFF", "IVF"};

uint8_t Fold(char role, uint8_t b) {
  if (role == 'V') return static_cast<uint8_t>(b % 9);
  if (role == 'H') return static_cast<uint8_t>(20 + b % 5);
  return static_cast<uint8_t>(40 + b % 19);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int32_t w = 1 + data[0] % 128, h = 1 + data[1] % 128, n = 1 + data[2] % 10;
  size_t at = 3;
  if (size < at + static_cast<size_t>(n) * 8) return 0;
  std::vector<uint8_t> records(static_cast<size_t>(kHangulClasses) * 6, 0);
  OcrRecogResult result{};
  for (int32_t i = 0; i < n; ++i, at += 8) {
    const int32_t cls = (data[at] | data[at + 1] << 8) % 2400;
    const uint16_t code = SeqToChinaCode(static_cast<uint16_t>(cls));
    bool repeated = false;
    for (int32_t j = 0; j < result.wCount; ++j) repeated = repeated || result.wCodes[j] == code;
    if (repeated || code == 0) continue;  // candidate lists hold each code once
    if (cls < kHangulClasses) {
      const int32_t layout = data[at + 2] % 10;
      uint8_t* r = records.data() + static_cast<size_t>(cls) * 6;
      r[0] = kLayouts[layout];
      for (size_t k = 0; kRoles[layout][k] != '\0'; ++k) r[1 + k] = Fold(kRoles[layout][k], data[at + 3 + k]);
    }
    result.wCodes[result.wCount] = code;
    result.wSecond[result.wCount] = static_cast<uint16_t>(i);
    result.wDistances[result.wCount] = static_cast<uint16_t>(data[at + 6] | data[at + 7] << 8);
    ++result.wCount;
  }
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h, 0);
  for (size_t p = 0; p < pixels.size(); ++p) {
    const size_t byte = at + p / 8;
    pixels[p] = byte < size && (data[byte] >> (p % 8) & 1) != 0;
  }
  CharInfo character{};
  character.width = static_cast<int16_t>(w);
  character.height = static_cast<int16_t>(h);
  character.pImage = pixels.data();
  const OcrRecogResult before = result;
  hangulrec::detail::DetailMatchWith(&character, records.data(), &result, nullptr);

  if (result.wCount != before.wCount) std::abort();
  if (std::memcmp(result.wSecond, before.wSecond, sizeof result.wSecond) != 0) std::abort();
  int32_t moved = 0;
  while (moved < before.wCount && result.wCodes[0] != before.wCodes[moved]) ++moved;
  if (moved == before.wCount) std::abort();
  for (int32_t j = 0; j < before.wCount; ++j) {
    const int32_t from = j == 0 ? moved : j <= moved ? j - 1 : j;
    if (result.wCodes[j] != before.wCodes[from]) std::abort();
    if (j > 0 && result.wDistances[j] != before.wDistances[from]) std::abort();
  }
  const uint16_t best = before.wDistances[0];
  const uint16_t front = moved == 0 ? best : static_cast<uint16_t>(best >= 4 ? best - 4 : 0);
  if (result.wDistances[0] != front) std::abort();
  return 0;
}
