/*
 * Computes how many typing edits, or what total edit cost, separate two strings, by filling the
 * caller's matrix row by row, where cell (i, j) holds the cheapest way from the first i units of s
 * to the first j units of t. Both distances share the test for a free diagonal; the keyboard
 * variant only replaces the cost of one by near or far.
 */
#include "engine/linguistics/corrections/engine/edit_distance.h"

#include <algorithm>

namespace editdistance {

namespace {

// s_i with the unit before the first as 0 (i counts from 1).
inline uint16_t At(const uint16_t* s, int i) {
  return i >= 1 ? s[i - 1] : 0;
}

// The second half recognises a completed swap. For the/teh, pairing h with e has already cost 1,
// and at (3, 3) the crossed units h and e match, so the step adds 0 and the total stays 1.
inline bool DiagonalIsFree(const uint16_t* s, int i, const uint16_t* t, int j) {
  return At(s, i) == At(t, j) || (At(s, i - 1) == At(t, j) && At(s, i) == At(t, j - 1));
}

}  // namespace

// The units index the table directly, so it must cover the whole 16-bit range. A null table makes
// no two units neighbours, which leaves each edit at the far cost.
bool AreKeyboardNeighbours(uint16_t a, uint16_t b, const uint16_t* codes) {
  return codes != nullptr && AreLayoutCodesNeighbours(codes[a], codes[b]);
}

int Minimum(int a, int b, int c) {
  return std::min(a, std::min(b, c));
}

int TypingEditDistance(const uint16_t* s, int a, const uint16_t* t, int b, int32_t* matrix) {
  const int width = b + 1;
  for (int i = 0; i <= a; ++i) {
    matrix[i * width] = i;
  }
  for (int j = 0; j <= b; ++j) {
    matrix[j] = j;
  }
  for (int i = 1; i <= a; ++i) {
    for (int j = 1; j <= b; ++j) {
      const int diagonal = DiagonalIsFree(s, i, t, j) ? 0 : 1;
      matrix[i * width + j] = Minimum(matrix[(i - 1) * width + j] + 1, matrix[i * width + j - 1] + 1,
                                      matrix[(i - 1) * width + j - 1] + diagonal);
    }
  }
  return matrix[a * width + b];
}

int TypingEditDistanceWithKeyboard(const uint16_t* s, int a, const uint16_t* t, int b, int near, int far,
                                   const uint16_t* codes, int32_t* matrix) {
  const int width = b + 1;
  for (int i = 0; i <= a; ++i) {
    // The borders charge far for each unit even between neighbouring keys, so an empty string
    // against abc costs 12 with far 4.
    matrix[i * width] = far * i;
  }
  for (int j = 0; j <= b; ++j) {
    matrix[j] = far * j;
  }
  for (int i = 1; i <= a; ++i) {
    // An unmatched unit is compared with the one before it in its own string: dropping the e of
    // house costs near because s precedes it. The first unit has only 0 before it.
    const int unpairedS = AreKeyboardNeighbours(At(s, i - 1), At(s, i), codes) ? near : far;
    for (int j = 1; j <= b; ++j) {
      int diagonal = 0;
      if (!DiagonalIsFree(s, i, t, j)) {
        diagonal = AreKeyboardNeighbours(At(s, i), At(t, j), codes) ? near : far;
      }
      const int unpairedT = AreKeyboardNeighbours(At(t, j), At(t, j - 1), codes) ? near : far;
      matrix[i * width + j] = Minimum(matrix[(i - 1) * width + j] + unpairedS, matrix[i * width + j - 1] + unpairedT,
                                      matrix[(i - 1) * width + j - 1] + diagonal);
    }
  }
  return matrix[a * width + b];
}

}  // namespace editdistance
