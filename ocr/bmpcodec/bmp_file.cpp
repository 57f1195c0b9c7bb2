/*
 * Converts between BMP files and DIBs in memory, a DIB here being a 40-byte info header, a full
 * palette and bottom-up rows. For reading, ReadBmpLayout checks the headers and works out every
 * offset and size, and FillDib then copies the parts through a reader callback; DecodeBmpToDib
 * joins the two for a file held in a buffer. UseLibraryPalette can afterwards rewrite the pixels
 * for a standard grey order. For writing, EncodeDibToBmp splits a DIB into its parts and EncodeBmp
 * puts the file headers before them. Nothing is kept between calls.
 */
#include "ocr/bmpcodec/bmp_file.h"

#include "platform/files/byte_order.h"
#include "ocr/bmpcodec/dib_shape.h"

#include <cstring>

namespace bmpcodec {

namespace {

// Returns false so that a check can report and leave in one statement. A null error is allowed and
// drops the text.
bool Fail(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

}  // namespace

// head must hold the first 54 bytes of the file; nothing beyond them is read, so a caller need not
// load the pixels first. The BM signature is left to the caller, and layout is written only on
// success.
bool ReadBmpLayout(const uint8_t* head, uint64_t fileSize, SBmpLayout* layout, std::string* error) {
  if (fileSize < 54) return Fail(error, "not a BMP file");
  const uint32_t offset = GetLeU32(head + 10);
  const uint8_t* info = head + 14;
  const uint32_t infoSize = GetLeU32(info);
  if (infoSize < 40) return Fail(error, "the BMP info header is shorter than 40 bytes");
  // The size test above keeps this subtraction from wrapping.
  if (infoSize > fileSize - 14) return Fail(error, "the BMP file is truncated or its offsets are wrong");
  const uint64_t paletteAt = 14 + static_cast<uint64_t>(infoSize);
  const int32_t width = static_cast<int32_t>(GetLeU32(info + 4));
  const int32_t rawHeight = static_cast<int32_t>(GetLeU32(info + 8));
  const uint32_t planes = GetLeU16(info + 12), bits = GetLeU16(info + 14), compression = GetLeU32(info + 16);
  if (planes != 1 || compression != 0) return Fail(error, "compressed or multi-plane BMP files are not read");
  if (bits != 1 && bits != 8 && bits != 24) return Fail(error, "only 1, 8 and 24 bits per pixel are read");
  const bool topDown = rawHeight < 0;
  // Widened before the sign changes, since the lowest 32-bit value has no positive counterpart in
  // 32 bits.
  const int64_t height = topDown ? -static_cast<int64_t>(rawHeight) : rawHeight;
  if (width < 1 || width > 32767 || height < 1 || height > 32767) return Fail(error, "image size out of range");
  const uint32_t colours = bits <= 8 ? 1u << bits : 0;
  // Zero means a full palette, and a count above the full one is cut down to it. At 24 bits a
  // stored palette is ignored.
  uint32_t used = GetLeU32(info + 32);
  if (colours == 0) used = 0;
  else if (used == 0 || used > colours) used = colours;
  const uint32_t stride = RowSize(bits, static_cast<uint32_t>(width));
  const size_t pixels = static_cast<size_t>(stride) * static_cast<size_t>(height);
  const uint64_t paletteEnd = paletteAt + static_cast<uint64_t>(used) * 4;
  // The order matters: offset is compared with fileSize before it is subtracted. Pixels that would
  // begin inside the palette are refused too.
  if (paletteEnd > fileSize || offset < paletteEnd || offset > fileSize || fileSize - offset < pixels)
    return Fail(error, "the BMP file is truncated or its offsets are wrong");
  layout->pixelOffset = offset;
  // Fits 32 bits because paletteAt cannot exceed offset, which is itself a 32-bit value.
  layout->paletteAt = static_cast<uint32_t>(paletteAt);
  layout->paletteStored = used;
  layout->colours = colours;
  layout->stride = stride;
  layout->height = static_cast<uint32_t>(height);
  layout->topDown = topDown;
  layout->pixelBytes = pixels;
  // Counts the full palette, not the stored one: 100 x 50 pixels at 8 bits need 40 + 1024 + 5000 =
  // 6064 bytes.
  layout->dibBytes = 40 + 4 * static_cast<size_t>(colours) + pixels;
  return true;
}

// dib must have room for layout.dibBytes. When the reader fails the result is false and dib is
// left partly filled.
bool FillDib(const uint8_t* head, const SBmpLayout& layout, const FReadAt& readAt, uint8_t* dib) {
  std::memcpy(dib, head + 14, 40);
  PutLeU32(dib, 40);  // a longer info header keeps only its first 40 bytes
  // Always the positive height, because the rows below are stored bottom-up whichever way the file
  // has them.
  PutLeU32(dib + 8, layout.height);
  PutLeU32(dib + 20, static_cast<uint32_t>(layout.pixelBytes));
  PutLeU32(dib + 32, layout.colours);
  uint8_t* palette = dib + 40;
  const size_t stored = 4 * static_cast<size_t>(layout.paletteStored);
  if (stored && !readAt(layout.paletteAt, palette, stored)) return false;
  // Missing entries become black, so the rows start at a place that depends on the depth alone.
  // With 16 colours stored at 8 bits, 64 bytes are read and 960 cleared.
  std::memset(palette + stored, 0, 4 * static_cast<size_t>(layout.colours) - stored);
  uint8_t* rows = palette + 4 * static_cast<size_t>(layout.colours);
  if (!layout.topDown) return readAt(layout.pixelOffset, rows, layout.pixelBytes);
  for (uint32_t y = 0; y < layout.height; ++y) {
    // Turns a top-down file over: with 3 rows, the first row written is the file's row 2.
    const uint64_t from = layout.pixelOffset + static_cast<uint64_t>(layout.height - 1 - y) * layout.stride;
    if (!readAt(from, rows + static_cast<size_t>(y) * layout.stride, layout.stride)) return false;
  }
  return true;
}

bool DecodeBmpToDib(const uint8_t* data, size_t size, std::vector<uint8_t>* dib, std::string* error) {
  if (size < 54 || data[0] != 'B' || data[1] != 'M') return Fail(error, "not a BMP file");
  SBmpLayout layout;
  if (!ReadBmpLayout(data, size, &layout, error)) return false;
  dib->resize(layout.dibBytes);
  // The layout has checked that every byte read lies in the buffer.
  return FillDib(data, layout, [data](uint64_t offset, uint8_t* to, size_t count) {
    std::memcpy(to, data + offset, count);
    return true;
  }, dib->data());
}

namespace {

// The luminance of a palette entry (blue, green, red, reserved), 0-255.
uint32_t Grey(const uint8_t* entry) { return (114 * entry[0] + 587 * entry[1] + 299 * entry[2] + 500) / 1000; }

}  // namespace

// Recodes the pixels so that a higher value is never darker, while the palette changes along with
// them. Other depths and buffers too short for their header are left as they are.
void UseLibraryPalette(std::vector<uint8_t>* dib) {
  if (dib->size() < 40) return;
  uint8_t* d = dib->data();
  const uint32_t width = GetLeU32(d + 4), height = GetLeU32(d + 8), bits = GetLeU16(d + 14);
  if (bits != 1 && bits != 8) return;
  uint8_t* palette = d + 40;
  uint8_t* rows = palette + 4 * (size_t{1} << bits);
  const uint32_t stride = RowSize(bits, width);
  if (dib->size() < static_cast<size_t>(rows - d) + static_cast<size_t>(stride) * height) return;
  if (bits == 1) {
    if (Grey(palette) <= Grey(palette + 4)) return;
    // Only the pixels of each row are flipped, never the padding after them.
    for (uint32_t y = 0; y < height; ++y) {
      uint8_t* row = rows + static_cast<size_t>(y) * stride;
      for (uint32_t x = 0; x < width / 8; ++x) row[x] = static_cast<uint8_t>(~row[x]);
      // Flips just the leading bits in use: for width 10 the shift by 2 gives 0x3FC0, whose low
      // byte 0xC0 covers the last two pixels.
      if (width % 8) row[width / 8] ^= static_cast<uint8_t>(0xFF00u >> (width % 8));
    }
    uint8_t first[4];
    std::memcpy(first, palette, 4);
    std::memmove(palette, palette + 4, 4);
    std::memcpy(palette + 4, first, 4);
    return;
  }
  // The greys must be taken before the palette is overwritten below. A pure red entry gives 76, so
  // its pixels become 76 and the colour itself is lost.
  uint8_t grey[256];
  for (int i = 0; i < 256; ++i) grey[i] = static_cast<uint8_t>(Grey(palette + 4 * i));
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = rows + static_cast<size_t>(y) * stride;
    for (uint32_t x = 0; x < width; ++x) row[x] = grey[row[x]];
  }
  for (int i = 0; i < 256; ++i) {
    palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<uint8_t>(i);
    palette[4 * i + 3] = 0;
  }
}

void PutBmpHeaders(const pixeltools::BITMAPINFOHEADER& h, uint32_t paletteEntries, uint8_t* to) {
  // Sizes need the absolute height, but the signed one is written below, so a top-down header
  // stays top-down.
  const uint32_t height = static_cast<uint32_t>(h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight);
  const uint32_t pixels = RowSize(h.biBitCount, static_cast<uint32_t>(h.biWidth)) * height;
  const uint32_t offset = kBmpHeadersSize + 4 * paletteEntries;
  std::memset(to, 0, kBmpHeadersSize);
  to[0] = 'B';
  to[1] = 'M';
  PutLeU32(to + 2, offset + pixels);
  PutLeU32(to + 10, offset);
  uint8_t* info = to + 14;
  PutLeU32(info, 40);
  PutLeU32(info + 4, static_cast<uint32_t>(h.biWidth));
  PutLeU32(info + 8, static_cast<uint32_t>(h.biHeight));
  PutLeU16(info + 12, 1);
  PutLeU16(info + 14, h.biBitCount);
  PutLeU32(info + 20, pixels);
  PutLeU32(info + 24, static_cast<uint32_t>(h.biXPelsPerMeter));
  PutLeU32(info + 28, static_cast<uint32_t>(h.biYPelsPerMeter));
  PutLeU32(info + 32, h.biClrUsed);
  PutLeU32(info + 36, h.biClrImportant);
}

// The rows are copied as one block and must already be padded and bottom-up; a negative height is
// refused. palette is not read when the depth has no entries.
bool EncodeBmp(const pixeltools::BITMAPINFOHEADER& h, const uint8_t* palette, const uint8_t* rows,
               std::vector<uint8_t>* file, std::string* error) {
  const uint32_t bits = h.biBitCount;
  if ((bits != 1 && bits != 8 && bits != 24) || h.biWidth < 1 || h.biHeight < 1)
    return Fail(error, "the image cannot be written as a BMP file");
  const uint64_t pixels = uint64_t{RowSize(bits, static_cast<uint32_t>(h.biWidth))} * static_cast<uint32_t>(h.biHeight);
  const uint64_t paletteBytes = 4 * uint64_t{PaletteEntries(bits)};
  // The file size field has 32 bits, and PutBmpHeaders computes in 32 bits, so this test has to
  // come before it.
  if (kBmpHeadersSize + paletteBytes + pixels > 0xFFFFFFFFu) return Fail(error, "the image is too large for a BMP file");
  file->resize(static_cast<size_t>(kBmpHeadersSize + paletteBytes + pixels));
  uint8_t* f = file->data();
  PutBmpHeaders(h, PaletteEntries(bits), f);
  if (paletteBytes) std::memcpy(f + kBmpHeadersSize, palette, static_cast<size_t>(paletteBytes));
  std::memcpy(f + kBmpHeadersSize + paletteBytes, rows, static_cast<size_t>(pixels));
  return true;
}

// No length is passed, so dib must be complete. The rows are looked for behind a full palette
// whatever biClrUsed says, which is how FillDib lays them out.
bool EncodeDibToBmp(const uint8_t* dib, std::vector<uint8_t>* file, std::string* error) {
  const pixeltools::BITMAPINFOHEADER h = HeaderFromBytes(dib);
  if (h.biWidth > 32767 || h.biHeight > 32767) return Fail(error, "the image cannot be written as a BMP file");
  const uint8_t* palette = dib + 40;
  return EncodeBmp(h, palette, palette + 4 * size_t{PaletteEntries(h.biBitCount)}, file, error);
}

}  // namespace bmpcodec
