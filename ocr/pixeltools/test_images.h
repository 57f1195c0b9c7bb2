#pragma once

// Small images for the tests, drawn as text: one string a row, the top row
// first, '#' for ink and anything else for paper.

#include "ocr/pixeltools/bitmap_util.h"
#include "ocr/shared/pixeltools_records.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace pixeltools::test {

// A 1-bpp owned image from text rows (top row first).
inline std::unique_ptr<CHDBitmap> Draw(const std::vector<std::string>& rows) {
  auto b = std::make_unique<CHDBitmap>();
  const int32_t h = static_cast<int32_t>(rows.size()), w = static_cast<int32_t>(rows.at(0).size());
  b->Creat(w, h, 1);
  std::memset(b->pBits, 0xFF, ImageBytes(1, w, h));
  for (int32_t r = 0; r < h; ++r)
    for (int32_t x = 0; x < w; ++x)
      if (rows[static_cast<size_t>(r)][static_cast<size_t>(x)] == '#') b->SetBinIndex(x, h - 1 - r, 0);
  return b;
}

// An all-paper 1-bpp image with ink boxes (left, bottom, right, top).
struct SInkBox {
  int32_t left, bottom, right, top;
};
inline std::unique_ptr<CHDBitmap> Boxes(int32_t w, int32_t h, const std::vector<SInkBox>& boxes) {
  auto b = std::make_unique<CHDBitmap>();
  b->Creat(w, h, 1);
  std::memset(b->pBits, 0xFF, ImageBytes(1, w, h));
  for (const SInkBox& k : boxes)
    for (int32_t y = k.bottom; y <= k.top; ++y)
      for (int32_t x = k.left; x <= k.right; ++x) b->SetBinIndex(x, y, 0);
  return b;
}

inline _MYRECT Box(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return _MYRECT{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
                 static_cast<int16_t>(bottom), 0};
}

// Lists of a test: constructed in the constructor, released in the destructor.
struct SList {
  _BLIST list{};
  explicit SList(uint32_t n = 1000, uint32_t m = 500) { list.Constructor(n, m); }
  ~SList() { list.Destructor(); }
  SList(const SList&) = delete;
  SList& operator=(const SList&) = delete;
};

inline std::vector<_MYRECT> Children(const _BNODE* parent) {
  std::vector<_MYRECT> out;
  for (const _BNODE* c = parent ? parent->child : nullptr; c; c = c->next) out.push_back(c->rect);
  return out;
}

// The left edges of a line's characters, in list order.
inline std::vector<int32_t> Lefts(const _BNODE* line) {
  std::vector<int32_t> v;
  for (const _MYRECT& r : Children(line)) v.push_back(r.left);
  return v;
}

}  // namespace pixeltools::test
