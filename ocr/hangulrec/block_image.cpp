// The Korean line reader's routines over the 1-bit line image: byte images
// of boxes, projections, gaps, components, tightening and cutting boxes and
// turning crops. Every routine keeps to the part of a box that lies inside
// the image.

#include "ocr/cjkcore/cjk_rotation.h"
#include "ocr/hangulrec/line.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

namespace hangulrec {

namespace {

int32_t ImageWidth(const _BITMAPPTR& image) { return cjkcore::BitmapWidth(image.header); }
int32_t ImageHeight(const _BITMAPPTR& image) { return cjkcore::BitmapHeight(image.header); }

// The ink columns of one row of a box: (start, end) runs, left to right.
void RowRuns(const _BITMAPPTR& image, int32_t left, int32_t right, int32_t y, std::vector<int32_t>* runs) {
  // The caller reuses one vector for each row, so old runs must go first. Run r sits at positions
  // 2r and 2r + 1: ink at columns 3, 4 and 7 gives 3, 4, 7, 7.
  runs->clear();
  for (int32_t x = left; x <= right; ++x) {
    if (!InkPixel(image, x, y)) continue;
    const int32_t start = x;
    while (x + 1 <= right && InkPixel(image, x + 1, y)) ++x;
    runs->push_back(start);
    runs->push_back(x);
  }
}

}  // namespace

bool InkPixel(const _BITMAPPTR& image, int32_t x, int32_t y) { return cjkcore::InkAt(image, x, y); }

// Boxes are inclusive on all sides and bottom is the smaller row number. False means an image
// without header or bits, crossed edges, or no shared pixel, and the box is then unchanged. In an
// image 100 pixels wide, columns -5 to 120 become 0 to 99.
bool ClipToImage(const _BITMAPPTR& image, pixeltools::_MYRECT& box) {
  if (image.header == nullptr || image.bits == nullptr) return false;
  if (box.right < box.left || box.top < box.bottom) return false;
  const int32_t w = ImageWidth(image), h = ImageHeight(image);
  if (box.right < 0 || box.top < 0 || box.left >= w || box.bottom >= h) return false;
  box.left = static_cast<int16_t>(std::max<int32_t>(box.left, 0));
  box.bottom = static_cast<int16_t>(std::max<int32_t>(box.bottom, 0));
  box.right = static_cast<int16_t>(std::min<int32_t>(box.right, w - 1));
  box.top = static_cast<int16_t>(std::min<int32_t>(box.top, h - 1));
  return true;
}

_NORMALIZE::_NORMALIZE(const _BITMAPPTR& image)
    : bits_(image.bits), stride_(static_cast<uint16_t>(image.header != nullptr ? cjkcore::RowBytes(ImageWidth(image)) : 0)),
      source_(image) {}

_NORMALIZE::~_NORMALIZE() { std::free(image_); }

// Builds one byte per pixel, 1 for ink, replacing the previous image. A box that would need
// clipping is refused, because the buffer's size and indexing both come from the box; any failure
// leaves image_ null. The box's top row is stored first: for columns 10 to 13 and rows 5 to 6,
// byte 0 is pixel (10, 6) and byte 4 is pixel (10, 5).
bool _NORMALIZE::DoNormalize(const pixeltools::_MYRECT& box) {
  std::free(image_);
  image_ = nullptr;
  pixeltools::_MYRECT inside = box;
  if (!ClipToImage(source_, inside) || inside.left != box.left || inside.right != box.right ||
      inside.top != box.top || inside.bottom != box.bottom)
    return false;
  const size_t w = static_cast<size_t>(box.right - box.left + 1), h = static_cast<size_t>(box.top - box.bottom + 1);
  image_ = static_cast<uint8_t*>(std::malloc(w * h));
  if (image_ == nullptr) return false;
  for (size_t row = 0; row < h; ++row)
    for (size_t col = 0; col < w; ++col)
      image_[row * w + col] = InkPixel(source_, box.left + static_cast<int32_t>(col), box.top - static_cast<int32_t>(row)) ? 1 : 0;
  return true;
}

// Adds to counts without clearing it, so the caller zeroes it and gives it one entry per row or
// column of the box. Indexes are taken from the unclipped edge: with left at -2, image column 0 is
// counted at index 2.
void XY_Projection(const _BITMAPPTR& image, const pixeltools::_MYRECT& box, uint16_t* counts, bool rows) {
  pixeltools::_MYRECT in = box;
  if (!ClipToImage(image, in)) return;
  for (int32_t y = in.bottom; y <= in.top; ++y)
    for (int32_t x = in.left; x <= in.right; ++x)
      if (InkPixel(image, x, y)) ++counts[rows ? y - box.bottom : x - box.left];
}

// The first and last columns (or rows) of lo..hi inside 0..size-1; false
// when none is.
bool Inside(int32_t lo, int32_t hi, int32_t size, int32_t* from, int32_t* to) {
  *from = std::max(lo, 0);
  *to = std::min(hi, size - 1);
  return *from <= *to;
}

// Fills three stretches of n entries, one per column: extent, highest ink row, lowest ink row. For
// rows 10 to 29 with ink at rows 12 and 20, a column gives 9, 20 and 12. A column without ink, or
// outside the image, keeps the box's own edges and gives 20, 29 and 10.
void Conture_Projection(const _BITMAPPTR& image, const pixeltools::_MYRECT& box, uint16_t* out) {
  const int32_t n = BoxW(box);
  if (n <= 0 || box.top < box.bottom) return;
  int32_t y0 = 0, y1 = -1;
  const bool rows = Inside(box.bottom, box.top, ImageHeight(image), &y0, &y1);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t x = box.left + i;
    int32_t low = box.bottom, high = box.top;
    if (rows && x >= 0 && x < ImageWidth(image)) {
      int32_t y = y0;
      while (y <= y1 && !InkPixel(image, x, y)) ++y;
      if (y <= y1) {
        low = y;
        // This scan needs no lower bound, since the ink found at low stops it.
        y = y1;
        while (!InkPixel(image, x, y)) --y;
        high = y;
      }
    }
    out[i] = static_cast<uint16_t>(std::abs(high - low + 1));
    out[n + i] = static_cast<uint16_t>(high);
    out[2 * n + i] = static_cast<uint16_t>(low);
  }
}

// Uses only the box's left and right edges; the row may lie outside the box. A row outside the
// image counts as empty.
bool isEmptyRow(const _BITMAPPTR& image, const pixeltools::_MYRECT& box, int32_t row) {
  int32_t from = 0, to = -1;
  if (row < 0 || row >= ImageHeight(image) || !Inside(box.left, box.right, ImageWidth(image), &from, &to)) return true;
  for (int32_t x = from; x <= to; ++x)
    if (InkPixel(image, x, row)) return false;
  return true;
}

// The counterpart for columns, using only the box's bottom and top edges.
bool isEmptyCol(const _BITMAPPTR& image, const pixeltools::_MYRECT& box, int32_t column) {
  int32_t from = 0, to = -1;
  if (column < 0 || column >= ImageWidth(image) || !Inside(box.bottom, box.top, ImageHeight(image), &from, &to))
    return true;
  for (int32_t y = from; y <= to; ++y)
    if (InkPixel(image, column, y)) return false;
  return true;
}

// The first ink column of a row from left (right + 1 when none) and the
// last from right (left - 1 when none).
int32_t FirstInk(const _BITMAPPTR& image, int32_t left, int32_t right, int32_t y) {
  int32_t from = 0, to = -1;
  if (y < 0 || y >= ImageHeight(image) || !Inside(left, right, ImageWidth(image), &from, &to)) return right + 1;
  for (int32_t x = from; x <= to; ++x)
    if (InkPixel(image, x, y)) return x;
  return right + 1;
}
int32_t LastInk(const _BITMAPPTR& image, int32_t left, int32_t right, int32_t y) {
  int32_t from = 0, to = -1;
  if (y < 0 || y >= ImageHeight(image) || !Inside(left, right, ImageWidth(image), &from, &to)) return left - 1;
  for (int32_t x = to; x >= from; --x)
    if (InkPixel(image, x, y)) return x;
  return left - 1;
}

// The smallest gap between the last ink of a and the first ink of b, over the rows of b; a is
// taken to be the left box. The result is capped at twice the joint height and turns negative
// where ink overlaps. With both boxes on rows 0 to 9 the cap is 20, and a row with a's ink ending
// at 14 and b's starting at 18 lowers it to 3.
int32_t TrueGapOfTwo(const _BITMAPPTR& image, const pixeltools::_MYRECT& a, const pixeltools::_MYRECT& b) {
  const int32_t bottom = std::min(a.bottom, b.bottom), top = std::max(a.top, b.top);
  const int32_t rows = std::max(top - bottom + 1, 0);
  int32_t best = 2 * rows;
  for (int32_t y = std::max<int32_t>(b.bottom, bottom); y <= std::min<int32_t>(b.top, top); ++y) {
    const int32_t leftB = FirstInk(image, b.left, b.right, y);
    if (leftB == 0) continue;  // B's value 0: the row is not counted
    // In a row that a does not reach, the gap is measured from column 0. A row inside a but
    // without ink there gives a.left - 1 instead.
    const int32_t rightA = y >= a.bottom && y <= a.top ? LastInk(image, a.left, a.right, y) : 0;
    best = std::min(best, leftB - rightA - 1);
  }
  return best;
}

void FreeBlockList(_BLOCK_HT* list) {
  for (SComponent* c = list->first; c != nullptr;) {
    SComponent* next = c->next;
    delete c;
    c = next;
  }
  *list = _BLOCK_HT{};
}

// Runs in neighbouring rows touch even when they meet only diagonally, hence the one-column
// margin: 3 to 5 touches 6 to 8, but not 7 to 8.
bool RunOverlap(int32_t startA, int32_t endA, int32_t startB, int32_t endB) {
  return startA - 1 <= endB && startB <= endA + 1;
}

// Finds the 8-connected ink components in one pass over the rows, remembering only the previous
// row's runs and the component owning each. A run joins the component of the first run it touches,
// and further ones it touches are merged into that. The list is freed first, so it must be empty
// or valid on entry; the caller then owns the new components.
void EightCC(const _BITMAPPTR& image, const pixeltools::_MYRECT& box, _BLOCK_HT* list) {
  FreeBlockList(list);
  pixeltools::_MYRECT in = box;
  if (!ClipToImage(image, in)) return;
  std::vector<int32_t> previous, current;
  std::vector<SComponent*> previousOwner, currentOwner;
  try {
    // A row holds the most runs when ink and paper alternate: 7 columns give at most 4. Reserving
    // that much here keeps later growth from allocating outside the try block.
    const size_t room = static_cast<size_t>(BoxW(in) + 1) / 2 + 1;
    previous.reserve(2 * room), current.reserve(2 * room), previousOwner.reserve(room), currentOwner.reserve(room);
  } catch (const std::bad_alloc&) {
    return;
  }
  for (int32_t y = in.bottom; y <= in.top; ++y) {
    RowRuns(image, in.left, in.right, y, &current);
    currentOwner.assign(current.size() / 2, nullptr);
    for (size_t r = 0; r < currentOwner.size(); ++r) {
      const int32_t s = current[2 * r], e = current[2 * r + 1];
      SComponent*& owner = currentOwner[r];
      for (size_t q = 0; q < previousOwner.size(); ++q) {
        if (!RunOverlap(previous[2 * q], previous[2 * q + 1], s, e)) continue;
        SComponent* other = previousOwner[q];
        if (owner == nullptr) {
          owner = other;
          continue;
        }
        if (other == owner) continue;
        // The other component joins this one.
        owner->left = std::min(owner->left, other->left);
        owner->right = std::max(owner->right, other->right);
        owner->bottom = std::min(owner->bottom, other->bottom);
        owner->top = std::max(owner->top, other->top);
        owner->pixels = static_cast<int16_t>(owner->pixels + other->pixels);
        // Both rows may still refer to the component about to be deleted: later runs look it up in
        // the previous row, and earlier runs of this row may already own it.
        for (SComponent*& ref : previousOwner)
          if (ref == other) ref = owner;
        for (SComponent*& ref : currentOwner)
          if (ref == other) ref = owner;
        (other->prev != nullptr ? other->prev->next : list->first) = other->next;
        (other->next != nullptr ? other->next->prev : list->last) = other->prev;
        delete other;
        --list->count;
      }
      if (owner == nullptr) {
        // The pixel count starts at 0 because the shared code below adds this run, whether the
        // component is new or joined.
        owner = new (std::nothrow) SComponent{static_cast<int16_t>(s), static_cast<int16_t>(y), static_cast<int16_t>(e),
                                              static_cast<int16_t>(y), 0, 0, list->last, nullptr};
        // The components built so far stay in the list.
        if (owner == nullptr) return;
        (list->last != nullptr ? list->last->next : list->first) = owner;
        list->last = owner;
        ++list->count;
      }
      owner->left = static_cast<int16_t>(std::min<int32_t>(owner->left, s));
      owner->right = static_cast<int16_t>(std::max<int32_t>(owner->right, e));
      // Rows are visited upwards, so the current row is the component's highest so far.
      owner->top = static_cast<int16_t>(y);
      owner->pixels = static_cast<int16_t>(owner->pixels + (e - s + 1));
    }
    previous.swap(current);
    previousOwner.swap(currentOwner);
  }
}

// Shrinks the box to its ink. A box without ink comes back with left and right, and bottom and
// top, exchanged, which callers can test for; a single blank pixel looks the same crossed or not.
void Extract_Char(const _BITMAPPTR& image, pixeltools::_MYRECT& box) {
  const pixeltools::_MYRECT was = box;
  // Outside the image there is no ink: the edges cross as for an empty box.
  pixeltools::_MYRECT in = was;
  if (!ClipToImage(image, in)) {
    box.left = std::max(was.left, was.right);
    box.right = std::min(was.left, was.right);
    box.bottom = std::max(was.bottom, was.top);
    box.top = std::min(was.bottom, was.top);
    return;
  }
  int32_t left = in.left, right = in.right, bottom = in.bottom, top = in.top;
  while (left < in.right && isEmptyCol(image, in, left)) ++left;
  while (right > in.left && isEmptyCol(image, in, right)) --right;
  while (bottom < in.top && isEmptyRow(image, in, bottom)) ++bottom;
  while (top > in.bottom && isEmptyRow(image, in, top)) --top;
  // The column scan stops at the last column without testing it, so a blank box is told from one
  // with ink only there by this extra look.
  if (left == in.right && isEmptyCol(image, in, left)) {
    // No ink at all: crossed edges.
    left = was.right, right = was.left, bottom = was.top, top = was.bottom;
  }
  box.left = static_cast<int16_t>(left);
  box.right = static_cast<int16_t>(right);
  box.bottom = static_cast<int16_t>(bottom);
  box.top = static_cast<int16_t>(top);
}

// Cuts the box at n columns into at most n + 1 pieces, each cut column going to the piece on its
// left: columns 10 to 29 cut at 15 and 20 give 10 to 15, 16 to 20 and 21 to 29. Pieces are
// tightened and blank ones dropped, so an index in out need not match a cut's index.
int32_t GetCutRect(const _BITMAPPTR& image, const pixeltools::_MYRECT& box, const int16_t* cuts, int32_t n,
                   pixeltools::_MYRECT* out, int32_t max) {
  int32_t written = 0;
  for (int32_t i = 0; i <= n && written < max; ++i) {
    pixeltools::_MYRECT piece = box;
    // Cut columns outside the box give pieces that end at its edges.
    piece.left = static_cast<int16_t>(std::max<int32_t>(i == 0 ? box.left : cuts[i - 1] + 1, box.left));
    piece.right = static_cast<int16_t>(std::min<int32_t>(i < n ? cuts[i] : box.right, box.right));
    // A repeated cut ends here: the second 15 would give a piece from 16 to 15.
    if (piece.left > piece.right) continue;
    Extract_Char(image, piece);
    // The last test catches a single blank pixel, whose crossed edges are equal and pass the first
    // two.
    if (piece.left <= piece.right && piece.bottom <= piece.top && !isEmptyCol(image, piece, piece.left))
      out[written++] = piece;
  }
  return written;
}

// The box is clipped before turning, so the result covers only its part inside the image. With no
// such part, out is set to null pointers and the result is -1.
int32_t RotateImage_OCRKSC(const _BITMAPPTR& image, const pixeltools::_MYRECT& box, int32_t code, _BITMAPPTR& out) {
  pixeltools::_MYRECT in = box;
  if (!ClipToImage(image, in)) {
    out = _BITMAPPTR{nullptr, nullptr, nullptr};
    return -1;
  }
  // Codes outside 0..3 keep the crop as it is.
  const int16_t turn = static_cast<int16_t>(code >= 0 && code <= 3 ? code : 9);
  return cjkcore::RotateImage_OCRJP(image, in, turn, out);
}

// Turns the bitmap in place and gives 1. On failure the bitmap is freed, so the caller must hand
// over one that FreeBitmap can release and must not use its pixels after -1.
int32_t Rotate_BinaryBitmap_OCRKSC(_BITMAPPTR& image, int32_t angle) {
  if (cjkcore::Rotate_BinaryBitmap_OCRJP(image, angle) >= 0) return 1;
  cjkcore::FreeBitmap(image);
  return -1;
}

// Only code 1 maps the box back, using a and b. Other codes just put the edges in order, which
// also removes the crossed edges Extract_Char leaves on a blank box.
void deRotationRECT_OCRKSC(int16_t a, int16_t b, pixeltools::_MYRECT& box, int32_t code) {
  if (code == 1) {
    cjkcore::deRotationRECT_OCRJP(a, b, box, 1);
    return;
  }
  if (box.right < box.left) std::swap(box.left, box.right);
  if (box.top < box.bottom) std::swap(box.top, box.bottom);
}

// Changes this node's rect alone; its children keep theirs, and a null node is ignored.
void deRotationNODE_OCRKSC(int16_t a, int16_t b, pixeltools::_BNODE* node, int32_t code) {
  if (node != nullptr) deRotationRECT_OCRKSC(a, b, node->rect, code);
}

}  // namespace hangulrec
