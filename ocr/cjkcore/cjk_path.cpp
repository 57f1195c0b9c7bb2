/*
 * Cuts a line of blocks into runs of one to six, either by geometry or by finding the cheapest
 * split. A run of len blocks starting at block i is record (len - 1) * n + i, and the first n
 * records must hold the blocks' boxes before anything here is called. SimpleMerge walks the blocks
 * once and writes its runs front to back; ReCalBestPath and SearchWidthBestPath price the runs,
 * let PathTable choose among them and write theirs back to front. The state array carries work
 * between calls, so a box already set or a record already recognized is kept. GetAvg stands apart
 * and only averages numbers.
 */
#include "ocr/cjkcore/cjk_path.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <vector>

namespace cjkcore {

namespace {

// Both edges belong to the box: left 10 and right 19 make a width of 10.
int32_t Width(const pixeltools::_MYRECT& r) { return r.right - r.left + 1; }

// Top is the larger coordinate and bottom the smaller, so the union takes the maximum of the tops
// and the minimum of the bottoms.
void Unite(pixeltools::_MYRECT& run, const pixeltools::_MYRECT& box) {
  run.left = std::min(run.left, box.left);
  run.right = std::max(run.right, box.right);
  run.top = std::max(run.top, box.top);
  run.bottom = std::min(run.bottom, box.bottom);
}

// How a block relates to the one before it. Every mark but kJoin starts a new run; the narrow ones
// also let the next narrow block decide whether to join.
enum EMark : uint8_t { kNew, kNewLarge, kNewLargeNarrow, kNewNarrow, kJoin };

// Blocked cells of the path table: above any sum of real costs.
constexpr int64_t kBlocked = std::numeric_limits<int64_t>::max() / 8;

}  // namespace

// Splits the values at their mean and compares the averages of the two sides. 10, 10, 10, 30 has
// mean 15 and sides 10 and 30, giving first 10 and second 30. With 10, 30, 30 the high side has
// more members, so first is 30 and second stays 0. Both outputs are 0 for an empty or null input.
int32_t GetAvg(const int16_t* values, int32_t count, float& first, float& second, int32_t gapMode) {
  first = second = 0;
  if (count <= 0 || values == nullptr) return 0;
  const int32_t limit = gapMode != 0 ? 0 : 5;
  double smallSum = 0, restSum = 0;
  int32_t smallN = 0, restN = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (values[i] <= limit) smallSum += values[i], ++smallN;
    else restSum += values[i], ++restN;
  }
  // Small values count only when there are no others. As count is positive, one of the two groups
  // has members and the division is by at least 1.
  const double e = restN > 0 ? restSum / restN : smallSum / smallN;
  const double cut = std::trunc(e);
  double lowSum = 0, highSum = 0;
  int32_t lowN = 0, highN = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (values[i] > cut) highSum += values[i], ++highN;
    else if (values[i] > limit) lowSum += values[i], ++lowN;
  }
  const double a = lowN > 0 ? lowSum / lowN : 0;
  double b = highN > 0 ? highSum / highN : a;
  if (b == 0) b = a;
  // The sides are one cluster when the high average is at most 1.5 times the low one: 10 and 12
  // give 150 against 120, so the overall mean of 11 is used.
  if (15 * a >= 10 * b) {
    first = static_cast<float>(e);
  } else if (lowN >= highN) {
    first = static_cast<float>(a);
    second = static_cast<float>(b);
  } else {
    first = static_cast<float>(b);
  }
  return 0;
}

// Works in two passes: the first marks each block by the gap before it and its width, the second
// walks the marks and closes a run when a limit is met. The path needs room for n entries, since
// each block may end up alone.
int16_t SimpleMerge(const SPathLine& line, float width, float height, float gap, uint16_t* states, int16_t* path) {
  const int32_t n = line.n;
  if (n <= 0) return 0;
  // Adding 5 before dividing by 10 and flooring rounds to the nearest whole number. A gap estimate
  // of 10 gives a large gap of 13 and a medium one of 7.
  const double large = std::floor((13.0 * gap + 5) / 10), medium = std::floor((7.0 * gap + 5) / 10);
  const double wide = std::floor((8.0 * width + 5) / 10);
  const int32_t tinyW = static_cast<int32_t>(width / 3), tinyH = static_cast<int32_t>(height / 3);
  const double span = std::floor(std::trunc(std::max(width, height)) * 3 / 2);
  std::vector<EMark> marks(n, kNew);
  for (int32_t i = 1; i < n; ++i) {
    const int32_t w = line.sizes[i].cx, h = line.sizes[i].cy;
    const double g = line.gaps[i - 1];
    // A tiny block with the high flag joins its predecessor whatever the gap, so this test has to
    // come before the gap tests.
    if ((line.shapes[i] & kShapeHigh) != 0 && w < tinyW && h < tinyH) {
      marks[i] = kJoin;
    } else if (g >= large) {
      marks[i] = w < wide ? kNewLargeNarrow : kNewLarge;
    } else if (g >= medium && w >= wide) {
      marks[i] = kNew;
    } else if (g >= medium) {
      marks[i] = kNewNarrow;
      // Two narrow blocks in a row may be halves of one character. The second joins if it ends the
      // line or if what follows is set apart more clearly. Once it is marked kJoin, a third narrow
      // block no longer meets this condition, so the rule does not chain. Testing last first keeps
      // the read of block i + 1 inside the array.
      if (marks[i - 1] == kNewNarrow || marks[i - 1] == kNewLargeNarrow) {
        const bool last = i == n - 1;
        const double next = last ? 0 : line.gaps[i];
        if (last || next >= large || (next >= medium && (line.sizes[i + 1].cx >= wide || g < next))) marks[i] = kJoin;
      }
    } else {
      marks[i] = kJoin;
    }
  }
  const pixeltools::_MYRECT* box = nullptr;
  const auto blockBox = [&](int32_t i) -> const pixeltools::_MYRECT& { return line.records[i].rect; };
  (void)box;
  int16_t written = 0;
  pixeltools::_MYRECT run = blockBox(0);
  int32_t start = 0, count = 1;
  const auto close = [&] {
    // With n = 10, a run of blocks 3 to 5 is record 2 * 10 + 3 = 23. Runs of two or more land past
    // the first n records, so the block boxes still to be read are not overwritten.
    const int32_t index = (count - 1) * n + start;
    path[written++] = static_cast<int16_t>(index);
    if (states[index] == 0) {
      pixeltools::_MYRECT r = run;
      r.left = blockBox(start).left;
      r.right = blockBox(start + count - 1).right;
      r.wRectExtra = blockBox(start).wRectExtra;
      line.records[index].rect = r;
      states[index] = 1;
    }
  };
  for (int32_t k = 1; k < n; ++k) {
    const pixeltools::_MYRECT& b = blockBox(k);
    const double reach = b.right - run.left;
    const int32_t runSize = std::max(Width(run), run.top - run.bottom + 1);
    const int32_t blockSize = std::max(line.sizes[k].cx, line.sizes[k].cy);
    const double tallest = std::max(run.top, b.top) - std::min(run.bottom, b.bottom);
    // The limit of six blocks also keeps the record index below 6n.
    bool shut = reach >= span || count >= 6 || marks[k] != kJoin;
    if (!shut && (line.orientation == 1 || line.orientation == 3) && line.groupMark == kGroupVertical &&
        blockSize > 14 && runSize > 14 && reach >= 2 * tallest)
      shut = true;
    if (!shut && (line.orientation == 0 || line.orientation == 2) && line.groupMark == kGroupHorizontal &&
        blockSize > 19 && runSize > 19 && reach >= 2 * tallest)
      shut = true;
    // Looks one block ahead: if the next block would join but overrun the span, and this block
    // sits closer to it than to the run, the run ends here so that the two can go together.
    if (!shut && k < n - 1 && marks[k + 1] == kJoin && blockBox(k + 1).right - run.left >= span &&
        (line.shapes[k] & (kShapeVeryTall | kShapeHigh)) == 0 && line.gaps[k] < line.gaps[k - 1])
      shut = true;
    if (shut) {
      close();
      run = b;
      start = k;
      count = 1;
    } else {
      Unite(run, b);
      ++count;
    }
  }
  // The loop closes a run only when the next one begins, so the last run is still open.
  close();
  return written;
}

namespace {

int64_t BestPathOver(const SPathLine& line, IPathPolicy& policy, int32_t size, int16_t* path, int16_t& length,
                     int16_t first, int16_t last, uint16_t typeMask) {
  const int32_t n = line.n, s = first, e = last;
  if (s < 0 || e >= n || e < s) return -1;
  const int32_t m = e - s + 1;
  const int32_t maxW = (3 * size) / 2;
  // Recognition of the records.
  for (int32_t i = s; i <= e; ++i) {
    bool stopped = false;
    pixeltools::_MYRECT merged = line.records[i].rect;
    for (int32_t len = 1; len <= 6; ++len) {
      const int32_t index = (len - 1) * n + i;
      if (!stopped && i + len - 1 <= e) {
        const pixeltools::_MYRECT& b = line.records[i + len - 1].rect;
        merged.right = b.right;
        merged.top = std::max(merged.top, b.top);
        merged.bottom = std::min(merged.bottom, b.bottom);
        // Adding blocks only widens a run, so once one is too wide the longer ones from the same
        // block are given up as well.
        if (Width(merged) >= maxW) stopped = true;
      } else {
        stopped = true;
      }
      if (index >= 6 * n) break;
      if (stopped) {
        // Priced out without changing the state, so a later call with a larger size or range can
        // still recognize the record. A cost already found by recognition is kept.
        if (line.states[index] < 2) line.records[index].lCost = 30000;
        continue;
      }
      if (line.states[index] < 2) {
        pixeltools::_MYRECT r = merged;
        r.left = line.records[i].rect.left;
        r.wRectExtra = line.records[i].rect.wRectExtra;
        line.records[index].rect = r;
        // The policy receives only the index, so the box must be in the record first. The state is
        // raised afterwards, so a recognition that throws leaves the record to be tried again.
        policy.RecogRecord(index, size);
        line.states[index] = 2;
      }
    }
  }
  const auto lc = [&](int32_t j, int32_t len) -> int64_t {
    const int32_t index = (len - 1) * n + j;
    return index < 6 * n ? line.records[index].lCost : 30000;
  };
  const auto pen = [&](int32_t j, int32_t len) -> int64_t {
    if (typeMask == 0) return 0;
    const int32_t index = (len - 1) * n + j;
    if (index >= 6 * n) return 0;
    // Judges a record by its first candidate. A run of 3 blocks whose type shares a bit with the
    // mask, bit 0 being clear, costs 1500 more.
    const int32_t type = policy.CodeType(line.records[index].result.wCodes[0]);
    return (type & typeMask) != 0 && (type & 1) == 0 ? 500 * len : 0;
  };
  std::vector<SRun> runs;
  // The table counts units from 0, so s is added to reach blocks. A run's cost is multiplied by
  // its length to compare fairly with single blocks: two at 100 cost 200, one pair at 80 costs 160
  // and wins.
  const int64_t cost = PathTable(
      m, [&](int32_t c) { return lc(s + c, 1) + pen(s + c, 1); }, [&](int32_t c) { return lc(s + c, 1); },
      [&](int32_t c, int32_t len) { return len * lc(s + c, len) + pen(s + c, len); }, &runs);
  if (cost < 0) return -1;
  int16_t written = 0;
  for (const SRun& r : runs) path[written++] = static_cast<int16_t>((r.length - 1) * n + s + r.start);
  length = written;
  return cost;
}

}  // namespace

int64_t ReCalBestPath(const SPathLine& line, IPathPolicy& policy, int32_t size, int16_t* path, int16_t& length,
                      int16_t first, int16_t last, uint16_t typeMask) {
  // Out of memory anywhere in the search (its table, a recognition): -1,
  // the path and length not written.
  try {
    return BestPathOver(line, policy, size, path, length, first, last, typeMask);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

// Rows count the merged runs used so far and columns the units covered; v[k] is the cheapest path
// whose last run has k + 1 units. For two units at 100 each and a merged cost of 160, row 0 ends
// at 200 and row 1 at 100 - 100 + 160 = 160, so the pair is chosen.
int64_t PathTable(int32_t m, const std::function<int64_t(int32_t)>& single,
                  const std::function<int64_t(int32_t)>& singleCost,
                  const std::function<int64_t(int32_t, int32_t)>& merged, std::vector<SRun>* runs) {
  if (m <= 0) return -1;
  // A merged run takes at least two units, so m units allow at most m / 2 of them: 5 units need
  // rows 0 to 2.
  const int32_t rows = m - (m - 1) / 2;
  struct SCell {
    int64_t v[6];
    int64_t best;
    int32_t index;
  };
  std::vector<SCell> table;
  try {
    table.assign(static_cast<size_t>(rows) * m, SCell{{kBlocked, kBlocked, kBlocked, kBlocked, kBlocked, kBlocked}, kBlocked, 0});
    runs->clear();
    // A path has at most m runs, so the additions made outside this try block do not allocate.
    runs->reserve(m);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  const auto cell = [&](int32_t r, int32_t c) -> SCell& { return table[static_cast<size_t>(r) * m + c]; };
  const auto finish = [](SCell& x) {
    x.best = x.v[0];
    x.index = 0;
    for (int32_t k = 1; k < 6; ++k)
      if (x.v[k] < x.best) x.best = x.v[k], x.index = k;
  };
  for (int32_t c = 0; c < m; ++c) {
    SCell& x = cell(0, c);
    x.v[0] = (c == 0 ? 0 : cell(0, c - 1).v[0]) + single(c);
    finish(x);
  }
  for (int32_t r = 1; r < rows; ++r)
    for (int32_t c = 2 * r - 1; c < m; ++c) {
      SCell& x = cell(r, c);
      // Row r needs 2r units, so its first column can't end in a single one. Blocked cells are
      // tested and not added to, which keeps them at the same value.
      x.v[0] = c == 2 * r - 1 || cell(r, c - 1).best >= kBlocked ? kBlocked : cell(r, c - 1).best + single(c);
      // A record of k + 1 units replaces the single unit that ended the
      // path of one merge fewer.
      for (int32_t k = 1; k <= 5; ++k) {
        if (c - (2 * r - 1) + 1 < k) continue;
        const SCell& from = cell(r - 1, c - k);
        if (from.v[0] >= kBlocked) continue;
        x.v[k] = from.v[0] - singleCost(c - k) + merged(c - k, k + 1);
      }
      finish(x);
    }
  int32_t bestRow = 0;
  // Strictly cheaper only, so equal costs go to the row with fewer merges.
  for (int32_t r = 1; r < rows; ++r)
    if (cell(r, m - 1).best < cell(bestRow, m - 1).best) bestRow = r;
  const int64_t cost = cell(bestRow, m - 1).best;
  // Walks back from the last unit. A merged run was built on the row above, so the row drops by
  // one after it; a single unit stays in its row.
  for (int32_t r = bestRow, c = m - 1; c >= 0;) {
    const int32_t k = cell(r, c).index;
    runs->push_back({c - k, k + 1});
    c -= k + 1;
    if (k > 0) --r;
  }
  return cost;
}

// Takes its cost from the boxes alone and changes neither records nor states. At size 20, two
// blocks 9 wide cost 121 each, 242 together; merged to a width of 19 they cost 2 * 1 = 2, so they
// are joined.
int64_t SearchWidthBestPath(const SPathLine& line, int32_t size, int16_t* path, int16_t& length, int16_t first,
                            int16_t last) {
  const int32_t n = line.n, s = first, e = last;
  if (s < 0 || e >= n || e < s) return -1;
  const int32_t maxW = (3 * size) / 2;
  // (merged width - size) squared, 30000 past the width limit or the end.
  const auto cost = [&](int32_t j, int32_t len) -> int64_t {
    if (j + len - 1 > e) return 30000;
    pixeltools::_MYRECT merged = line.records[j].rect;
    for (int32_t i = 1; i < len; ++i) {
      merged.right = line.records[j + i].rect.right;
      if (Width(merged) >= maxW) return 30000;
    }
    if (Width(merged) >= maxW) return 30000;
    const int64_t d = Width(merged) - size;
    return d * d;
  };
  std::vector<SRun> runs;
  const int64_t total = PathTable(
      e - s + 1, [&](int32_t c) { return cost(s + c, 1); }, [&](int32_t c) { return cost(s + c, 1); },
      [&](int32_t c, int32_t len) { return len * cost(s + c, len); }, &runs);
  if (total < 0) return -1;
  int16_t written = 0;
  // Turns each run back into a record index, in the table's order, so the last run of the line
  // comes first.
  for (const SRun& r : runs) path[written++] = static_cast<int16_t>((r.length - 1) * n + s + r.start);
  length = written;
  return total;
}

}  // namespace cjkcore
