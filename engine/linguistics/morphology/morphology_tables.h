#pragma once
// The constant tables of the language morphologies. They are generated
// from tools/morphology_tables/tables.md by make_tables.py (the output,
// morphology_tables.cpp, is kept in the tree); the array sizes below are the
// row counts the generator checks.

#include <cstdint>

// One row of a prefix table: a prefix of up to 19 characters and the
// part-of-speech mask of the terms it gives.
struct SWordPrefixCompare {
  wchar_t prefix[20];
  int32_t mask;
};

// A prefix row whose flag also asks for the rest of the word behind each
// special prefix (the article restored).
struct SWordPrefixCompareSpecial {
  wchar_t prefix[20];
  int32_t mask;
  uint8_t reprefix;
};

// A case or copula ending: its length, the form the glossary's
// similar-character folding writes, the form as written, and the mask.
struct STurkishWordSuffixEntry {
  int32_t length;
  wchar_t folded[20];
  wchar_t written[20];
  int32_t mask;
};

// A verb ending and the base-form suffixes that replace it (indices into
// g_vwchTurkishVerbsBaseFormSuffixes, ended by the first negative one).
struct STurkishConjugationRuleEntry {
  int32_t length;
  wchar_t folded[14];
  wchar_t written[14];
  int32_t baseSuffixes[3];
};

// A Korean prefix or suffix: its length and its text.
struct SKoreanAffix {
  int32_t length;
  wchar_t text[39];
};

inline constexpr int kFrenchPrefixCount = 7;
inline constexpr int kItalianPrefixCount = 22;
inline constexpr int kTurkishBaseFormSuffixCount = 5;
inline constexpr int kTurkishWordSuffixCount = 18;
inline constexpr int kTurkishConjugationCount = 913;
inline constexpr int kArabicPrefixCount = 312;
inline constexpr int kArabicSpecialPrefixCount = 3;
inline constexpr int kJapaneseVerbAuxiliaryCount = 367;
inline constexpr int kJapaneseAdjectiveAuxiliaryCount = 95;
inline constexpr int kKoreanPrefixCount = 45;
inline constexpr int kKoreanSuffixCount = 283;

extern const SWordPrefixCompare s_FrenchPrefixes[kFrenchPrefixCount];
extern const SWordPrefixCompare s_ItalianPrefixes[kItalianPrefixCount];
extern const wchar_t g_vwchTurkishVerbsBaseFormSuffixes[kTurkishBaseFormSuffixCount][5];
extern const STurkishWordSuffixEntry g_vwseTurkishWordSuffixes[kTurkishWordSuffixCount];
extern const STurkishConjugationRuleEntry g_vtcreTurkishConjugations[kTurkishConjugationCount];
extern const wchar_t s_SpecialPrefixes[kArabicSpecialPrefixCount][20];
extern const SWordPrefixCompareSpecial s_ArabicPrefixes[kArabicPrefixCount];
// Auxiliary endings of Japanese verbs and adjectives: character 0 holds the
// length, the text follows, zero-terminated.
extern const wchar_t g_wcJapaneseVerbsAux[kJapaneseVerbAuxiliaryCount][40];
extern const wchar_t g_wcJapaneseAdjAux[kJapaneseAdjectiveAuxiliaryCount][40];
// Numeral and determiner prefixes, particle and ending suffixes of Korean nouns.
extern const SKoreanAffix g_wcKoreanNounsPrefixes[kKoreanPrefixCount];
extern const SKoreanAffix g_wcKoreanNounsSuffixes[kKoreanSuffixCount];
