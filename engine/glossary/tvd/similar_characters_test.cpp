#include "engine/glossary/tvd/similar_characters.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Objects of one input type fold through one set of tables; changing one
// of them through a single setter must leave every other one as it was.
TEST(SimilarCharactersTables, SingleSettersChangeOnlyTheirOwnObject) {
  CSimilarCharactersMatch german;
  german.SetInputType(0, 6);
  CSimilarCharactersMatch other;
  other.SetInputType(0, 6);
  CSimilarCharactersMatch copy = german;
  ASSERT_EQ(german.FoldBytes("Strasse"), "STRA\xDF" "E");

  // Greek upper half: the 8-bit folding of 0xE1 changes for this object only.
  german.SetCharactersSwitch(161);
  EXPECT_EQ(german.FoldBytes("\xE1"), "\xC1");
  EXPECT_EQ(other.FoldBytes("\xE1"), "A");
  EXPECT_EQ(copy.FoldBytes("\xE1"), "A");
  // The German keys stay with the changed object too.
  EXPECT_EQ(german.FoldBytes("Strasse"), "STRA\xDF" "E");

  // The UTF-8 list added on top of the Spanish keys.
  CSimilarCharactersMatch spanish;
  spanish.SetInputType(0, 3);
  const size_t spanishCount = spanish.GetByteReplacementCount();
  spanish.SetTranslationMapForMultibyteCharsets(253);
  EXPECT_EQ(spanish.GetByteReplacementCount(),
            spanishCount + CSimilarCharactersMatch::Utf8Replacements().size());
  CSimilarCharactersMatch plainSpanish;
  plainSpanish.SetInputType(0, 3);
  EXPECT_EQ(plainSpanish.GetByteReplacementCount(), spanishCount);

  // SetInputType drops what the single setters did.
  german.SetInputType(0, 6);
  EXPECT_EQ(german.FoldBytes("\xE1"), "A");
  // A new object folds with the plain tables.
  CSimilarCharactersMatch plain;
  EXPECT_EQ(plain.GetByteReplacementCount(), 0u);
  EXPECT_EQ(plain.FoldBytes("Strasse"), "STRASSE");
}

// Comparing character by character answers as folding the whole text and
// comparing: over German keys ("ss" folds with what follows), Hebrew points
// (dropped), Greek and Cyrillic (replacement blocks), for texts equal to
// the target, one character off, and of other lengths.
TEST(SimilarCharactersCompare, AnswersAsTheWholeFoldingOrLeavesItToIt) {
  const wchar_t alphabet[] = {L'a', L's', L'S', L'e', L'z', L'0', L' ', L'-', L'\xDF', L'\xE4', L'\xC9', L'\xFF',
                              L'\x5D0', L'\x5D1', L'\x5B0', L'\x5BC', L'\x5EA', L'\x3B1', L'\x3AC', L'\x391',
                              L'\x430', L'\x401', L'\x451', L'\x2019', L'\x640', L'\x64B', L'\x4E2D'};
  std::mt19937 random(7);
  int decided = 0;
  for (const int language : {0, 6, 3, 14}) {
    CSimilarCharactersMatch folding;
    folding.SetInputType(0, language);
    for (int round = 0; round < 3000; ++round) {
      TVO::BaseString<wchar_t> text;
      const size_t length = random() % 7;
      for (size_t k = 0; k < length; ++k) text += alphabet[random() % std::size(alphabet)];
      TVO::BaseString<wchar_t> other = text;
      const unsigned change = random() % 4;
      if (change == 1 && !other.empty()) other[random() % other.size()] = alphabet[random() % std::size(alphabet)];
      if (change == 2) other += alphabet[random() % std::size(alphabet)];
      if (change == 3 && !other.empty()) other.pop_back();
      TVO::BaseString<wchar_t> target;
      folding.TranslateSimilarCharacters(other, target);
      TVO::BaseString<wchar_t> folded;
      folding.TranslateSimilarCharacters(text, folded);
      const auto answer = folding.CompareFolded(text.data(), text.size(), target);
      if (answer == CSimilarCharactersMatch::kFoldedUndecided) continue;
      ++decided;
      EXPECT_EQ(answer == CSimilarCharactersMatch::kFoldedEqual, folded == target)
          << language << " " << round << " length " << text.size();
    }
  }
  EXPECT_GT(decided, 6000);
}

}  // namespace
