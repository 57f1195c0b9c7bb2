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
  // One byte per class: 1 for the codes of both lists (the engine's rows and
  // a build's own).
  template <size_t N1, size_t N2>
  constexpr std::array<uint8_t, N> Union(const uint16_t (&engine)[N1], const uint16_t (&own)[N2]) const {
    std::array<uint8_t, N> t = Members(engine);
    for (uint16_t c : own) t[ClassOf(c)] = 1;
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

// The engine's rows of the per-class tables over the ASCII classes, by
// table; a build adds the rows of its own classes.
inline constexpr uint16_t kAsciiWordSeparate[] = {
    '`', '~', '!', '@', '#', '$', '%', '^', '&', '*', '(', ')', '-', '_', '=', '+', '[', '{', ']', '}', ';', ':',
    '\'', '"', '<', ',', '>', '.', '?', '/', '\\', '|'};
inline constexpr uint16_t kAsciiMayLetter2Symbol[] = {
    '`', '~', '!', '$', '%', '^', '*', '=', '[', '{', ']', '}', ';', '\'', '"', ',', '?', '\\', '|'};
inline constexpr uint16_t kAsciiMayLetter2SymbolTwos[] = {'/'};
inline constexpr uint16_t kAsciiMayNotLetter[] = {
    'o', 'O', '0', '2', '3', '4', '5', '6', '7', '8', '9', '`', '~', '!', '@', '#', '$', '%', '^', '&', '*', '(',
    ')', '-', '_', '=', '+', '[', '{', ']', '}', ';', ':', '\'', '"', '<', ',', '>', '.', '?', '/', '\\'};
inline constexpr uint16_t kAsciiMayNotLetterTwos[] = {'l', 'I', '1', '|'};
inline constexpr uint16_t kAsciiCanBeLayoutRef[] = {
    'a', 'b', 'd', 'e', 'g', 'h', 'k', 'm', 'n', 'q', 'u', 'y', 'A', 'B', 'D', 'E', 'F', 'G', 'H', 'K', 'M', 'N',
    'Q', 'R', 'T', 'U', 'Y', '2', '3', '4', '5', '6', '8', '9'};
inline constexpr uint16_t kAsciiCanBeLayoutRefWeak[] = {
    'a', 'b', 'c', 'd', 'e', 'g', 'h', 'k', 'm', 'n', 'o', 'q', 'r', 's', 'u', 'v', 'w', 'x', 'y', 'z', 'A', 'B',
    'C', 'D', 'E', 'F', 'G', 'H', 'I', 'K', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z',
    '0', '2', '3', '4', '5', '6', '8', '9', '&'};
inline constexpr uint16_t kAsciiMayBeRightPartOfChar[] = {
    'l', 'n', 'v', 'I', 'V', '1', '`', '^', ')', '[', ']', '\'', '<', '|'};
inline constexpr uint16_t kAsciiMergeEasyWrong[] = {
    'c', 'g', 'i', 'j', 'l', 'o', 'p', 's', 'u', 'v', 'w', 'x', 'z', 'C', 'G', 'I', 'O', 'P', 'S', 'U', 'V', 'W',
    'X', 'Z', '0', '1', '7', '9', '`', '(', ')', '-', '_', '[', ']', '\'', ',', '.', '/', '\\', '|'};
inline constexpr uint16_t kAsciiWordNonExistSymbol[] = {'!', '@', '#', '$', '%', '&', '*', '=', '+', ';', '"', '?'};
inline constexpr uint16_t kAsciiSymbolImportant[] = {'@', '&', '(', ')', '+', ':'};
inline constexpr uint16_t kAsciiHighErrorRate[] = {
    'c', 'h', 'j', 'l', 'n', 'r', 'u', 'v', 'x', 'A', 'B', 'G', 'H', 'I', 'U', 'X', '7', '~', '$', '%', '^', '=',
    '{', '}', ';', '?', '/', '\\', '|'};
inline constexpr uint16_t kAsciiItalicRef[] = {
    'b', 'd', 'f', 'h', 'i', 'j', 'm', 'n', 'o', 'p', 'q', 'r', 't', 'u', 'B', 'D', 'E', 'F', 'H', 'I', 'J', 'L',
    'O', 'P', 'T', 'U', '0', '1', '8', '!', '(', ')', '-', '_', '=', '+', '[', ']', ':', '|'};
inline constexpr uint16_t kAsciiNoLexicalAnalyze[] = {
    '@', '#', '&', '(', ')', '-', '_', '+', ';', ':', '\'', ',', '.', '/'};
inline constexpr uint16_t kAsciiLexicalAnalyzeConfused[] = {
    'b', 'h', 'j', 'l', 'o', 'B', 'I', 'J', 'O', 'S', 'Z', '0', '1', '5', '|'};
inline constexpr uint16_t kAsciiLexicalSkimSymbol[] = {'h', 'l', 'o', 'I', 'O', 'Z', '0', '1', '`', '~', '\'', '|'};
inline constexpr uint16_t kAsciiLexicalSeparateSymbol[] = {
    '!', '@', '#', '$', '%', '^', '&', '*', '(', ')', '-', '_', '=', '+', '[', '{', ']', '}', ';', ':', '"', '<',
    ',', '>', '.', '?', '/', '\\'};
inline constexpr uint16_t kAsciiWordHeadl2I[] = {
    'b', 'c', 'd', 'f', 'g', 'h', 'j', 'k', 'l', 'm', 'n', 'p', 'q', 'r', 's', 't', 'v', 'w', 'x', 'y', 'z', 'A',
    'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W',
    'X', 'Y', 'Z', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
inline constexpr uint16_t kAsciiSimilarUpLower[] = {
    'c', 'k', 'o', 'p', 's', 'v', 'w', 'x', 'z', 'C', 'K', 'O', 'P', 'S', 'V', 'W', 'X', 'Z'};

// The engine's layout attribute rows of the ASCII classes, by value.
inline constexpr uint16_t kAsciiLayout002[] = {'a', 'e', 'm', 'n', '='};
inline constexpr uint16_t kAsciiLayout003[] = {'c', 'o', 's', 'u', 'v', 'w', 'x', 'z'};
inline constexpr uint16_t kAsciiLayout004[] = {
    'b', 'd', 'h', 'k', 'A', 'B', 'D', 'E', 'F', 'G', 'H', 'K', 'L', 'M', 'N', 'Q', 'R', 'T', 'Y', '0', '2', '3',
    '4', '5', '6', '7', '8', '9', '#', '$', '%', '&', '<', '>', '?'};
inline constexpr uint16_t kAsciiLayout005[] = {'C', 'O', 'P', 'S', 'U', 'V', 'W', 'X', 'Z'};
inline constexpr uint16_t kAsciiLayout006[] = {'*', '+'};
inline constexpr uint16_t kAsciiLayout008[] = {'g', 'q', 'y'};
inline constexpr uint16_t kAsciiLayout00B[] = {'p'};
inline constexpr uint16_t kAsciiLayout00C[] = {'J', '@'};
inline constexpr uint16_t kAsciiLayout042[] = {'r', ';', ':'};
inline constexpr uint16_t kAsciiLayout044[] = {'i', 'l', 'I', '1', '!', '{', '}', '|'};
inline constexpr uint16_t kAsciiLayout046[] = {'t'};
inline constexpr uint16_t kAsciiLayout04C[] = {'f', 'j', '(', ')', '[', ']', '/', '\\'};
inline constexpr uint16_t kAsciiLayout090[] = {'\'', '"'};
inline constexpr uint16_t kAsciiLayout0A0[] = {'~'};
inline constexpr uint16_t kAsciiLayout0D0[] = {'`', '^'};
inline constexpr uint16_t kAsciiLayout120[] = {'_'};
inline constexpr uint16_t kAsciiLayout170[] = {',', '.'};
inline constexpr uint16_t kAsciiLayout232[] = {'-'};

// Sets the engine's layout attribute of every ASCII class.
template <size_t N>
constexpr void SetAsciiLayout(const CClassCodes<N>& codes, std::array<uint16_t, N>& t) {
  codes.SetLayout(t, 0x002, kAsciiLayout002);
  codes.SetLayout(t, 0x003, kAsciiLayout003);
  codes.SetLayout(t, 0x004, kAsciiLayout004);
  codes.SetLayout(t, 0x005, kAsciiLayout005);
  codes.SetLayout(t, 0x006, kAsciiLayout006);
  codes.SetLayout(t, 0x008, kAsciiLayout008);
  codes.SetLayout(t, 0x00B, kAsciiLayout00B);
  codes.SetLayout(t, 0x00C, kAsciiLayout00C);
  codes.SetLayout(t, 0x042, kAsciiLayout042);
  codes.SetLayout(t, 0x044, kAsciiLayout044);
  codes.SetLayout(t, 0x046, kAsciiLayout046);
  codes.SetLayout(t, 0x04C, kAsciiLayout04C);
  codes.SetLayout(t, 0x090, kAsciiLayout090);
  codes.SetLayout(t, 0x0A0, kAsciiLayout0A0);
  codes.SetLayout(t, 0x0D0, kAsciiLayout0D0);
  codes.SetLayout(t, 0x120, kAsciiLayout120);
  codes.SetLayout(t, 0x170, kAsciiLayout170);
  codes.SetLayout(t, 0x232, kAsciiLayout232);
}

}  // namespace alpharec_tables
