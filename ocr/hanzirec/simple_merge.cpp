// The first geometric grouping of a Chinese line: each block is marked by
// its gaps, width and position against its neighbours, then the blocks are
// gathered into runs of at most six along those marks.

#include "ocr/hanzirec/line.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace hanzirec {

namespace {

enum class EMark : uint8_t { kNew, kNewLarge, kNewLargeNarrow, kNewNarrow, kJoin, kJoinNarrow, kStayNarrow };

bool Narrow(EMark m) {
  return m == EMark::kNewLargeNarrow || m == EMark::kNewNarrow || m == EMark::kJoinNarrow || m == EMark::kStayNarrow;
}
// Blocks that do not open a run of their own.
bool InRun(EMark m) { return m == EMark::kJoin || m == EMark::kJoinNarrow || m == EMark::kStayNarrow; }

}  // namespace

int16_t SimpleMerge(const cjkcore::SPathLine& line, float width, float height, float gap, uint16_t* states,
                    int16_t* path) {
  const int32_t n = line.n;
  if (n <= 0) return 0;
  const double tl = std::floor((13.0 * gap + 5) / 10), tm = std::floor((7.0 * gap + 5) / 10);
  const double tw = std::floor((8.0 * width + 5) / 10);
  std::vector<EMark> marks(n, EMark::kNew);
  for (int32_t k = 1; k < n; ++k) {
    const double g = line.gaps[k - 1];
    const bool last = k == n - 1;
    const double after = last ? 0 : line.gaps[k];
    const int32_t w = line.sizes[k].cx;
    EMark m;
    if ((line.shapes[k] & 0x100) != 0 && g < 3) m = EMark::kJoin;
    else if (!last && (line.shapes[k] & 0x1000) != 0 && after < 3) m = EMark::kNewNarrow;
    else if (g >= tl) m = w < tw ? EMark::kNewLargeNarrow : EMark::kNewLarge;
    else if (g < tm) m = EMark::kJoin;
    else if (w >= tw) m = EMark::kNew;
    else if (!Narrow(marks[k - 1])) m = EMark::kNewNarrow;
    else if (last || after >= tl) m = EMark::kJoin;
    else if (after < tm) m = EMark::kStayNarrow;
    else if (line.sizes[k + 1].cx >= tw) m = EMark::kJoin;
    else if (g > after) m = EMark::kStayNarrow;
    else m = EMark::kJoinNarrow;
    marks[k] = m;
  }
  const double span = std::floor(std::trunc(std::max(width, height)) * 3 / 2);
  int16_t written = 0;
  int32_t start = 0, count = 1;
  pixeltools::_MYRECT run = line.records[0].rect;
  const auto close = [&] {
    const int32_t index = (count - 1) * n + start;
    path[written++] = static_cast<int16_t>(index);
    if (states[index] != 0) return;
    pixeltools::_MYRECT r = run;
    r.left = line.records[start].rect.left;
    r.right = line.records[start + count - 1].rect.right;
    r.wRectExtra = line.records[start].rect.wRectExtra;
    line.records[index].rect = r;
    states[index] = 1;
  };
  for (int32_t k = 1; k < n; ++k) {
    const pixeltools::_MYRECT& b = line.records[k].rect;
    const double reach = b.right - run.left;
    const int32_t runSize = std::max(run.right - run.left + 1, run.top - run.bottom + 1);
    const int32_t blockSize = std::max(line.sizes[k].cx, line.sizes[k].cy);
    const double tallest = std::max(run.top, b.top) - std::min(run.bottom, b.bottom);
    const bool vertical = line.orientation == 1 || line.orientation == 3;
    bool shut = !InRun(marks[k]) || reach >= span || count >= 6;
    if (!shut && vertical && line.groupMark == cjkcore::kGroupVertical && blockSize > 14 && runSize > 14 &&
        reach >= 2 * tallest)
      shut = true;
    if (!shut && !vertical && line.groupMark == cjkcore::kGroupHorizontal && blockSize > 19 && runSize > 19 &&
        reach >= 2 * tallest)
      shut = true;
    // A block whose successor joins too is left to it when together they
    // would reach past the span and the gap after is the smaller.
    if (!shut && k < n - 1 && InRun(marks[k + 1]) && line.records[k + 1].rect.right - run.left >= span &&
        line.gaps[k] < line.gaps[k - 1])
      shut = true;
    if (shut) {
      close();
      run = b;
      start = k;
      count = 1;
    } else {
      run.top = std::max(run.top, b.top);
      run.bottom = std::min(run.bottom, b.bottom);
      run.right = b.right;
      ++count;
    }
  }
  close();
  return written;
}

}  // namespace hanzirec
