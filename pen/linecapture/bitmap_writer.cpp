#include "pen/linecapture/bitmap_writer.h"

#include "engine/foundation/utils/byte_order.h"

#include <cstring>

namespace {

constexpr uint32_t kPixelsPerMetre = 11811;  // 300 dpi, whatever the scan's resolution

}  // namespace

uint64_t BUBitmapSize(uint32_t byteWidth, uint32_t height) {
  return uint64_t{byteWidth} * 8 * height + kBitmapHeaderSize;
}

bool BUCreateBitmap(const uint8_t* pixels, uint32_t byteWidth, uint32_t height, uint8_t* dst, size_t length) {
  const uint64_t size = BUBitmapSize(byteWidth, height);
  if (size > length || size > 0xFFFFFFFFu) return false;
  const uint32_t rowPixels = byteWidth * 8;
  std::memset(dst, 0, kBitmapHeaderSize);
  dst[0] = 'B';
  dst[1] = 'M';
  PutLeU32(dst + 2, static_cast<uint32_t>(size));
  PutLeU32(dst + 10, kBitmapHeaderSize);
  PutLeU32(dst + 14, 40);
  PutLeU32(dst + 18, rowPixels);
  PutLeU32(dst + 22, height);
  PutLeU16(dst + 26, 1);
  PutLeU16(dst + 28, 8);
  PutLeU32(dst + 30, 0);
  PutLeU32(dst + 34, rowPixels * height);
  PutLeU32(dst + 38, kPixelsPerMetre);
  PutLeU32(dst + 42, kPixelsPerMetre);
  std::memset(dst + 54 + 255 * 4, 0xFF, 4);
  uint8_t* out = dst + kBitmapHeaderSize;
  for (uint32_t j = 0; j < height; ++j) {
    const uint8_t* row = pixels + size_t{height - 1 - j} * byteWidth;
    for (uint32_t k = 0; k < rowPixels; ++k) *out++ = (row[k / 8] >> (7 - k % 8)) & 1 ? 255 : 0;
  }
  return true;
}
