#pragma once

// Test support: checks that a CJK line's path stays sound across a step.
// Sound means: it covers every initial block once, in line order (a record
// of 6 blocks whose box reaches further may stand for a longer re-cut piece
// up to the next entry), every index lies below 6n, and no record's state
// went down since the snapshot.

#include "ocr/shared/cjk_records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cjkcore {

class CPathChecker {
 public:
  // Remembers the states of the 6n records.
  void Snapshot(const uint16_t* states, int32_t n);
  // An empty string when the path is sound, else what is wrong; takes a new
  // snapshot of the states.
  std::string Check(const int16_t* path, int32_t count, const RECT_RECOG_RESULT* records, const uint16_t* states,
                    int32_t n);

 private:
  std::vector<uint16_t> states_;
};

}  // namespace cjkcore
