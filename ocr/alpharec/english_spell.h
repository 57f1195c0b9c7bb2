#pragma once

// The spell check of the English build: the spell dictionary DictEng.dat
// (words with attribute words), inflections of dictionary stems, suffixes
// whose letters the recognizer confuses, and the correction of a coded line.
// The file's layout and checks: recognizer_dictionary_format.md.

#include "ocr/alpharec/engine.h"

#include <cstdint>

namespace alpharec_en {

// One change that turns the recognised word into a candidate: the position
// of the first character it consumes and 10 x produced + consumed.
struct FixStruct {
  int16_t position;
  int16_t kind;
};

// One correction candidate; a list holds at most kMaxCands, sorted by distance.
struct StrCandType {
  char text[32];
  int32_t distance;  // a prototype holds (mask << 16) | inflection kind here
  FixStruct fixes[5];
  int16_t fixCount;
};

inline constexpr int32_t kMaxCands = 20;
inline constexpr int32_t kHeaderWords = 30;
inline constexpr int32_t kHeaderBytes = 4 * kHeaderWords;
inline constexpr int32_t kMinWord = 2;
inline constexpr int32_t kMaxWord = 25;

// Checks a spell dictionary image: header, every length group a whole number
// of words inside the file with increasing offsets, words in folded order,
// the first-index table equal to the running word counts and the attribute
// words inside the file. False with a reason.
bool CheckSpellDictionary(const uint8_t* data, uint32_t size, const char** reason);
// The image the searches use (null: none); the library sets the mapped file,
// tests and fuzzing their own. The image must have passed the check.
void SetSpellDictionary(const uint8_t* data, uint32_t size);
bool HaveSpellDictionary();

// 1 found (with an attribute bit of mask), -1 not found, -2 length outside
// 2..25, no dictionary or no word of that length. A capitalised entry
// answers only to its own capitals.
int32_t WordSearch(const char* word, uint16_t mask);
// True when the spell dictionary holds the word in any case (folded equal,
// with a non-zero attribute word) or the word dictionary holds it.
bool KnownInAnyCase(const char* word);
// Applies an inflection kind (1-15) in place; the buffer needs room for
// four more characters.
void GetStrInflection(char* word, int32_t kind);
int32_t InsertCand(StrCandType* cands, int32_t& count, const char* text, int32_t distance, const FixStruct* fixes,
                   int16_t fixCount);
int32_t PrototypeSearch(const char* word, StrCandType* protos, int32_t& count);
int32_t PrototypeSearch2(const char* word, StrCandType* protos, int32_t& count, char* corrected);
int32_t GetApproximateStrE(const char* word, StrCandType* cands, int32_t& count, int32_t maskKind, int32_t base,
                           const FixStruct* fixes, int16_t fixCount);
// -1 nothing (no dictionary, word over 24 letters, no candidate), 0 the
// word is in a dictionary (in any case: it is kept as read), 1 one exact
// correction, 2 candidates.
int32_t StrMatch(const char* word, StrCandType* cands, int32_t& count);
// Corrects the words of a line whose classes are already codes.
void SpellChk(_BNODE* line, _BLIST_GRR& list);

}  // namespace alpharec_en
