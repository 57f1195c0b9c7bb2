#include "engine/glossary/search/corrections_glue.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/search_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace search_test;

namespace {

// ---- Doubles ------------------------------------------------------------------

struct SConjugationCall {
  std::string word;
  std::string code;
  std::string rules;
  bool asian = false;
};

// A list that writes the forms it was given as a fixed table.
class CTableList : public IConjugationsList {
public:
  explicit CTableList(std::vector<std::string>* forms) : m_forms(forms) {}
  void GetXML(BReader& titles, WString& xml) override {
    unsigned char buffer[64];
    const int n = titles.ReadBytes(buffer, sizeof buffer);
    std::string out = "<t>" + std::to_string(n > 0 ? n : 0) + "</t>";
    for (const std::string& f : *m_forms) out += "<f>" + f + "</f>";
    xml = m_forms->empty() ? WString() : Wide(out);
  }

private:
  std::vector<std::string>* m_forms;
};

class CTableParser : public IConjugationRulesParser {
public:
  CTableParser(SConjugationCall* call, std::vector<std::string>* forms, const char* failure)
      : m_call(call), m_forms(forms), m_failure(failure) {}
  void GetConjugations(const TVO::BaseString<char>& word, const TVO::BaseString<char>& code,
                       IConjugationsList&) override {
    m_call->word = word;
    m_call->code = code;
    m_forms->push_back(word + "-1");
    if (m_failure != nullptr) {
      throw new TVO::BaseString<char>(m_failure);
    }
    m_forms->push_back(word + "-2");
  }

private:
  SConjugationCall* m_call;
  std::vector<std::string>* m_forms;
  const char* m_failure;
};

class CTestLinguistics : public CSearchLinguisticServices {
public:
  std::unique_ptr<IDictionaryCorrectionsEngine> CreateStandardCorrectionsEngine(CGlossarySearch*, int) override {
    return nullptr;
  }
  std::unique_ptr<IDictionaryCorrectionsEngine> CreateHebrewCorrectionsEngine(CGlossarySearch*, int) override {
    return nullptr;
  }
  IHebrewCorrectionsMorphology* GetHebrewMorphology() override { return nullptr; }
  std::unique_ptr<IConjugationsList> CreateConjugationsList(const CCharset&, const CCharset&) override {
    forms.clear();
    return std::make_unique<CTableList>(&forms);
  }
  std::unique_ptr<IConjugationRulesParser> CreateConjugationRulesParser(BReader& rules, bool asian) override {
    unsigned char buffer[64];
    const int n = rules.ReadBytes(buffer, sizeof buffer);
    call.rules.assign(reinterpret_cast<const char*>(buffer), n > 0 ? static_cast<size_t>(n) : 0);
    call.asian = asian;
    return std::make_unique<CTableParser>(&call, &forms, failure);
  }

  SConjugationCall call;
  std::vector<std::string> forms;
  const char* failure = nullptr;
};

// ---- Conjugations ------------------------------------------------------------

std::string ConjugationGlossary(bool instructions, bool titles) {
  STVDFixture f = GermanFixture();
  f.terms = {Term("gehen", {"to go"})};
  if (instructions) f.properties[60] = "RULES";
  if (titles) f.properties[59] = "TITLES";
  return WriteFixture(f, std::string("conj_") + (instructions ? "i" : "") + (titles ? "t" : "") + ".tvd");
}

TEST(Conjugations, GatesAndTheQuotedCode) {
  struct Case {
    const char* what;
    bool instructions;
    bool titles;
    const char* code;
    int expected;
    const char* usedCode;
  };
  const Case cases[] = {
      {"empty code", true, true, "", static_cast<int>(0xC0BB0043u), ""},
      {"no instructions", false, true, "v1", static_cast<int>(0xC0BB0044u), ""},
      {"no titles", true, false, "v1", static_cast<int>(0xC0BB0045u), ""},
      {"plain code", true, true, "v1", 0, "v1"},
      {"quoted code", true, true, "\"v2\"rest", 0, "v2"},
      {"open quote", true, true, "\"v3 x", 0, "v3 x"},
  };
  for (const Case& c : cases) {
    SAttached g(ConjugationGlossary(c.instructions, c.titles));
    ASSERT_EQ(g.result, 0);
    CTestLinguistics linguistics;
    g.search.SetLinguisticServices(&linguistics);
    WString xml;
    EXPECT_EQ(g.search.GetConjugations(L"gehen", c.code, xml), c.expected) << c.what;
    EXPECT_EQ(linguistics.call.code, c.usedCode) << c.what;
    if (c.expected == 0) {
      EXPECT_EQ(linguistics.call.word, "gehen");
      EXPECT_EQ(linguistics.call.rules, "RULES");
      EXPECT_FALSE(linguistics.call.asian);
      EXPECT_EQ(Narrow(xml), "<t>6</t><f>gehen-1</f><f>gehen-2</f>") << c.what;
    }
  }
}

// The rules' message is logged and deleted (the sanitizer sees a leak
// otherwise); the list keeps the forms built before the failure.
TEST(Conjugations, ARuleFailureKeepsThePartialTable) {
  SAttached g(ConjugationGlossary(true, true));
  ASSERT_EQ(g.result, 0);
  CTestLinguistics linguistics;
  linguistics.failure = "Failed inflection";
  g.search.SetLinguisticServices(&linguistics);
  WString xml;
  EXPECT_EQ(g.search.GetConjugations(L"gehen", "v1", xml), static_cast<int>(0xC0BB0046u));
  EXPECT_EQ(Narrow(xml), "<t>6</t><f>gehen-1</f>");
}

TEST(Conjugations, AnEmptyTableIsAFailure) {
  SAttached g(ConjugationGlossary(true, true));
  ASSERT_EQ(g.result, 0);
  CTestLinguistics linguistics;
  g.search.SetLinguisticServices(&linguistics);
  linguistics.failure = "Illegal structure start index";
  // The list writes nothing when no form was built: the parser double
  // always builds one, so empty it through a second list.
  class CEmptyLinguistics : public CTestLinguistics {
    std::unique_ptr<IConjugationsList> CreateConjugationsList(const CCharset&, const CCharset&) override {
      return std::make_unique<CTableList>(&none);
    }
    std::vector<std::string> none;
  } empty;
  g.search.SetLinguisticServices(&empty);
  WString xml;
  EXPECT_EQ(g.search.GetConjugations(L"gehen", "v1", xml), static_cast<int>(0xC0BB0048u));
}

// ---- Hebrew candidates -------------------------------------------------------

// One packed term property: a key byte, then 1 to 16 value bytes.
std::string TermProperty(uint8_t id, const std::string& value) {
  return std::string(1, static_cast<char>(0x40 | (value.size() - 1))) + static_cast<char>(id) + value;
}

std::string Cp1255(const std::string& utf8) {
  TVO::BaseString<char> out;
  const WString wide = Wide(utf8);
  ConvertTextFormat(wide.data(), static_cast<uint32_t>(wide.size()), 1255, out);
  return out;
}

STVDFixture HebrewFixture() {
  STVDFixture f;
  f.dateVersion = 20261217;
  f.properties[1] = "Hebrew test";
  f.properties[7] = std::string("\x0e", 1);
  f.properties[8] = std::string("\x00", 1);
  f.properties[17] = std::string("\x00\x00", 2);
  f.properties[26] = "L";
  f.properties[27] = "B";
  f.properties[55] = "test!he-en!auth";
  f.fold = [](const std::string& bytes) {
    CSimilarCharactersMatch folding;
    folding.SetInputType(177, 14);
    return folding.FoldBytes(WithoutIdentifiers(bytes));
  };
  return f;
}

STVDFixtureTerm HebrewTerm(const std::string& utf8, std::vector<STVDFixtureDefinition> definitions) {
  STVDFixtureTerm t;
  t.text = Cp1255(utf8);
  t.definitions = std::move(definitions);
  return t;
}

TEST(HebrewCandidates, FindsStoredDataAlsoThroughTheFinalLetter) {
  STVDFixture f = HebrewFixture();
  const std::string block1 = std::string("\x01", 1) + TermProperty(16, "M1");
  const std::string block2 = std::string("\x01", 1) + TermProperty(16, "M2");
  f.terms = {
      HebrewTerm("שלום", {{"peace", block1, std::nullopt}, {"hello", block2, std::nullopt}}),
      HebrewTerm("ספר", {{"book", std::string("\x01", 1) + TermProperty(16, "S"), std::nullopt}}),
      HebrewTerm("בית", {{"house", "", std::nullopt}}),
  };
  SAttached g(WriteFixture(f, "hebrew.tvd"));
  ASSERT_EQ(g.result, 0);
  struct Case {
    const char* what;
    std::string word;
    int result;
    std::vector<std::string> data;
    std::string source;
  };
  const Case cases[] = {
      // The word stored with final mem, given with ordinary mem: the retry
      // finds it; one candidate per word record, the first definition wins.
      {"final retry", Cp1255("שלומ"), 0, {"M1"}, "שלום"},
      {"final given", Cp1255("שלום"), 0, {"M1"}, "שלום"},
      {"no final form", Cp1255("ספר"), 0, {"S"}, "ספר"},
      {"without data", Cp1255("בית"), 0, {}, ""},
      {"unknown", Cp1255("אין"), 0, {}, ""},
  };
  for (const Case& c : cases) {
    CHebrewSearchTermSet terms;
    EXPECT_EQ(g.search.GetHebrewWordsForSearch(c.word.c_str(), terms), c.result) << c.what;
    std::vector<std::string> data;
    for (const CHebrewSearchTerm& t : terms) {
      data.emplace_back(reinterpret_cast<const char*>(t.m_morphologicalData.Get()),
                        t.m_morphologicalData.GetLength());
      EXPECT_EQ(std::string(t.m_word), Cp1255(c.source)) << c.what;
      EXPECT_GE(t.m_wordRecordOffset, 0) << c.what;
    }
    EXPECT_EQ(data, c.data) << c.what;
  }
}

TEST(HebrewCandidates, OnlyTheFiveLettersHaveFinalForms) {
  const std::pair<wchar_t, wchar_t> cases[] = {{0x05DB, 0x05DA}, {0x05DE, 0x05DD}, {0x05E0, 0x05DF},
                                               {0x05E4, 0x05E3}, {0x05E6, 0x05E5}, {0x05DA, 0},
                                               {0x05D0, 0},      {L'a', 0}};
  for (const auto& [letter, final] : cases) {
    EXPECT_EQ(IHebrewCorrectionsMorphology::GetEndian(letter), final) << static_cast<int>(letter);
  }
}

}  // namespace
