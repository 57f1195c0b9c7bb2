#pragma once

// The confusion search of the spell checkers: candidate records, the
// confusion tables, and the searches that turn a misread word into the
// dictionary words it could stand for. Nothing here reads a build's globals:
// the dictionary and the tables come in as arguments, so that the
// recognizer builds and the word-list fixer of the corrections library
// share one copy.

#include "ocr/alpharec/word_format.h"

#include <cstdint>

// One confusion: the correct string and what the recogniser read for it,
// each up to three characters, NUL-padded. A table ends at an entry whose
// correct string is empty.
struct SConfusion {
  char correct[4];
  char recognised[4];
  uint32_t unused;
};

// The tables of one code page and how deep the substitution search goes.
struct SConfusionTables {
  const SConfusion* confuse1_1;  // one for one
  const SConfusion* et1_2;       // two read for one
  const SConfusion* et1_3;       // three read for one
  const SConfusion* et2_1;       // one read for two
  const SConfusion* et2_2;       // two read for two
  const SConfusion* et2_3;       // three read for two
  const SConfusion* et3_1;       // used only by the distance function
  // The most confusable positions of a word and the deepest substitution.
  int32_t maxConfusable;
  int32_t maxSubstitutions;
};

// The Western European tables (code page 1252), read by that build's spell
// check and by the corrections library's word-list fixer.
const SConfusionTables& WesternConfusionTables();

// A dictionary the searches ask: search answers 1 found, -1 not found, -2
// not searchable; mayBeWord (may be null) answers false only when no word
// of the length starts with the two bytes, so that the form is never built.
struct SSpellDictionary {
  const void* context;
  int32_t (*search)(const void* context, const char* word);
  bool (*mayBeWord)(const void* context, int32_t length, uint8_t first, uint8_t second);
};

struct FixStruct {
  int16_t position;
  int16_t kind;  // 10 x characters produced + characters consumed
};

struct StrCandType {
  char text[32];
  int32_t distance;
  FixStruct fixes[5];
  int16_t fixCount;
};

inline constexpr int32_t kMaxSpellCandidates = 20;
inline constexpr int32_t kMaxFixes = 5;

// Inserts a candidate after every one of smaller or equal distance (at most
// kMaxSpellCandidates), its fixes sorted by position; the count.
int32_t InsertCand(StrCandType* candidates, int32_t& count, const char* text, int32_t distance,
                   const FixStruct* fixes, int16_t fixCount);
// Records fix `index` of a candidate (0 to 4; others are ignored); the
// candidate then holds at least index + 1 fixes.
void SetFix(StrCandType& candidate, int32_t index, int32_t position, int32_t kind);
// The approximate search: the forms of the word under one confusion of
// several characters (the first found ends the search: 1), then under up
// to K substitutions of one character, each with an optional confusion of
// several characters on top, every found form entered at base + 3 k with
// the fixes carried in followed by its own. The mask is not read. 0 when
// no single confusion of several characters gave a word.
int32_t GetApproximateStrE(const char* word, StrCandType* candidates, int32_t& count, int32_t mask, int32_t base,
                           const FixStruct* fixes, int16_t fixCount, const SSpellDictionary& dictionary,
                           const SConfusionTables& tables);
// The spell checker's string distance: 10 a letter added, dropped or
// changed, 3 a one-for-one confusion, 0 a confusion of several characters.
int32_t CalStrDist(const char* recognised, const char* reference, const SConfusionTables& tables);
// The fixed special cases: "NS" and "AIS" read for "A/S", "HN" for "FIN";
// 1 when the word is one (its candidate entered at distance 0), else 0.
int32_t SpecailCaseSearch(const char* word, StrCandType* candidates, int32_t& count);

// A word dictionary image of the recognizers' layout, checked, with the
// fold its searches use.
struct SWordImage {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  int32_t maxLength = 30;
  uint8_t fold[256] = {};
};
// Sets *image over a checked image (the check's fold and longest word).
void MakeWordImage(const uint8_t* data, uint32_t size, const SWordFormat& format, SWordImage* image);
// The search over such an image, words of 2 to the longest folded: 1 found,
// -1 not found, -2 a length outside, no image or no words of the length.
// The mask is not read.
int32_t WordSearch_neu(const char* word, uint16_t mask, const SWordImage& image);
// The image as a dictionary of the confusion search.
SSpellDictionary WordImageDictionary(const SWordImage& image);

// Calls visit(mask) for every mask over e bits with exactly k bits set, in
// ascending order; stops when visit returns false.
template <typename Visit>
void ForEachMaskWithBits(int32_t e, int32_t k, Visit visit) {
  if (k <= 0 || k > e || e > 62) return;
  uint64_t mask = (uint64_t{1} << k) - 1;
  const uint64_t end = uint64_t{1} << e;
  while (mask < end) {
    if (!visit(mask)) return;
    const uint64_t low = mask & (~mask + 1);
    const uint64_t ripple = mask + low;
    mask = (((ripple ^ mask) >> 2) / low) | ripple;
  }
}
