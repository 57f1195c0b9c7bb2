// The stroke search every measurement of detail matching rests on: a stroke
// of a family, at least a long, inside a search rectangle, near a stroke
// already found; first among the built strokes, and for strokes shorter
// than those can be, along raw runs line by line.

#include "ocr/hangulrec/detail/detail.h"

#include <algorithm>

namespace hangulrec::detail {
namespace {

// The rectangle results are clipped to: r2, with the far side from r1.
_MYRECT ClipRect(int32_t kind, const _MYRECT& r1, const _MYRECT& r2) {
  // The far side is the one the scan moves towards, so a stroke found in r2 may run on as far as
  // r1 allows. For kind 0 with r2 ending at row 39 and r1 at row 41, a bar on rows 38 to 43 is
  // clipped to row 41. Kinds from 4 up get r2 unchanged.
  _MYRECT c = r2;
  if (kind == 0) c.bottom = r1.bottom;
  else if (kind == 1) c.top = r1.top;
  else if (kind == 2) c.right = r1.right;
  else if (kind == 3) c.left = r1.left;
  return c;
}

// One array holds the flags of both straight families, horizontal ones first: with two horizontal
// strokes, vertical stroke 1 has flag 3.
void MarkUsed(INFO* info, int32_t family, size_t index) {
  const size_t at = family == 0 ? index : info->strokes[0].size() + index;
  if (at < info->used.size()) info->used[at] = 1;
}

// The node records the clipped box, not the full stroke. A refused Push makes the whole search
// report failure.
bool AddNode(CStrokeList* list, const _MYRECT& out, int32_t family, uint16_t number) {
  _STROKE node{};
  node.left = out.left, node.top = out.top, node.right = out.right, node.bottom = out.bottom;
  node.spare = out.wRectExtra;
  node.family = static_cast<int16_t>(family);
  node.number = number;
  return list->Push(node);
}

// Takes the first built stroke, in scan order, that passes the tests of length, thickness,
// nearness and trimming. Even kinds scan from the first stroke, odd kinds from the last.
int32_t SearchStroke1(INFO* info, const _MYRECT& r1, const _MYRECT& r2, int32_t kind, const _MYRECT* p1,
                      const _MYRECT* p2, int32_t a, int32_t c, _MYRECT* out, CStrokeList* list) {
  const int32_t family = kind / 2;
  const std::vector<_STROKE>& strokes = info->strokes[family];
  const int32_t n = static_cast<int32_t>(strokes.size());
  const bool horizontal = family == 0;
  for (int32_t step = 0; step < n; ++step) {
    const size_t i = static_cast<size_t>(kind % 2 == 0 ? step : n - 1 - step);
    const _STROKE& s = strokes[i];
    int32_t ow = std::min<int32_t>(r2.right, s.right) - std::max<int32_t>(s.left, r2.left) + 1;
    int32_t oh = std::min<int32_t>(r2.bottom, s.bottom) - std::max<int32_t>(s.top, r2.top) + 1;
    if (ow <= 0 || oh <= 0) ow = oh = 0;
    // A stroke two or more lines thick must have two lines inside r2, a thinner one just its
    // single line. A bar on rows 10 to 12 is thus passed over when r2 starts at row 12.
    const int32_t th = std::min(horizontal ? s.bottom - s.top + 1 : s.right - s.left + 1, 2);
    const int32_t along = horizontal ? ow : oh, across = horizontal ? oh : ow;
    if (along < a || across < th) continue;
    if (p1 != nullptr) {
      const _MYRECT box = Box(s);
      auto gap = [&](const _MYRECT& p) { return horizontal ? GapX(box, p) : GapY(box, p); };
      // Being within c of either neighbour is enough, and the bound is inclusive: a gap of 3 fails
      // for c = 2 and passes for c = 3. p2 counts only when p1 is given.
      if (gap(*p1) > c && (p2 == nullptr || gap(*p2) > c)) continue;
    }
    *out = Box(s);
    out->wRectExtra = s.spare;
    if (family <= 1) {
      // Trim across: keep the lines that hold a run at least a/2 long.
      const RunTable& t = info->runs[family];
      // first and last become the outermost lines with a long enough run; short lines between them
      // are kept.
      const int32_t from = horizontal ? s.top : s.left, to = horizontal ? s.bottom : s.right;
      int32_t first = -1, last = -1;
      for (int32_t line = std::max(from, 0); line <= to && line < t.lines; ++line)
        for (int32_t k = 0; k < t.Count(line); ++k)
          if (2 * t.Run(line, k).length >= a) {
            if (first < 0) first = line;
            last = line;
            break;
          }
      // The near limit comes from r2 and the far limit from r1, as in ClipRect.
      int32_t lo, hi;
      switch (kind) {
        case 0: lo = r2.top, hi = r1.bottom; break;
        case 1: lo = r1.top, hi = r2.bottom; break;
        case 2: lo = r2.left, hi = r1.right; break;
        default: lo = r1.left, hi = r2.right;
      }
      // A slanted stroke can have a wide box and still fail: rows of 8 never reach half of a = 20,
      // so no line is kept.
      const int32_t keptFrom = std::max(lo, first), keptTo = std::min(hi, last);
      // A stroke that fails here leaves its box in out: callers that read
      // out after a failed search see it.
      if (first < 0 || keptTo - keptFrom + 1 < th) continue;
      if (horizontal) out->top = static_cast<int16_t>(keptFrom), out->bottom = static_cast<int16_t>(keptTo);
      else out->left = static_cast<int16_t>(keptFrom), out->right = static_cast<int16_t>(keptTo);
    }
    const _MYRECT clip = ClipRect(kind, r1, r2);
    // Clipping also cuts along the stroke, so a caller that measures the width sees only the part
    // inside r2.
    out->left = std::max(out->left, clip.left);
    out->right = std::min(out->right, clip.right);
    out->top = std::max(out->top, clip.top);
    out->bottom = std::min(out->bottom, clip.bottom);
    // Marked only once the tests have passed, so rejected strokes keep their flag; the diagonal
    // families have none.
    if (family <= 1) MarkUsed(info, family, i);
    return AddNode(list, *out, family, s.number) ? 1 : 0;
  }
  return 0;
}

// Grows a piece from raw runs, one line after another in the direction of kind, and accepts it
// when it is at least b lines thick.
int32_t SearchStroke2(INFO* info, const _MYRECT& r1, const _MYRECT& r2, int32_t kind, const _MYRECT* p1, int32_t a,
                      int32_t b, int32_t c, _MYRECT* out, CStrokeList* list) {
  const bool rows = kind <= 1;
  const RunTable& t = info->runs[rows ? 0 : 1];
  const int32_t dirStep = kind % 2 == 0 ? 1 : -1;
  int32_t line = rows ? (kind == 0 ? r2.top : r2.bottom) : (kind == 2 ? r2.left : r2.right);
  // r1's far line, and r2's; the scan also ends at the image's edge.
  const int32_t edge = rows ? info->H() - 1 : info->W() - 1;
  int32_t farLimit = kind == 0 ? r1.bottom : kind == 1 ? r1.top : kind == 2 ? r1.right : r1.left;
  // r1 is not clipped by SearchStroke and may lie beyond the image, so the limit is drawn in here.
  farLimit = dirStep > 0 ? std::min(farLimit, edge) : std::max(farLimit, 0);
  const int32_t farR2 = kind == 0 ? r2.bottom : kind == 1 ? r2.top : kind == 2 ? r2.right : r2.left;
  const int32_t lo = rows ? r2.left : r2.top, hi = rows ? r2.right : r2.bottom;
  int32_t count = 0, prevS = 0, prevE = 0;
  bool found = false;
  auto pieceGap = [&]() {
    return rows ? GapX(*out, *p1) : GapY(*out, *p1);
  };
  for (;; line += dirStep) {
    const bool past = dirStep > 0 ? line > farLimit : line < farLimit;
    if (past || line < 0 || line > edge) {
      // A piece still growing at the limit counts as finished there.
      found = count >= b;
      break;
    }
    const bool beyondR2 = dirStep > 0 ? line > farR2 : line < farR2;
    // A piece has to begin inside r2, but once begun it may go on to farLimit. With r2 ending at
    // row 39, a mark on rows 38 to 43 is followed to row 43, while one that starts at row 40 is
    // not found.
    if (beyondR2 && count == 0) return 0;
    int32_t takenS = 0, takenE = -1;
    for (int32_t k = 0; k < t.Count(line); ++k) {
      const SRun& run = t.Run(line, k);
      const int32_t s = std::max<int32_t>(run.start, lo), e = std::min<int32_t>(run.end, hi);
      if (e - s + 1 < a) continue;
      if (p1 != nullptr) {
        const int32_t pS = rows ? p1->left : p1->top, pE = rows ? p1->right : p1->bottom;
        // Lines between the run and p1, negative when they overlap: a run 10 to 35 and p1 from 39
        // to 40 give 39 - 35 - 1 = 3.
        if (std::max(s, pS) - std::min(e, pE) - 1 > c) continue;
      }
      // There is no break, so the last fitting run of the line is the one used.
      takenS = s, takenE = e;
    }
    bool continues = false;
    if (takenE >= takenS) {
      const int32_t ov = std::min(takenE, prevE) - std::max(takenS, prevS) + 1;
      // The run must overlap the previous line's by half of the shorter one. After 20 to 27, a run
      // 24 to 31 overlaps by 4 of 8 and continues; 25 to 32 overlaps by 3 and ends the piece.
      continues = count == 0 || 2 * ov >= std::min(takenE - takenS + 1, prevE - prevS + 1);
    }
    if (continues) {
      if (count == 0) {
        if (rows) out->left = static_cast<int16_t>(takenS), out->right = static_cast<int16_t>(takenE),
                  out->top = out->bottom = static_cast<int16_t>(line);
        else out->top = static_cast<int16_t>(takenS), out->bottom = static_cast<int16_t>(takenE),
             out->left = out->right = static_cast<int16_t>(line);
      } else if (rows) {
        out->left = std::min<int16_t>(out->left, static_cast<int16_t>(takenS));
        out->right = std::max<int16_t>(out->right, static_cast<int16_t>(takenE));
        (dirStep > 0 ? out->bottom : out->top) = static_cast<int16_t>(line);
      } else {
        out->top = std::min<int16_t>(out->top, static_cast<int16_t>(takenS));
        out->bottom = std::max<int16_t>(out->bottom, static_cast<int16_t>(takenE));
        (dirStep > 0 ? out->right : out->left) = static_cast<int16_t>(line);
      }
      // Comparing with the previous line alone, not the whole box, lets a piece drift sideways as
      // it is followed.
      prevS = takenS, prevE = takenE;
      ++count;
      continue;
    }
    if (count >= b && (p1 == nullptr || pieceGap() <= c)) {
      found = true;
      break;
    }
    // A piece too thin or too far from p1 is dropped, and the next can begin on the following line
    // at the earliest.
    count = 0;
  }
  if (!found) return 0;
  const int32_t family = rows ? 0 : 1;
  // 0xFFFF stands for a piece that touches no built stroke. Otherwise the first stroke whose box
  // meets it lends its number and is marked used.
  uint16_t number = 0xFFFF;
  const std::vector<_STROKE>& strokes = info->strokes[family];
  for (size_t i = 0; i < strokes.size(); ++i)
    if (Intersect(Box(strokes[i]), *out)) {
      MarkUsed(info, family, i);
      number = strokes[i].number;
      break;
    }
  return AddNode(list, *out, family, number) ? 1 : 0;
}

}  // namespace

int32_t SearchStroke(INFO* info, _MYRECT r1, _MYRECT r2, int32_t kind, const _MYRECT* p1, const _MYRECT* p2,
                     int32_t a, int32_t b, int32_t c, _MYRECT* out, CStrokeList* list, int32_t mode) {
  // The kind bound keeps kind / 2 within the four families. Callers rely on an inverted r2 being
  // refused when they search above a bar at the top edge.
  if (r2.left > r2.right || r2.bottom < r2.top || kind < 0 || kind > 7) return 0;
  const int32_t minRun = MinRunLength(info, kind / 2);
  r2.left = std::max<int16_t>(r2.left, 0);
  r2.top = std::max<int16_t>(r2.top, 0);
  r2.right = std::min<int16_t>(r2.right, static_cast<int16_t>(info->W() - 1));
  r2.bottom = std::min<int16_t>(r2.bottom, static_cast<int16_t>(info->H() - 1));
  // A rectangle that lies wholly outside the image holds nothing.
  if (r2.left > r2.right || r2.top > r2.bottom) return 0;
  // Below the minimum run length built strokes cannot be counted on, so the raw runs are followed
  // unless mode is 1. With a minimum of 6, a = 6 still looks at built strokes and a = 3 does not.
  if (mode == 1 || a >= minRun) return SearchStroke1(info, r1, r2, kind, p1, p2, a, c, out, list);
  // Raw runs exist here for rows and columns, so short diagonals are not searched.
  if (kind >= 4) return 0;
  return SearchStroke2(info, r1, r2, kind, p1, a, b, c, out, list);
}

}  // namespace hangulrec::detail
