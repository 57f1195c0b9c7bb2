// Cut-outs and turns of 1-bit images, each made into one block.
#include "ocr/alpharec/rotation.h"

#include "ocr/alpharec/block_list.h"
#include "platform/files/byte_order.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// A block is one allocation holding a 40-byte bitmap header, two 4-byte palette entries and then
// the pixel rows, so freeing the header frees all three parts.
constexpr size_t kHeaderBytes = 40;
constexpr size_t kPaletteBytes = 8;

FImageBlockAllocator g_allocate = nullptr;

void* AllocateBlock(size_t size) { return g_allocate != nullptr ? g_allocate(size) : std::malloc(size); }

// Rows are padded to whole 32-bit words: 32 pixels take 4 bytes, 33 take 8.
size_t Stride(int32_t width) { return (static_cast<size_t>(width) + 31) / 32 * 4; }

// A clear bit is ink, and the leftmost pixel sits in the high bit of its byte: column 10 is tested
// in byte 1 with mask 0x20. Neither this nor SetPixel checks bounds.
bool Ink(const _BITMAPPTR& image, size_t stride, int32_t row, int32_t column) {
  return (image.bits[static_cast<size_t>(row) * stride + static_cast<size_t>(column / 8)] & (0x80 >> (column % 8))) ==
         0;
}

void SetPixel(uint8_t* bits, size_t stride, int32_t row, int32_t column, bool ink) {
  uint8_t& byte = bits[static_cast<size_t>(row) * stride + static_cast<size_t>(column / 8)];
  const auto mask = static_cast<uint8_t>(0x80 >> (column % 8));
  byte = ink ? static_cast<uint8_t>(byte & ~mask) : static_cast<uint8_t>(byte | mask);
}

// A new block of width x height paper with the header and palette of like
// (a black and white palette when like has none); null when it cannot be
// allocated.
bool NewBlock(const _BITMAPPTR& like, int32_t width, int32_t height, _BITMAPPTR& out) {
  const size_t stride = Stride(width), bits = stride * static_cast<size_t>(height);
  auto* block = static_cast<uint8_t*>(AllocateBlock(kHeaderBytes + kPaletteBytes + bits));
  if (block == nullptr) return false;
  std::memcpy(block, like.header, kHeaderBytes);
  if (like.palette != nullptr) {
    std::memcpy(block + kHeaderBytes, like.palette, kPaletteBytes);
  } else {
    static constexpr uint8_t kBlackAndWhite[kPaletteBytes] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
    std::memcpy(block + kHeaderBytes, kBlackAndWhite, kPaletteBytes);
  }
  // The copied header still describes the old image, so width, height and image size are replaced;
  // its other fields carry over.
  PutLeU32(block + 4, static_cast<uint32_t>(width));
  PutLeU32(block + 8, static_cast<uint32_t>(height));
  PutLeU32(block + 20, static_cast<uint32_t>(bits));
  // Setting every bit makes the block all paper, padding included, so a turn needs to write only
  // the ink pixels.
  std::memset(block + kHeaderBytes + kPaletteBytes, 0xFF, bits);
  out = _BITMAPPTR{block, block + kHeaderBytes, block + kHeaderBytes + kPaletteBytes};
  return true;
}

}  // namespace

// The allocator must return memory that std::free can release, because FreeImageBlock uses
// std::free whichever allocator made the block. Null brings back malloc.
void SetImageBlockAllocator(FImageBlockAllocator allocator) { g_allocate = allocator; }

void FreeImageBlock(_BITMAPPTR& image) {
  std::free(const_cast<uint8_t*>(image.header));
  image = _BITMAPPTR{nullptr, nullptr, nullptr};
}

// Replaces the image by a turned block and frees the old one, so the image must own its block. On
// -1 it is left as it was and still belongs to the caller. Angle 0 also makes a new block.
int32_t Rotate_BinaryBitmap_neu(_BITMAPPTR& image, int32_t angle) {
  int32_t w = 0, h = 0;
  if (angle != 0 && angle != 90 && angle != 180 && angle != 270) return -1;
  if (!ImageSize(image, &w, &h)) return -1;
  const bool quarter = angle == 90 || angle == 270;
  const int32_t nw = quarter ? h : w, nh = quarter ? w : h;
  _BITMAPPTR turned{};
  if (!NewBlock(image, nw, nh, turned)) return -1;
  const size_t from = Stride(w), to = Stride(nw);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      if (!Ink(image, from, y, x)) continue;
      int32_t row = y, column = x;
      // With w = 3 and h = 2, the pixel at row 0, column 0 goes to row 2, column 0 of an image 2
      // wide and 3 high.
      if (angle == 90) {
        row = w - 1 - x;
        column = y;
      } else if (angle == 180) {
        row = h - 1 - y;
        column = w - 1 - x;
      } else if (angle == 270) {
        row = x;
        column = h - 1 - y;
      }
      SetPixel(turned.bits, to, row, column, true);
    }
  }
  FreeImageBlock(image);
  image = turned;
  return 1;
}

// Mirrors in place without allocating: code 4 reverses the order of the rows, code 5 the pixels
// within each row. Any other code returns null and changes nothing.
_BITMAPPTR* MirrorImage_neu(int16_t code, _BITMAPPTR* image) {
  int32_t w = 0, h = 0;
  if ((code != 4 && code != 5) || image == nullptr || !ImageSize(*image, &w, &h)) return nullptr;
  const size_t stride = Stride(w);
  if (code == 4) {
    // Stopping at h / 2 leaves the middle row of an odd height in place; going on to h would swap
    // every pair back.
    for (int32_t i = 0; i < h / 2; ++i) {
      std::swap_ranges(image->bits + static_cast<size_t>(i) * stride, image->bits + static_cast<size_t>(i + 1) * stride,
                       image->bits + static_cast<size_t>(h - 1 - i) * stride);
    }
    return image;
  }
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w / 2; ++x) {
      // Both pixels are read before either is written, since the first write would destroy the
      // left one. Working by pixel rather than by byte keeps the row padding out of the picture.
      const bool left = Ink(*image, stride, y, x), right = Ink(*image, stride, y, w - 1 - x);
      SetPixel(image->bits, stride, y, x, right);
      SetPixel(image->bits, stride, y, w - 1 - x, left);
    }
  }
  return image;
}

// Cuts the box out of the source, which is only read, and turns the copy. On 1 the caller owns the
// block in out; on 0 out is untouched.
int32_t RotateImage_neu(_BITMAPPTR source, MYRECT box, int16_t code, _BITMAPPTR& out) {
  int32_t sw = 0, sh = 0;
  if (!ImageSize(source, &sw, &sh)) return 0;
  // Top and bottom may come in either order, but left must not exceed right. All four edges are
  // inclusive, hence the + 1 in the sizes.
  const int32_t bottom = std::min(box.top, box.bottom), top = std::max(box.top, box.bottom);
  if (box.left < 0 || box.left > box.right || box.right >= sw || bottom < 0 || top >= sh) return 0;
  const int32_t w = box.right - box.left + 1, h = top - bottom + 1;
  _BITMAPPTR cut{};
  if (!NewBlock(source, w, h, cut)) return 0;
  const size_t from = Stride(sw), to = Stride(w);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) SetPixel(cut.bits, to, y, x, Ink(source, from, bottom + y, box.left + x));
  }
  static constexpr int32_t kAngles[] = {0, 90, 180, 270};
  // Starting from 1 lets a code outside 0 to 5 deliver the plain cut-out.
  int32_t turned = 1;
  if (code >= 0 && code <= 3) {
    turned = Rotate_BinaryBitmap_neu(cut, kAngles[code]);
  } else if (code == 4 || code == 5) {
    MirrorImage_neu(code, &cut);
    // After the mirror, the 270 turn makes code 4 a plain exchange of rows and columns: row y,
    // column x ends at row x, column y.
    turned = Rotate_BinaryBitmap_neu(cut, 270);
  }
  // A failed turn leaves the cut-out allocated, so it is freed here.
  if (turned != 1) {
    FreeImageBlock(cut);
    return 0;
  }
  out = cut;
  return 1;
}

// Width and height are those of the frame the box is given in. For code 1 and width 100, a box
// with left 10, right 19, bottom 5, top 8 becomes left 5, right 8, bottom 80, top 89. Codes
// outside 1 to 5 only put the edges in order.
void deRotationRECT_neu(int16_t width, int16_t height, MYRECT& box, int16_t code) {
  const int32_t l = box.left, t = box.top, r = box.right, b = box.bottom;
  int32_t nl = l, nt = t, nr = r, nb = b;
  if (code == 1) {
    nl = b;
    nt = width - 1 - r;
    nr = t;
    nb = width - 1 - l;
  } else if (code == 2) {
    nl = width - 1 - l;
    nt = height - 1 - t;
    nr = width - 1 - r;
    nb = height - 1 - b;
  } else if (code == 3 || code == 4 || code == 5) {
    nl = height - 1 - b;
    nt = r;
    nr = height - 1 - t;
    nb = l;
  }
  // A turn can exchange opposite edges, so they are sorted again: left is never above right, and
  // bottom is never above top.
  box.left = static_cast<int16_t>(std::min(nl, nr));
  box.right = static_cast<int16_t>(std::max(nl, nr));
  box.bottom = static_cast<int16_t>(std::min(nt, nb));
  box.top = static_cast<int16_t>(std::max(nt, nb));
}

// Changes only this node's own box; its children are not visited.
void deRotationNODE_neu(int16_t width, int16_t height, _BNODE* node, int16_t code) {
  if (node != nullptr) deRotationRECT_neu(width, height, node->box, code);
}
