#pragma once

// Builders of a build's class tables, evaluated at compile time. Every build
// starts with the 94 ASCII classes (a-z, A-Z, 0-9, then the 32 symbols in
// the order below) and names the rows of its per-class tables by character
// code, so that a table is a list of codes and not of class numbers.

#include <array>
#include <cstddef>
#include <cstdint>

namespace alpharec_tables {

// The 32 ASCII symbol classes, in class order.
inline constexpr char kAsciiSymbols[] = "`~!@#$%^&*()-_=+[{]};:'\"<,>.?/\\|";
inline constexpr int32_t kAsciiClasses = 94;

// Writes the 94 ASCII classes' codes at the start of t; returns 94.
template <size_t N>
constexpr int32_t PutAsciiClasses(std::array<uint16_t, N>& t) {
  int32_t n = 0;
  for (char c = 'a'; c <= 'z'; ++c) t[static_cast<size_t>(n++)] = static_cast<uint16_t>(c);
  for (char c = 'A'; c <= 'Z'; ++c) t[static_cast<size_t>(n++)] = static_cast<uint16_t>(c);
  for (char c = '0'; c <= '9'; ++c) t[static_cast<size_t>(n++)] = static_cast<uint16_t>(c);
  for (int32_t i = 0; i < 32; ++i) t[static_cast<size_t>(n++)] = static_cast<uint8_t>(kAsciiSymbols[i]);
  return n;
}

// The tables of one build over its code of each class.
template <size_t N>
struct CClassCodes {
  std::array<uint16_t, N> codes;

  // The class of a code, 255 when no class has it.
  constexpr uint16_t ClassOf(uint16_t code) const {
    for (size_t i = 0; i < N; ++i) {
      if (codes[i] == code) return static_cast<uint16_t>(i);
    }
    return 255;
  }
  // The class of each of the codes 0 to K - 1.
  template <size_t K>
  constexpr std::array<uint16_t, K> Code2Index() const {
    std::array<uint16_t, K> t{};
    for (size_t c = 0; c < K; ++c) t[c] = ClassOf(static_cast<uint16_t>(c));
    return t;
  }
  // One byte per class: 1 for the codes of the first list, 2 for the second.
  template <size_t N1, size_t N2 = 1>
  constexpr std::array<uint8_t, N> Members(const uint16_t (&ones)[N1], const uint16_t (&twos)[N2] = {0}) const {
    std::array<uint8_t, N> t{};
    for (uint16_t c : ones) t[ClassOf(c)] = 1;
    for (uint16_t c : twos) {
      if (c != 0) t[ClassOf(c)] = 2;
    }
    return t;
  }
  // Sets the layout attribute of the listed codes' classes.
  template <size_t K>
  constexpr void SetLayout(std::array<uint16_t, N>& t, uint16_t value, const uint16_t (&list)[K]) const {
    for (uint16_t c : list) t[ClassOf(c)] = value;
  }
  // The classes of a list of codes, in list order.
  template <size_t K>
  constexpr std::array<uint16_t, K> Classes(const uint16_t (&list)[K]) const {
    std::array<uint16_t, K> t{};
    for (size_t i = 0; i < K; ++i) t[i] = ClassOf(list[i]);
    return t;
  }
};

}  // namespace alpharec_tables
