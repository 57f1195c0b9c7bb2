// The Japanese merge rules of the final check beside the shared ones:
// three strokes of one character, the last pieces of a vertical line,
// half-width pieces that read as nothing sensible, runs of unreadable
// entries in vertical lines, and the operations offered without a caller.

#include "ocr/kanjirec/classifier.h"
#include "ocr/kanjirec/rules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kanjirec {

namespace {

using cjkcore::CodeAt;
using cjkcore::IsSingle;
using cjkcore::Record;
using cjkcore::SRuleLine;
using cjkcore::WidthAt;
using pixeltools::_MYRECT;

int32_t EntryHeight(const SRuleLine& l, int32_t pos) { return BoxHeight(Record(l, pos).rect); }
const _MYRECT& EntryBox(const SRuleLine& l, int32_t pos) { return Record(l, pos).rect; }

// Rows count upward, so top is the larger value and the union takes the greatest top and the least
// bottom. wRectExtra stays that of the first entry.
_MYRECT Spanning(const SRuleLine& l, int32_t first, int32_t last) {
  _MYRECT u = EntryBox(l, first);
  for (int32_t k = first + 1; k <= last; ++k) {
    const _MYRECT& b = EntryBox(l, k);
    u.left = std::min(u.left, b.left);
    u.right = std::max(u.right, b.right);
    u.top = std::max(u.top, b.top);
    u.bottom = std::min(u.bottom, b.bottom);
  }
  return u;
}

// Zero is kept out because callers also ask for codes one step beyond either end of a run, where
// there may be no entry.
bool HalfCode(uint16_t c) { return c != 0 && c < 0x100; }

}  // namespace

// Tries to read three neighbouring strokes as one character. Either all three are single blocks
// whose shape bits and heights fit, or the middle one must stick out above and below both others.
// The union is recognized at most once and enters the path only if its reading is close enough.
void MergeSpecVerCode(ParamStruct* p) {
  CJapaneseRules policy(p);
  const SRuleLine l = RuleLine(p);
  const int32_t n = p->nBlock, v = p->nOrient + 4 * p->nRotated;
  const auto shape = [&](int32_t pos) { return p->pBlkShape[cjkcore::FirstBlock(l, pos)]; };
  for (int32_t i = 0; i < p->nOut - 2; ++i) {
    const int32_t a = i, b = i + 1, c = i + 2;
    _MYRECT middle{}, right{};
    int32_t merged = 0;
    bool straight = false;
    if (IsSingle(l, a) && IsSingle(l, b) && IsSingle(l, c) && (shape(a) & 3) != 0 && (shape(b) & 1) != 0 &&
        (shape(c) & 1) != 0) {
      middle = EntryBox(l, b), right = EntryBox(l, c), merged = 3;
      // Only the unrotated orientations 1 and 3 compare heights: the stroke that is last in
      // reading order may be at most 4 rows shorter than the middle one. Other orientations pass
      // on the shape bits alone.
      straight = !(v == 1 || v == 3) || (v == 3 && EntryHeight(l, a) + 4 >= EntryHeight(l, b)) ||
                 (v == 1 && EntryHeight(l, c) + 4 >= EntryHeight(l, b));
    }
    if (!straight) {
      if (IsSingle(l, b) && (shape(b) & 3) != 0 && IsSingle(l, c)) {
        // The second and third stroke are two entries here, so three path positions are replaced
        // in the end.
        middle = EntryBox(l, b), right = EntryBox(l, c), merged = 3;
      } else if (p->pOut[b] >= n && p->pOut[b] < 2 * n) {
        // Records n to 2n-1 cover two blocks each. Both remaining strokes then sit in entry b,
        // their boxes come from its two block records, and only two path positions are replaced.
        const int32_t s = cjkcore::FirstBlock(l, b);
        middle = p->pRecog[s].rect, right = p->pRecog[s + 1].rect, merged = 2;
      } else {
        continue;
      }
      // The middle stroke must pass both neighbours at each end by more than an eighth of its
      // height. With rows 0 to 79 the margin is 10, so the neighbours must stay within rows 11 to
      // 68.
      const int32_t q = BoxHeight(middle) / 8;
      const _MYRECT& ba = EntryBox(l, a);
      if (!(middle.top - q > ba.top && middle.top - q > right.top && middle.bottom + q < ba.bottom &&
            middle.bottom + q < right.bottom))
        continue;
    }
    _MYRECT u = EntryBox(l, a);
    u.right = right.right;
    u.top = std::max({u.top, middle.top, right.top});
    u.bottom = std::min({u.bottom, middle.bottom, right.bottom});
    // A union at least 1.2 times as wide as high is no single character: 36 by 30 is dropped, 35
    // by 30 goes on.
    if (BoxWidth(u) > BoxHeight(u) && 10 * BoxWidth(u) >= 12 * BoxHeight(u)) continue;
    // Records are grouped by run length, n to a group, so adding 2n keeps the first block and
    // lengthens the run by two. With n = 10, block 3 leads to record 23, blocks 3 to 5. Runs of
    // more than six blocks have no record.
    const int32_t target = p->pOut[a] + 2 * n;
    if (target >= 6 * n) continue;
    // State 2 marks a recognized record. Its box and reading are reused, which also spares a
    // second recognition when the path stays unchanged.
    if (p->pState[target] < 2) {
      u.wRectExtra = EntryBox(l, a).wRectExtra;
      p->pRecog[target].rect = u;
      RecogBlock(p, &p->pRecog[target], static_cast<int32_t>(std::trunc(p->fCharSize)), 0, 1);
      p->pState[target] = 2;
    }
    if (p->pRecog[target].result.wDistances[0] < 2000)
      cjkcore::Splice(l, a, a + merged - 1, {static_cast<int16_t>(target)});
  }
}

// Looks only at the last two entries of a line with more than seven. Both must be taller than
// wide, nearly touch, and together fit one kanji width with 4 columns to spare.
void MergeSpecCode(ParamStruct* p) {
  if (p->nRotated != 0 || p->nOrient != 1 || p->nOut <= 7 || p->nKanjiWidth == 0) return;
  const SRuleLine l = RuleLine(p);
  const int32_t a = p->nOut - 2, b = p->nOut - 1;
  const _MYRECT &ra = EntryBox(l, a), &rb = EntryBox(l, b);
  if (rb.left - ra.right < 3 && WidthAt(l, a) < EntryHeight(l, a) && WidthAt(l, b) < EntryHeight(l, b) &&
      rb.right - ra.left + 1 < p->nKanjiWidth + 5)
    MergeBlock(p, static_cast<int16_t>(a), static_cast<int16_t>(b), 0);
}

void MergeIllegalBlock(ParamStruct* p) {
  if (p->nOrient != 0 || p->nRotated != 0 || p->nKanjiWidth == 0) return;
  CJapaneseRules policy(p);
  const SRuleLine l = RuleLine(p);
  const int32_t width = p->nKanjiWidth, height = p->nKanjiHeight;
  for (int32_t i = 0; i < p->nOut; ++i) {
    const uint16_t c = CodeAt(l, i);
    if (!HalfCode(c) || WidthAt(l, i) >= width) continue;
    // A reading with a distance above 2000 is suspect by itself. A closer one is taken up only if
    // it is a symbol in an unlikely place, such as '#' before another '#' or '#', 'a', '#';
    // doubled '.', '?' and '!' are accepted as they stand.
    if (cjkcore::DistAt(l, i) <= 2000) {
      const uint16_t c1 = CodeAt(l, i + 1), c2 = CodeAt(l, i + 2);
      bool odd = false;
      if (isSymbol(c)) {
        odd = ((c == '[' || c == '{') && HalfCode(c1) && c2 >= 0x100) ||
              (isSymbol(c1) && !(c == c1 && (c == '.' || c == '?' || c == '!')) && c1 != '(' && c != ')') ||
              ((c1 == 0 || (HalfCode(c1) && !isSymbol(c1))) && isSymbol(c2) && c2 != ')');
      }
      if (!odd) continue;
    }
    int32_t first = i, last = i;
    // The leftward search measures up to entry i and allows exactly one kanji width; the rightward
    // one measures from the new first entry and allows 4 columns more.
    while (first - 1 >= 0 && HalfCode(CodeAt(l, first - 1)) && EntryBox(l, i).right - EntryBox(l, first - 1).left <= width)
      --first;
    while (last + 1 < p->nOut && HalfCode(CodeAt(l, last + 1)) &&
           EntryBox(l, last + 1).right - EntryBox(l, first).left <= width + 4)
      ++last;
    if (first == last) {
      // With no half-width partner the left neighbour is tried whatever its code, provided the
      // pair fits a kanji cell with small slack. The first entry has no such neighbour.
      if (i == 0) continue;
      const _MYRECT u = Spanning(l, i - 1, i);
      if (!(EntryBox(l, i).right - EntryBox(l, i - 1).left < width + 3 && u.top - u.bottom < height + 3)) continue;
      first = i - 1;
    }
    // The run is read before MergeBlock is called, so the reading can still turn the merge down.
    const int32_t record = RecogMergeBlock(p, static_cast<int16_t>(first), static_cast<int16_t>(last), 0);
    if (record < 0) continue;
    const _RECOGRESULT& m = p->pRecog[record].result;
    const uint16_t mc = m.wCodes[0];
    // These readings also come from two separate marks, so a pair with more than 7 between its
    // facing edges is left apart.
    if ((mc == '/' || mc == 0x6D83 || mc == 0x7681) && last == first + 1 &&
        EntryBox(l, last).left - EntryBox(l, first).right > 7)
      continue;
    // A poor reading that starts with ')' suggests the bracket was swallowed. The bracket keeps
    // its entry and only what follows is read and, if it has two or more entries, merged.
    if ((mc == 0xB582 || mc == 'L') && m.wDistances[0] > 2000 && CodeAt(l, first) == ')' && last > first) {
      const int32_t rest = RecogMergeBlock(p, static_cast<int16_t>(first + 1), static_cast<int16_t>(last), 0);
      if (rest < 0) continue;
      RECT_RECOG_RESULT& r = p->pRecog[rest];
      const _MYRECT& bracket = EntryBox(l, first);
      if (BoxWidth(r.rect) < p->fCharSize / 2 && BoxHeight(r.rect) < p->fCharSize / 2 &&
          2 * r.rect.bottom < bracket.top + bracket.bottom && r.result.wDistances[0] > 2000)
        InsertCand(&r.result, 0x4281, 0);
      if (last > first + 1) MergeBlock(p, static_cast<int16_t>(first + 1), static_cast<int16_t>(last), 0);
      continue;
    }
    MergeBlock(p, static_cast<int16_t>(first), static_cast<int16_t>(last), 0);
  }
}

// Collects runs of two or more entries that IsLegalChar refuses and hands each to RecutRun. A
// half-width code next to the run excludes it.
void MergeContinueVerBlock(ParamStruct* p) {
  if (p->nKanjiWidth == 0) return;
  CJapaneseRules policy(p);
  const SRuleLine l = RuleLine(p);
  const int32_t vertical = p->nRotated == 0 && (p->nOrient == 1 || p->nOrient == 3) ? 1 : 0;
  int32_t open = -1;
  for (int32_t i = 0; i <= p->nOut; ++i) {
    // The position past the end counts as legal, so a run reaching the end of the path is closed
    // too.
    const bool legal = i == p->nOut || IsLegalChar(p->pRecog, p->pOut[i], p->nKanjiWidth, p->nBlock, vertical);
    if (!legal) {
      if (open < 0) open = i;
      continue;
    }
    if (open < 0) continue;
    int32_t a = open, b = i - 1;
    open = -1;
    if (b - a + 1 < 2 || HalfCode(CodeAt(l, a - 1)) || HalfCode(CodeAt(l, b + 1))) continue;
    // A dot at either end of the run is not part of it.
    if (CodeAt(l, a) == '.') {
      const _MYRECT &ra = EntryBox(l, a), &rf = EntryBox(l, a + 1);
      // The dot must lie inside its neighbour's height by a quarter at each end: beside rows 0 to
      // 39 it may cover rows 10 to 29 at most.
      const int32_t q = BoxHeight(rf) / 4;
      if (EntryHeight(l, a) > 4 && rf.left > ra.right + 3 && ra.top <= rf.top - q && ra.bottom >= rf.bottom + q) ++a;
    }
    if (CodeAt(l, b) == '.' && b > a) {
      const _MYRECT &rb = EntryBox(l, b), &rf = EntryBox(l, b - 1);
      const int32_t q = BoxHeight(rf) / 4;
      if (EntryHeight(l, b) > 4 && rb.left > rf.right + 3 && rb.top <= rf.top - q && rb.bottom >= rf.bottom + q) {
        --b;
        // i moves with b so that it remains b + 1, which the correction after the recut relies on.
        --i;
      }
    }
    if (b < a) continue;
    i -= cjkcore::RecutRun(l, policy, a, b);
  }
}

// Merges the whole path into one entry when neither the line box nor the union of the entries is
// wider than 1.2 times its height.
void MergeOneChar(ParamStruct* p) {
  if (p->pLine == nullptr || p->nOut <= 1) return;
  const SRuleLine l = RuleLine(p);
  const _MYRECT& line = p->pLine->rect;
  const _MYRECT u = Spanning(l, 0, p->nOut - 1);
  if (10 * BoxWidth(line) <= 12 * BoxHeight(line) && 10 * BoxWidth(u) <= 12 * BoxHeight(u))
    MergeBlock(p, 0, static_cast<int16_t>(p->nOut - 1), 0);
}

void MergeName(ParamStruct* p) {
  const int32_t width = p->nKanjiWidth;
  if (width < 60 || p->nOut > 4) return;
  const SRuleLine l = RuleLine(p);
  for (int32_t i = 0; i < p->nOut; ++i) {
    if (3 * WidthAt(l, i) >= 2 * width) continue;
    int32_t j = i + 1;
    while (j < p->nOut && EntryBox(l, j).right - EntryBox(l, i).left <= width) ++j;
    // j now stands on the first entry that exceeds the width, or on the last one. It is given up
    // only if wider than two thirds of a kanji: at width 60, a 41-column entry is dropped and a
    // 40-column one stays in the group.
    if (j >= p->nOut) j = p->nOut - 1;
    if (2 * width < 3 * WidthAt(l, j)) --j;
    if (j <= i) continue;
    bool half = true;
    for (int32_t k = i; k <= j; ++k) half = half && HalfCode(CodeAt(l, k));
    if (!half) continue;
    const int32_t record = RecogMergeBlock(p, static_cast<int16_t>(i), static_cast<int16_t>(j), 0);
    // The merged box must be higher than three quarters of a kanji, over 45 rows for a height of
    // 60. The code just read is handed on to the merge.
    if (record >= 0 && 4 * BoxHeight(p->pRecog[record].rect) > 3 * p->nKanjiHeight)
      MergeBlock(p, static_cast<int16_t>(i), static_cast<int16_t>(j), p->pRecog[record].result.wCodes[0]);
  }
}

}  // namespace kanjirec
