#pragma once

// Small helpers over block-list nodes and code tables that the segmenters
// and the merges share.

#include "ocr/shared/pixeltools_records.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace glyphcut {

// The first line of the head group, or null.
inline pixeltools::_BNODE* FirstLine(pixeltools::_BLIST& blocks) {
  pixeltools::_BNODE* g = blocks.GetHead();
  return g ? g->child : nullptr;
}

inline int32_t Count(const pixeltools::_BNODE* parent) {
  int32_t n = 0;
  for (const pixeltools::_BNODE* c = parent->child; c; c = c->next) ++n;
  return n;
}

inline int32_t Width(const pixeltools::_MYRECT& r) { return r.right - r.left + 1; }
inline int32_t Height(const pixeltools::_MYRECT& r) { return r.top - r.bottom + 1; }

// The box around a run of boxes (the first box for a run of one).
template <typename It>
pixeltools::_MYRECT Bounds(It first, It last) {
  pixeltools::_MYRECT box = *first;
  for (It b = first; b != last; ++b) {
    if (b->left < box.left) box.left = b->left;
    if (b->right > box.right) box.right = b->right;
    if (b->top > box.top) box.top = b->top;
    if (b->bottom < box.bottom) box.bottom = b->bottom;
  }
  return box;
}

inline bool IsNarrow(uint16_t code) { return code == 'I' || code == 'i' || code == 'l' || code == '1'; }

// A character's best code, 0 without candidates.
inline uint16_t Best(const pixeltools::_BNODE* c) { return c && c->wCandNum ? c->wCandCode[0] : 0; }

// A code as the code page writes it, lead byte first (Big5 A440 for the
// character held as 0x40A4), and the range of codes from first to last in
// that notation (last = first for one code).
struct SWrittenCodes {
  uint16_t first, last;
};

// The value a written code is held as: a two-byte code holds its lead byte
// in the low byte.
constexpr uint16_t Held(uint16_t written) {
  return written > 0xFF ? static_cast<uint16_t>((written >> 8) | ((written & 0xFF) << 8)) : written;
}

template <size_t N>
constexpr size_t CodeCount(const SWrittenCodes (&ranges)[N]) {
  size_t n = 0;
  for (const SWrittenCodes& r : ranges) n += static_cast<size_t>(r.last - r.first + 1);
  return n;
}

// A set of codes in held form, made from written ranges at compile time.
template <size_t N>
struct SCodeSet {
  std::array<uint16_t, N> codes{};
  constexpr bool Has(uint16_t held) const {
    for (uint16_t c : codes)
      if (c == held) return true;
    return false;
  }
};

template <size_t N, size_t M>
constexpr SCodeSet<N> HeldCodes(const SWrittenCodes (&ranges)[M]) {
  SCodeSet<N> set{};
  size_t i = 0;
  for (const SWrittenCodes& r : ranges)
    for (uint32_t w = r.first; w <= r.last; ++w) set.codes[i++] = Held(static_cast<uint16_t>(w));
  return set;
}

}  // namespace glyphcut
