#include "engine/linguistics/morphology/cjk_morphology.h"

#include "engine/glossary/search/search_test_support.h"
#include "engine/linguistics/morphology/lexical_parser.h"
#include "engine/linguistics/morphology/morphology_tables.h"
#include "engine/linguistics/morphology/testing/words_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;
using WString = TVO::BaseString<wchar_t>;

// A compiled glossary of the language and charset (letter) holding the
// words, installed and attached.
struct SCjkGlossary {
  SCjkGlossary(uint8_t language, char charsetLetter, const std::vector<SFixtureWord>& words, const std::string& name)
      : attached(std::make_unique<search_test::SAttached>(
            search_test::WriteFixture(MakeWordsFixture(language, charsetLetter, words, "test!cjk!" + name), name))) {
    EXPECT_EQ(attached->result, 0);
  }
  CGlossarySearch& Search() { return attached->search; }
  std::unique_ptr<search_test::SAttached> attached;
};

// "text from to mask origins", mask in hexadecimal.
std::string Describe(const CSearchTerm& term) {
  std::string origins;
  for (int32_t origin : term.m_origins.Codes()) {
    origins += (origins.empty() ? "" : "+") + std::to_string(origin);
  }
  char mask[16];
  std::snprintf(mask, sizeof mask, "%X", static_cast<unsigned>(term.m_posMask));
  return Utf8FromWide(term.m_text) + " " + std::to_string(term.m_from) + " " + std::to_string(term.m_to) + " " + mask +
         " " + origins;
}

struct SOutcome {
  int result = 0;
  int32_t click = 0;
  std::string word;
  Strings terms;
};

SOutcome Segment(IMorphology& morphology, const std::string& utf8, int32_t click, int32_t from,
             CGlossarySearch* search) {
  WString word = WideFromUtf8(utf8);
  CSearchTermSet terms;
  SOutcome out;
  out.click = click;
  out.result = morphology.ChangeToBaseForm(word, out.click, from, from + static_cast<int32_t>(word.size()) - 1,
                                           search, &terms);
  out.word = Utf8FromWide(word);
  for (const CSearchTerm& term : terms) {
    out.terms.push_back(Describe(term));
  }
  return out;
}

}  // namespace

TEST(CjkMorphology, FactoryGivesTheLanguagesTheirServices) {
  int32_t reported = -2;
  std::unique_ptr<IMorphology> japanese(CreateMorphologicalServiceForLanguage(8, reported));
  EXPECT_NE(dynamic_cast<CJapaneseMorphology*>(japanese.get()), nullptr);
  EXPECT_EQ(reported, 8);
  for (int32_t language : {9, 10}) {
    std::unique_ptr<IMorphology> chinese(CreateMorphologicalServiceForLanguage(language, reported));
    EXPECT_NE(dynamic_cast<CChineseMorphology*>(chinese.get()), nullptr);
    EXPECT_EQ(reported, 10);
  }
  std::unique_ptr<IMorphology> korean(CreateMorphologicalServiceForLanguage(12, reported));
  EXPECT_NE(dynamic_cast<CKoreanMorphology*>(korean.get()), nullptr);
  EXPECT_EQ(reported, 12);
}

// Every glossary word that starts at or before the click and covers it; a
// word ending before the click is not one.
TEST(ChineseMorphology, SegmentsAtTheClick) {
  SCjkGlossary g(10, 'G', {{"中华"}, {"中华人民共和国"}, {"人民"}, {"人民共和国"}}, "zh.tvd");
  CChineseMorphology chinese;
  struct Case {
    int32_t click;
    int32_t from;
    int result;
    Strings terms;
  };
  const Case cases[] = {
      {2, 0, 0, {"中华人民共和国 0 6 0 -994", "人民 2 3 0 -994", "人民共和国 2 6 0 -994"}},
      {2, 10, 0, {"中华人民共和国 10 16 0 -994", "人民 12 13 0 -994", "人民共和国 12 16 0 -994"}},
      {0, 0, 0, {"中华 0 1 0 -994", "中华人民共和国 0 6 0 -994"}},
      {6, 0, 0, {"中华人民共和国 0 6 0 -994", "人民共和国 2 6 0 -994"}},
      // The whole text: one term, nothing looked up.
      {-1, 4, 0, {"中华人民共和国 4 10 0 -994"}},
      {7, 0, kInvalidClickPointCode, {}},
  };
  for (const Case& c : cases) {
    const SOutcome out = Segment(chinese, "中华人民共和国", c.click, c.from, &g.Search());
    EXPECT_EQ(out.result, c.result) << c.click;
    EXPECT_EQ(out.terms, c.terms) << c.click;
  }
}

TEST(JapaneseMorphology, CanonicalFormAndIndexMap) {
  struct Case {
    const char* word;
    int32_t click;
    const char* canonical;
    int32_t canonicalClick;
    std::vector<int32_t> map;
  };
  const Case cases[] = {
      {"ｶﾞｲﾄﾞ", 4, "ガイド", 2, {0, 2, 3, 5}},
      // A click on a consumed sound mark lands on the combined character.
      {"ｶﾞｲﾄﾞ", 1, "ガイド", 0, {0, 2, 3, 5}},
      {"ｶﾞｲﾄﾞ", 2, "ガイド", 1, {0, 2, 3, 5}},
      {"ﾊﾟﾝ", 2, "パン", 1, {0, 2, 3}},
      {"ＡＢＣ", 1, "ABC", 1, {0, 1, 2, 3}},
      // A sound mark with no letter before it is not converted.
      {"ﾞｱ", 1, "ﾞア", 1, {0, 1, 2}},
      {"ｶ", 0, "カ", 0, {0, 1}},
      {"", 0, "", 0, {0}},
  };
  for (const Case& c : cases) {
    WString word = WideFromUtf8(c.word);
    int32_t click = c.click;
    std::vector<int32_t> map(word.size() + 1, -7);
    EXPECT_EQ(CJapaneseMorphology::GetCanonicalForm(word, click, map.data()), 0);
    EXPECT_EQ(Utf8FromWide(word), c.canonical) << c.word;
    EXPECT_EQ(click, c.canonicalClick) << c.word;
    map.resize(word.size() + 1);
    EXPECT_EQ(map, c.map) << c.word;
  }
}

TEST(JapaneseMorphology, TermsOfCanonicalWordsCarryTheIncomingPositions) {
  SCjkGlossary g(8, 'E', {{"ガイド"}, {"ABC"}}, "ja-canonical.tvd");
  CJapaneseMorphology japanese;
  SOutcome out = Segment(japanese, "ｶﾞｲﾄﾞ", 4, 0, &g.Search());
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.word, "ガイド");
  EXPECT_EQ(out.click, 2);
  EXPECT_EQ(out.terms, (Strings{"ガイド 0 4 0 8"}));
  // The full-width letters are looked up as ASCII; a line position is added.
  out = Segment(japanese, "ＡＢＣ", 1, 3, &g.Search());
  EXPECT_EQ(out.terms, (Strings{"ABC 3 5 0 8"}));
  out = Segment(japanese, "ＡＢＣ", 3, 0, &g.Search());
  EXPECT_EQ(out.result, kInvalidClickPointCode);
  EXPECT_TRUE(out.terms.empty());
}

// A stem ending before the click is tried with the auxiliary endings that
// reach it; only a verb or adjective stem (or one without part of speech)
// qualifies.
TEST(JapaneseMorphology, InflectedFormsThroughTheirStems) {
  SCjkGlossary g(8, 'E', {{"行き", '2'}, {"本", '0'}, {"高", '1'}, {"見", 0}}, "ja-stems.tvd");
  CJapaneseMorphology japanese;
  struct Case {
    const char* line;
    int32_t click;
    Strings terms;
  };
  const Case cases[] = {
      // ました and まし both begin after the stem and reach the click; the
      // first in table order also gives the stem over stem and ending.
      {"行きました", 3, {"まし 2 3 800 8", "ました 2 4 800 8", "行き 0 4 4 8"}},
      {"行きました", 4, {"ました 2 4 800 8", "行き 0 4 4 8"}},
      // Clicked on the stem itself: the stem alone.
      {"行きました", 1, {"行き 0 1 0 8"}},
      // A noun stem gives nothing.
      {"本ました", 2, {}},
      // An adjective stem with an adjective ending.
      {"高そうです", 3, {"そうで 1 3 800 8", "そうです 1 4 800 8", "高 0 3 2 8"}},
      // No part of speech: the stem qualifies.
      {"見ました", 1, {"まし 1 2 800 8", "ました 1 3 800 8", "見 0 3 0 8"}},
  };
  for (const Case& c : cases) {
    const SOutcome out = Segment(japanese, c.line, c.click, 0, &g.Search());
    EXPECT_EQ(out.result, 0) << c.line;
    EXPECT_EQ(out.terms, c.terms) << c.line << " at " << c.click;
  }
  // The whole text: stems before an ending that closes it, and the text
  // itself through its word records.
  SOutcome out = Segment(japanese, "行きました", -1, 0, &g.Search());
  EXPECT_EQ(out.terms, (Strings{"行き 0 4 4 8"}));
  out = Segment(japanese, "行き", -1, 2, &g.Search());
  EXPECT_EQ(out.terms, (Strings{"行き 2 3 0 8"}));
}

TEST(JapaneseMorphology, AuxiliaryTables) {
  JapVerbAuxiliaryIterator verbs;
  JapAdjAuxiliaryIterator adjectives;
  EXPECT_EQ(verbs.GetLongestAuxiliaryLength(), 11);
  EXPECT_EQ(adjectives.GetLongestAuxiliaryLength(), 11);
  // Every ending of ませんでした that the verb table holds, in table order.
  const WString text = WideFromUtf8("ませんでした");
  Strings found;
  for (int32_t n; (n = verbs.FindNextAuxAfterAuxPos(text.data() + text.size(), 1, 6)) != 0;) {
    found.push_back(Utf8FromWide(WString(verbs.GetText(), static_cast<size_t>(n))));
  }
  EXPECT_EQ(found, (Strings{"ませんでした", "た"}));
  EXPECT_EQ(verbs.FindNextAuxAfterAuxPos(text.data() + text.size(), 1, 6), 0);
}

TEST(KoreanMorphology, StripsPrefixesDigitsAndSuffixes) {
  int32_t reported = 0;
  std::unique_ptr<IMorphology> korean(CreateMorphologicalServiceForLanguage(12, reported));
  struct Case {
    const char* word;
    Strings terms;
  };
  const Case cases[] = {
      {"학생들이", {"학생 0 1 0 12", "학생들 0 2 0 12", "학생들이 0 3 0 -999"}},
      {"한사람이", {"사람 1 2 0 12", "사람이 1 3 0 12", "한사람 0 2 0 12", "한사람이 0 3 0 -999"}},
      {"3명", {"3명 0 1 0 -999", "명 1 1 0 12"}},
      // Full-width digits are digits too, whatever the locale says.
      {"３명", {"명 1 1 0 12", "３명 0 1 0 -999"}},
      {"이", {"이 0 0 0 -999"}},
  };
  for (const Case& c : cases) {
    const SOutcome out = Segment(*korean, c.word, 0, 0, nullptr);
    EXPECT_EQ(out.terms, c.terms) << c.word;
  }
}

// Every suffix row is stripped from a word it ends, whatever other rows end
// the word with the same characters.
TEST(KoreanMorphology, EverySuffixRowIsStripped) {
  int32_t reported = 0;
  std::unique_ptr<IMorphology> korean(CreateMorphologicalServiceForLanguage(12, reported));
  for (const SKoreanAffix& row : g_wcKoreanNounsSuffixes) {
    const WString suffix(row.text, static_cast<size_t>(row.length));
    const std::string word = "학교" + Utf8FromWide(suffix);
    const SOutcome out = Segment(*korean, word, 0, 0, nullptr);
    EXPECT_NE(std::find(out.terms.begin(), out.terms.end(), "학교 0 1 0 12"), out.terms.end()) << word;
  }
}

// A long line clicked near its end stays cheap, and odd characters (lone
// surrogates, sound marks) give no term outside the line.
TEST(CjkMorphology, LongAndOddLinesStayInsideTheLine) {
  SCjkGlossary g(8, 'E', {{"人民"}, {"行き", '2'}}, "ja-long.tvd");
  CJapaneseMorphology japanese;
  CChineseMorphology chinese;
  std::string line;
  for (int k = 0; k < 50000; ++k) {
    line += "人";
  }
  line += "人民";
  for (IMorphology* morphology : {static_cast<IMorphology*>(&japanese), static_cast<IMorphology*>(&chinese)}) {
    const SOutcome out = Segment(*morphology, line, 50001, 0, &g.Search());
    EXPECT_EQ(out.result, 0);
    ASSERT_EQ(out.terms.size(), 1u);
    EXPECT_EQ(out.terms[0].rfind("人民 50000 50001 0 ", 0), 0u) << out.terms[0];
  }
  WString odd;
  odd += static_cast<wchar_t>(0xD800);
  odd += static_cast<wchar_t>(0xFF9E);
  odd += WideFromUtf8("行き");
  odd += static_cast<wchar_t>(0xDC00);
  for (int32_t click = -1; click <= static_cast<int32_t>(odd.size()); ++click) {
    WString word = odd;
    int32_t c = click;
    CSearchTermSet terms;
    japanese.ChangeToBaseForm(word, c, 0, static_cast<int32_t>(odd.size()) - 1, &g.Search(), &terms);
    for (const CSearchTerm& term : terms) {
      EXPECT_GE(term.m_from, 0);
      EXPECT_LT(term.m_to, static_cast<int32_t>(odd.size()));
      EXPECT_LE(term.m_from, term.m_to);
    }
  }
}
