// Runs in four directions, blocks of long runs on neighbouring lines, the
// strokes made of them, and the clean-up of strokes two families share.

#include "ocr/hangulrec/detail/detail.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace hangulrec::detail {
namespace {

// Line count, line length bound and the first pixel of line i.
struct SLines {
  // The bound counts pixels, not coordinates: a diagonal line of 2 pixels spans coordinates 0 to
  // 2.
  int32_t count, longest;
};
// A w x h image has w + h - 1 diagonals, none longer than its shorter side. A 3 x 2 image gives 4
// lines of at most 2 pixels.
SLines LinesOf(int32_t w, int32_t h, int32_t dir) {
  if (dir == 0) return {h, w};
  if (dir == 1) return {w, h};
  return {w + h - 1, std::min(w, h)};
}
// Direction 2 numbers its lines from the top right corner, leftwards along the top edge and then
// down the left edge. Direction 3 goes down the left edge and then along the bottom row. RunPixel
// inverts this numbering, so the two must change together.
void LineStart(int32_t w, int32_t h, int32_t dir, int32_t i, int32_t* x, int32_t* y) {
  switch (dir) {
    case 0: *x = 0, *y = i; break;
    case 1: *x = i, *y = 0; break;
    case 2:
      if (i < w) *x = w - 1 - i, *y = 0;
      else *x = 0, *y = i - w + 1;
      break;
    default:
      if (i < h) *x = 0, *y = i;
      else *x = i - h + 1, *y = h - 1;
  }
}
void Step(int32_t dir, int32_t* x, int32_t* y) {
  if (dir == 0) ++*x;
  else if (dir == 1) ++*y;
  else if (dir == 2) ++*x, ++*y;
  else ++*x, --*y;
}
// The position along a line grows with Step, by 1 on rows and columns and by 2 on diagonals. The h
// - 1 term keeps direction 3 from going below zero, which BuildRuns needs because it uses a
// negative start to mean that no run is open.
int32_t Coordinate(int32_t h, int32_t dir, int32_t x, int32_t y) {
  if (dir == 0) return x;
  if (dir == 1) return y;
  if (dir == 2) return x + y;
  return x - y + h - 1;
}
// The first pixel of a run of line i that starts at coordinate c.
void RunPixel(int32_t w, int32_t h, int32_t dir, int32_t i, int32_t c, int32_t* x, int32_t* y) {
  switch (dir) {
    case 0: *x = c, *y = i; break;
    case 1: *x = i, *y = c; break;
    case 2: *x = std::abs(w + c - i - 1) / 2, *y = std::abs(c + i - w + 1) / 2; break;
    default: *x = std::abs(c + i - h + 1) / 2, *y = std::abs(h - 1 - c + i) / 2;
  }
}

// Walks the lines of one direction and stores their runs in a flat table with a fixed number of
// slots per line, so run k of line i sits at i * slot + k.
RunTable BuildRuns(const CharInfo* ch, int32_t dir) {
  const int32_t w = ch->width, h = ch->height;
  const SLines lines = LinesOf(w, h, dir);
  RunTable t;
  t.lines = lines.count;
  // Two runs need a blank pixel between them, so a line of 5 pixels holds at most 3 runs. No line
  // can overflow into the slots of the next.
  t.slot = (lines.longest + 1) / 2;
  t.counts.assign(static_cast<size_t>(t.lines), 0);
  t.runs.assign(static_cast<size_t>(t.lines) * t.slot, SRun{});
  const bool diagonal = dir >= 2;
  for (int32_t i = 0; i < t.lines; ++i) {
    int32_t x, y;
    LineStart(w, h, dir, i, &x, &y);
    int32_t start = -1, last = -1;
    // Does nothing when no run is open, so it may be called at each blank pixel and again after
    // the line. The line's count doubles as the index of its next free slot.
    auto close = [&] {
      if (start < 0) return;
      SRun& r = t.runs[static_cast<size_t>(i) * t.slot + t.counts[static_cast<size_t>(i)]++];
      r.line = static_cast<int16_t>(i);
      r.start = static_cast<int16_t>(start);
      r.end = static_cast<int16_t>(last);
      // Diagonal coordinates advance by 2 per pixel, so a run from 0 to 2 holds (2 - 0 + 2) / 2 =
      // 2 pixels.
      r.length = static_cast<int16_t>(diagonal ? (last - start + 2) / 2 : last - start + 1);
      start = -1;
    };
    for (; x >= 0 && x < w && y >= 0 && y < h; Step(dir, &x, &y)) {
      if (ch->pImage[static_cast<size_t>(y) * w + x] != 0) {
        const int32_t c = Coordinate(h, dir, x, y);
        if (start < 0) start = c;
        last = c;
      } else {
        close();
      }
    }
    // A run that reaches the image edge meets no blank pixel, so it is closed here.
    close();
  }
  return t;
}

// A run kept in a block, and a block of connected long runs.
struct SRunNode {
  int16_t line, start, end, length;
};
// The fields left and right are coordinates along the lines, first and last are line numbers. In
// direction 1 left is therefore a y value, and on diagonals it is no pixel column at all. A block
// merged into another stays in place with alive cleared, which keeps the indexes of the other
// blocks valid.
struct SBlock {
  int16_t left, first, right, last, spare;
  std::vector<SRunNode> nodes;
  bool alive;
};
// A long run of the current or previous line. It names its block by index, which holds when the
// vector of blocks grows and moves its elements.
struct SKept {
  int16_t start, end, length;
  int32_t block;
};

// Runs on neighbouring lines connect when they overlap or when one starts right after the other
// ends: 0 to 4 connects with 5 to 9 but not with 6 to 9.
bool Connects(const SKept& r, const SKept& p) {
  return (p.start <= r.start && r.start <= p.end) || (r.start <= p.start && p.start <= r.end) ||
         r.start == p.end + 1 || r.end + 1 == p.start;
}

// Merging appends the runs of one block behind those of another, so the line order has to be
// restored before the block is handled as a stroke.
void SortRun(SBlock* block) {
  std::stable_sort(block->nodes.begin(), block->nodes.end(), [](const SRunNode& a, const SRunNode& b) {
    return a.line != b.line ? a.line < b.line : a.start < b.start;
  });
}

// Trims diagonally drifting ends off a block of direction 0 or 1 (its runs
// sorted by line). Returns 0 when the block is a stroke, 1 when not.
int32_t IsValidStroke(SBlock* block, int32_t minLines) {
  const int32_t n = block->last - block->first + 1;
  // Outer edges of the block per line; several runs on one line count as one span with its gaps
  // filled. A block grows through neighbouring lines, so each line from first to last has a run
  // and no starting value survives.
  std::vector<int32_t> s(static_cast<size_t>(n), INT32_MAX), e(static_cast<size_t>(n), INT32_MIN);
  for (const SRunNode& r : block->nodes) {
    const size_t k = static_cast<size_t>(r.line - block->first);
    s[k] = std::min<int32_t>(s[k], r.start);
    e[k] = std::max<int32_t>(e[k], r.end);
  }
  auto width = [&](int32_t k) { return e[static_cast<size_t>(k)] - s[static_cast<size_t>(k)] + 1; };
  auto smooth = [&](int32_t k, int32_t j) {
    return std::abs(s[static_cast<size_t>(k)] - s[static_cast<size_t>(j)]) < 4 &&
           std::abs(e[static_cast<size_t>(k)] - e[static_cast<size_t>(j)]) < 4;
  };
  // True when both edges moved the same way between the two lines, each by at least half the
  // number of lines walked.
  auto drifts = [&](int32_t near, int32_t c, int32_t dist) {
    const int32_t ds = s[static_cast<size_t>(near)] - s[static_cast<size_t>(c)];
    const int32_t de = e[static_cast<size_t>(near)] - e[static_cast<size_t>(c)];
    return static_cast<int64_t>(ds) * de > 0 && 2 * std::abs(ds) >= dist && dist <= 2 * std::abs(de);
  };
  int32_t a = 0, c = 0;
  for (int32_t k = 1; k < n; ++k)
    if (!smooth(k, k - 1) && width(k - 1) < width(k) && drifts(k - 1, c, k - c)) a = c = k;
  int32_t b = n - 1;
  c = n - 1;
  // The same walk from the far end, with c as the last cut.
  for (int32_t k = n - 2; k >= 0; --k)
    if (!smooth(k, k + 1) && width(k + 1) < width(k) && drifts(k + 1, c, c - k)) b = c = k;
  // The lines left after both cuts decide. A rejected block is returned unchanged.
  if (b - a + 1 < minLines) return 1;
  if (a == 0 && b == n - 1) return 0;
  const int32_t first = block->first + a, last = block->first + b;
  std::vector<SRunNode> kept;
  // The extent along the lines is rebuilt from the kept runs, because the removed ends may have
  // set the old limits.
  int32_t left = INT32_MAX, right = INT32_MIN;
  for (const SRunNode& r : block->nodes)
    if (r.line >= first && r.line <= last) {
      kept.push_back(r);
      left = std::min<int32_t>(left, r.start);
      right = std::max<int32_t>(right, r.end);
    }
  block->nodes.swap(kept);
  block->first = static_cast<int16_t>(first);
  block->last = static_cast<int16_t>(last);
  block->left = static_cast<int16_t>(left);
  block->right = static_cast<int16_t>(right);
  return 0;
}

// Paints the block's runs into the label plane of its direction with number n and fills the stroke
// record. The painted labels are what the later overlap tests compare, so n must be unique within
// the direction and not zero.
void SetStrokeGraph(INFO* info, const SBlock& block, int32_t dir, uint8_t n, _STROKE* out) {
  const int32_t w = info->W(), h = info->H();
  // The labels are four planes of w * h bytes, one after another in order of direction.
  uint8_t* plane = info->labels.data() + static_cast<size_t>(dir) * w * h;
  int32_t l = 9999, t = 9999, r = 0, b = 0, pixels = 0;
  for (const SRunNode& run : block.nodes) {
    int32_t x, y;
    RunPixel(w, h, dir, run.line, run.start, &x, &y);
    for (int32_t k = 0; k < run.length && x >= 0 && x < w && y >= 0 && y < h; ++k, Step(dir, &x, &y)) {
      plane[static_cast<size_t>(y) * w + x] = n;
      l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
    }
    pixels += run.length;
  }
  _STROKE s{};
  // Rows and columns take the box straight from the block, with the axes swapped for columns. On
  // diagonals the block limits are diagonal coordinates, so the box comes from the pixels painted
  // above.
  if (dir == 0) s.left = block.left, s.top = block.first, s.right = block.right, s.bottom = block.last;
  else if (dir == 1) s.left = block.first, s.top = block.left, s.right = block.last, s.bottom = block.right;
  else
    s.left = static_cast<int16_t>(l), s.top = static_cast<int16_t>(t), s.right = static_cast<int16_t>(r),
    s.bottom = static_cast<int16_t>(b);
  s.spare = dir == 0 ? block.spare : 0;
  s.blockLeft = block.left, s.blockFirst = block.first, s.blockRight = block.right, s.blockLast = block.last;
  s.blockSpare = block.spare;
  s.number = n;
  s.pixels = static_cast<int16_t>(pixels);
  *out = s;
}

// A block may be a few lines thinner than the estimated thickness: tH 6 asks for 3 lines. The
// floor of 1 keeps strokes of thin writing possible.
int32_t MinLines(const INFO* info, int32_t dir) {
  switch (dir) {
    case 0: return std::max(info->tH - 3, 1);
    case 1: return std::max(info->tV - 3, 1);
    case 2: return std::max(info->t2 - 1, 1);
    default: return std::max(info->t3 - 1, 1);
  }
}

int32_t CountNonZero(const std::vector<uint8_t>& v) {
  return static_cast<int32_t>(std::count_if(v.begin(), v.end(), [](uint8_t b) { return b != 0; }));
}

// Deleting strokes shifts positions but not numbers, so a number has to be looked up again before
// each use.
int32_t IndexOfNumber(const std::vector<_STROKE>& family, uint16_t number) {
  for (size_t i = 0; i < family.size(); ++i)
    if (family[i].number == number) return static_cast<int32_t>(i);
  return -1;
}

// GetOverlapRect starts from left 9999 and keeps it when the strokes share no pixel.
bool Exists(const _MYRECT& ov) { return ov.left != 9999; }

}  // namespace

// A run along a horizontal stroke must clearly exceed the thickness of a vertical one, or plain
// cuts across posts would form strokes. For tV 3 the limit is 3 + 3 = 6, for tV 10 it is 10 + 7 =
// 17.
int32_t MinRunLength(const INFO* info, int32_t family) {
  if (family == 0) return info->tV + std::max(3, (7 * info->tV) / 10);
  if (family == 1) return info->tH + std::max(3, (7 * info->tH) / 10);
  return std::max(info->tH, info->tV) + 5;
}

// Estimates thickness as the mean of the runs that are no longer than the overall mean, which
// leaves out long runs lying along strokes. Lengths 3, 3 and 30 have mean 12, so the width is 3.
RunTable GetRunInfo(const CharInfo* character, int32_t dir, int16_t* width) {
  RunTable t = BuildRuns(character, dir);
  int64_t n = 0, sum = 0;
  for (int32_t i = 0; i < t.lines; ++i)
    for (int32_t k = 0; k < t.Count(i); ++k) ++n, sum += t.Run(i, k).length;
  *width = 0;
  // Without ink the width stays 0, which BuildInfo takes as a reason to give up.
  if (n == 0) return t;
  const int64_t mean = sum / n;
  int64_t l = 0, c = 0;
  for (int32_t i = 0; i < t.lines; ++i)
    for (int32_t k = 0; k < t.Count(i); ++k)
      if (t.Run(i, k).length <= mean) ++c, l += t.Run(i, k).length;
  // Rounds to the nearest whole number: a sum of 7 over 2 runs gives (35 + 5) / 10 = 4.
  if (c > 0) *width = static_cast<int16_t>((static_cast<double>(l) * 10.0 / static_cast<double>(c) + 5.0) / 10.0);
  return t;
}

// Joins connected long runs line by line into blocks and turns the blocks that are thick enough
// into numbered strokes. It needs the run table of this direction and all the thicknesses set
// beforehand.
bool GetStrokeInfo(INFO* info, int32_t dir) {
  const RunTable& table = info->runs[dir];
  const int32_t minLen = MinRunLength(info, dir);
  const int32_t minLines = MinLines(info, dir);
  std::vector<SBlock> blocks;
  std::vector<SKept> prev, cur;
  for (int32_t line = 0; line < table.lines; ++line) {
    cur.clear();
    for (int32_t k = 0; k < table.Count(line); ++k) {
      const SRun& run = table.Run(line, k);
      // Short runs are left out of the neighbour list too, so they cannot bridge two blocks.
      if (run.length < minLen) continue;
      SKept r{run.start, run.end, run.length, -1};
      for (size_t pi = 0; pi < prev.size(); ++pi) {
        const SKept& p = prev[pi];
        // The previous line's runs are in ascending order, so no later one can connect either.
        if (r.end + 1 < p.start) break;
        if (!Connects(r, p)) continue;
        if (r.block < 0) {
          r.block = p.block;
          SBlock& b = blocks[static_cast<size_t>(r.block)];
          b.last = static_cast<int16_t>(line);
          b.left = std::min(b.left, r.start);
          b.right = std::max(b.right, r.end);
          b.nodes.push_back({static_cast<int16_t>(line), r.start, r.end, r.length});
        } else if (p.block != r.block) {
          // Copied because p refers into prev: the renaming loop below changes p.block itself, and
          // later entries would no longer match.
          const int32_t gone = p.block;
          SBlock& into = blocks[static_cast<size_t>(r.block)];
          SBlock& from = blocks[static_cast<size_t>(gone)];
          // The line number last needs no merging, since the surviving block was set to the
          // current line when this run joined it.
          into.first = std::min(into.first, from.first);
          into.left = std::min(into.left, from.left);
          into.right = std::max(into.right, from.right);
          into.nodes.insert(into.nodes.end(), from.nodes.begin(), from.nodes.end());
          from.nodes.clear();
          from.alive = false;
          // Runs on both lines may still name the absorbed block, and all of them must follow it.
          for (SKept& q : prev)
            if (q.block == gone) q.block = r.block;
          for (SKept& q : cur)
            if (q.block == gone) q.block = r.block;
        }
      }
      if (r.block < 0) {
        r.block = static_cast<int32_t>(blocks.size());
        blocks.push_back(SBlock{r.start, static_cast<int16_t>(line), r.end, static_cast<int16_t>(line), 0,
                                {{static_cast<int16_t>(line), r.start, r.end, r.length}}, true});
      }
      cur.push_back(r);
    }
    // This also happens on a line without long runs. The neighbour list is then empty, so blocks
    // do not continue across a gap.
    prev.swap(cur);
  }
  std::vector<_STROKE>& out = info->strokes[dir];
  out.clear();
  int32_t n = 0;
  for (SBlock& b : blocks) {
    if (!b.alive) continue;
    bool valid = b.last - b.first + 1 >= minLines;
    if (valid) SortRun(&b);
    // Rows and columns are judged by IsValidStroke, which tests the line count again after
    // trimming. Diagonal blocks are judged by the line count alone.
    if (dir <= 1) valid = IsValidStroke(&b, minLines) == 0;
    if (!valid) continue;
    // Numbers are bytes of the label map: past 255 two strokes would share one.
    if (++n > 255) {
      out.clear();
      return false;
    }
    _STROKE s{};
    SetStrokeGraph(info, b, dir, static_cast<uint8_t>(n), &s);
    out.push_back(s);
  }
  return true;
}

// Scans the box of a, clipped to the image, for pixels carrying both numbers in their planes, and
// returns the box around them. Test the result with Exists before measuring it.
_MYRECT GetOverlapRect(const INFO* info, int32_t pa, const _STROKE& a, int32_t pb, const _STROKE& b) {
  _MYRECT ov = Rect(9999, 9999, 0, 0);
  const int32_t x0 = std::max<int32_t>(a.left, 0), x1 = std::min<int32_t>(a.right, info->W() - 1);
  const int32_t y0 = std::max<int32_t>(a.top, 0), y1 = std::min<int32_t>(a.bottom, info->H() - 1);
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = x0; x <= x1; ++x)
      if (info->Label(pa, x, y) == static_cast<uint8_t>(a.number) &&
          info->Label(pb, x, y) == static_cast<uint8_t>(b.number)) {
        ov.left = static_cast<int16_t>(std::min<int32_t>(ov.left, x));
        ov.right = static_cast<int16_t>(std::max<int32_t>(ov.right, x));
        ov.top = static_cast<int16_t>(std::min<int32_t>(ov.top, y));
        ov.bottom = static_cast<int16_t>(std::max<int32_t>(ov.bottom, y));
      }
  return ov;
}

// Returns a row by row copy of the rectangle, with the stroke's number where its label matches and
// 0 elsewhere. Parts outside the image stay 0, and a rectangle whose right is left of its left
// side gives an empty crop or one of no width.
std::vector<uint8_t> CropRect(const INFO* info, int32_t plane, const _MYRECT& r, uint8_t number) {
  const int32_t top = std::min(r.top, r.bottom), bottom = std::max(r.top, r.bottom);
  const int32_t w = std::max(r.right - r.left + 1, 0), h = bottom - top + 1;
  std::vector<uint8_t> crop(static_cast<size_t>(w) * h, 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int32_t ix = r.left + x, iy = top + y;
      if (ix < 0 || iy < 0 || ix >= info->W() || iy >= info->H()) continue;
      if (info->Label(plane, ix, iy) == number) crop[static_cast<size_t>(y) * w + x] = number;
    }
  return crop;
}

// Blanks the crop pixels that another stroke also covers. The rectangle must be the one the crop
// was cut from, because its width turns an index into a position: with width 5, index 7 is column
// 2 of row 1.
void RemoveOverlapPixel(const INFO* info, std::vector<uint8_t>* crop, const _MYRECT& r, int32_t plane,
                        uint8_t number) {
  const int32_t top = std::min(r.top, r.bottom);
  const int32_t w = std::max(r.right - r.left + 1, 0);
  if (w == 0) return;
  for (size_t k = 0; k < crop->size(); ++k) {
    if ((*crop)[k] == 0) continue;
    const int32_t ix = r.left + static_cast<int32_t>(k % static_cast<size_t>(w));
    const int32_t iy = top + static_cast<int32_t>(k / static_cast<size_t>(w));
    if (ix < 0 || iy < 0 || ix >= info->W() || iy >= info->H()) continue;
    if (info->Label(plane, ix, iy) == number) (*crop)[k] = 0;
  }
}

// First settles each diagonal against the rows and columns it meets, deleting either the diagonal
// or the bars it covers, then removes bars lying on a crossing of two diagonals. Label planes are
// not repainted, so numbers of deleted strokes remain there and the stroke lists decide what
// exists.
void CheckStroke(INFO* info) {
  const int32_t D = info->H() / 10;
  std::vector<_STROKE>& hor = info->strokes[0];
  std::vector<_STROKE>& ver = info->strokes[1];
  for (int32_t d = 2; d <= 3; ++d) {
    std::vector<_STROKE>& diag = info->strokes[d];
    const int32_t td = d == 2 ? info->t2 : info->t3;
    // The index stays put after a deletion, since the next stroke moves into that place.
    for (size_t i = 0; i < diag.size();) {
      const _STROKE s = diag[i];
      const _MYRECT box = Box(s);
      std::vector<uint16_t> hs, vs;  // numbers: indexes move as strokes go
      for (const _STROKE& h : hor)
        if (hs.size() < 10 && Intersect(Box(h), box)) hs.push_back(h.number);
      for (const _STROKE& v : ver)
        if (vs.size() < 10 && Intersect(Box(v), box)) vs.push_back(v.number);
      if (hs.empty() && vs.empty()) {
        ++i;
        continue;
      }
      std::vector<uint8_t> crop = CropRect(info, d, box, static_cast<uint8_t>(s.number));
      for (uint16_t n : hs) RemoveOverlapPixel(info, &crop, box, 0, static_cast<uint8_t>(n));
      for (uint16_t n : vs) RemoveOverlapPixel(info, &crop, box, 1, static_cast<uint8_t>(n));
      // What is left in the crop belongs to the diagonal alone. At height 48 and thickness 5 it
      // must keep 5 * 4 = 20 pixels. Below height 10 the limit is 0 and no diagonal is deleted
      // here.
      if (CountNonZero(crop) < td * D) {
        diag.erase(diag.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      // An up-right diagonal removes a bar only if their overlap reaches its lowest third. For
      // rows 4 to 43 the third is 13, so the overlap must reach row 30.
      const int32_t third = (std::abs(s.bottom - s.top) + 1) / 3;
      const int32_t limit = s.bottom - third;
      for (uint16_t n : hs) {
        const int32_t k = IndexOfNumber(hor, n);
        if (k < 0) continue;
        const _STROKE h = hor[static_cast<size_t>(k)];
        const _MYRECT ov = GetOverlapRect(info, 0, h, d, s);
        if (!Exists(ov)) continue;
        if (d == 3 && ov.bottom < limit) continue;
        // The bar goes when little of it lies outside the overlap. With tV 3, a bar 8 wide sharing
        // 5 columns leaves 3, which is under 6.
        if (RectW(Box(h)) - RectW(ov) < info->tV + 3) hor.erase(hor.begin() + k);
      }
      for (uint16_t n : vs) {
        const int32_t k = IndexOfNumber(ver, n);
        if (k < 0) continue;
        const _MYRECT ov = GetOverlapRect(info, 1, ver[static_cast<size_t>(k)], d, s);
        if (Exists(ov) && RectH(Box(ver[static_cast<size_t>(k)])) - RectH(ov) < info->tH + 3)
          ver.erase(ver.begin() + k);
      }
      ++i;
    }
  }
  std::vector<_STROKE>& down = info->strokes[2];
  std::vector<_STROKE>& up = info->strokes[3];
  if (down.empty() || up.empty()) return;
  for (const _STROKE& a : down)
    for (const _STROKE& b : up) {
      const _MYRECT ov = GetOverlapRect(info, 2, a, 3, b);
      // Handles only pairs that share pixels and where the down-right stroke does not lie further
      // left than the up-right one on either side.
      if (!Exists(ov) || a.left < b.left || a.right < b.right) continue;
      if (ov.top > b.top) {
        for (size_t k = 0; k < hor.size();) {
          const _STROKE t = hor[k];
          // A bar is deleted only if it is near the crossing, touches both diagonals and sticks
          // out at neither side by more than tV.
          bool stays = GapY(ov, Box(t)) > 5;
          if (!stays) {
            const _MYRECT o2 = GetOverlapRect(info, 2, a, 0, t);
            stays = !Exists(o2) || t.right > o2.right + info->tV;
          }
          if (!stays) {
            const _MYRECT o3 = GetOverlapRect(info, 3, b, 0, t);
            stays = !Exists(o3) || t.left < o3.left - info->tV;
          }
          if (stays) ++k;
          else hor.erase(hor.begin() + static_cast<std::ptrdiff_t>(k));
        }
      }
      for (size_t k = 0; k < ver.size();) {
        const _STROKE t = ver[k];
        // Columns much taller than the crossing, or away from it, stay at once. The others must
        // keep enough pixels that neither diagonal covers.
        bool stays = RectH(Box(t)) - RectH(ov) > info->tH + 3 || !Intersect(Box(t), ov);
        if (!stays) {
          std::vector<uint8_t> crop = CropRect(info, 1, Box(t), static_cast<uint8_t>(t.number));
          RemoveOverlapPixel(info, &crop, Box(t), 2, static_cast<uint8_t>(a.number));
          RemoveOverlapPixel(info, &crop, Box(t), 3, static_cast<uint8_t>(b.number));
          stays = CountNonZero(crop) >= info->tV * D;
        }
        if (stays) ++k;
        else ver.erase(ver.begin() + static_cast<std::ptrdiff_t>(k));
      }
    }
}

// Runs and widths of all four directions come first, because the stroke limits of one direction
// use thicknesses measured in another. The clean-up then needs all four label planes. On false the
// contents of info may be incomplete.
bool BuildInfo(const CharInfo* character, INFO* info) {
  const int32_t w = character->width, h = character->height;
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || character->pImage == nullptr) return false;
  try {
    info->character = character;
    info->labels.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4u, 0);
    int16_t widths[4];
    for (int32_t d = 0; d < 4; ++d) {
      info->runs[d] = GetRunInfo(character, d, &widths[d]);
      // No runs (no ink) leaves nothing to measure strokes by.
      if (widths[d] == 0) return false;
    }
    // Row runs cut across vertical strokes, so direction 0 yields tV and direction 1 yields tH.
    info->tV = widths[0], info->tH = widths[1], info->t2 = widths[2], info->t3 = widths[3];
    for (int32_t d = 0; d < 4; ++d)
      if (!GetStrokeInfo(info, d)) return false;
    CheckStroke(info);
    // One flag for each row and column stroke, sized after the clean-up has fixed their number.
    info->used.assign(info->strokes[0].size() + info->strokes[1].size(), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Links a heap copy at the front, so the newest stroke comes first and the copied next pointer is
// overwritten. If allocation fails the list is unchanged.
bool CStrokeList::Push(const _STROKE& s) {
  _STROKE* node = new (std::nothrow) _STROKE(s);
  if (node == nullptr) return false;
  node->next = head;
  head = node;
  return true;
}

int32_t CStrokeList::Size() const {
  int32_t n = 0;
  for (const _STROKE* p = head; p != nullptr; p = p->next) ++n;
  return n;
}

}  // namespace hangulrec::detail

namespace {
// Layout: one count per line, then eight shorts per run slot with start, end and length at 1 to 3.
// For 5 x 3 pixels a row has 3 slots, so the first run of row 2 begins at 3 + 6 * 8 = 51. The
// caller owns the block and releases it with free.
int16_t* FlatRuns(const CharInfo* character, int32_t dir) {
  if (character == nullptr || character->pImage == nullptr || character->width <= 0 || character->height <= 0)
    return nullptr;
  try {
    const hangulrec::detail::RunTable t = hangulrec::detail::BuildRuns(character, dir);
    const size_t size = static_cast<size_t>(t.lines) + t.runs.size() * 8;
    int16_t* flat = static_cast<int16_t*>(std::calloc(size, sizeof(int16_t)));
    if (flat == nullptr) return nullptr;
    std::memcpy(flat, t.counts.data(), t.counts.size() * sizeof(int16_t));
    for (size_t k = 0; k < t.runs.size(); ++k) {
      int16_t* e = flat + t.lines + k * 8;
      e[1] = t.runs[k].start, e[2] = t.runs[k].end, e[3] = t.runs[k].length;
    }
    return flat;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
}  // namespace

extern "C" {
int16_t* ComputeRowRun(const CharInfo* character) { return FlatRuns(character, 0); }
int16_t* ComputeColRun(const CharInfo* character) { return FlatRuns(character, 1); }

// Direction 0 measures the horizontal gap and any other value the vertical one. Overlapping
// rectangles give a negative result, and a null argument gives 0.
int16_t GetStrokeDist(const INFO*, int16_t dir, const _MYRECT* a, const _MYRECT* b) {
  if (a == nullptr || b == nullptr) return 0;
  return static_cast<int16_t>(dir == 0 ? hangulrec::detail::GapX(*a, *b) : hangulrec::detail::GapY(*a, *b));
}

_MYRECT MergeRect(_MYRECT a, _MYRECT b) {
  _MYRECT m = a;
  m.left = std::min(a.left, b.left);
  m.top = std::min(a.top, b.top);
  m.right = std::max(a.right, b.right);
  m.bottom = std::max(a.bottom, b.bottom);
  return m;
}

// Uses the same rule as Connects, so runs that merely touch end to end count as overlapping.
int32_t RunOverlap(_RUNB a, _RUNB b) {
  return (a.start <= b.end && b.start <= a.end) || a.start == b.end + 1 || b.start == a.end + 1;
}

// Reads the link before deleting the node that holds it. Nodes must come from new, as those of
// CStrokeList::Push do; null is an empty list.
void FreeStrokeSet(_STROKE* list) {
  while (list != nullptr) {
    _STROKE* next = list->next;
    delete list;
    list = next;
  }
}
}
