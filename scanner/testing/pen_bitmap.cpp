/*
 * Builds an 8-bit bitmap file in memory from front to back: file header, info header, grey
 * palette, then padded rows, with header and palette numbers written low byte first through Put.
 */
#include "scanner/testing/pen_bitmap.h"

namespace Lumenta::testing {

namespace {
void Put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
}  // namespace

std::vector<uint8_t> PenBitmap(int32_t width, int32_t height) {
  // Rows are padded to a multiple of four bytes: width 5 gives (5 + 3) & ~3 = 8.
  const uint32_t rowBytes = (static_cast<uint32_t>(width) + 3) & ~3u;
  const uint32_t rows = rowBytes * static_cast<uint32_t>(height);
  std::vector<uint8_t> out;
  Put(out, 0x4D42, 2);
  Put(out, 14 + 40 + 1024 + rows, 4);
  Put(out, 0, 4);
  Put(out, 14 + 40 + 1024, 4);
  for (uint32_t v : {40u, static_cast<uint32_t>(width), static_cast<uint32_t>(height)}) Put(out, v, 4);
  Put(out, 1, 2);
  Put(out, 8, 2);
  // The image size is left 0, as some writers do; the reader must not use it.
  for (uint32_t v : {0u, 0u, 11811u, 11811u, 0u, 0u}) Put(out, v, 4);
  // Entry i repeats i in three bytes and leaves the fourth 0: 128 becomes 0x00808080.
  for (int i = 0; i < 256; ++i) Put(out, static_cast<uint32_t>(i * 0x010101), 4);
  for (int32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < rowBytes; ++x)
      out.push_back(x < static_cast<uint32_t>(width) ? static_cast<uint8_t>((x * 7 + y * 13) & 0xFF) : 0);
  return out;
}

}  // namespace Lumenta::testing
