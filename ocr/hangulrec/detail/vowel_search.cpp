// Reading one vowel out of a region, and deciding between two candidates
// that differ in one component: find the main stroke, then look for ticks
// at set places beside it.

#include "ocr/hangulrec/detail/detail.h"

#include <algorithm>

namespace hangulrec::detail {
namespace {

// The searches of one vowel test: the region is the limit rectangle.
class CVowelFinder {
 public:
  // Derives the limits shared by all searches in the region. With top 10 and height 50, y5 is row
  // 20 and y45 is row 50, the band in which ticks of a stem are first sought; tV 6 gives a tick of
  // 3.
  CVowelFinder(INFO* info, const _MYRECT& r, CStrokeList* list) : info(info), r(r), list(list) {
    h = r.bottom - r.top + 1;
    w = r.right - r.left + 1;
    tick = info->tV < 4 ? 2 : info->tV / 2;
    bV = info->W() < 40 || info->tV < 4 ? 1 : 2;
    bH = info->H() < 40 || info->tH < 4 ? 1 : 2;
    y5 = r.top + h / 5;
    y45 = r.top + 4 * h / 5;
  }
  // Runs one search inside the region and writes the result only on success, so after a failure
  // the output still holds what it held before.
  bool S(int32_t kind, int32_t l, int32_t t, int32_t rr, int32_t b, const _MYRECT* p1, const _MYRECT* p2, int32_t a,
         int32_t thick, int32_t c, int32_t mode, _MYRECT* out) {
    _MYRECT found = Rect(0, 0, 0, 0);
    const bool ok = SearchStroke(info, r, Rect(l, t, rr, b), kind, p1, p2, a, thick, c, &found, list, mode) != 0;
    if (ok) *out = found;
    return ok;
  }
  // The rightmost stem of the region, and a second one left of it.
  bool Stem(_MYRECT* a) { return S(3, r.left, r.top, r.right, r.bottom, nullptr, nullptr, h * 3 / 4, bV, 2, 1, a); }
  // Looks left of the first stem, stopping two columns short of it, and passes two thirds of the
  // measure that Stem uses: 20 against 30 for a region 40 high.
  bool SecondStem(int32_t left, const _MYRECT& a, _MYRECT* d) {
    return S(3, left, r.top, a.left - 2, r.bottom, nullptr, nullptr, (h * 3 / 4) * 2 / 3, bV, 2, 1, d);
  }
  // Rejects a find too tall to be a single tick: with tH 5 and m 5 it may have at most 10 rows.
  bool Thin(const _MYRECT& b, int32_t m) const { return RectH(b) <= m + info->tH; }
  INFO* info;
  _MYRECT r;
  CStrokeList* list;
  int32_t h, w, tick, bV, bH, y5, y45;
};

// Matches the two codes in either order, so one branch can serve both ways round.
bool Pair(int32_t a, int32_t b, int32_t x, int32_t y) { return (a == x && b == y) || (a == y && b == x); }
// Half the distance between two stems, but 2 when they are close: a distance of 10 gives 5, a
// distance of 3 gives 2.
int32_t TickBetween(const _MYRECT& d, const _MYRECT& a) {
  const int32_t g = a.left - d.right;
  return g < 4 ? 2 : g / 2;
}

// Layouts 22 and 31 use a fixed 4. Others scale with tall images, so a height of 80 gives 4, and
// use 2 up to height 59.
int32_t VowelTickH(const INFO* info, int32_t layout) {
  if (layout == 22 || layout == 31) return 4;
  return info->H() > 59 ? info->H() / 20 : 2;
}

// Finds the stem and tries tick places in a fixed order: right of it, between two stems, left of
// the second stem, left of a lone stem. The first place with a tick fixes the branch, and a second
// tick below it picks the code within the branch. Returns -1 when the shape fits none.
int32_t ReadVertical(CVowelFinder& f, const uint8_t* record) {
  INFO* info = f.info;
  const _MYRECT& r = f.r;
  const int32_t tH = info->tH, m = tH < 4 ? 3 : tH;
  const int32_t L = record[0];
  // For these records the tick left of a lone stem may lie lower, down to two rows above the
  // stem's end instead of the four fifths limit.
  const bool flag = (L == 33 && record[3] == 41) || (L == 42 && record[4] == 41);
  _MYRECT a, b, c, d;
  if (!f.Stem(&a)) return -1;
  // The first tick must keep tH + 2 rows away from both stem ends and lie in the middle three
  // fifths. The second need only lie below the first.
  if (f.S(0, a.right + 1, std::max(a.top + tH + 2, f.y5), r.right, std::min(f.y45, a.bottom - tH - 2), &a, nullptr,
          f.tick, f.bV, 2, 2, &b)) {
    // A find that is too tall ends the reading; the other tick places are not tried.
    if (!f.Thin(b, m)) return -1;
    return f.S(0, a.right + 1, b.bottom + 2, r.right, a.bottom - 2, &a, nullptr, f.tick, f.bV, 2, 2, &c) ? 0 : 1;
  }
  if (f.SecondStem(r.left, a, &d)) {
    const int32_t a2 = TickBetween(d, a);
    const int32_t top = std::max(f.y5, d.top + tH + 2), bottom = std::min(f.y45, d.bottom - tH - 2);
    if (f.S(0, d.right + 1, top, a.left - 1, bottom, &a, &d, a2, f.bH, 2, 2, &b))
      return f.S(0, d.right + 1, b.bottom + 2, a.left - 1, std::min(d.bottom, a.bottom) - 2, &a, &d, a2, f.bH, 2, 2, &c)
                 ? 6
                 : 5;
    int32_t left = r.left, gap = 2;
    // If the region leaves no room for a tick left of the second stem, the search starts outside
    // it. With r.left 20, d.left 22 and tick 3, the start moves to column 18.
    if (r.left > d.left - 1 - f.tick) left = d.left - 1 - f.tick, gap = 0;
    if (!f.S(0, left, top, d.left - 1, bottom, &d, nullptr, f.tick, f.bH, gap, 2, &b)) return -1;
    if (!f.Thin(b, m)) return -1;
    // Two finds count as two ticks only if together they span at least 2 * tH rows. Otherwise the
    // first is judged as a single tick below.
    if (f.S(0, left, b.bottom + 2, d.left - 1, std::min(a.bottom, d.bottom) - 2, &d, nullptr, f.tick, f.bH, gap, 2,
            &c) &&
        c.bottom - b.top + 1 >= 2 * tH)
      return 7;
    // A single tick must end high enough: for a region 50 high, above row 35.
    return b.bottom * 10 < f.h * 7 ? 8 : -1;
  }
  if (f.S(0, r.left, std::max(f.y5, a.top + tH + 2), a.left - 1, flag ? a.bottom - 2 : std::min(f.y45, a.bottom - tH - 2),
          &a, nullptr, f.tick, f.bH, 2, 2, &b)) {
    if (!f.Thin(b, m)) return -1;
    return f.S(0, r.left, b.bottom + 2, a.left - 1, a.bottom - 2, &a, nullptr, f.tick, f.bH, 2, 2, &c) ? 4 : 3;
  }
  // A lone stem is ㅣ only at the right edge of the image.
  return a.right >= info->W() - 3 ? 2 : -1;
}

// Finds the bar, then looks for ticks above it and, failing that, below. One or two ticks give 20
// or 21 above and 23 or 24 below, a plain bar gives 22, and -1 means no reading.
int32_t ReadHorizontal(CVowelFinder& f, const uint8_t* record, int32_t barKind) {
  INFO* info = f.info;
  const _MYRECT& r = f.r;
  const int32_t L = record[0], tV = info->tV, tickH = VowelTickH(info, L);
  _MYRECT a, b, c;
  if (!f.S(barKind, r.left, r.top, r.right, r.bottom, nullptr, nullptr, (r.right - r.left + 1) / 2, f.bH, 2, 1, &a))
    return -1;
  // The first tick is sought from the left quarter to just past the middle, the second from there
  // to the right quarter. For a bar over columns 0 to 39 with tV 4 that is 10 to 24, then up to
  // 29.
  const int32_t q = RectW(a) / 4, half = RectW(a) / 2;
  const int32_t bl = a.left + q, br = a.left + half + tV, cr = a.right - q;
  if (f.S(2, bl, r.top, br, a.top - 1, &a, nullptr, tickH, f.bV, 0, 2, &b)) {
    if (!f.S(3, b.right + 2, r.top, cr, a.top - 1, &a, nullptr, tickH, f.bV, 0, 2, &c)) return 20;
    // Two finds spanning no more than tV + 3 columns are taken as one tick: with tV 4 the pair
    // must span at least 8.
    return c.right - b.left + 1 > tV + 3 ? 21 : 20;
  }
  if (f.S(2, bl, a.bottom + 1, br, r.bottom, &a, nullptr, tickH, f.bV, 0, 2, &b)) {
    const bool two = f.S(3, b.right + 2, a.bottom + 1, cr, r.bottom, &a, nullptr, tickH, f.bV, 0, 2, &c);
    return two && c.right - b.left + 1 > tV + 3 ? 24 : 23;
  }
  if (L != 32 && L != 22) return 22;
  // Here the region had two spare rows on both sides of the bar, so the searches above had room
  // and the bar is plain. Otherwise the search is repeated with the region extended by two rows.
  if (r.top <= a.top - 2 && r.bottom >= a.bottom + 2) return 22;
  const int32_t n = std::max(tV, 3) + tV;
  const int32_t upTop = std::max(r.top - 2, 0);
  // The repeated search asks for less, so a width limit takes its place: 6 columns for tV 3, 15
  // for tV 10. A wider find is not taken as a tick.
  if (f.S(2, bl, upTop, br, a.top - 1, &a, nullptr, 2, f.bV, 0, 2, &b) && RectW(b) < (tV > 7 ? tV / 2 : 3) + tV) {
    if (!f.S(3, b.right + 2, upTop, cr, a.top - 1, &a, nullptr, 2, f.bV, 0, 2, &c)) return 20;
    return RectW(c) < n ? 21 : 20;
  }
  const int32_t downBottom = std::min(r.bottom + 2, info->H() - 1);
  if (f.S(2, bl, a.bottom + 1, br, downBottom, &a, nullptr, 2, f.bV, 0, 2, &b) && RectW(b) < n) {
    if (f.S(3, b.right + 2, a.bottom + 1, cr, downBottom, &a, nullptr, 2, f.bV, 0, 2, &c) && RectW(c) < tV + 3)
      return 24;
    // A single tick below counts only if it reaches past the left third of the image; otherwise
    // the vowel is left unread.
    return b.right * 3 > info->W() ? 23 : -1;
  }
  return 22;
}

// Returns nonzero when the measurement speaks for the second candidate. Zero means that the first
// one stands, that the shape could not be measured or that the pair has no rule here.
int32_t CompareVerUE(CVowelFinder& f, const uint8_t* r1, const uint8_t* r2, int32_t k) {
  INFO* info = f.info;
  const _MYRECT& r = f.r;
  const int32_t a = r1[k], bb = r2[k], c1 = r1[1], L = r1[0], T = L / 10, tH = info->tH;
  // Stricter than the reading above for thick strokes: tH 10 allows 5 extra rows instead of 10.
  const int32_t m = tH <= 7 ? 3 : tH / 2;
  _MYRECT A, B, C, D, E;
  if (!f.Stem(&A)) return 0;
  auto upperTop = [&](const _MYRECT& x) { return std::max(x.top + tH + 2, f.y5); };
  auto upperBottom = [&](const _MYRECT& x) { return std::min(x.bottom - tH - 2, f.y45); };
  // The second stem must start right of four tenths of the region, 20 columns in for a width of
  // 50, so that ink further left is not taken for it.
  auto secondStem = [&]() { return f.SecondStem(r.left + f.w * 4 / 10, A, &D); };
  if (Pair(a, bb, 2, 3)) {
    const bool found =
        f.S(0, r.left, upperTop(A), A.left - 1, upperBottom(A), &A, nullptr, f.tick, f.bH, 2, 2, &B);
    if (found && !f.Thin(B, m)) return 0;
    // A find two columns wide and this near the top is too weak to count as a tick.
    if (found && B.right - 1 == B.left && B.bottom * 10 < 3 * RectH(A)) return 0;
    if (a == 3) return !found;
    if (!found) return 0;
    // Changing 2 into 3 needs more proof than the reverse. For the listed first components and
    // layout 31 a find is not enough by itself: the tick must also touch the stem and stay under
    // two thirds of the region's width, and some codes are refused outright.
    if (!OneOf(c1, {41, 42, 43, 46, 48, 49, 51, 52, 53, 57}) && L != 31) return 1;
    return GapX(B, A) <= 0 && 3 * RectW(B) < 2 * f.w && L != 31 && !OneOf(c1, {51, 42, 43, 41, 57});
  }
  if (Pair(a, bb, 5, 8)) {
    if (!secondStem() || D.left * 4 > 3 * f.w) return 0;
    const bool found = f.S(0, D.right + 1, upperTop(D), A.left - 1, upperBottom(D), &A, &D, TickBetween(D, A), f.bH, 2,
                           2, &B);
    if (a == 8) return found;
    if (found) return 0;
    // No tick between the stems does not yet prove 8. The tick must also be found left of the
    // second stem, and for some first components it must touch that stem and fill less than half
    // the room there.
    if (!f.S(0, r.left, upperTop(D), D.left - 1, upperBottom(D), &D, nullptr, f.tick, f.bH, 0, 2, &E)) return 0;
    if (!OneOf(c1, {41, 43, 42, 48, 46, 51, 49, 57, 52}) && T == 2) return 1;
    return GapX(E, D) <= 0 && 2 * RectW(E) < D.left - r.left;
  }
  if (Pair(a, bb, 1, 2)) {
    // Searches nearly the full height of the stem, not just the middle three fifths, since only
    // the presence of a tick matters.
    const bool found = f.S(0, A.right + 1, A.top + 2, r.right, A.bottom - 2, &A, nullptr, f.tick, f.bV, 2, 2, &B);
    return a == 2 ? found : !found;
  }
  if (Pair(a, bb, 3, 4)) {
    if (!f.S(0, r.left, std::max(A.top + tH, f.y5), A.left - 1, std::min(f.y45, A.bottom - tH), &A, nullptr, f.tick,
             f.bH, 2, 2, &B) ||
        !f.Thin(B, m))
      return 0;
    const bool two = f.S(0, r.left, B.bottom + 2, A.left - 1, A.bottom - 2, &A, nullptr, f.tick, f.bH, 2, 2, &C);
    if (a == 4) return !two;
    // Changing 3 into 4 is refused for these first components. With 48 the upper tick must also
    // not reach further right than the lower one.
    return two && !OneOf(c1, {51, 42, 46}) && !(L == 21 && c1 == 52) && (c1 != 48 || B.right <= C.right);
  }
  if (Pair(a, bb, 1, 0)) {
    if (!f.S(0, A.right + 1, A.top + 2, r.right, A.bottom - 2, &A, nullptr, f.tick, f.bV, 2, 2, &B) || !f.Thin(B, m))
      return 0;
    // Two ticks whose span is short are one tick drawn thick.
    const bool two = f.S(0, A.right + 1, B.bottom + 2, r.right, A.bottom - 2, &A, nullptr, f.tick, f.bV, 2, 2, &C) &&
                     C.bottom - B.top + 1 > tH + 3;
    return a == 1 ? two : !two;
  }
  if (Pair(a, bb, 5, 6)) {
    if (!secondStem()) return 0;
    const int32_t a2 = TickBetween(D, A);
    // Needs a first tick of normal height between the stems; the pair is then decided by whether
    // another lies below it.
    if (!f.S(0, D.right + 1, std::max(D.top + tH, f.y5), A.left - 1, std::min(f.y45, D.bottom - tH), &A, &D, a2, f.bH, 2,
             2, &B) ||
        !f.Thin(B, m))
      return 0;
    const bool two =
        f.S(0, D.right + 1, B.bottom + 2, A.left - 1, std::min(D.bottom, A.bottom) - 2, &A, &D, a2, f.bH, 2, 2, &C);
    return a == 5 ? two : !two;
  }
  if (Pair(a, bb, 8, 7)) {
    if (!secondStem()) return 0;
    int32_t left = r.left, gap = 2;
    // As in ReadVertical, the search may begin outside the region when there is no room left of
    // the second stem.
    if (r.left > D.left - 1 - f.tick) left = D.left - 1 - f.tick, gap = 0;
    if (!f.S(0, left, std::max(D.top + tH, f.y5), D.left - 1, std::min(f.y45, D.bottom - tH), &D, nullptr, f.tick, f.bV,
             gap, 2, &B))
      return 0;
    const bool two = f.S(0, left, B.bottom + 2, D.left - 1, D.bottom - 2, &D, nullptr, f.tick, f.bV, gap, 2, &C);
    if (a == 7) return !two;
    // Changing 8 into 7 holds for layouts 20 to 29 and a first component not listed. Both ticks
    // must touch the second stem and each fill less than half the room left of it.
    return two && c1 != 41 && T == 2 && !OneOf(c1, {42, 43, 46, 48, 49, 51, 52, 57}) && GapX(B, D) <= 0 &&
           GapX(C, D) <= 0 && 2 * RectW(B) < D.left - r.left && 2 * RectW(C) < D.left - r.left;
  }
  return 0;
}

int32_t CompareHorUE(CVowelFinder& f, const uint8_t* r1, const uint8_t* r2, int32_t k) {
  INFO* info = f.info;
  const _MYRECT& r = f.r;
  const int32_t a = r1[k], bb = r2[k], c1 = r1[1], L = r1[0], tH = info->tH, tV = info->tV;
  const int32_t W = info->W(), H = info->H(), tickH = VowelTickH(info, L);
  _MYRECT A, B, C;
  if (!f.S(1, r.left, r.top, r.right, r.bottom, nullptr, nullptr, f.w * 3 / 4, f.bH, 2, 1, &A)) return 0;
  // Trim the bar to its solid rows: the rows whose runs, over the whole
  // width, fill at least eight tenths of it.
  const RunTable& rows = info->runs[0];
  // Ink of a whole image row, including what lies outside the region. Rows outside the table count
  // as 0.
  auto total = [&](int32_t y) {
    int32_t sum = 0;
    if (y >= 0 && y < rows.lines)
      for (int32_t j = 0; j < rows.Count(y); ++j) sum += rows.Run(y, j).length;
    return sum;
  };
  int32_t best = A.top;
  // Growth starts from the fullest row, the topmost one if several are equal. At width 50,
  // neighbouring rows join while they hold at least 40 ink pixels.
  for (int32_t y = A.top; y <= A.bottom; ++y)
    if (total(y) > total(best)) best = y;
  int32_t lo = best, hi = best;
  while (hi + 1 <= A.bottom && total(hi + 1) >= W * 8 / 10) ++hi;
  while (lo - 1 >= A.top && total(lo - 1) >= W * 8 / 10) --lo;
  A.top = static_cast<int16_t>(lo);
  A.bottom = static_cast<int16_t>(hi);
  // A bar still too high after trimming cannot be measured. The limit is 7 rows for tH 4 and 15
  // for tH 10.
  if (RectH(A) > (tH > 7 ? tH / 2 : 3) + tH) return 0;
  const int32_t aw = RectW(A);
  const int32_t upRight = c1 == 50 || c1 == 40 ? A.left + aw / 2 + tV : A.left + aw * 2 / 3;
  if (Pair(a, bb, 22, 20)) {
    // The bar must lie where the layout expects it: in the lower third for 31, and near the image
    // bottom for 22, which at height 48 means ending at row 43 or below.
    if (L == 31 && A.top < H * 2 / 3) return 0;
    if (L == 22 && A.bottom < H - (H > 59 ? H / 10 : 5)) return 0;
    const bool found = f.S(2, A.left + aw / 3, A.top - tickH - 1, upRight, A.top - 1, &A, nullptr, tickH, f.bV, 2, 2, &B);
    if (found && RectW(B) > std::max(tV, 3) + tV) return 0;
    // A two-row tick under ㄱ or ㅋ is the consonant's stem ending.
    if (found && L == 32 && (c1 == 40 || c1 == 50) && RectH(B) <= 2) return 0;
    if (a == 20) return !found;
    // In layouts 31 and 32 the tick must also touch the bar.
    return found && ((L != 31 && L != 32) || GapY(B, A) <= 0);
  }
  if (Pair(a, bb, 20, 21)) {
    if (L != 32 && A.top < H - tH - 5) return 0;
    const int32_t top = A.top - tickH - 1;
    if (!f.S(2, A.left + aw / 4, top, upRight, A.top - 1, &A, nullptr, tickH, f.bV, 2, 2, &B)) return 0;
    bool counts = f.S(3, B.right + 2, top, A.right - aw / 4, A.top - 1, &A, nullptr, tickH, f.bV, 2, 2, &C) &&
                  C.right - B.left + 1 > tV + 3;
    // A second find only two rows high, when the first already ends right of the bar's middle,
    // leaves the pair undecided.
    if (counts && RectH(C) == 2 && 2 * B.right > A.left + A.right) return 0;
    return a == 21 ? !counts : counts;
  }
  if (Pair(a, bb, 22, 23)) {
    const int32_t right = L == 32 && (r1[3] == 40 || r1[3] == 43) ? A.left + aw * 3 / 4 : A.left + aw * 2 / 3;
    // Keeps at least tickH rows below the bar in the search, even where the region ends sooner.
    const int32_t bottom = std::max(A.bottom + tickH, static_cast<int32_t>(r.bottom));
    bool found = f.S(2, A.left + aw / 3, A.bottom + 1, right, bottom, &A, nullptr, tickH, f.bH, 2, 2, &B);
    // A find ending well short of the bar's middle is skipped and the search repeated to its
    // right. On a bar from column 0, 60 wide, a find ending at 25 is skipped and one ending at 27
    // is kept.
    if (found && B.right + 3 < A.left + aw / 2)
      found = f.S(2, B.right + 1, A.bottom + 1, right, bottom, &A, nullptr, tickH, f.bH, 2, 2, &B);
    if (a == 23) return !found;
    return found && (L != 32 || GapY(B, A) <= 0);
  }
  return 0;
}

// Builds a frame of two bars and two posts between them, then separates 44 from 47 by IsCircle and
// 44 from 45 by stems above the upper bar. A frame that cannot be completed gives 0, which leaves
// the first candidate standing.
int32_t CompareFE(CVowelFinder& f, const uint8_t* r1, const uint8_t* r2, int32_t k) {
  INFO* info = f.info;
  const _MYRECT& r = f.r;
  const int32_t a = r1[k], bb = r2[k], L = r1[0], tV = info->tV;
  const int32_t tickF = info->H() > 59 ? info->H() / 20 : 2;
  const int32_t kindH = (L == 32 || L == 33) && k == 3 ? 1 : 0;
  const bool round = Pair(a, bb, 44, 47), posts = Pair(a, bb, 44, 45);
  if (!round && !posts) return 0;
  _MYRECT h1, h2, v1, v2, e, g, x;
  if (!f.S(kindH, r.left, r.top, r.right, r.bottom, nullptr, nullptr, f.w / 3, f.bH, 2, 1, &h1)) return 0;
  // The second bar is sought below the first for kind 0 and above it for kind 1. The swap further
  // down makes h1 the upper bar in both cases.
  const int32_t t2 = kindH == 0 ? h1.bottom + 1 : r.top, b2 = kindH == 0 ? r.bottom : h1.top - 1;
  if (!f.S(kindH, r.left, t2, r.right, b2, nullptr, nullptr, f.w / 3, f.bH, 2, 1, &h2)) return 0;
  // Both ends of the bars must agree to within 5 columns, or they are not the two sides of one
  // frame.
  if (std::abs(h1.left - h2.left) >= 6 || std::abs(h1.right - h2.right) >= 6) return 0;
  if (round && (h1.right == r.right || h2.right == r.right)) return 0;
  if (kindH == 1) std::swap(h1, h2);
  const int32_t vt = h1.bottom + 1, vb = h2.top - 1;
  // Three quarters of the rows between the bars: 11 rows give 8.
  const int32_t va = (vb - vt + 1) * 3 / 4;
  if (!f.S(2, r.left, vt, h1.left + RectW(h1) / 2, vb, &h1, &h2, va, f.bV, 0, 1, &v1)) return 0;
  if (RectW(v1) > std::max(tV, 3) + tV) return 0;
  if (!f.S(2, v1.right + 2, vt, r.right, vb, &h1, &h2, va, f.bV, 0, 1, &v2)) return 0;
  if (round) {
    const _MYRECT box = Rect(std::min({h1.left, h2.left, v1.left, v2.left}), std::min({h1.top, h2.top, v1.top, v2.top}),
                             std::max({h1.right, h2.right, v1.right, v2.right}),
                             std::max({h1.bottom, h2.bottom, v1.bottom, v2.bottom}));
    // Result 1 overturns 44 and result 2 overturns 47. Any other result leaves the first
    // candidate.
    const int32_t c = IsCircle(info, box);
    return (a == 44 && c == 1) || (a == 47 && c == 2);
  }
  // ㅁ against ㅂ: stems of the posts rising above the upper bar.
  const int32_t et = h1.top - tickF, eb = h1.top - 1;
  if (f.S(2, v1.left, et, v1.right, eb, &h1, nullptr, tickF, f.bV, 0, 2, &e)) {
    // The part above the bar must be wider than two thirds of the left post, so a post 6 wide
    // needs at least 5 columns. A narrower one decides nothing.
    if (3 * RectW(e) <= 2 * RectW(v1)) return 0;
    const bool second = f.S(2, v2.left, et, v2.right, eb, &h1, nullptr, tickF, f.bV, 0, 1, &x);
    return (a == 45 && !second) || (a == 44 && second);
  }
  // With nothing above the left post, only a first candidate of 45 can be overturned. For kind 0
  // that also requires nothing above the right post and nothing below the lower bar under the left
  // one.
  if (a != 45) return 0;
  if (kindH == 1) return 1;
  if (f.S(2, v2.left, et, v2.right, eb, &h1, nullptr, tickF, f.bV, 0, 1, &x)) return 0;
  return f.S(2, v1.left, h2.bottom + 1, v1.right, r.bottom, nullptr, nullptr, tickF, f.bV, 0, 2, &g) ? 0 : 1;
}

}  // namespace

// The list is emptied first, and again on failure, so that strokes gathered before the reading
// broke off do not reach the caller.
int32_t SearchVerUE(INFO* info, const _MYRECT& r, const uint8_t* record, CStrokeList* list) {
  list->Clear();
  CVowelFinder f(info, r, list);
  const int32_t code = ReadVertical(f, record);
  if (code < 0) list->Clear();
  return code;
}

int32_t SearchHorUE(INFO* info, const _MYRECT& r, const uint8_t* record, int32_t barKind, CStrokeList* list) {
  list->Clear();
  CVowelFinder f(info, r, list);
  const int32_t code = ReadHorizontal(f, record, barKind);
  if (code < 0) list->Clear();
  return code;
}

// A pair compared in either order runs the same measurement; the answer
// depends on which candidate is the first.
int32_t CompareComponent(INFO* info, const _MYRECT& r, const uint8_t* r1, const uint8_t* r2, int32_t k) {
  // Strokes gathered while comparing stay in this local list and are not handed to the caller.
  CStrokeList list;
  CVowelFinder f(info, r, &list);
  const int32_t c = r1[k];
  // The first candidate's code alone picks the measurement. A pair from different groups, such as
  // 2 and 20, matches no rule there and gives 0.
  if (c <= 19) return CompareVerUE(f, r1, r2, k) ? 1 : 0;
  if (c <= 39) return CompareHorUE(f, r1, r2, k) ? 1 : 0;
  return CompareFE(f, r1, r2, k) ? 1 : 0;
}

}  // namespace hangulrec::detail
