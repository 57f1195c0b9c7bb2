#pragma once

// Line images as the windows use them: an 8-bit grey image with rows of
// whole 4-byte words, bottom row first (as the bitmaps hold them), with
// the conversions to and from the bitmap triple of the recognition
// libraries (information header, palette, rows), the check of a queued
// bitmap file image, flips and quarter turns.

#include <cstdint>
#include <string>
#include <vector>

namespace Lumenta {

// The bitmap information header, as stored (little-endian, 40 bytes).
struct SBitmapInfoHeader {
  uint32_t biSize = 40;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 8;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};

// The bitmap triple: header, palette (4 bytes an entry) and rows, bottom
// row first, each of RowBytes(width).
struct SBitmapPtr {
  SBitmapInfoHeader header;
  const uint8_t* palette = nullptr;
  uint32_t paletteEntries = 0;
  const uint8_t* bits = nullptr;
};

struct SGreyImage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t rowBytes = 0;
  std::vector<uint8_t> pixels;  // rowBytes × height, bottom row first
  bool operator==(const SGreyImage&) const = default;
};

// Bytes of a row of width 8-bit pixels: width rounded up to 4.
int32_t RowBytes(int32_t width);

// Checks a queued bitmap file image (file header, 40-byte information
// header, palette, 8-bit rows) and describes it; false with the reason for
// a type other than "BM", another header size, a width or height outside
// 1..65535, another bit count, compression, or a palette, offset or rows
// past the size.
bool CheckQueuedBitmap(const uint8_t* bytes, size_t size, SBitmapPtr& out, std::string& error);

// 0 on success, 1 on failure (bad size, no bits). The padding of each
// row is left 0.
int BGRBuffer2CGImage(SGreyImage& image, const uint8_t* bits, int32_t width, int32_t height);
int BITMAPPTR2CGImage(SGreyImage& image, const SBitmapPtr& triple);
// The image as a packed 8-bit bitmap: 40-byte header (11811 pixels a
// metre), a 1024-byte grey palette, the rows; triple points into packed.
// 0, or 1 for an empty image.
int CGImage2BITMAPPTR(SBitmapPtr& triple, std::vector<uint8_t>& packed, const SGreyImage& image);

SGreyImage FlipVertical(const SGreyImage& image);
SGreyImage FlipHorizontal(const SGreyImage& image);
// Quarter turns: 90 clockwise as the image is shown (top row first).
SGreyImage Rotate90(const SGreyImage& image);
SGreyImage Rotate270(const SGreyImage& image);

// Prints the headers' fields on standard error.
void DumpBmpInfo(uint32_t fileSize, uint32_t offBits, const SBitmapInfoHeader& info);

}  // namespace Lumenta
