// Reading one consonant, initial or final, out of the region the component
// analysis cut for it: a decision tree over bars, posts, stems, ticks and
// diagonals found one after another. An initial is read from the top down,
// a final from the bottom up.
//
// No branch yields ㅉ and the initial branch never yields ㅆ: syllables with
// those consonants never agree with the analysis, and the classifier's order
// (or the pairwise comparison) decides them.

#include "ocr/hangulrec/detail/detail.h"

#include <algorithm>
#include <cstdlib>

namespace hangulrec::detail {
namespace {

// Turns the strokes in one cut region into a consonant code, or kFail. SearchFE derives length
// thresholds from the region and the stroke thickness, then hands a finder to ReadFinal or
// ReadInitial. Each reader splits on whether it meets two wide bars, one or none, and places later
// search windows relative to strokes already found, so the order of the searches is part of the
// result. Without a wide bar or a slash, both fall back to PostsFirst. Strokes gather in the
// caller's list along the way, and SearchFE empties it when the reading fails.
constexpr int32_t kFail = -1;

// The searches of one consonant: the region is the limit rectangle, every
// stroke found goes to the consonant's list.
class CConsonantFinder {
 public:
  // The finder keeps borrowed pointers to the image info and the stroke list, so both must outlive
  // it. The region is copied.
  CConsonantFinder(INFO* info, const _MYRECT& r, CStrokeList* list) : info_(info), r_(r), list_(list) {
    // The default thickness argument is 2 only when the image is at least 40 wide and its tV at
    // least 4. A 40-wide image with tV 3 still gets 1. bH follows the same rule with height and
    // tH.
    bV = info->W() < 40 || info->tV < 4 ? 1 : 2;
    bH = info->H() < 40 || info->tH < 4 ? 1 : 2;
  }
  // kind: 0 bar down, 1 bar up, 2 stem right, 3 stem left, 5 backslash,
  // 6 slash. thick 0 takes the kind's default.
  bool Find(int32_t kind, int32_t l, int32_t t, int32_t rr, int32_t b, int32_t a, _MYRECT* out,
            const _MYRECT* p1 = nullptr, const _MYRECT* p2 = nullptr, int32_t c = 2, int32_t thick = 0,
            int32_t mode = 1) {
    // Bars take bH and the other kinds bV. Since 0 means "use the default", a caller cannot ask
    // for a thickness of 0. Callers that want the other direction's value pass f.bH or f.bV
    // themselves.
    if (thick == 0) thick = kind <= 1 ? bH : bV;
    _MYRECT found = Rect(0, 0, 0, 0);
    const bool ok = SearchStroke(info_, r_, Rect(l, t, rr, b), kind, p1, p2, a, thick, c, &found, list_, mode) != 0;
    // The output is written only on success. Callers declare their rectangles without a value, so
    // one may be read only after its own search returned true, or be replaced by a fallback as
    // near1 is in DoubleKiyeok.
    if (ok && out != nullptr) *out = found;
    return ok;
  }
  int32_t bV, bH;

 private:
  INFO* info_;
  _MYRECT r_;
  CStrokeList* list_;
};

// The box around two bars and two posts, which the readers pass to IsCircle to tell a round
// outline from a square one.
_MYRECT Bound(const _MYRECT& a, const _MYRECT& b, const _MYRECT& c, const _MYRECT& d) {
  return Rect(std::min({a.left, b.left, c.left, d.left}), std::min({a.top, b.top, c.top, d.top}),
              std::max({a.right, b.right, c.right, d.right}), std::max({a.bottom, b.bottom, c.bottom, d.bottom}));
}

// Thresholds shared by the readers, mostly the lengths a stroke must reach. For a region 24 wide
// and 20 high with tV 3, half is 12, h3 is 6, q is 5, q23 is 3 and m4 is 3. L and c1 come from the
// candidate's record and are consulted only while reading a final.
struct SValues {
  int32_t h, w, half, h3, q, q23, tick, m4, L, c1;
};

// The ㄲ made of two slanted strokes with bars over them (step 3a of both
// readings; barKind 1 for a final, 0 for an initial).
int32_t DoubleKiyeok(CConsonantFinder& f, const SValues& v, const _MYRECT& r, const _MYRECT& b1, int32_t barKind) {
  // The first bar is already known. The second must start at least two columns to its right and
  // lie no lower than five rows below it, otherwise this is not a double consonant.
  _MYRECT b2, g, s;
  if (!f.Find(barKind, b1.right + 2, r.top, r.right, b1.bottom + 5, v.half / 2, &b2)) return kFail;
  if (f.Find(2, b1.left + RectW(b1) * 2 / 3, b1.bottom + 2, b1.right, r.bottom, v.h3, &s, &b1, nullptr, 2, f.bH))
    return f.Find(2, b2.left + RectW(b2) * 2 / 3, b2.bottom + 2, b2.right, r.bottom, v.h3, &s, &b1, nullptr, 2, f.bH)
               ? 54
               : kFail;
  // With no full stem, a short tick may hang from the bar's right third before the slanted stroke
  // starts. The slash is then tied to the tick if there is one and to the bar itself if not.
  const bool g1 = f.Find(2, b1.left + RectW(b1) * 2 / 3, b1.bottom + 2, b1.right, r.bottom, v.tick, &g, &b1, nullptr,
                         2, f.bH);
  const _MYRECT near1 = g1 ? g : b1;
  if (!f.Find(6, b1.left, b1.bottom + 2, b1.right, r.bottom, v.q, &s, &near1, nullptr, 2, f.bH)) return kFail;
  _MYRECT g2;
  const bool found2 = f.Find(2, b1.left, b1.bottom + 2, b1.right, r.bottom, v.tick, &g2, &b2, nullptr, 2, f.bH);
  const _MYRECT near2 = found2 ? g2 : b2;
  return f.Find(6, b2.left, b1.bottom + 2, b2.right, r.bottom, v.q, &s, &near2, nullptr, 2, f.bH) ? 54 : kFail;
}

// The two short bars at the feet of the diagonals of ㅅ: they only claim
// their strokes.
void FootBars(CConsonantFinder& f, INFO* info, const _MYRECT& r, const _MYRECT& d, const _MYRECT& e) {
  // The results are dropped on purpose, because a foot does not change the code. It still has to
  // be searched for, since CheckStrokeMark rejects an attempt that leaves a stroke unclaimed. Both
  // windows are clipped to the region.
  f.Find(1, r.left, std::max<int32_t>(r.top, d.bottom - info->tH), std::min<int32_t>(d.left + info->tV, r.right),
         std::min<int32_t>(r.bottom, d.bottom + info->tH + 2), info->tV, nullptr);
  f.Find(1, std::min<int32_t>(e.right - info->tV, r.right), std::max<int32_t>(r.top, e.bottom - info->tH), r.right,
         std::min<int32_t>(r.bottom, e.bottom + info->tH + 2), info->tV, nullptr);
}

// Stems rising above a box's upper bar at both posts make ㅂ.
int32_t StemsAbove(CConsonantFinder& f, const SValues& v, const _MYRECT& p, const _MYRECT& q, const _MYRECT& bar,
                   bool widthTest) {
  _MYRECT s;
  // The two sides are not treated alike: without a left stem the reading fails, while a left stem
  // without a right one still gives the plain box, 44.
  if (!f.Find(2, p.left, bar.top - 2, p.right, bar.top - 1, v.tick, &s, &bar, nullptr, 0)) return kFail;
  // The stem must be wider than two thirds of the post below it. Over a post 3 wide, a stem 2 wide
  // gives 6 <= 6 and fails, and one 3 wide gives 9 and passes.
  if (widthTest && 3 * RectW(s) <= 2 * RectW(p)) return kFail;
  return f.Find(2, q.left, bar.top - 2, q.right, bar.top - 1, v.tick, &s, &bar, nullptr, 0) ? 45 : 44;
}

// Step 3b of both readings: no bar and no diagonal, posts first.
int32_t PostsFirst(CConsonantFinder& f, INFO* info, const SValues& v, const _MYRECT& r, bool final) {
  // The bar kind follows the reading direction: upward for a final, downward for an initial.
  const int32_t barKind = final ? 1 : 0;
  _MYRECT p, q, s;
  if (!f.Find(2, r.left, r.top, r.right, r.bottom, v.h3, &p, nullptr, nullptr, 2, f.bH)) return kFail;
  // A bar to the left of the first post, within its top third, makes that post the stem of a ㄱ.
  // The second post must then carry such a bar too, or the reading fails.
  if (f.Find(barKind, r.left, p.top, p.left, p.top + RectH(p) / 3, v.m4, &s, &p)) {
    if (!f.Find(2, p.right + 2, r.top, r.right, r.bottom, v.h3, &q, nullptr, nullptr, 2, f.bH)) return kFail;
    return f.Find(barKind, p.right + 2, q.top, q.left, q.top + RectH(q) / 3, v.m4, &s, &q) ? 54 : kFail;
  }
  if (!f.Find(2, p.right + 2, r.top, r.right, r.bottom, v.h3, &q, nullptr, nullptr, 2, f.bH)) return kFail;
  _MYRECT b;
  // From here the posts must be joined low down by a bar covering two thirds of the space between
  // them. With p ending at 8 and q starting at 20 there are 11 columns between, so the bar needs
  // 7.
  if (!f.Find(barKind, p.right + 1, p.top + RectH(p) * 2 / 3, q.left - 1, p.bottom, (q.left - p.right - 1) * 2 / 3, &b,
              &p))
    return kFail;
  _MYRECT s3;
  // A third post means two boxes side by side. The first pair still lacks its upper bar, and the
  // second pair needs a fourth post and both bars; if one of these is missing, the reading fails.
  if (f.Find(2, q.right + 2, r.top, r.right, r.bottom, v.h3, &s3, nullptr, nullptr, 2, f.bH)) {
    _MYRECT s4;
    if (!f.Find(barKind, p.right + 1, p.top + RectH(p) / 3, q.left - 1, b.top - 1, (q.left - p.right) * 2 / 3, &s, &p))
      return kFail;
    if (!f.Find(2, s3.right + 2, r.top, r.right, r.bottom, v.h3, &s4, nullptr, nullptr, 2, f.bH)) return kFail;
    const int32_t a = (s4.left - s3.right - 1) * 2 / 3;
    if (!f.Find(barKind, s3.right + 1, s3.top + RectH(s3) * 2 / 3, s4.left - 1, s3.bottom, a, &s, &s3)) return kFail;
    return f.Find(barKind, s3.right + 1, s3.top, s4.left - 1, s3.top + RectH(s3) / 3, a, &s, &s3) ? 56 : kFail;
  }
  _MYRECT t;
  // A final's upper bar may sit up to three rows above the post's top, as far as the region
  // allows. An initial's window starts at the post's top.
  const bool top = final ? f.Find(barKind, p.right + 1, std::max<int32_t>(p.top - 3, r.top), q.left - 1,
                                  p.top + RectH(p) / 3, (q.left - p.right - 1) * 2 / 3, &t, &p)
                         : f.Find(barKind, p.right + 1, p.top, q.left - 1, p.top + RectH(p) / 3,
                                  (q.left - p.right) * 2 / 3, &t, &p);
  if (!top) return kFail;
  // Bars leaving the second post to the right, low and high, make it the left post of a second
  // open shape, 55. A low bar without a high one fails.
  if (f.Find(barKind, q.right + 1, q.top + RectH(q) * 2 / 3, r.right, q.bottom, v.m4, &s, &p))
    return f.Find(barKind, q.right + 1, q.top, r.right, q.top + RectH(q) / 3, v.m4, &s, &p) ? 55 : kFail;
  // An initial stops here: its single boxes and circles are recognised from their two bars in
  // ReadInitial, so only a final goes on to the roundness test.
  if (!final) return kFail;
  // IsCircle gives 1 for a round outline and 2 for a square one, as its test shows with corner
  // radii 12 and 0. A result of 0 fails the reading.
  const int32_t c = IsCircle(info, Bound(p, q, b, t));
  if (c == 1) return 47;
  if (c == 0) return kFail;
  // The record decides whether stems above the box are looked for at all. With other values of L,
  // or with L 33 and an initial of 46, the square outline is 44 straight away.
  if ((v.L == 32 || (v.L == 33 && v.c1 != 46)) && r.top <= t.top - 2) {
    if (!f.Find(2, p.left, t.top - 2, p.right, t.top - 1, v.tick, &s, &t, nullptr, 0, f.bH)) return kFail;
    return f.Find(2, q.left, t.top - 2, q.right, t.top - 1, v.tick, &s, &t, nullptr, 0, f.bH) ? 45 : 44;
  }
  return 44;
}

// Reads from the bottom: u is the lowest wide bar and vb the next one above it. With two bars, the
// posts between them choose the branch: both, left only, right only or neither. With one bar, what
// hangs below it or rises above it decides.
int32_t ReadFinal(CConsonantFinder& f, INFO* info, const SValues& v, const _MYRECT& r) {
  _MYRECT u, vb, p, q, s, d, e, g;
  if (f.Find(1, r.left, r.top, r.right, r.bottom, v.half, &u)) {
    if (f.Find(1, r.left, r.top, r.right, u.top - 1, v.half, &vb)) {
      // The rows strictly between the bars, with rb held at rt or more so that touching bars give
      // one row instead of a negative height. With vb ending at 10 and u starting at 20, rows 11
      // to 19 give 9, and a post must cover 6.
      const int32_t rt = vb.bottom + 1, rb = std::max(u.top - 1, vb.bottom + 1);
      const int32_t postA = (rb - rt + 1) * 2 / 3;
      if (f.Find(2, std::min<int32_t>(vb.left - RectW(vb) / 3, r.left), rt, u.left + RectW(u) / 2, rb, postA, &p, &u,
                 &vb, 0)) {
        if (f.Find(3, u.left + RectW(u) / 2, rt, std::max(u.right, vb.right), rb, postA, &q, &u, &vb, 0)) {
          const int32_t above = std::max<int32_t>(vb.top - 1, r.top);
          // Stems above the closed box are tested before its outline, because they settle the
          // reading: a left stem demands a right one, and a third between them turns 45 into 56.
          if (f.Find(2, p.left, r.top, p.right, above, v.tick, &s, &vb, nullptr, 0)) {
            if (!f.Find(2, q.left, r.top, q.right, above, v.tick, &s, &vb, nullptr, 0)) return kFail;
            return f.Find(2, p.right + 1, r.top, q.left - 1, above, v.tick, &s, &vb, nullptr, 0) ? 56 : 45;
          }
          // Both bars must overhang both posts by m columns. In an image 40 wide m is 2, so posts
          // at 10..12 and 25..27 need both bars to reach from column 8 or less to 29 or more.
          const int32_t m = info->W() < 30 ? 1 : 2;
          if (u.left <= p.left - m && u.right >= q.right + m && p.left - m >= vb.left && q.right + m <= vb.right)
            return 52;
          const int32_t c = IsCircle(info, Bound(u, vb, p, q));
          // A round outline with another wide bar above it is 53, without one 47.
          if (c == 1) return f.Find(1, r.left, r.top, r.right, vb.top - 1, v.half, &s) ? 53 : 47;
          if (c == 0) return kFail;
          if (v.L == 33 && v.c1 != 46 && r.top <= vb.top - 2) return StemsAbove(f, v, p, q, vb, true);
          return 44;
        }
        _MYRECT t;
        // With only a left post, look for a third bar on top. The stem joining it to vb then tells
        // the shapes apart: left gives 51, right 43, neither 42, and both at once fail.
        if (f.Find(1, vb.left, r.top, vb.right, vb.top - 1, RectW(vb) * 2 / 3, &t)) {
          _MYRECT l2, r2;
          const bool left = f.Find(2, p.left, t.bottom + 1, p.right, vb.top - 1, RectW(p) * 2 / 3, &l2, &vb, &t);
          const bool right = f.Find(3, vb.left + RectW(vb) / 2, t.bottom + 1, std::max(vb.right, t.right), vb.top - 1,
                                    RectW(p) * 2 / 3, &r2, &vb, &t);
          if (left && right) return kFail;
          return left ? 51 : right ? 43 : 42;
        }
        // Second chance for the right side: a stem near the bars' right ends that covers only half
        // the space. Here an outline that IsCircle cannot settle (0) also counts as 47, unlike the
        // closed box above, where 0 fails.
        if (f.Find(2, u.left + RectW(u) * 2 / 3, vb.bottom + 1, std::min<int32_t>(u.right + RectW(u) / 3, r.right),
                   u.top - 1, (u.top - 1 - vb.bottom) / 2, &q)) {
          if (IsCircle(info, Bound(u, vb, p, q)) != 2) return 47;
          if (v.L == 33 && v.c1 != 46 && r.top <= vb.top - 2) return StemsAbove(f, v, p, q, vb, true);
          return 44;
        }
        return 42;
      }
      // Neither post: the strokes below the lower bar decide. A slash with a backslash is 49, a
      // slash alone 50, and no slash 53.
      if (!f.Find(3, u.left + RectW(u) / 2, rt, std::max(u.right, vb.right), rb, postA, &q, &u, &vb, 0)) {
        if (f.Find(6, u.left, u.bottom + 1, u.right, r.bottom, v.q, &d, &u))
          return f.Find(5, d.left, u.bottom + 1, u.right, r.bottom, v.q23, &e) ? 49 : 50;
        return 53;
      }
      // Only the right post was found. A stem under the left third of the lower bar continues the
      // shape and needs a slash beside it for 43. Otherwise a slash or a short stem going on
      // downward gives 50.
      if (f.Find(2, u.left, u.bottom + 1, u.left + RectW(u) / 3, r.bottom, v.h3, &g, &u))
        return f.Find(6, g.right + 1, u.bottom + 2, u.right, g.bottom, v.q, &d, &g) ? 43 : kFail;
      if (f.Find(6, u.left, u.bottom + 1, u.right, r.bottom, v.q, &d, &vb)) return 50;
      return f.Find(2, q.left, u.bottom + 1, q.right, r.bottom, v.tick, &s, &u) ? 50 : kFail;
    }
    // One bar.
    if (f.Find(2, std::max(u.left - 2, 0), r.top, u.left + RectW(u) / 3, std::max<int32_t>(u.top - 2, r.top), v.h3, &s,
               &u))
      return 41;
    if (f.Find(2, u.left + RectW(u) * 2 / 3, u.bottom + 1, r.right, r.bottom, v.h3, &s, &u)) return 40;
    // A slanted ㄱ may start with a short upright tick, so the slash is tied to the tick when there
    // is one. A slash with no backslash beside it is still 40.
    const bool gFound = f.Find(2, u.left + RectW(u) * 2 / 3, u.bottom + 1, r.right, r.bottom, v.tick, &g, &u);
    const _MYRECT near = gFound ? g : u;
    if (!f.Find(6, u.left, u.bottom + 1, u.right, r.bottom, v.q, &d, &near)) return kFail;
    if (!f.Find(5, d.left, u.bottom + 1, u.right, r.bottom, v.q23, &e)) return 40;
    // Only the space over the middle third of the bar is searched. For a bar starting at 6 with a
    // width of 24, that is columns 14 to 22. A tick or short bar there gives 49, an empty space
    // 48.
    const int32_t l = u.left + RectW(u) / 3, rr = u.left + RectW(u) * 2 / 3, b = std::max<int32_t>(u.top - 2, r.top);
    if (f.Find(2, l, r.top, rr, b, v.tick, &s, &u)) return 49;
    return f.Find(1, l, r.top, rr, b, (rr - l + 1) * 2 / 3, &s) ? 49 : 48;
  }
  // No bar half as wide as the region.
  if (f.Find(6, r.left, r.top, r.right, r.bottom, v.q, &d, nullptr, nullptr, 2, f.bH)) {
    _MYRECT b1;
    // A bar near the slash's top, half as long as a wide bar, means slanted strokes under bars, so
    // this test comes before the search for a backslash.
    if (f.Find(1, r.left, r.top, r.right, d.top + info->tH + 3, v.half / 2, &b1)) return DoubleKiyeok(f, v, r, b1, 1);
    if (!f.Find(5, d.left + info->tV, r.top, r.right, r.bottom, v.q23, &e, nullptr, nullptr, 2, f.bH)) return kFail;
    _MYRECT d2;
    // A second slash to the right of the first begins another pair of diagonals. If its backslash
    // is missing the reading fails instead of falling back to 46.
    if (f.Find(6, d.right, r.top, r.right, r.bottom, v.q, &d2, nullptr, nullptr, 2, f.bH))
      return f.Find(5, d2.left, r.top, r.right, r.bottom, v.q23, &s, nullptr, nullptr, 2, f.bH) ? 57 : kFail;
    FootBars(f, info, r, d, e);
    return 46;
  }
  return PostsFirst(f, info, v, r, true);
}

// The top-down counterpart of ReadFinal, with t1 the highest wide bar and t2 the next below. It
// has more checks on proportions and does not consult the record.
int32_t ReadInitial(CConsonantFinder& f, INFO* info, const SValues& v, const _MYRECT& r) {
  _MYRECT t1, t2, p, q, s, d, e, g;
  if (f.Find(0, r.left, r.top, r.right, r.bottom, v.half, &t1)) {
    bool pair = f.Find(0, r.left, t1.bottom + 2, r.right, r.bottom, v.half, &t2);
    if (pair) {
      // A second bar much shorter than the first is not its partner, and the region is read as
      // having one bar. Against a t1 of width 20, a t2 of width 14 is refused (14 + 5 < 20) and
      // one of 15 passes this test.
      if (RectW(t2) + 5 < RectW(t1) || (t2.right + 5 < t1.right && t2.bottom * 4 > v.h * 3)) pair = false;
      if (RectW(t2) < RectW(t1) && t2.left > (t1.left + t1.right) / 2) pair = false;
    }
    if (pair) {
      const int32_t rt = t1.bottom + 1, rb = std::max(t2.top - 1, t1.bottom + 1);
      const int32_t postA = (rb - rt + 1) * 2 / 3;
      const int32_t leftFrom = std::min<int32_t>(t1.left - RectW(t1) / 3, r.left);
      if (f.Find(2, leftFrom, rt, t1.left + RectW(t1) / 2, rb, postA, &p, &t1, &t2, 0)) {
        // The search starts right of p and no further left than the middle of t1, so the left post
        // cannot be found again as the right one.
        if (f.Find(2, std::max(p.right + 2, t1.left + RectW(t1) / 2), rt, std::max(t1.right, t2.right), rb, postA, &q,
                   &t1, &t2, 0)) {
          const int32_t above = std::max<int32_t>(t1.top - 1, r.top);
          if (f.Find(2, p.left, r.top, p.right, above, v.tick, &s, &t1, nullptr, 0)) {
            if (!f.Find(2, q.left, r.top, q.right, above, v.tick, &s, &t1, nullptr, 0)) return kFail;
            const int32_t mid1 = (t1.left + t1.right) / 2;
            // The middle of the upper bar must lie over the lower bar, or the two do not belong to
            // one box. A third stem counts for 56 only if it straddles the middle of t2.
            if (mid1 < t2.left || mid1 > t2.right) return kFail;
            const int32_t mid2 = t2.left + RectW(t2) / 2;
            if (f.Find(2, p.right + 1, r.top, q.left - 1, above, v.tick, &s, &t1, nullptr, 0) && s.left < mid2 &&
                s.right > mid2)
              return 56;
            return GapX(t2, q) < 3 && GapX(p, t1) < 3 ? 45 : kFail;
          }
          const int32_t m = info->W() < 30 ? 1 : 2;
          // Once the left side overhangs, the right side must as well. A mismatch there fails the
          // reading and does not fall through to the box test, as it would in ReadFinal.
          if (t1.left <= p.left - m && p.left - m >= t2.left) {
            const int32_t rr = q.right + m;
            if (t1.right < rr || rr > t2.right) return kFail;
            if (t1.right == rr && t1.bottom + 2 < p.top && q.bottom + 2 < t2.top) return kFail;
            return 52;
          }
          if (t1.right >= q.right + 3) return kFail;
          const int32_t c = IsCircle(info, Bound(t1, t2, p, q));
          return c == 1 ? 47 : c == 2 ? 44 : kFail;
        }
        _MYRECT c;
        if (f.Find(2, p.left, t2.bottom + 1, p.right, r.bottom, RectH(p) * 2 / 3, &c, &t2)) {
          // The lower stem must continue the post above: its right edge may lie at most two
          // columns left of the post's. A third bar at its foot then completes 51.
          if (p.right - c.right + 2 > 4) return kFail;
          return f.Find(0, c.right + 1, t2.bottom + 2, t2.right, c.bottom, (t2.right - c.right) * 2 / 3, &s, &c)
                     ? 51
                     : kFail;
        }
        // The window for a weak right side starts two columns past the post if the bar ends within
        // 5 columns of it, otherwise halfway along. With p ending at 8, a bar ending at 12 gives
        // 10 and one ending at 28 gives 18.
        const int32_t from = p.right + (t1.right - p.right < 6 ? 2 : (t1.right - p.right) / 2);
        if (f.Find(2, from, t1.bottom + 1, std::min<int32_t>(t1.right + RectW(t1) / 3, r.right), t2.top - 1,
                   info->tH + 2, &s, nullptr, nullptr, 2, 0, 2))
          return f.Find(2, p.left, r.top, p.right, t1.top - 1, info->tH + 2, &s, nullptr, nullptr, 2, 0, 2) ? 45 : 47;
        if (p.left > t1.left + RectW(t1) / 3) return kFail;
        // The middle bar is looked for in the middle third of the space between the bars. With t1
        // ending at 6 and t2 starting at 24, those are rows 12 to 18. It counts as a third arm,
        // 51, only if it starts within three columns of the post; further off, the shape stays 42.
        const int32_t gap = (t2.top - t1.bottom) / 3;
        _MYRECT mid;
        if (f.Find(0, p.right + 1, t1.bottom + gap, std::max(t1.right, t2.right), t2.top - gap, info->tV + 2, &mid,
                   nullptr, nullptr, 2, 0, 2))
          return mid.left - p.right > 3 ? 42 : 51;
        if (p.right + 2 < t1.left)
          return f.Find(2, p.left, r.top, p.right, p.top - 1, info->tH + 2, &s, &p, nullptr, 0) ? 41 : 42;
        return 42;
      }
      if (!f.Find(3, t1.left + RectW(t1) / 2, rt, std::max(t1.right, t2.right), rb, postA, &q, &t1, &t2, 0)) {
        if (f.Find(6, t2.left, t2.bottom + 1, t2.right, r.bottom, v.h / 8, &d, &t2))
          return f.Find(5, d.left, t2.bottom + 1, t2.right, r.bottom, v.q23 / 2, &e) ? 49 : 50;
        // A slash between the bars, at the right where t1 reaches past t2, makes this a ㄱ. The
        // stem search that follows leaves the code alone, so its result is ignored.
        if (!f.Find(6, t2.right, t1.bottom + 1, t1.right, t2.top - 1, v.q, &d, &t1, &t2)) return kFail;
        const int32_t bottom = d.top + RectH(d) / 2;
        f.Find(2, t1.left + RectW(t1) / 2, t1.bottom + 1, t1.right, bottom, (bottom - t1.bottom) / 3, &s, &t1, nullptr,
               0);
        return 40;
      }
      if (f.Find(2, t2.left, t2.bottom + 1, t2.left + RectW(t2) / 3, r.bottom, (t2.top - t1.bottom) * 3 / 4, &g, &t2)) {
        if (f.Find(0, g.right + 1, t2.bottom + 2, t2.right, g.bottom, (t2.right - g.right) * 2 / 3, &s, &g)) return 43;
        return f.Find(6, g.right + 1, t2.bottom + 2, t2.right, g.bottom, v.q, &s, &g, nullptr, 2, f.bH) ? 43 : kFail;
      }
      if (f.Find(6, t2.left, t2.bottom + 1, t2.right, r.bottom, v.h / 8, &d, &t2)) return 50;
      if (f.Find(2, q.left, t2.bottom + 1, q.right, r.bottom, v.tick, &s, &t2)) return 50;
      // Last attempt: the left post is searched for again without tying it to the two bars. If it
      // turns up, the shape is 47.
      return f.Find(2, leftFrom, rt, t1.left + RectW(t1) / 2, rb, postA, &s, nullptr, nullptr, 0) ? 47 : kFail;
    }
    // One bar.
    if (f.Find(2, std::max(t1.left - 2, 0), r.top, t1.left + RectW(t1) / 3, std::max<int32_t>(t1.top - 1, r.top), v.h3,
               &s, &t1))
      return 41;
    _MYRECT r1, r2;
    if (f.Find(2, t1.left + RectW(t1) * 2 / 3, t1.bottom + 1, r.right, r.bottom, v.h3, &r1, &t1)) {
      // One stem at the right is a plain ㄱ. A second one further left suggests two of them, so the
      // checks below must rule out a box and a badly placed stem before 54 is accepted.
      if (!f.Find(2, t1.left + RectW(t1) / 4, t1.bottom + 1, r1.left - 1, r.bottom, v.h3, &r2, &t1, nullptr, 0))
        return 40;
      if (f.Find(0, r2.right + 1, r1.top + RectH(r1) * 2 / 3, r1.left - 1, std::max(r1.bottom, r2.bottom),
                 (r1.left - r2.right) * 3 / 4, &s, nullptr, nullptr, 2, f.bV))
        return kFail;
      if (2 * r2.left > t1.left + t1.right) return kFail;
      // The space between the stems must be wide enough compared with the part of the bar left of
      // them. With t1 starting at 4, r2 at 14..16 and r1 at 30, 26 > 9 gives 54.
      return (r1.left - r2.right) * 2 - 2 > (r2.left - t1.left) - 1 ? 54 : kFail;
    }
    const bool gFound = f.Find(2, t1.left + RectW(t1) * 2 / 3, t1.bottom + 1, r.right, r.bottom, v.tick, &g, &t1);
    const _MYRECT near = gFound ? g : t1;
    if (!f.Find(6, r.left, t1.bottom + 1, r.right, r.bottom, v.h / 8, &d, &near)) return kFail;
    if (!f.Find(5, d.left, t1.bottom + 1, r.right, r.bottom, v.q23 / 2, &e)) return 40;
    // With both diagonals present, the bar has to lie in the upper half of the region, since they
    // hang below it.
    if (t1.bottom >= r.top + v.h / 2) return kFail;
    const int32_t l = t1.left + RectW(t1) / 3, rr = t1.left + RectW(t1) * 2 / 3;
    if (f.Find(2, l, r.top, rr, std::max<int32_t>(t1.top - 1, r.top), v.tick, &s, &t1, nullptr, 0, 0, 2)) return 49;
    return f.Find(0, l, r.top, rr, t1.top - 2, v.half / 2, &s, nullptr, nullptr, 2, f.bV) ? 49 : 48;
  }
  if (f.Find(6, r.left, r.top, r.right, r.bottom, v.q, &d, nullptr, nullptr, 2, f.bH)) {
    _MYRECT b1;
    if (f.Find(0, r.left, r.top, r.right, d.top + info->tH + 3, v.half / 2, &b1)) return DoubleKiyeok(f, v, r, b1, 0);
    if (!f.Find(5, d.left, r.top, r.right, d.top + info->tH + 3, v.q23, &e, nullptr, nullptr, 2, f.bH)) return kFail;
    // A stem above the point where the diagonals meet is searched for only to claim it; the code
    // is 46 with or without it.
    f.Find(2, d.left + RectW(d) / 2, r.top, e.left + RectW(d) / 2, d.top, v.tick, &s, nullptr, nullptr, 2, f.bH);
    FootBars(f, info, r, d, e);
    return 46;
  }
  return PostsFirst(f, info, v, r, false);
}

}  // namespace

// Entry point for one region. Returns the consonant code, or a negative value with an empty list,
// so strokes of an abandoned reading do not reach the caller. Record needs at least two readable
// bytes, even for an initial.
int32_t SearchFE(INFO* info, const _MYRECT& r, const uint8_t* record, bool final, CStrokeList* list) {
  list->Clear();
  SValues v{};
  v.h = std::abs(r.bottom - r.top) + 1;
  v.w = r.right - r.left + 1;
  v.half = v.w / 2;
  v.h3 = v.h / 3;
  v.q = v.h / 4;
  v.q23 = (v.h / 4) * 2 / 3;
  // Half the bar thickness, but never under 2: tH 3 gives 2 and tH 8 gives 4.
  v.tick = info->tH < 4 ? 2 : info->tH / 2;
  v.m4 = std::max(3, v.w / 4 - info->tV);
  v.L = record[0];
  v.c1 = record[1];
  CConsonantFinder f(info, r, list);
  const int32_t code = final ? ReadFinal(f, info, v, r) : ReadInitial(f, info, v, r);
  if (code < 0) list->Clear();
  return code;
}

}  // namespace hangulrec::detail
