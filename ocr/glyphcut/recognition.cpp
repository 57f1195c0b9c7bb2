/*
 * Turns one box of a 1-bit line image into candidate codes from the loaded CJK kernel.
 * RecognizeCharacter drives the path: Extract_Char shrinks the box, Crop_Bitmap cuts it into a
 * bitmap of its own, ImageBitToByte unpacks that to bytes, and the kernel's answer is copied out.
 * Two conventions are shared throughout: a clear bit is ink, and rows are stored bottom first. The
 * pixel readers do no bounds checks, so a box has to be checked against the image before it
 * reaches them.
 */
#include "ocr/glyphcut/recognition.h"

#include "ocr/glyphcut/kernels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace glyphcut {

namespace {

// Bytes in a row of 1-bit pixels, rounded up to whole 32-bit words: 17 pixels take 4 bytes, 33
// take 8.
int32_t RowBytes(int32_t width) { return (width + 31) / 32 * 4; }

// The leftmost pixel of a byte is its high bit, so x = 13 tests mask 0x04 of byte 1.
bool Ink(const SLineBitmap& b, int32_t x, int32_t y) {
  const int32_t w = b.pHeader->biWidth;
  const uint8_t* row = b.pBits + static_cast<size_t>(y) * RowBytes(w);
  return (row[x >> 3] & (0x80 >> (x & 7))) == 0;
}

bool EmptyColumn(const SLineBitmap& b, const pixeltools::_MYRECT& box, int32_t x) {
  for (int32_t y = box.bottom; y <= box.top; ++y)
    if (Ink(b, x, y)) return false;
  return true;
}

bool EmptyRow(const SLineBitmap& b, const pixeltools::_MYRECT& box, int32_t y) {
  for (int32_t x = box.left; x <= box.right; ++x)
    if (Ink(b, x, y)) return false;
  return true;
}

}  // namespace

uint8_t* Crop_Bitmap(const _BITMAPPTR& source, const tagRECT& box, _BITMAPPTR& out) {
  pixeltools::BITMAPINFOHEADER h;
  std::memcpy(&h, source.header, sizeof h);
  if (box.left < 0 || box.bottom < 0 || box.right < box.left || box.top < box.bottom || box.right >= h.biWidth ||
      box.top >= std::abs(h.biHeight))
    return nullptr;
  const int32_t width = box.right - box.left + 1, height = box.top - box.bottom + 1;
  const size_t rowBytes = static_cast<size_t>(RowBytes(width));
  const size_t sourceRow = static_cast<size_t>(RowBytes(h.biWidth));
  // Zeroed memory lets the loop below write just the set bits. 40 bytes of header and 8 of palette
  // put the first row at byte 48.
  auto* block = static_cast<uint8_t*>(std::calloc(1, 40 + 8 + rowBytes * height));
  if (!block) return nullptr;
  h.biWidth = width;
  h.biHeight = height;
  h.biSizeImage = static_cast<uint32_t>(rowBytes * height);
  h.biClrUsed = 2;
  std::memcpy(block, &h, 40);
  if (source.palette) std::memcpy(block + 40, source.palette, 8);
  uint8_t* bits = block + 48;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* from = source.bits + static_cast<size_t>(box.bottom + y) * sourceRow;
    uint8_t* to = bits + static_cast<size_t>(y) * rowBytes;
    for (int32_t x = 0; x < width; ++x) {
      const int32_t sx = box.left + x;
      if (from[sx >> 3] & (0x80 >> (sx & 7))) to[x >> 3] = static_cast<uint8_t>(to[x >> 3] | (0x80 >> (x & 7)));
    }
  }
  out = _BITMAPPTR{block, block + 40, bits};
  return block;
}

// A blank box ends with crossed edges: columns 0 to 5 leave left at 5 and right at 0, because the
// right edge may run back to the old left. The box has been changed even when the answer is false.
bool Extract_Char(SLineBitmap& bitmap, pixeltools::_MYRECT* box) {
  const int16_t oldLeft = box->left, oldBottom = box->bottom;
  while (box->left < box->right && EmptyColumn(bitmap, *box, box->left)) ++box->left;
  while (box->right > oldLeft && EmptyColumn(bitmap, *box, box->right)) --box->right;
  while (box->bottom < box->top && EmptyRow(bitmap, *box, box->bottom)) ++box->bottom;
  while (box->top > oldBottom && EmptyRow(bitmap, *box, box->top)) --box->top;
  // A blank box of a single pixel cannot cross its edges, so the remaining edges are tested for
  // ink as well.
  return box->left <= box->right && box->bottom <= box->top && !EmptyColumn(bitmap, *box, box->left) &&
         !EmptyRow(bitmap, *box, box->bottom);
}

void ImageBitToByte(const _BITMAPPTR& image, uint8_t* pixels) {
  pixeltools::BITMAPINFOHEADER h;
  std::memcpy(&h, image.header, sizeof h);
  const size_t rowBytes = static_cast<size_t>(RowBytes(h.biWidth));
  for (int32_t y = 0; y < h.biHeight; ++y)
    for (int32_t x = 0; x < h.biWidth; ++x) {
      const bool ink = (image.bits[static_cast<size_t>(y) * rowBytes + (x >> 3)] & (0x80 >> (x & 7))) == 0;
      // Row 0 of the image is the lowest and goes to the last row of the output: in an 8-row crop
      // it lands in row 7.
      pixels[static_cast<size_t>(h.biHeight - 1 - y) * h.biWidth + x] = ink ? 1 : 0;
    }
}

void RecognizeCharacter(SLineBitmap& bitmap, pixeltools::_MYRECT box, const _CHARINFO& info,
                        _RECOGRESULT* result) {
  const int32_t w = bitmap.pHeader->biWidth, h = std::abs(bitmap.pHeader->biHeight);
  if (box.top < box.bottom) std::swap(box.top, box.bottom);
  if (box.left < 0 || box.bottom < 0 || box.right >= w || box.top >= h || box.left > box.right) return;
  if (!Extract_Char(bitmap, &box)) return;
  PFN_RecogChar recog = nullptr;
  // The first library in this order with entry 0 bound does the reading.
  for (const ELibrary l : {ELibrary::kHanzi, ELibrary::kKanji, ELibrary::kHangul})
    if (!recog) recog = EntryAs<PFN_RecogChar>(l, 0);
  if (!recog) return;
  const _BITMAPPTR source{reinterpret_cast<const uint8_t*>(bitmap.pHeader), bitmap.pPalette, bitmap.pBits};
  _BITMAPPTR crop{};
  uint8_t* block = Crop_Bitmap(source, tagRECT{box.left, box.top, box.right, box.bottom}, crop);
  if (!block) return;
  const int32_t cw = box.right - box.left + 1, ch = box.top - box.bottom + 1;
  std::vector<uint8_t> pixels(static_cast<size_t>(cw) * ch, 0);
  ImageBitToByte(crop, pixels.data());
  std::free(block);
  CharInfo in{info.wFlag, info.wSubset, info.wReserved, info.wExtSet, info.wHanja, info.wMergeTest, info.wCharType,
              static_cast<int16_t>(cw), static_cast<int16_t>(ch), pixels.data()};
  _RECOGRESULT answer{};
  if (recog(&in, &answer, nullptr) < 0) return;
  // At most 10 candidates are copied, whatever count the kernel reports.
  const uint16_t count = std::min<uint16_t>(answer.wCount, 10);
  result->wCount = count;
  result->dwReject = answer.dwReject;
  for (int i = 0; i < count; ++i) {
    result->wCodes[i] = answer.wCodes[i];
    result->wSecond[i] = answer.wSecond[i];
    result->wDistances[i] = answer.wDistances[i];
  }
}

}  // namespace glyphcut
