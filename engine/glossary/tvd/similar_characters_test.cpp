#include "engine/glossary/tvd/similar_characters.h"

#include <gtest/gtest.h>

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

}  // namespace
