#pragma once
// The built-in character table: one entry per character of Unicode 4.1,
// sorted by code point, generated at build time from the character
// database (see gen/make_unicode_table.py). Large ranges (CJK ideographs,
// Hangul syllables, surrogates, private use) have entries for their first
// and last code points only; g_TvoUnicodeRanges lists them, and every code
// point inside one has the properties of the range's first entry.

#include <cstdint>

// Bidirectional character types, in the order of the algorithm's table.
enum class BidiClass : int32_t {
  L = 0, LRE, LRO, R, AL, RLE, RLO, PDF, EN, ES, ET, AN, CS, NSM, BN, B, S, WS, ON
};

// Word class of an entry.
inline constexpr int32_t kUcLetterOrNumber = 0;
inline constexpr int32_t kUcModifierOrMark = 1;
inline constexpr int32_t kUcWordBreaking = 2;

struct STvoUnicodeCharacterEntry {
  uint32_t code;
  uint32_t upper;  // simple upper-case mapping, or the code itself
  int32_t cls;     // kUcLetterOrNumber, kUcModifierOrMark or kUcWordBreaking
  BidiClass bidi;
  // Base letters without diacritics, strokes or hooks, upper case, ended by
  // 0; points into g_wchUnicodeCompositions. Null when the character has none.
  const wchar_t* composition;
};

extern const wchar_t g_wchUnicodeCompositions[];
extern const STvoUnicodeCharacterEntry g_uctTvoUnicodeCharactersTable[];
extern const int g_iTvoUnicodeCharactersCount;

// A range kept as its two ends: first and last code point, and the index of
// the first one's entry in the table.
struct STvoUnicodeRange {
  uint32_t first;
  uint32_t last;
  int32_t entry;
};

extern const STvoUnicodeRange g_TvoUnicodeRanges[];
extern const int g_iTvoUnicodeRangesCount;
