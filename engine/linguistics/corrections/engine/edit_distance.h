#pragma once
// Edit distances over UTF-16 code units for the nearest-words generator.
// The unit before a string's first unit counts as 0 (no letter, no key).
// Swapping two neighbouring units costs one edit: the diagonal step that
// completes a swap is free. The matrix is the caller's, at least
// (a + 1) x (b + 1) entries for strings of a and b units.

#include <cstdint>

namespace editdistance {

// Two layout codes (keyboard_layouts.h) both of a key and at most two steps
// apart (columns plus rows).
inline bool AreLayoutCodesNeighbours(int ca, int cb) {
  if ((ca & 0x80) == 0 || (cb & 0x80) == 0) {
    return false;
  }
  const int columns = (ca & 0x1F) - (cb & 0x1F);
  const int rows = ((ca >> 5) & 3) - ((cb >> 5) & 3);
  return (columns < 0 ? -columns : columns) + (rows < 0 ? -rows : rows) <= 2;
}

// Both units on a key of the layout-code table and neighbours.
bool AreKeyboardNeighbours(uint16_t a, uint16_t b, const uint16_t* codes);
int Minimum(int a, int b, int c);

// Edits from the dictionary string s to the given string t, one each.
int TypingEditDistance(const uint16_t* s, int a, const uint16_t* t, int b, int32_t* matrix);
// The same with a cost per edit: near between keyboard neighbours (a
// doubled or dropped unit counts against its own neighbour), far otherwise.
int TypingEditDistanceWithKeyboard(const uint16_t* s, int a, const uint16_t* t, int b, int near, int far,
                                   const uint16_t* codes, int32_t* matrix);

}  // namespace editdistance
