/*
 * Cuts boxes out of 1-bit bitmaps, turns and mirrors them, and maps boxes from a turned frame back
 * to the image. RotateImage_OCRJP copies the box into a fresh block, then hands that block to
 * MirrorImage, which works in place, and to Rotate_BinaryBitmap_OCRJP, which swaps it for a new
 * allocation. A fresh block comes zeroed, which means ink everywhere, so the pixel loops set the
 * bits of paper pixels and leave ink alone. Whoever receives a bitmap owns it until FreeBitmap.
 */
#include "ocr/cjkcore/cjk_rotation.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace cjkcore {

namespace {

// Assembles the value byte by byte, low byte first, so p needs no alignment; the cast keeps a top
// byte of 0x80 or more from being shifted into an int's sign bit.
uint32_t Read32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
void Write32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool BitAt(const uint8_t* bits, int32_t rowBytes, int32_t x, int32_t y) {
  return (bits[static_cast<size_t>(y) * rowBytes + x / 8] & (0x80 >> (x % 8))) != 0;
}
void SetBit(uint8_t* bits, int32_t rowBytes, int32_t x, int32_t y) {
  bits[static_cast<size_t>(y) * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

// One block: the header copied from header (width, height and image size
// set), the palette, cleared bits; null when memory runs out.
uint8_t* NewBlock(const uint8_t* header, const uint8_t* palette, int32_t width, int32_t height) {
  const size_t bits = static_cast<size_t>(RowBytes(width)) * height;
  auto* block = static_cast<uint8_t*>(std::calloc(1, kHeaderBytes + kPaletteBytes + bits));
  if (block == nullptr) return nullptr;
  // The header copy comes first because the three writes below replace its width, height and image
  // size. A null palette leaves both entries zero from calloc.
  std::memcpy(block, header, kHeaderBytes);
  if (palette != nullptr) std::memcpy(block + kHeaderBytes, palette, kPaletteBytes);
  Write32(block + 4, static_cast<uint32_t>(width));
  Write32(block + 8, static_cast<uint32_t>(height));
  Write32(block + 20, static_cast<uint32_t>(bits));
  return block;
}

_BITMAPPTR TripleOf(uint8_t* block) { return _BITMAPPTR{block, block + kHeaderBytes, block + kHeaderBytes + kPaletteBytes}; }

}  // namespace

int32_t BitmapWidth(const uint8_t* header) { return static_cast<int32_t>(Read32(header + 4) & 0xFFFF); }
int32_t BitmapHeight(const uint8_t* header) { return static_cast<int32_t>(Read32(header + 8) & 0xFFFF); }
int32_t BitmapDepth(const uint8_t* header) { return header[14] | header[15] << 8; }

bool IsLineBitmap(const _BITMAPPTR& image) {
  if (image.header == nullptr || image.bits == nullptr) return false;
  // Reads all 32 bits, unlike BitmapWidth and BitmapHeight, so a negative height or one above
  // 65535 is refused here instead of being cut to its low half.
  const int32_t w = static_cast<int32_t>(Read32(image.header + 4)), h = static_cast<int32_t>(Read32(image.header + 8));
  return BitmapDepth(image.header) == 1 && w > 0 && w <= 65535 && h > 0 && h <= 65535;
}

bool InkAt(const _BITMAPPTR& image, int32_t x, int32_t y) {
  const int32_t w = BitmapWidth(image.header), h = BitmapHeight(image.header);
  // Pixels outside the bitmap count as paper.
  if (x < 0 || y < 0 || x >= w || y >= h) return false;
  return !BitAt(image.bits, RowBytes(w), x, y);
}

void FreeBitmap(_BITMAPPTR& image) {
  // The header pointer is the start of the single allocation, so this one call releases palette
  // and bits too.
  std::free(const_cast<uint8_t*>(image.header));
  image = _BITMAPPTR{nullptr, nullptr, nullptr};
}

int32_t RotateImage_OCRJP(_BITMAPPTR source, pixeltools::_MYRECT box, int16_t orientation, _BITMAPPTR& output) {
  output = _BITMAPPTR{nullptr, nullptr, nullptr};
  // Rows count from the bottom, so a box's top is its larger y; an inverted box or a missing
  // header also gives -1.
  if (source.header == nullptr || box.right < box.left || box.top < box.bottom) return -1;
  const int32_t width = box.right - box.left + 1;
  const int32_t height = box.top == box.bottom ? 2 : box.top - box.bottom + 1;
  uint8_t* block = NewBlock(source.header, source.palette, width, height);
  if (block == nullptr) return -1;
  _BITMAPPTR cut = TripleOf(block);
  const int32_t rowBytes = RowBytes(width);
  const int32_t sw = BitmapWidth(source.header), sh = BitmapHeight(source.header), srb = RowBytes(sw);
  // Every pixel starts as paper (bit set); pixels inside the source are
  // copied, those outside it and the second row of a one-row box stay paper.
  for (int32_t k = 0; k < height; ++k)
    for (int32_t j = 0; j < width; ++j) {
      const int32_t x = box.left + j, y = box.bottom + k;
      // The first condition keeps the added row of a one-row box paper: with top equal to bottom,
      // k = 1 fails it.
      const bool copied = k <= box.top - box.bottom && x >= 0 && y >= 0 && x < sw && y < sh;
      if (!copied || BitAt(source.bits, srb, x, y)) SetBit(cut.bits, rowBytes, j, k);
    }
  // An orientation outside 0 to 5 keeps this 1 and returns the cut-out as it is.
  int32_t result = 1;
  switch (orientation) {
    case 0: result = Rotate_BinaryBitmap_OCRJP(cut, 0); break;
    case 1: result = Rotate_BinaryBitmap_OCRJP(cut, 90); break;
    case 2: result = Rotate_BinaryBitmap_OCRJP(cut, 180); break;
    case 3: result = Rotate_BinaryBitmap_OCRJP(cut, 270); break;
    case 4:
    case 5:
      MirrorImage(orientation, &cut);
      result = Rotate_BinaryBitmap_OCRJP(cut, 270);
      break;
    default: break;
  }
  // A failed turn leaves cut untouched, so the block still has to be released here.
  if (result < 0) {
    FreeBitmap(cut);
    return -1;
  }
  output = cut;
  return result;
}

int32_t Rotate_BinaryBitmap_OCRJP(_BITMAPPTR& image, int32_t angle) {
  if (angle != 0 && angle != 90 && angle != 180 && angle != 270) return -1;
  const int32_t w = BitmapWidth(image.header), h = BitmapHeight(image.header);
  const bool quarter = angle == 90 || angle == 270;
  // A quarter turn exchanges width and height, and with them the row padding.
  const int32_t nw = quarter ? h : w, nh = quarter ? w : h;
  uint8_t* block = NewBlock(image.header, image.palette, nw, nh);
  if (block == nullptr) return -1;
  _BITMAPPTR turned = TripleOf(block);
  const int32_t rb = RowBytes(w), nrb = RowBytes(nw);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Clear bits are already right in the zeroed target, so just the set ones are moved; padding
      // bits stay clear.
      if (!BitAt(image.bits, rb, x, y)) continue;
      int32_t tx = x, ty = y;
      // With y counted from the bottom, the top left pixel (0, 2) of a 3 x 3 image goes to (2, 2),
      // the top right, under 90 degrees.
      if (angle == 90) tx = y, ty = w - 1 - x;
      else if (angle == 180) tx = w - 1 - x, ty = h - 1 - y;
      else if (angle == 270) tx = h - 1 - y, ty = x;
      SetBit(turned.bits, nrb, tx, ty);
    }
  // The old block is released after the new one is complete, so every -1 above leaves the caller's
  // image intact.
  FreeBitmap(image);
  image = turned;
  return 1;
}

_BITMAPPTR* MirrorImage(int16_t mode, _BITMAPPTR* image) {
  if (mode != 4 && mode != 5) return nullptr;
  const int32_t w = BitmapWidth(image->header), h = BitmapHeight(image->header);
  // A depth of 0 in the header is handled as 1 bit a pixel.
  const int32_t depth = BitmapDepth(image->header) == 0 ? 1 : BitmapDepth(image->header);
  const int32_t rowBytes = (w * depth + 31) / 32 * 4;
  if (mode == 4) {
    for (int32_t k = 0; k < h / 2; ++k)
      std::swap_ranges(image->bits + static_cast<size_t>(k) * rowBytes, image->bits + static_cast<size_t>(k + 1) * rowBytes,
                       image->bits + static_cast<size_t>(h - 1 - k) * rowBytes);
    return image;
  }
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = image->bits + static_cast<size_t>(y) * rowBytes;
    for (int32_t x = 0; x < w / 2; ++x)
      for (int32_t b = 0; b < depth; ++b) {
        // Bit b of a pixel trades places with bit b of its mirror pixel, which keeps the bit order
        // inside deeper pixels. For width 3, columns 0 and 2 swap and column 1 stays.
        const int32_t p = x * depth + b, q = (w - 1 - x) * depth + b;
        const bool bp = (row[p / 8] & (0x80 >> (p % 8))) != 0, bq = (row[q / 8] & (0x80 >> (q % 8))) != 0;
        // Two differing bits are swapped by flipping both; equal ones need no write.
        if (bp != bq) {
          row[p / 8] ^= static_cast<uint8_t>(0x80 >> (p % 8));
          row[q / 8] ^= static_cast<uint8_t>(0x80 >> (q % 8));
        }
      }
  }
  return image;
}

void deRotationRECT_OCRJP(int16_t x, int16_t y, pixeltools::_MYRECT& box, int16_t orientation) {
  // All sides are copied first because each new side is derived from an old one that would
  // otherwise be overwritten.
  const int32_t l = box.left, t = box.top, r = box.right, b = box.bottom, X = x, Y = y;
  int32_t nl = l, nt = t, nr = r, nb = b;
  switch (orientation) {
    // For x = 100 the box left 10, top 40, right 20, bottom 30 gives left 30, top 79, right 40,
    // bottom 89; the swap below then makes top 89 and bottom 79.
    case 1: nl = b, nt = X - 1 - r, nr = t, nb = X - 1 - l; break;
    case 2: nl = X - 1 - l, nt = Y - 1 - b, nr = X - 1 - r, nb = Y - 1 - t; break;
    case 3: nl = Y - 1 - b, nt = r, nr = Y - 1 - t, nb = l; break;
    default: break;
  }
  if (nr < nl) std::swap(nl, nr);
  if (nt < nb) std::swap(nt, nb);
  box.left = static_cast<int16_t>(nl);
  box.top = static_cast<int16_t>(nt);
  box.right = static_cast<int16_t>(nr);
  box.bottom = static_cast<int16_t>(nb);
}

void deRotationNODE_OCRJP(int16_t x, int16_t y, pixeltools::_BNODE* node, int16_t orientation) {
  if (node != nullptr) deRotationRECT_OCRJP(x, y, node->rect, orientation);
}

bool ByteImage(const _BITMAPPTR& image, uint8_t* out, size_t room) {
  const int32_t w = BitmapWidth(image.header), h = BitmapHeight(image.header);
  // Checked before the first write, so out is untouched when false is returned.
  if (static_cast<size_t>(w) * h > room) return false;
  // Output row 0 reads bitmap row h - 1, which turns the bottom-up order into top-down.
  for (int32_t row = 0; row < h; ++row)
    for (int32_t x = 0; x < w; ++x) out[static_cast<size_t>(row) * w + x] = InkAt(image, x, h - 1 - row) ? 1 : 0;
  return true;
}

}  // namespace cjkcore
