#pragma once

// Small helpers over the shape of a device-independent bitmap, shared by the
// workers of the image tools.

#include "ocr/shared/pixeltools_records.h"

#include <cstddef>
#include <cstdint>

namespace pixeltools {

inline constexpr int32_t kMaxSide = 32767;

// Bytes of one row, padded to 4 bytes.
inline uint32_t RowBytes(int32_t bitCount, int32_t width) {
  return ((static_cast<uint32_t>(bitCount) * static_cast<uint32_t>(width) + 31) / 32) * 4;
}
// Palette entries: 2 to the bit count up to 8 bits, none above.
inline uint32_t ColourCount(int32_t bitCount) { return bitCount >= 1 && bitCount <= 8 ? 1u << bitCount : 0u; }
inline size_t ImageBytes(int32_t bitCount, int32_t width, int32_t height) {
  return static_cast<size_t>(RowBytes(bitCount, width)) * static_cast<size_t>(height);
}

// Width and height 1 to 32767, 1, 8 or 24 bits per pixel.
bool ValidShape(int32_t width, int32_t height, int32_t bitCount);
// Copies the 40 header bytes at `header` (any alignment) and accepts only a
// plain image: size field 40, one plane, no compression and a valid shape.
bool ReadHeader(const void* header, BITMAPINFOHEADER* out);

// A borrowed image handed to an export is usable when its header and rows
// are there and it is a 1-bpp image of a valid shape.
inline bool UsableBW(const CHDBitmap& b) {
  return b.pHeader && b.pBits && b.pHeader->biBitCount == 1 && b.pHeader->biHeight >= 1 &&
         b.pHeader->biHeight <= kMaxSide && b.pHeader->biWidth >= 1 && b.pHeader->biWidth <= kMaxSide;
}

}  // namespace pixeltools
