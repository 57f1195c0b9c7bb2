#pragma once

// BMP files as the image tools take them: the file's info header, palette and
// rows become one packed device-independent bitmap (rows bottom-up), and back.

#include "ocr/shared/pixeltools_records.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bmpcodec {

// Where the palette and rows of a BMP file lie, and the DIB they make.
struct SBmpLayout {
  uint32_t pixelOffset = 0;    // where the rows start in the file
  uint32_t paletteAt = 54;     // where the palette starts: right after the info header
  uint32_t paletteStored = 0;  // palette entries in the file
  uint32_t colours = 0;        // palette entries of the DIB: 2^bits up to 8 bits, else 0
  uint32_t stride = 0;         // bytes of a row, in the file and in the DIB
  uint32_t height = 0;
  bool topDown = false;
  size_t pixelBytes = 0;
  size_t dibBytes = 0;  // header, palette and rows
};

// The layout of an uncompressed BMP of 1, 8 or 24 bits per pixel, from its
// first 54 bytes (head, already known to start with "BM"), every size and
// offset checked against the file's size. The info header is the 40-byte
// one or a longer later form, whose first 40 bytes are the same.
bool ReadBmpLayout(const uint8_t* head, uint64_t fileSize, SBmpLayout* layout, std::string* error);
// Reads up to count bytes at offset in the file into to; false when they
// cannot all be read.
using FReadAt = std::function<bool(uint64_t offset, uint8_t* to, size_t count)>;
// Fills a block of layout.dibBytes: the header from the file's (height made
// positive, image size and colours set), the palette (entries the file does
// not hold zeroed) and the rows read through readAt straight into place, a
// top-down file's turned bottom-up. False when readAt fails.
bool FillDib(const uint8_t* head, const SBmpLayout& layout, const FReadAt& readAt, uint8_t* dib);
// Reads a BMP held in memory (ReadBmpLayout and FillDib): every size and
// offset is checked, a top-down file is turned bottom-up and a short palette
// is filled up to the bit count's size.
bool DecodeBmpToDib(const uint8_t* data, size_t size, std::vector<uint8_t>* dib, std::string* error);
// Puts a packed DIB of 1 or 8 bits per pixel into the form the image
// library reads, which takes no palette into account: a 1-bit image gets
// bit 0 for the darker of its two colours (ink), its bits flipped when the
// file had it the other way round; an 8-bit image gets each pixel's grey
// level (the luminance of its palette colour) and a plain grey palette.
// 24-bit images are left as they are.
void UseLibraryPalette(std::vector<uint8_t>* dib);
// Bytes of the 14-byte file header and the 40-byte info header.
inline constexpr uint32_t kBmpHeadersSize = 54;
// Writes the kBmpHeadersSize bytes that open the BMP file of an image with
// paletteEntries palette entries: the file header (size, pixel offset) and
// the info header with the image's width, height, bit count, resolution and
// colour counts. Size, planes, compression and image size are the
// uncompressed form's (40, 1, 0, rows x height), whatever header holds.
// Unchecked: the caller lays out the palette and rows that follow.
void PutBmpHeaders(const pixeltools::BITMAPINFOHEADER& header, uint32_t paletteEntries, uint8_t* to);
// The BMP file of an image of 1, 8 or 24 bits per pixel from its header
// fields (as PutBmpHeaders takes them), its palette (PaletteEntries of the
// bit count, 4 bytes each: blue, green, red, reserved) and its rows
// (bottom-up, padded to 4 bytes). False when the bit count is not one of
// those, width or height is below 1, or the file would not fit its 32-bit
// size field.
bool EncodeBmp(const pixeltools::BITMAPINFOHEADER& header, const uint8_t* palette, const uint8_t* rows,
               std::vector<uint8_t>* file, std::string* error);
// The BMP file of a packed DIB of 1, 8 or 24 bits per pixel, sides 1 to
// 32767 (EncodeBmp of its header, palette and rows).
bool EncodeDibToBmp(const uint8_t* dib, std::vector<uint8_t>* file, std::string* error);

}  // namespace bmpcodec
