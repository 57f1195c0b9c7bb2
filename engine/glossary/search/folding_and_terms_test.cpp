/*
 * Pins down by fixed examples how text is folded for comparison, as bytes and as wide characters,
 * and how search terms and their origin codes are told apart and intersected. The folding examples
 * go through Fold and FoldWide, which set up a new folding object for each call; one test keeps
 * its object instead, to see what a second SetInputType leaves behind. The term tests need no
 * glossary, and no state passes from one test to another.
 */
#include "engine/glossary/search/search_terms.h"
#include "engine/glossary/search/search_test_support.h"
#include "engine/glossary/tvd/similar_characters.h"

#include <gtest/gtest.h>

using namespace search_test;

namespace {

// The output buffer is as long as the source, which is enough because folding here never lengthens
// the text. The returned count then cuts it: "Strasse" under language 6 goes in with 7 bytes and
// comes out with 6.
std::string Fold(uint8_t charset, int32_t language, const std::string& bytes, bool* unchanged = nullptr) {
  CSimilarCharactersMatch folding;
  folding.SetInputType(charset, language);
  std::string out(bytes.size(), '\0');
  bool same = true;
  const int n = folding.TranslateSimilarCharacters(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                   static_cast<int>(bytes.size()),
                                                   reinterpret_cast<unsigned char*>(out.data()), same);
  out.resize(static_cast<size_t>(n));
  if (unchanged != nullptr) {
    *unchanged = same;
  }
  return out;
}

WString FoldWide(int32_t language, const std::string& utf8) {
  CSimilarCharactersMatch folding;
  folding.SetInputType(0, language);
  WString out;
  folding.TranslateSimilarCharacters(WideFromUtf8(utf8), out);
  return out;
}

TEST(SimilarCharacters, Utf8ListHas241EntriesAndLeavesOutTen) {
  const auto& list = CSimilarCharactersMatch::Utf8Replacements();
  EXPECT_EQ(list.size(), 241u);
  // The list is keyed by UTF-8 bytes, so each excluded wide character is converted before it is
  // looked for.
  for (wchar_t c : CSimilarCharactersMatch::Utf8ListExclusions()) {
    const WString one(std::wstring(1, c));
    const std::string key = Utf8FromWide(one);
    for (const auto& entry : list) {
      EXPECT_NE(entry.first, key) << std::hex << static_cast<int>(c);
    }
    // Each exclusion is a character the wide folding does change.
    EXPECT_NE(FoldWide(-1, key), one) << std::hex << static_cast<int>(c);
  }
  // Every key is two bytes and every replacement shorter or as long.
  for (const auto& [key, replacement] : list) {
    // Two UTF-8 bytes cover U+0080 to U+07FF. Replacements of at most that length keep the result
    // within the size of its source.
    EXPECT_EQ(key.size(), 2u);
    EXPECT_LE(replacement.size(), 2u);
  }
}

TEST(SimilarCharacters, EightBitFolding) {
  struct Case {
    uint8_t charset;
    int32_t language;
    std::string source;
    std::string folded;
  };
  // The expected "STRA\xDF" "E" is split because a hex escape takes in each hex digit after it,
  // and E is one. Under charset 253 the two-byte \xC3\xA9 folds to E, while the three-byte
  // \xE2\x80\x99 passes through. "Shoe" ends in the key "oe" and gives "SHO"; the last letter of
  // "Mao" could only begin that key, so it stays O.
  const Case cases[] = {
      {0, -1, Cp1252("école"), "ECOLE"},
      {0, -1, "Ecole", "ECOLE"},
      {238, -1, "\xA3\xF3\x64\x9F", "LODZ"},  // Łódź in Windows-1250
      {177, -1, "\xF9\xC8\xEC\xE5\xC9\xED", "\xF9\xEC\xE5\xED"},  // points dropped
      {0, 6, "Strasse", "STRA\xDF" "E"},
      {0, 6, Cp1252("Straße"), "STRA\xDF" "E"},
      {0, 6, "Baer", "BAR"},
      // A key at the very end, and one that would run past it.
      {0, 6, "Shoe", "SHO"},
      {0, 6, "Mao", "MAO"},
      {0, 6, Cp1252("Bär"), "BAR"},
      {0, 3, "anillo", "ANLLO"},
      {253, -1, "\xC3\xA9", "E"},
      {253, -1, "\xD6\xB0", ""},
      {253, -1, "\xE2\x80\x99", "\xE2\x80\x99"},
      {161, -1, "\xEA\xF0\xFD\xE1", "\xEA\xF0\xFD\xC1"},
      // A lead byte at the end of the source copies only what is there.
      {128, -1, "ab\x82", "AB\x82"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Fold(c.charset, c.language, c.source), c.folded) << c.source;
  }
  // The flag does not report a change of case: "Straße" becomes capitals and still counts as
  // unchanged, while "Strasse", whose "ss" is replaced by one character, does not.
  bool unchanged = true;
  Fold(0, 6, "Strasse", &unchanged);
  EXPECT_FALSE(unchanged);
  Fold(0, 6, Cp1252("Straße"), &unchanged);
  EXPECT_TRUE(unchanged);
}

// Both spellings of the German word must meet in one folded form. The typographic apostrophe
// becomes a plain one here, unlike in the byte folding for charset 253.
TEST(SimilarCharacters, WideFolding) {
  EXPECT_EQ(FoldWide(6, "straße"), WideFromUtf8("STRAßE"));
  EXPECT_EQ(FoldWide(6, "Strasse"), WideFromUtf8("STRAßE"));
  EXPECT_EQ(FoldWide(6, "Ελλάδα"), WideFromUtf8("ΕΛΛΑΔΑ"));
  EXPECT_EQ(FoldWide(-1, "كِتَاب"), WideFromUtf8("كتاب"));
  EXPECT_EQ(FoldWide(-1, "it’s"), WideFromUtf8("IT'S"));
}

// Keys of an earlier language must not pile up or linger. A repeated call gives the same key
// lengths, and after a switch from 6 to 3 "Strasse" keeps its double S.
TEST(SimilarCharacters, SetInputTypeStartsAfresh) {
  CSimilarCharactersMatch once;
  once.SetInputType(0, 6);
  CSimilarCharactersMatch twice;
  twice.SetInputType(0, 6);
  twice.SetInputType(0, 6);
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(once.GetKeyLength(static_cast<unsigned char>(b)), twice.GetKeyLength(static_cast<unsigned char>(b)));
  }
  twice.SetInputType(0, 3);
  EXPECT_EQ(twice.FoldBytes("Strasse"), "STRASSE");
  twice.SetInputType(0, 2);
  for (int b = 0; b < 256; ++b) {
    // A length of 1 for each byte means that no longer key starts with it, so language 2 has no
    // replacements left over from language 3.
    EXPECT_EQ(twice.GetKeyLength(static_cast<unsigned char>(b)), 1);
  }
  EXPECT_EQ(twice.GetByteReplacementCount(), 0u);
}

TEST(SimilarCharacters, CompareIgnoreCaseBasic) {
  CSimilarCharactersMatch folding;
  EXPECT_EQ(folding.StringCompareIgnoreCaseBasic("abc", "ABC"), 0);
  EXPECT_LT(folding.StringCompareIgnoreCaseBasic("ab", "abc"), 0);
}

TEST(SearchTerms, SetKeepsFirstTermPerText) {
  CSearchTermSet set;
  // Text is compared with its case, so "Ab" and "ab" are two entries. The third insert differs
  // from the second in its first argument and its positions only, and is dropped: the kept entry
  // still starts at 3, not 7.
  set.insert(CSearchTerm(0, WString(L"Ab"), 1, 2, 0));
  set.insert(CSearchTerm(0, WString(L"ab"), 3, 4, 0));
  set.insert(CSearchTerm(5, WString(L"ab"), 7, 8, 0));
  ASSERT_EQ(set.size(), 2u);
  EXPECT_EQ(set.begin()->m_text, L"Ab");
  EXPECT_EQ(std::next(set.begin())->m_from, 3);
  const CSearchTerm bare(-999, L"x", 1);
  EXPECT_EQ(bare.m_from, 0);
  EXPECT_EQ(bare.m_posMask, 0);
  EXPECT_EQ(bare.m_wordRecordOffset, 0xFFFFFFFFu);
  EXPECT_EQ(bare.m_origins.size(), 1u);
}

CSearchOrigins Origins(std::initializer_list<int32_t> codes) {
  CSearchOrigins o;
  for (int32_t c : codes) {
    o.AddOrigin(c);
  }
  return o;
}

TEST(SearchTerms, OriginsWildcardsAndIntersection) {
  // Negative codes can stand for groups of plain ones: -999 covers 0 and 68 but not -995, and -994
  // covers 9 but not 8. It works one way only, as a plain 5 does not contain -999.
  EXPECT_TRUE(Origins({-999}).Contains(0));
  EXPECT_TRUE(Origins({-999}).Contains(68));
  EXPECT_FALSE(Origins({-999}).Contains(-995));
  EXPECT_TRUE(Origins({-994}).Contains(9));
  EXPECT_FALSE(Origins({-994}).Contains(8));
  EXPECT_FALSE(Origins({5}).Contains(-999));
  struct Case {
    CSearchOrigins self;
    CSearchOrigins other;
    bool result;
    CSearchOrigins after;
  };
  // A wildcard on the other side keeps the plain codes, and one on the own side is narrowed to
  // what the other names. Both failing cases answer false, but only a non-empty other side empties
  // the object.
  const Case cases[] = {
      {Origins({3, 5}), Origins({-999}), true, Origins({3, 5})},
      {Origins({3, -999}), Origins({3}), true, Origins({3})},
      {Origins({4}), Origins({3}), false, Origins({})},
      {Origins({4}), Origins({}), false, Origins({4})},
  };
  for (const Case& c : cases) {
    // IntersectWith changes its object, so it runs on a copy of the case.
    CSearchOrigins self = c.self;
    EXPECT_EQ(self.IntersectWith(c.other), c.result);
    EXPECT_EQ(self, c.after);
  }
  EXPECT_TRUE(Origins({-997}).IsFoundAsSubstring());
  // One substring code among others is enough.
  EXPECT_TRUE(Origins({0, -998}).IsFoundAsSubstring());
  EXPECT_FALSE(Origins({-999}).IsFoundAsSubstring());
}

}  // namespace
