// Decomposing a Hangul image into its components for one layout: cut lines
// are tried one after another, nested per layout, and the first combination
// in which every component is recognized and every horizontal and vertical
// stroke is claimed wins. Also the shape tests the analysis and the
// consonant search share: cut lines, the profile they rest on, roundness
// and the run-chain connection.

#include "ocr/hangulrec/detail/detail.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace hangulrec::detail {
namespace {

// Searches of one component over a region; codes >= 0 or -1.
int32_t SearchI(INFO* info, int32_t l, int32_t t, int32_t r, int32_t b, const uint8_t* rec, CStrokeList* list) {
  // Differs from SearchF in the flag alone: false for the consonant before the vowel, true for the
  // one below it.
  return SearchFE(info, Rect(l, t, r, b), rec, false, list);
}
int32_t SearchF(INFO* info, int32_t l, int32_t t, int32_t r, int32_t b, const uint8_t* rec, CStrokeList* list) {
  return SearchFE(info, Rect(l, t, r, b), rec, true, list);
}
int32_t SearchV(INFO* info, int32_t l, int32_t t, int32_t r, int32_t b, const uint8_t* rec, CStrokeList* list) {
  return SearchVerUE(info, Rect(l, t, r, b), rec, list);
}
// Callers pass kind 1 when the region reaches down to the last row of the image, and 0 when
// another component follows below.
int32_t SearchH(INFO* info, int32_t kind, int32_t l, int32_t t, int32_t r, int32_t b, const uint8_t* rec,
                CStrokeList* list) {
  return SearchHorUE(info, Rect(l, t, r, b), rec, kind, list);
}
// Returns up to 10 cut lines in image coordinates. Callers give the cut line itself to the upper
// or left region and start the other one at the next line.
int32_t Cuts(INFO* info, int32_t l, int32_t t, int32_t r, int32_t b, bool horizontal, int16_t cuts[10]) {
  const int32_t n = SearchCutPoint(info, Rect(l, t, r, b), horizontal, cuts);
  if (info->explain != nullptr) {
    *info->explain += horizontal ? "  row cuts:" : "  column cuts:";
    for (int32_t k = 0; k < n; ++k) *info->explain += " " + std::to_string(cuts[k]);
    *info->explain += n == 0 ? " none\n" : "\n";
  }
  return n;
}
// One flag per stroke. A combination is accepted when no flag is left at 0, so each new outermost
// attempt has to begin with all of them cleared.
void ClearUsed(INFO* info) { std::fill(info->used.begin(), info->used.end(), 0); }

// Checks the strokes and writes the codes; the lists of the innermost
// level (inner) are freed either way, the outer levels keep theirs.
bool Accept(INFO* info, std::initializer_list<int32_t> found, CStrokeList* lists, uint8_t* out,
            std::initializer_list<int32_t> inner) {
  // codes[k] and lists[k] must belong to the same component, so callers name the codes in the
  // order of their lists, whatever order they searched in.
  uint8_t codes[5];
  int32_t n = 0;
  for (int32_t c : found) codes[n++] = static_cast<uint8_t>(c);
  // The check may also correct the codes, so they go to out after it, and out stays as it was when
  // a stroke is left over.
  const bool ok = CheckStrokeMark(info, codes, lists, n) != 0;
  if (info->explain != nullptr) {
    std::string line = "  components";
    for (int32_t k = 0; k < n; ++k) line += " " + std::to_string(codes[k]);
    if (ok) {
      line += ": every stroke claimed";
    } else {
      line += ": unclaimed";
      const size_t hor = info->strokes[0].size();
      // used covers the horizontal strokes first and the vertical ones after them, hence the shift
      // by hor.
      for (size_t k = 0; k < info->used.size(); ++k)
        if (info->used[k] == 0)
          line += (k < hor ? " H#" + std::to_string(info->strokes[0][k].number)
                           : " V#" + std::to_string(info->strokes[1][k - hor].number));
    }
    *info->explain += line + "\n";
  }
  for (int32_t k : inner) lists[k].Clear();
  if (ok) std::copy(codes, codes + n, out);
  return ok;
}

int32_t Analyze2(INFO* info, const uint8_t* rec, uint8_t* out) {
  const int32_t W = info->W(), H = info->H();
  CStrokeList lists[2];
  int16_t cuts[10];
  // Rows grow downward here. With W = 50 the cut is sought in columns 20..40; at x = 30 the vowel
  // gets columns 31..49 and the consonant 0..30.
  if (rec[0] == 21) {
    const int32_t n = Cuts(info, W * 4 / 10, 0, W * 8 / 10, H - 1, false, cuts);
    for (int32_t k = 0; k < n; ++k) {
      const int32_t x = cuts[k];
      ClearUsed(info);
      const int32_t v = SearchV(info, x + 1, 0, W - 1, H - 1, rec, &lists[1]);
      if (v < 0) continue;
      const int32_t i = SearchI(info, 0, 0, x, H - 1, rec, &lists[0]);
      if (i < 0) {
        // The vowel was found but its partner was not, so its strokes are dropped before the next
        // cut fills the same list.
        lists[1].Clear();
        continue;
      }
      if (Accept(info, {i, v}, lists, out, {0, 1})) return 1;
    }
    return 0;
  }
  // Ending at H - 2 leaves at least one row under the cut for the vowel.
  const int32_t n = Cuts(info, 0, H * 4 / 10, W - 1, H - 2, true, cuts);
  for (int32_t k = 0; k < n; ++k) {
    const int32_t y = cuts[k];
    ClearUsed(info);
    const int32_t h = SearchH(info, 1, 0, y + 1, W - 1, H - 1, rec, &lists[1]);
    if (h < 0) continue;
    const int32_t i = SearchI(info, 0, 0, W - 1, y, rec, &lists[0]);
    if (i < 0) {
      lists[1].Clear();
      continue;
    }
    if (Accept(info, {i, h}, lists, out, {0, 1})) return 1;
  }
  return 0;
}

// Two nested cuts. The outer one splits off the component whose search does not depend on the
// inner one, so it is searched once for all inner cuts.
int32_t Analyze3(INFO* info, const uint8_t* rec, uint8_t* out) {
  const int32_t W = info->W(), H = info->H();
  CStrokeList lists[3];
  int16_t a[10], b[10];
  std::vector<uint16_t> saved;
  if (rec[0] == 33) {
    const int32_t na = Cuts(info, 0, H * 4 / 10, W - 1, H * 8 / 10, true, a);
    for (int32_t ka = 0; ka < na; ++ka) {
      const int32_t y = a[ka];
      ClearUsed(info);
      const int32_t f = SearchF(info, 0, y + 1, W - 1, H - 1, rec, &lists[2]);
      if (f < 0) continue;
      const int32_t nb = Cuts(info, W * 4 / 10, 0, W * 8 / 10, y, false, b);
      // State after the outer component has claimed its strokes. Each inner attempt starts from
      // it; without this, claims of a failed attempt would stay and strokes could pass as used
      // that no component holds.
      saved = info->used;
      for (int32_t kb = 0; kb < nb; ++kb) {
        const int32_t x = b[kb];
        info->used = saved;
        const int32_t v = SearchV(info, x + 1, 0, W - 1, y, rec, &lists[1]);
        if (v < 0) continue;
        const int32_t i = SearchI(info, 0, 0, x, y, rec, &lists[0]);
        if (i < 0) {
          lists[1].Clear();
          continue;
        }
        // On failure the two inner lists are emptied, while lists[2] is still needed for the next
        // inner cut.
        if (Accept(info, {i, v, f}, lists, out, {0, 1})) return 1;
      }
      // No inner cut worked, so the outer component goes too before the next row is tried.
      lists[2].Clear();
    }
    return 0;
  }
  if (rec[0] == 32) {
    const int32_t na = Cuts(info, 0, H / 2, W - 1, H * 8 / 10, true, a);
    for (int32_t ka = 0; ka < na; ++ka) {
      const int32_t y = a[ka];
      ClearUsed(info);
      const int32_t f = SearchF(info, 0, y + 1, W - 1, H - 1, rec, &lists[2]);
      if (f < 0) continue;
      const int32_t nb = Cuts(info, 0, y * 3 / 10, W - 1, H - 2, true, b);
      saved = info->used;
      for (int32_t kb = 0; kb < nb; ++kb) {
        const int32_t z = b[kb];
        info->used = saved;
        // Here the upper consonant is searched before the vowel, so a missing vowel has to release
        // lists[0].
        const int32_t i = SearchI(info, 0, 0, W - 1, z, rec, &lists[0]);
        if (i < 0) continue;
        const int32_t h = SearchH(info, 0, 0, z + 1, W - 1, y, rec, &lists[1]);
        if (h < 0) {
          lists[0].Clear();
          continue;
        }
        if (Accept(info, {i, h, f}, lists, out, {0, 1})) return 1;
      }
      lists[2].Clear();
    }
    return 0;
  }
  // 31: initial, horizontal vowel, vertical vowel.
  const int32_t na = Cuts(info, W * 4 / 10, 0, W * 8 / 10, H - 1, false, a);
  for (int32_t ka = 0; ka < na; ++ka) {
    const int32_t x = a[ka];
    ClearUsed(info);
    // The vertical vowel takes the full height at the right. The row cut that follows is sought in
    // columns 0..x, so the stem does not hide the gap between the other two.
    const int32_t v = SearchV(info, x + 1, 0, W - 1, H - 1, rec, &lists[2]);
    if (v < 0) continue;
    const int32_t nb = Cuts(info, 0, H * 3 / 10, x, H * 7 / 10, true, b);
    saved = info->used;
    for (int32_t kb = 0; kb < nb; ++kb) {
      const int32_t y = b[kb];
      info->used = saved;
      const int32_t h = SearchH(info, 1, 0, y + 1, x, H - 1, rec, &lists[1]);
      if (h < 0) continue;
      const int32_t i = SearchI(info, 0, 0, x, y, rec, &lists[0]);
      if (i < 0) {
        lists[1].Clear();
        continue;
      }
      if (Accept(info, {i, h, v}, lists, out, {0, 1})) return 1;
    }
    lists[2].Clear();
  }
  return 0;
}

// Three nested cuts with the scheme of Analyze3: saved1 holds the claims after the first level,
// saved2 those after the second, and each list is emptied at the level that filled it.
int32_t Analyze4(INFO* info, const uint8_t* rec, uint8_t* out) {
  const int32_t W = info->W(), H = info->H();
  CStrokeList lists[4];
  int16_t a[10], b[10], c[10];
  std::vector<uint16_t> saved1, saved2;
  if (rec[0] == 43) {
    const int32_t na = Cuts(info, 0, H / 5, W - 1, H * 4 / 10, true, a);
    for (int32_t ka = 0; ka < na; ++ka) {
      const int32_t y = a[ka];
      ClearUsed(info);
      const int32_t i = SearchI(info, 0, 0, W - 1, y, rec, &lists[0]);
      if (i < 0) continue;
      // The range is a share of what is left under the first cut: with H = 60 and y = 20 it is
      // rows 32 to 48.
      const int32_t nb = Cuts(info, 0, y + (H - y) * 3 / 10, W - 1, y + (H - y) * 7 / 10, true, b);
      saved1 = info->used;
      for (int32_t kb = 0; kb < nb; ++kb) {
        const int32_t z = b[kb];
        info->used = saved1;
        const int32_t h = SearchH(info, 0, 0, y + 1, W - 1, z, rec, &lists[1]);
        if (h < 0) continue;
        const int32_t nc = Cuts(info, W * 4 / 10, z + 1, W * 8 / 10, H - 1, false, c);
        saved2 = info->used;
        for (int32_t kc = 0; kc < nc; ++kc) {
          const int32_t x = c[kc];
          info->used = saved2;
          const int32_t f1 = SearchF(info, 0, z + 1, x, H - 1, rec, &lists[2]);
          if (f1 < 0) continue;
          const int32_t f2 = SearchF(info, x + 1, z + 1, W - 1, H - 1, rec, &lists[3]);
          if (f2 < 0) {
            lists[2].Clear();
            continue;
          }
          // Both lower consonants are dropped on failure; the two components above them stay for
          // the next column.
          if (Accept(info, {i, h, f1, f2}, lists, out, {2, 3})) return 1;
        }
        lists[1].Clear();
      }
      lists[0].Clear();
    }
    return 0;
  }
  if (rec[0] == 42) {
    const int32_t na = Cuts(info, 0, H * 6 / 10, W - 1, H * 8 / 10, true, a);
    for (int32_t ka = 0; ka < na; ++ka) {
      const int32_t y = a[ka];
      ClearUsed(info);
      const int32_t f = SearchF(info, 0, y + 1, W - 1, H - 1, rec, &lists[3]);
      if (f < 0) continue;
      const int32_t nb = Cuts(info, W * 4 / 10, 0, W * 8 / 10, y, false, b);
      saved1 = info->used;
      for (int32_t kb = 0; kb < nb; ++kb) {
        const int32_t x = b[kb];
        info->used = saved1;
        const int32_t v = SearchV(info, x + 1, 0, W - 1, y, rec, &lists[2]);
        if (v < 0) continue;
        // The area left of the vertical vowel is split again between 30 and 70 percent of y, into
        // the consonant above and the horizontal vowel below.
        const int32_t nc = Cuts(info, 0, y * 3 / 10, x, y * 7 / 10, true, c);
        saved2 = info->used;
        for (int32_t kc = 0; kc < nc; ++kc) {
          const int32_t z = c[kc];
          info->used = saved2;
          const int32_t i = SearchI(info, 0, 0, x, z, rec, &lists[0]);
          if (i < 0) continue;
          const int32_t h = SearchH(info, 0, 0, z + 1, x, y, rec, &lists[1]);
          if (h < 0) {
            lists[0].Clear();
            continue;
          }
          if (Accept(info, {i, h, v, f}, lists, out, {0, 1})) return 1;
        }
        lists[2].Clear();
      }
      lists[3].Clear();
    }
    return 0;
  }
  // A layout number none of the branches handles gives 0, the same answer as a failed analysis.
  if (rec[0] != 41) return 0;
  const int32_t na = Cuts(info, 0, H * 4 / 10, W - 1, H * 8 / 10, true, a);
  for (int32_t ka = 0; ka < na; ++ka) {
    const int32_t y = a[ka];
    const int32_t nb = Cuts(info, W * 4 / 10, 0, W * 8 / 10, y, false, b);
    // Unlike the other layouts, the upper half is settled by the first column that gives both
    // vowel and consonant. If the lower half then fails, the next row y is tried, not another
    // column.
    int32_t i = -1, v = -1, x = 0;
    for (int32_t kb = 0; kb < nb && i < 0; ++kb) {
      x = b[kb];
      ClearUsed(info);
      v = SearchV(info, x + 1, 0, W - 1, y, rec, &lists[1]);
      if (v < 0) continue;
      i = SearchI(info, 0, 0, x, y, rec, &lists[0]);
      if (i < 0) lists[1].Clear();
    }
    if (i < 0) continue;
    const int32_t nc = Cuts(info, W * 4 / 10, y + 1, W * 8 / 10, H - 1, false, c);
    // Holds the claims of the whole upper half; both lower consonants have to cover the rest.
    saved1 = info->used;
    for (int32_t kc = 0; kc < nc; ++kc) {
      const int32_t xf = c[kc];
      info->used = saved1;
      const int32_t f1 = SearchF(info, 0, y + 1, xf, H - 1, rec, &lists[2]);
      if (f1 < 0) continue;
      const int32_t f2 = SearchF(info, xf + 1, y + 1, W - 1, H - 1, rec, &lists[3]);
      if (f2 < 0) {
        lists[2].Clear();
        continue;
      }
      if (Accept(info, {i, v, f1, f2}, lists, out, {2, 3})) return 1;
    }
    lists[0].Clear();
    lists[1].Clear();
  }
  return 0;
}

// The node of a list of one family with the largest top (or left): of
// several, the one nearest the head.
const _STROKE* Farthest(const CStrokeList& list, int32_t family, bool byLeft) {
  const _STROKE* best = nullptr;
  for (const _STROKE* p = list.head; p != nullptr; p = p->next) {
    if (p->family != family) continue;
    if (best == nullptr || (byLeft ? p->left > best->left : p->top > best->top)) best = p;
  }
  return best;
}
const _STROKE* FirstOf(const CStrokeList& list, int32_t family) {
  for (const _STROKE* p = list.head; p != nullptr; p = p->next)
    if (p->family == family) return p;
  return nullptr;
}
// The code with one tick less: 4 becomes 3 and 3 becomes 2. 7 and 8 change places, as 7 is sent to
// 8 and 8 falls to 7.
uint8_t DropTick(uint8_t code) { return code == 7 ? 8 : static_cast<uint8_t>(code - 1); }

// Whether a tick read along raw runs is the end of a built bar that block
// trimming cut off. Where a bar bends up into the stem at its end, trimming
// drops the bent pixels from the bar's block, so the bar's box stops short
// and the vowel search then finds that end as a tick of its own, with no
// stroke number. It is the bar's own end when it starts within a stroke
// width of where the bar stops, lies on the bar's rows or less than a bar
// thickness from them, and ink joins the bar's last column to the tick's
// first one. A tick of the vowel standing apart from the bar never meets
// all three.
bool IsTrimmedBarEnd(const INFO* info, const _STROKE& tick, const _STROKE& bar) {
  if (tick.number != 0xFFFF || tick.family != 0 || bar.family != 0) return false;
  // At least 1, so that measured thicknesses of 0 still allow a neighbouring column. With a bar
  // ending at column 30 and a width of 4, the tick may start in columns 27..35.
  const int32_t width = std::max<int32_t>(std::max(info->tH, info->tV), 1);
  if (std::abs(tick.left - (bar.right + 1)) > width) return false;
  if (GapY(Box(tick), Box(bar)) >= std::max<int32_t>(info->tH, 1)) return false;
  // Eight-connected ink between the two, inside the box from the bar's last
  // column to the tick's first one over the rows of both.
  const int32_t l = std::min<int32_t>(bar.right, tick.left), r = std::max<int32_t>(bar.right, tick.left);
  const int32_t t = std::max<int32_t>(std::min(bar.top, tick.top), 0);
  const int32_t b = std::min<int32_t>(std::max(bar.bottom, tick.bottom), info->H() - 1);
  if (l < 0 || r >= info->W() || t > b) return false;
  const int32_t w = r - l + 1;
  std::vector<uint8_t> seen(static_cast<size_t>(w) * (b - t + 1), 0);
  std::vector<std::pair<int32_t, int32_t>> todo;
  // A pixel is marked when it is put on the stack, so it is handled once and the search ends.
  // Pixels outside the box are turned away before Ink is asked, which keeps the coordinates inside
  // the image.
  auto visit = [&](int32_t x, int32_t y) {
    if (x < l || x > r || y < t || y > b || info->Ink(x, y) == 0) return;
    uint8_t& mark = seen[static_cast<size_t>(y - t) * w + (x - l)];
    if (mark == 0) mark = 1, todo.emplace_back(x, y);
  };
  // The search starts from the ink in the bar's last column, on the rows of the bar.
  for (int32_t y = std::max<int32_t>(bar.top, t); y <= std::min<int32_t>(bar.bottom, b); ++y) visit(bar.right, y);
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    if (x == tick.left && y >= tick.top && y <= tick.bottom) return true;
    for (int32_t dy = -1; dy <= 1; ++dy)
      for (int32_t dx = -1; dx <= 1; ++dx) visit(x + dx, y + dy);
  }
  return false;
}

}  // namespace

// The tens digit of record[0] is the number of components. out needs room for that many bytes;
// they are set to 0xF0 first, so after a failed analysis no codes of an earlier call remain. For a
// digit outside 2..4 out is not touched. Returns 1 when a combination was accepted, else 0.
int32_t AnalyzeCharComp(INFO* info, const uint8_t* record, uint8_t* out) {
  const int32_t t = record[0] / 10;
  if (t < 2 || t > 4) return 0;
  std::fill(out, out + t, 0xF0);
  // Past 50 strokes the nested attempts would cost too much.
  if (t >= 3 && info->used.size() > 50) return 0;
  if (t == 2) return Analyze2(info, record, out);
  if (t == 3) return Analyze3(info, record, out);
  return Analyze4(info, record, out);
}

// Returns 0 as soon as one stroke is unclaimed. Otherwise it returns 1 and may change codes in
// place, where a stroke was counted for two components at once.
int32_t CheckStrokeMark(INFO* info, uint8_t* codes, CStrokeList* lists, int32_t n) {
  for (uint16_t flag : info->used)
    if (flag == 0) return 0;
  // A position past the last component reads as 0xFF, which none of the rules below looks for, so
  // they can ask for code(2) with two components as well.
  auto code = [&](int32_t k) -> int32_t { return k < n ? codes[k] : 0xFF; };
  // a: the vowel's first tick is the consonant's own stroke (or the end of
  // its bar that trimming cut off).
  int32_t k = -1, j = -1;
  // k is the vowel to correct and j the component before it, whose stroke may have been taken for
  // a tick.
  if ((OneOf(code(0), {51, 52, 43, 42, 41}) && OneOf(code(1), {3, 4, 7})) || (code(0) == 41 && code(1) == 8))
    k = 1, j = 0;
  else if (code(1) == 23 && code(2) == 3)
    k = 2, j = 1;
  if (k >= 0 && k < n) {
    // Compares the first horizontal stroke in the vowel's list with the lowest one of the
    // component before. They count as one when they have the same number, when one is the trimmed
    // end of the other, or, for three of the consonants, when a chain of ink runs joins them.
    const _STROKE* s = FirstOf(lists[k], 0);
    const _STROKE* t = Farthest(lists[j], 0, false);
    if (s != nullptr && t != nullptr &&
        (s->number == t->number || IsTrimmedBarEnd(info, *s, *t) ||
         (k == 1 && OneOf(code(0), {51, 43, 42}) && s->top <= t->bottom && IsRectConnect(info, Box(*s), Box(*t)))))
      codes[k] = DropTick(codes[k]);
  }
  // b: the stem of ㄱ or ㅋ running into the bar of ㅗ or ㅛ.
  if (n >= 2 && OneOf(code(0), {40, 50}) && OneOf(code(1), {20, 21})) {
    // The same vertical stroke stands in both lists: as the consonant's stem and as the rightmost
    // upright of the vowel. It is taken from the vowel, so 21 becomes 20 and 20 becomes 22.
    const _STROKE* s = FirstOf(lists[0], 1);
    const _STROKE* t = Farthest(lists[1], 1, true);
    if (s != nullptr && t != nullptr && s->number == t->number) codes[1] = code(1) == 21 ? 20 : 22;
  }
  // c: a tick apart from the stem, under the diagonal of ㅅ or ㅈ.
  if (n >= 2 && OneOf(code(0), {46, 48}) && OneOf(code(1), {3, 4, 7})) {
    const _STROKE* h = FirstOf(lists[1], 0);
    const _STROKE* v = FirstOf(lists[1], 1);
    const _STROKE* d = FirstOf(lists[0], 2);
    // At least one white column must lie between tick and stem, and the tick must reach as low as
    // the diagonal. The tick is then counted as the foot of the consonant.
    if (h != nullptr && v != nullptr && GapX(Box(*v), Box(*h)) >= 1 && d != nullptr && h->bottom >= d->bottom)
      codes[1] = DropTick(codes[1]);
  }
  return 1;
}

// Describes each line of the region, rows when horizontal is set and columns otherwise, by its
// first and last ink, the span between them, the ink count and prf. Indices count from the edge of
// r, while first and last are image coordinates. False for a region without lines.
bool ComputePRF(const INFO* info, const _MYRECT& r, bool horizontal, SProfile* out) {
  const int32_t from = horizontal ? r.top : r.left, to = horizontal ? r.bottom : r.right;
  const int32_t start = horizontal ? r.left : r.top, end = horizontal ? r.right : r.bottom;
  const int32_t n = to - from + 1;
  if (n <= 0) return false;
  out->span.assign(static_cast<size_t>(n), 0);
  out->first.assign(static_cast<size_t>(n), 0);
  out->last.assign(static_cast<size_t>(n), 0);
  out->count.assign(static_cast<size_t>(n), 0);
  out->prf.assign(static_cast<size_t>(n), 0.0f);
  for (int32_t k = 0; k < n; ++k) {
    const int32_t line = from + k;
    // A line without ink keeps first = end + 1 and last = start - 1; the span of that would be
    // negative and is raised to 0.
    int32_t first = end + 1, last = start - 1, count = 0;
    for (int32_t p = start; p <= end; ++p) {
      const int32_t x = horizontal ? p : line, y = horizontal ? line : p;
      // Pixels outside the image count as white, so the region may stick out.
      if (x < 0 || y < 0 || x >= info->W() || y >= info->H() || info->Ink(x, y) == 0) continue;
      if (first > end) first = p;
      last = p;
      ++count;
    }
    const size_t at = static_cast<size_t>(k);
    out->first[at] = static_cast<int16_t>(first);
    out->last[at] = static_cast<int16_t>(last);
    out->span[at] = static_cast<int16_t>(std::max(last - first + 1, 0));
    out->count[at] = static_cast<int16_t>(count);
  }
  for (int32_t k = 0; k < n; ++k) {
    const size_t at = static_cast<size_t>(k);
    int32_t d = 0;
    if (k > 0) d += out->span[at - 1] - out->span[at];
    if (k < n - 1) d += out->span[at + 1] - out->span[at];
    // High where a line is much shorter than its neighbours. Spans of 20, 4, 18 give (16 + 14) / 5
    // = 6 for the middle one; 20, 19, 20 give 2 / 20 = 0.1. The first and last line have one
    // neighbour, and the + 1 avoids a division by 0 on an empty line.
    out->prf[at] = static_cast<float>(d) / static_cast<float>(out->span[at] + 1);
  }
  return true;
}

// Offers the lines just before and just after each stroke that covers more than a quarter of the
// region across the cut. A bar on rows 20..23 of a region starting at row 0 gives 19 and 24.
// Results count from the edge of r, and SearchCutPoint adds the edge.
int32_t SearchCutPoint2(const INFO* info, const std::vector<int16_t>& count, int32_t n, const _MYRECT& r,
                        bool horizontal, int16_t cuts[10]) {
  int32_t held = 0;
  auto add = [&](int32_t c) {
    // Drops lines outside the region and lines without ink, and stops at the size of cuts.
    if (held < 10 && c >= 0 && c < n && count[static_cast<size_t>(c)] > 0) cuts[held++] = static_cast<int16_t>(c);
  };
  if (horizontal) {
    for (const _STROKE& s : info->strokes[0]) {
      const int32_t ov = std::min<int32_t>(s.right, r.right) - std::max<int32_t>(s.left, r.left) + 1;
      if (ov * 4 <= RectW(r) || s.bottom < r.top || s.top > r.bottom) continue;
      if (s.top - r.top - 1 >= 1) add(s.top - r.top - 1);
      if (held >= 10) break;
      add(s.bottom - r.top + 1);
    }
    // When no bar gives a row, the smallest positive start among the strokes of strokes[3] that
    // meet the region is used. The column direction has no such fallback.
    if (held == 0) {
      int32_t best = -1;
      for (const _STROKE& s : info->strokes[3])
        if (Intersect(Box(s), r) && s.top - r.top > 0 && (best < 0 || s.top - r.top < best)) best = s.top - r.top;
      if (best > 0 && best < n) cuts[held++] = static_cast<int16_t>(best);
    }
    return held;
  }
  for (const _STROKE& s : info->strokes[1]) {
    const int32_t ov = std::min<int32_t>(s.bottom, r.bottom) - std::max<int32_t>(s.top, r.top) + 1;
    if (s.right < r.left || s.left > r.right || ov * 4 <= RectH(r)) continue;
    if (s.left - r.left - 1 >= 1) add(s.left - r.left - 1);
    add(s.right - r.left + 1);
    if (held >= 10) break;
  }
  return held;
}

// Collects cuts from three sources: narrow places in the profile, steps in the outline if there
// are none, and the borders of long strokes. Callers try them in this order and take the first
// that works, so the order affects the result.
int32_t SearchCutPoint(INFO* info, const _MYRECT& r, bool horizontal, int16_t cuts[10]) {
  SProfile p;
  if (!ComputePRF(info, r, horizontal, &p)) return 0;
  const int32_t n = static_cast<int32_t>(p.span.size());
  int32_t held = 0;
  for (int32_t k = 0; k < n && held < 10; ++k)
    if (p.prf[static_cast<size_t>(k)] * 10.0 >= 7.0)
      cuts[held++] =
          static_cast<int16_t>(k > 0 && p.span[static_cast<size_t>(k - 1)] > p.span[static_cast<size_t>(k)] ? k - 1 : k);
  if (held == 0)
    for (int32_t k = 0; k + 1 < n && held < 10; ++k) {
      const size_t at = static_cast<size_t>(k);
      // A jump of 6 pixels or more in either outline between two neighbouring lines.
      if (std::abs(p.first[at] - p.first[at + 1]) >= 6 || std::abs(p.last[at] - p.last[at + 1]) >= 6)
        cuts[held++] = static_cast<int16_t>(k);
    }
  int16_t extra[10];
  const int32_t ne = SearchCutPoint2(info, p.count, n, r, horizontal, extra);
  for (int32_t k = 0; k < ne && held < 10; ++k)
    if (std::find(cuts, cuts + held, extra[k]) == cuts + held) cuts[held++] = extra[k];
  for (int32_t k = 0; k < held; ++k) cuts[k] = static_cast<int16_t>(cuts[k] + (horizontal ? r.top : r.left));
  return held;
}

// Judges roundness from the outlines at both sides. 1: both curve in the upper half. 0: one side
// does, or neither does but both curve in the lower half. 2: no such curve, or an empty region.
int32_t IsCircle(const INFO* info, const _MYRECT& r) {
  const int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const int32_t n = std::abs(r.bottom - r.top) + 1, wr = r.right - r.left + 1;
  if (wr <= 0 || r.top > r.bottom) return 2;
  const RunTable& rows = info->runs[0];
  std::vector<int32_t> L(static_cast<size_t>(n), 0), R(static_cast<size_t>(n), 0);
  std::vector<char> has(static_cast<size_t>(n), 0);
  int32_t wl = r.left, wrr = r.right;
  int32_t top = -1, bottom = -1, upLong = -1, upRow = 0, downLong = -1, downRow = 0;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t y = r.top + k;
    if (y < 0 || y >= rows.lines) continue;
    for (int32_t j = 0; j < rows.Count(y); ++j) {
      const SRun& run = rows.Run(y, j);
      // Tested against the bounds as widened so far, so ink that leaves the region sideways is
      // followed from row to row.
      const int32_t cs = std::max<int32_t>(wl, run.start), ce = std::min<int32_t>(wrr, run.end);
      if (cs > ce) continue;
      if (!has[static_cast<size_t>(k)]) L[static_cast<size_t>(k)] = run.start;
      has[static_cast<size_t>(k)] = 1;
      R[static_cast<size_t>(k)] = run.end;
      wl = std::min<int32_t>(wl, run.start);
      wrr = std::max<int32_t>(wrr, run.end);
      const int32_t mid = (run.start + run.end) / 2;
      // A run across the centre column with its middle within 2 columns of it is the closing arc:
      // the last one above the centre row is the top, the first one at or below it the bottom.
      if (cs < cx && ce > cx && mid >= cx - 2 && mid <= cx + 2) {
        if (y < cy) top = k;
        else if (bottom < 0) bottom = k;
        break;
      }
      // Kept in case no arc is found; the longest run of that half then takes its place.
      if (y < cy && run.length > upLong) upLong = run.length, upRow = k;
      if (y >= cy && run.length > downLong) downLong = run.length, downRow = k;
    }
  }
  if (top < 0) top = upRow;
  if (bottom < 0) bottom = downRow;
  // A row no run meets has no outline there: a zero indent ends the tests.
  for (int32_t k = 0; k < n; ++k) {
    const size_t at = static_cast<size_t>(k);
    // From columns to indents: the distance of each row's ink from the outermost column on its
    // side. This has to wait until all rows are read, because wl and wrr grow on the way.
    if (has[at]) L[at] -= wl, R[at] = wrr - R[at];
    else L[at] = R[at] = 0;
  }
  // thr is the largest change from row to row that still counts as smooth, for example 4 at a
  // width of 40. step is the indent change a curve needs at least, and half is the index of the
  // centre row.
  const int32_t thr = wr > 29 ? wr / 10 : 3, step = info->W() > 39 ? 3 : 2, half = cy - r.top;
  auto upper = [&](const std::vector<int32_t>& X) {
    auto at = [&](int32_t k) { return k >= 0 && k < n ? X[static_cast<size_t>(k)] : 0; };
    // s is the first row from which the outline runs smoothly. If there is none it stays at the
    // centre.
    int32_t s = half;
    for (int32_t k = 0; k < half; ++k)
      if (std::abs(at(k) - at(k + 1)) <= thr) {
        s = k;
        break;
      }
    int32_t e = s + 1;
    while (e < half) {
      // The curve ends where the outline reaches its outermost column or stays upright for four
      // rows.
      if (at(e) == 0 || (e + 3 < n && at(e) == at(e + 1) && at(e) == at(e + 2) && at(e) == at(e + 3))) break;
      ++e;
    }
    // The curve must change the indent by step, begin or end no higher than the arc found above,
    // and cover an eighth of the rows, for example 5 of 40.
    return std::abs(at(e) - at(s)) >= step && top <= e && n <= 8 * (e - s);
  };
  auto lower = [&](const std::vector<int32_t>& X) {
    // Mirrors upper: it starts at the last row and climbs to the centre.
    auto at = [&](int32_t k) { return k >= 0 && k < n ? X[static_cast<size_t>(k)] : 0; };
    int32_t s = half;
    for (int32_t k = n - 1; k > half; --k)
      if (std::abs(at(k) - at(k - 1)) <= thr) {
        s = k;
        break;
      }
    int32_t e = s - 1;
    while (e > half) {
      if (at(e) == 0 || (e - 3 >= 0 && at(e) == at(e - 1) && at(e) == at(e - 2) && at(e) == at(e - 3))) break;
      --e;
    }
    return std::abs(at(e) - at(s)) >= step && bottom >= e && n <= 8 * (s - e);
  };
  const bool l = upper(L), rr = upper(R);
  if (l && rr) return 1;
  if (l != rr) return 0;
  return lower(L) && lower(R) ? 0 : 2;
}

// Follows ink down from the bottom row of a to the row above b, one overlapping run per row, and
// returns 1 when the chain arrives over b's columns.
int32_t IsRectConnect(const INFO* info, const _MYRECT& a, const _MYRECT& b) {
  const RunTable& rows = info->runs[0];
  auto firstOver = [&](int32_t y, int32_t l, int32_t r) -> const SRun* {
    if (y < 0 || y >= rows.lines) return nullptr;
    for (int32_t k = 0; k < rows.Count(y); ++k)
      if (rows.Run(y, k).start <= r && rows.Run(y, k).end >= l) return &rows.Run(y, k);
    return nullptr;
  };
  const SRun* run = firstOver(a.bottom, a.left, a.right);
  // The chain must start right of the middle of b; ink above its left half does not count as a
  // connection.
  if (run == nullptr || run->start <= b.left + RectW(b) / 2) return 0;
  for (int32_t y = a.bottom + 1; y <= b.top - 1; ++y) {
    // Follows the first run that overlaps the one before, so where ink forks the left branch is
    // taken.
    run = firstOver(y, run->start, run->end);
    if (run == nullptr) return 0;
  }
  if (b.top < 0 || b.top >= rows.lines || rows.Count(b.top) == 0) return 0;
  // run is still the one from the row above b, or from a's bottom row when no rows lie between the
  // two boxes.
  return run->start <= b.right && run->end >= b.left ? 1 : 0;
}

}  // namespace hangulrec::detail
