#pragma once

// The exports of libspellfix.so: the English word list of the recognition
// road ("dict.dat" beside the library, word_list_format.md) and a spell
// checker that proposes list words for a word read from a line, from every
// position's recognition candidates. One list is in use at a time: the
// searches read a global table that the load fills.

#include <cstddef>
#include <cstdint>

#define SPELLFIX_API __attribute__((visibility("default")))

extern "C" {

// The handle of a loaded list: the buffer that owns its words.
struct SEngDictionary;

// One letter position of a word read from a line, as the recognition gives
// it: the candidates best first, smaller scores better.
struct SSpellChar {
  int32_t box[4];  // not read
  uint16_t count;  // candidates; more than 10 are taken as 10
  uint16_t codes[10];
  uint16_t values[10];  // not read
  uint16_t scores[10];
};

// The character records of one word, handed in by value.
struct SSpellChars {
  SSpellChar chars[50];
};

// What EngSpellCheck found. count: -2 too many letter combinations to try,
// -1 no suggestion or no usable input, 0 the word is correct, n > 0 the
// number of suggestions. words and values are n entries each, values
// ascending (smaller is better); the caller frees both with free().
struct SSpellResult {
  int16_t count;
  char (*words)[30];
  float* values;
};

static_assert(sizeof(SSpellChar) == 80 && offsetof(SSpellChar, count) == 16 && offsetof(SSpellChar, scores) == 58);
static_assert(sizeof(SSpellChars) == 50 * sizeof(SSpellChar));

// 0 loaded; -1 memory ran out; -2 the file cannot be opened; -3 its words
// are out of order (nothing is loaded, one line on standard error).
SPELLFIX_API int32_t EngLoadDictionary(SEngDictionary** handle);
// Frees the list and sets the handle to null; a null handle is left alone.
SPELLFIX_API int32_t EngFreeDictionary(SEngDictionary** handle);
SPELLFIX_API int32_t EngInsertWordInDictionary();
// 1 when the loaded list holds the word, ASCII case aside; 0 otherwise and
// when no list is loaded. The handle is not read.
SPELLFIX_API int32_t StringInDict(const char* word, SEngDictionary* handle);
SPELLFIX_API int32_t EngSpellCheck(SEngDictionary* handle, int16_t n, SSpellChars records, SSpellResult* result);

}  // extern "C"
