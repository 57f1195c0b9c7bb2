#pragma once

// The enumeration behind EngSpellCheck, reachable by the tests: every
// combination of the letters each slot offers, tried against the loaded
// word list.

#include <cstdint>

namespace spellfix {

inline constexpr int32_t kListEntries = 10;  // a position's candidate letters
inline constexpr int32_t kOpenedDepth = 26;  // an opened position offers every letter
inline constexpr int32_t kMaxRecords = 50;
inline constexpr int64_t kMaxCombinations = 499999;
inline constexpr int32_t kMaxSuggestions = 15;

// One letter slot of the candidate words: its entries best first and how
// many of them are tried.
struct SSlot {
  uint8_t letters[kOpenedDepth];
  uint16_t scores[kOpenedDepth];
  int32_t depth;
};

using AcceptFn = void (*)(void* context, const char* word, uint32_t score);

// Builds the combinations in odometer order (the last slot turning
// fastest) and calls accept for each that is a list word or an inflection
// of one. With skipping, a lookup that reports the word shares only p
// letters with any list word rules out without a lookup every following
// candidate that shares its first p + 1 letters. The number of lookups.
int64_t DetCandWord(const SSlot* slots, int32_t count, bool skipping, AcceptFn accept, void* context);

}  // namespace spellfix
