/*
 * Repairs a line's chosen path after the search by merging or splitting its entries according to
 * box sizes, gaps and recognized codes. An entry of l.out is a record index that stands for a run
 * of consecutive blocks; the passes walk the entries, pick a run, and have it recognized if its
 * record's state is below 2. The records and states are shared by all passes, so a result found by
 * one is reused by the next. Splice makes every change to l.out and the count, which is why the
 * loops read Count(l) afresh instead of keeping it.
 */
#include "ocr/cjkcore/cjk_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace cjkcore {

namespace {

using pixeltools::_MYRECT;

int32_t BoxW(const _MYRECT& r) { return r.right - r.left + 1; }

// The larger y is the top. The first box is taken by value, so the union keeps its wRectExtra.
_MYRECT Union(_MYRECT a, const _MYRECT& b) {
  a.left = std::min(a.left, b.left);
  a.right = std::max(a.right, b.right);
  a.top = std::max(a.top, b.top);
  a.bottom = std::min(a.bottom, b.bottom);
  return a;
}

bool DoubleByte(uint16_t c) { return c >= 0x100; }
// Code 0, which CodeAt gives outside the line, is neither half-width nor double-byte.
bool HalfWidth(uint16_t c) { return c != 0 && c < 0x100; }
// Exchanges the two bytes so that codes compare by their low byte first: 0x4281 becomes 0x8142.
uint16_t Swapped(uint16_t c) { return static_cast<uint16_t>((c & 0xFF) << 8 | c >> 8); }
bool AfterKana(const SRuleRows& rows, uint16_t c) { return DoubleByte(c) && Swapped(c) > rows.lastKana; }

_MYRECT PosBox(const SRuleLine& l, int32_t pos) { return Record(l, pos).rect; }

_MYRECT RangeBox(const SRuleLine& l, int32_t first, int32_t last) {
  _MYRECT box = PosBox(l, first);
  for (int32_t k = first + 1; k <= last; ++k) box = Union(box, PosBox(l, k));
  return box;
}

int32_t Count(const SRuleLine& l) { return *l.count; }

bool Vertical(const SRuleLine& l) { return l.rotated == 0 && (l.path.orientation == 1 || l.path.orientation == 3); }

}  // namespace

int32_t FirstBlock(const SRuleLine& l, int32_t pos) { return l.out[pos] % l.path.n; }

// Example with n = 8: record 40 starts at block 0 and nominally ends at block 5. As the last entry
// it reaches block 7; with a next entry that starts at block 7 it ends at 6.
int32_t LastBlock(const SRuleLine& l, int32_t pos) {
  const int32_t n = l.path.n;
  int32_t e = l.out[pos] % n + l.out[pos] / n;
  // A re-cut piece of more than 6 blocks stands in the record of its first
  // 6: it reaches to the next entry.
  if (l.out[pos] / n == 5) e = std::max(e, (pos + 1 < Count(l) ? FirstBlock(l, pos + 1) : n) - 1);
  return e;
}

bool IsSingle(const SRuleLine& l, int32_t pos) { return l.out[pos] < l.path.n; }
RECT_RECOG_RESULT& Record(const SRuleLine& l, int32_t pos) { return l.path.records[l.out[pos]]; }

// Positions outside the line give 0, so callers may ask for the neighbours of the first and last
// entry. DistAt, WidthAt and HeightAt have no such check and need a valid position.
uint16_t CodeAt(const SRuleLine& l, int32_t pos) {
  if (pos < 0 || pos >= Count(l)) return 0;
  return Record(l, pos).result.wCodes[0];
}
int32_t DistAt(const SRuleLine& l, int32_t pos) { return Record(l, pos).result.wDistances[0]; }
int32_t WidthAt(const SRuleLine& l, int32_t pos) { return BoxW(PosBox(l, pos)); }
int32_t HeightAt(const SRuleLine& l, const IRulePolicy& policy, int32_t pos) { return policy.Height(PosBox(l, pos)); }

bool IsMember(const uint16_t* list, uint16_t code) {
  // The list ends with a 0, so code 0 can't be a member.
  if (list == nullptr || code == 0) return false;
  for (; *list != 0; ++list)
    if (*list == code) return true;
  return false;
}

// The inverse of the index decoding: with n = 7, blocks 0 to 5 give 7 * 5 + 0 = 35. A run that
// leaves the line or has more than 6 blocks has no record and gives -1.
int32_t RunRecord(const SRuleLine& l, int32_t first, int32_t last) {
  const int32_t k = last - first + 1;
  if (first < 0 || last >= l.path.n || k < 1 || k > 6) return -1;
  return l.path.n * (k - 1) + first;
}

_MYRECT BlocksBox(const SRuleLine& l, int32_t first, int32_t last) {
  _MYRECT box = l.path.records[first].rect;
  for (int32_t b = first + 1; b <= last; ++b) box = Union(box, l.path.records[b].rect);
  // The union supplies top and bottom; left and right come from the end blocks, even where a block
  // in between reaches past them.
  box.left = l.path.records[first].rect.left;
  box.right = l.path.records[last].rect.right;
  box.wRectExtra = l.path.records[first].rect.wRectExtra;
  return box;
}

void RecogWhenNeeded(const SRuleLine& l, IRulePolicy& policy, int32_t record, uint16_t state) {
  // A state of 2 or more marks a record whose result is kept. The state passed in must be at least
  // 2 as well, or the next call would recognize the record again.
  if (l.path.states[record] >= 2) return;
  const int32_t n = l.path.n, first = record % n, last = first + record / n;
  l.path.records[record].rect = BlocksBox(l, first, last);
  policy.RecogRecord(record, static_cast<int32_t>(std::trunc(l.charSize)));
  l.path.states[record] = state;
}

// Replaces the entries first to last by the given records. Putting 1 record in place of 2 in a
// path of 5 moves the tail down by one and leaves 4. When the path grows, l.out must have room for
// the added entries.
void Splice(const SRuleLine& l, int32_t first, int32_t last, const std::vector<int16_t>& records) {
  const int32_t old = last - first + 1, added = static_cast<int32_t>(records.size());
  const int32_t count = Count(l);
  if (added != old) std::move(l.out + last + 1, l.out + count, l.out + first + added);
  std::copy(records.begin(), records.end(), l.out + first);
  *l.count = static_cast<int16_t>(count + added - old);
}

// Recognizes the run covering the path positions first to last but leaves the path alone, so a
// caller can judge the result before merging. It gives the record index, or -1 when the positions
// are invalid or the run has more than 6 blocks.
int32_t RecogMergeBlock(const SRuleLine& l, IRulePolicy& policy, int32_t first, int32_t last, uint16_t code) {
  if (first < 0 || last >= Count(l) || last < first) return -1;
  const int32_t record = RunRecord(l, FirstBlock(l, first), LastBlock(l, last));
  if (record < 0) return -1;
  RecogWhenNeeded(l, policy, record, 3);
  if (code != 0) {
    RECT_RECOG_RESULT& r = l.path.records[record];
    policy.PutCandidate(r.result, code, 0);
    // The ellipsis code gets a fixed distance and cost in place of those the recognizer gave.
    if (code == policy.Rows().ellipsis) {
      r.result.wDistances[0] = 1000;
      r.lCost = 1000;
    }
  }
  return record;
}

// On success the path is last - first entries shorter and the merged record stands at position
// first; on -1 it is unchanged.
int32_t MergeBlock(const SRuleLine& l, IRulePolicy& policy, int32_t first, int32_t last, uint16_t code) {
  const int32_t record = RecogMergeBlock(l, policy, first, last, code);
  if (record < 0) return -1;
  Splice(l, first, last, {static_cast<int16_t>(record)});
  return record;
}

// Splits an entry into its single blocks when at least one of them passes the test; 1 when split,
// else 0. Code 0 accepts any reading below rejectDistance, 0xFFFF any reading at all, and another
// code must match the block's first candidate. A nonzero mask limits the test to blocks whose
// shape shares a bit with it.
int32_t SplitBlockTest(const SRuleLine& l, IRulePolicy& policy, int32_t pos, uint16_t code, uint16_t mask) {
  if (pos < 0 || pos >= Count(l) || IsSingle(l, pos)) return 0;
  const SRuleRows& rows = policy.Rows();
  const int32_t s = FirstBlock(l, pos), e = LastBlock(l, pos);
  const bool anyCode = code == 0 || code == 0xFFFF;
  // The two vertical bracket codes are accepted whatever their distance; the test for 0 keeps an
  // unset row from matching code 0.
  const bool anyDistance = code == 0xFFFF || (code != 0 && (code == rows.verticalOpen || code == rows.verticalClose));
  bool found = false;
  for (int32_t b = s; b <= e && !found; ++b) {
    if (mask != 0 && (l.path.shapes[b] & mask) == 0) continue;
    RecogWhenNeeded(l, policy, b, 3);
    const _RECOGRESULT& r = l.path.records[b].result;
    found = (anyCode || r.wCodes[0] == code) && (anyDistance || r.wDistances[0] < rows.rejectDistance);
  }
  if (!found) return 0;
  std::vector<int16_t> singles;
  for (int32_t b = s; b <= e; ++b) {
    // Blocks that were already read in the search above return at once; the rest still need a
    // result before they join the path.
    RecogWhenNeeded(l, policy, b, 3);
    singles.push_back(static_cast<int16_t>(b));
  }
  Splice(l, pos, pos, singles);
  return 1;
}

// Runs the path search again over the blocks of entries that look too wide for one character, and
// puts the cheaper segmentation in their place.
void SplitTestBySize(const SRuleLine& l, IRulePolicy& policy) {
  const bool everyLine = policy.Rows().sizeSplitEveryLine;
  const uint16_t keep = policy.Rows().sizeSplitKeep;
  if ((!everyLine && !Vertical(l)) || l.kanjiWidth == 0 || Count(l) < 5) return;
  const int32_t big = std::max(l.numHeight, l.engHeight);
  // The limit for a tall box is midway between kanjiHeight and the larger of the other two
  // heights: 30 and 24 give 27. Without those heights it is kanjiHeight - 5.
  const int32_t tall = big != 0 ? (l.kanjiHeight + big) / 2 : l.kanjiHeight - 5;
  const int32_t lineHeight = policy.Height(l.lineBox);
  for (int32_t i = 0; i < Count(l); ++i) {
    if (IsSingle(l, i)) continue;
    const uint16_t c = CodeAt(l, i);
    if (c == 'm' || c == 'n' || (keep != 0 && c == keep)) continue;
    const int32_t w = WidthAt(l, i), h = HeightAt(l, policy, i);
    // Goes on with boxes at least half the reference height and at least two thirds as wide as
    // high: with h = 30, a width of 20 passes and 19 does not.
    if (!((everyLine ? l.kanjiHeight : lineHeight) <= 2 * h && 10 * h <= 15 * w)) continue;
    const int32_t s = FirstBlock(l, i), e = LastBlock(l, i);
    // Three or more blocks read as one half-width code are left whole unless the box is at least
    // twice as wide as high.
    if (e - s + 1 >= 3 && w < 2 * h && HalfWidth(c)) continue;
    // A tall box narrower than kanjiWidth + 5 has the size of one full character and is kept.
    if (tall < h && w < l.kanjiWidth + 5) continue;
    std::vector<int16_t> found;
    try {
      found.assign(static_cast<size_t>(e - s + 1), 0);
    } catch (const std::bad_alloc&) {
      // Without memory for the search, the entry stays as it is.
      continue;
    }
    int16_t length = 0;
    // A failed search or a single resulting piece means there is nothing to split.
    if (ReCalBestPath(l.path, policy, static_cast<int32_t>(std::trunc(l.charSize)), found.data(), length,
                      static_cast<int16_t>(s), static_cast<int16_t>(e), 0) < 0 || length <= 1)
      continue;
    found.resize(static_cast<size_t>(length));
    // The search lists its records from the last block back, while l.out runs in line order.
    std::reverse(found.begin(), found.end());
    Splice(l, i, i, found);
  }
}

void MergeSmallBlock(const SRuleLine& l, IRulePolicy& policy) {
  if (l.kanjiWidth == 0) return;
  const SRuleRows& rows = policy.Rows();
  for (int32_t i = 0; i < Count(l); ++i) {
    const int32_t w = WidthAt(l, i), h = HeightAt(l, policy, i);
    const uint16_t c = CodeAt(l, i);
    const bool tiny = w < 5 && h < 5;
    // Small means under three tenths of the character size both ways: with kanjiWidth 30 the width
    // must be 8 or less. The two excluded codes are small by nature, but a box under 5 x 5 is
    // taken whatever its code.
    const bool small = 10 * w < 3 * l.kanjiWidth && 10 * h < 3 * l.kanjiHeight && c != rows.smallStop && c != 0x60;
    if (!tiny && !small) continue;
    // A missing neighbour or one that is not double-byte gets 9999, which can't pass the gap limit
    // below.
    const int32_t left = i > 0 && DoubleByte(CodeAt(l, i - 1)) ? PosBox(l, i).left - PosBox(l, i - 1).right : 9999;
    const int32_t right =
        i + 1 < Count(l) && DoubleByte(CodeAt(l, i + 1)) ? PosBox(l, i + 1).left - PosBox(l, i).right : 9999;
    // The nearer neighbour wins, and its gap must be under 4; with equal gaps the piece stays
    // alone.
    if (left < right && left < 4) MergeBlock(l, policy, i - 1, i, 0);
    else if (left > right && right < 4) MergeBlock(l, policy, i, i + 1, 0);
  }
}

// Joins pieces that are too tall and narrow with neighbours until the box is close to square.
// Pieces beside a thin, tall neighbour are merged on geometry alone; the others must also read
// more cheaply as one than as parts.
void MergeByRatio(const SRuleLine& l, IRulePolicy& policy) {
  if (l.kanjiWidth == 0) return;
  const SRuleRows& rows = policy.Rows();
  const bool vertical = Vertical(l);
  const uint16_t open = vertical ? rows.verticalOpen : '(', close = vertical ? rows.verticalClose : ')';
  const auto bracket = [&](uint16_t c) { return c != 0 && (c == open || c == close); };
  // Brackets and digits are not absorbed as strokes, except '1', which is missing from the range
  // on purpose of the test: a thin upright may be part of a character.
  const auto blocksGrowth = [&](uint16_t c) { return bracket(c) || c == '0' || (c >= '2' && c <= '9'); };
  // Growth goes on while the width stays under 1.2 times the height.
  const auto square = [](const _MYRECT& b, int32_t h) { return 10 * BoxW(b) < 12 * h; };
  // Distance from square in percent: 27 wide and 30 high gives 100 - 90 = 10.
  const auto score = [](const _MYRECT& b, int32_t h) { return std::abs(100 - 100 * BoxW(b) / std::max(h, 1)); };
  for (int32_t i = 0; i < Count(l); ++i) {
    const uint16_t c = CodeAt(l, i);
    if (c == rows.cornerOpen || c == rows.cornerClose) continue;
    if (vertical && (c == '-' || IsMember(rows.numerals, c) || bracket(c))) continue;
    const int32_t w = WidthAt(l, i), h = HeightAt(l, policy, i), cost = Record(l, i).lCost;
    enum { kGeneric, kLeft, kRight } mode = kGeneric;
    bool tallTest = true;
    // A double-byte code past lastKana, narrower than a full character but over half its height,
    // may lack a side part. A neighbour within 2 pixels and more than twice as high as wide sets
    // the mode and skips the tallness test.
    if (DoubleByte(c) && w < l.kanjiWidth && AfterKana(rows, c) && 2 * h > l.kanjiHeight) {
      if (i > 0 && PosBox(l, i).left - PosBox(l, i - 1).right < 3 &&
          HeightAt(l, policy, i - 1) > 2 * WidthAt(l, i - 1)) {
        // A left neighbour that fits by shape but blocks growth also ends the search here: the
        // right one is then not looked at.
        if (!blocksGrowth(CodeAt(l, i - 1))) mode = kLeft, tallTest = false;
      } else if (i < Count(l) - 1 && PosBox(l, i + 1).left - PosBox(l, i).right <= 2 &&
                 HeightAt(l, policy, i + 1) > 2 * WidthAt(l, i + 1) && !blocksGrowth(CodeAt(l, i + 1))) {
        mode = kRight, tallTest = false;
      }
    }
    if (tallTest) {
      if (10 * h <= 12 * w) continue;
      // A piece with a cost below rejectDistance is trusted to stand alone if its code is
      // half-width, or if it is listed in tallCuts and costs under 1700.
      if (cost < rows.rejectDistance) {
        if (HalfWidth(c)) continue;
        if (IsMember(rows.tallCuts, c) && cost < 1700) continue;
      }
    }
    // Growing to the left and to the right, each from the entry's own box.
    _MYRECT leftBox = PosBox(l, i), rightBox = leftBox;
    int32_t leftEnd = i, rightEnd = i;
    if (mode != kRight) {
      for (int32_t k = i - 1; k >= 0; --k) {
        const _MYRECT grown = Union(leftBox, PosBox(l, k));
        if (!square(grown, policy.Height(grown))) break;
        leftBox = grown, leftEnd = k;
      }
    }
    for (int32_t k = i + 1; k < Count(l); ++k) {
      const _MYRECT grown = Union(rightBox, PosBox(l, k));
      if (!square(grown, policy.Height(grown))) break;
      rightBox = grown, rightEnd = k;
    }
    // 1000 stands for a side that did not grow. When neither side grew, or both are equally
    // square, the scores match and nothing is merged.
    const int32_t leftScore = leftEnd < i ? score(leftBox, policy.Height(leftBox)) : 1000;
    const int32_t rightScore = rightEnd > i ? score(rightBox, policy.Height(rightBox)) : 1000;
    if (leftScore == rightScore) continue;
    const bool goLeft = leftScore < rightScore;
    const int32_t first = goLeft ? leftEnd : i, last = goLeft ? i : rightEnd;
    const _MYRECT box = goLeft ? leftBox : rightBox;
    if (mode != kGeneric) {
      MergeBlock(l, policy, first, last, 0);
      continue;
    }
    int64_t sum = 0, counted = 0;
    for (int32_t k = first; k <= last; ++k) {
      const uint16_t ck = CodeAt(l, k);
      // These three codes look like bare strokes, so they add neither cost nor count to the
      // average of the parts.
      if (ck == 'I' || ck == 'l' || ck == '1') continue;
      const int32_t wk = WidthAt(l, k), hk = HeightAt(l, policy, k);
      int64_t pen = 0;
      // A narrow part with a code type below 512 pays for its shape: 30 high and 10 wide adds 300
      // * 30 / 10 = 900.
      if (policy.CodeType(ck) < 512 && ck != rows.cornerOpen && ck != rows.cornerClose && 10 * hk > 13 * wk)
        pen = 300 * hk / std::max(wk, 1);
      sum += Record(l, k).lCost + pen;
      ++counted;
    }
    const int32_t record = RunRecord(l, FirstBlock(l, first), LastBlock(l, last));
    // The run covers more than 6 blocks and has no record.
    if (record < 0) continue;
    if (l.path.states[record] < 2) {
      _MYRECT merged = box;
      // The box carries the wRectExtra of the entry the growth started from, not that of the run's
      // first entry.
      merged.wRectExtra = PosBox(l, i).wRectExtra;
      l.path.records[record].rect = merged;
      policy.RecogRecord(record, static_cast<int32_t>(std::trunc(l.charSize)));
      l.path.states[record] = 2;
    }
    const RECT_RECOG_RESULT& m = l.path.records[record];
    const int32_t mw = BoxW(m.rect), mh = policy.Height(m.rect);
    const uint16_t mc = m.result.wCodes[0];
    const int64_t pen = policy.CodeType(mc) < 512 && 10 * mh > 15 * mw ? 300 * mh / std::max(mw, 1) : 0;
    // The merged cost must be below the average of the counted parts. Parts of 800 and 1000 sum to
    // 1800: a merged cost of 850 gives 1700 and passes, 900 does not. With no counted part both
    // sides are 0 and nothing is merged.
    if ((m.lCost + pen) * counted >= sum) continue;
    // Two pieces more than 7 pixels apart that read as a slash together are more likely separate,
    // so they stay so.
    if (last - first == 1 && (mc == '/' || (mc != 0 && mc == rows.slashStroke)) &&
        PosBox(l, last).left - PosBox(l, first).right > 7)
      continue;
    // The record's state is at least 2 by now, so this changes the path without another
    // recognition.
    MergeBlock(l, policy, first, last, 0);
  }
}

// Rebuilds a horizontal stroke that was broken into low pieces near the middle of the line. It
// collects neighbouring low pieces into a run and merges the run under the dash code once a piece
// ends it. Other orientations and rotated lines are skipped.
void MergeBreakedOne(const SRuleLine& l, IRulePolicy& policy) {
  if (l.rotated != 0 || (l.path.orientation != 0 && l.path.orientation != 2)) return;
  const SRuleRows& rows = policy.Rows();
  const int32_t middle = (l.lineBox.top + l.lineBox.bottom) / 2;
  // Half the average height, at most 10: an average of 16 gives 8, one of 30 gives 10.
  const int32_t hmax = std::min(static_cast<int32_t>(std::trunc(0.5F * l.heightAverage)), 10);
  const int32_t span = static_cast<int32_t>(std::trunc(13 * l.charSize / 10));
  const auto qualifies = [&](int32_t i) {
    const _MYRECT b = PosBox(l, i);
    const int32_t mid = (b.top + b.bottom) / 2;
    // The piece must be low and its middle nearer to the line's middle than to its bottom, which
    // leaves out marks on the base line.
    return HeightAt(l, policy, i) <= hmax && std::abs(mid - middle) < std::abs(mid - l.lineBox.bottom);
  };
  int32_t start = -1;
  bool joined = false;
  _MYRECT run{};
  // Goes one step past the last entry so that a run reaching the end of the line is closed too.
  for (int32_t i = 0; i <= Count(l); ++i) {
    const bool q = i < Count(l) && qualifies(i);
    if (q && start >= 0 && PosBox(l, i).right - run.left < span) {
      run = Union(run, PosBox(l, i));
      joined = true;
      continue;
    }
    if (q) {
      // A too-distant piece opens a fresh run; the old one is dropped.
      start = i, run = PosBox(l, i), joined = false;
      continue;
    }
    if (start >= 0 && joined && 10 * BoxW(run) >= 15 * policy.Height(run)) {
      bool wide = false;
      // At least one piece must itself be 1.5 times as wide as high; a row of round dots has none
      // and stays apart.
      for (int32_t k = start; k < i && !wide; ++k) wide = 10 * WidthAt(l, k) >= 15 * HeightAt(l, policy, k);
      if (wide) {
        const int32_t record = MergeBlock(l, policy, start, i - 1, rows.dash);
        if (record >= 0) {
          if (BoxW(l.path.records[record].rect) > 15 && rows.bar != 0)
            policy.PutCandidate(l.path.records[record].result, rows.bar, 1);
          i = start;  // the walk goes on after the merged entry
        }
      }
    }
    start = -1, joined = false;
  }
}

// Joins up to six neighbouring entries, each narrower than a full character, whose common width
// comes close to kanjiWidth.
void MergeTouchBlock(const SRuleLine& l, IRulePolicy& policy) {
  const int32_t width = l.kanjiWidth;
  if (width == 0) return;
  const SRuleRows& rows = policy.Rows();
  for (int32_t i = 0; i < Count(l) - 1; ++i) {
    const int32_t j = i + 1;
    const uint16_t ci = CodeAt(l, i), cj = CodeAt(l, j);
    if (ci == '(' || ci == ')' || ci == 0x60 || ci == rows.smallStop || cj == 0x60 || cj == rows.smallStop) continue;
    if (rows.touchLeft != 0 && ci == rows.touchLeft && cj == rows.touchRight) {
      const _MYRECT u = RangeBox(l, i, j);
      // This pair of codes is left as two characters when the union is clearly wider than high and
      // the left part clearly wider than the right.
      if (10 * BoxW(u) > 13 * policy.Height(u) && 10 * WidthAt(l, i) > 13 * WidthAt(l, j)) continue;
    }
    if (WidthAt(l, i) >= width || WidthAt(l, j) >= width) continue;
    const int32_t end = std::min(i + 6, Count(l));
    const auto spanTo = [&](int32_t k) { return PosBox(l, k).right - PosBox(l, i).left + 1; };
    int32_t chosen = -1;
    for (int32_t k = i + 1; k < end; ++k) {
      if (WidthAt(l, k) >= width || spanTo(k) > width + 4) break;
      // Accepts a span within 4 pixels of kanjiWidth, then prefers one entry more if that comes
      // nearer: for width 30, a span of 27 gives way to 31.
      if (std::abs(width - spanTo(k)) < 5) {
        chosen = k;
        if (k + 1 < end && std::abs(width - spanTo(k + 1)) < std::abs(width - spanTo(k))) chosen = k + 1;
        break;
      }
    }
    if (chosen < 0) continue;
    const int32_t span = spanTo(chosen);
    bool close = true;
    // Gaps may be up to a tenth of the span, rounded: 3 pixels for a span of 30.
    for (int32_t k = i; k < chosen && close; ++k) close = PosBox(l, k + 1).left - PosBox(l, k).right <= (span + 5) / 10;
    const _MYRECT u = RangeBox(l, i, chosen);
    // Codes are tested at the two ends of the run; the entries between them may hold anything.
    if (close && DoubleByte(ci) && DoubleByte(CodeAt(l, chosen)) && std::abs(policy.Height(u) - l.kanjiHeight) <= 4)
      MergeBlock(l, policy, i, chosen, 0);
  }
}

// Joins a narrow half-width piece standing between double-byte characters with the neighbour that
// completes a full-size box, then tries pairs of half-width pieces by recognition.
void MergeEngBtwCBlock(const SRuleLine& l, IRulePolicy& policy) {
  const int32_t width = l.kanjiWidth, height = l.kanjiHeight;
  if (width == 0) return;
  // The gap limit is a tenth of the width but at least 3: a width of 45 gives 4.
  const int32_t gmax = width > 29 ? width / 10 : 3;
  const auto near = [&](int32_t a, int32_t b) {
    const _MYRECT u = RangeBox(l, a, b);
    return PosBox(l, b).left - PosBox(l, a).right < gmax && std::abs(BoxW(u) - width) <= 3 &&
           std::abs(policy.Height(u) - height) <= 3;
  };
  // The edge of the line counts as a double-byte neighbour, so the first and last entry can
  // qualify.
  const auto fullOrAbsent = [&](int32_t pos) { return pos < 0 || pos >= Count(l) || DoubleByte(CodeAt(l, pos)); };
  for (int32_t i = 0; i < Count(l); ++i) {
    const uint16_t c = CodeAt(l, i);
    const int32_t w = WidthAt(l, i), h = HeightAt(l, policy, i);
    if (!HalfWidth(c) || c == '(' || c == ')' || 2 * w > width || 2 * w > h) continue;
    if (!fullOrAbsent(i - 1) || !fullOrAbsent(i + 1)) continue;
    if (i > 0 && near(i - 1, i)) {
      MergeBlock(l, policy, i - 1, i, 0);  // refused: the next entry is not tried
    } else if (i + 1 < Count(l) && near(i, i + 1)) {
      MergeBlock(l, policy, i, i + 1, 0);
    }
  }
  // Pairs of half-width pieces, never at the first entry or the last two.
  for (int32_t j = 1; j <= Count(l) - 3; ++j) {
    if (!HalfWidth(CodeAt(l, j)) || !HalfWidth(CodeAt(l, j + 1))) continue;
    const _MYRECT u = RangeBox(l, j, j + 1);
    if (10 * BoxW(u) > 12 * policy.Height(u)) continue;
    const int32_t record = RecogMergeBlock(l, policy, j, j + 1, 0);
    if (record < 0) continue;
    const _RECOGRESULT& r = l.path.records[record].result;
    // The joint reading must beat the mean of the two distances: 600 against 500 and 800 passes,
    // as 1200 is below 1300.
    if (2 * static_cast<int32_t>(r.wDistances[0]) < DistAt(l, j) + DistAt(l, j + 1))
      MergeBlock(l, policy, j, j + 1, r.wCodes[0]);
  }
}

// Joins a tall, narrow entry with a close neighbour of similar height when both together are about
// square. The neighbour must be a double-byte code past lastKana.
void MergeFullVPart(const SRuleLine& l, IRulePolicy& policy) {
  if (l.kanjiWidth == 0) return;
  const SRuleRows& rows = policy.Rows();
  const bool vertical = l.rotated == 0 && l.path.orientation == 1;
  const uint16_t open = vertical ? rows.verticalOpen : '(', close = vertical ? rows.verticalClose : ')';
  // The union's width against its top - bottom (a union one row high fails).
  const auto evenPair = [&](int32_t a, int32_t b) {
    const _MYRECT u = RangeBox(l, a, b);
    const int32_t rows = u.top - u.bottom;
    // The width may differ from the height by up to 19 percent: 25 against 30 gives 100 - 83 = 17
    // and passes.
    return rows != 0 && std::abs(100 - 100 * BoxW(u) / rows) <= 19;
  };
  uint16_t previous = 0;
  for (int32_t i = 0; i < Count(l); ++i) {
    const uint16_t c = CodeAt(l, i), next = CodeAt(l, i + 1);
    const int32_t w = WidthAt(l, i), h = HeightAt(l, policy, i);
    // Skips entries without a double-byte neighbour, those lower than two thirds of charSize,
    // those at most twice as high as wide, and brackets.
    const bool skip = (!DoubleByte(previous) && !DoubleByte(next)) || 2 * l.charSize > 3 * h || h <= 2 * w ||
                      (c != 0 && (c == open || c == close));
    if (skip) {
      previous = c;
      continue;
    }
    // At the first entry previous is 0, so AfterKana fails and the position i - 1 is not read.
    const int32_t dl = AfterKana(rows, previous) && std::abs(HeightAt(l, policy, i - 1) - h) <= 4
                           ? PosBox(l, i).left - PosBox(l, i - 1).right
                           : 1000;
    const int32_t dr = i + 1 < Count(l) && AfterKana(rows, next) && std::abs(HeightAt(l, policy, i + 1) - h) <= 4
                           ? PosBox(l, i + 1).left - PosBox(l, i).right
                           : 1000;
    int32_t record = -1;
    if (dl < 5 && dl < dr) {
      if (evenPair(i - 1, i)) {
        record = MergeBlock(l, policy, i - 1, i, 0);
        // The merged entry now stands at i - 1; stepping back makes the loop go on with the entry
        // right after it.
        if (record >= 0) --i;
      }
    } else if (dr < 5 && dl > dr) {
      if (evenPair(i, i + 1)) record = MergeBlock(l, policy, i, i + 1, 0);
    }
    // After a merge the next entry has to see the merged code as its neighbour, not the code of
    // the part.
    previous = record >= 0 ? l.path.records[record].result.wCodes[0] : c;
  }
}

// Groups the blocks first to last into pieces about width wide. With width 30 and blocks at 0-14,
// 15-29 and 30-59, the first two span 30 and are recorded; the third starts a new group, which is
// added at the end. False when there are more than kMaxPieces pieces.
bool CutPieces(const SRuleLine& l, int32_t first, int32_t last, int32_t width, std::vector<SPiece>* pieces) {
  pieces->clear();
  const auto box = [&](int32_t b) { return l.path.records[b].rect; };
  SPiece group{first, first, box(first)};
  bool open = false;  // the group has been recorded as the last piece
  for (int32_t k = first + 1; k <= last; ++k) {
    const int32_t spanWidth = box(k).right - group.box.left + 1;
    const int32_t d = std::abs(width - spanWidth);
    if (d <= 3) {
      if (!open) {
        group.last = k, group.box = Union(group.box, box(k));
        pieces->push_back(group);
        open = true;
      } else if (std::abs(width - BoxW(pieces->back().box)) <= d && k != last) {
        group = {k, k, box(k)}, open = false;
      } else {
        group.last = k, group.box = Union(group.box, box(k));
        pieces->back() = group;
      }
    } else if (open) {
      group = {k, k, box(k)}, open = false;
    } else if (spanWidth > width) {
      // The block would make the group too wide, so the group is recorded although it falls short
      // of the width.
      pieces->push_back(group);
      group = {k, k, box(k)};
    } else {
      group.last = k, group.box = Union(group.box, box(k));
    }
    if (static_cast<int32_t>(pieces->size()) > kMaxPieces) return false;
  }
  if (!open) pieces->push_back(group);
  return static_cast<int32_t>(pieces->size()) <= kMaxPieces;
}

// Replaces the path entries a to b by pieces cut to kanjiWidth and gives the number of entries
// saved. A result of 0 means refused or replaced by equally many pieces. The path changes at the
// very end, so a refusal on the way leaves it as it was.
int32_t RecutRun(const SRuleLine& l, IRulePolicy& policy, int32_t a, int32_t b) {
  const SRuleRows& rows = policy.Rows();
  std::vector<SPiece> pieces;
  try {
    if (!CutPieces(l, FirstBlock(l, a), LastBlock(l, b), l.kanjiWidth, &pieces)) return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const int32_t saved = (b - a + 1) - static_cast<int32_t>(pieces.size());
  if (saved < 0) return 0;
  const auto block = [&](int32_t k) { return l.path.records[k].rect; };
  for (const SPiece& piece : pieces) {
    // One piece wider than 1.2 times its height rejects the whole new cut.
    if (10 * BoxW(piece.box) > 12 * policy.Height(piece.box)) return 0;
    if (piece.last - piece.first != 1) continue;
    const _MYRECT b1 = block(piece.first), b2 = block(piece.last);
    const int32_t h1 = policy.Height(b1), h2 = policy.Height(b2), gap = b2.left - b1.right;
    // Two thin uprights with a gap above an eighth of the piece width are not one character: for
    // 30 wide, a gap of 4 is refused and 3 is not.
    if (h1 >= 2 * BoxW(b1) && h2 >= 2 * BoxW(b2) && BoxW(piece.box) < 8 * gap) return 0;
    const bool firstTaller = h1 >= h2;
    const _MYRECT x = firstTaller ? b1 : b2, y = firstTaller ? b2 : b1;
    const int32_t hx = std::max(h1, h2), hy = std::min(h1, h2), q = hx / 5;
    // Refuses a thin, tall part beside one under half its height that sits inside its middle: with
    // a height of 30, the low part must be more than 6 away from both ends.
    if (hx > 2 * hy && hx > 2 * BoxW(x) && y.top < x.top - q && y.bottom > x.bottom + q) return 0;
  }
  std::vector<int16_t> records;
  for (const SPiece& piece : pieces) {
    const int32_t k = piece.last - piece.first + 1;
    // A piece of more than 6 blocks is kept in the record of its first 6, and LastBlock later
    // stretches it to the next entry.
    const int32_t record = RunRecord(l, piece.first, piece.first + std::min(k, 6) - 1);
    // For such a long piece a kept result may belong to the 6 blocks alone, so it is recognized
    // again with the full box whatever its state.
    if (l.path.states[record] < 2 || k > 6) {
      _MYRECT whole = piece.box;
      whole.wRectExtra = block(piece.first).wRectExtra;
      l.path.records[record].rect = whole;
      policy.RecogRecord(record, static_cast<int32_t>(std::trunc(l.charSize)));
      l.path.states[record] = 3;
    }
    const uint16_t c = l.path.records[record].result.wCodes[0];
    if ((c == '/' || (c != 0 && c == rows.slashStroke)) && std::min(k, 6) == 2 &&
        block(piece.first + 1).left - block(piece.first).right > 7)
      return 0;
    records.push_back(static_cast<int16_t>(record));
  }
  Splice(l, a, b, records);
  return saved;
}

}  // namespace cjkcore
