/*
 * Converts 8-bit line images between bitmap form and SGreyImage, and flips and turns them. A
 * queued file image goes through CheckQueuedBitmap, which describes it without copying;
 * BITMAPPTR2CGImage then copies the rows, and CGImage2BITMAPPTR packs an image again with a new
 * header and palette. Every SGreyImage built here starts from Blank, so its rows are padded to
 * four bytes with zeros. Pointers in a bitmap triple are borrowed from the buffer they describe,
 * which must outlive them.
 */
#include "scanner/core/grey_image.h"

#include "scanner/core/data_buffer.h"

#include <cstdio>
#include <cstring>

namespace Lumenta {
namespace {

constexpr int32_t kFileHeaderSize = 14;
constexpr int32_t kInfoHeaderSize = 40;
constexpr int32_t kPaletteBytes = 1024;
constexpr int32_t kPixelsPerMeter = 11811;
constexpr int32_t kMaxSide = 65535;

// The row is the stored one, 0 being the bottom. Nothing checks the range, so callers must stay
// within the image. The factors are widened before multiplying because a large image has more
// bytes than 32 signed bits can count.
uint8_t& At(SGreyImage& image, int32_t x, int32_t row) {
  return image.pixels[static_cast<size_t>(row) * static_cast<size_t>(image.rowBytes) + static_cast<size_t>(x)];
}
uint8_t At(const SGreyImage& image, int32_t x, int32_t row) {
  return image.pixels[static_cast<size_t>(row) * static_cast<size_t>(image.rowBytes) + static_cast<size_t>(x)];
}

SGreyImage Blank(int32_t width, int32_t height) {
  SGreyImage out;
  out.width = width;
  out.height = height;
  out.rowBytes = RowBytes(width);
  // The zero fill matters: the copies, flips and turns write only the width's pixels, and
  // comparing two images compares their padding too.
  out.pixels.assign(static_cast<size_t>(out.rowBytes) * static_cast<size_t>(height), 0);
  return out;
}

}  // namespace

// A width of 13 gives (13 + 3) / 4 * 4 = 16, and 16 stays 16.
int32_t RowBytes(int32_t width) { return (width + 3) / 4 * 4; }

// On success out points into bytes, which must stay alive and unmoved while out is used. On
// failure out is left as it was and only error is set.
bool CheckQueuedBitmap(const uint8_t* bytes, size_t size, SBitmapPtr& out, std::string& error) {
  CDataBuffer reader;
  reader.SetDataEndianMode(CDataBuffer::kLittleEndian);
  const int32_t headers = kFileHeaderSize + kInfoHeaderSize;
  if (!bytes || size < static_cast<size_t>(headers)) {
    error = "shorter than the bitmap headers";
    return false;
  }
  // Only the 54 header bytes go into the reader, whose capacity is far smaller than an image may
  // be. The palette and rows are checked by arithmetic alone.
  reader.SetData(bytes, headers);
  if (!reader.HaveEnoughData(headers)) {
    error = "shorter than the bitmap headers";
    return false;
  }
  // Each read moves the reader on, so the fields must be taken in the order they are stored,
  // including the reserved four bytes whose value is thrown away.
  const uint16_t type = reader.get_16();
  const uint32_t fileSize = reader.get_32();
  reader.get_32();
  const uint32_t offBits = reader.get_32();
  SBitmapInfoHeader h;
  h.biSize = reader.get_32();
  h.biWidth = static_cast<int32_t>(reader.get_32());
  h.biHeight = static_cast<int32_t>(reader.get_32());
  h.biPlanes = reader.get_16();
  h.biBitCount = reader.get_16();
  h.biCompression = reader.get_32();
  h.biSizeImage = reader.get_32();
  h.biXPelsPerMeter = static_cast<int32_t>(reader.get_32());
  h.biYPelsPerMeter = static_cast<int32_t>(reader.get_32());
  h.biClrUsed = reader.get_32();
  h.biClrImportant = reader.get_32();
  (void)fileSize;
  // 'B' is 0x42 and 'M' is 0x4D; read low byte first they make 0x4D42.
  if (type != 0x4D42) {
    error = "not a bitmap (type is not \"BM\")";
    return false;
  }
  if (h.biSize != kInfoHeaderSize) {
    error = "information header of " + std::to_string(h.biSize) + " bytes, not 40";
    return false;
  }
  // A bitmap stored top row first has a negative height and is refused here, so the later code can
  // rely on the bottom row coming first.
  if (h.biWidth < 1 || h.biWidth > kMaxSide || h.biHeight < 1 || h.biHeight > kMaxSide) {
    error = "size " + std::to_string(h.biWidth) + "x" + std::to_string(h.biHeight) + " outside 1..65535";
    return false;
  }
  if (h.biBitCount != 8) {
    error = std::to_string(h.biBitCount) + " bits a pixel, not 8";
    return false;
  }
  if (h.biCompression != 0) {
    error = "compressed";
    return false;
  }
  // In the bitmap format a count of 0 means the full palette, 256 entries at 8 bits.
  const uint32_t entries = h.biClrUsed ? h.biClrUsed : 256;
  if (entries > 256) {
    error = "a palette of " + std::to_string(entries) + " entries";
    return false;
  }
  const uint64_t paletteEnd = static_cast<uint64_t>(headers) + entries * 4u;
  if (paletteEnd > size) {
    error = "the palette runs past the end";
    return false;
  }
  // With 256 entries the palette ends at 54 + 1024 = 1078. The rows may start there or later, but
  // not inside the palette.
  if (offBits < paletteEnd || offBits > size) {
    error = "the rows' offset " + std::to_string(offBits) + " lies outside the image";
    return false;
  }
  // Computed in 64 bits: 65536 bytes times 65535 rows is too large for a signed 32-bit number.
  const uint64_t rows = static_cast<uint64_t>(RowBytes(h.biWidth)) * static_cast<uint64_t>(h.biHeight);
  if (offBits + rows > size) {
    error = "the rows run past the end";
    return false;
  }
  out.header = h;
  out.palette = bytes + headers;
  out.paletteEntries = entries;
  out.bits = bytes + offBits;
  return true;
}

// The source rows must be padded to four bytes like the result's. No length is passed, so the
// caller must know that bits holds height such rows.
int BGRBuffer2CGImage(SGreyImage& image, const uint8_t* bits, int32_t width, int32_t height) {
  if (!bits || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return 1;
  // Built aside and moved in at the end, so image is untouched when the arguments are refused.
  SGreyImage out = Blank(width, height);
  // The bytes that pad each row to a word are not the image's: they stay 0.
  for (int32_t row = 0; row < height; ++row)
    std::memcpy(&At(out, 0, row), bits + static_cast<size_t>(row) * static_cast<size_t>(out.rowBytes),
                static_cast<size_t>(width));
  image = std::move(out);
  return 0;
}

// The palette is not consulted: each pixel's index is taken as its grey level.
int BITMAPPTR2CGImage(SGreyImage& image, const SBitmapPtr& triple) {
  return BGRBuffer2CGImage(image, triple.bits, triple.header.biWidth, triple.header.biHeight);
}

// The triple is good only while packed is neither resized nor destroyed, as its palette and bits
// are addresses inside it.
int CGImage2BITMAPPTR(SBitmapPtr& triple, std::vector<uint8_t>& packed, const SGreyImage& image) {
  if (image.width < 1 || image.height < 1 || image.pixels.empty()) return 1;
  packed.assign(static_cast<size_t>(kInfoHeaderSize + kPaletteBytes) + image.pixels.size(), 0);
  SBitmapInfoHeader& h = triple.header;
  h = SBitmapInfoHeader{};
  h.biWidth = image.width;
  h.biHeight = image.height;
  // For 13 by 5 this is (104 + 31) / 32 * 4 = 16 bytes a row and 80 in all, the same row length as
  // RowBytes gives.
  h.biSizeImage = static_cast<uint32_t>((image.width * 8 + 31) / 32 * 4 * image.height);
  h.biXPelsPerMeter = h.biYPelsPerMeter = kPixelsPerMeter;
  CDataBuffer writer;
  writer.SetDataEndianMode(CDataBuffer::kLittleEndian);
  writer.set_32(h.biSize);
  writer.set_32(static_cast<uint32_t>(h.biWidth));
  writer.set_32(static_cast<uint32_t>(h.biHeight));
  writer.set_16(h.biPlanes);
  writer.set_16(h.biBitCount);
  writer.set_32(h.biCompression);
  writer.set_32(h.biSizeImage);
  writer.set_32(static_cast<uint32_t>(h.biXPelsPerMeter));
  writer.set_32(static_cast<uint32_t>(h.biYPelsPerMeter));
  writer.set_32(h.biClrUsed);
  writer.set_32(h.biClrImportant);
  int32_t length = 0;
  // The fields written above add up to exactly 40 bytes, in the order CheckQueuedBitmap reads
  // them.
  std::memcpy(packed.data(), writer.GetData(false, length), kInfoHeaderSize);
  uint8_t* palette = packed.data() + kInfoHeaderSize;
  // Entry i becomes i, i, i, 0; the fourth byte keeps the zero from assign.
  for (int i = 0; i < 256; ++i) palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<uint8_t>(i);
  std::memcpy(palette + kPaletteBytes, image.pixels.data(), image.pixels.size());
  triple.palette = palette;
  triple.paletteEntries = 256;
  triple.bits = palette + kPaletteBytes;
  return 0;
}

SGreyImage FlipVertical(const SGreyImage& image) {
  SGreyImage out = Blank(image.width, image.height);
  for (int32_t row = 0; row < image.height; ++row)
    for (int32_t x = 0; x < image.width; ++x) At(out, x, image.height - 1 - row) = At(image, x, row);
  return out;
}

SGreyImage FlipHorizontal(const SGreyImage& image) {
  SGreyImage out = Blank(image.width, image.height);
  for (int32_t row = 0; row < image.height; ++row)
    for (int32_t x = 0; x < image.width; ++x) At(out, image.width - 1 - x, row) = At(image, x, row);
  return out;
}

// Rows are stored bottom first: stored row r is shown at top-down line
// height - 1 - r. A clockwise turn sends the shown pixel (x, y) of a W×H
// image to (H - 1 - y, x) of the H×W result.
SGreyImage Rotate90(const SGreyImage& image) {
  SGreyImage out = Blank(image.height, image.width);
  for (int32_t row = 0; row < image.height; ++row) {
    const int32_t y = image.height - 1 - row;
    for (int32_t x = 0; x < image.width; ++x) {
      // In a 3 by 2 image the top left pixel (0, 0) goes to (1, 0), the top right of the 2 by 3
      // result.
      const int32_t nx = image.height - 1 - y, ny = x;
      At(out, nx, out.height - 1 - ny) = At(image, x, row);
    }
  }
  return out;
}

SGreyImage Rotate270(const SGreyImage& image) {
  SGreyImage out = Blank(image.height, image.width);
  for (int32_t row = 0; row < image.height; ++row) {
    const int32_t y = image.height - 1 - row;
    for (int32_t x = 0; x < image.width; ++x) {
      // The same pixel (0, 0) of a 3 by 2 image goes to (0, 2) here, the bottom left, so this
      // undoes Rotate90.
      const int32_t nx = y, ny = image.width - 1 - x;
      At(out, nx, out.height - 1 - ny) = At(image, x, row);
    }
  }
  return out;
}

void DumpBmpInfo(uint32_t fileSize, uint32_t offBits, const SBitmapInfoHeader& info) {
  std::fputs("bmp info\n", stderr);
  std::fprintf(stderr, "BMPHeader.bfSize %u\n", fileSize);
  std::fprintf(stderr, "BMPHeader.bfOffBits%u\n", offBits);
  std::fprintf(stderr, "bmpInfoHeader.biWidth%d\n", info.biWidth);
  std::fprintf(stderr, "bmpInfoHeader.biHeight%d\n", info.biHeight);
  std::fprintf(stderr, "bmpInfoHeader.biSizeImage%u\n", info.biSizeImage);
  // The product is taken in 64 bits, so no pair of 32-bit sides can overflow it.
  if (static_cast<int64_t>(info.biSizeImage) != static_cast<int64_t>(info.biWidth) * info.biHeight)
    std::fputs("bmp size mismatch\n", stderr);
  std::fputs("end of bmp info\n", stderr);
}

}  // namespace Lumenta
