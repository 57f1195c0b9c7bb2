#pragma once

// Runs a 1-bpp line image through the pipeline's steps (components, noise
// filter, grouping) and scores the kept line against the rendered truth.

#include "ocr/pixeltools/bitmap_util.h"
#include "ocr/shared/pixeltools_records.h"
#include "testsupport/linerender/line_image.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace pixeltools::test {

inline std::unique_ptr<CHDBitmap> FromLineImage(const linerender::SLineImage& image) {
  auto b = std::make_unique<CHDBitmap>();
  if (!b->Creat(image.width, image.height, 1)) return nullptr;
  std::memcpy(b->pBits, image.bits.data(), std::min(image.bits.size(), ImageBytes(1, image.width, image.height)));
  return b;
}

struct SGrouped {
  uint8_t result = 0;
  std::vector<_MYRECT> kept;  // characters of the first line of the first group
  uint32_t lines = 0;
};

inline SGrouped GroupImage(CHDBitmap* image, uint16_t charSet, int32_t layout = 17, uint16_t flags = 0) {
  SGrouped out;
  _BLIST list{};
  if (!list.Constructor(1000, 500)) return out;
  const auto* h = reinterpret_cast<const uint8_t*>(image->pHeader);
  const auto* p = reinterpret_cast<const uint8_t*>(image->pPalette);
  SEGMENTATION::_SETTINGS settings{};
  settings.wFlags = flags;
  settings.wCharSet = charSet;
  if (Extract_Eight_Connected_Components(h, p, image->pBits, &list) && Noise_Filter1(h, p, image->pBits, &list, 0, 0)) {
    out.result = Grouping(h, p, image->pBits, &list, &settings, layout);
    out.lines = list.TotalLines();
    if (list.pHead && list.pHead->child)
      for (_BNODE* c = list.pHead->child->child; c; c = c->next) out.kept.push_back(c->rect);
  }
  list.Destructor();
  return out;
}

// The failing kinds of a scored fixture.
struct SScore {
  bool missing = false;     // a character of the scanned line is not in the kept line
  bool neighbour = false;   // the kept line holds ink of a neighbouring line
  std::vector<linerender::SCharBox> lost;  // the scanned line's characters not in the kept line
  bool Ok() const { return !missing && !neighbour; }
};

// Scores against the rendering with neighbours (full) and the same rendering
// without them (alone): every truth box's centre must lie in a kept box, and
// no kept box may hold ink of a neighbour line without touching a truth box.
inline SScore Score(const SGrouped& g, const linerender::SLineImage& full, const linerender::SLineImage& alone) {
  SScore s;
  auto inside = [](const _MYRECT& r, int32_t x, int32_t y) {
    return x >= r.left && x <= r.right && y >= r.bottom && y <= r.top;
  };
  for (const linerender::SCharBox& b : full.boxes) {
    const int32_t cx = (b.left + b.right) / 2, cy = (b.bottom + b.top) / 2;
    bool found = false;
    for (const _MYRECT& r : g.kept) found = found || inside(r, cx, cy) ||
                                        (r.left <= b.right && r.right >= b.left && r.bottom <= b.top && r.top >= b.bottom &&
                                         inside(r, std::clamp(cx, static_cast<int32_t>(r.left), static_cast<int32_t>(r.right)), cy));
    if (!found) s.missing = true, s.lost.push_back(b);
  }
  for (const _MYRECT& r : g.kept) {
    bool touchesTruth = false;
    for (const linerender::SCharBox& b : full.boxes)
      touchesTruth = touchesTruth || (r.left <= b.right && r.right >= b.left && r.bottom <= b.top && r.top >= b.bottom);
    if (touchesTruth) continue;
    for (int32_t y = r.bottom; y <= r.top && !s.neighbour; ++y)
      for (int32_t x = r.left; x <= r.right && !s.neighbour; ++x)
        if (full.IsInk(x, y) && !alone.IsInk(x, y)) s.neighbour = true;
  }
  return s;
}

}  // namespace pixeltools::test
