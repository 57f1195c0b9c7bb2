/*
 * Cuts boxes out of a 1-bpp image and turns or mirrors them, maps boxes between orientations, and
 * turns grey images by 90 degrees or a free angle. RotateImage copies the box into a bitmap and
 * passes that through Rotate_BinaryBitmap, MirrorImage or both. These steps and Rotate_90 consume
 * their source on success and leave it to the caller on failure; RotateImageFree leaves its source
 * alive either way. Sizes in deRotationRECT, Rotate_90 and RotateImageFree come from the
 * constructor's image, so a source passed to the last two must have the same dimensions.
 */
#include "ocr/pixeltools/rotate.h"

#include "ocr/pixeltools/bitmap_util.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <utility>

namespace pixeltools {

namespace {

// The leftmost pixel is the top bit of its byte: x = 10 is in byte 1 under mask 0x20.
inline bool Bit(const uint8_t* rows, uint32_t stride, int32_t x, int32_t y) {
  return (rows[static_cast<size_t>(y) * stride + static_cast<uint32_t>(x >> 3)] >> (7 - (x & 7))) & 1;
}
// Sets bits and never clears them, so ink appears only where the rows were zero to begin with.
inline void SetPaper(uint8_t* rows, uint32_t stride, int32_t x, int32_t y) {
  rows[static_cast<size_t>(y) * stride + static_cast<uint32_t>(x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
}

// Called once the result is complete, because the result is built from this bitmap's rows.
void Consume(CHDBitmap* b) {
  b->Unlock();
  delete b;
}

}  // namespace

// The image and its header must exist, as the initialisers read the header. The pointer is kept
// without ownership, so the image has to outlive the worker.
CRotateImage::CRotateImage(CHDBitmap* image)
    : m_image(image),
      m_width(image->pHeader->biWidth),
      m_rowBytes(static_cast<int32_t>(RowBytes(image->pHeader->biBitCount, image->pHeader->biWidth))),
      m_height(image->pHeader->biHeight),
      m_bitCount(image->pHeader->biBitCount) {}

CHDBitmap* CRotateImage::RotateImage(_MYRECT box, int16_t code, CHDBitmap* destination) {
  if (!destination) return nullptr;
  // A box upside down or inside out has no pixels to cut.
  if (box.top < box.bottom || box.right < box.left ||
      !destination->Creat(box.right - box.left + 1, box.top - box.bottom + 1, 1)) {
    delete destination;
    return nullptr;
  }
  const uint32_t stride = RowBytes(1, destination->pHeader->biWidth);
  for (int32_t y = box.bottom; y <= box.top; ++y) {
    for (int32_t x = box.left; x <= box.right; ++x) {
      if (m_image->GetIndex(x, y)) SetPaper(destination->pBits, stride, x - box.left, y - box.bottom);
    }
  }
  // Every step consumes its input on success and keeps it on failure; a
  // failure here releases what is left, so the caller owns only the result.
  auto turn = [&](CHDBitmap* in, int32_t angle) {
    CHDBitmap* out = Rotate_BinaryBitmap(in, angle);
    if (!out) delete in;
    return out;
  };
  switch (code) {
    case 0: return turn(destination, 0);
    case 1: return turn(destination, 90);
    case 2: return turn(destination, 180);
    case 3: return turn(destination, 270);
    case 4: {
      CHDBitmap* mirrored = MirrorImage(1, destination);
      if (!mirrored) delete destination;
      return mirrored;
    }
    case 5: {
      CHDBitmap* mirrored = MirrorImage(2, destination);
      if (!mirrored) {
        delete destination;
        return nullptr;
      }
      // The mirror has already consumed destination, so mirrored is the one bitmap left for turn
      // to release on failure.
      return turn(mirrored, 270);
    }
    // An unknown code returns the crop itself, with the same pixels as code 0 but without a second
    // bitmap.
    default: return destination;
  }
}

CHDBitmap* CRotateImage::Rotate_BinaryBitmap(CHDBitmap* source, int32_t angle) {
  if (!source || !source->pHeader || (angle != 0 && angle != 90 && angle != 180 && angle != 270)) return nullptr;
  const int32_t w = source->pHeader->biWidth, h = source->pHeader->biHeight;
  const bool quarter = angle == 90 || angle == 270;
  const int32_t rw = quarter ? h : w, rh = quarter ? w : h;
  CHDBitmap* result = new CHDBitmap();
  if (!result->Creat(rw, rh, 1)) {
    delete result;
    return nullptr;
  }
  const uint32_t sStride = RowBytes(1, w), rStride = RowBytes(1, rw);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      if (!Bit(source->pBits, sStride, x, y)) continue;
      int32_t rx = x, ry = y;
      // In a 10 x 4 source, pixel (1, 0) goes to (0, 8) for 90 degrees, to (8, 3) for 180 and to
      // (3, 1) for 270.
      if (angle == 90) rx = y, ry = w - 1 - x;
      else if (angle == 180) rx = w - 1 - x, ry = h - 1 - y;
      else if (angle == 270) rx = h - 1 - y, ry = x;
      SetPaper(result->pBits, rStride, rx, ry);
    }
  }
  Consume(source);
  return result;
}

CHDBitmap* CRotateImage::MirrorImage(int32_t mode, CHDBitmap* source) {
  if (!source || !source->pHeader || (mode != 1 && mode != 2)) return nullptr;
  const int32_t w = source->pHeader->biWidth, h = source->pHeader->biHeight, bits = source->pHeader->biBitCount;
  const uint32_t stride = RowBytes(bits, w);
  // Both modes mirror inside source's own rows; the result is copied from them afterwards.
  uint8_t* rows = source->pBits;
  if (mode == 1) {
    // Stops at half the height, since going on would swap the rows back. The middle row of an odd
    // height stays where it is.
    for (int32_t i = 0; i < h / 2; ++i) {
      uint8_t* a = rows + static_cast<size_t>(i) * stride;
      uint8_t* b = rows + static_cast<size_t>(h - 1 - i) * stride;
      for (uint32_t k = 0; k < stride; ++k) std::swap(a[k], b[k]);
    }
  } else {
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* row = rows + static_cast<size_t>(y) * stride;
      for (int32_t x = 0; x < w / 2; ++x) {
        const int32_t o = w - 1 - x;
        // A pixel moves bit by bit in unchanged bit order, so deeper images keep their values.
        // With 1 bpp and a width of 10, x = 0 trades with bit 9, mask 0x40 in byte 1.
        for (int32_t k = 0; k < bits; ++k) {
          const int32_t p = x * bits + k, q = o * bits + k;
          // Both bits are read before either is written, since the two pixels may share a byte.
          // The second write reads that byte again and so keeps the first.
          const bool bp = (row[p >> 3] >> (7 - (p & 7))) & 1, bq = (row[q >> 3] >> (7 - (q & 7))) & 1;
          row[p >> 3] = static_cast<uint8_t>((row[p >> 3] & ~(0x80 >> (p & 7))) | (bq ? 0x80 >> (p & 7) : 0));
          row[q >> 3] = static_cast<uint8_t>((row[q >> 3] & ~(0x80 >> (q & 7))) | (bp ? 0x80 >> (q & 7) : 0));
        }
      }
    }
  }
  CHDBitmap* result = new CHDBitmap(source);
  if (!result->pHeader) {
    delete result;
    return nullptr;
  }
  std::memcpy(result->pBits, rows, ImageBytes(bits, w, h));
  Consume(source);
  return result;
}

// For an image 10 wide, code 1 turns left 1, top 5, right 3, bottom 2 into left 2, top 9, right 5,
// bottom 7. A code without a case leaves the edges alone and still returns 1.
uint8_t CRotateImage::deRotationRECT(_MYRECT& box, int16_t code) {
  const int32_t W = m_width, H = m_height;
  const int32_t l = box.left, t = box.top, r = box.right, b = box.bottom;
  int32_t nl = l, nt = t, nr = r, nb = b;
  switch (code) {
    case 1: nl = b, nt = W - r, nr = t, nb = W - l; break;
    case 2: nl = W - l, nt = H - t, nr = W - r, nb = H - b; break;
    case 3: nl = H - b, nt = r, nr = H - t, nb = l; break;
    default: break;
  }
  // Subtracting from the width or height reverses the order of two edges; the swaps restore left
  // <= right and bottom <= top.
  if (nl > nr) std::swap(nl, nr);
  if (nb > nt) std::swap(nb, nt);
  box.left = static_cast<int16_t>(nl);
  box.top = static_cast<int16_t>(nt);
  box.right = static_cast<int16_t>(nr);
  box.bottom = static_cast<int16_t>(nb);
  return 1;
}

uint8_t CRotateImage::deRotationNODE(_BNODE* node, int16_t code) {
  if (!node) return 0;
  return deRotationRECT(node->rect, code);
}

// For angles other than 90 the result is source itself, so a caller must not delete both pointers.
CHDBitmap* CRotateImage::RotateGrayImage(CHDBitmap* source, int32_t angle) {
  return angle == 90 ? Rotate_90(source) : source;
}

CHDBitmap* CRotateImage::Rotate_90(CHDBitmap* source) {
  if (!source || !source->pHeader) return nullptr;
  CHDBitmap* result = new CHDBitmap();
  if (!result->Creat(m_height, m_width, 8)) {
    delete result;
    return nullptr;
  }
  // Pixel (x, y) moves to (y, width - 1 - x), the same direction as 90 in Rotate_BinaryBitmap.
  for (int32_t y = 0; y < m_height; ++y)
    for (int32_t x = 0; x < m_width; ++x) result->SetIndex(y, m_width - 1 - x, source->GetIndex(x, y));
  Consume(source);
  return result;
}

// Walks over the result and computes for each sample where it lies in source, which leaves no
// holes at any angle.
CHDBitmap* CRotateImage::RotateImageFree(double degrees, int16_t mirror, CHDBitmap* source) {
  if (!source || !source->pHeader) return nullptr;
  const double radians = degrees / 180.0 * std::numbers::pi;
  double s = std::sin(radians);
  const double c = std::cos(radians);
  const int32_t W = m_width, H = m_height, bits = source->pHeader->biBitCount;
  const int32_t w2 = static_cast<int32_t>(c * W + s * H), h2 = static_cast<int32_t>(W * s + H * c);
  // The sign is flipped after the sizes are computed, as they need the sine unflipped.
  if (mirror) s = -s;
  CHDBitmap* result = new CHDBitmap();
  if (!result->Creat(w2, h2, bits)) {
    delete result;
    return nullptr;
  }
  const int32_t bytesPerPixel = bits / 8;
  for (int32_t j = 0; j < h2; ++j) {
    const double y = j - h2 / 2;
    for (int32_t k = 0; k < w2 * bytesPerPixel; ++k) {
      const double x = k - w2 / 2;
      const double u = c * x + std::trunc(s * y) + W / 2;
      const double v = std::trunc(y * c) - x * s + H / 2;
      // Samples that fall outside source keep 255.
      int32_t value = 255;
      if (!(u < 0 || u > bytesPerPixel * W - 1 || v < 0 || v > H - 1)) {
        const int32_t u0 = static_cast<int32_t>(std::floor(u)), v0 = static_cast<int32_t>(std::floor(v));
        const double fu = u - u0, fv = v - v0;
        // Blends four neighbours by their distance: with fu = 0.25 and fv = 0, the left one weighs
        // 0.75 and the right one 0.25.
        value = static_cast<int32_t>((1 - fu) * (1 - fv) * source->GetIndex(u0, v0) +
                                     fu * (1 - fv) * source->GetIndex(u0 + 1, v0) +
                                     (1 - fu) * fv * source->GetIndex(u0, v0 + 1) + fu * fv * source->GetIndex(u0 + 1, v0 + 1));
      }
      result->SetIndex(k, j, value);
    }
  }
  return result;
}

}  // namespace pixeltools
