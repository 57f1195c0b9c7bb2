// Word spaces from the gaps between the recognized characters, and the
// vertical cut that takes a merged dot or accent off a body that reads better
// without it (or gives it to a following iota).
#include "ocr/alpharec/free_deleter.h"
#include "ocr/alpharec/steps.h"
#include "ocr/alpharec/trace.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr int32_t kMaxGaps = 256;

// The classes of thin strokes: pMayNotLetter 2, or the digit 7 (and J on an
// italic line) drawn at least three times as tall as wide.
bool ThinStroke(const _BNODE* n, uint16_t majorWidth, bool italic) {
  const int32_t w = BoxWidth(n->box), h = BoxHeight(n->box);
  if (!(w < majorWidth && majorWidth < h)) return false;
  const uint16_t cls = TopClass(n);
  if (RuleOf(kRuleMayNotLetter, cls) == 2) return true;
  const bool seven = cls == ClassOfCode('7') || (italic && cls == ClassOfCode('J'));
  return seven && h > 3 * w;
}

// The lower median of the recorded gaps.
int32_t MedianGap(const uint8_t* gaps, int32_t count) {
  uint8_t sorted[kMaxGaps];
  std::copy(gaps, gaps + count, sorted);
  std::nth_element(sorted, sorted + (count - 1) / 2, sorted + count);
  return sorted[(count - 1) / 2];
}

// English's one-letter words. A lone character between two spaces is
// otherwise taken for a piece split off a word, and its narrow spaces go:
// "of a man" read "ofa man".
bool OneLetterWord(const _BNODE* n) {
  const uint16_t code = TopCode(n);
  return code == 'a' || code == 'A' || code == 'I';
}

}  // namespace

int32_t Insert_Space(_BNODE* line, _BLIST_GRR& list, uint16_t majorWidth, bool italic) {
  if (line == nullptr) return 1;
  // The Latin builds count the mean gap over the gaps alone, keep the largest
  // gap, and decide narrow gaps by their own rules (below).
  const SSpacePolicy& policy = Steps().spaces;
  const int32_t n = BoxWidth(line->box);
  if (n <= 0) return 1;
  std::unique_ptr<uint16_t, SFree> coverage(static_cast<uint16_t*>(std::calloc(static_cast<size_t>(n), sizeof(uint16_t))));
  if (coverage == nullptr) return 0;
  uint16_t* cover = coverage.get();
  int32_t characters = 0;
  for (const _BNODE* x = line->child; x != nullptr; x = x->next) {
    ++characters;
    if (x->box.left < line->box.left || x->box.right > line->box.right) continue;
    for (int32_t c = x->box.left; c < x->box.right; ++c) ++cover[c - line->box.left];
  }

  // Gaps between covered runs. A gap is kept in 8 bits; a wider one counts
  // as 255, not as its low byte.
  uint8_t gaps[kMaxGaps];
  int32_t gapCount = 0, gapSum = 0, largest = 0;
  int32_t c = 0;
  while (c < n && cover[c] == 0) ++c;
  while (c < n && gapCount < kMaxGaps) {
    while (c < n && cover[c] != 0) ++c;
    const int32_t start = c;
    while (c < n && cover[c] == 0) ++c;
    if (c >= n) break;
    const uint8_t length = static_cast<uint8_t>(std::min(c - start, 255));
    gaps[gapCount++] = length;
    gapSum += length;
    largest = std::max<int32_t>(largest, length);
  }

  const int32_t w = majorWidth;
  int32_t mean = 0;
  if (gapCount > 0) {
    int32_t divisor = gapCount;
    if (policy.meanOverCharacters && gapCount < characters && characters > 7 && n / BoxHeight(line->box) > 3 * gapCount) {
      divisor = characters - 1;
    }
    mean = gapSum / divisor;
  }
  int32_t s = (5 * mean + 1) / 3;
  if (4 * s < w) s = w / 4;
  int32_t t = s;
  // A word gap is a letter gap plus the width of a space, about half a
  // letter or more; the median gap lies among the letter gaps.
  const int32_t wordGapFloor = policy.medianWordGap && gapCount > 1 ? MedianGap(gaps, gapCount) + w / 2 : INT32_MAX;
  if (italic && 2 * gapCount <= characters) {
    s /= 2;
    if (5 * s < w) s = (w + 2) / 5;
    t = 9 * s / 8;
    if (t == s) t = s + 1;
  } else {
    // Where the gaps split into letter gaps and word gaps. The mean gap
    // counts the word gaps too, so on a line of short words ("it is", "a to",
    // "of and is you in") its 5/3 lies above the word gaps and none is seen:
    // the Latin builds split at the word-gap floor when that is lower.
    const int32_t split = std::min(s, wordGapFloor);
    int32_t smallSum = 0, smallCount = 0, largeSum = 0, largeCount = 0;
    for (int32_t i = 0; i < gapCount; ++i) {
      if (gaps[i] <= split) {
        smallSum += gaps[i];
        ++smallCount;
      } else if (gaps[i] <= 3 * s) {
        largeSum += gaps[i];
        ++largeCount;
      }
    }
    if (smallCount > 0 && largeCount > 0) {
      const int32_t m1 = smallSum / smallCount + 1;
      const int32_t m2 = largeSum / largeCount;
      const int32_t mid = (m1 + m2) / 2;
      s = mid > 3 * m1 ? 3 * m1 : std::max({mid, m1 + 3, 3 * m1 / 2});
      t = largeCount >= 2 ? (m1 + 2 * m2) / 3 + 1 : 3 * m1;
      // The Latin builds widen t to half the major width only when most
      // characters are followed by a gap, the mean gap is above a twelfth of
      // the major width and no gap is more than 2.4 times the mean.
      const bool half = policy.evenGapsForHalfWidth ? 2 * t < w && w < 12 * mean && characters < 2 * gapCount && 5 * largest < 12 * mean
                              : w > 2 * t;
      if (half) {
        t = w / 2;
      } else if (t < 2 * m1) {
        t = 2 * m1;
      } else if (t > 4 * m1) {
        t = 4 * m1;
      }
    }
  }

  TraceDecision("space-limits\tgaps=%d characters=%d mean=%d largest=%d\ts=%d t=%d major=%d", gapCount, characters,
                mean, largest, s, t, w);

  int32_t r = 0, q = 0, maxRight = 0;
  _BNODE* space = nullptr;
  for (_BNODE* x = line->child; x != nullptr; x = x->next) {
    ++r;
    _BNODE* p = x->prev;
    if (p == nullptr) continue;
    maxRight = std::max<int32_t>(maxRight, p->box.right);
    const int32_t gap = std::max(0, x->box.left - maxRight);
    if (RuleOf(kRuleMayNotLetter, TopClass(x)) != 0) ++q;
    int32_t limit = s;
    if (policy.tallLineLimit && !italic && BoxHeight(line->box) > 49 && gap <= 14 && 3 * gap < BoxWidth(p->box) && gap < t) {
      limit = t;
    }
    if (gap <= limit) continue;
    // A gap past the split of letter and word gaps is a word gap also
    // beside a thin stroke: "final office" kept its space after the l.
    const bool wordGap = gap > wordGapFloor;
    const bool f1 = !wordGap && ThinStroke(p, majorWidth, italic) &&
                    (RuleOf(kRuleMayNotLetter, TopClass(x)) != 0 || (TopScore(x) > 1900 && q >= r / 2));
    const bool f2 = !wordGap && ThinStroke(x, majorWidth, italic) &&
                    (RuleOf(kRuleMayNotLetter, TopClass(p)) != 0 || (TopScore(p) > 2100 && q >= r / 2));
    const bool word = policy.oneLetterWords && OneLetterWord(p) && (p->prev == nullptr || p->prev->blank != 0);
    bool insert = gap > t;
    if (!insert) {
      // The last character takes a narrow space only as a one-letter word
      // ("out of a").
      insert = (r > 1 || word || (space != nullptr && gap > BoxWidth(space->box))) &&
               (x->next != nullptr || (policy.oneLetterWords && OneLetterWord(x)) ||
                (policy.lastCharacterByMeanGap && 5 * gap >= 14 * mean));
      if (!policy.thinStrokeBesideCapital) {
        insert = insert && !f1 && !f2;
      } else {
        // A thin stroke beside a capital still takes a gap well past the
        // middle of s and t; on lines of wide characters a narrow gap must
        // reach 7/12 of t, and after a line's first character half the
        // major width.
        const bool wideGap = 2 * gap > s + t;
        insert = insert && (!f1 || (CategoryOf(TopClass(x)) == 5 && wideGap)) &&
                 (!f2 || (CategoryOf(TopClass(p)) == 5 && wideGap));
        if (w > 39) insert = insert && 12 * gap >= 7 * t && (p->prev != nullptr || gap >= w / 2 || word);
      }
    }
    TraceDecision("space\t%02x %02x\tgap=%d f1=%d f2=%d r=%d\t%s", TopCode(p), TopCode(x), gap, f1, f2, r,
                  insert ? "space" : "none");
    // A space needs at least one column between its neighbours.
    if (!insert || x->box.left - 1 < p->box.right + 1) continue;
    const MYRECT box{static_cast<int16_t>(p->box.right + 1), x->box.top, static_cast<int16_t>(x->box.left - 1),
                     x->box.bottom};
    _BNODE* node = list.RequestCharacter(line, p, x, box);
    if (node == nullptr) return 1;
    node->blank = 1;
    node->recogValue = 1;
    if (policy.bareSpaceNodes) {
      // The Latin builds' space: ten candidate classes 0 without a count,
      // distances 0x1010, no layout and no image.
      node->result.count = 0;
      for (int32_t i = 0; i < kMaxCandidates; ++i) {
        node->result.codes[i] = 0;
        node->result.scores[i] = 0x1010;
      }
      node->layoutAttr = 0;
      if (space != nullptr && r <= 1 && BoxWidth(space->box) <= t && !word) list.ReturnCharacter(space);
      space = node;
      r = 0;
      q = 0;
      continue;
    }
    node->result.count = 1;
    node->result.codes[0] = 0x20;
    node->result.scores[0] = 1;
    const size_t area = static_cast<size_t>(box.Area());
    node->image = static_cast<uint8_t*>(std::malloc(area));
    if (node->image == nullptr) return 0;
    std::memset(node->image, 0, area);
    if (space != nullptr && r <= 1 && BoxWidth(space->box) <= t) list.ReturnCharacter(space);
    space = node;
    r = 0;
    q = 0;
  }
  return 1;
}

void X_Shrink(uint8_t* image, MYRECT& box) {
  if (image == nullptr) return;
  const int32_t w = BoxWidth(box), h = BoxHeight(box);
  int32_t first = w, last = -1;
  for (int32_t r = 0; r < h; ++r) {
    const uint8_t* row = image + static_cast<size_t>(r) * static_cast<size_t>(w);
    for (int32_t x = 0; x < w; ++x) {
      if (row[x] != 0) continue;
      first = std::min(first, x);
      last = std::max(last, x);
    }
  }
  if (last < 0 || first == last || (first == 0 && last == w - 1)) return;
  const int32_t nw = last - first + 1;
  for (int32_t r = 0; r < h; ++r) {
    std::memmove(image + static_cast<size_t>(r) * static_cast<size_t>(nw),
                 image + static_cast<size_t>(r) * static_cast<size_t>(w) + first, static_cast<size_t>(nw));
  }
  std::memset(image + static_cast<size_t>(h) * static_cast<size_t>(nw), 255,
              static_cast<size_t>(h) * static_cast<size_t>(w - nw));
  box.left = static_cast<int16_t>(box.left + first);
  box.right = static_cast<int16_t>(box.left + nw - 1);
}

void VerticalCut_grr(_OCRENGINE* engine, _BNODE* line, uint16_t majorWidth, uint16_t majorHeight,
                     const uint16_t* valid, int16_t flags, bool italic) {
  if (engine == nullptr || line == nullptr) return;
  // The Latin builds keep only the body: no style tables, no iota to give the
  // piece to, and the body is read as cut, without narrowing.
  const bool bodyOnly = Steps().verticalCut.bodyOnly;
  const uint16_t classI = ClassOfCode('i'), classJ = ClassOfCode('j');
  const uint16_t classColon = ClassOfCode(':'), classSemicolon = ClassOfCode(';');
  for (_BNODE* node = line->child; node != nullptr; node = node->next) {
    if (node->blank != 0 || node->mergedInside == 0 || TopScore(node) <= 1900 || node->image == nullptr) continue;
    const uint16_t cls = TopClass(node);
    // A wide i or j on an italic line that reads fairly is a slanted
    // letter, not a body with a mark: the rest of the line is left alone.
    if (bodyOnly && italic && 3 * BoxWidth(node->box) > 2 * majorWidth && (cls == classI || cls == classJ) &&
        TopScore(node) < 2100) {
      return;
    }
    if (3 * BoxWidth(node->box) <= 2 * majorWidth &&
        (cls == classI || cls == classJ || cls == classColon || cls == classSemicolon)) {
      continue;
    }
    const uint32_t markedRatio = Steps().verticalCut.markedLetterInkRatio;
    if (!bodyOnly && markedRatio == 0 && RuleOf(kRuleEuropeijStyle, cls) != 0) continue;
    const int32_t w = BoxWidth(node->box), h = BoxHeight(node->box);
    auto rowHasInk = [&](int32_t r) {
      const uint8_t* row = node->image + static_cast<size_t>(r) * static_cast<size_t>(w);
      return std::find(row, row + w, static_cast<uint8_t>(0)) != row + w;
    };
    int32_t e1 = 0;
    while (e1 < h && rowHasInk(e1)) ++e1;
    if (e1 == 0 || e1 >= h - 1) continue;  // no empty row below the top
    int32_t e2 = e1 + 1;
    while (e2 < h && !rowHasInk(e2)) ++e2;
    if (e2 >= h) e2 = e1 + 1;
    if (e2 >= h) continue;

    const int32_t lowerRows = e1, upperRows = h - e2;
    MYRECT lowerBox = node->box, upperBox = node->box;
    lowerBox.top = static_cast<int16_t>(node->box.bottom + e1 - 1);
    upperBox.bottom = static_cast<int16_t>(node->box.bottom + e2);
    std::unique_ptr<uint8_t, SFree> lower(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * lowerRows)));
    std::unique_ptr<uint8_t, SFree> upper(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * upperRows)));
    if (lower == nullptr || upper == nullptr) return;
    std::memcpy(lower.get(), node->image, static_cast<size_t>(w) * lowerRows);
    std::memcpy(upper.get(), node->image + static_cast<size_t>(w) * e2, static_cast<size_t>(w) * upperRows);
    const bool bodyLower = lowerRows > upperRows + 1;
    std::unique_ptr<uint8_t, SFree>& body = bodyLower ? lower : upper;
    std::unique_ptr<uint8_t, SFree>& piece = bodyLower ? upper : lower;
    MYRECT bodyBox = bodyLower ? lowerBox : upperBox;
    MYRECT pieceBox = bodyLower ? upperBox : lowerBox;
    const uint32_t k = CountInk(body.get(), BoxWidth(bodyBox), BoxHeight(bodyBox));

    if (!bodyOnly && cls > 94 && RuleOf(kRuleGrijStyle, cls) != 0) continue;
    if (!bodyOnly && markedRatio != 0 && cls > 94 && RuleOf(kRuleEuropeijStyle, cls) != 0 &&
        k < markedRatio * CountInk(piece.get(), BoxWidth(pieceBox), BoxHeight(pieceBox))) {
      continue;
    }

    _BNODE* next = node->next;
    const uint16_t nextCode = next != nullptr ? TopCode(next) : 0;
    if (!bodyOnly && Steps().verticalCut.markToNextIota && next != nullptr && next->image != nullptr &&
        (nextCode == 'i' || nextCode == 0xDF)) {
      X_Shrink(piece.get(), pieceBox);
      if (2 * (next->box.left - pieceBox.right) < BoxWidth(next->box) && std::abs(next->box.top - pieceBox.top) <= 2) {
        MYRECT joinedBox{};
        std::unique_ptr<uint8_t, SFree> joined(MergeTwoImg_grr(joinedBox, pieceBox, next->box, piece.get(), next->image));
        _RECOGRESULT result{};
        if (joined != nullptr && OCR_Char2_grr(engine, joined.get(), joinedBox, result, majorWidth, majorHeight, valid,
                                               flags) == 1 &&
            result.count > 0 && (result.classes[0] == ClassOfCode(0xDA) || result.classes[0] == ClassOfCode(0xFA))) {
          std::free(next->image);
          next->image = joined.release();
          next->box = joinedBox;
          next->result.count = result.count;
          for (int32_t i = 0; i < kMaxCandidates; ++i) {
            next->result.codes[i] = result.classes[i];
            next->result.scores[i] = result.distances[i];
          }
          next->recogValue = result.flag;
          next->recognized = 1;
          next->layoutAttr = DetermineLayoutAttr_grr(joinedBox, next->prev, next->next, engine->refLines,
                                                     engine->majorWidth, engine->majorHeight, false);
          next->layoutLevel = next->layoutAttr != 0 ? 64 : 0;
          next->pixelCount = CountInk(next->image, BoxWidth(joinedBox), BoxHeight(joinedBox));
        }
      }
    }
    piece.reset();

    if (4 * static_cast<uint64_t>(node->pixelCount) > 5 * static_cast<uint64_t>(k)) return;
    if (!bodyOnly && Steps().verticalCut.shrinkBody) X_Shrink(body.get(), bodyBox);
    _RECOGRESULT result{};
    if (OCR_Char2_grr(engine, body.get(), bodyBox, result, majorWidth, majorHeight, valid, flags) == 0) return;
    const uint16_t layout = DetermineLayoutAttr_grr(bodyBox, node->prev, node->next, engine->refLines, majorWidth,
                                                    majorHeight, false);
    const uint16_t cost = GetCostLayoutFit_grr(result.classes, result.distances, result.count, layout);
    if (cost >= TopScore(node)) continue;
    std::free(node->image);
    node->image = body.release();
    node->box = bodyBox;
    node->result.count = result.count;
    for (int32_t i = 0; i < kMaxCandidates; ++i) {
      node->result.codes[i] = result.classes[i];
      node->result.scores[i] = result.distances[i];
    }
    node->recogValue = result.flag;
    node->pixelCount = k;
    node->layoutAttr = layout;
    ReSortByLayoutInfo_grr(engine, node);
  }
}
