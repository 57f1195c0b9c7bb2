// The box mapping between a turned line and the image, and the upright
// cut-out of a record's box.

#include "ocr/cjkcore/cjk_rotation.h"
#include "ocr/hanzirec/line.h"

#include <algorithm>
#include <new>

namespace hanzirec {

using pixeltools::_MYRECT;

// Maps box in place from the turned frame, x wide and y high, to image coordinates; edges are
// inclusive, hence the -1 in each mirrored term. With orientation 1 and x = 100, left 10, right
// 19, bottom 5, top 24 become left 5, right 24, top 89, bottom 80.
void deRotationRECT(int16_t x, int16_t y, _MYRECT& box, int16_t orientation) {
  const int32_t l = box.left, t = box.top, r = box.right, b = box.bottom;
  int32_t nl = l, nt = t, nr = r, nb = b;
  switch (orientation) {
    case 1: nl = b, nt = x - 1 - l, nr = t, nb = x - 1 - r; break;
    case 2: nl = x - 1 - r, nt = y - 1 - b, nr = x - 1 - l, nb = y - 1 - t; break;
    case 3:
    case 4:
    case 5: nl = y - 1 - b, nt = r, nr = y - 1 - t, nb = l; break;
    default: break;
  }
  // Mirroring can swap a pair of edges, so they are put back in order with top >= bottom;
  // wRectExtra stays as it was.
  box.left = static_cast<int16_t>(std::min(nl, nr));
  box.right = static_cast<int16_t>(std::max(nl, nr));
  box.top = static_cast<int16_t>(std::max(nt, nb));
  box.bottom = static_cast<int16_t>(std::min(nt, nb));
}

void deRotationNODE(int16_t x, int16_t y, pixeltools::_BNODE* node, int16_t orientation) {
  if (node == nullptr) return;
  deRotationRECT(x, y, node->rect, orientation);
}

// Other angles, 360 and -90 included, are not reduced but give -1 with the image untouched.
int32_t Rotate_BinaryBitmap(_BITMAPPTR& image, int32_t angle) {
  if (angle != 0 && angle != 90 && angle != 180 && angle != 270) return -1;
  return cjkcore::Rotate_BinaryBitmap_OCRJP(image, angle);
}

int32_t RotateImage(const _BITMAPPTR& source, _MYRECT box, int16_t orientation, SCrop* out) {
  // Emptied first, so every -1 return leaves a 0 by 0 crop.
  out->width = out->height = 0;
  out->pixels.clear();
  if (!cjkcore::IsLineBitmap(source)) return -1;
  const int32_t iw = cjkcore::BitmapWidth(source.header), ih = cjkcore::BitmapHeight(source.header);
  // Clipped to the image: rows are counted from the bottom, top >= bottom.
  const int32_t left = std::max<int32_t>(std::min(box.left, box.right), 0);
  const int32_t right = std::min<int32_t>(std::max(box.left, box.right), iw - 1);
  const int32_t top = std::min<int32_t>(std::max(box.top, box.bottom), ih - 1);
  const int32_t bottom = std::max<int32_t>(std::min(box.top, box.bottom), 0);
  // A box wholly outside the image ends up with crossed edges after clipping.
  if (left > right || bottom > top) return -1;
  const int32_t w = right - left + 1, h = top - bottom + 1;
  const bool quarter = orientation == 1 || orientation == 3;
  const int32_t ow = quarter ? h : w, oh = quarter ? w : h;
  try {
    out->pixels.assign(static_cast<size_t>(ow) * oh, 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  for (int32_t row = 0; row < h; ++row)
    for (int32_t x = 0; x < w; ++x) {
      // Output row 0 is the box's top row; the buffer starts zeroed, so only ink is written.
      if (!cjkcore::InkAt(source, left + x, top - row)) continue;
      int32_t ox = x, oy = row;
      switch (orientation) {
        // For w = 3, h = 2, the pixel at row 0, x = 2 goes to ox 1, oy 2, index 5 of 6.
        case 1: ox = h - 1 - row, oy = x; break;
        case 2: ox = w - 1 - x, oy = h - 1 - row; break;
        case 3: ox = row, oy = w - 1 - x; break;
        default: break;
      }
      out->pixels[static_cast<size_t>(oy) * ow + ox] = 1;
    }
  out->width = ow;
  out->height = oh;
  return 1;
}

}  // namespace hanzirec
