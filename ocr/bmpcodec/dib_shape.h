#pragma once

// The shape of a packed device-independent bitmap (40-byte header, 2^bitcount
// palette entries up to 8 bits per pixel, rows bottom-up padded to 4 bytes),
// checked before any byte past the header is read. Every size is computed
// from width, height and bit count; the header's image-size field is never
// trusted.

#include "ocr/shared/pixeltools_records.h"

#include <cstddef>
#include <cstdint>

namespace bmpcodec {

inline uint32_t RowSize(uint32_t bitCount, uint32_t width) { return (bitCount * width + 31) / 32 * 4; }
inline uint32_t PaletteEntries(uint32_t bitCount) { return bitCount <= 8 ? 1u << bitCount : 0u; }

// The header at p, read byte by byte (little-endian).
pixeltools::BITMAPINFOHEADER HeaderFromBytes(const uint8_t* p);
// Size 40, one plane, no compression, 1, 8 or 24 bits per pixel, width and
// height 1 to 32767 (a negative height of that size too when topDown is
// allowed), no more colours used than the palette holds.
bool CheckHeaderFields(const pixeltools::BITMAPINFOHEADER& header, bool allowTopDown);
// CheckHeaderFields of the header at dib (never top-down); false for null.
bool CheckDibHeader(const void* dib, pixeltools::BITMAPINFOHEADER* out);
size_t ImageSize(const pixeltools::BITMAPINFOHEADER& header);
// Bytes of the whole block of a checked header.
size_t DibBlockSize(const pixeltools::BITMAPINFOHEADER& header);

}  // namespace bmpcodec
