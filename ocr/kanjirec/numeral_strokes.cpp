// Numerals written with parallel strokes (一 二 三) in vertical lines:
// entries that hold more than one numeral are split, strokes joined, stroke
// entries re-read as numerals, 六, 〒 and a missing bracket formed from
// their pieces, and touching fragments joined. Orientation 1 reads in path
// order, orientation 3 in reverse; "before" and "after" are reading order.

#include "ocr/kanjirec/classifier.h"
#include "ocr/kanjirec/rules.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace kanjirec {

namespace {

using cjkcore::CodeAt;
using cjkcore::FirstBlock;
using cjkcore::IsSingle;
using cjkcore::LastBlock;
using cjkcore::Record;
using cjkcore::SRuleLine;
using cjkcore::WidthAt;
using pixeltools::_MYRECT;

// Multi-byte codes are held with their Shift-JIS bytes exchanged: 一, 0x88EA, stands as 0xEA88. New
// constants must follow this order.
constexpr uint16_t kOne = 0xEA88, kTwo = 0xF193, kTwoKana = 0x6A83, kThree = 0x4F8E, kSix = 0x5A98, kEight = 0xAA94,
                   kHa = 0x6E83, kHe = 0xD682, kPerson = 0x6C90, kNine = 0xE38B, kSamurai = 0x6D8E, kPost = 0xA781;
constexpr uint16_t kSixOrEight[] = {kSix, kEight, 0};

// A hyphen counts as the numeral one because both are a single stroke; size and neighbours decide
// later.
bool Bar(uint16_t c) { return c == kOne || c == '-'; }
bool Two(uint16_t c) { return c == kTwo || c == kTwoKana; }
bool Eight(uint16_t c) { return c == kEight || c == kHa; }
int16_t S16(int32_t v) { return static_cast<int16_t>(v); }

// Works on the path in place. Strokes stand upright in the image, so an entry's height is the
// stroke's length. Positions are path indices, and a merge or split shifts those behind it, so
// each method re-reads nOut and tells its caller how far to move. Sizes must succeed before any
// pass, since the limits are built on w_ and h_.
class CStrokes {
 public:
  explicit CStrokes(ParamStruct* p) : p_(p), l_(RuleLine(p)), dir_(p->nOrient == 1 ? 1 : -1) {}

  // Without a kanji width the larger of the letter and digit sizes stands in. A width of zero
  // means there is no scale to judge strokes by, and the caller stops.
  bool Sizes() {
    w_ = p_->nKanjiWidth, h_ = p_->nKanjiHeight;
    if (w_ == 0) {
      w_ = std::max(p_->nEngWidth, p_->nNumWidth);
      h_ = std::max(p_->nEngHeight, p_->nNumHeight);
    }
    return w_ != 0;
  }

  void MainPass() {
    // Visit in reading order; k counts visits, pos is the entry.
    for (int32_t k = 0; k < p_->nOut; ++k) {
      // In reverse order the position is counted from the current nOut, so it follows changes in
      // path length made by earlier visits.
      const int32_t pos = dir_ > 0 ? k : p_->nOut - 1 - k;
      k += Visit(pos);
    }
  }

  // The order matters: Reread may change the codes that the grouping passes test, and those passes
  // form the entries that the later ones combine. Fragments joins by geometry and comes last.
  void ClosingPasses() {
    Reread();
    StrokeGroups();
    if (p_->nOrient == 1) LendLastBlock();
    Composed();
    MissingBracket();
    Fragments();
  }

 private:
  const _MYRECT& Box(int32_t pos) const { return Record(l_, pos).rect; }
  int32_t H(int32_t pos) const { return BoxHeight(Box(pos)); }
  int32_t W(int32_t pos) const { return WidthAt(l_, pos); }
  uint16_t C(int32_t pos) const { return CodeAt(l_, pos); }
  bool In(int32_t pos) const { return pos >= 0 && pos < p_->nOut; }
  // This is the difference of the outer edges, one less than the width in columns; callers that
  // need the width add 1.
  int32_t Span(int32_t x, int32_t y) const {
    return std::max(Box(x).right, Box(y).right) - std::min(Box(x).left, Box(y).left);
  }
  int32_t BlockH(int32_t b) const { return BoxHeight(p_->pRecog[b].rect); }
  int32_t BlockW(int32_t b) const { return BoxWidth(p_->pRecog[b].rect); }
  // The first block of an entry in reading order.
  int32_t ReadFirst(int32_t pos) const { return dir_ > 0 ? FirstBlock(l_, pos) : LastBlock(l_, pos); }
  // MergeBlock gets the lower path index first, so callers may pass the two ends in reading order.
  int32_t Merge(int32_t x, int32_t y, uint16_t code) {
    return MergeBlock(p_, S16(std::min(x, y)), S16(std::max(x, y)), code);
  }
  // Replaces entries x and x+1 by the records of their blocks cut after
  // block cut; both recognized.
  void Recut(int32_t x, int32_t cut) {
    const int32_t s = FirstBlock(l_, x), e = LastBlock(l_, x + 1);
    const int32_t a = cjkcore::RunRecord(l_, s, cut), b = cjkcore::RunRecord(l_, cut + 1, e);
    // Both records must exist before the path is touched; otherwise the entries stay as they were.
    // The number of entries is unchanged either way, so no index shifts.
    if (a < 0 || b < 0) return;
    p_->pOut[x] = S16(a), p_->pOut[x + 1] = S16(b);
    RecogMergeBlock(p_, S16(x), S16(x), 0);
    RecogMergeBlock(p_, S16(x + 1), S16(x + 1), 0);
  }

  // One visit of the main pass; how many further visits it used up.
  int32_t Visit(int32_t e) {
    const uint16_t c = C(e);
    const int32_t w = W(e), h = H(e), nx = e + dir_;
    // The stroke becomes 一 above two thirds of the character height, else a hyphen: at height 30,
    // 21 rows give 一 and 20 give '-'. The local c keeps '~', which the tests below allow for.
    if (c == '~') InsertCand(&Record(l_, e).result, 3 * h > 2 * h_ ? kOne : '-', 0);
    if (p_->nOrient == 1 && c == kSamurai && !IsSingle(l_, e) && w > h) {
      const int32_t last = LastBlock(l_, e);
      const int32_t rest = cjkcore::RunRecord(l_, FirstBlock(l_, e), last - 1);
      // A single block's record index is the block number itself, so last can go straight into the
      // path.
      cjkcore::Splice(l_, e, e, {S16(rest), S16(last)});
      RecogMergeBlock(p_, S16(e), S16(e), 0);
      RecogMergeBlock(p_, S16(e + 1), S16(e + 1), 0);
      return 0;  // the last block is visited next
    }
    enum { kKeep, kJoin, kSplit } kind = kKeep;
    const bool twoBlocks = p_->pOut[e] >= p_->nBlock && p_->pOut[e] < 2 * p_->nBlock;
    // With top as the larger value, this holds when the next entry reaches at least as far as e at
    // both ends, so e lies within its height.
    const bool inside = In(nx) && Box(nx).top >= Box(e).top && Box(nx).bottom <= Box(e).bottom;
    // A slim piece shorter than two thirds of a character is probably one stroke of a numeral. At
    // height 30, a piece of 19 by 9 qualifies.
    if (3 * h < 2 * h_ && (h > 2 * w || (twoBlocks && h > w))) {
      kind = kJoin;
    } else if ((c == '-' || c == '~' || c == kOne) && 10 * h > 17 * w) {
      // A bar of nearly full height may be 一 by itself, so it is joined only if the next entry
      // covers it and is longer, by at least 4 rows when that is a bar.
      if (h < h_ - 2 || (inside && Bar(C(nx)) && h + 4 <= H(nx)) || (inside && Two(C(nx)) && h < H(nx))) kind = kJoin;
    } else if (Two(c) || c == kThree) {
      if (w >= h && h_ > w_) {
        kind = kSplit;
      } else if (Two(c)) {
        const int32_t f = ReadFirst(e);
        const bool hasG = !IsSingle(l_, e);
        const int32_t g = f + dir_;
        // In 二 the second stroke is the longer one. If it is not, the entry holds separate
        // numerals; an entry wider than a character must show a difference of at least 2 rows.
        if (hasG && (BlockH(g) <= BlockH(f) || (w > w_ + 3 && BlockH(g) <= BlockH(f) + 1))) kind = kSplit;
        else if (BlockH(f) < BlockW(f)) kind = kSplit;
        else if (In(nx) && C(nx) == kOne && h + 4 <= h_) kind = kJoin;
      }
    }
    if (kind == kSplit) return Split(e);
    if (kind == kJoin) return Join(e);
    return 0;
  }

  int32_t Split(int32_t e) {
    if (IsSingle(l_, e)) return 0;
    const int32_t f = ReadFirst(e);
    // The first block is cut off only if it can stand alone: longer than two thirds of a
    // character, or wider than high.
    if (!(3 * BlockH(f) > 2 * h_ || BlockH(f) < BlockW(f))) return 0;
    const int32_t s = FirstBlock(l_, e), last = LastBlock(l_, e);
    // Parts go in by path order, so in orientation 3 the block read first comes second.
    std::vector<int16_t> parts;
    if (dir_ > 0) parts = {S16(f), S16(cjkcore::RunRecord(l_, s + 1, last))};
    else parts = {S16(cjkcore::RunRecord(l_, s, last - 1)), S16(f)};
    cjkcore::Splice(l_, e, e, parts);
    for (int32_t q : {e, e + 1}) {
      const int32_t r = RecogMergeBlock(p_, S16(q), S16(q), 0);
      const uint16_t rc = p_->pRecog[r].result.wCodes[0];
      if ((rc == '-' || rc == '~') && 3 * H(q) > 2 * h_) InsertCand(&p_->pRecog[r].result, kOne, 0);
    }
    return 1;  // both parts are passed over
  }

  // Grows a group of strokes around e in both directions, merges it and may borrow one more stroke
  // from the next entry. The result is zero or negative: with e = 5 and entries 4 to 6 merged in
  // orientation 1 it is -1, and the pass goes on at 5, right behind the merged entry.
  int32_t Join(int32_t e) {
    const int32_t nx = e + dir_;
    int32_t count = 1, first = e, last = e;  // reading-order ends of the group
    for (int32_t t = e - dir_; In(t) && Bar(C(t)) && Span(t, e) <= w_ + 5; t -= dir_) {
      // A predecessor more than 3 rows longer than e ends the group unless the next stroke is
      // longer still and fits, as in 三 with its short middle: lengths 20, 14, 24 pass, 20, 14, 18
      // do not.
      if (In(nx) && H(t) > H(e) + 3 && !(Span(t, nx) <= w_ + 5 && H(nx) > H(t) + 1)) break;
      first = t;
      // Strokes of 10 rows or less join the group but do not count towards the three that end the
      // search.
      if (H(t) > 10) ++count;
    }
    for (int32_t t = e + dir_; count <= 2 && In(t); t += dir_) {
      const uint16_t ct = C(t);
      if (!Bar(ct) && !Two(ct) && !(W(t) <= 4 && H(t) <= 7)) break;
      if (Span(first, t) > w_ + 5) break;
      // From the second following entry on, each must be longer than the one before it.
      if (t != e + dir_ && H(t) <= H(t - dir_)) break;
      last = t;
      if (H(t) > 10) ++count;
    }
    if (first == last) return 0;
    if (last - first == dir_ && IsSingle(l_, first) && IsSingle(l_, last)) {
      // Two lone strokes make 二 only if the second is more than 2 rows longer; otherwise they
      // remain two numerals.
      if (H(last) <= H(first) + 2) return 0;
      const int32_t p1 = first - dir_, p2 = p1 - dir_, q = last + dir_;
      int32_t nw = 0;
      // A neighbouring numeral other than 一 serves as the width measure. If the bar before the
      // pair brings the span to within -4 and +2 of it, all three strokes are taken: a measure of
      // 26 allows 22 to 28.
      if (In(p2) && IsChiNum(C(p2)) && C(p2) != kOne) nw = W(p2);
      else if (In(q) && IsChiNum(C(q)) && C(q) != kOne) nw = W(q);
      if (In(p1) && Bar(C(p1)) && nw > 0 && H(p1) < H(last) + 2) {
        const int32_t span = Span(p1, last);
        if (span >= nw - 4 && span <= nw + 2) first = p1;
      }
    }
    const int32_t lo = std::min(first, last), hi = std::max(first, last);
    if (Merge(lo, hi, 0) < 0) return 0;
    // The merged entry m is at lo; its reading-order successor may lend a block.
    const int32_t m = lo, after = m + dir_;
    if (3 * H(m) < 2 * h_ && In(after) && !IsSingle(l_, after)) {
      const int32_t b = ReadFirst(after);
      const _MYRECT& bb = p_->pRecog[b].rect;
      const int32_t span = std::max(Box(m).right, bb.right) - std::min(Box(m).left, bb.left);
      const int32_t overlap = std::min(Box(m).top, bb.top) - std::max(Box(m).bottom, bb.bottom);
      const int32_t mBlocks = LastBlock(l_, m) - FirstBlock(l_, m) + 1;
      // The borrowed block must be slim and fit the width, and the merged entry must have fewer
      // than six blocks, since a record covers six at most.
      if (3 * BlockW(b) < 2 * w_ && BlockH(b) > BlockW(b) && span < w_ + 5 && mBlocks < 6 &&
          (p_->nOrient != 1 || overlap >= 5)) {
        // The cut is given in path order: after b when the lender follows m, before b when it
        // precedes m.
        if (dir_ > 0) Recut(m, b);
        else Recut(after, b - 1);
      }
    }
    // The pass goes on after m (in reading order): visits the merge took
    // back or passed over.
    return dir_ > 0 ? lo - e : e - hi;
  }

  void Reread() {
    for (int32_t j = 0; j < p_->nOut; ++j) {
      const uint16_t c = C(j);
      if (!(Bar(c) || (Two(c) && IsSingle(l_, j)))) continue;
      // Only strokes that are long and fairly thick are read again against the numeral set. At
      // character size 30, 20 by 8 qualifies, while 20 by 6 is too slim.
      if (2 * H(j) > p_->fCharSize && H(j) < 3 * W(j)) RecogSpecWord(p_, &Record(l_, j), kChiPhoneSet);
    }
  }

  void StrokeGroups() {
    for (int32_t j = 0; j + 1 < p_->nOut; ++j) {
      const int32_t a = dir_ > 0 ? j : j + 1, b = dir_ > 0 ? j + 1 : j;
      const uint16_t cj = C(j), cn = C(j + 1);
      const _MYRECT u{Box(j).left, std::max(Box(j).top, Box(j + 1).top), Box(j + 1).right,
                      std::min(Box(j).bottom, Box(j + 1).bottom), 0};
      if ((Bar(cj) && Two(cn)) || (Two(cj) && Bar(cn))) {
        // The entry read last must be at least 4 rows longer, as the bottom stroke of 三 is, and
        // the union narrower than 1.4 times its height.
        if (H(a) + 4 <= H(b) && 10 * (Span(j, j + 1) + 1) < 14 * BoxHeight(u)) Merge(j, j + 1, 0);
        continue;
      }
      if (j >= 1 && (Bar(cj) || cj == '.') && Bar(C(j - 1)) && Bar(cn)) {
        // The stroke read last is j + 1 in orientation 1 and j - 1 in orientation 3; it must
        // exceed both others by at least 4 rows.
        const bool tall = dir_ > 0 ? H(j) + 4 <= H(j + 1) && H(j - 1) + 4 <= H(j + 1)
                                   : H(j) + 4 <= H(j - 1) && H(j + 1) + 4 <= H(j - 1);
        if (tall && 10 * (Box(j + 1).right - Box(j - 1).left + 1) < 14 * H(j + 1)) {
          Merge(j - 1, j + 1, 0);
          continue;
        }
      }
      // A narrow entry in the kanji range followed by a clearly longer bar is taken as a character
      // whose last stroke was cut off. The limits on bar height and joint width keep a separate 一
      // out.
      if (p_->nOrient == 1 && cj >= 0x100 && J(cj) > 0x889E && W(j) < H(j) && Bar(cn) && H(j) + 7 <= H(j + 1) &&
          10 * H(j + 1) < 15 * p_->nKanjiHeight && 10 * (Box(j + 1).right - Box(j).left + 1) < 14 * H(j + 1) &&
          Box(j + 1).right - Box(j).left + 1 < 2 * p_->nKanjiWidth)
        Merge(j, j + 1, 0);
    }
  }

  // When a wide entry ends in a slim upright block and 二 follows, that block moves over to the 二,
  // provided the new entry stays compact and within six blocks.
  void LendLastBlock() {
    for (int32_t j = 1; j < p_->nOut; ++j) {
      if (!Two(C(j)) || IsSingle(l_, j - 1) || W(j - 1) <= H(j - 1)) continue;
      const int32_t lb = LastBlock(l_, j - 1);
      if (!(BlockH(lb) > 3 * BlockW(lb) && 10 * (Box(j).right - p_->pRecog[lb].rect.left + 1) < 13 * H(j))) continue;
      if (LastBlock(l_, j) - lb + 1 > 6) continue;
      Recut(j - 1, lb - 1);
    }
  }

  void Composed() {
    for (int32_t j = 0; j + 1 < p_->nOut; ++j) {
      const int32_t a = dir_ > 0 ? j : j + 1, b = dir_ > 0 ? j + 1 : j;
      const _MYRECT u{Box(j).left, std::max(Box(j).top, Box(j + 1).top), Box(j + 1).right,
                      std::min(Box(j).bottom, Box(j + 1).bottom), 0};
      const int32_t uw = BoxWidth(u), uh = BoxHeight(u);
      if (Bar(C(a)) && Eight(C(b))) {
        // Blank columns between the parts may make up a fifth of the union's width: at 30 columns,
        // up to six.
        if (10 * uw <= 12 * uh && 5 * (Box(j + 1).left - Box(j).right) - 5 <= uw) {
          const int32_t r = Merge(j, j + 1, 0);
          // The merged record is read against 六 and 八 only, so no other code can come from this
          // reading.
          if (r >= 0) RecogSpecWord(p_, &p_->pRecog[r], kSixOrEight);
        }
      } else if (Bar(C(a)) && C(b) == 'T') {
        if (10 * uw < 15 * uh) Merge(j, j + 1, kPost);
      } else if (Two(C(a)) && Eight(C(b))) {
        if ((H(a) > H(b) + 3 || IsSingle(l_, a)) && (p_->nOrient != 1 || 10 * uw < 14 * uh)) Merge(j, j + 1, kSix);
      }
    }
  }

  void MissingBracket() {
    // In orientation 3 the path runs against the reading order, so the closing code is met first
    // and the two swap roles.
    const uint16_t open = p_->nOrient == 1 ? 0xDC81 : 0xDD81, close = p_->nOrient == 1 ? 0xDD81 : 0xDC81;
    bool marked = false;
    int32_t since = 0;
    for (int32_t j = 0; j < p_->nOut; ++j) {
      const uint16_t c = C(j);
      if (c == open) marked = true;
      if (c != close) continue;
      if (!marked) {
        // Only entries since the last closing code are searched, and only the first tall one that
        // resembles a bracket is changed. Its box stays; just the candidate is inserted.
        for (int32_t k = since; k < j; ++k) {
          const uint16_t ck = C(k);
          if (10 * H(k) >= 18 * W(k) && (Eight(ck) || ck == kHe || ck == kPerson)) {
            InsertCand(&Record(l_, k).result, open, 0);
            break;
          }
        }
      }
      marked = false;
      since = j + 1;
    }
  }

  void Fragments() {
    for (int32_t j = 0; j + 1 < p_->nOut;) {
      const uint16_t cj = C(j), cn = C(j + 1);
      // These neighbours can touch and still be separate characters, so they are exempt from
      // joining.
      const bool kept = (cj == 0xDC81 && (cn == '0' || cn == 'o' || cn == 'O' || cn == 0x5A81)) ||
                        (IsChiNum(cj) && cn == 0xDD81 && std::abs(H(j) - H(j + 1)) < 6) || (cj == kNine && Bar(cn));
      const bool overlap = std::min(Box(j).top, Box(j + 1).top) > std::max(Box(j).bottom, Box(j + 1).bottom);
      // Merge stands last because it changes the path. After a success j stays, so the merged
      // entry is tested against its new neighbour; the path shrinks each time, which ends the
      // loop.
      if (!kept && Box(j + 1).left - Box(j).right < 2 && p_->nChiNumWidth == 0 &&
          Box(j + 1).right - Box(j).left + 1 < w_ + 5 && overlap && Merge(j, j + 1, 0) >= 0)
        continue;
      ++j;
    }
  }

  ParamStruct* p_;
  SRuleLine l_;
  int32_t dir_;
  int32_t w_ = 0, h_ = 0;
};

}  // namespace

// Illegal numerals are split before CStrokes starts, so its passes see the path after that split.
void MergeChinaNum(ParamStruct* p) {
  if (p->nRotated != 0 || (p->nOrient != 1 && p->nOrient != 3)) return;
  SplitIllegalChiNum(p);
  CStrokes strokes(p);
  if (!strokes.Sizes()) return;
  strokes.MainPass();
  strokes.ClosingPasses();
}

}  // namespace kanjirec
