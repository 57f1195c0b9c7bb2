// The tests that run on the candidates after template matching: similar
// character pairs, the ":" and ">" filters, the detail match with its shape
// tests on the character image, and the empty-band split check.

#include "ocr/cjkcore/cjk_match.h"
#include "ocr/kanjirec/classifier.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace kanjirec {

namespace {

// SimilarCharJ: katakana first, then the kanji or small kana of its shape.
constexpr uint16_t kSimilar[19][2] = {
    {0x8347, 0x8D48}, {0x8349, 0x8DCB}, {0x834A, 0x97CD}, {0x835A, 0x8EB5}, {0x835E, 0x975B},
    {0x836A, 0x93F1}, {0x836B, 0x9694}, {0x836E, 0x94AA}, {0x8371, 0x99B6}, {0x837A, 0x96D8},
    {0x838D, 0x8CFB}, {0x8367, 0x966D}, {0x8343, 0x8342}, {0x8345, 0x8344}, {0x8363, 0x8362},
    {0x8384, 0x8383}, {0x8386, 0x8385}, {0x8388, 0x8387}, {0x838F, 0x838E}};

// SplitCheckExcludeCodeH lists A and B, and FaverMergeCodeH (Shift-JIS order).
constexpr uint16_t kSplitA[] = {0x82A2, 0x82C9, 0x838B, 0x88F8, 0x8FAC, 0x90EC};
constexpr uint16_t kSplitB[] = {0x82AF, 0x82B0, 0x836E, 0x836F, 0x8370, 0x838A, 0x89BB, 0x8B8C,
                                0x8BA9, 0x8C50, 0x8F42, 0x9053, 0x9240, 0x94AA, 0x966B};
constexpr uint16_t kFaverMerge[] = {0x8F42, 0x8FAC, 0x9053, 0x94AA, 0x966B};

// Looks a code up by binary search, so each list passed here must stay in ascending order, or
// codes it holds may not be found. The argument is the Shift-JIS value, which CheckSplit obtains
// by running the candidate's code through J first.
template <size_t N>
bool Sorted(const uint16_t (&list)[N], uint16_t sjis) {
  return std::binary_search(list, list + N, sjis);
}

// These hold the form stored in wCodes, so they can be compared with a candidate and inserted
// without further conversion.
constexpr uint16_t kDot = '.', kDash = '-', kQuote = '`', kMaru = J(0x8142), kIchi = J(0x88EA), kChoon = J(0x815B);

// The former first candidate is kept behind the new one. In the tests a first distance of 900
// leaves the inserted code at 896, so the list stays in order of distance.
void PutFirst(_RECOGRESULT* r, uint16_t code) { cjkcore::InsertCandidate(r, code, 0); }

// Ink runs of a row or a column: (start, end) pairs, ends inclusive.
using SRuns = std::vector<std::pair<int32_t, int32_t>>;
// The inner loop stops on the last ink pixel of a run and the outer increment then steps past it.
// A row "##.#" gives (0,1) and (3,3); a row without ink gives an empty list.
SRuns RowRuns(const SClassifier* g, int32_t y) {
  SRuns runs;
  for (int32_t x = 0; x < g->Width(); ++x)
    if (g->Ink(x, y)) {
      const int32_t s = x;
      while (x + 1 < g->Width() && g->Ink(x + 1, y)) ++x;
      runs.emplace_back(s, x);
    }
  return runs;
}
SRuns ColumnRuns(const SClassifier* g, int32_t x) {
  SRuns runs;
  for (int32_t y = 0; y < g->Height(); ++y)
    if (g->Ink(x, y)) {
      const int32_t s = y;
      while (y + 1 < g->Height() && g->Ink(x, y + 1)) ++y;
      runs.emplace_back(s, y);
    }
  return runs;
}
bool RowEmpty(const SClassifier* g, int32_t y) { return RowRuns(g, y).empty(); }
// A negative toRow means down to the bottom row, so the two-argument call counts the whole column.
int32_t ColumnInk(const SClassifier* g, int32_t x, int32_t fromRow = 0, int32_t toRow = -1) {
  int32_t n = 0;
  const int32_t last = toRow < 0 ? g->Height() - 1 : toRow;
  for (int32_t y = fromRow; y <= last; ++y) n += g->Ink(x, y) ? 1 : 0;
  return n;
}
int32_t RowInk(const SClassifier* g, int32_t y) {
  int32_t n = 0;
  for (int32_t x = 0; x < g->Width(); ++x) n += g->Ink(x, y) ? 1 : 0;
  return n;
}

// Depth of the first ink from the top, the bottom or the left, capped.
int32_t TopDepth(const SClassifier* g, int32_t x, int32_t cap) {
  // A column without ink gives the smaller of cap and height, so callers must read such a value as
  // "nothing found" and not as a position.
  int32_t d = 0;
  while (d < cap && d < g->Height() && !g->Ink(x, d)) ++d;
  return d;
}
int32_t BottomDepth(const SClassifier* g, int32_t x, int32_t cap) {
  int32_t d = 0;
  while (d < cap && d < g->Height() && !g->Ink(x, g->Height() - 1 - d)) ++d;
  return d;
}
int32_t LeftDepth(const SClassifier* g, int32_t y, int32_t cap) {
  int32_t d = 0;
  while (d < cap && d < g->Width() && !g->Ink(d, y)) ++d;
  return d;
}

// A dot read as something else: 。 when hollow, else the backquote when
// its ink falls along the diagonal, else the fallback (0 for none).
void DotLike(const SClassifier* g, _RECOGRESULT* r, uint16_t fallback) {
  if (IsCircle(g)) PutFirst(r, kMaru);
  else if (IsDMark(g)) PutFirst(r, kQuote);
  else if (fallback != 0) PutFirst(r, fallback);
}

// Called for a leading "-" or 一. A low bar keeps its lead and gets the other bar as runner-up; a
// bar of another shape gives way to the best candidate that is a different character, if the list
// has one.
void BarRule(const SClassifier* g, _RECOGRESULT* r, uint16_t c) {
  const int32_t w = g->Width(), h = g->Height();
  const uint16_t alt = c == kIchi ? kDash : kIchi;
  const auto stepOne = [&] {
    cjkcore::InsertCandidate(r, alt, 1);
    if (r->wCount > 1) {
      // The other bar takes over the leader's distance and the leader drops by 4, so the two stay
      // close but ordered: 800 becomes 796 and 800. The drop stops at 0 because the field is
      // unsigned.
      r->wDistances[1] = r->wDistances[0];
      r->wDistances[0] = r->wDistances[0] >= 4 ? static_cast<uint16_t>(r->wDistances[0] - 4) : 0;
    }
  };
  // Up to 10 columns wide the height alone decides. Above that the bar must also be at most two
  // thirds as high as wide: with 20 columns, 13 rows pass and 14 do not.
  if ((w <= 10 && h < 31) || (w > 10 && 15 * h <= 10 * w && h < 31)) {
    stepOne();
  } else {
    int32_t found = -1;
    for (int32_t i = 1; i < r->wCount && found < 0; ++i)
      if (r->wCodes[i] != alt && r->wCodes[i] != '>') found = i;
    if (found > 0) PutFirst(r, r->wCodes[found]);
    else stepOne();
  }
  // This runs after both branches, so 一 that still leads ends up second, behind ー, with "-" third
  // when stepOne ran.
  if (r->wCodes[0] == kIchi) PutFirst(r, kChoon);
}

void Favour(_RECOGRESULT* r) {
  // The subtraction is done signed, since a distance under 250 would wrap to a huge unsigned
  // value. 900 becomes 650 and 100 becomes 1.
  const int32_t d = static_cast<int32_t>(r->wDistances[0]) - 250;
  r->wDistances[0] = static_cast<uint16_t>(d < 0 ? 1 : d);
}

// The first-ink run of a row from the left: (start, length), length 0 none.
std::pair<int32_t, int32_t> FirstRunFromLeft(const SClassifier* g, int32_t y) {
  const SRuns runs = RowRuns(g, y);
  if (runs.empty()) return {0, 0};
  return {runs[0].first, runs[0].second - runs[0].first + 1};
}

// Both pairs are (start, length), so start plus length is one past the end. (2,4) and (4,3) share
// columns 4 and 5, which is just enough. An empty run overlaps nothing.
bool Overlap2(std::pair<int32_t, int32_t> a, std::pair<int32_t, int32_t> b) {
  if (a.second == 0 || b.second == 0) return false;
  const int32_t lo = std::max(a.first, b.first), hi = std::min(a.first + a.second, b.first + b.second);
  return hi - lo >= 2;
}

// Longest minus shortest of the first runs of rows from..to whose run
// overlaps the row before by two pixels; -1 when none does.
int32_t SpreadOfOverlapping(const SClassifier* g, int32_t from, int32_t to, int32_t longest) {
  // The caller's longest must cover the same rows. Were a run longer than it, the difference could
  // be negative and be mistaken for the -1 that means no row qualified.
  int32_t shortest = -1;
  // Row 0 has no row before it to compare with, hence the lower bound of 1.
  for (int32_t y = std::max(from, 1); y <= to && y < g->Height(); ++y) {
    const auto run = FirstRunFromLeft(g, y);
    if (!Overlap2(run, FirstRunFromLeft(g, y - 1))) continue;
    if (shortest < 0 || run.second < shortest) shortest = run.second;
  }
  return shortest < 0 ? -1 : longest - shortest;
}

}  // namespace

// Overwrites the first slots of r and returns how many it filled, leaving wCount to the caller; 0
// means the code is in no pair and r is untouched. The recognized code stays first at 4 below
// bestDistance, and its partner gets bestDistance itself: 700 gives 696 and 700.
int32_t InsertSimilarChar(SClassifier*, uint16_t code, uint16_t bestDistance, _RECOGRESULT* r) {
  for (int32_t i = 0; i < 19; ++i) {
    const uint16_t a = J(kSimilar[i][0]), b = J(kSimilar[i][1]);
    if (code != a && code != b) continue;
    r->wCodes[0] = code;
    r->wSecond[0] = 0;
    r->wDistances[0] = bestDistance >= 4 ? static_cast<uint16_t>(bestDistance - 4) : 0;
    r->wCodes[1] = code == a ? b : a;
    r->wSecond[1] = 0;
    r->wDistances[1] = bestDistance;
    // Only the first table row has a third look-alike, and it is recognized by its index, so that
    // row must stay at the top of kSimilar.
    if (i > 0) return 2;
    r->wCodes[2] = J(0x8346);  // ェ
    r->wSecond[2] = 0;
    r->wDistances[2] = bestDistance;
    return 3;
  }
  return 0;
}

// Looks for an empty row in the middle half of the height, the gap between two dots. With 5 rows
// it examines rows 1 and 2, so a gap in row 2 is found.
bool IsMark(const SClassifier* g) {
  for (int32_t y = g->Height() / 4; y < 3 * g->Height() / 4; ++y)
    if (RowEmpty(g, y)) return true;
  return false;
}

// Tests the outline from three sides. Seen from above and from below, the ink must recede steadily
// towards the right; seen from the left, the notch must deepen and then become shallower just
// once.
bool IsGreaterMark(const SClassifier* g) {
  const int32_t w = g->Width(), h = g->Height();
  const int32_t x0 = w / 5, x1 = 4 * w / 5, d = 2 * h / 3;
  if (x1 - 1 < x0) return false;
  for (int side = 0; side < 2; ++side) {
    const auto depth = [&](int32_t x) { return side == 0 ? TopDepth(g, x, d) : BottomDepth(g, x, d); };
    for (int32_t x = x0 + 1; x < x1; ++x)
      if (depth(x) < depth(x - 1)) return false;
    // The slope must also amount to something: for 20 columns the span is 4 to 15 and the depth
    // has to grow by at least 4, which rules out a flat bar.
    if (depth(x1 - 1) - depth(x0) < (x1 - x0) / 3) return false;
  }
  const int32_t y0 = h / 5, y1 = 4 * h / 5;
  bool decreased = false;
  int32_t deepest = 0;
  for (int32_t y = y0; y < y1; ++y) {
    // The cap comes from the height here too, so the notch counts for at most two thirds of it. As
    // the final test wants a notch of half the width, a mark wider than four thirds of its height
    // fails.
    const int32_t v = LeftDepth(g, y, d);
    deepest = std::max(deepest, v);
    if (y == y0) continue;
    const int32_t prev = LeftDepth(g, y - 1, d);
    if (v < prev) decreased = true;
    else if (v > prev && decreased) return false;
  }
  return decreased && w <= 2 * deepest;
}

// Judges by the middle row alone. No ink or several runs mean hollow; a single run does so only if
// it lies wholly in one half, as when one side of the ring is broken.
bool IsCircle(const SClassifier* g) {
  const int32_t w = g->Width();
  const SRuns runs = RowRuns(g, g->Height() / 2);
  if (runs.empty() || runs.size() > 1) return true;
  return 2 * runs[0].second < w || 2 * runs[0].first > w;
}

bool IsDMark(const SClassifier* g) {
  const int32_t w = g->Width(), h = g->Height();
  const int32_t hw = w / 2, hh = h / 2;
  int32_t a = 0, b = 0, c = 0, d = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      if (!g->Ink(x, y)) continue;
      // With an odd width or height the middle column or row belongs to neither half, so its ink
      // is not counted in any quarter.
      const bool upper = y < hh, lower = y >= h - hh, left = x < hw, right = x >= w - hw;
      if (upper && left) ++a;
      else if (lower && left) ++b;
      else if (upper && right) ++c;
      else if (lower && right) ++d;
    }
  // The margin is about 40 percent of a quarter's area, and at least 2 pixels. For 10 by 10 it is
  // 10: the upper left and lower right must each hold 10 more ink pixels than the lower left.
  const int32_t t = std::max((hw * h / 2) * 4 / 10, 2);
  return d - b >= t && a - b >= t && a >= c && d - c >= 2;
}

// True when a row in the middle half is empty, which separates the dot from the stem. DetailMatch
// puts "1" ahead of an "i" without such a gap.
bool Isi(const SClassifier* g) {
  const int32_t from = g->Height() / 4;
  for (int32_t y = from; y < from + g->Height() / 2; ++y)
    if (RowEmpty(g, y)) return true;
  return false;
}

// Looks for two separate strokes: two runs in the middle row or at a third or two thirds of the
// height, or a middle run confined to one half. An empty middle row alone does not decide.
bool IsEngDoubleBrace(const SClassifier* g) {
  const int32_t w = g->Width(), h = g->Height();
  const SRuns mid = RowRuns(g, h / 2);
  for (const auto& run : mid)
    if (2 * run.second < w || 2 * run.first > w) return true;
  if (mid.size() >= 2) return true;
  return RowRuns(g, h / 3).size() >= 2 || RowRuns(g, 2 * h / 3).size() >= 2;
}

int32_t Is3(const SClassifier* g) {
  const SRuns runs = ColumnRuns(g, g->Width() / 2);
  size_t counted = runs.size();
  // A first stroke starting below the top quarter suggests the top bar misses the middle column,
  // so one more is counted. Two runs starting that low therefore still give 3.
  if (!runs.empty() && runs[0].first > g->Height() / 4) ++counted;
  return counted == 2 ? 0 : 3;
}

// Finds the horizontal bar as the longest first run, then requires an even stem below it. Returns
// 1 for a brace, -1 when no bar with an even stem under it is found, and -2 when only the bottom
// rows fail; DetailMatch treats -2 as a poor match and sets the distance to 2500.
int32_t IsJapLBrace(const SClassifier* g) {
  const int32_t h = g->Height();
  int32_t r = -1, longest = 0;
  for (int32_t y = 2 * h / 3; y > h / 4; --y) {
    const int32_t len = FirstRunFromLeft(g, y).second;
    // Rows are scanned upwards and only a longer run replaces the record, so among equal rows the
    // lowest wins and the rows examined next lie beneath the bar.
    if (len > longest) longest = len, r = y;
  }
  if (r < 0) return -1;
  const int32_t spread = SpreadOfOverlapping(g, r + 1, std::min(2 * h / 3, r + longest / 2), longest);
  if (spread < 0 || spread >= 3) return -1;
  // The last fifth of the rows: the stem goes on evenly.
  int32_t tailLongest = 0;
  for (int32_t y = h - h / 5; y < h; ++y) tailLongest = std::max(tailLongest, FirstRunFromLeft(g, y).second);
  const int32_t tail = SpreadOfOverlapping(g, h - h / 5, h - 1, tailLongest);
  return tail >= 0 && tail < 3 ? 1 : -2;
}

// Checks that the upper stem is even, then measures the bottom third from below and from the right
// to find the corner where stem and foot meet. Offsets named k count rows up from the bottom.
bool IsJapRBrace(const SClassifier* g) {
  const int32_t w = g->Width(), h = g->Height();
  int32_t most = -1, least = -1;
  for (int32_t y = 0; y < h / 4; ++y) {
    const int32_t n = RowInk(g, y);
    if (n == 0) continue;
    most = most < 0 ? n : std::max(most, n);
    least = least < 0 ? n : std::min(least, n);
  }
  if (most >= 0 && most - least > 5) return false;
  const int32_t third = h / 3;
  if (third < 1 || w < 1) return false;
  // Vertical first runs from the bottom (counted from the bottom row).
  std::vector<int32_t> vStart(w, -1), vLen(w, 0);
  for (int32_t x = 0; x < w; ++x) {
    int32_t k = 0;
    while (k < third && !g->Ink(x, h - 1 - k)) ++k;
    if (k == third) continue;
    // A column with no ink in the bottom third keeps start -1 and length 0; the later walks rely
    // on -1 to stop at such columns.
    vStart[x] = k;
    int32_t e = k;
    while (e + 1 < third && g->Ink(x, h - 2 - e)) ++e;
    vLen[x] = e - k + 1;
  }
  // Horizontal first runs from the right, rows of the bottom third.
  std::vector<int32_t> hStart(third, -1), hLen(third, 0);
  int32_t k0 = -1, l0 = 0;
  for (int32_t k = 0; k < third; ++k) {
    const int32_t y = h - 1 - k;
    int32_t s = 0;
    while (s < w && !g->Ink(w - 1 - s, y)) ++s;
    if (s == w) continue;
    int32_t e = s;
    while (e + 1 < w && g->Ink(w - 2 - e, y)) ++e;
    hStart[k] = s;
    hLen[k] = e - s + 1;
    // Equal lengths replace the record, so k0 is the topmost of the longest rows, the upper side
    // of the foot where the climb into the stem begins.
    if (hLen[k] >= l0) l0 = hLen[k], k0 = k;
  }
  if (k0 < 0) return false;
  if (2 * l0 <= w) return true;
  // Climbs while the runs do not grow and remembers the first shortest one as the stem. For
  // lengths 12, 8, 4, 4, 4, 4 it stops at the last 4, after three equal steps, with k1 at the
  // first 4.
  int32_t k1 = k0, equalSteps = 0;
  for (int32_t k = k0 + 1; k < third; ++k) {
    if (hLen[k] > hLen[k - 1]) break;
    equalSteps = hLen[k] == hLen[k - 1] ? equalSteps + 1 : 0;
    if (equalSteps >= 3) break;
    if (hLen[k] > 0 && hLen[k] < hLen[k1]) k1 = k;
  }
  if (hStart[k1] - hStart[k0] > 2) return false;
  // This is one column right of the stem's left edge: with width 20, start 0 and length 4 the edge
  // is column 16 and s is 17. The walk along the foot therefore begins at s - 1.
  const int32_t s = w - (hStart[k1] + hLen[k1] - 1);
  if (s < 5 || s > w) return false;
  int32_t x = s - 1, m = vLen[x];
  while (x - 1 >= 0 && vLen[x - 1] <= vLen[x]) m = std::min(m, vLen[--x]);
  int32_t beyond = 0;
  for (int32_t i = 0; i < x; ++i) beyond = std::max(beyond, vLen[i]);
  if (beyond - m > 2) return false;
  // A stem one pixel wide on the right border gives s equal to w, so the bound must be tested
  // before vStart is indexed.
  if (s >= w || vStart[s] < 0) return false;
  // Follows the lower outline both ways from the stem while it rises by at most 3 rows a column.
  // The two ends must finish within 3 rows of each other, so the foot is level.
  int32_t left = s, right = s;
  while (left - 1 >= 0 && vStart[left - 1] >= 0 && vStart[left - 1] >= vStart[left] &&
         vStart[left - 1] - vStart[left] <= 3)
    --left;
  while (right + 1 < w && vStart[right + 1] >= 0 && vStart[right + 1] >= vStart[right] &&
         vStart[right + 1] - vStart[right] <= 3)
    ++right;
  return std::abs(vStart[left] - vStart[right]) < 4;
}

// Fills g->components with the boxes and pixel counts of the 8-connected ink areas, replacing what
// was there. An explicit stack is used, so a large area does not cost call depth.
void EightCC(SClassifier* g) {
  g->components.clear();
  const int32_t w = g->Width(), h = g->Height();
  std::vector<int32_t> label(static_cast<size_t>(w) * h, -1);
  std::vector<int32_t> stack;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      if (!g->Ink(x, y) || label[static_cast<size_t>(y) * w + x] >= 0) continue;
      const int32_t id = static_cast<int32_t>(g->components.size());
      SComponent c{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x), static_cast<int16_t>(y), 0};
      stack.assign(1, y * w + x);
      label[static_cast<size_t>(y) * w + x] = id;
      while (!stack.empty()) {
        const int32_t p = stack.back();
        stack.pop_back();
        const int32_t px = p % w, py = p / w;
        c.left = static_cast<int16_t>(std::min<int32_t>(c.left, px));
        c.right = static_cast<int16_t>(std::max<int32_t>(c.right, px));
        c.first = static_cast<int16_t>(std::min<int32_t>(c.first, py));
        c.last = static_cast<int16_t>(std::max<int32_t>(c.last, py));
        // The count stays at 0xFFFF for larger areas instead of wrapping to 0.
        if (c.pixels < 0xFFFF) ++c.pixels;
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t nx = px + dx, ny = py + dy;
            // Neighbours may lie outside the image, so Ink has to be asked before label is
            // indexed, and the code depends on it answering no there. Labelling a pixel when it is
            // pushed keeps it from being pushed twice.
            if (!g->Ink(nx, ny) || label[static_cast<size_t>(ny) * w + nx] >= 0) continue;
            label[static_cast<size_t>(ny) * w + nx] = id;
            stack.push_back(ny * w + nx);
          }
      }
      g->components.push_back(c);
    }
}

void RemoveNoise(SClassifier* g, int32_t size) {
  // Both sides must be within the limit. With size 5 a 5 by 5 speck goes, but a thin stroke 6 long
  // and 1 wide stays.
  std::erase_if(g->components, [size](const SComponent& c) {
    return c.right - c.left + 1 <= size && c.last - c.first + 1 <= size;
  });
}

// Needs a mark at least one and a half times as wide as high, in one piece once specks are gone.
// It uses g->components as scratch space and leaves it empty, so a caller's earlier component list
// is lost.
bool IsTopBrace(SClassifier* g) {
  const int32_t w = g->Width(), h = g->Height();
  if (10 * w < 15 * h) return false;
  EightCC(g);
  RemoveNoise(g, 5);
  const bool one = g->components.size() < 2;
  g->components.clear();
  if (!one) return false;
  if (10 * w <= 15 * h) return true;
  int32_t previous = -1;
  for (int32_t y = 0; y < h / 2; ++y) {
    // The default exceeds every distance the loop can find. Empty rows at the top are thus
    // accepted, but one below a row with ink fails the test, as the right edge may only move
    // outwards going down.
    int32_t distance = w - w / 2;
    for (int32_t x = w - 2; x >= w / 2; --x)
      if (g->Ink(x, y) && g->Ink(x + 1, y)) {
        distance = w - 1 - (x + 1);
        break;
      }
    if (previous >= 0 && distance > previous) return false;
    previous = distance;
  }
  return true;
}

// Within the left 40 percent of the width, looks for two columns inked over more than half their
// height and counts the strokes that cross the space between them.
bool IsLeftJ4(const SClassifier* g) {
  const int32_t w = g->Width(), h = g->Height();
  const int32_t band = 4 * w / 10;
  int32_t x = 0;
  while (x < band && ColumnInk(g, x) <= h / 2) ++x;
  if (x >= band) return false;
  while (x + 1 < band && ColumnInk(g, x + 1) > h / 2) ++x;
  const int32_t heavy = x;
  int32_t lowest = -1;
  for (int32_t y = 0; y < h; ++y)
    if (g->Ink(heavy, y)) lowest = y;
  int32_t second = heavy + 1;
  while (second < band && ColumnInk(g, second) <= h / 2) ++second;
  if (second >= band || second == heavy + 1) return false;
  const int32_t n = second - heavy - 1;
  int32_t crossing = 0;
  for (int32_t c = heavy + 1; c < second; ++c) {
    int32_t runs = 0;
    // Runs are cut off at the lowest ink of the first stem, and pieces under 2 pixels are ignored,
    // so feet below the stem and specks do not count as strokes.
    for (const auto& run : ColumnRuns(g, c))
      if (run.first <= lowest && std::min(run.second, lowest) - run.first + 1 >= 2) ++runs;
    if (runs >= 3) ++crossing;
  }
  // About half the columns between the stems must show three strokes: 3 of 7, for example. One or
  // two columns would need none, so 2 is demanded, which a single column cannot reach.
  int32_t needed = (n - 1) / 2;
  if (needed == 0) needed = 2;
  return crossing >= needed;
}

// Takes the rightmost column inked over more than half its height as the stem and compares its
// lower edge with a column near the right border. The foot may rise by at most a quarter of the
// distance between them.
bool Is0x9958(const SClassifier* g) {
  const int32_t w = g->Width(), h = g->Height();
  int32_t x = w - 1;
  while (x >= 0 && ColumnInk(g, x) <= h / 2) --x;
  if (x <= 0) return false;
  const int32_t xp = w - (w - x) / 5;
  if (xp >= w) return false;  // the stem is the last column: no foot to its right
  const int32_t cap = h + 1;
  const int32_t dx = BottomDepth(g, x, cap), dxp = BottomDepth(g, xp, cap);
  if (dxp >= h || dx >= h) return false;  // a column without ink has no foot
  return 4 * (dxp - dx) <= xp - x;
}

// Only the leading candidate is examined, and its code is saved first, so a replacement made here
// is not tested again. Most tests insert in front and keep the old code as an alternative.
void DetailMatch(SClassifier* g, _RECOGRESULT* r) {
  if (r->wCount == 0) return;
  const int32_t w = g->Width(), h = g->Height();
  const uint16_t c = r->wCodes[0];
  const bool small = w <= 19 && h <= 19;
  switch (c) {
    case '-':
      if (2 * w < 3 * h) {
        if (w > 19 || h > 19) PutFirst(r, kDot);
        else PutFirst(r, IsCircle(g) ? kMaru : kDot);
      } else if (g->bCjk) {
        // Only a "-" at least one and a half times as wide as high gets here, and only with bCjk
        // set; otherwise the list stays as it is.
        BarRule(g, r, c);
      }
      return;
    case '.':
      if (2 * w >= 3 * h) PutFirst(r, kDash);
      else if (h < 20 && w < 20 && IsCircle(g)) PutFirst(r, kMaru);
      else if (IsDMark(g)) PutFirst(r, kQuote);
      return;
    case '~':
      if (small && w <= h + 3) DotLike(g, r, kDot);
      return;
    case ',':
      if (w < 20 && h <= 19 && h <= w + 2) DotLike(g, r, kDot);
      return;
    case '\'': DotLike(g, r, 0); return;
    case 'i':
      if (!Isi(g)) PutFirst(r, '1');
      return;
    case '"':
      if (!IsEngDoubleBrace(g)) PutFirst(r, kDot);
      return;
    case 'J':
    case 'j':
      if (IsJapRBrace(g)) PutFirst(r, J(0x8176));
      return;
    case 'f': {
      const int32_t brace = IsJapLBrace(g);
      if (brace == 1) PutFirst(r, J(0x8175));
      else if (brace == -2) r->wDistances[0] = 2500;
      return;
    }
    default: break;
  }
  // Many of these swaps depend on the code alone, because kanji and kana share a shape. 日 and 曰 go
  // by proportion with the border at nine tenths: 6 by 5 becomes 曰, 4 by 7 becomes 日, and 5 by 6
  // keeps 日.
  if (c == kIchi) BarRule(g, r, c);
  else if (c == J(0x8141) || c == J(0x98A4)) PutFirst(r, kQuote);
  else if (c == J(0x9E48)) { if (10 * w < 9 * h) PutFirst(r, J(0x93FA)); }
  else if (c == J(0x93FA)) { if (10 * w > 9 * h) PutFirst(r, J(0x9E48)); }
  else if (c == J(0x98B5)) PutFirst(r, J(0x938C));
  else if (c == J(0x8E4F)) { if (Is3(g) == 0) PutFirst(r, J(0x93F1)); }
  else if (c == J(0x94AA)) PutFirst(r, J(0x836E));
  else if (c == J(0x82A4)) { if (w >= h) PutFirst(r, J(0x82C2)); }
  else if (c == J(0x815A)) PutFirst(r, '0');
  else if (c == J(0x99CA)) { if (10 * h > 12 * w) PutFirst(r, 'r'); }
  else if (c == J(0x81DC)) { if (!IsTopBrace(g)) PutFirst(r, J(0x94AA)); }
  else if (c == J(0x93F1)) PutFirst(r, J(0x836A));
  else if (c == J(0x97CD)) PutFirst(r, J(0x834A));
  else if (c == J(0x966D)) PutFirst(r, J(0x8367));
  else if (c == J(0x975B)) PutFirst(r, J(0x835E));
  else if (c == J(0x8CFB)) PutFirst(r, J(0x838D));
  else if (c == J(0x8D48)) PutFirst(r, J(0x8347));
  else if (c == J(0x96D8)) PutFirst(r, J(0x837A));
  else if (c == J(0x8DEE)) { if (IsLeftJ4(g)) PutFirst(r, J(0x8DF0)); }
  else if (c == J(0x96A1)) { if (IsLeftJ4(g)) PutFirst(r, J(0x9686)); }
  else if (c == J(0x9971)) PutFirst(r, J(0x8393));
  else if (c == J(0x9958)) { if (!Is0x9958(g)) PutFirst(r, J(0x838B)); }
}

// Returns 1 when an empty column band speaks for cutting the block and 0 otherwise, adjusting the
// first distance to match.
int32_t CheckSplit(const SClassifier* g, _RECOGRESULT* r) {
  if (r->wCount == 0) return 0;
  const int32_t w = g->Width();
  int32_t widest = 0, run = 0;
  for (int32_t x = 0; x < w; ++x) {
    if (ColumnInk(g, x) == 0) {
      ++run;
    } else {
      // A band is recorded only when ink ends it, so paper at the right border does not count,
      // while paper at the left border does.
      widest = std::max(widest, run);
      run = 0;
    }
  }
  const uint16_t c = r->wCodes[0];
  const uint16_t sjis = J(c);
  if (widest > w / 8) {
    // With 16 columns the band must be at least 3 wide. List B characters are excused only below
    // 4, list A characters and the double quote at any width.
    const bool bonus = c < 0x100 ? c == '"'
                                 : ((widest < w / 4 && Sorted(kSplitB, sjis)) || Sorted(kSplitA, sjis));
    if (bonus) {
      Favour(r);
      return 0;
    }
    // The penalty is 16 for each column of the band, so 900 with a band of 3 becomes 948. The sum
    // is taken in 32 bits and capped before it is narrowed, or a bad match could wrap to a good
    // one.
    r->wDistances[0] = static_cast<uint16_t>(std::min<uint32_t>(r->wDistances[0] + 16u * static_cast<uint32_t>(widest), 0xFFFF));
    return 1;
  }
  // Reached only without a wide band: these characters gain 250 for having stayed in one piece.
  if (c >= 0x100 && Sorted(kFaverMerge, sjis)) Favour(r);
  return 0;
}

}  // namespace kanjirec
