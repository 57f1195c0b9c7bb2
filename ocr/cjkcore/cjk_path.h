#pragma once

// The segmentation of a CJK line by recognition, shared by the line readers:
// a line's initial blocks, one candidate record for every run of 1 to 6 of
// them, the first geometric grouping (SimpleMerge), the cheapest path by
// recognition cost (ReCalBestPath) and the two-cluster average of sizes
// (GetAvg). What differs between the recognizers (how a record is
// recognized and costed, the class of a code) comes from their policy.

#include "ocr/shared/cjk_records.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace cjkcore {

// Shape and position flags of an initial block.
inline constexpr uint16_t kShapeVeryTall = 0x001;
inline constexpr uint16_t kShapeHigh = 0x100;
// Group marks of the grouping: a vertical (1002) or horizontal (1001) group.
inline constexpr uint32_t kGroupVertical = 1002;
inline constexpr uint32_t kGroupHorizontal = 1001;

struct SBlockSize {
  int32_t cx, cy;
};

// What a recognizer supplies to the path search.
class IPathPolicy {
 public:
  virtual ~IPathPolicy() = default;
  // Recognizes record index at the character size and sets its cost; the
  // cost, or a negative value when the crop failed.
  virtual int32_t RecogRecord(int32_t index, int32_t size) = 0;
  // The class of a code (bit 0 exempts it from the type penalty).
  virtual int32_t CodeType(uint16_t code) const = 0;
};

// The part of a line's state the path steps read and write.
struct SPathLine {
  int32_t n = 0;                        // initial blocks
  const SBlockSize* sizes = nullptr;    // n
  const int16_t* gaps = nullptr;        // n (the last unused)
  const uint16_t* shapes = nullptr;     // n
  RECT_RECOG_RESULT* records = nullptr; // 6n: record k*n+i covers blocks i to i+k
  uint16_t* states = nullptr;           // 6n: 0 empty, 1 box set, 2 recognized, 3 taken
  int32_t orientation = 0;
  uint32_t groupMark = 0;               // the line's group's mark
};

// The two-cluster average of count values: (first, second), second 0 when
// the values form one cluster. Values at or below 5 (0 in gap mode) count
// as small. Returns 0.
int32_t GetAvg(const int16_t* values, int32_t count, float& first, float& second, int32_t gapMode);

// Groups the initial blocks into runs of at most 6 by the estimates width,
// height and gap, writing each run's record index to path (a record still
// at state 0 in states takes the run's box and state 1). The count written.
int16_t SimpleMerge(const SPathLine& line, float width, float height, float gap, uint16_t* states, int16_t* path);

// The cheapest path over the blocks first to last: every run of up to 6 of
// them narrower than 1.5 x size is recognized once (those past the width
// cost 30000), a record of k blocks weighs k times its cost, and with a type
// mask a record whose code type shares a bit with it (and lacks bit 0)
// costs 500 a block more. Writes the records from the last block back to
// the first and their number; the cost, or -1 when memory runs out (path
// and length untouched).
int64_t ReCalBestPath(const SPathLine& line, IPathPolicy& policy, int32_t size, int16_t* path, int16_t& length,
                      int16_t first, int16_t last, uint16_t typeMask);

// The same search with a cost from widths alone: (merged width - size)
// squared, 30000 past 1.5 x size; nothing is recognized.
int64_t SearchWidthBestPath(const SPathLine& line, int32_t size, int16_t* path, int16_t& length, int16_t first,
                            int16_t last);

// A run of units on a path: its first unit and its length.
struct SRun {
  int32_t start, length;
};

// The table of the path searches over m units: single(c) is what a path
// ending with unit c alone adds, singleCost(c) what replacing that unit
// takes off, merged(c, len) what the run of len units from c adds. The runs
// of the cheapest path, from the last unit back, and its cost; -1 when
// memory runs out. Fewer merges win ties, and within a cell the shorter
// last run.
int64_t PathTable(int32_t m, const std::function<int64_t(int32_t)>& single,
                  const std::function<int64_t(int32_t)>& singleCost,
                  const std::function<int64_t(int32_t, int32_t)>& merged, std::vector<SRun>* runs);

}  // namespace cjkcore
