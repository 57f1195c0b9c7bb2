#pragma once
// The constant tables of the Hebrew analyser, in its letter form (code page
// 1255 letters less 0x60). hebrew_tables.cpp is generated from
// tools/morphology_tables/hebrew.md by make_hebrew_tables.py, which checks
// every count below.

#include <cstdint>

namespace HebrewTables {

// The number of each byte (letters 0 to 26, marks 27 to 31, others 0).
extern const uint8_t kLetterNumbers[256];

// Particle letters split off the front of a word: for each letter of the
// row whether a noun may follow the split after it and the verb classes
// that may; splits is how many of the letters give a split.
struct SParticleRow {
  uint8_t letters[4];
  uint8_t length;
  uint8_t nounLegal[4];
  uint8_t verbMask[4];
  uint8_t splits;
};
inline constexpr int kParticleRowCount = 23;
extern const SParticleRow kParticleRows[kParticleRowCount];

// The noun suffix codes that may follow the article, with the masks tested
// against feature words 1 to 3.
struct SArticleSuffix {
  int code;
  uint32_t masks[3];
};
inline constexpr int kArticleSuffixCount = 16;
extern const SArticleSuffix kArticleSuffixes[kArticleSuffixCount];

// Noun suffixes by code (1 to 99, 100 no suffix; 0 unused): the letters in
// regular form and the masks tested against feature words 1 to 3.
struct SNounSuffix {
  uint8_t letters[7];
  uint8_t length;
  uint32_t masks[3];
};
inline constexpr int kNoSuffixCode = 100;
inline constexpr int kNounSuffixCodeCount = 101;
extern const SNounSuffix kNounSuffixes[kNounSuffixCodeCount];

// Tense prefix pattern P owns conjugation rows kPrefixPatternStarts[P] up
// to kPrefixPatternStarts[P + 1].
inline constexpr int kPrefixPatternCount = 57;
inline constexpr int kPrefixPatternStartCount = 58;
extern const uint16_t kPrefixPatternStarts[kPrefixPatternStartCount];

struct SConjugation {
  uint32_t body;     // letters between the tense prefix and the suffix
  uint32_t subject;  // subject-suffix classes
  uint32_t object;   // object-suffix classes
  uint32_t root;     // bit i takes letter i of the word into the root
  uint32_t features[4];
  uint32_t verbClass;
};
inline constexpr int kConjugationCount = 439;
extern const SConjugation kConjugations[kConjugationCount];

// A written ending after a slash and the ending it stands for.
struct SSlashEnding {
  uint8_t written[5];
  uint8_t writtenLength;
  uint8_t real[3];
  uint8_t realLength;
};
inline constexpr int kSlashEndingCount = 7;
extern const SSlashEnding kSlashEndings[kSlashEndingCount];

// Confusable letters by letter number, five columns.
inline constexpr int kConfusableRowCount = 32;
inline constexpr int kConfusableColumnCount = 5;
extern const uint8_t kConfusables[kConfusableRowCount][kConfusableColumnCount];

// The letters the addition steps insert, in schedule order.
inline constexpr int kAdditionOrderCount = 26;
extern const uint8_t kAdditionOrder[kAdditionOrderCount];

}  // namespace HebrewTables
