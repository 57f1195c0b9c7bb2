// The detail match and the split check of the Chinese classifier: shape
// tests on the character image that the 64 projected features blur.

#include "ocr/cjkcore/cjk_match.h"
#include "ocr/hanzirec/classifier.h"

#include <algorithm>
#include <span>

namespace hanzirec {

namespace {

// Corrects a first candidate that the pixels contradict, and judges whether one image holds two
// characters. DetailMatch picks a test by the current first code, measures proportions, stroke
// crossings or connected components, and puts a better code in front. CheckSplit keeps the codes
// and instead shifts the distances by the widest band of empty columns. Both leave a result
// without candidates untouched.
struct SBox {
  int32_t left, top, right, bottom;
  int32_t Width() const { return right - left + 1; }
  int32_t Height() const { return bottom - top + 1; }
};

// The 8-connected components of the image larger than size on some side,
// top to bottom by their first row.
std::vector<SBox> CleanComponents(const SClassifier* g, int32_t size) {
  const int32_t w = g->Width(), h = g->Height();
  std::vector<int32_t> label(static_cast<size_t>(w) * h, -1);
  std::vector<SBox> boxes;
  std::vector<std::pair<int32_t, int32_t>> stack;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      if (!g->Ink(x, y) || label[static_cast<size_t>(y) * w + x] >= 0) continue;
      SBox box{x, y, x, y};
      const int32_t id = static_cast<int32_t>(boxes.size());
      stack.assign(1, {x, y});
      // A pixel is labelled when it is pushed, not when it is popped, so no pixel enters the stack
      // twice.
      label[static_cast<size_t>(y) * w + x] = id;
      while (!stack.empty()) {
        const auto [cx, cy] = stack.back();
        stack.pop_back();
        box = {std::min(box.left, cx), std::min(box.top, cy), std::max(box.right, cx), std::max(box.bottom, cy)};
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t nx = cx + dx, ny = cy + dy;
            // Ink is asked first and has to answer false outside the image, since nx and ny can be
            // -1 or one past the edge and the label index would then be invalid.
            if (!g->Ink(nx, ny) || label[static_cast<size_t>(ny) * w + nx] >= 0) continue;
            label[static_cast<size_t>(ny) * w + nx] = id;
            stack.push_back({nx, ny});
          }
      }
      boxes.push_back(box);
    }
  std::vector<SBox> kept;
  // With size 2 a 2x2 speck is dropped, while a 3x1 stroke stays.
  for (const SBox& b : boxes)
    if (b.Width() > size || b.Height() > size) kept.push_back(b);
  return kept;
}

void PutFirst(_RECOGRESULT* result, uint16_t code) { cjkcore::InsertCandidate(result, code, 0); }

// The widest band of empty columns followed by a column with ink.
int32_t EmptyBand(const SClassifier* g) {
  int32_t widest = 0, run = 0;
  for (int32_t x = 0; x < g->Width(); ++x) {
    bool ink = false;
    for (int32_t y = 0; y < g->Height() && !ink; ++y) ink = g->Ink(x, y);
    if (!ink) {
      ++run;
    } else {
      // Only ink closes a band, so a blank right margin never counts but a blank left one does: 2
      // empty, ink, 5 empty, ink, 9 empty gives 5.
      widest = std::max(widest, run);
      run = 0;
    }
  }
  return widest;
}

}  // namespace

// Counts the separate ink runs along row at, or along column at when column is set; a thick stroke
// counts once.
int32_t GetCrossCount(const SClassifier* g, int32_t at, bool column) {
  int32_t runs = 0;
  bool inside = false;
  const int32_t n = column ? g->Height() : g->Width();
  for (int32_t i = 0; i < n; ++i) {
    const bool ink = column ? g->Ink(at, i) : g->Ink(i, at);
    if (ink && !inside) ++runs;
    inside = ink;
  }
  return runs;
}

bool IsSemiColon(const SClassifier* g) {
  const std::vector<SBox> parts = CleanComponents(g, 2);
  // parts[1] is the component that starts lower. At 4 wide it needs a height of 7 or more to be a
  // tail rather than a dot.
  return parts.size() == 2 && parts[1].Height() > parts[1].Width() + 2;
}

bool IsMark(const SClassifier* g) {
  const std::vector<SBox> parts = CleanComponents(g, 2);
  if (parts.size() != 2) return false;
  for (const SBox& b : parts) {
    const int32_t longer = std::max(b.Width(), b.Height()), shorter = std::min(b.Width(), b.Height());
    // Both parts must be compact: 5x3 passes, 6x3 is already too long.
    if (longer >= 2 * shorter) return false;
  }
  return true;
}

void DetailMatch(SClassifier* g, _RECOGRESULT* result) {
  if (result->wCount == 0) return;
  const int32_t w = g->Width(), h = g->Height();
  const uint16_t c = result->wCodes[0];
  const bool big5 = g->Big5();
  switch (c) {
    case '-':
      // A wide dash outside bCjk mode still reaches the second test, which takes a box no more
      // than 2 wider than high for a dot.
      if (w > 20 && g->bCjk) PutFirst(result, g->G(0xD2BB, 0xA440));
      else if (w <= h + 2) PutFirst(result, '.');
      return;
    case '.':
      // The ratio serves small boxes and the difference larger ones: 4x6 passes by the first,
      // 10x13 only by the second.
      if (2 * h >= 3 * w || h >= w + 3) PutFirst(result, ',');
      return;
    case ':':
      if (IsSemiColon(g)) PutFirst(result, ';');
      return;
    case 't':
      if (g->bCjk && 10 * w >= 9 * h) PutFirst(result, g->G(0xC6DF, 0xA443));
      return;
    case '(':
    case ')':
      // Two strokes crossed by the row a third of the way down mean a double bracket.
      if (!big5 && GetCrossCount(g, h / 3, false) == 2) PutFirst(result, B(c == '(' ? 0xA1B6 : 0xA1B7));
      return;
    default: break;
  }
  struct SSwap {
    uint16_t from, to;
  };
  static constexpr SSwap kBig5Swaps[] = {{0xA2B9, 'I'}, {0xA2BD, 'V'}, {0xA2C2, 'X'}, {0xC6B5, 'i'},
                                         {0xC6B9, 'v'}, {0xC6BE, 'x'}, {0xA1D1, 'x'}, {0xA4D4, 0xA4D1}};
  static constexpr SSwap kGbSwaps[] = {{0xA2F1, 'I'}, {0xA2F5, 'V'}, {0xA2FA, 'X'}, {0xD8B2, 0xCCEC}};
  // The tables differ in length, so both become spans to give the conditional one type.
  for (const SSwap& s : big5 ? std::span<const SSwap>(kBig5Swaps) : std::span<const SSwap>(kGbSwaps))
    if (c == B(s.from)) {
      PutFirst(result, s.to < 0x100 ? s.to : B(s.to));
      return;
    }
  // 曰 and 日 by their proportions.
  const uint16_t yue = g->G(0xD4BB, 0xA4EA), ri = g->G(0xC8D5, 0xA4E9);
  // Between the two limits the read stands: at 18 wide and 20 high, 180 is not below 160 and 18 is
  // not above 20, so neither code changes.
  if (c == yue) {
    if (10 * w < 8 * h) PutFirst(result, ri);
    return;
  }
  if (c == ri) {
    if (w > h) PutFirst(result, yue);
    return;
  }
  // A double corner bracket whose middle crosses one stroke only is a
  // single one.
  struct SBracket {
    uint16_t from, to;
    bool column;
  };
  static constexpr SBracket kBig5Brackets[] = {
      {0xA179, 0xA175, false}, {0xA17A, 0xA176, false}, {0xA17B, 0xA177, true}, {0xA17C, 0xA178, true}};
  static constexpr SBracket kGbBrackets[] = {{0xA1BA, 0xA1B8, false}, {0xA1BB, 0xA1B9, false}};
  for (const SBracket& b : big5 ? std::span<const SBracket>(kBig5Brackets) : std::span<const SBracket>(kGbBrackets))
    if (c == B(b.from)) {
      // column selects the middle column instead of the middle row, so that the scan runs across
      // the bracket's parallel strokes.
      if (GetCrossCount(g, b.column ? w / 2 : h / 2, b.column) == 1) PutFirst(result, B(b.to));
      return;
    }
  if (!big5 && c == B(0xA1C0) && result->wCount >= 2) PutFirst(result, result->wCodes[1]);
}

int32_t CheckSplit(const SClassifier* g, _RECOGRESULT* result) {
  if (result->wCount == 0) return 0;
  const int32_t w = g->Width(), gap = EmptyBand(g);
  const uint16_t c = result->wCodes[0];
  const uint16_t bei = g->G(0xB1B1, 0xA55F);
  const int32_t bonus = c == bei ? 600 : 250;
  // Moves every candidate by the same amount, so their order holds except where the clamp to
  // 1..0xFFFF makes distances equal.
  const auto apply = [result](int32_t delta) {
    for (int32_t i = 0; i < result->wCount; ++i)
      result->wDistances[i] = static_cast<uint16_t>(std::clamp<int32_t>(result->wDistances[i] + delta, 1, 0xFFFF));
  };
  // The test for a positive gap matters below 8 columns, where w / 8 is 0 and an unbroken image
  // would pass.
  if (gap > 0 && gap >= w / 8) {
    bool excused;
    if (c < 0x100) excused = c == '"';
    else excused = (gap < w / 4 && g->lists->splitB.Has(c)) || g->lists->splitA.Has(c);
    if (excused) {
      apply(-bonus);
      return 0;
    }
    // The penalty grows with the gap, 6 columns adding 96; the 1 returned reports a likely split.
    apply(16 * gap);
    return 1;
  }
  if (c == g->G(0xD0C4, 0xA4DF)) apply(-bonus);
  return 0;
}

}  // namespace hanzirec
