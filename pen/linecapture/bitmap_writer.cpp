#include "pen/linecapture/bitmap_writer.h"

#include <cstring>

namespace {

void PutU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
  PutU16(p, v & 0xFFFF);
  PutU16(p + 2, v >> 16);
}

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
  PutU32(dst + 2, static_cast<uint32_t>(size));
  PutU32(dst + 10, kBitmapHeaderSize);
  PutU32(dst + 14, 40);
  PutU32(dst + 18, rowPixels);
  PutU32(dst + 22, height);
  PutU16(dst + 26, 1);
  PutU16(dst + 28, 8);
  PutU32(dst + 30, 0);
  PutU32(dst + 34, rowPixels * height);
  PutU32(dst + 38, kPixelsPerMetre);
  PutU32(dst + 42, kPixelsPerMetre);
  std::memset(dst + 54 + 255 * 4, 0xFF, 4);
  uint8_t* out = dst + kBitmapHeaderSize;
  for (uint32_t j = 0; j < height; ++j) {
    const uint8_t* row = pixels + size_t{height - 1 - j} * byteWidth;
    for (uint32_t k = 0; k < rowPixels; ++k) *out++ = (row[k / 8] >> (7 - k % 8)) & 1 ? 255 : 0;
  }
  return true;
}
