// The numerals 一 二 三 of a vertical line read top to bottom, rebuilt from
// their strokes: in such a line the strokes stand as tall, thin boxes side
// by side, and the first cut either splits a numeral or joins its strokes
// with a neighbour. One forward walk fixes stroke-like readings, splits
// entries that hold more than one stroke group and joins strokes into one
// numeral.

#include "ocr/hanzirec/line.h"

#include <algorithm>
#include <vector>

namespace hanzirec {

namespace {

using pixeltools::_MYRECT;

class CNumeralWalk {
 public:
  explicit CNumeralWalk(ParamStruct* p)
      : p_(p), n_(p->nBlock), W_(p->nKanjiWidth), H_(p->nKanjiHeight), one_(Numerals(p->bGB != 0)[0]),
        two_(Numerals(p->bGB != 0)[1]), three_(Numerals(p->bGB != 0)[2]) {}

  void Run() {
    for (int32_t e = 0; e < p_->nOut;) e = Visit(e);
  }

 private:
  // Reading a position of the output list.
  bool In(int32_t pos) const { return pos >= 0 && pos < p_->nOut; }
  RECT_RECOG_RESULT& Rec(int32_t pos) const { return p_->pRecog[p_->pOut[pos]]; }
  uint16_t C(int32_t pos) const {
    if (!In(pos)) return 0;
    const _RECOGRESULT& r = Rec(pos).result;
    return r.wCount > 0 ? r.wCodes[0] : 0;
  }
  int32_t W(int32_t pos) const { return BoxWidth(Rec(pos).rect); }
  int32_t H(int32_t pos) const { return BoxHeight(Rec(pos).rect); }
  int32_t First(int32_t pos) const { return p_->pOut[pos] % n_; }
  int32_t Last(int32_t pos) const { return First(pos) + p_->pOut[pos] / n_; }
  bool Single(int32_t pos) const { return p_->pOut[pos] < n_; }
  int32_t BlockW(int32_t b) const { return BoxWidth(p_->pRecog[b].rect); }
  int32_t BlockH(int32_t b) const { return BoxHeight(p_->pRecog[b].rect); }
  static int16_t RunOf(int32_t n, int32_t first, int32_t last) { return static_cast<int16_t>((last - first) * n + first); }
  // From the left of the leftmost to the right of the rightmost.
  static int32_t Span(const _MYRECT& a, const _MYRECT& b) {
    return std::max(a.right, b.right) - std::min(a.left, b.left);
  }
  int32_t Span(int32_t x, int32_t y) const { return Span(Rec(x).rect, Rec(y).rect); }
  bool Bar(uint16_t c) const { return c == one_ || c == '-'; }
  void PutFirst(int32_t pos, uint16_t code) {
    CChineseRules policy(p_);
    policy.PutCandidate(Rec(pos).result, code, 0);
  }

  // The candidate fixes of one entry.
  void Fix(int32_t e) {
    _RECOGRESULT& r = Rec(e).result;
    const uint16_t c = C(e);
    const int32_t w = W(e), h = H(e);
    if (c == ',' && w >= 4 * h && r.wCount >= 2) {
      InsertCand(&r, r.wCodes[1], 0);
    } else if (c == '1' || c == 'l' || c == 'I') {
      int32_t q = e - 1;
      while (In(q) && (C(q) == 'o' || C(q) == '0' || C(q) == 'O')) --q;
      if (In(q) && C(q) >= 0x100) PutFirst(e, '|');
    } else if (c == '-') {
      if (3 * h > 2 * H_) PutFirst(e, one_);
    } else if (c == '~') {
      PutFirst(e, 3 * h > 2 * H_ ? one_ : '-');
    } else if (c == '2' && w > 3 * h) {
      PutFirst(e, '~');
    }
  }

  // One entry of the walk; the position the walk goes on at.
  int32_t Visit(int32_t e) {
    const uint16_t c = C(e);  // the reading before the fixes decides the kind
    Fix(e);
    const int32_t w = W(e), h = H(e), nx = e + 1;
    const bool twoBlocks = p_->pOut[e] >= n_ && p_->pOut[e] < 2 * n_;
    const bool inside = In(nx) && Rec(nx).rect.top >= Rec(e).rect.top && Rec(nx).rect.bottom <= Rec(e).rect.bottom;
    if (3 * h < 2 * H_ && (h > 2 * w || (twoBlocks && h > w))) return Join(e);
    if ((c == '-' || c == '~' || c == one_) && 10 * h > 17 * w) {
      if (h < H_ - 2 || (inside && Bar(C(nx)) && h + 4 <= H(nx)) || (inside && C(nx) == two_ && h < H(nx)))
        return Join(e);
      return e + 1;
    }
    if (c == two_ || c == three_) {
      if (w >= h && H_ > W_) return Split(e);
      if (c == two_ && !Single(e)) {
        const int32_t f = First(e), g = f + 1;
        if (BlockH(g) <= BlockH(f) || BlockH(f) < BlockW(f)) return Split(e);
      }
    }
    return e + 1;
  }

  // The first block of a run alone, then the rest; both read again.
  int32_t Split(int32_t e) {
    if (Single(e)) return e + 1;
    const int32_t f = First(e), last = Last(e);
    if (!(3 * BlockH(f) > 2 * H_ || BlockH(f) < BlockW(f))) return e + 1;
    std::move_backward(p_->pOut + e + 1, p_->pOut + p_->nOut, p_->pOut + p_->nOut + 1);
    p_->pOut[e] = static_cast<int16_t>(f);
    p_->pOut[e + 1] = RunOf(n_, f + 1, last);
    ++p_->nOut;
    for (const int32_t q : {e, e + 1}) {
      if (RecogMergeBlock(p_, q, q, 0) < 0) continue;
      const uint16_t rc = C(q);
      if ((rc == '-' || rc == '~') && 3 * H(q) > 2 * H_) PutFirst(q, one_);
    }
    return e + 2;
  }

  int32_t Join(int32_t e) {
    int32_t first = e, last = e;
    for (int32_t t = e - 1; In(t) && Bar(C(t)) && Span(t, e) <= W_ + 5; --t) first = t;
    for (int32_t t = e + 1; In(t) && (Bar(C(t)) || C(t) == two_) && Span(first, t) <= W_ + 5; ++t) last = t;
    if (first == last) return e + 1;
    if (last == first + 1 && Single(first) && Single(last) && H(last) < H(first) + 4) return e + 1;
    if (MergeBlock(p_, first, last, 0) < 0) return e + 1;
    const int32_t m = first, after = m + 1;
    if (3 * H(m) < 2 * H_ && In(after) && !Single(after)) {
      // The merged numeral takes the first block of the run after it.
      const int32_t b = First(after);
      const bool fits = 3 * BlockW(b) < 2 * W_ && BlockH(b) > BlockW(b) && Span(Rec(m).rect, p_->pRecog[b].rect) < W_ + 5 &&
                        b - First(m) + 1 <= 6;
      if (fits) {
        const int32_t end = Last(after);
        p_->pOut[m] = RunOf(n_, First(m), b);
        p_->pOut[after] = RunOf(n_, b + 1, end);
        RecogMergeBlock(p_, m, m, 0);
        RecogMergeBlock(p_, after, after, 0);
      }
    }
    return m + 1;
  }

  ParamStruct* p_;
  int32_t n_, W_, H_;
  uint16_t one_, two_, three_;
};

}  // namespace

void MergeChinaNum(ParamStruct* p) {
  if (p->nRotated != 0 || p->nOrient != 1 || p->nKanjiHeight == 0) return;
  CNumeralWalk(p).Run();
}

}  // namespace hanzirec
