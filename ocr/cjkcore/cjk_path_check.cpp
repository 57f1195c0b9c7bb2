/*
 * Validates a line's path by decoding each record index into a first block and a block count, then
 * following the chain from block 0 to n. It also compares the record states with the copy in
 * states_, which both methods refresh.
 */
#include "ocr/cjkcore/cjk_path_check.h"

#include <string>

namespace cjkcore {

void CPathChecker::Snapshot(const uint16_t* states, int32_t n) {
  states_.assign(states, states + static_cast<size_t>(6) * n);
}

std::string CPathChecker::Check(const int16_t* path, int32_t count, const RECT_RECOG_RESULT* records,
                                const uint16_t* states, int32_t n) {
  std::string why;
  if (count < 0 || count > n) why = "path length " + std::to_string(count) + " outside 0.." + std::to_string(n);
  int32_t next = 0;
  for (int32_t i = 0; why.empty() && i < count; ++i) {
    const int32_t r = path[i];
    if (r < 0 || r >= 6 * n) {
      why = "entry " + std::to_string(i) + " holds record " + std::to_string(r);
      break;
    }
    // With n = 7, record 36 decodes to first block 1 and 36 / 7 + 1 = 6 blocks.
    const int32_t first = r % n, blocks = r / n + 1;
    if (first != next) {
      why = "entry " + std::to_string(i) + " starts at block " + std::to_string(first) + ", expected " +
            std::to_string(next);
      break;
    }
    next = first + blocks;
    if (blocks == 6) {
      // A longer piece kept in the record of its first 6 blocks.
      const int32_t until = i + 1 < count ? path[i + 1] % n : n;
      if (until > next && until <= n && records[r].rect.right >= records[until - 1].rect.right) next = until;
    }
  }
  if (why.empty() && next != n) why = "path ends at block " + std::to_string(next) + " of " + std::to_string(n);
  // Without a snapshot of the same size there is nothing to compare, so the state check is
  // skipped.
  if (why.empty() && states_.size() == static_cast<size_t>(6) * n)
    for (int32_t k = 0; k < 6 * n; ++k)
      if (states[k] < states_[k]) {
        why = "state of record " + std::to_string(k) + " fell from " + std::to_string(states_[k]) + " to " +
              std::to_string(states[k]);
        break;
      }
  // Taken even after a failure, so the next check compares with these states.
  states_.assign(states, states + static_cast<size_t>(6) * n);
  return why;
}

}  // namespace cjkcore
