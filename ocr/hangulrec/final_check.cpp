// The final rules of the Korean line reader over the final order: bracket
// pairs, the size estimates of the recognized line, syllables completed by
// a following stroke or dash, and code sequences that make one character.
// The rules shared with the other CJK readers come from SSharedRules.

#include "ocr/hangulrec/line.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace hangulrec {

#include "ocr/hangulrec/syllable_tables.inc"

namespace {

using pixeltools::_MYRECT;

// Letters of full height (8) and of x-height (2), 'A' to 'Z' and 'a' to 'z'.
constexpr uint8_t kAttrUpperEngEH[26] = {8, 8, 0, 8, 8, 8, 8, 8, 0, 8, 8, 0, 8, 8, 0, 8, 32, 8, 0, 8, 0, 0, 0, 0, 8, 0};
// Letters whose two cases share a shape, such as C, O, S and V, hold 0 in both tables, so the size
// estimates take nothing from them. EstAvgSizeByRecogResult tests for 8 and 2 alone; a letter with
// another value adds no sample.
constexpr uint8_t kAttrLowerEngEH[26] = {2, 8, 0, 8, 2, 8, 16, 8, 0, 32, 8, 0, 2, 2, 0, 8, 8, 2, 0, 4, 0, 0, 0, 0, 8, 0};

const RECT_RECOG_RESULT& Entry(const ParamStruct* p, int32_t e) { return p->pRecog[p->pOut[e]]; }
// Gives 0 outside the path, so callers may look at entry i - 1 or i + 1 without a range test of
// their own.
uint16_t CodeAt(const ParamStruct* p, int32_t e) { return e < 0 || e >= p->nOut ? 0 : FirstCode(Entry(p, e)); }
// Unlike CodeAt this has no range test: e must be a valid entry. Lower is better, and a slot
// without readings gets 0xFFFF, which fails every "good enough" test and passes every "badly read"
// one.
uint16_t DistanceAt(const ParamStruct* p, int32_t e) {
  const RECT_RECOG_RESULT& r = Entry(p, e);
  return r.result.wCount > 0 ? r.result.wDistances[0] : 0xFFFF;
}
// Inverts the slot formula level * n + first block: with n = 20, slot 43 has level 2 and first
// block 3, so its last block is 5.
int32_t LastBlock(const ParamStruct* p, int32_t e) { return FirstBlock(p, p->pOut[e]) + Level(p, p->pOut[e]); }

// Entries i..j merged by the shared rule; -1 when it is not linked in.
int32_t Merge(ParamStruct* p, int32_t i, int32_t j, uint16_t code) {
  if (p->shared == nullptr || !p->shared->mergeBlock) return -1;
  return p->shared->mergeBlock(p, i, j, code);
}
// Without the shared rule the answer is 0, which SearchSplit takes as "did not split" and moves
// on.
int32_t Split(ParamStruct* p, int32_t i, uint16_t code, uint16_t mask) {
  if (p->shared == nullptr || !p->shared->splitBlockTest) return 0;
  return p->shared->splitBlockTest(p, i, code, mask);
}
void Run(ParamStruct* p, const std::function<void(ParamStruct*)> SSharedRules::*rule, const char* name) {
  if (p->shared != nullptr && p->shared->*rule) {
    (p->shared->*rule)(p);
    Trace("final: %s, %d entries", name, p->nOut);
  }
}

// Searches entries from..to backwards for a slot of up to maxLevel + 1
// blocks that splits with code.
bool SearchSplit(ParamStruct* p, int32_t from, int32_t to, uint16_t code, int32_t maxLevel) {
  // Going backwards tries the entry nearest the upper end first, and the first success ends the
  // search, so one call splits at most one slot.
  for (int32_t e = to; e >= from && e >= 0; --e) {
    if (e >= p->nOut) continue;
    const int32_t level = Level(p, p->pOut[e]);
    const uint16_t c = CodeAt(p, e);
    // A single block has nothing to split. The round o, 0 and O are passed over as well:
    // BraceCheck itself joins an adjacent bracket pair into 0, and splitting here would work
    // against that.
    if (level < 1 || level > maxLevel || c == 0x6F || c == 0x30 || c == 0x4F) continue;
    if (Split(p, e, code, 15) == 1) return true;
  }
  return false;
}

}  // namespace

// Despite its name this returns the mapped code, with 0 for "no match". It is a binary search, so
// the rows must ascend by their first column; a count of 0 returns 0 at once.
uint16_t IsV1MergeSet(uint16_t key, const uint16_t (*table)[2], int32_t count) {
  int32_t lo = 0, hi = count - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    if (table[mid][0] == key) return table[mid][1];
    if (table[mid][0] < key) lo = mid + 1;
    else hi = mid - 1;
  }
  return 0;
}

// Key and result both have their two bytes exchanged relative to the codes in the slots, so
// callers apply Swap on the way in and again on the way out. 215 must equal the number of rows.
uint16_t IsMinusMergeSet(uint16_t key) { return IsV1MergeSet(key, MinusMergeSet, 215); }

// One pass remembers the pending opening bracket and the last closing one. A bracket left without
// a partner suggests that the partner was swallowed by a neighbouring slot, so the entries where
// it could stand are searched for a slot that splits into it.
void BraceCheck(ParamStruct* p) {
  // The vertical brackets are not classes of the model: that branch only
  // fires on codes a caller forced.
  const bool vertical = p->nOrient == 1 && p->nRotated == 0;
  const uint16_t open = vertical ? 0xD2A1 : 0x28, close = vertical ? 0xD3A1 : 0x29;
  int32_t lastOpen = -1, lastClose = -1;
  for (int32_t e = 0; e < p->nOut; ++e) {
    const uint16_t c = CodeAt(p, e);
    if (c == open && CodeAt(p, e + 1) == close) {
      if (Merge(p, e, e + 1, 0x30) >= 0) Trace("final: brackets %d and %d read as 0", e, e + 1);
      continue;
    }
    if (c == open) {
      // A second opening bracket before any closing one: in "( A ( B )" the search for the missing
      // closer covers the entry A.
      if (lastOpen >= 0) SearchSplit(p, lastOpen + 1, e - 1, close, 1);
      lastOpen = e;
    } else if (c == close) {
      // A closer with nothing pending looks for its opener after the previous closer, so the
      // search does not reach into an earlier pair.
      if (lastOpen < 0) SearchSplit(p, lastClose + 1, e - 1, open, 1);
      else lastOpen = -1;
      lastClose = e;
    }
  }
  // The line ended with a bracket still open. This last search accepts slots of up to three
  // blocks, where the two above stop at two.
  if (lastOpen >= 0) SearchSplit(p, lastOpen + 1, p->nOut - 1, close, 2);
}

// Sorts well-read entries into digits (A), one-block Hangul (B), Hangul of several blocks (C),
// full-height Latin (D) and x-height Latin (E), then averages each group. MergeContinueVerBlock
// depends on the Hangul width set here and does nothing while it is 0.
void EstAvgSizeByRecogResult(ParamStruct* p) {
  const int32_t R = static_cast<int32_t>(p->fCharSize);
  const int32_t lineHeight = BoxH(p->pLine->rect);
  const bool vertical = (p->nOrient == 1 || p->nOrient == 3) && p->nRotated == 0;
  std::vector<int16_t> hA, wA, hB, wB, hC, wC, hD, wD, hE, wE;
  for (int32_t e = 0; e < p->nOut; ++e) {
    const RECT_RECOG_RESULT& r = Entry(p, e);
    const uint16_t c = FirstCode(r);
    const int32_t w = BoxW(r.rect), h = BoxH(r.rect);
    if (DistanceAt(p, e) >= kGoodDistance || c == 0 || c == 0x31 || c == 0x6C || c == 0x49) continue;
    // With a character size of 40 and a line height of 36 the limit is min(20, 18) = 18, so a box
    // 17 high is dropped.
    if (h < std::min(R / 2, lineHeight / 2)) continue;
    // Drops extreme proportions. In horizontal text a box 20 wide must be 11 to 59 high; in
    // unrotated vertical text the limits turn round and it must be 7 to 39 high.
    if (vertical ? !(w < 3 * h && 10 * h < 20 * w) : !(h < 3 * w && 10 * w < 20 * h)) continue;
    const auto add = [&](std::vector<int16_t>& hs, std::vector<int16_t>& ws) {
      hs.push_back(static_cast<int16_t>(h));
      ws.push_back(static_cast<int16_t>(w));
    };
    if (IsKsc(c) && !IsQuote(c)) add(Level(p, p->pOut[e]) == 0 ? hB : hC, Level(p, p->pOut[e]) == 0 ? wB : wC);
    else if ((c >= '2' && c <= '9') || (c == '0' && 10 * h >= 15 * w)) add(hA, wA);
    else if ((c >= 'A' && c <= 'Z' && kAttrUpperEngEH[c - 'A'] == 8) || (c >= 'a' && c <= 'z' && kAttrLowerEngEH[c - 'a'] == 8))
      add(hD, wD);
    else if (c >= 'a' && c <= 'z' && kAttrLowerEngEH[c - 'a'] == 2) add(hE, wE);
  }
  const auto avg = [](const std::vector<int16_t>& v, int32_t gapMode) {
    float first = 0, second = 0;
    cjkcore::GetAvg(v.data(), static_cast<int32_t>(v.size()), first, second, gapMode);
    return static_cast<int32_t>(first);
  };
  p->nNumHeight = static_cast<uint16_t>(avg(hA, 1));
  p->nNumWidth = static_cast<uint16_t>(avg(wA, 0));
  int32_t heightB = avg(hB, 1), widthB = avg(wB, 0);
  const int32_t heightC = avg(hC, 1), widthC = avg(wC, 0);
  // 15 percent of the width but at least 5: a width of 40 gives 6, a width of 20 gives 5.
  const int32_t margin = 15 * widthB > 499 ? 15 * widthB / 100 : 5;
  // One-block syllables are the first choice, but give way to the assembled ones when there are
  // none, when they are tall and narrow as parts of syllables are, or when the assembled ones are
  // slightly wider. For B 30 wide and 40 high against C 38 wide and 40 high, 400 > 360 and 1200 <
  // 1520, so C is taken.
  if (hB.empty() || (10 * heightB > 12 * widthB && heightC * widthB < heightB * widthC) ||
      (widthB < widthC && widthC < widthB + margin)) {
    // Without samples in C the values of B stay, however narrow they are.
    if (!hC.empty() || hB.empty()) heightB = heightC, widthB = widthC;
  }
  p->nHangulHeight = static_cast<uint16_t>(heightB);
  p->nHangulWidth = static_cast<uint16_t>(widthB);
  if (!hD.empty()) {
    p->nEngHeight = static_cast<uint16_t>(avg(hD, 1));
    p->nEngWidth = static_cast<uint16_t>(avg(wD, 0));
  } else if (!hE.empty()) {
    const bool scaleWidth = p->nOrient == 1 && p->nRotated == 0;
    // Without full-height letters the x-height is scaled up by a third: 30 becomes 39 after
    // truncation. In unrotated vertical text the width is scaled instead.
    p->nEngHeight = static_cast<uint16_t>(scaleWidth ? avg(hE, 1) : static_cast<int32_t>(avg(hE, 1) * 1.33f));
    p->nEngWidth = static_cast<uint16_t>(scaleWidth ? static_cast<int32_t>(avg(wE, 0) * 1.33f) : avg(wE, 0));
  }
  // Full-height letters should not be lower than the digits, so such an estimate is dropped,
  // height and width together.
  if (p->nEngHeight < p->nNumHeight) p->nEngHeight = p->nEngWidth = 0;
  Trace("final: sizes digit %ux%u, Hangul %ux%u, Latin %ux%u", p->nNumWidth, p->nNumHeight, p->nHangulWidth,
        p->nHangulHeight, p->nEngWidth, p->nEngHeight);
}

// Looks for a syllable followed by a stroke or dash that together form another syllable. The
// tables propose the pair, then the joined slot is recognized, and the path changes only if that
// reading is good. The same position is tried again after a success, so a syllable can take up
// several strokes in turn.
void MergeSpecSet(ParamStruct* p) {
  const int32_t R = static_cast<int32_t>(p->fCharSize);
  const bool swapped = p->nRotated == 1;
  for (int32_t i = 0; i + 1 < p->nOut; ++i) {
    uint16_t current = 0;  // the table result when the position is examined again
    // Each success shortens the path by one entry, so the bound on i + 1 has to be tested again
    // here.
    for (int32_t again = 0; again < 6 && i + 1 < p->nOut; ++again) {
      const RECT_RECOG_RESULT& a = Entry(p, i);
      const RECT_RECOG_RESULT& b = Entry(p, i + 1);
      // From here on first is the syllable and second the stroke or dash; with nRotated at 1 the
      // syllable is the later entry of the pair.
      const uint16_t first = swapped ? FirstCode(b) : (current != 0 ? current : FirstCode(a));
      const uint16_t second = swapped ? (current != 0 ? current : FirstCode(a)) : FirstCode(b);
      const uint16_t prevCode = CodeAt(p, i - 1);
      // Free columns between the boxes: a right edge of 19 and a left edge of 23 give 3.
      // Overlapping boxes give a negative gap, which passes the upper limits below.
      const int32_t gap = b.rect.left - a.rect.right - 1;
      const _MYRECT u = Union(a.rect, b.rect);
      uint16_t result = 0;
      // Set when the key is not the first reading of the syllable but a
      // close second: the merged slot must then read as the table says.
      bool strict = false;
      // The joined box must stay under 1.2 character sizes: for R = 40 it may be 47 wide but not
      // 48. A wider pair is taken as two characters.
      if (IsVerticalStroke(second) && 10 * BoxW(u) < 12 * R) {
        const auto lookUp = [&](uint16_t code) -> uint16_t {
          const uint16_t key = Swap(code);
          const bool chu = key == 0xC3DF;
          if (!IsKsc(code) || (chu && IsVerticalStroke(prevCode))) return 0;
          uint16_t found = 0;
          // The first set applies only to strokes closer than 6 columns and takes precedence; the
          // second is consulted whatever the gap.
          if (gap < 6 && (!chu || !IsVerticalStroke(prevCode))) found = IsV1MergeSet(key, V1MergeSet1, 74);
          return found != 0 ? found : IsV1MergeSet(key, V1MergeSet2, 89);
        };
        result = lookUp(first);
        // A consonant and vowel part the classifier read as another
        // syllable or a letter (이 for the 어 of 에, X for the ㅈ of 지):
        // its next readings within 200 of the first.
        const _RECOGRESULT& ra = swapped ? b.result : a.result;
        // With distances 900, 1050 and 1200, the second reading is tried and the third is not,
        // being over 1100. Once a merge has set current, that table result is the key and the
        // other readings are ignored.
        for (int32_t k = 1; result == 0 && current == 0 && k < std::min<int32_t>(ra.wCount, 4); ++k)
          if (ra.wDistances[k] <= ra.wDistances[0] + 200 && (result = lookUp(ra.wCodes[k])) != 0) strict = true;
        if (result == 0) break;
      } else if ((second == 0x2D || second == 0x2E) && IsKsc(first)) {
        const int32_t nextBlock = swapped ? FirstBlock(p, p->pOut[i]) : FirstBlock(p, p->pOut[i + 1]);
        // A dash or full stop needs a much tighter fit than a stroke, at most 2 free columns,
        // since it is often punctuation of its own.
        if ((p->shapes[nextBlock] & 0x100) == 0 || gap > 2) break;
        result = IsMinusMergeSet(Swap(first));
      }
      if (result == 0) break;
      const int32_t s = FirstBlock(p, p->pOut[i]), e = LastBlock(p, i + 1);
      // A slot spans at most six blocks; blocks 4 to 9 still fit.
      if (e - s + 1 > 6) break;
      // Slots are laid out by length, then first block: with n = 20, blocks 3 to 5 use slot 2 * 20
      // + 3 = 43.
      const int16_t slot = static_cast<int16_t>((e - s) * p->n + s);
      // A slot in a state below 2 needs its box set before RecogSlot runs; otherwise the box it
      // already has is kept. The extra field is copied from the first block.
      if (p->pState[slot] < 2) {
        p->pRecog[slot].rect = Union(a.rect, b.rect);
        p->pRecog[slot].rect.wRectExtra = p->pRecog[s].rect.wRectExtra;
      }
      RecogSlot(p, slot, R, IsKsc(prevCode) ? prevCode : 0, 1);
      const RECT_RECOG_RESULT& merged = p->pRecog[slot];
      // A poor reading leaves both entries in place: the path still points at their own slots.
      if (merged.result.wCount == 0 || merged.result.wDistances[0] >= kGoodDistance) break;
      // A key from a lesser reading is weaker evidence, so here the classifier must agree with the
      // table. With the first reading as key, a good distance is enough even if the code differs.
      if (strict && merged.result.wCodes[0] != Swap(result)) break;
      Trace("final: syllable and %s at %d merged", IsVerticalStroke(second) ? "stroke" : "dash", i);
      ReplaceEntries(p, i, i + 1, &slot, 1);
      // The next round continues from the syllable in the table, not from what the classifier
      // read, so a chain of strokes follows the tables.
      current = Swap(result);
    }
  }
}

// Joins neighbours by their codes alone or with a few box tests. At each position the first
// matching group of rules decides, and lines under five entries are left alone.
void MergeBySpcCodeSeq(ParamStruct* p) {
  if (p->nOut < 5) return;
  const int32_t R = static_cast<int32_t>(p->fCharSize);
  const auto isMark = [](uint16_t c) {
    return c == 0x27 || c == 0x2C || c == 0x60 || c == kLeftSingleQuote || c == kRightSingleQuote;
  };
  const bool vertical = p->nOrient == 1 && p->nRotated == 0;
  for (int32_t i = 0; i < p->nOut; ++i) {
    const uint16_t c = CodeAt(p, i), next = CodeAt(p, i + 1);
    const RECT_RECOG_RESULT& r = Entry(p, i);
    const int32_t h = BoxH(r.rect), w = BoxW(r.rect);
    if (i + 1 < p->nOut && isMark(c) && isMark(next)) {
      const RECT_RECOG_RESULT& b = Entry(p, i + 1);
      // The marks are judged against the entry before them, or at the start of the line against
      // the one after. A line holding nothing else gives no reference and no merge.
      const _MYRECT* ref = i > 0 ? &Entry(p, i - 1).rect : (i + 2 < p->nOut ? &Entry(p, i + 2).rect : nullptr);
      // For a reference with top 10 and height 30, both bottoms must lie below row 10 - 12 = -2.
      // The marks must also stand closer than the height of the first, with bottoms at most 4 rows
      // apart.
      if (ref != nullptr && std::min(r.rect.bottom, b.rect.bottom) > ref->top - 4 * BoxH(*ref) / 10 &&
          b.rect.left - r.rect.right - 1 < h && std::abs(r.rect.bottom - b.rect.bottom) <= 4 && Merge(p, i, i + 1, 0) >= 0)
        Trace("final: two marks at %d merged", i);
      continue;
    }
    if (i > 0 && (c == 0x31 || c == 0x6C || c == 0x49 || c == 0x7C || c == 0x7D || c == 0x5D || c == 0x46) &&
        10 * BoxW(Union(Entry(p, i - 1).rect, r.rect)) < 12 * R) {
      const RECT_RECOG_RESULT& q = Entry(p, i - 1);
      const uint16_t pc = FirstCode(q);
      const bool inside = q.rect.top < r.rect.top && q.rect.bottom > r.rect.bottom + 2 && 10 * BoxH(q.rect) < 8 * h;
      const bool inside7 = q.rect.top <= r.rect.top && q.rect.bottom >= r.rect.bottom && 10 * BoxH(q.rect) < 8 * h;
      bool merge = false;
      if (((pc == 0x6F || pc == 0x4F || pc == 0x30) && inside) || (pc == 0x37 && inside7) || c == 0x7D) {
        merge = true;
      } else if ((pc == 0x75 && DistanceAt(p, i - 1) > 1500) || (pc == 0x38 && DistanceAt(p, i - 1) >= 1701) ||
                 pc == 0xA5C7) {  // 표
        // A doubtful u or 8, or a 표, may be a syllable that lost its vowel stroke. The joined slot
        // is read first and the merge goes ahead only below 1500. 표 is C7 A5 in EUC-KR and stands
        // here with its bytes exchanged.
        const int32_t s = FirstBlock(p, p->pOut[i - 1]), e = LastBlock(p, i);
        if (e - s + 1 <= 6) {
          const int32_t slot = (e - s) * p->n + s;
          if (p->pState[slot] < 2) {
            p->pRecog[slot].rect = Union(q.rect, r.rect);
            p->pRecog[slot].rect.wRectExtra = p->pRecog[s].rect.wRectExtra;
          }
          RecogSlot(p, slot, R, 0, 0);
          merge = p->pRecog[slot].result.wCount > 0 && p->pRecog[slot].result.wDistances[0] < 1500;
        }
      } else {
        // Any other neighbour must be very badly read and the pair must stand between Hangul or
        // line ends, which keeps strokes inside numbers and Latin words apart.
        merge = DistanceAt(p, i - 1) >= 1851 && (i < 2 || IsKsc(CodeAt(p, i - 2))) && (next == 0 || IsKsc(next));
      }
      if (merge && Merge(p, i - 1, i, 0) >= 0) {
        Trace("final: stroke at %d joined its neighbour", i);
        // The old entry i + 1 now stands at i, so stepping back makes the loop visit it; otherwise
        // a second stroke would be skipped.
        --i;
      }
      continue;
    }
    if (vertical && i + 1 < p->nOut && c == 0x39 && (next == 0x2E || next == 0x3A)) {
      // In vertical text, 9 followed by a full stop or colon is a question mark.
      Merge(p, i, i + 1, 0x3F);
    } else if (vertical && i + 1 < p->nOut && next == 0x2E &&
               (c == 0x31 || c == 0x6C || c == 0x49 || ((c == 0x27 || c == 0x2C) && w > 3 * h))) {
      // A stroke, or a mark over three times as wide as high, followed by a full stop becomes an
      // exclamation mark.
      Merge(p, i, i + 1, 0x21);
    } else if (i + 1 < p->nOut && (c == 0x56 || c == 0x76) && (next == 0x56 || next == 0x76)) {
      // Two v shapes in either case become a lower-case w.
      Merge(p, i, i + 1, 0x77);
    }
  }
}

// Finds runs of entries that are not a syllable wide and cuts their blocks afresh into groups that
// are. EstAvgSizeByRecogResult must have set the Hangul width before. A run is replaced as a whole
// or left as it was.
void MergeContinueVerBlock(ParamStruct* p) {
  const int32_t wK = p->nHangulWidth;
  if (wK == 0) return;
  const bool vertical = p->Vertical();
  const auto fragment = [&](int32_t e) {
    const uint16_t c = CodeAt(p, e);
    if (c == 0 || (vertical && ChiNum(c))) return false;
    // For a syllable width of 36, widths of 33 to 39 are whole syllables; 32 and 40 already count
    // as fragments, so the run may hold entries that are too wide as well as too narrow.
    return std::abs(BoxW(Entry(p, e).rect) - wK) >= 4;
  };
  // Both ends of a run must touch Hangul, a round bracket or the end of the line, so that runs
  // inside Latin text or numbers stay as they are.
  const auto holds = [&](int32_t e) {
    const uint16_t c = CodeAt(p, e);
    return e < 0 || e >= p->nOut || IsKsc(c) || c == 0x28 || c == 0x29;
  };
  for (int32_t i = 0; i < p->nOut; ++i) {
    if (!fragment(i)) continue;
    int32_t j = i;
    while (j + 1 < p->nOut && fragment(j + 1)) ++j;
    if (j == i || !holds(i - 1) || !holds(j + 1)) {
      i = j;
      continue;
    }
    // Groups of the run's blocks about a syllable wide.
    const int32_t first = FirstBlock(p, p->pOut[i]), last = LastBlock(p, j);
    std::vector<int16_t> groups;
    bool fits = true;
    // Greedy: a group grows while it stays within wK + 4. For wK = 36 and blocks ending at widths
    // 15, 34 and 55 it stops at 34, which fits. One group that misses the width gives up the whole
    // run.
    for (int32_t s = first; s <= last && fits;) {
      int32_t e = s;
      while (e + 1 <= last && e - s < 5 && p->pRecog[e + 1].rect.right - p->pRecog[s].rect.left + 1 <= wK + 4) ++e;
      const int32_t width = p->pRecog[e].rect.right - p->pRecog[s].rect.left + 1;
      fits = std::abs(width - wK) < 4;
      const int16_t slot = static_cast<int16_t>((e - s) * p->n + s);
      if (fits && p->pState[slot] < 2) {
        _MYRECT box = p->pRecog[s].rect;
        // All blocks are united, not just the two ends, because an inner one may reach higher or
        // lower.
        for (int32_t b = s + 1; b <= e; ++b) box = Union(box, p->pRecog[b].rect);
        p->pRecog[slot].rect = box;
      }
      groups.push_back(slot);
      s = e + 1;
    }
    // As many groups as entries is taken as no gain, and the path is kept.
    if (!fits || static_cast<int32_t>(groups.size()) == j - i + 1) {
      i = j;
      continue;
    }
    // All groups are recognized before the path changes, so an exception here leaves the old
    // entries whole. Their distances are not tested: the widths alone decided.
    for (int16_t slot : groups) RecogSlot(p, slot, static_cast<int32_t>(p->fCharSize), 0, 0);
    Trace("final: entries %d to %d regrouped into %zu", i, j, groups.size());
    ReplaceEntries(p, i, j, groups.data(), static_cast<int32_t>(groups.size()));
    // Moves to the last new entry: three groups put in at 4 leave i at 6, and the loop goes on at
    // 7.
    i += static_cast<int32_t>(groups.size()) - 1;
  }
}

// Runs the steps in a fixed order, each working on the path the one before left. A failed
// allocation ends its own step but not the sequence, and the callback, if given, is called after
// every step, even one that failed or whose shared rule is not set.
void FinalCheck(ParamStruct* p, const std::function<void(const char*)>& after) {
  struct SStep {
    const char* name;
    void (*own)(ParamStruct*);
    std::function<void(ParamStruct*)> SSharedRules::*shared;
  };
  // Each row sets either its own function or a shared rule, and the loop relies on that. Sizes are
  // measured once the brackets are settled and before the later steps split and join entries.
  static const SStep kSteps[] = {
      {"brackets", BraceCheck, nullptr},
      {"sizes", EstAvgSizeByRecogResult, nullptr},
      {"full vertical parts", nullptr, &SSharedRules::mergeFullVPart},
      {"split by size", nullptr, &SSharedRules::splitTestBySize},
      {"merge by ratio", nullptr, &SSharedRules::mergeByRatio},
      {"syllable and stroke", MergeSpecSet, nullptr},
      {"code sequences", MergeBySpcCodeSeq, nullptr},
      {"broken dashes", nullptr, &SSharedRules::mergeBreakedOne},
      {"letters between syllables", nullptr, &SSharedRules::mergeEngBtwCBlock},
  };
  for (const SStep& step : kSteps) {
    // A step out of memory ends there; what it changed so far is a whole
    // path (each rule builds what it puts in before it changes the path).
    try {
      if (step.own != nullptr) step.own(p);
      else Run(p, step.shared, step.name);
    } catch (const std::bad_alloc&) {
      Trace("final: %s out of memory", step.name);
    }
    if (after) after(step.name);
  }
}

}  // namespace hangulrec
