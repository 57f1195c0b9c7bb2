// Cutting touching characters of a line at thin columns or outline jumps.

#include "ocr/pixeltools/bitmap_util.h"
#include "ocr/pixeltools/components.h"
#include "ocr/pixeltools/grouping.h"
#include "ocr/pixeltools/rotate.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace pixeltools {

namespace {

// Splits boxes that hold several touching characters. Cut_Connect_Char compares each box with the
// usual character width of its line and passes the wide ones to FindCutPoint. That measures ink
// per column with XY_Projection and the ink's extent with Conture_Projection, marks columns where
// a cut is plausible and thins them out by distance. New nodes then take the pieces in front of
// the old node, which keeps the last one. In groups that are not rotated, Extract_Char shrinks
// each piece to its ink.
constexpr uint8_t kBit[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

// Ink at (x, y) of a 1-bpp image; outside the image is paper.
inline bool Ink(const uint8_t* bits, int32_t width, int32_t height, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= width || y >= height) return false;
  // The leftmost pixel is the highest bit and a cleared bit is ink: x = 10 reads byte 1 with mask
  // 0x20.
  return (bits[static_cast<size_t>(y) * RowBytes(1, width) + static_cast<uint32_t>(x >> 3)] & kBit[x & 7]) == 0;
}

int32_t ImageWidth(const _BITMAPPTR* image) {
  return reinterpret_cast<const BITMAPINFOHEADER*>(image->header)->biWidth;
}
int32_t ImageHeight(const _BITMAPPTR* image) {
  return reinterpret_cast<const BITMAPINFOHEADER*>(image->header)->biHeight;
}

}  // namespace

// Adds to out without clearing it, so the caller must pass zeroed entries, one for each column or
// row from p1 to p2 inclusive.
void XY_Projection(uint16_t width, uint16_t height, const uint8_t* bits, tagPOINT p1, tagPOINT p2, uint16_t* out,
                   int32_t byRow) {
  for (int32_t y = p1.y; y <= p2.y; ++y)
    for (int32_t x = p1.x; x <= p2.x; ++x)
      if (Ink(bits, width, height, x, y)) ++out[byRow ? y - p1.y : x - p1.x];
}

void Conture_Projection(uint16_t width, uint16_t height, const uint8_t* bits, tagPOINT p1, tagPOINT p2,
                        uint16_t* out, int32_t byRow) {
  if (!byRow) {
    int32_t last = 0;  // a column without ink repeats the extent before it
    for (int32_t x = p1.x; x <= p2.x; ++x) {
      int32_t low = -1, high = -1;
      for (int32_t y = p1.y; y <= p2.y; ++y)
        if (Ink(bits, width, height, x, y)) {
          low = y;
          break;
        }
      for (int32_t y = p2.y; y >= p1.y; --y)
        if (Ink(bits, width, height, x, y)) {
          high = y;
          break;
        }
      // The extent runs from the first to the last ink pixel, gaps included, so it exceeds the ink
      // count where strokes lie above one another.
      if (low >= 0) last = std::abs(high - low + 1);
      out[x - p1.x] = static_cast<uint16_t>(last);
    }
    return;
  }
  int32_t i = 0;
  for (int32_t y = p2.y; y >= p1.y; --y, ++i) {
    int32_t leftmost = p1.x, rightmost = p2.x;
    for (int32_t x = p1.x; x <= p2.x; ++x)
      if (Ink(bits, width, height, x, y)) {
        leftmost = x;
        break;
      }
    for (int32_t x = p2.x; x >= p1.x; --x)
      if (Ink(bits, width, height, x, y)) {
        rightmost = x;
        break;
      }
    out[i] = static_cast<uint16_t>(std::abs(rightmost - leftmost + 1));
  }
}

int32_t isEmptyRow(_BITMAPPTR* image, _MYRECT* box, uint16_t row) {
  const int32_t w = ImageWidth(image), h = ImageHeight(image);
  for (int32_t x = box->left; x <= box->right; ++x)
    if (Ink(image->bits, w, h, x, row)) return 0;
  return 1;
}

int32_t isEmptyCol(_BITMAPPTR* image, _MYRECT* box, uint16_t column) {
  const int32_t w = ImageWidth(image), h = ImageHeight(image);
  for (int32_t y = box->bottom; y <= box->top; ++y)
    if (Ink(image->bits, w, h, column, y)) return 0;
  return 1;
}

// Each side stops at the opposite one, so a box without ink shrinks to a single pixel instead of
// turning inside out. The box is written only at the end; the row tests still span the original
// columns, which changes nothing as the trimmed ones are empty.
void Extract_Char(_BITMAPPTR* image, _MYRECT* box) {
  int32_t l = box->left, r = box->right, b = box->bottom, t = box->top;
  while (l < r && l >= 0 && isEmptyCol(image, box, static_cast<uint16_t>(l))) ++l;
  while (r > l && r >= 0 && isEmptyCol(image, box, static_cast<uint16_t>(r))) --r;
  while (b < t && b >= 0 && isEmptyRow(image, box, static_cast<uint16_t>(b))) ++b;
  while (t > b && t >= 0 && isEmptyRow(image, box, static_cast<uint16_t>(t))) --t;
  box->left = static_cast<int16_t>(l);
  box->right = static_cast<int16_t>(r);
  box->bottom = static_cast<int16_t>(b);
  box->top = static_cast<int16_t>(t);
}

uint32_t CGroupingLumenta::Cut_Connect_Char(_BLIST& list, CHDBitmap* image) {
  for (_BNODE* g = list.pHead; g; g = g->next) {
    const int32_t rotated = g->dwCustom == 1001 ? 1 : 0;
    for (_BNODE* line = g->child; line; line = line->next) {
      // The gaps below are taken from prev and next, which are the neighbours in the row only once
      // the line is sorted.
      list.SortCharacter(line, true);
      int64_t sum = 0, n = 0, sumH = 0, nAll = 0;
      for (_BNODE* c = line->child; c; c = c->next) {
        const int32_t w = BoxWidth(c->rect), h = BoxHeight(c->rect);
        if (10 * w < 15 * h) sum += w, ++n;
        sumH += h, ++nAll;
      }
      // Wide boxes are left out of the average because they may be the joined ones. If all are
      // wide, the mean height stands in for the width.
      const int64_t avgW = n ? sum / n : (nAll ? sumH / nAll : 0);
      if (avgW <= 0) continue;
      for (_BNODE* c = line->child; c;) {
        const int32_t w = BoxWidth(c->rect);
        // k is the width in characters, rounded: with avgW 20, a width of 50 gives 3 and 49 gives
        // 2.
        const uint8_t k = static_cast<uint8_t>(((10 * static_cast<int64_t>(w)) / avgW + 5) / 10);
        const int32_t gapL = c->prev ? std::max(0, c->rect.left - c->prev->rect.right) : 0;
        const int32_t gapR = c->next ? std::max(0, c->next->rect.left - c->rect.right) : 0;
        // Pieces are inserted before c, so going on from here does not examine them again.
        _BNODE* next = c->next;
        // A box with clear space of a quarter of its width on both sides is left whole. At the
        // ends of the line the outer gap counts as 0, so that box always passes.
        if (k > 1 && 4 * std::min(gapL, gapR) < w)
          FindCutPoint(list, c, image->pBits, static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                       tagSIZE{w / k, 0}, rotated);
        c = next;
      }
    }
  }
  return 1;
}

// size.cx is the expected width of one character. The node c stays valid and ends up with the last
// piece; the return value is always 0.
int32_t CGroupingLumenta::FindCutPoint(_BLIST& list, _BNODE* c, const uint8_t* bits, uint16_t imageWidth,
                                       uint16_t imageHeight, tagSIZE size, int32_t rotated) {
  if (c->rect.right < c->rect.left || c->rect.top < c->rect.bottom) return 0;
  const int32_t w = BoxWidth(c->rect), hc = BoxHeight(c->rect), pitch = size.cx;
  std::vector<uint16_t> count(static_cast<size_t>(w), 0), extent(static_cast<size_t>(w), 0);
  std::vector<uint8_t> mark(static_cast<size_t>(w), 0);
  _MYRECT box = c->rect;
  if (rotated) {
    // Groups turned a quarter are measured by rows over the mapped box; the
    // arrays hold one entry per column of the unmapped box, so only as many
    // rows as fit are measured.
    CRotateImage turn(bitmap);
    turn.deRotationRECT(box, 1);
    const int32_t rows = std::min<int32_t>(w, box.top - box.bottom + 1);
    if (rows > 0) {
      XY_Projection(imageWidth, imageHeight, bits, {box.left, box.bottom}, {box.right, box.bottom + rows - 1},
                    count.data(), 1);
      Conture_Projection(imageWidth, imageHeight, bits, {box.left, box.bottom}, {box.right, box.bottom + rows - 1},
                         extent.data(), 1);
    }
  } else {
    XY_Projection(imageWidth, imageHeight, bits, {box.left, box.bottom}, {box.right, box.top}, count.data(), 0);
    Conture_Projection(imageWidth, imageHeight, bits, {box.left, box.bottom}, {box.right, box.top}, extent.data(), 0);
  }
  // Keeps cuts away from both edges: for w = 50 and a pitch of 25, s is 16 and only columns 16 to
  // 33 are examined.
  const int32_t s = std::max(1, 2 * pitch / 3);
  for (int32_t i = s; i < w - s; ++i) {
    const int32_t e0 = extent[static_cast<size_t>(i)], e1 = i + 1 < w ? extent[static_cast<size_t>(i + 1)] : e0;
    const int32_t n = count[static_cast<size_t>(i)];
    // Mark 2 is a cut, set where the extent jumps by more than half the height. Mark 1 is a
    // candidate, a thin column that is nearly solid: with hc 40, 8 ink pixels over an extent of 11
    // qualify. A column without ink never gets mark 1.
    if (4 * std::abs(e0 - e1) > 2 * hc) mark[static_cast<size_t>(i)] = 2;
    else if (4 * n <= hc && e0 < hc / 3 && std::abs(e0 - n) < n / 2) mark[static_cast<size_t>(i)] = 1;
  }
  for (int32_t i = 0; i < w;) {
    if (mark[static_cast<size_t>(i)] == 0) {
      ++i;
      continue;
    }
    if (mark[static_cast<size_t>(i)] == 2) {
      ++i;
      continue;
    }
    // Of a run that starts with a candidate, the column with the least ink becomes a cut, the
    // first one on a tie. Candidates still at 1 are ignored from here on.
    int32_t j = i, best = i;
    while (j < w && mark[static_cast<size_t>(j)] != 0) {
      if (count[static_cast<size_t>(j)] < count[static_cast<size_t>(best)]) best = j;
      ++j;
    }
    if (best != 0 && best != w) mark[static_cast<size_t>(best)] = 2;
    i = j;
  }
  int32_t lastKept = 0;  // column 0 stands for the character's left edge
  for (int32_t i = 0; i < w; ++i) {
    if (mark[static_cast<size_t>(i)] != 2 || i == lastKept) continue;
    // Two cuts closer than two thirds of the pitch would leave a sliver, so the one with less ink
    // stays. With a pitch of 24, cuts at 20 and 30 are too close (30 < 48).
    if (3 * (i - lastKept) < 2 * pitch) {
      if (count[static_cast<size_t>(i)] < count[static_cast<size_t>(lastKept)]) {
        mark[static_cast<size_t>(lastKept)] = 0;
        lastKept = i;
      } else {
        mark[static_cast<size_t>(i)] = 0;
      }
    } else {
      lastKept = i;
    }
  }
  _BITMAPPTR image = {reinterpret_cast<const uint8_t*>(bitmap->pHeader), reinterpret_cast<const uint8_t*>(bitmap->pPalette),
                      bitmap->pBits};
  int32_t start = c->rect.left;
  for (int32_t i = 0; i < w; ++i) {
    if (mark[static_cast<size_t>(i)] != 2) continue;
    // The cut column ends this piece and also starts the next: left 100 and i = 18 give 100 to
    // 118, then a start at 118.
    _MYRECT piece = {static_cast<int16_t>(start), c->rect.top, static_cast<int16_t>(c->rect.left + i), c->rect.bottom, 0};
    if (!rotated) Extract_Char(&image, &piece);
    // Without a node the piece's columns stay with c.
    if (!list.RequestCharacter(c->parent, c->prev, c, piece)) continue;
    start = c->rect.left + i;
  }
  // Without any cut this is the whole box again, trimmed if the group is not rotated. Only this
  // piece keeps the old wRectExtra.
  _MYRECT rest = {static_cast<int16_t>(start), c->rect.top, c->rect.right, c->rect.bottom, c->rect.wRectExtra};
  if (!rotated) Extract_Char(&image, &rest);
  c->rect = rest;
  return 0;
}

}  // namespace pixeltools
