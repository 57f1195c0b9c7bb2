// Profiles of a character image, the cut-out and joining of character images,
// the re-cut of two neighbours from one joined image, and the operations on a
// node's candidate block. Character images: width x height bytes, row 0 is
// the box's bottom row, 0 = ink.
#include "ocr/alpharec/steps.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Both factors are widened to size_t before the multiply, so the offset is not formed in 32 bits.
// There is no bounds check: callers keep row and col inside the image.
inline bool Ink(const uint8_t* image, int32_t width, int32_t row, int32_t col) {
  return image[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(col)] == 0;
}

}  // namespace

extern "C" {

// Walks each column from the top row (height - 1) down and stores how many rows are clear before
// the first ink. With height 10 and the highest ink at row 7 the entry is 2; a column without ink
// gets the full height.
void UpProfileProjection_grr(const uint8_t* image, int16_t width, int16_t height, uint16_t* out) {
  if (image == nullptr || out == nullptr || width <= 0 || height <= 0) return;
  for (int32_t x = 0; x < width; ++x) {
    int32_t n = 0;
    while (n < height && !Ink(image, width, height - 1 - n, x)) ++n;
    out[x] = static_cast<uint16_t>(n);
  }
}

// Counterpart from below: the entry equals the row index of the lowest ink, or height when the
// column has none. For a column with ink, height less both profiles is the extent that
// VContourProfile_grr gives.
void DownProfileProjection_grr(const uint8_t* image, int16_t width, int16_t height, uint16_t* out) {
  if (image == nullptr || out == nullptr || width <= 0 || height <= 0) return;
  for (int32_t x = 0; x < width; ++x) {
    int32_t r = 0;
    while (r < height && !Ink(image, width, r, x)) ++r;
    out[x] = static_cast<uint16_t>(r);
  }
}

// Adds to what out already holds, unlike the up, down and contour profiles, which overwrite. The
// caller must hand in height entries set to zero to get plain counts.
void HProjection_grr(const uint8_t* image, int16_t width, int16_t height, uint16_t* out) {
  if (image == nullptr || out == nullptr || width <= 0 || height <= 0) return;
  for (int32_t r = 0; r < height; ++r) {
    for (int32_t x = 0; x < width; ++x) {
      if (Ink(image, width, r, x)) ++out[r];
    }
  }
}

// Accumulates like HProjection_grr, so the width entries of out must start at zero.
void VProjection_grr(const uint8_t* image, int16_t width, int16_t height, uint16_t* out) {
  if (image == nullptr || out == nullptr || width <= 0 || height <= 0) return;
  for (int32_t r = 0; r < height; ++r) {
    for (int32_t x = 0; x < width; ++x) {
      if (Ink(image, width, r, x)) ++out[x];
    }
  }
}

// Measures from the first to the last ink of a row, gaps included: ink at columns 2, 3 and 9 gives
// 8, where HProjection_grr counts 3. A row without ink gives 0.
void HContourProfile_grr(const uint8_t* image, int16_t width, int16_t height, uint16_t* out) {
  if (image == nullptr || out == nullptr || width <= 0 || height <= 0) return;
  for (int32_t r = 0; r < height; ++r) {
    int32_t first = -1, last = -1;
    for (int32_t x = 0; x < width; ++x) {
      if (!Ink(image, width, r, x)) continue;
      if (first < 0) first = x;
      last = x;
    }
    out[r] = static_cast<uint16_t>(first < 0 ? 0 : last - first + 1);
  }
}

void VContourProfile_grr(const uint8_t* image, int16_t width, int16_t height, uint16_t* out) {
  if (image == nullptr || out == nullptr || width <= 0 || height <= 0) return;
  for (int32_t x = 0; x < width; ++x) {
    int32_t low = -1, high = -1;
    for (int32_t r = 0; r < height; ++r) {
      if (!Ink(image, width, r, x)) continue;
      if (low < 0) low = r;
      high = r;
    }
    out[x] = static_cast<uint16_t>(low < 0 ? 0 : high - low + 1);
  }
}

}  // extern "C"

uint32_t CountInk(const uint8_t* image, int32_t width, int32_t height) {
  if (image == nullptr || width <= 0 || height <= 0) return 0;
  uint32_t n = 0;
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < size; ++i) n += image[i] == 0 ? 1 : 0;
  return n;
}

// Copies columns first to last, both included, and trims rows without ink from the top and bottom
// of that strip. The result is a malloc block the caller must free. Of the box only top and bottom
// change; left and right are the caller's to set. The box may already have moved when the
// allocation fails, so pass a copy if the old one is still needed.
uint8_t* CutSubImage_grr(const uint8_t* image, MYRECT& box, uint16_t stride, uint16_t rows, uint16_t first,
                         uint16_t last) {
  if (image == nullptr || first > last || last >= stride || rows == 0) return nullptr;
  const int32_t w = last - first + 1;
  int32_t low = -1, high = -1;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t x = first; x <= last; ++x) {
      if (!Ink(image, stride, r, x)) continue;
      if (low < 0) low = r;
      high = r;
      break;
    }
  }
  // A strip without ink keeps all its rows and leaves the box as it was, so the allocation below
  // never has zero rows.
  if (low < 0) {
    low = 0;
    high = rows - 1;
  } else {
    // The old bottom is the base of both new edges and is saved before it is overwritten. With
    // bottom 100 and ink in rows 3 to 20 the box becomes 103 to 120, and the image has 18 rows.
    const int16_t bottom = box.bottom;
    box.bottom = static_cast<int16_t>(bottom + low);
    box.top = static_cast<int16_t>(bottom + high);
  }
  const int32_t h = high - low + 1;
  auto* out = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * static_cast<size_t>(h)));
  if (out == nullptr) return nullptr;
  for (int32_t r = 0; r < h; ++r) {
    std::memcpy(out + static_cast<size_t>(r) * static_cast<size_t>(w),
                image + static_cast<size_t>(r + low) * stride + first, static_cast<size_t>(w));
  }
  return out;
}

// Draws both images into a new malloc block the size of their common box; the caller frees it. The
// out box is written before first and second are read again for placing, so it must not be the
// same object as either of them.
uint8_t* MergeTwoImg_grr(MYRECT& out, const MYRECT& first, const MYRECT& second, const uint8_t* firstImage,
                         const uint8_t* secondImage) {
  MYRECT u{std::min(first.left, second.left), std::max(first.top, second.top), std::max(first.right, second.right),
           std::min(first.bottom, second.bottom)};
  out = u;
  const int32_t w = BoxWidth(u), h = BoxHeight(u);
  auto* image = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * static_cast<size_t>(h)));
  if (image == nullptr) return nullptr;
  // Parts of the common box that neither image covers must read as background, and only 0 is ink.
  std::memset(image, 255, static_cast<size_t>(w) * static_cast<size_t>(h));
  auto place = [&](const MYRECT& b, const uint8_t* src, bool inkOnly) {
    if (src == nullptr) return;
    const int32_t bw = BoxWidth(b), bh = BoxHeight(b);
    for (int32_t r = 0; r < bh; ++r) {
      // Row 0 is the bottom row, so the vertical shift is the difference of the bottoms: a box
      // with bottom 110 in a union with bottom 100 starts at row 10. The union takes the smallest
      // left and bottom, so neither shift is negative.
      uint8_t* dst = image + static_cast<size_t>(r + b.bottom - u.bottom) * static_cast<size_t>(w) + (b.left - u.left);
      const uint8_t* s = src + static_cast<size_t>(r) * static_cast<size_t>(bw);
      for (int32_t x = 0; x < bw; ++x) {
        if (!inkOnly || s[x] == 0) dst[x] = s[x];
      }
    }
  };
  place(first, firstImage, false);
  // The second image adds ink alone, because a full copy would wipe the first one's ink with
  // background where the boxes overlap.
  place(second, secondImage, true);
  return image;
}

uint8_t* MergeTwoImg_grr(MYRECT& out, const _BNODE* node) {
  if (node == nullptr || node->next == nullptr) return nullptr;
  return MergeTwoImg_grr(out, node->box, node->next->box, node->image, node->next->image);
}

// Splits joined after column cut and stores the parts in left and its next node, each with a fresh
// image, box, recognition result and layout. The joined image stays the caller's, and must not be
// a node's own image, since that is freed before the second part is read. Returns the row count of
// the last part stored, 0 if none was.
int16_t CutConnectChar2(_OCRENGINE* engine, uint16_t majorHeight, uint16_t majorWidth, const uint16_t* valid,
                        _BNODE* left, const uint8_t* joined, MYRECT box, int16_t cut) {
  if (engine == nullptr || left == nullptr || joined == nullptr) return 0;
  const int32_t w = BoxWidth(box), h = BoxHeight(box);
  // The right part needs at least one column: with a width of 20 the last valid cut is 18, which
  // leaves it column 19.
  if (cut < 0 || cut >= w - 1) return 0;
  int16_t rows = 0;
  _BNODE* nodes[2] = {left, left->next};
  const int32_t firsts[2] = {0, cut + 1};
  const int32_t lasts[2] = {cut, w - 1};
  for (int32_t k = 0; k < 2; ++k) {
    _BNODE* node = nodes[k];
    if (node == nullptr) break;
    MYRECT piece = box;
    uint8_t* image = CutSubImage_grr(joined, piece, static_cast<uint16_t>(w), static_cast<uint16_t>(h),
                                     static_cast<uint16_t>(firsts[k]), static_cast<uint16_t>(lasts[k]));
    // A failed cut leaves this node with its old image, box and result.
    if (image == nullptr) continue;
    piece.left = static_cast<int16_t>(box.left + firsts[k]);
    piece.right = static_cast<int16_t>(box.left + lasts[k]);
    std::free(node->image);
    node->image = image;
    node->box = piece;
    node->blank = 0;
    RecogOneChar_grr(engine, node, majorWidth, majorHeight, valid, 7);
    node->layoutAttr = DetermineLayoutAttr_grr(node->box, node->prev, node->next, engine->refLines,
                                               engine->majorWidth, engine->majorHeight, false);
    // Level 64 lies above the limit of 32 in DetermineLayoutAttr_grr, so the left part, finished
    // first, can serve as a reference for the right one.
    node->layoutLevel = node->layoutAttr != 0 ? 64 : 0;
    node->pixelCount = CountInk(image, BoxWidth(piece), BoxHeight(piece));
    rows = static_cast<int16_t>(BoxHeight(piece));
  }
  return rows;
}

// ---- candidate blocks ------------------------------------------------------------

void ReplaceLastCandidate(_RESULT* result, uint16_t cls) {
  if (result == nullptr || cls >= static_cast<uint32_t>(AlphaBuild().classCount)) return;
  // An empty block gets one slot, or last would be -1.
  if (result->count == 0) result->count = 1;
  const int32_t last = std::min<int32_t>(result->count, kMaxCandidates) - 1;
  result->codes[last] = cls;
  // Lower scores are better, so a distance of 1 keeps the forced class ahead in later comparisons.
  result->scores[last] = 1;
  result->second[last] = 0;
  MoveToHead_grr(result, static_cast<uint16_t>(last));
}

// A class already among the candidates moves up with its own distance. Otherwise it overwrites the
// last candidate, taking over that one's distance with keepDistance set, or the distance 1 of
// ReplaceLastCandidate without it.
void BringClassToHead(_RESULT* result, uint16_t cls, bool keepDistance) {
  if (result == nullptr) return;
  const int32_t count = std::min<int32_t>(result->count, kMaxCandidates);
  for (int32_t i = 0; i < count; ++i) {
    if (result->codes[i] == cls) {
      MoveToHead_grr(result, static_cast<uint16_t>(i));
      return;
    }
  }
  if (!keepDistance || count == 0) {
    ReplaceLastCandidate(result, cls);
    return;
  }
  if (cls >= static_cast<uint32_t>(AlphaBuild().classCount)) return;
  result->codes[count - 1] = cls;
  MoveToHead_grr(result, static_cast<uint16_t>(count - 1));
}

// Rotates the entries 0 to position by one: a b c d with position 2 becomes c a b d. Scores travel
// with their codes and are not re-sorted, so afterwards the head can have a larger distance than
// the entry behind it.
void MoveToHead_grr(_RESULT* result, uint16_t position) {
  if (result == nullptr || position == 0 || position >= result->count || position >= kMaxCandidates) return;
  const uint16_t code = result->codes[position], score = result->scores[position], second = result->second[position];
  for (int32_t i = position; i > 0; --i) {
    result->codes[i] = result->codes[i - 1];
    result->scores[i] = result->scores[i - 1];
    result->second[i] = result->second[i - 1];
  }
  result->codes[0] = code;
  result->scores[0] = score;
  result->second[0] = second;
}

int32_t ReplaceBy_grr(_RESULT* result, uint16_t cls, uint16_t ratio) {
  const int32_t n = std::min<int32_t>(result->count, kMaxCandidates);
  const uint32_t top = result->scores[0];
  for (int32_t i = 0; i < n; ++i) {
    if (result->codes[i] != cls) continue;
    // The ratio is in tenths, with one tenth more for a head below 1400. Head 1000 with ratio 12
    // admits distances up to 1299; head 1400 admits up to 1679.
    const uint32_t limit = top * (static_cast<uint32_t>(ratio) + (top < 1400 ? 1 : 0));
    if (static_cast<uint32_t>(result->scores[i]) * 10 < limit) {
      MoveToHead_grr(result, static_cast<uint16_t>(i));
      return 1;
    }
    return 0;
  }
  return 0;
}

int32_t ReplaceBy_grr(_RESULT* result, uint16_t cls) {
  const int32_t n = std::min<int32_t>(result->count, kMaxCandidates);
  for (int32_t i = 0; i < n; ++i) {
    if (result->codes[i] == cls) {
      MoveToHead_grr(result, static_cast<uint16_t>(i));
      return 1;
    }
  }
  return 0;
}

// Puts the class at the head in either case, and so returns 1 on both paths: it moves an existing
// candidate up, or inserts a new one with the old head's distance.
int32_t InsertBy(_RESULT* result, uint16_t cls) {
  if (ReplaceBy_grr(result, cls) != 0) return 1;
  const int32_t n = std::min<int32_t>(result->count, kMaxCandidates);
  const uint16_t top = n > 0 ? result->scores[0] : 10000;
  // A full block loses its last candidate here; any other grows by one.
  for (int32_t i = std::min(n, kMaxCandidates - 1); i > 0; --i) {
    result->codes[i] = result->codes[i - 1];
    result->scores[i] = result->scores[i - 1];
    result->second[i] = result->second[i - 1];
  }
  result->codes[0] = cls;
  result->scores[0] = top;
  result->count = static_cast<uint16_t>(std::min(n + 1, kMaxCandidates));
  return 1;
}
