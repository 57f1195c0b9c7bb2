/*
 * Expands a packed 1-bit image into a complete 8-bit BMP in the caller's buffer, checking the size
 * before the first write.
 */
#include "pen/linecapture/bitmap_writer.h"

#include "ocr/bmpcodec/bmp_file.h"

#include <cstring>

namespace {

constexpr int32_t kPixelsPerMetre = 11811;  // 300 dpi, whatever the scan's resolution

}  // namespace

uint64_t BUBitmapSize(uint32_t byteWidth, uint32_t height) {
  return uint64_t{byteWidth} * 8 * height + kBitmapHeaderSize;
}

bool BUCreateBitmap(const uint8_t* pixels, uint32_t byteWidth, uint32_t height, uint8_t* dst, size_t length) {
  const uint64_t size = BUBitmapSize(byteWidth, height);
  // The file size field of a BMP has 32 bits, so a larger image is refused even when the buffer
  // could hold it.
  if (size > length || size > 0xFFFFFFFFu) return false;
  // Eight pixels per source byte make the row length a multiple of 4, so the rows need no BMP
  // padding.
  const uint32_t rowPixels = byteWidth * 8;
  pixeltools::BITMAPINFOHEADER header{};
  header.biWidth = static_cast<int32_t>(rowPixels);
  header.biHeight = static_cast<int32_t>(height);
  header.biBitCount = 8;
  header.biXPelsPerMeter = header.biYPelsPerMeter = kPixelsPerMetre;
  bmpcodec::PutBmpHeaders(header, 256, dst);
  std::memset(dst + bmpcodec::kBmpHeadersSize, 0, kBitmapHeaderSize - bmpcodec::kBmpHeadersSize);
  std::memset(dst + bmpcodec::kBmpHeadersSize + 255 * 4, 0xFF, 4);
  uint8_t* out = dst + kBitmapHeaderSize;
  for (uint32_t j = 0; j < height; ++j) {
    const uint8_t* row = pixels + size_t{height - 1 - j} * byteWidth;
    // Pixel 10, for example, is bit 5 of byte 1.
    for (uint32_t k = 0; k < rowPixels; ++k) *out++ = (row[k / 8] >> (7 - k % 8)) & 1 ? 255 : 0;
  }
  return true;
}
