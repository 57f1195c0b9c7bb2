// The local re-segmentation of doubtful path entries (PostProcess and its
// older form PostProcess2) and three rules of the final check: the address
// line's Latin-looking run (CheckByAddress), bracket pairing (BraceCheck,
// and the unused vertical form BraceCheckV) and voicing marks cut off a
// kana (MergeJapRTPoint).

#include "ocr/kanjirec/classifier.h"
#include "ocr/kanjirec/rules.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace kanjirec {

namespace {

using cjkcore::CodeAt;
using cjkcore::FirstBlock;
using cjkcore::IsSingle;
using cjkcore::LastBlock;
using cjkcore::SRuleLine;
using pixeltools::_MYRECT;

// Codes as stored (lead byte low).
constexpr uint16_t kDen = 0x6493;        // 電
constexpr uint16_t kShi = 0xB582;        // し
constexpr uint16_t kNo = 0xCC82;         // の
constexpr uint16_t kI = 0xA282;          // い
constexpr uint16_t kGou = 0x868D;        // 号
constexpr uint16_t kBan = 0xD494;        // 番
constexpr uint16_t kPostMark = 0xA781;   // 〒
constexpr uint16_t kVOpen = 0xDC81;      // vertical (
constexpr uint16_t kVClose = 0xDD81;     // vertical )
constexpr uint16_t kCornerOpen = 0x7581; // 「
constexpr uint16_t kCornerClose = 0x7681;// 」
constexpr uint16_t kOne = 0xEA88;        // 一
constexpr uint16_t kLong = 0x5B81;       // ー
constexpr uint16_t kSix = 0x5A98;        // 六
constexpr uint16_t kStop = 0x4281;       // 。
constexpr uint16_t kKa = 0x4A83;         // カ

// The words that mark an address line: 都 道 府 県 市 郡 区 村 町 番 号.
constexpr uint16_t kAddressWords[] = {0x7393, 0xB993, 0x7B95, 0xA78C, 0x738E, 0x538C,
                                      0xE68B, 0xBA91, 0xAC92, 0xD494, 0x868D};
static_assert(sizeof kAddressWords / sizeof kAddressWords[0] == 11, "eleven address words");

bool OneOf(uint16_t c, std::initializer_list<uint16_t> set) { return std::find(set.begin(), set.end(), c) != set.end(); }

const _MYRECT& BoxAt(const SRuleLine& l, int32_t pos) { return cjkcore::Record(l, pos).rect; }
int32_t W(const SRuleLine& l, int32_t pos) { return BoxWidth(BoxAt(l, pos)); }
int32_t H(const SRuleLine& l, int32_t pos) { return BoxHeight(BoxAt(l, pos)); }
int32_t TypeAt(const SRuleLine& l, int32_t pos) { return GetType(CodeAt(l, pos)); }
bool NearSquare(int32_t w, int32_t h) { return !(w * 10 > h * 12 || h * 10 > w * 12); }

bool Vertical(const ParamStruct* p) { return p->bVertical != 0; }
// A rotated line gets a code of 4 or more, so upright orientation 1 stays apart from orientation 1
// with nRotated 1, which gives 5. The tests below for codes 0, 1 and 3 therefore hold for
// unrotated lines only.
int32_t OrientCode(const ParamStruct* p) { return p->nOrient + 4 * p->nRotated; }

// The size only ever grows here. It has to be raised before the windows are chosen, because the
// test for an over-wide merged entry measures against it.
void RaiseCharSize(ParamStruct* p) {
  if (p->sfWidth.cy > p->fCharSize) p->fCharSize = p->sfWidth.cy;
}

// The re-computed records of blocks first to last in line order, or empty
// when the search cannot be had (no memory, nothing found).
std::vector<int16_t> BestRecords(ParamStruct* p, int32_t first, int32_t last, uint16_t mask) {
  CJapaneseRules policy(p);
  return BestPathRecords(p, policy, first, last, mask);
}

// Re-paths the entries s..e over their blocks: the count change, 0 when the
// path was left as it was (no result, or the same count keeping keep).
int32_t Repath(ParamStruct* p, int32_t s, int32_t e, int16_t keep, bool sameCountKeeps) {
  // A return of 0 has two meanings: nothing was touched, or the entries were replaced by as many
  // others. Callers tell them apart by comparing the record at their position with the one they
  // saved before the call.
  const SRuleLine l = RuleLine(p);
  const std::vector<int16_t> found = BestRecords(p, FirstBlock(l, s), LastBlock(l, e), 0);
  if (found.empty()) return 0;
  const int32_t old = e - s + 1;
  // With three entries re-pathed and three found, the old path stands if the doubtful record is
  // among them: the search has confirmed it, so differences in its neighbours are not taken over.
  if (sameCountKeeps && static_cast<int32_t>(found.size()) == old &&
      std::find(found.begin(), found.end(), keep) != found.end())
    return 0;
  cjkcore::Splice(l, s, e, found);
  return static_cast<int32_t>(found.size()) - old;
}

// Counts the entries to take in on either side of the doubtful one. {0, 0} re-paths only its own
// blocks, {1, 2} spans four entries, and the default of -1 means the entry needs no second look.
struct SWindow {
  int32_t before = -1, after = -1;
  bool Set() const { return before >= 0; }
};

// The window of a record by its distance (merged records).
SWindow DistanceWindow(const SRuleLine& l, int32_t i) {
  const RECT_RECOG_RESULT& r = cjkcore::Record(l, i);
  // A distance under 2000 counts as a good reading, and the entry is left alone whatever its
  // shape.
  if (cjkcore::DistAt(l, i) < 2000) return {};
  const uint16_t c = CodeAt(l, i);
  if (c == kCornerOpen || c == kCornerClose) {
    if (l.path.gaps[FirstBlock(l, i)] < 8) return {};
    return {0, 0};
  }
  // Vertical coordinates grow upwards, so this holds when the whole entry lies below the middle of
  // the one before, as a low punctuation mark does. Its neighbours are then kept out of the
  // window.
  if (i > 0 && BoxAt(l, i - 1).top + BoxAt(l, i - 1).bottom > 2 * r.rect.top) return {0, 0};
  // An odd shape here or next door suggests that a cut fell in the wrong place, so the neighbours'
  // blocks join the search. Near square allows a ratio up to 1.2: 12 by 10 passes, 13 by 10 does
  // not.
  bool odd = !NearSquare(W(l, i), H(l, i));
  if (i > 0) odd = odd || !NearSquare(W(l, i - 1), H(l, i - 1));
  if (i + 1 < *l.count) odd = odd || !NearSquare(W(l, i + 1), H(l, i + 1));
  return odd ? SWindow{1, 1} : SWindow{0, 0};
}

SWindow SingleWindow(const ParamStruct* p, const SRuleLine& l, int32_t i) {
  const int32_t n = *l.count;
  // These reads run off the line at both ends, at -1 and at the count, so CodeAt and TypeAt must
  // accept such positions. The tests for a zero code or type further down rely on this too.
  const uint16_t c = CodeAt(l, i), pc = CodeAt(l, i - 1), nc = CodeAt(l, i + 1);
  const int32_t t = GetType(c), pt = GetType(pc), nt = GetType(nc), ppt = TypeAt(l, i - 2);
  const int32_t w = W(l, i), h = H(l, i);
  // Below 65 percent of the height the block may be only part of a character: at height 30 a width
  // of 19 qualifies (1900 < 1950), 20 does not. After 電 it is tried together with the entry that
  // follows.
  if (w * 100 < h * 65) {
    if (pc == kDen) return {0, 1};
    if ((c == 'L' || c == kShi) && nc != 0 && !IsSingle(l, i + 1)) return {1, 1};
  }
  if (c != 0 && c < 0x100) {
    const uint16_t* shapes = l.path.shapes;
    if (i < n - 2 && (shapes[FirstBlock(l, i)] & 3) != 0 && IsSingle(l, i + 1) && IsSingle(l, i + 2) &&
        (shapes[FirstBlock(l, i + 1)] & 1) != 0 && (shapes[FirstBlock(l, i + 2)] & 1) != 0)
      return {1, 2};
    if (c != '/' && (t & 0x600) != 0) {
      // A narrow letter or digit squeezed between two-byte characters is more likely a piece of
      // one of them, so both sides are taken in. A previous type of 0 is accepted as well, a
      // following one is not.
      if (w * 10 < h * 8 && pt != 0x101 && nt != 0x101 && ((pt & 0x100) != 0 || pt == 0) && (nt & 0x100) != 0)
        return {1, 1};
      if ((nt & 0x600) != 0 && (ppt & 0x100) != 0 && i + 2 < n && (TypeAt(l, i + 2) & 0x100) != 0) {
        const _MYRECT& a = BoxAt(l, i);
        const _MYRECT& b = BoxAt(l, i + 1);
        const int32_t bw = b.right - a.left + 1;
        const int32_t bh = std::max(a.top, b.top) - std::min(a.bottom, b.bottom) + 1;
        // Two letters between two-byte characters may be the halves of one character if their
        // common box is about as wide as high. Two pieces 14 wide with one column between them, 30
        // high, give 290 < 360 and are tried as one.
        if (bw * 10 < bh * 12) return {0, 1};
      }
    }
  }
  // A two-byte character is expected to fill its cell, so one narrower than two thirds of its
  // height is doubted: 19 of 30 is, 20 is not. Brackets are narrow by nature and have to be
  // exempted.
  if (c >= 0x100 && w * 3 < h * 2 && c != kCornerOpen && c != kCornerClose &&
      !(Vertical(p) && OneOf(c, {kVOpen, kVClose, 0xC781, 0xCA81})))
    return {1, 1};
  if (cjkcore::DistAt(l, i) >= 2000) return {1, 1};
  return {};
}

SWindow MergedWindow(const ParamStruct* p, const SRuleLine& l, int32_t i) {
  const int32_t n = *l.count;
  const uint16_t c = CodeAt(l, i), pc = CodeAt(l, i - 1), nc = CodeAt(l, i + 1);
  const int32_t t = GetType(c), pt = GetType(pc), nt = GetType(nc);
  const int32_t w = W(l, i), h = H(l, i);
  const bool noNext = i + 1 >= n, noPrev = i == 0;
  if ((t & 0x100) != 0) {
    const bool dashes = (pc == kOne || pc == '-') && (nc == kOne || nc == '-');
    // A merged two-byte character standing among letters, digits or dashes may be several of those
    // run together. Only its own blocks are searched again, since the neighbours are what casts
    // the doubt.
    if (pt == 0x101 || nt == 0x101 ||
        (t == 0x100 && (((pt & 0x600) != 0 && ((nt & 0x600) != 0 || noNext)) || dashes)))
      return {0, 0};
    // Wider than 1.4 times its height and 1.2 times the character size, the entry has probably
    // swallowed part of a neighbour. The long mark, 一 and the other listed codes are excused from
    // this test.
    if (w * 10 > h * 14 && w * 10 > 12 * p->fCharSize && !OneOf(c, {kLong, kOne, 0x4783, 0x6A83, 0x5390}))
      return {1, 1};
    return DistanceWindow(l, i);
  }
  if (c == '/' || c == 0) {
    int32_t gap = 0;
    for (int32_t b = FirstBlock(l, i); b < LastBlock(l, i); ++b) gap = std::max<int32_t>(gap, l.path.gaps[b]);
    // The widest gap inside the entry is compared with its width: at width 30 a gap of 4 opens the
    // window (30 < 32), a gap of 3 does not. Blocks that far apart hardly belong to one character.
    if (w < 8 * gap) return {1, 1};
    return DistanceWindow(l, i);
  }
  if ((t & 0x600) != 0) {
    const bool pTwo = (pt & 0x100) != 0, nTwo = (nt & 0x100) != 0;
    if ((pTwo && (nTwo || noNext)) || (nTwo && (pTwo || noPrev))) {
      const _MYRECT& r = BoxAt(l, i);
      if (i > 0 && 2 * r.top < BoxAt(l, i - 1).top + BoxAt(l, i - 1).bottom) return {0, 0};
      return {1, 1};
    }
  }
  return DistanceWindow(l, i);
}

// The follow-up of a one-entry window: a letter or digit after a merged
// two-byte entry re-paths that entry's own blocks. The entries added.
int32_t FollowUp(ParamStruct* p, int32_t s, int32_t secondPreviousType) {
  const SRuleLine l = RuleLine(p);
  // Called after the window was replaced, so s is now its first new entry. If that reads as a
  // letter or digit, the merged entry before it comes into doubt too, provided the entry before
  // that was a letter, a digit or of type 0.
  if (s == 0) return 0;
  const int32_t t = TypeAt(l, s), pt = TypeAt(l, s - 1);
  if ((t & 0x600) == 0 || !((secondPreviousType & 0x600) != 0 || secondPreviousType == 0)) return 0;
  if ((pt & 0x100) == 0 || (pt & 3) != 0 || IsSingle(l, s - 1)) return 0;
  const std::vector<int16_t> found = BestRecords(p, FirstBlock(l, s - 1), LastBlock(l, s - 1), 0);
  // A single record means the blocks are still best read as one character, so the path stays.
  if (found.size() <= 1) return 0;
  cjkcore::Splice(l, s - 1, s - 1, found);
  return static_cast<int32_t>(found.size()) - 1;
}

// The bracket codes of an orientation code.
void Brackets(int32_t o, uint16_t* open, uint16_t* close) {
  if (o == 1) *open = kVOpen, *close = kVClose;
  else if (o == 3) *open = kVClose, *close = kVOpen;
  else *open = '(', *close = ')';
}

// Looks back from from down to just after stop for a merged entry that
// splits with code, passing over what skip says; true at the first split.
template <typename Skip>
bool SplitBack(ParamStruct* p, int32_t from, int32_t stop, uint16_t code, Skip skip) {
  // The walk excludes stop itself, so a stop of -1 reaches back to the start of the line. It ends
  // at the first split because positions from there on have moved and the caller must adjust its
  // own.
  for (int32_t k = from; k > stop && k >= 0; --k) {
    const SRuleLine l = RuleLine(p);
    if (k >= *l.count || IsSingle(l, k) || skip(l, k)) continue;
    if (SplitBlockTest(p, static_cast<int16_t>(k), code, 15) != 0) return true;
  }
  return false;
}

// Round shapes are not split in search of a missing bracket. Otherwise a zero that BraceCheck has
// just made from a narrow pair could be torn open again.
bool IsRound(uint16_t c) { return c == 'o' || c == '0' || c == 'O'; }

}  // namespace

void PostProcess(ParamStruct* p) {
  RaiseCharSize(p);
  for (int32_t i = 0; i < p->nOut; ++i) {
    const SRuleLine l = RuleLine(p);
    // Saved before the search, since afterwards it is the only way to see that a replacement of
    // equal length took place.
    const int16_t record = p->pOut[i];
    const SWindow win = record < p->nBlock ? SingleWindow(p, l, i) : MergedWindow(p, l, i);
    if (!win.Set()) continue;
    int32_t b = win.before, a = win.after;
    const uint16_t c = CodeAt(l, i), pc = CodeAt(l, i - 1), nc = CodeAt(l, i + 1);
    // The neighbours listed here act as fixed points: the window stops short of them, so that a
    // doubtful entry cannot draw them into a new cut. In horizontal lines an い also keeps the
    // window from reaching back.
    if (Vertical(p) ? OneOf(pc, {kVOpen, kVClose, kGou, kPostMark}) : (pc == kNo || c == kI)) b = 0;
    if (Vertical(p) ? OneOf(nc, {kVOpen, kVClose, kGou, kPostMark}) : nc == kNo) a = 0;
    const int32_t s = std::max(0, i - b), e = std::min<int32_t>(p->nOut - 1, i + a);
    const int32_t secondPrevious = TypeAt(l, i - 2);
    const int32_t change = Repath(p, s, e, record, true);
    if (change == 0 && p->pOut[i] == record) continue;
    // Keeps the distance to the end of the window. With entries 1 to 3 replaced by four, i goes
    // from 2 to 3 and the loop resumes at 4, the last new entry, which is then judged with its
    // right neighbour.
    i += change;
    if (s == e) i += FollowUp(p, s, secondPrevious);
    // If entries 0 and 1 become one while i is 0, i would be -1. It is held at 0, so the loop goes
    // on at 1 and the index stays inside a line that may have shrunk.
    i = std::clamp<int32_t>(i, 0, p->nOut - 1);
  }
}

void PostProcess2(ParamStruct* p) {
  for (int32_t i = 0; i < p->nOut; ++i) {
    const SRuleLine l = RuleLine(p);
    const int32_t n = p->nOut;
    const int16_t record = p->pOut[i];
    const uint16_t c = CodeAt(l, i), pc = CodeAt(l, i - 1), nc = CodeAt(l, i + 1);
    const int32_t t = GetType(c), pt = GetType(pc), nt = GetType(nc);
    const int32_t w = W(l, i), h = H(l, i);
    const _MYRECT& r = BoxAt(l, i);
    // A speck apart from both neighbours is left alone.
    const int32_t leftGap = i > 0 ? r.left - BoxAt(l, i - 1).right : 999;
    // At the ends of the line the missing neighbour counts as far away, so a speck there needs a
    // clear gap on its inner side only.
    const int32_t rightGap = i + 1 < n ? BoxAt(l, i + 1).left - r.right : 999;
    if (w < 5 && h <= 4 && leftGap >= 4 && rightGap >= 4) continue;
    bool span = false, own = false;
    if (record < p->nBlock) {
      span = (w * 100 < h * 65 && pc == kDen) ||
             (c < 0x100 && c != '/' && (t & 0x600) != 0 && w * 10 < h * 8 && ((pt & 0x100) != 0 || pt == 0) &&
              (nt & 0x100) != 0 && pt != 0x101 && nt != 0x101) ||
             (c >= 0x100 && w * 3 < h * 2);
    } else if ((t & 0x100) != 0) {
      const bool dashes = (pc == kOne || pc == '-') && (nc == kOne || nc == '-');
      own = nt == 0x101 ||
            (t == 0x100 && (((pt & 0x600) != 0 && ((nt & 0x600) != 0 || i + 1 >= n)) || dashes)) ||
            (w * 10 > h * 14 && w * 10 > 12 * p->fCharSize && !OneOf(c, {0x6A83, kOne, 0x5390, 0x4783}));
    } else if ((t & 0x600) != 0) {
      const bool pTwo = (pt & 0x100) != 0, nTwo = (nt & 0x100) != 0;
      span = (pTwo && (nTwo || i + 1 >= n)) || (nTwo && (pTwo || i == 0));
    }
    if (!span && !own) continue;
    // Two kinds of doubt are kept apart: own searches the entry's blocks alone and may go on to
    // the entry before, while span takes in both neighbours and has no follow-up.
    if (own) {
      const int32_t s = i, secondPrevious = TypeAt(l, i - 2);
      const int32_t change = Repath(p, i, i, record, true);
      const bool changed = change != 0 || p->pOut[i] != record;
      i += change;
      if (changed) i += FollowUp(p, s, secondPrevious);
    } else {
      const float saved = p->fCharSize;
      // Entries before the colon are judged by the size measured for that part when it is larger.
      // The old value must be put back after the search, or the rest of the line would be measured
      // by it.
      if (p->nColonRefSize > p->fCharSize && FirstBlock(l, i) < p->nColonPos) p->fCharSize = p->nColonRefSize;
      const int32_t s = i > 0 ? i - 1 : 0, e = std::min(n - 1, i + 1);
      i += Repath(p, s, e, record, true);
      p->fCharSize = saved;
    }
    i = std::clamp<int32_t>(i, 0, p->nOut - 1);
  }
}

void CheckByAddress(ParamStruct* p) {
  const SRuleLine l = RuleLine(p);
  const int32_t n = p->nOut;
  if (n <= 7) return;
  int32_t first = -1;
  for (int32_t i = 0; i < n / 2; ++i)
    if (TypeAt(l, i) == 0x200) {
      first = i;
      break;
    }
  if (first < 0) return;
  int32_t words = 0;
  // Occurrences are counted, not different words, so one word found twice is enough.
  for (int32_t i = 0; i < n; ++i)
    if (std::find(std::begin(kAddressWords), std::end(kAddressWords), CodeAt(l, i)) != std::end(kAddressWords)) ++words;
  if (words < 2) return;
  const auto narrow = [&](int32_t pos) { return W(l, pos) * 4 <= H(l, pos) * 3; };
  // The run grows both ways from the first letter over entries no wider than three quarters of
  // their height: 22 of 30 is taken (88 <= 90), 23 is not. The starting entry itself is not
  // measured.
  int32_t s = first, e = first;
  while (e + 1 < n && narrow(e + 1)) ++e;
  while (s > 0 && narrow(s - 1)) --s;
  if (e - s + 1 < 2) return;
  RaiseCharSize(p);
  const std::vector<int16_t> found = BestRecords(p, FirstBlock(l, s), LastBlock(l, e), 0x200);
  // Unlike Repath, an equal count always keeps the old entries, even where the records differ: the
  // rule corrects the cutting, not the reading.
  if (found.empty() || static_cast<int32_t>(found.size()) == e - s + 1) return;
  cjkcore::Splice(RuleLine(p), s, e, found);
}

void BraceCheck(ParamStruct* p) {
  const int32_t o = OrientCode(p);
  const bool horizontal = !Vertical(p);
  uint16_t open = 0, close = 0;
  Brackets(o, &open, &close);
  const int32_t n = p->nBlock;
  const auto isLong = [n](const SRuleLine& l, int32_t k) { return l.out[k] >= 3 * n; };
  // pending is the position of an opening bracket still without its partner, lastClose that of the
  // latest closing one. They bound the backward searches, so that a split never reaches into a
  // pair already settled.
  int32_t pending = -1, lastClose = -1;
  // Each split adds an entry and can only happen while merged records are
  // left, so the walk ends; the bound guards it all the same.
  int32_t budget = 4 * n + 8;
  for (int32_t i = 0; i < p->nOut && budget-- > 0; ++i) {
    const SRuleLine l = RuleLine(p);
    const uint16_t c = CodeAt(l, i);
    if (c == open) {
      const uint16_t nc = CodeAt(l, i + 1);
      if (o == 0 && (nc == close || nc == ']')) {
        const _MYRECT& a = BoxAt(l, i);
        const _MYRECT& b = BoxAt(l, i + 1);
        const int32_t bw = std::max(a.right, b.right) - std::min(a.left, b.left) + 1;
        const int32_t bh = std::max(a.top, b.top) - std::min(a.bottom, b.bottom) + 1;
        // A zero can fall apart into two facing arcs. Boxes 6 wide at 44 and 52, both 30 high,
        // span 14 by 30, and 140 <= 360 merges them. With a square bracket on the right, similar
        // heights and an upright shape are required as well.
        bool merge = bw * 10 <= bh * 12;
        if (nc == ']') merge = merge && std::abs(H(l, i) - H(l, i + 1)) <= 3 && bh > bw;
        if (merge && MergeBlock(p, static_cast<int16_t>(i), static_cast<int16_t>(i + 1), '0') >= 0) continue;
      }
      // A second opening bracket while one is pending means a closing one was lost in between,
      // perhaps inside a merged entry, so the stretch between the two is searched for it.
      if (pending >= 0) {
        SplitBack(p, i - 1, pending, close, [&](const SRuleLine& q, int32_t k) {
          const uint16_t x = CodeAt(q, k);
          return IsRound(x) || x == kNo || (x == kSix && o == 3) || (horizontal && isLong(q, k));
        });
      }
      // A split before i moved the bracket along.
      while (i < p->nOut && CodeAt(RuleLine(p), i) != open) ++i;
      pending = i;
      continue;
    }
    if (c == close) {
      if (pending >= 0) {
        pending = -1;
        lastClose = i;
        continue;
      }
      if (SplitBack(p, i - 1, lastClose, open, [&](const SRuleLine& q, int32_t k) {
            const uint16_t x = CodeAt(q, k);
            return IsRound(x) || (x == kSix && o == 1) || (horizontal && q.out[k] >= 2 * n);
          })) {
        // The split shifted the closing bracket: look at position i again.
        lastClose = i - 1;
        --i;
        continue;
      }
      lastClose = i;
      continue;
    }
    if (!horizontal && (c == 0xA798 || c == 'x' || c == 'X') && i > 0 && !IsSingle(l, i) && l.out[i] < 2 * n) {
      const uint16_t pc = CodeAt(l, i - 1);
      // The result is not needed: after a split the loop moves on to the second half, and a
      // closing bracket found there is paired in the usual way.
      if (pc != 'E' && pc != 'A') SplitBlockTest(p, static_cast<int16_t>(i), close, 15);
    }
  }
  if (pending >= 0) {
    // The line ended with a bracket open, so its partner is sought from the end backwards. In
    // vertical lines the condition is false for every entry, so round shapes are tried there too.
    SplitBack(p, p->nOut - 1, pending, close, [&](const SRuleLine& q, int32_t k) {
      const uint16_t x = CodeAt(q, k);
      return horizontal && (x == '0' || x == 'O' || x == 'o' || x == kNo || isLong(q, k));
    });
  }
}

void BraceCheckV(ParamStruct* p) {
  if (!Vertical(p)) return;
  uint16_t open = 0, close = 0;
  Brackets(OrientCode(p), &open, &close);
  bool pending = false;
  int32_t lastClose = -1;
  // One line object serves the whole walk because nothing is split or merged here: only candidates
  // change, and positions stay put.
  const SRuleLine l = RuleLine(p);
  for (int32_t i = 0; i < p->nOut; ++i) {
    const uint16_t c = CodeAt(l, i);
    if (c == open) {
      pending = true;
    } else if (c == close) {
      if (!pending) {
        for (int32_t k = lastClose + 1; k < i; ++k) {
          const uint16_t x = CodeAt(l, k);
          // Takes the earliest entry since the last closing bracket that is at least twice as high
          // as wide and has one of these codes. A box 10 by 30 qualifies, and only one entry is
          // changed per unmatched bracket.
          if (H(l, k) >= 2 * W(l, k) && OneOf(x, {0xAA94, 0x6E83, 0xD682})) {
            InsertCand(&cjkcore::Record(l, k).result, open, 0);
            break;
          }
        }
      }
      pending = false;
      lastClose = i;
    }
  }
}

void MergeJapRTPoint(ParamStruct* p) {
  if (p->nRotated != 0 || (p->nOrient != 0 && p->nOrient != 1)) return;
  for (int32_t i = 0; i < p->nOut; ++i) {
    const SRuleLine l = RuleLine(p);
    if (!IsJapRTPCode(CodeAt(l, i))) continue;
    const _MYRECT& k = BoxAt(l, i);
    const int32_t kh = H(l, i), middle = (k.top + k.bottom) / 2;
    const auto high = [&](const _MYRECT& m, int32_t mh) {
      // A mark must be under half the kana's height with its top nearer the kana's top than its
      // middle. For a kana from 5 to 34 the middle is 19, so a mark 8 high with its top at 33
      // passes: 16 < 30 and 1 < 14.
      return mh * 2 < kh && std::abs(m.top - k.top) < std::abs(m.top - middle);
    };
    if (p->nOrient == 0) {
      if (i + 1 >= p->nOut) continue;
      const _MYRECT& m = BoxAt(l, i + 1);
      const int32_t mh = H(l, i + 1), mw = W(l, i + 1);
      if (high(m, mh) && m.left - k.right < 6 && mw * 10 < mh * 18) {
        bool three = false;
        // A voicing mark may be cut into two strokes, so a second small high dot is joined as
        // well. After 。 it is not, as that circle is a complete mark in itself.
        if (i + 2 < p->nOut && CodeAt(l, i + 1) != kStop && OneOf(CodeAt(l, i + 2), {'.', 0x60, ','})) {
          const _MYRECT& d = BoxAt(l, i + 2);
          const int32_t dh = H(l, i + 2), dw = W(l, i + 2);
          three = high(d, dh) && d.left - m.right < 6 && dw * 10 < dh * 18;
        }
        MergeBlock(p, static_cast<int16_t>(i), static_cast<int16_t>(i + (three ? 2 : 1)), 0);
      } else if (CodeAt(l, i) == kKa && std::abs(m.bottom - middle) < std::abs(m.bottom - k.bottom) &&
                 (m.right - k.left) * 10 < kh * 12) {
        // For カ a piece that fails the test for small marks still joins if its bottom lies nearer
        // the kana's middle than its foot and both together are narrower than 1.2 times the kana's
        // height.
        MergeBlock(p, static_cast<int16_t>(i), static_cast<int16_t>(i + 1), 0);
      }
    } else if (i > 0) {
      const _MYRECT& m = BoxAt(l, i - 1);
      const uint16_t pc = CodeAt(l, i - 1);
      if ((pc == ',' || pc == '.') && high(m, H(l, i - 1)) && k.left - m.right < 6) {
        // The merged entry now stands at i - 1. Stepping back lets the loop continue with the
        // entry after it instead of skipping one.
        if (MergeBlock(p, static_cast<int16_t>(i - 1), static_cast<int16_t>(i), 0) >= 0) --i;
      }
    }
  }
}

}  // namespace kanjirec
