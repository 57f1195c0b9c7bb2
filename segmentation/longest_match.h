// The word that starts at one position of a sentence: the longest dictionary
// word, or a special word (a date, a time, a quantity ...) matched by the
// patterns of the main dictionary's special-word table.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <string_view>

#include "segmentation/dict_format.h"
#include "segmentation/hanseg.h"
#include "segmentation/seg_build.h"
#include "segmentation/word_info.h"

namespace seg::HANSEG_NS {

// Overlap marks of a found word.
inline constexpr uint8_t kMarkOverlap = 2;  // may overlap the next word
inline constexpr uint8_t kMarkEightBytes = 3;  // the emitted word is 8 bytes long

// Part kinds of a special-word pattern: the sense codes and those below.
using format::kPartLatin;
using format::kPartNumber;
using format::kPartYi;  // a leading 一 before 点儿, 月, 时 or 点
inline constexpr int kMaxParts = 5;

struct SParts {
  int starts[kMaxParts] = {};
  int ends[kMaxParts] = {};
  int kinds[kMaxParts] = {};
  std::string replacements[kMaxParts];
  int count = 0;
};

// entry->word must point to a buffer of kWordBufferBytes. Returns the length
// of the word found (also in *length), or -2 with *length 0.
int FindLongWord(const char* text, LEXICAL* entry, SENONEWORD* info, int* length, uint8_t* mark, int flags);
int FindSpecLongWord(const char* text, SENONEWORD* info, int* length, int flags, uint8_t* mark);
// Makes room for the table of characters that can start no special word in
// the open dictionaries (filled as characters are met).
void PrepareSpecialWordStarts();
int IsSpecWord(const char* text, uint32_t* slot, int flags, uint8_t* number_flag);
// The special-word key of text; max_rest bounds the bytes taken after the
// leading run (lookups need only the key's first bytes).
std::string ChangeFirstChar(const char* text, size_t max_rest = SIZE_MAX);
int MatchHashLongWord(const char* text, std::string* sense, int* length, uint32_t slot, int flags,
                      SParts* parts, uint8_t* mark, std::string* matched, std::string* pattern);
int CheckOneDicWordMeaning(const char* text, const char* pattern, SParts* parts, int* spaces, int flags,
                           uint8_t* mark);
int FindSpecAttrLongWord(const char* text, int* length, int flags, int code, std::string* replacement,
                         uint8_t* mark);
int FindlongSameChar(const char* text, int mode, int* length);
int FindFracNumLongWord(const char* text, int* length);
int IsChiNumFirstChar(const char* text);
int GetFinalResult(const char* text, const std::string& sense, const SParts& parts,
                   const std::string& matched, std::string* out);
void GetJPStrFromInterResult(const char* text, std::string_view meaning_template, std::string* out,
                             const SParts& parts);

}  // namespace seg::HANSEG_NS
