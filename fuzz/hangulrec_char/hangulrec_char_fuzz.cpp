// Character images of any size and ink through the Korean recognizer's
// entries, over a valid template file. Input: width and height (one byte
// each), the seven CharInfo words (16-bit little-endian), a byte n and n
// bytes of favoured (lead, trail) pairs, then the image, one byte a pixel
// (zero-padded). Every entry must answer within its result.
#include "fuzz/korean_model.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool installed = [] {
    const std::vector<uint8_t>& model = FuzzKoreanModel();
    PutBesideLibrary("kocr", model.data(), model.size());
    return true;
  }();
  (void)installed;
  if (size < 17) return 0;
  CharInfo info{};
  const int16_t width = data[0], height = data[1];
  uint16_t words[7];
  std::memcpy(words, data + 2, sizeof words);
  info.wFlag = words[0];
  info.wSubset = words[1];
  info.wReserved = words[2];
  info.wExtSet = words[3];
  info.wHanja = words[4];
  info.wMergeTest = words[5];
  info.wCharType = words[6];
  size_t at = 17;
  const size_t favouredBytes = std::min<size_t>(data[16], size - at);
  std::vector<uint8_t> favoured(data + at, data + at + favouredBytes);
  favoured.push_back(0);
  at += favouredBytes;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 0);
  for (size_t i = 0; i < pixels.size() && at + i < size; ++i) pixels[i] = data[at + i];
  info.width = width;
  info.height = height;
  info.pImage = pixels.empty() ? nullptr : pixels.data();
  _RECOGRESULT result{};
  const int16_t read = RecogCharKSC(&info, &result, favoured.data());
  if (read == 0 && result.wCount > 10) std::abort();
  if (read != 0 && read != -1) std::abort();
  const uint16_t codes[] = {0xA1B0, 'a', '1', ':', 0xE9EC, 0};
  if (RecogSpecifyCharSetKSC(&info, &result, codes) == 0 && result.wCount > 10) std::abort();
  std::vector<uint8_t> buffer(928, 0);
  for (int32_t k = 0; k < 4; ++k)
    if (DetectAngleVerKSC(&info, buffer.data(), k) == -2) std::abort();
  return 0;
}
