#include "engine/linguistics/corrections/engine/hebrew_corrections_engine.h"
#include "engine/linguistics/corrections/engine/corrections_test_support.h"

#include "engine/glossary/linguistics/glossary_linguistics.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/linguistics/linguistic_services.h"
#include "engine/linguistics/morphology/hebrew/hebrew_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace corrections_test;

namespace {

using Proposals = std::vector<std::pair<std::string, int>>;

constexpr int kNoSuffix = 95;

// A form that takes no particle, so that the alternatives are the edits alone.
std::string Bare() { return HebrewTesting::Record(1, {kNoSuffix, 32, 33, 34, 35, 36, 37, 38}); }

Proposals Generate(IHebrewWordSource& source, const WString& seed) {
  CNivraWordsGenerator generator(&source, CHebrewDictCorrectionsEngine::kAlternativePrice);
  CGeneratedWordsList out;
  generator.GenerateWords(seed, 10, nullptr, out);
  Proposals proposals;
  for (const CGeneratedWordProperties* p : out) proposals.emplace_back(Utf8FromWide(p->m_word), p->m_price);
  return proposals;
}

TEST(NivraWordsGenerator, ProposesTheAlternativesAboveTheSeed) {
  HebrewTesting::CMemoryHebrewDictionary d;
  d.Add("ספר", "ספר", Bare());
  EXPECT_EQ(Generate(d, WideFromUtf8("ספ")), (Proposals{{"ספר", 16}}));
  // Refused before the analyser is asked: a letter code page 1255 lacks, a
  // word longer than the analyser's buffer; a space finds no alternative.
  const int before = d.m_lookups;
  EXPECT_TRUE(Generate(d, WideFromUtf8("ספж")).empty());
  EXPECT_TRUE(Generate(d, WString(std::wstring(160, L'\x05E1').c_str())).empty());
  EXPECT_EQ(d.m_lookups, before);
  EXPECT_TRUE(Generate(d, WideFromUtf8("ס פ")).empty());

  // Twenty alternatives: all of them, each at the seed's price plus 6.
  HebrewTesting::CMemoryHebrewDictionary many;
  const std::string letters = "יוגדהזחטכלמנסעפצקרשת";
  for (size_t i = 0; i < letters.size(); i += 2) {
    many.Add("א" + letters.substr(i, 2) + "ב", "x", Bare());
  }
  many.Add("אאב", "x", Bare());
  many.Add("אבב", "x", Bare());
  const Proposals twenty = Generate(many, WideFromUtf8("אב"));
  EXPECT_EQ(twenty.size(), 20u);
  EXPECT_TRUE(std::all_of(twenty.begin(), twenty.end(), [](const auto& p) { return p.second == 16; }));
}

TEST(NivraWordsGenerator, CodePageWordsBothWays) {
  std::string narrow;
  EXPECT_TRUE(HebrewWordToCodePage(WideFromUtf8("שלום"), narrow));
  EXPECT_EQ(narrow, "\xF9\xEC\xE5\xED");
  EXPECT_FALSE(HebrewWordToCodePage(WideFromUtf8("шалом"), narrow));
  EXPECT_TRUE(HebrewWordToCodePage(WString(std::wstring(159, L'a').c_str()), narrow));
  EXPECT_FALSE(HebrewWordToCodePage(WString(std::wstring(160, L'a').c_str()), narrow));
}

// A Hebrew morphology dictionary (type flag 0x2000) whose forms carry their
// analysis records: a misspelt word finds the dictionary word's
// translation through the engine the services create.
TEST(HebrewCorrectionsEngine, FindsTheDefinitionsOfAnAlternativeThroughItsBaseForm) {
  UseMorphologyLanguageServices();
  STVDFixture f = HebrewGlossaryFixture("test!he-morph", 0x2000);
  f.properties[12] = std::string("\x00\x00\x00\x02", 4);
  const std::string record = Bare();
  const std::string property =
      std::string("\x01\x50\x10", 3) + static_cast<char>(record.size()) + record;
  for (const char* word : {"ספר", "בית"}) {
    STVDFixtureTerm t;
    t.text = HebrewTesting::Cp1255(word);
    t.definitions.push_back({std::string("def of ") + word, property, std::nullopt});
    f.terms.push_back(t);
  }
  SAttached g(WriteFixture(f, "hebrew-morph.tvd"));
  ASSERT_EQ(g.result, 0);
  CEngineLinguisticServices services;
  ASSERT_NE(services.GetHebrewMorphology(), nullptr);
  std::unique_ptr<IDictionaryCorrectionsEngine> engine = services.CreateHebrewCorrectionsEngine(&g.search, 40);
  ASSERT_NE(engine, nullptr);
  CGeneratedWordsList seeds;
  seeds.push_back(new CGeneratedWordProperties(WideFromUtf8("ספ"), 0));
  BXMLResult result(&g.context, kResultCorrections);
  EXPECT_EQ(engine->GetCorrectionsResults(seeds, result, &g.context), 0);
  EXPECT_EQ(CommittedTerms(result), std::vector<std::string>{"ספר@6"});
}

}  // namespace
