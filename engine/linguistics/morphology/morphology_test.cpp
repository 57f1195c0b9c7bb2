/*
 * Checks the morphology services by writing their terms out as text and comparing them with
 * expected strings. The Terms helpers run ChangeToBaseForm on a fresh set, either on a given
 * service or on one made by the language factory, and TermText renders what the set holds. The
 * Turkish tests attach small compiled glossaries, because the rules there depend on the glossary's
 * flags and folding. The factories, the tables and the combined service have tests of their own.
 * The last test switches the locale of the whole process and sets it back to C at its end.
 */
#include "engine/linguistics/morphology/morphology.h"

#include "engine/glossary/search/search_test_support.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A compiled Turkish glossary with the given type flags (0x1000: compared
// with case; 0x4000: it holds verbs), installed and attached.
struct STurkishGlossary {
  // Starts from the shared German fixture and overrides what makes it Turkish. Glossaries that are
  // in use together need different file names.
  explicit STurkishGlossary(uint16_t typeFlags, const std::string& name) {
    STVDFixture f = search_test::GermanFixture();
    f.properties[7] = std::string("\x0d", 1);
    // The flags are stored high byte first: 0x4000 becomes the bytes 0x40 and 0x00. The
    // initializer list keeps the zero byte, which a plain C string would lose.
    f.properties[17] = std::string({static_cast<char>(typeFlags >> 8), static_cast<char>(typeFlags & 0xFF)});
    f.properties[26] = std::string("\xa2", 1);
    // Uses the same input type, 162 and 13, as the folding that CTurkishMorphology sets up when no
    // glossary is attached.
    f.fold = [](const std::string& bytes) {
      CSimilarCharactersMatch folding;
      folding.SetInputType(162, 13);
      return folding.FoldBytes(bytes);
    };
    f.terms = {search_test::Term("ev", {"house"})};
    attached = std::make_unique<search_test::SAttached>(search_test::WriteFixture(f, name));
    // A fatal assertion can't be used in a constructor, so a failed attach is recorded here and
    // the test goes on.
    EXPECT_EQ(attached->result, 0);
  }
  // The reference is valid as long as this struct lives, since attached owns the search.
  CGlossarySearch& Search() { return attached->search; }
  std::unique_ptr<search_test::SAttached> attached;
};

// A term as text: "text origin from to mask", origins joined by '+'.
std::string TermText(const CSearchTerm& term) {
  std::ostringstream out;
  for (wchar_t c : term.m_text) {
    if (c < 0x80) {
      out << static_cast<char>(c);
    } else {
      // The stream must return to decimal here, or the origins and positions after it would come
      // out in hex.
      out << "\\u" << std::hex << static_cast<int>(c) << std::dec;
    }
  }
  out << ' ';
  bool first = true;
  for (int32_t origin : term.m_origins.Codes()) {
    out << (first ? "" : "+") << origin;
    first = false;
  }
  out << ' ' << term.m_from << ' ' << term.m_to << " 0x" << std::hex << term.m_posMask;
  return out.str();
}

// Strings come out in the order of the set and not in that of insertion: the cleaned word goes in
// first, yet John is listed before John's. Expected lists have to follow the set's order.
std::vector<std::string> Terms(IMorphology& morphology, const std::wstring& word, int32_t from, int32_t to,
                               CGlossarySearch* search = nullptr, std::wstring* cleaned = nullptr) {
  TVO::BaseString<wchar_t> text(word);
  int32_t click = 0;
  CSearchTermSet terms;
  EXPECT_EQ(morphology.ChangeToBaseForm(text, click, from, to, search, &terms), 0);
  // The word is passed by reference, so text now holds the cleaned form, or the original one when
  // the service works on copies.
  if (cleaned != nullptr) {
    *cleaned = text;
  }
  std::vector<std::string> out;
  for (const CSearchTerm& term : terms) {
    out.push_back(TermText(term));
  }
  return out;
}

// The reported language is ignored here; the factory test checks it.
std::vector<std::string> Terms(int32_t language, const std::wstring& word, int32_t from, int32_t to,
                               CGlossarySearch* search = nullptr) {
  int32_t reported = 0;
  std::unique_ptr<IMorphology> morphology(CreateMorphologicalServiceForLanguage(language, reported));
  return Terms(*morphology, word, from, to, search);
}

using Strings = std::vector<std::string>;

TEST(StandardBaseForm, StripsMarksAroundTheWordAndStandardisesApostrophes) {
  struct SCase {
    const char* what;
    std::wstring word;
    int32_t from;
    int32_t to;
    std::wstring cleaned;
    Strings terms;
  };
  // Positions are inclusive, so an empty word at 0 has to = -1. The case with the stripped
  // quotation mark covers a protecting letter that is the first character kept, where exactly two
  // characters remain.
  const SCase cases[] = {
      {"quoted exclamation", L"\"Hello!\"", 3, 10, L"Hello", {"Hello -999 4 8 0x0"}},
      {"inverted question mark only at the start", L"\u00BFQu\u00E9?", 0, 4, L"Qu\u00E9", {"Qu\\ue9 -999 1 3 0x0"}},
      {"inverted marks are not stripped at the end", L"no\u00A1", 0, 2, L"no\u00A1", {"no\\ua1 -999 0 2 0x0"}},
      {"curly apostrophe becomes straight", L"don\u2019t", 0, 4, L"don't", {"don't -999 0 4 0x0"}},
      {"inner apostrophes stay", L"rock'n'roll", 0, 10, L"rock'n'roll", {"rock'n'roll -999 0 10 0x0"}},
      {"trailing apostrophe stripped", L"dogs'", 0, 4, L"dogs", {"dogs -999 0 3 0x0"}},
      {"curly quotes inside become straight", L"a\u201Cb\u201Dc", 0, 4, L"a\"b\"c", {"a\"b\"c -999 0 4 0x0"}},
      {"tsadi keeps its apostrophe", L"\u05E7\u05E6'", 0, 2, L"\u05E7\u05E6'", {"\\u5e7\\u5e6' -999 0 2 0x0"}},
      {"also after a stripped quotation mark", L"\"\u05E6'", 0, 2, L"\u05E6'", {"\\u5e6' -999 1 2 0x0"}},
      {"marks only: word kept, from moved past", L"!!", 5, 6, L"!!", {"!! -999 7 6 0x0"}},
      {"empty word", L"", 0, -1, L"", {" -999 0 -1 0x0"}},
  };
  // This service adds no rules, so the one term in each case comes from the standard cleaning
  // alone.
  CStandardMorphology morphology;
  for (const SCase& c : cases) {
    std::wstring cleaned;
    EXPECT_EQ(Terms(morphology, c.word, c.from, c.to, nullptr, &cleaned), c.terms) << c.what;
    EXPECT_EQ(cleaned, c.cleaned) << c.what;
  }
}

TEST(LanguageMorphologies, AddTheirBaseFormsAfterTheCleanedWord) {
  struct SCase {
    int32_t language;
    std::wstring word;
    Strings terms;
  };
  // Some cases show cleaning and rules together. From l' the apostrophe is stripped first, so the
  // prefix no longer matches and just l remains; from 's the s is left at 11, too short for the
  // possessive rule.
  const SCase cases[] = {
      {0, L"John's", {"John 0 10 13 0x21", "John's -999 10 15 0x0"}},
      {0, L"it's", {"it 0 10 11 0x21", "it's -999 10 13 0x0"}},
      {0, L"'s", {"s -999 11 11 0x0"}},
      {0, L"BOSS'S", {"BOSS 0 10 13 0x21", "BOSS'S -999 10 15 0x0"}},
      {6, L"Anna's", {"Anna 6 10 13 0x0", "Anna's -999 10 15 0x0"}},
      {4, L"auto's", {"auto 4 10 13 0x0", "auto's -999 10 15 0x0"}},
      {4, L"huis", {"hui 4 10 12 0x1", "huis -999 10 13 0x0"}},
      {1, L"l'homme", {"homme 1 12 16 0x1", "l'homme -999 10 16 0x0"}},
      {1, L"L'Homme", {"Homme 1 12 16 0x1", "L'Homme -999 10 16 0x0"}},
      {1, L"quoiqu'il", {"il 1 17 18 0x27", "quoiqu'il -999 10 18 0x0"}},
      {1, L"l'", {"l -999 10 10 0x0"}},
      {2, L"dell'acqua", {"acqua 2 15 19 0x27", "dell'acqua -999 10 19 0x0"}},
      {3, L"d'Artagnan", {"Artagnan 3 12 19 0x0", "d'Artagnan -999 10 19 0x0"}},
      {3, L"ab'c", {"ab'c -999 10 13 0x0", "c 3 13 13 0x0"}},
      {5, L"d'\u00E1gua", {"d'\\ue1gua -999 10 15 0x0", "\\ue1gua 5 12 15 0x0"}},
      {5, L"n'um", {"n'um -999 10 13 0x0", "naum 5 10 13 0x0", "neum 5 10 13 0x0", "nium 5 10 13 0x0",
                    "noum 5 10 13 0x0", "nuum 5 10 13 0x0"}},
      {7, L"\u0441\u043B\u043E\u0432\u0430", {"\\u441\\u43b\\u43e\\u432\\u430 -999 10 14 0x0"}},
  };
  for (const SCase& c : cases) {
    // The last position is inclusive: a word of six characters starting at 10 ends at 15.
    const auto to = static_cast<int32_t>(10 + c.word.size() - 1);
    EXPECT_EQ(Terms(c.language, c.word, 10, to), c.terms) << c.language;
  }
}

TEST(LanguageMorphologies, SpanishIgnoresAFinalApostrophe) {
  // The cleaned word never ends in an apostrophe, but the rules are also
  // reached directly.
  CSpanishMorphology spanish;
  CGlossarySearch search;
  CSearchTermSet terms;
  // The apostrophe has index 3, the last one, and the loop stops after index 2, so no empty rest
  // is inserted.
  spanish.ApplyLinguisticCleanup(TVO::BaseString<wchar_t>(L"abc'"), 0, 3, &terms, search);
  EXPECT_TRUE(terms.empty());
}

// Three glossaries cover the two ways of comparing endings and the flag that gives verb forms
// their mask. All of them stay alive through the test because the cases point at their searches.
TEST(TurkishMorphology, FindsNamesVerbsAndCaseEndings) {
  STurkishGlossary caseSensitiveGlossary(0x1000, "turkish_case.tvd");
  STurkishGlossary foldedGlossary(0, "turkish_folded.tvd");
  STurkishGlossary flaggedGlossary(0x4000, "turkish_verbs.tvd");
  // The cases mean nothing unless the flags took effect, so these checks stop the test early. The
  // third makes sure that the glossary's own folding is used and not the fallback.
  ASSERT_TRUE(caseSensitiveGlossary.Search().IsCaseSensitive());
  ASSERT_FALSE(foldedGlossary.Search().IsCaseSensitive());
  ASSERT_NE(foldedGlossary.Search().GetSourceSimilarCharactersMatch(), nullptr);
  CGlossarySearch& caseSensitive = caseSensitiveGlossary.Search();
  CGlossarySearch& folded = foldedGlossary.Search();
  CGlossarySearch& flagged = flaggedGlossary.Search();
  struct SCase {
    const char* what;
    std::wstring word;
    CGlossarySearch* search;
    Strings expected;  // terms that must be present
    size_t count;
  };
  // A count includes the cleaned word, and 0 means that the number is not checked. The same verb
  // gives 6 terms when compared with case and 9 through the folding, where more endings match. The
  // capital case shows that stems keep their written form while the added suffix is lower case.
  const SCase cases[] = {
      {"name before apostrophe", L"\u0130stanbul'da", &folded, {"\\u130stanbul 13 10 17 0x0"}, 2},
      {"verb endings, case-sensitive glossary", L"geliyordunuz", &caseSensitive,
       {"gelemek 13 10 21 0x0", "gelmek 13 10 21 0x0", "gelimak 13 10 21 0x0", "gelimek 13 10 21 0x0",
        "geliyomak 13 10 21 0x0"},
       6},
      {"verb endings through the folding", L"GEL\u0130YORDUNUZ", &folded,
       {"GELemek 13 10 21 0x0", "GELmek 13 10 21 0x0", "GEL\\u130mak 13 10 21 0x0", "GEL\\u130YOmak 13 10 21 0x0"},
       9},
      {"verb mask from the glossary's flags", L"geliyordunuz", &flagged, {"gelmek 13 10 21 0x4"}, 9},
      {"copula", L"\u00F6\u011Fretmendir", &caseSensitive, {"\\uf6\\u11fretmen 13 10 17 0x6"}, 0},
      {"instrumental", L"evle", &caseSensitive, {"ev 13 10 11 0x1"}, 0},
  };
  for (const SCase& c : cases) {
    const auto to = static_cast<int32_t>(10 + c.word.size() - 1);
    const Strings got = Terms(13, c.word, 10, to, c.search);
    for (const std::string& want : c.expected) {
      // A missing term prints the whole list, as the cases name just some of the terms.
      EXPECT_NE(std::find(got.begin(), got.end(), want), got.end()) << c.what << ": " << want << " in "
                                                                      << ::testing::PrintToString(got);
    }
    if (c.count != 0) {
      EXPECT_EQ(got.size(), c.count) << c.what << ": " << ::testing::PrintToString(got);
    }
  }
}

// Compares a prefix row without the flag against one with it, on the same stem, so that the
// additional terms can be put down to the flag.
TEST(ArabicMorphology, FlaggedRowsRestoreTheArticle) {
  const std::wstring stem = L"\u062F\u0631\u0633";  // a stem no prefix row reaches into
  // Unflagged: the conjunction wa (row 108) gives the bare rest only.
  Strings bare = Terms(15, L"\u0648" + stem, 10, 13);
  // The two terms are the cleaned word and the rest after one letter; a restored article would
  // raise the count.
  EXPECT_EQ(bare.size(), 2u) << ::testing::PrintToString(bare);
  // Flagged: wa-li-l (row 133) gives the bare rest and the rest behind each
  // special prefix; the shorter rows wa and wal add their own rests.
  Strings flagged = Terms(15, L"\u0648\u0644\u0644" + stem, 10, 15);
  // Builds the same unpadded hex text as TermText and accepts a term that starts with it. The
  // space at the front of rest makes sure that the whole text matched and not just its beginning.
  auto has = [&](const std::wstring& text, const std::string& rest) {
    std::ostringstream want;
    for (wchar_t c : text) {
      want << "\\u" << std::hex << static_cast<int>(c);
    }
    for (const std::string& t : flagged) {
      if (t.rfind(want.str() + rest, 0) == 0) {
        return true;
      }
    }
    return false;
  };
  // The prefix has three letters, so all three forms begin at 10 + 3 = 13, including those whose
  // text is longer than the three characters from 13 to 15.
  EXPECT_TRUE(has(stem, " 15 13 15 0x2b"));
  EXPECT_TRUE(has(L"\u0627\u0644" + stem, " 15 13 15 0x2b"));
  EXPECT_TRUE(has(L"\u0627\u0644\u0644" + stem, " 15 13 15 0x2b"));
  // Lam and the stem came first from the shorter row wa-l, which keeps it.
  EXPECT_TRUE(has(L"\u0644" + stem, " 15 12 15 0xaf"));
}

TEST(MorphologyTables, HaveTheirRowsAndFoldedForms) {
  // Rows 6 and 21 are the last ones of their tables, so a lost or shifted row shows up here.
  EXPECT_EQ(std::wstring(s_FrenchPrefixes[6].prefix), L"quoiqu'");
  EXPECT_EQ(std::wstring(s_ItalianPrefixes[21].prefix), L"qualcos'");
  int byLength[14] = {};
  for (const STurkishConjugationRuleEntry& row : g_vtcreTurkishConjugations) {
    // Besides checking the stored length, this keeps the index below in range: written has room
    // for 14 characters with its terminator, so a length is at most 13.
    ASSERT_EQ(static_cast<size_t>(row.length), std::wcslen(row.written));
    ++byLength[row.length];
  }
  // The counts add up to 913, the size of the conjugation table.
  const int expected[14] = {0, 0, 0, 10, 51, 140, 172, 172, 171, 86, 72, 27, 6, 6};
  for (int length = 0; length < 14; ++length) {
    EXPECT_EQ(byLength[length], expected[length]) << length;
  }
  int flagged = 0;
  for (const SWordPrefixCompareSpecial& row : s_ArabicPrefixes) {
    flagged += row.reprefix;
  }
  // Summing the flags counts rows as long as each flag is 0 or 1; the total is 140 of the 312
  // rows.
  EXPECT_EQ(flagged, 8 + 8 + 12 + 32 + 32 + 16 + 32);
}

// The Russian service adds no rules either but is a class of its own, so index 7 must not count as
// standard. Index 9 is the one case that reports a different language, 10.
TEST(MorphologyFactories, ChooseTheServiceAndTheReportedLanguage) {
  struct SCase {
    int32_t language;
    int32_t reported;
    bool standard;
  };
  const SCase cases[] = {
      {0, 0, false},  {1, 1, false},  {2, 2, false},  {3, 3, false},  {4, 4, false},   {5, 5, false},
      {6, 6, false},  {7, 7, false},  {13, 13, false}, {15, 15, false}, {11, -1, true}, {17, -1, true},
      {-3, -1, true}, {14, 14, false},
      {8, 8, false},  {9, 10, false}, {10, 10, false}, {12, 12, false},
  };
  for (const SCase& c : cases) {
    // Starting from 99, a value that no case expects, shows whether the factory writes the result
    // at all.
    int32_t reported = 99;
    std::unique_ptr<IMorphology> service(CreateMorphologicalServiceForLanguage(c.language, reported));
    EXPECT_EQ(reported, c.reported) << c.language;
    EXPECT_EQ(dynamic_cast<CStandardMorphology*>(service.get()) != nullptr, c.standard) << c.language;
  }
}

// Tells the two fallbacks apart: too many languages give a bare standard service, while none at
// all gives a combined service with the standard one inside.
TEST(MorphologyFactories, ServiceForTextFollowsTheDetectedLanguages) {
  CTextLanguageDetection detection;
  struct SCase {
    const char* what;
    std::wstring text;
    int services;  // 0: a plain standard service
  };
  // Cyrillic gives one service although several languages may be detected, because those that
  // report -1 are dropped.
  const SCase cases[] = {
      {"both Chinese give one service", L"中文字", 1},
      {"no detectable language", L"12 34", 1},
      {"Latin script, many languages", L"word", 0},
      {"Cyrillic: Russian and its neighbours", L"слово", 1},
  };
  for (const SCase& c : cases) {
    IntSet languages;
    std::unique_ptr<IMorphology> service(
        CreateMorphologicalServiceForText(TVO::BaseString<wchar_t>(c.text), &detection, languages));
    auto* combined = dynamic_cast<CMultipleMorphologiesService*>(service.get());
    if (c.services == 0) {
      EXPECT_NE(dynamic_cast<CStandardMorphology*>(service.get()), nullptr) << c.what;
      EXPECT_GE(languages.size(), 6u) << c.what;
      continue;
    }
    // The pointer is used on the next line, so a failed cast has to end the test here.
    ASSERT_NE(combined, nullptr) << c.what;
    EXPECT_EQ(combined->GetServiceCount(), static_cast<size_t>(c.services)) << c.what;
  }
  // Looks inside the combined service for a text without a detectable language; a count of 1 alone
  // would not show which service it holds.
  IntSet none;
  std::unique_ptr<IMorphology> empty(CreateMorphologicalServiceForText(TVO::BaseString<wchar_t>(L"12"), &detection, none));
  auto* combined = dynamic_cast<CMultipleMorphologiesService*>(empty.get());
  ASSERT_NE(combined, nullptr);
  EXPECT_NE(dynamic_cast<const CStandardMorphology*>(combined->GetService(0)), nullptr);
  EXPECT_TRUE(none.empty());
}

// English and German both derive Anna from Anna's, with origin 0 and mask 0x21 or origin 6 and
// mask 0. English was added first, and its values are the ones expected.
TEST(MultipleMorphologies, EarlierServicesWinOnEqualForms) {
  CMultipleMorphologiesService combined;
  // Without services the apostrophe stays and from is still 0, since no cleaning has taken place.
  EXPECT_EQ(Terms(combined, L"'x", 0, 1), Strings{"'x -999 0 1 0x0"});  // no services: the word as it is
  combined.AddMorphologicalService(new CEnglishMorphology());
  combined.AddMorphologicalService(new CGermanMorphology());
  std::wstring cleaned;
  EXPECT_EQ(Terms(combined, L"\"Anna's\"", 0, 7, nullptr, &cleaned),
            (Strings{"Anna 0 1 4 0x21", "Anna's -999 1 6 0x0"}));
  EXPECT_EQ(cleaned, L"\"Anna's\"");  // the caller's word stays as given
}

TEST(MorphologyCase, ResultsDoNotDependOnTheLocale) {
  // The build compiles a Turkish locale, whose C library lower-cases I to
  // dotless i, and points LOCPATH at it.
  const bool turkishBuilt = std::getenv("LOCPATH") != nullptr;
  CTextLanguageDetection detection;
  // The path is relative, so the test has to run from a directory that contains data.
  ASSERT_TRUE(detection.InitCommonWordsForLanguageMap(L"data/common_words.txt", L" "));
  Strings first;
  for (const char* locale : {"C", "tr_TR.UTF-8", "C.UTF-8"}) {
    // A locale that is not installed returns null and leaves the current one in force, so that
    // pass just repeats the one before. The Turkish one is mandatory only if LOCPATH is set.
    const bool set = std::setlocale(LC_ALL, locale) != nullptr;
    if (std::string(locale) == "tr_TR.UTF-8" && turkishBuilt) {
      ASSERT_TRUE(set);
    }
    Strings got = Terms(0, L"JOHN'S", 0, 5);
    for (const Strings& more : {Terms(4, L"HUIS", 0, 3), Terms(1, L"QUOIQU'IL", 0, 8), Terms(2, L"DELL'ISOLA", 0, 9)}) {
      got.insert(got.end(), more.begin(), more.end());
    }
    IntSet languages;
    detection.FindTextLanguages(TVO::BaseString<wchar_t>(L"IT IS THIS"), languages);
    got.push_back(::testing::PrintToString(languages));
    // The pass under C comes first and becomes the reference for the others.
    if (first.empty()) {
      first = got;
    }
    EXPECT_EQ(got, first) << locale;
  }
  // The locale belongs to the whole process, so it is reset before the final comparison.
  std::setlocale(LC_ALL, "C");
  // Comparing with fixed strings as well catches a result that is the same in all locales but
  // wrong. The last entry is the set of detected languages, which holds just index 0.
  EXPECT_EQ(first, (Strings{"JOHN 0 0 3 0x21", "JOHN'S -999 0 5 0x0", "HUI 4 0 2 0x1", "HUIS -999 0 3 0x0",
                            "IL 1 7 8 0x27", "QUOIQU'IL -999 0 8 0x0", "DELL'ISOLA -999 0 9 0x0",
                            "ISOLA 2 5 9 0x27", "{ 0 }"}));
}

}  // namespace
