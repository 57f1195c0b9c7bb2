#pragma once

// The word-list spell fixer of Latin lines: a line is cut into words, each
// word is looked up in the mapped word dictionary "dict_gr.dat" of the
// library's folder, and a word that is missing is replaced by the nearest
// dictionary word that recognition could have misread, the line's character
// nodes rewritten to spell it (codes replaced, boxes merged or split).
// Nothing in the library calls it and nothing of it is exported. The
// confusion search, the candidate list and the dictionary search are the
// recognizer engine's (ocr/alpharec/spell_candidates.h), with the Western
// European confusion tables; the file is the Greek build's word dictionary
// (ocr/alpharec/recognizer_dictionary_format.md), checked and searched as
// that build checks and searches it.

#include "ocr/alpharec/spell_candidates.h"
#include "ocr/shared/pixeltools_records.h"

#include <cstdint>

namespace fieldsense {

inline constexpr char kSpellDictName[] = "dict_gr.dat";
inline constexpr char kSpellDictTag[] = "DICT_GR";

// A dictionary the fixer searches; null stands for none.
using SpellDictionary = const SWordImage*;

// Checks an image as the mapping does; true with *image set over it, false
// (with *reason when given) for a damaged one, which counts as absent.
bool OpenSpellChkDict(const uint8_t* data, uint32_t size, SWordImage* image, const char** reason = nullptr);
// Maps the library's dictionary when dictionary is null: 1 with it set (also
// when it was set already), 0 when the file is missing or refused.
int LoadSpellChkDict(uint16_t language, SpellDictionary& dictionary);
// Unmaps the mapped dictionary and clears the pointer; 1.
int FreeSpellChkDict(SpellDictionary& dictionary);

// 1 found, -1 not found, -2 a length outside 2 to 30, no dictionary or no
// words of that length. The mask is not read.
int32_t WordSearch(const char* word, uint16_t mask, SpellDictionary dictionary);
// English base forms of a word: 1 as soon as a stem is a dictionary word;
// otherwise each stem tried is appended (while fewer than 20) with the
// mask x 65536 + the rule number in its distance, and the answer is 0.
int32_t PrototypeSearch(const char* word, StrCandType* candidates, int32_t& count, SpellDictionary dictionary);
// Endings recognition misread ("c" for "e" before s, d, r and st; "h" for
// "fi" before es and ed, and before cs and cd): 1 with the repaired word in
// corrected (room for 32 bytes) and its fixes in the first candidate when
// the repaired stem is a dictionary word; otherwise the stems tried are
// appended with their fixes, as PrototypeSearch does, and the answer is 0.
int32_t PrototypeSearch2(const char* word, StrCandType* candidates, int32_t& count, char* corrected,
                         SpellDictionary dictionary);
// -1 no dictionary, a word over 30 bytes or no candidate; 0 the word is a
// dictionary word or an inflection of one (the word its only candidate); 1
// one exact correction or a special case; 2 candidates, best first.
int32_t StrMatch(const char* word, StrCandType* candidates, int32_t& count, SpellDictionary dictionary);
// Fixes the words of a line (two characters or more between the separators
// " ,.:;?-").
void SpellChk(pixeltools::_BNODE* line, pixeltools::_BLIST& list, SpellDictionary dictionary);

// Letters a..z of a word, either case, counted.
void GetStrFea(const char* word, uint8_t* histogram);
// Whether two words share at least half of the shorter one's letters.
bool FeaMatch(const uint8_t* a, const uint8_t* b);

}  // namespace fieldsense
