// The Latin-line detector on arbitrary 1-bit images.
//
// Input: byte 0 folds to a width of 1 to 200, byte 1 to a height of 0 to
// 63; the rest are the image's rows as stored (bottom row first, padded to
// 4 bytes), paper where the input runs out.
#include "ocr/latindetect/latindetect.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int16_t width = static_cast<int16_t>(1 + data[0] % 200);
  const int16_t height = static_cast<int16_t>(data[1] % 64);
  const size_t stride = static_cast<size_t>((width + 31) / 32 * 4);
  std::vector<uint8_t> bits(stride * static_cast<size_t>(height) + 1, 0xFF);
  std::memcpy(bits.data(), data + 2, std::min(size - 2, bits.size()));
  const _ENGDET_IMAGE image{width, height, bits.data()};
  const int32_t answer = EngDetect(&image);
  if (answer < -1 || answer > 2) std::abort();
  // The working image holds the ink's box, and every block lies inside it.
  for (const _ENGDET_BLOCK* b = pImgBlockHead_ENGDET; b; b = b->next)
    if (b->left < 0 || b->top < 0 || b->right >= ImageWidth_ENGDET || b->bottom >= ImageHeight_ENGDET ||
        b->left > b->right || b->top > b->bottom)
      std::abort();
  return 0;
}
