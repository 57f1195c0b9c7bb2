#pragma once

// McIlroy's adversary for the engine's quicksort, shared by its test and its
// benchmark. It answers comparisons as lazily as it can, fixing an item's
// value only when it must, so that every partition comes out lopsided; the
// values it has fixed at the end are the killer input of this pivot rule.

#include "engine/foundation/utils/byte_text_utils.h"

#include <cstddef>
#include <numeric>
#include <vector>

namespace quicksort_adversary {

struct SState {
  std::vector<int> values;
  int gas = 0;
  int solid = 0;
  int candidate = 0;
  size_t comparisons = 0;
};

inline thread_local SState* t_state = nullptr;

inline int Compare(const void* a, const void* b) {
  SState& s = *t_state;
  const int x = *static_cast<const int*>(a);
  const int y = *static_cast<const int*>(b);
  ++s.comparisons;
  int& vx = s.values[static_cast<size_t>(x)];
  int& vy = s.values[static_cast<size_t>(y)];
  if (vx == s.gas && vy == s.gas) {
    (x == s.candidate ? vx : vy) = s.solid++;
  }
  if (vx == s.gas) {
    s.candidate = x;
  } else if (vy == s.gas) {
    s.candidate = y;
  }
  return vx < vy ? -1 : vx > vy ? 1 : 0;
}

}  // namespace quicksort_adversary

// Runs the adversary against my_quicksort over n items and returns the
// values it fixed; *comparisons, when given, receives how many comparisons
// that sort made.
inline std::vector<int> MakeQuicksortKillerInput(size_t n, size_t* comparisons = nullptr) {
  quicksort_adversary::SState state;
  state.gas = static_cast<int>(n);
  state.values.assign(n, state.gas);
  std::vector<int> items(n);
  std::iota(items.begin(), items.end(), 0);
  quicksort_adversary::t_state = &state;
  my_quicksort(reinterpret_cast<char*>(items.data()), static_cast<unsigned>(n), sizeof(int),
               quicksort_adversary::Compare);
  quicksort_adversary::t_state = nullptr;
  if (comparisons != nullptr) *comparisons = state.comparisons;
  return state.values;
}
