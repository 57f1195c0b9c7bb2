// The last step of the final check: runs of entries whose readings cannot
// stand are cut again into pieces about one character wide.

#include "ocr/hanzirec/line.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace hanzirec {

namespace {

using pixeltools::_MYRECT;

constexpr int32_t kPieceRoom = 50;

_MYRECT Unite(_MYRECT a, const _MYRECT& b) {
  const int16_t top = std::max(std::max(a.top, a.bottom), std::max(b.top, b.bottom));
  const int16_t bottom = std::min(std::min(a.top, a.bottom), std::min(b.top, b.bottom));
  a.left = std::min(a.left, b.left), a.right = std::max(a.right, b.right);
  a.top = top, a.bottom = bottom;
  return a;
}

uint16_t ReadingAt(const ParamStruct* p, int32_t pos) {
  if (pos < 0 || pos >= p->nOut) return 0;
  const _RECOGRESULT& r = p->pRecog[p->pOut[pos]].result;
  return r.wCount > 0 ? r.wCodes[0] : 0;
}

// Whether the entry at pos reads as something that can stand.
bool Acceptable(const ParamStruct* p, int32_t pos) {
  const RECT_RECOG_RESULT& r = p->pRecog[p->pOut[pos]];
  const uint16_t c = ReadingAt(p, pos);
  const int32_t w = BoxWidth(r.rect), h = BoxHeight(r.rect), W = p->nKanjiWidth;
  if (c == 0) return false;
  if (c < 0x100) {
    if (c >= '0' && c <= '9') return c != '1';
    if (c == '(' || c == ')' || c == '"') return true;
    if (std::isalpha(c) == 0 || c == 'i' || c == 'l' || c == 'j' || c == 'I' || c == 'J') return false;
    return 10 * h <= 15 * w && 2 * h > p->nKanjiHeight;
  }
  if (std::abs(w - W) <= 3 || (p->pOut[pos] < p->nBlock && w > W)) return true;
  const bool gb = p->bGB != 0;
  if (p->Vertical() && ChiNum(c, gb) != 0) return true;
  if (gb) return c == 0xB0A1 || c == 0xB1A1 || c == 0xB6A1 || c == 0xB7A1;  // “ ” 《 》
  return c == 0xA7A1 || c == 0xA8A1;                                        // “ ”
}

// What may stand beside a run that is cut again.
bool FrameOfRun(const ParamStruct* p, int32_t pos) {
  const uint16_t c = ReadingAt(p, pos);
  return pos < 0 || pos >= p->nOut || c >= 0x100 || c == '(' || c == ')';
}

struct SCut {
  int32_t first, last;
  _MYRECT box;
};

// The blocks first to last in pieces about W wide. A piece grows while it
// is narrower than W; one that comes within 3 of W is kept, and takes a
// further block only when that brings it strictly closer to W. False past
// the room for pieces.
bool CutAboutW(const ParamStruct* p, int32_t first, int32_t last, std::vector<SCut>* cuts) {
  const int32_t W = p->nKanjiWidth;
  const auto blockBox = [p](int32_t b) { return p->pRecog[b].rect; };
  SCut piece{first, first, blockBox(first)};
  bool kept = false;  // piece is cuts->back()
  for (int32_t k = first + 1; k <= last; ++k) {
    const int32_t span = blockBox(k).right - piece.box.left + 1, off = std::abs(W - span);
    const bool near = off <= 3;
    const bool extend = near ? !kept || off < std::abs(W - BoxWidth(piece.box)) : !kept && span <= W;
    if (extend) {
      piece.last = k, piece.box = Unite(piece.box, blockBox(k));
      if (kept) cuts->back() = piece;
      else if (near) cuts->push_back(piece), kept = true;
      continue;
    }
    if (!kept) cuts->push_back(piece);
    piece = {k, k, blockBox(k)}, kept = false;
    if (static_cast<int32_t>(cuts->size()) > kPieceRoom) return false;
  }
  if (!kept) cuts->push_back(piece);
  return static_cast<int32_t>(cuts->size()) <= kPieceRoom;
}

// A piece that cannot be one character: too wide, two tall strokes far
// apart, or a small block beside the middle of a tall one.
bool PieceFails(const ParamStruct* p, const SCut& c) {
  if (10 * BoxWidth(c.box) > 15 * BoxHeight(c.box)) return true;
  if (c.last - c.first != 1) return false;
  const _MYRECT &b1 = p->pRecog[c.first].rect, &b2 = p->pRecog[c.last].rect;
  const int32_t h1 = BoxHeight(b1), h2 = BoxHeight(b2), gap = b2.left - b1.right;
  if (h1 > 2 * BoxWidth(b1) && h2 > 2 * BoxWidth(b2) && BoxWidth(c.box) < 8 * gap) return true;
  const _MYRECT &x = h1 >= h2 ? b1 : b2, &y = h1 >= h2 ? b2 : b1;
  const int32_t hx = std::max(h1, h2), hy = std::min(h1, h2), q = hx / 5;
  const int32_t xTop = std::max(x.top, x.bottom), xBottom = std::min(x.top, x.bottom);
  const int32_t yTop = std::max(y.top, y.bottom), yBottom = std::min(y.top, y.bottom);
  return hx > 2 * hy && hx > 2 * BoxWidth(x) && yTop < xTop - q && yBottom > xBottom + q;
}

// Cuts the run of entries a to b again; the entries it saved (0 when the
// run was left as it was).
int32_t CutRunAgain(ParamStruct* p, int32_t a, int32_t b) {
  const int32_t n = p->nBlock;
  const int32_t first = p->pOut[a] % n, last = p->pOut[b] % n + p->pOut[b] / n;
  std::vector<SCut> cuts;
  std::vector<int16_t> records;
  try {
    if (!CutAboutW(p, first, last, &cuts)) return 0;
    records.reserve(cuts.size());
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const int32_t saved = (b - a + 1) - static_cast<int32_t>(cuts.size());
  if (saved < 0) return 0;
  for (const SCut& c : cuts)
    if (PieceFails(p, c)) return 0;
  for (const SCut& c : cuts) {
    const int32_t k = std::min(c.last - c.first + 1, 6);
    const int32_t record = (k - 1) * n + c.first;
    if (p->pState[record] < 2) {
      _MYRECT box = c.box;
      box.wRectExtra = p->pRecog[c.first].rect.wRectExtra;
      p->pRecog[record].rect = box;
      RecogBlock(p, &p->pRecog[record], static_cast<int32_t>(std::trunc(p->fCharSize)), 0, 1);
      p->pState[record] = 3;
    }
    records.push_back(static_cast<int16_t>(record));
  }
  SChineseRuleLine l(p);
  cjkcore::Splice(l.line, a, b, records);
  return saved;
}

}  // namespace

void MergeContinueVerBlock(ParamStruct* p) {
  if (p->nKanjiWidth == 0 || p->nBlock <= 0) return;
  int32_t open = -1;
  for (int32_t i = 0; i <= p->nOut; ++i) {
    if (i < p->nOut && !Acceptable(p, i)) {
      if (open < 0) open = i;
      continue;
    }
    if (open < 0) continue;
    const int32_t a = open, b = i - 1;
    open = -1;
    if (b - a + 1 < 2 || !FrameOfRun(p, a - 1) || !FrameOfRun(p, b + 1)) continue;
    i -= CutRunAgain(p, a, b);
  }
}

}  // namespace hanzirec
