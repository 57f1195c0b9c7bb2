#pragma once

// Writers of the English build's two dictionaries, for the tool that makes
// them at build time and for tests. Both hold ASCII letters only.
//
// The word dictionary: a header of 32 little-endian 32-bit words (word 1:
// the offset of the word area; word L for L = 2 to 26: where the words of
// length L start inside the word area, word L + 1 where they end; the
// groups above 25 letters are empty), then the words without terminators,
// each length group in folded (A-Z to a-z) order, one entry per folded word.
//
// The spell dictionary: a header H of 30 words; the word area at byte
// 120 + H[1], the words of length L from 120 + H[L - 1] to 120 + H[L],
// in folded order with a small-letter word before its capitalised twin;
// at 120 + H[29] a first-index table of 30 words (F[L - 1]: the number of
// the first word of length L) and then one 16-bit attribute word per word.

#include <cstdint>
#include <string>
#include <vector>

struct SEnglishDictStats {
  size_t kept = 0;
  size_t rejected = 0;    // not letters only, or a length outside 2 to 25
  size_t duplicates = 0;  // merged with an earlier spelling
};

std::vector<uint8_t> BuildEnglishWordImage(const std::vector<std::string>& words, SEnglishDictStats* stats);

struct SSpellEntry {
  std::string word;
  uint16_t attributes = 0;
};

// Attribute word of a hunspell affix flag string: S gives 1, D and G 4, R
// and T 2, and every entry has 8, so that no attribute word is 0.
uint16_t SpellAttributes(const std::string& flags);
// Entries of hunspell .dic lines ("word/FLAGS"; the count line and words
// with other characters than letters are skipped).
std::vector<SSpellEntry> SpellEntriesFromHunspell(const std::vector<std::string>& lines);
// Entries of a plain word list, one word a line: the attribute word 8, so
// that a listed word is found as it is spelled and admits no ending (a list
// names its inflected forms itself). Lines with other characters than
// letters are skipped.
std::vector<SSpellEntry> SpellEntriesFromList(const std::vector<std::string>& lines);
std::vector<uint8_t> BuildSpellImage(const std::vector<SSpellEntry>& entries, SEnglishDictStats* stats);
