// The local re-segmentation of doubtful path entries after the blocks are
// recognized (PostProcess) and the pairing of brackets that opens the final
// check (BraceCheck).

#include "ocr/hanzirec/line.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace hanzirec {

namespace {

using pixeltools::_MYRECT;

// Reads stretches of a recognized line again where size, distance or neighbours make an entry
// doubtful, and replaces them when a new path search cuts the blocks differently. The entries of
// pOut are record numbers that stand for runs of blocks; the passes change that list and its
// length nOut in place, so positions shift under a running walk. PostProcess and PostProcess2 pick
// a window around an entry and CheckByAddress a run of narrow ones, and the result of the search
// is spliced over it. BraceCheck merges or splits entries to pair brackets. A raised fCharSize
// stays in the ParamStruct for later searches.
constexpr int32_t kTwoByte = 0x100, kLetterOrDigit = 0x600, kAmbiguous = 3, kMarked = 0x101;

// Gives 0 for a position outside the list and for a record without candidates, so callers may ask
// for i - 1 or i + 1 at the ends of the line without a range check.
uint16_t CodeAtPos(const ParamStruct* p, int32_t pos) {
  if (pos < 0 || pos >= p->nOut) return 0;
  const _RECOGRESULT& r = p->pRecog[p->pOut[pos]].result;
  return r.wCount > 0 ? r.wCodes[0] : 0;
}
int32_t TypeAtPos(const ParamStruct* p, int32_t pos) { return GetType(CodeAtPos(p, pos), p->bGB != 0); }
// A record number is (blocks - 1) * nBlock + first block. With nBlock 10, record 23 starts at
// block 3, has 2 further blocks and so ends at block 5. A zero nBlock would divide by zero, which
// is why the public passes return early on it.
int32_t FirstBlockAt(const ParamStruct* p, int32_t pos) { return p->pOut[pos] % p->nBlock; }
int32_t LastBlockAt(const ParamStruct* p, int32_t pos) { return p->pOut[pos] % p->nBlock + p->pOut[pos] / p->nBlock; }
int32_t BlocksAt(const ParamStruct* p, int32_t pos) { return p->pOut[pos] / p->nBlock + 1; }
bool OneOf(uint16_t c, std::initializer_list<uint16_t> set) { return std::find(set.begin(), set.end(), c) != set.end(); }
bool Round(uint16_t c) { return c == 'o' || c == '0' || c == 'O'; }

// The cheapest records over blocks first to last at size, in line order;
// empty when the search cannot be had.
std::vector<int16_t> BestRecords(ParamStruct* p, int32_t first, int32_t last, int32_t size) {
  // One slot per block is enough, because a path cannot hold more records than blocks. The search
  // delivers the path from its end, hence the reverse after the cut to length.
  std::vector<int16_t> path;
  try {
    path.assign(static_cast<size_t>(last - first + 1), 0);
  } catch (const std::bad_alloc&) {
    return {};
  }
  CChineseRules policy(p);
  int16_t length = 0;
  if (cjkcore::ReCalBestPath(p->PathLine(), policy, size, path.data(), length, static_cast<int16_t>(first),
                             static_cast<int16_t>(last), 0) < 0 ||
      length <= 0)
    return {};
  path.resize(static_cast<size_t>(length));
  std::reverse(path.begin(), path.end());
  return path;
}

// Replaces entries s to e, both included, so nOut changes by records.size() - (e - s + 1) and
// positions after s must be worked out anew.
void SpliceOver(ParamStruct* p, int32_t s, int32_t e, const std::vector<int16_t>& records) {
  SChineseRuleLine l(p);
  cjkcore::Splice(l.line, s, e, records);
}

// kRecord searches the entry's own blocks again, which can only cut them differently; kSpan takes
// in one entry on each side, so blocks can also move between neighbours.
enum class EWindow { kNone, kRecord, kSpan };

// The wide two-byte readings kept whole: flat characters; in a Big5 line
// past three times its height only 一.
bool WideExempt(const ParamStruct* p, uint16_t c, int32_t w, int32_t h) {
  // Two-byte codes are held with the lead byte in the low half: Big5 A4 40 appears as 0x40A4.
  if (p->bGB != 0) return OneOf(c, {0xFEB6, 0xBBD2, 0xF3C3, 0xA4B9, 0xC4D0});
  if (w > 3 * h) return c == 0x40A4;
  return OneOf(c, {0x47A4, 0x40A4, 0xDFA4, 0x75A4, 0xD7A5});
}

// Decides from the reading, the box and both neighbours how much is searched again. The tests run
// in order and the first that fits wins, so a bad distance is settled before any shape is looked
// at.
EWindow WindowOf(const ParamStruct* p, int32_t i) {
  const RECT_RECOG_RESULT& r = p->pRecog[p->pOut[i]];
  const bool gb = p->bGB != 0;
  const uint16_t c = CodeAtPos(p, i), pc = CodeAtPos(p, i - 1);
  const int32_t t = GetType(c, gb), pt = TypeAtPos(p, i - 1), nt = TypeAtPos(p, i + 1);
  const bool noPrev = i == 0, noNext = i + 1 >= p->nOut;
  const bool pTwo = (pt & kTwoByte) != 0, nTwo = (nt & kTwoByte) != 0;
  const int32_t w = BoxWidth(r.rect), h = BoxHeight(r.rect);
  const bool single = p->pOut[i] < p->nBlock;
  // A record without candidates gets the largest distance and so takes the branch for bad readings
  // below.
  const int32_t distance = r.result.wCount > 0 ? r.result.wDistances[0] : 0xFFFF;
  if (distance >= 2000) {
    if (r.lCost < 2000) return EWindow::kNone;
    // A single block has no other cut of its own; only a window with its neighbours can change it.
    return single ? EWindow::kSpan : EWindow::kRecord;
  }
  if (single) {
    if (w * 100 < h * 65 && (gb ? OneOf(pc, {0xA8CC, 0xE7B5}) : OneOf(pc, {0x78A5, 0x71B9}))) return EWindow::kSpan;
    // A marked neighbour also carries the two-byte bit, since 0x101 contains 0x100, so it has to
    // be ruled out separately from pTwo and nTwo.
    if (c != 0 && c < 0x100 && (t & kLetterOrDigit) != 0 && w * 10 < h * 8 && pt != kMarked && nt != kMarked &&
        (pTwo || pt == 0) && (nTwo || nt == 0))
      return EWindow::kSpan;
    // A two-byte reading on one block narrower than two thirds of its height, such as 20 by 33 (60
    // < 66), may be only part of a character, so the neighbours join the search.
    if (c >= 0x100 && w * 3 < h * 2) return EWindow::kSpan;
    return EWindow::kNone;
  }
  // IsSplitChar is given the code with the lead byte high, the reverse of how wCodes holds it. The
  // gap limit is a whole number: an entry 40 wide tolerates a gap of 5, and 6 sends it to the
  // search.
  const uint16_t swapped = static_cast<uint16_t>(c << 8 | c >> 8);
  if (p->pBlkGap[FirstBlockAt(p, i)] > w / 8 && IsSplitChar(swapped, gb) == 0) return EWindow::kRecord;
  if ((t & kTwoByte) == 0) {
    if ((t & kLetterOrDigit) == 0) return EWindow::kNone;
    // At least one real two-byte neighbour is needed; the end of the line may stand in for the
    // other one but not for both.
    return (pTwo && (nTwo || noNext)) || (nTwo && (pTwo || noPrev)) ? EWindow::kSpan : EWindow::kNone;
  }
  if (pt == kMarked || nt == kMarked) return EWindow::kRecord;
  if ((t & kAmbiguous) == 0 && (pt & kLetterOrDigit) != 0 && ((nt & kLetterOrDigit) != 0 || noNext))
    return EWindow::kRecord;
  // The entry must be wide against its own height and against the character size. A box 45 by 30
  // passes the first test (450 > 420) and, at fCharSize 36, the second (450 > 432).
  if (w * 10 > h * 14 && w * 10 > 12 * p->fCharSize && !WideExempt(p, c, w, h)) return EWindow::kRecord;
  return EWindow::kNone;
}

// A letter or digit now at s after a merged, unambiguous two-byte entry:
// that entry's own blocks are read again and more than one record replaces
// it. The entries added.
int32_t FollowUp(ParamStruct* p, int32_t s, int32_t secondPreviousType) {
  // The result is how far the entry at s has moved right, and the caller adds it to its walk
  // position. secondPreviousType has to be the type two places before the replaced entry, taken
  // before the splice.
  if (s == 0) return 0;
  const int32_t t = TypeAtPos(p, s), pt = TypeAtPos(p, s - 1);
  if ((t & kLetterOrDigit) == 0 || !((secondPreviousType & kLetterOrDigit) != 0 || secondPreviousType == 0)) return 0;
  if ((pt & kTwoByte) == 0 || (pt & kAmbiguous) != 0 || BlocksAt(p, s - 1) == 1) return 0;
  const std::vector<int16_t> found =
      BestRecords(p, FirstBlockAt(p, s - 1), LastBlockAt(p, s - 1), static_cast<int32_t>(std::trunc(p->fCharSize)));
  if (found.size() <= 1) return 0;
  SpliceOver(p, s - 1, s - 1, found);
  return static_cast<int32_t>(found.size()) - 1;
}

// The bracket pair of the line.
void BracketsOf(const ParamStruct* p, uint16_t* open, uint16_t* close) {
  if (p->nOrient == 1 && p->nRotated == 0) {
    *open = p->bGB != 0 ? 0xD0A1 : 0x5FA1;
    *close = p->bGB != 0 ? 0xE1A6 : 0x60A1;
  } else {
    *open = '(', *close = ')';
  }
}

// Looks back from from down to just after stop for an entry of the wanted
// block counts (not read as a round letter) that splits with code.
bool SplitBackFor(ParamStruct* p, int32_t from, int32_t stop, uint16_t code, int32_t minBlocks, int32_t maxBlocks) {
  // Goes from the right, so the candidate nearest to from is split first, and stops at the first
  // success. Position stop itself is not tried. After a true result the list is longer and
  // positions behind the split have moved.
  for (int32_t k = std::min<int32_t>(from, p->nOut - 1); k > stop && k >= 0; --k) {
    const int32_t blocks = BlocksAt(p, k);
    if (blocks < minBlocks || blocks > maxBlocks || Round(CodeAtPos(p, k))) continue;
    if (SplitBlockTest(p, k, code, 15) != 0) return true;
  }
  return false;
}

}  // namespace

void PostProcess(ParamStruct* p) {
  if (p->nBlock <= 0) return;
  // The size is only ever raised here, and the new value is kept in p for the passes that run
  // later.
  if (p->sfWidth.cy > p->fCharSize) p->fCharSize = p->sfWidth.cy;
  for (int32_t i = 0; i < p->nOut; ++i) {
    const EWindow window = WindowOf(p, i);
    if (window == EWindow::kNone) continue;
    const int16_t record = p->pOut[i];
    const int32_t secondPrevious = TypeAtPos(p, i - 2);
    const int32_t s = window == EWindow::kSpan ? std::max(0, i - 1) : i;
    const int32_t e = window == EWindow::kSpan ? std::min<int32_t>(p->nOut - 1, i + 1) : i;
    // Blocks before nColonPos may have a larger reference size of their own; the search then uses
    // that instead of the line's character size.
    int32_t size = static_cast<int32_t>(std::trunc(p->fCharSize));
    if (window == EWindow::kSpan && p->nColonRefSize > size && FirstBlockAt(p, i) < p->nColonPos)
      size = p->nColonRefSize;
    const std::vector<int16_t> found = BestRecords(p, FirstBlockAt(p, s), LastBlockAt(p, e), size);
    if (found.empty()) continue;
    // As many entries as before with the old record among them counts as no change, so the list
    // stays as it is. The same number without that record is still spliced in.
    if (static_cast<int32_t>(found.size()) == e - s + 1 && std::find(found.begin(), found.end(), record) != found.end())
      continue;
    SpliceOver(p, s, e, found);
    // The walk stays at i: what the window put before it is not looked at
    // again.
    if (i >= p->nOut) break;
    // FollowUp may add entries before i; moving i by that number keeps the walk on the same entry.
    if (window == EWindow::kRecord) i += FollowUp(p, i, secondPrevious);
  }
}

// Works like PostProcess but without the distance test, with its own exemptions, and with a walk
// position that follows the size of each replacement.
void PostProcess2(ParamStruct* p) {
  if (p->nBlock <= 0) return;
  const bool gb = p->bGB != 0;
  const uint16_t yi = gb ? 0xBBD2 : 0x40A4;
  for (int32_t i = 0; i < p->nOut; ++i) {
    const int32_t n = p->nOut;
    const int16_t record = p->pOut[i];
    const _MYRECT& r = p->pRecog[record].rect;
    const uint16_t c = CodeAtPos(p, i), pc = CodeAtPos(p, i - 1), nc = CodeAtPos(p, i + 1);
    const int32_t t = GetType(c, gb), pt = TypeAtPos(p, i - 1), nt = TypeAtPos(p, i + 1);
    const bool pTwo = (pt & kTwoByte) != 0, nTwo = (nt & kTwoByte) != 0, noNext = i + 1 >= n;
    // The missing neighbour at either end of the line counts as 999 away, so a speck at the edge
    // needs distance on its inner side only.
    const int32_t w = BoxWidth(r), h = BoxHeight(r);
    // A speck apart from both neighbours is left alone.
    const int32_t leftGap = i > 0 ? r.left - p->pRecog[p->pOut[i - 1]].rect.right : 999;
    const int32_t rightGap = !noNext ? p->pRecog[p->pOut[i + 1]].rect.left - r.right : 999;
    if (w < 5 && h <= 4 && leftGap >= 4 && rightGap >= 4) continue;
    bool span = false, own = false;
    if (record < p->nBlock) {
      const bool afterNarrowed = gb ? OneOf(pc, {0xA8CC, 0xE7B5}) : OneOf(pc, {0x78A5, 0x71B9});
      span = (w * 100 < h * 65 && afterNarrowed) ||
             (c != 0 && c < 0x100 && !OneOf(c, {':', '(', ')', '/'}) && (t & kLetterOrDigit) != 0 && w * 10 < h * 8 &&
              (pTwo || pt == 0) && (nTwo || noNext) && pt != kMarked && nt != kMarked) ||
             (c >= 0x100 && w * 3 < h * 2);
    } else if ((t & kTwoByte) != 0) {
      // A plain two-byte reading between two dashes is searched again too; the character 一 counts
      // as a dash here because both are flat strokes.
      const bool dashes = (pc == yi || pc == '-') && (nc == yi || nc == '-');
      const bool exempt = gb ? OneOf(c, {0xFEB6, 0xBBD2, 0xF3C3, 0xA4B9, 0xDADB, 0xC4D0, 0xA1D0, 0xF1CC})
                             : OneOf(c, {0x47A4, 0x40A4, 0xDFA4, 0x75A4, 0x60A6, 0xD7A5, 0x70A4});
      own = nt == kMarked || (t == kTwoByte && (((pt & kLetterOrDigit) != 0 && ((nt & kLetterOrDigit) != 0 || noNext)) || dashes)) ||
            (w * 10 > h * 14 && w * 10 > 12 * p->fCharSize && !exempt);
    } else if ((t & kLetterOrDigit) != 0) {
      span = (pTwo && (nTwo || noNext)) || (nTwo && (pTwo || i == 0));
    }
    if (!span && !own) continue;
    int32_t size = static_cast<int32_t>(std::trunc(p->fCharSize));
    if (span && p->nColonRefSize > size && FirstBlockAt(p, i) < p->nColonPos) size = p->nColonRefSize;
    const int32_t s = span ? std::max(0, i - 1) : i, e = span ? std::min(n - 1, i + 1) : i;
    const int32_t secondPrevious = TypeAtPos(p, i - 2);
    const std::vector<int16_t> found = BestRecords(p, FirstBlockAt(p, s), LastBlockAt(p, e), size);
    if (found.empty()) continue;
    if (static_cast<int32_t>(found.size()) == e - s + 1 && std::find(found.begin(), found.end(), record) != found.end())
      continue;
    SpliceOver(p, s, e, found);
    // Shifts i by the change in length so that the walk goes on behind the window's centre. With i
    // at 4, window 3 to 5 and five records found, i becomes 4 + 5 - 3 = 6 and the next visit is 7,
    // the last new entry. The clamp covers a window at the line start that shrinks and would give
    // -1.
    i = std::clamp<int32_t>(i + static_cast<int32_t>(found.size()) - (e - s + 1), 0, p->nOut - 1);
    if (own) i += FollowUp(p, i, secondPrevious);
  }
}

// Treats the line as an address when a type 0x200 entry lies in its first half and at least two
// positions hold one of the three words; the same word twice is enough. The narrow run around that
// entry is then cut again.
void CheckByAddress(ParamStruct* p) {
  const int32_t n = p->nOut;
  if (p->nBlock <= 0 || n <= 7) return;
  const bool gb = p->bGB != 0;
  int32_t first = -1;
  for (int32_t i = 0; i < n / 2 && first < 0; ++i)
    if (TypeAtPos(p, i) == 0x200) first = i;
  if (first < 0) return;
  // 路 号 楼 in GB, 路 號 樓 in Big5.
  static constexpr uint16_t kGbWords[] = {0xB7C2, 0xC5BA, 0xA5C2}, kBig5Words[] = {0xF4B8, 0xB9B8, 0xD3BC};
  const uint16_t* words = gb ? kGbWords : kBig5Words;
  int32_t found = 0;
  for (int32_t i = 0; i < n; ++i) found += std::find(words, words + 3, CodeAtPos(p, i)) != words + 3 ? 1 : 0;
  if (found < 2) return;
  // Narrow means at most three quarters of the height: 30 by 40 still qualifies (120 <= 120).
  const auto narrow = [p](int32_t pos) {
    const _MYRECT& r = p->pRecog[p->pOut[pos]].rect;
    return BoxWidth(r) * 4 <= BoxHeight(r) * 3;
  };
  // The run grows from first in both directions until a wider entry stops it; first itself is not
  // tested for width.
  int32_t s = first, e = first;
  while (e + 1 < n && narrow(e + 1)) ++e;
  while (s > 0 && narrow(s - 1)) --s;
  if (e - s + 1 < 2) return;
  if (p->sfWidth.cy > p->fCharSize) p->fCharSize = p->sfWidth.cy;
  std::vector<int16_t> path;
  try {
    path.assign(static_cast<size_t>(LastBlockAt(p, e) - FirstBlockAt(p, s) + 1), 0);
  } catch (const std::bad_alloc&) {
    return;
  }
  CChineseRules policy(p);
  int16_t length = 0;
  // The last argument is 512 where BestRecords passes 0, so that helper cannot be used in its
  // place. A path of the same length as the run is taken as no change, even if its records differ.
  if (cjkcore::ReCalBestPath(p->PathLine(), policy, static_cast<int32_t>(std::trunc(p->fCharSize)), path.data(), length,
                             static_cast<int16_t>(FirstBlockAt(p, s)), static_cast<int16_t>(LastBlockAt(p, e)), 512) < 0 ||
      length <= 0 || length == e - s + 1)
    return;
  path.resize(static_cast<size_t>(length));
  std::reverse(path.begin(), path.end());
  SpliceOver(p, s, e, path);
}

void BraceCheck(ParamStruct* p) {
  if (p->nBlock <= 0) return;
  uint16_t open = 0, close = 0;
  BracketsOf(p, &open, &close);
  // pending is the position of an opening bracket still without its partner, or -1. lastClose is
  // the position down to which a search for a missing opening bracket may go back.
  int32_t pending = -1, lastClose = -1;
  // A split adds an entry and only merged entries split, so the walk ends;
  // the bound guards it all the same.
  int32_t budget = 8 * p->nBlock + 8;
  for (int32_t i = 0; i < p->nOut && budget-- > 0; ++i) {
    const uint16_t c = CodeAtPos(p, i);
    if (c == open) {
      // A bracket pair with nothing between it becomes one entry, with '0' passed to the merge,
      // and the walk goes on behind it. If the merge fails, the opening bracket is handled as
      // usual.
      if (CodeAtPos(p, i + 1) == close && MergeBlock(p, i, i + 1, '0') >= 0) continue;
      // A second opening bracket while one is pending suggests that a closing one is hidden in a
      // merged entry between them, so two-block entries there are tried.
      if (pending >= 0) SplitBackFor(p, i - 1, pending, close, 2, 2);
      // A split before i moved the bracket along.
      while (i < p->nOut && CodeAtPos(p, i) != open) ++i;
      pending = i;
    } else if (c == close) {
      if (pending >= 0) {
        pending = -1;
        // After a split the closing bracket stands at i + 1. With lastClose at i - 1, its next
        // search can reach position i only, so the same stretch is not gone over again.
        lastClose = i;
      } else if (SplitBackFor(p, i - 1, lastClose, open, 2, 2)) {
        // The split shifted the closing bracket: position i again.
        lastClose = i - 1;
        --i;
      } else {
        lastClose = i;
      }
    }
  }
  // At the end of the line entries of three blocks are tried as well. The check against nOut
  // matters because the search for the moved bracket above can run off the list.
  if (pending >= 0 && pending < p->nOut) SplitBackFor(p, p->nOut - 1, pending, close, 2, 3);
}

}  // namespace hanzirec
