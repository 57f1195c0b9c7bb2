/*
 * Checks corrections, conjugations and Hebrew candidate lookup against small glossaries written to
 * files and attached to a real search. The linguistic libraries are replaced by doubles hung on
 * CTestLinguistics, which records what the search passes to them and plays back preset candidates,
 * forms or failures. The proposing engine calls back into the search as an engine would, so a
 * corrections test runs the whole way from the clicked text to the committed terms. The services
 * object must be set on the search before the call under test.
 */
#include "engine/glossary/search/corrections_glue.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/result_model.h"
#include "engine/glossary/search/search_test_support.h"
#include "engine/glossary/search/xml_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace search_test;

namespace {

// ---- Doubles ------------------------------------------------------------------

struct SConjugationCall {
  // Filled from two places: the services double stores rules and asian when the parser is created,
  // and the parser stores word and code when it runs. An empty code after a call therefore shows
  // that the parser was never run.
  std::string word;
  std::string code;
  std::string rules;
  bool asian = false;
};

// A list that writes the forms it was given as a fixed table.
class CTableList : public IConjugationsList {
public:
  // Holds a pointer to the vector and reads it only in GetXML, so forms that the parser adds after
  // construction still appear.
  explicit CTableList(std::vector<std::string>* forms) : m_forms(forms) {}
  void GetXML(BReader& titles, WString& xml) override {
    unsigned char buffer[64];
    // The number of title bytes goes into the output, so the six bytes of "TITLES" show up as
    // <t>6</t> and prove that the right property reached the list.
    const int n = titles.ReadBytes(buffer, sizeof buffer);
    std::string out = "<t>" + std::to_string(n > 0 ? n : 0) + "</t>";
    for (const std::string& f : *m_forms) out += "<f>" + f + "</f>";
    // Without forms the output is empty even though titles were read, which is how the interface
    // signals failure.
    xml = m_forms->empty() ? WString() : WideFromUtf8(out);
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
    // Stored before the possible throw, so a failing run leaves exactly one form behind and a good
    // run leaves two.
    m_forms->push_back(word + "-1");
    if (m_failure != nullptr) {
      // Allocated on the heap because the interface hands ownership of the reason to the catcher.
      throw new TVO::BaseString<char>(m_failure);
    }
    m_forms->push_back(word + "-2");
  }

private:
  SConjugationCall* m_call;
  std::vector<std::string>* m_forms;
  const char* m_failure;
};

struct SCandidate {
  std::string word;
  int price;
};

// Lives in the services double and not in the engine, because the search destroys the engine
// before the test can look at it.
struct SEngineRun {
  std::string engine;
  int relevancy = 0;
  std::vector<std::string> startWords;
  std::vector<std::pair<int, int>> spans;  // first and last element of each candidate
};

// Proposes the given candidates at the given prices, looks each up through
// the glossary, prices its elements and commits them all.
class CProposingEngine : public IDictionaryCorrectionsEngine {
public:
  CProposingEngine(CGlossarySearch* search, int relevancy, std::vector<SCandidate> candidates, SEngineRun* run)
      : m_search(search), m_relevancy(relevancy), m_candidates(std::move(candidates)), m_run(run) {}
  int GetCorrectionsResults(CGeneratedWordsList& start, BXMLResult& result, IBSTransContext*) override {
    m_run->relevancy = m_relevancy;
    for (const CGeneratedWordProperties* p : start) {
      m_run->startWords.push_back(Utf8FromWide(p->m_word));
      // Start words carry price 0; only the generated candidates below are given other prices.
      EXPECT_EQ(p->m_price, 0);
    }
    CorrectionResultsIndices commit;
    for (const SCandidate& c : m_candidates) {
      int first = -1;
      int last = -1;
      int lookups = 0;
      EXPECT_EQ(m_search->GetTranslationsForCorrectionsCandidate(WideFromUtf8(c.word), result, first, last, lookups), 0);
      m_run->spans.push_back({first, last});
      // An unknown candidate gives a range such as 1 to 0, so the loop does nothing and no index
      // is committed for it.
      for (int i = first; i <= last; ++i) {
        result.GetCorrectionsElement(i)->SetCorrectionPrice(c.price);
        result.GetCorrectionsElement(i)->SetGlossRelevancy(m_relevancy);
        commit.push_back(i);
      }
    }
    // The lookups only append elements; the commit is what the final check of the terms in the
    // result depends on.
    return result.CommitCorrections(commit);
  }

private:
  CGlossarySearch* m_search;
  int m_relevancy;
  std::vector<SCandidate> m_candidates;
  SEngineRun* m_run;
};

class CTestHebrewMorphology : public IHebrewCorrectionsMorphology {
public:
  // Leaves the word and span unchanged and adds the word itself, so a start word that matches the
  // input came through this call.
  int StandardChangeToBaseForm(WString& word, int&, int& first, int& last, CGlossarySearch*,
                               CSearchTermSet& terms) override {
    terms.insert(CSearchTerm(14, word, first, last, 0));
    return 0;
  }
  int ApplyLinguisticCleanup(WString&, int, int, CSearchTermSet& terms, CGlossarySearch*) override {
    // The added "cleaned" term shows that the cleanup ran on the same set and before the start
    // words were taken from it. It is inserted even when the result set below is a failure.
    terms.insert(CSearchTerm(14, L"cleaned", 0, 0, 0));
    return cleanupResult;
  }
  int cleanupResult = 0;
};

class CTestLinguistics : public CSearchLinguisticServices {
public:
  std::unique_ptr<IDictionaryCorrectionsEngine> CreateStandardCorrectionsEngine(CGlossarySearch* search,
                                                                               int relevancy) override {
    // Written on creation, so an empty engine name proves that no engine was even asked for.
    run.engine = "standard";
    return std::make_unique<CProposingEngine>(search, relevancy, candidates, &run);
  }
  std::unique_ptr<IDictionaryCorrectionsEngine> CreateHebrewCorrectionsEngine(CGlossarySearch* search,
                                                                             int relevancy) override {
    run.engine = "hebrew";
    return std::make_unique<CProposingEngine>(search, relevancy, candidates, &run);
  }
  IHebrewCorrectionsMorphology* GetHebrewMorphology() override { return &hebrew; }
  std::unique_ptr<IConjugationsList> CreateConjugationsList(const CCharset&, const CCharset&) override {
    // Empties the forms for each new table, which keeps an earlier conjugation call from leaking
    // into the next one.
    forms.clear();
    return std::make_unique<CTableList>(&forms);
  }
  std::unique_ptr<IConjugationRulesParser> CreateConjugationRulesParser(BReader& rules, bool asian) override {
    unsigned char buffer[64];
    // Reads the rules at once, while the reader is certainly alive, and keeps a copy for the test
    // to compare.
    const int n = rules.ReadBytes(buffer, sizeof buffer);
    call.rules.assign(reinterpret_cast<const char*>(buffer), n > 0 ? static_cast<size_t>(n) : 0);
    call.asian = asian;
    return std::make_unique<CTableParser>(&call, &forms, failure);
  }

  SConjugationCall call;
  std::vector<std::string> forms;
  const char* failure = nullptr;
  std::vector<SCandidate> candidates;
  SEngineRun run;
  CTestHebrewMorphology hebrew;
};

// ---- Conjugations ------------------------------------------------------------

std::string ConjugationGlossary(bool instructions, bool titles) {
  // The file name carries the chosen options, conj_it, conj_i or conj_t, so the variants do not
  // overwrite each other.
  STVDFixture f = GermanFixture();
  f.terms = {search_test::Term("gehen", {"to go"})};
  if (instructions) f.properties[60] = "RULES";
  if (titles) f.properties[59] = "TITLES";
  return WriteFixture(f, std::string("conj_") + (instructions ? "i" : "") + (titles ? "t" : "") + ".tvd");
}

// The gates are told apart by their codes, and the empty usedCode in those rows checks that the
// parser was not reached. The quoted rows follow the cut at the closing quote: one drops the text
// after it, and the other has no closing quote and keeps the rest, space included.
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
      EXPECT_EQ(Utf8FromWide(xml), "<t>6</t><f>gehen-1</f><f>gehen-2</f>") << c.what;
    }
  }
}

// The rules' message is logged and deleted (the sanitizer sees a leak
// otherwise); the list keeps the forms built before the failure.
TEST(Conjugations, ARuleFailureKeepsThePartialTable) {
  // The parser stores gehen-1, throws, and never reaches gehen-2. The call must report the failure
  // code and still fill xml with the title count and that single form.
  SAttached g(ConjugationGlossary(true, true));
  ASSERT_EQ(g.result, 0);
  CTestLinguistics linguistics;
  linguistics.failure = "Failed inflection";
  g.search.SetLinguisticServices(&linguistics);
  WString xml;
  EXPECT_EQ(g.search.GetConjugations(L"gehen", "v1", xml), static_cast<int>(0xC0BB0046u));
  EXPECT_EQ(Utf8FromWide(xml), "<t>6</t><f>gehen-1</f>");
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
  // This object has no failure set, so the parser ends normally and fills the inherited forms,
  // while its list reads the separate vector none. The expected code can therefore come only from
  // the check for empty output.
  g.search.SetLinguisticServices(&empty);
  WString xml;
  EXPECT_EQ(g.search.GetConjugations(L"gehen", "v1", xml), static_cast<int>(0xC0BB0048u));
}

// ---- Hebrew candidates -------------------------------------------------------

// One packed term property: a key byte, then 1 to 16 value bytes.
std::string TermProperty(uint8_t id, const std::string& value) {
  // The first byte holds the length minus one in its low bits: TermProperty(16, "M1") gives 0x41,
  // 0x10, 'M', '1'. The value must not be empty, since size() - 1 would wrap, and 16 bytes is the
  // largest length that fits, giving 0x4F.
  return std::string(1, static_cast<char>(0x40 | (value.size() - 1))) + static_cast<char>(id) + value;
}

// Lets the tests write Hebrew as UTF-8 and still store and compare it in the code page that the
// Hebrew lookup converts from and to.
std::string Cp1255(const std::string& utf8) {
  TVO::BaseString<char> out;
  const WString wide = WideFromUtf8(utf8);
  ConvertTextFormat(wide.data(), static_cast<uint32_t>(wide.size()), 1255, out);
  return out;
}

STVDFixture HebrewFixture() {
  STVDFixture f;
  f.dateVersion = 20261217;
  f.properties[1] = "Hebrew test";
  f.properties[7] = std::string("\x0e", 1);
  // The explicit length is needed for values with zero bytes, since a string built from the
  // literal alone would end at the first one and be empty.
  f.properties[8] = std::string("\x00", 1);
  f.properties[17] = std::string("\x00\x00", 2);
  f.properties[26] = "L";
  f.properties[27] = "B";
  f.properties[55] = "test!he-en!auth";
  // Supplies the folding for the stored words: identifiers are taken off first, and the rest is
  // folded for language 14, the same index that property 7 holds.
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

// ---- Corrections ------------------------------------------------------------------

std::string CorrectionsGlossary() {
  STVDFixture f = GermanFixture();
  // Makes the glossary report ten terms although only four words are stored, so the minimum can be
  // tested at 10 and 11 without a larger file.
  f.properties[12] = std::string("\x00\x00\x00\x0a", 4);
  // Both "ice" and "cream" are needed for the two-link correction, and the last word has the
  // characters that must be escaped in an attribute.
  f.terms = {search_test::Term("coffee", {"Kaffee"}), search_test::Term("ice", {"Eis"}), search_test::Term("cream", {"Sahne"}),
             search_test::Term("o'neil&<x>", {"hostile"})};
  return WriteFixture(f, "corrections.tvd");
}

// Gives no base form at all.
class CEmptyMorphology : public GlossaryLanguageServices::IMorphology {
public:
  // Reports success with an empty term set, which is the case where GetCorrections stops with 1
  // before it creates an engine.
  int32_t ChangeToBaseForm(WString&, int&, int, int, CGlossarySearch*, CSearchTermSet&) override { return 0; }
};

TEST(Corrections, GatesAnswerBeforeAnyEngineRuns) {
  struct Case {
    const char* what;
    std::function<void(SAttached&)> prepare;
    const char* text;
    int minimum;
    int expected;
  };
  const Case cases[] = {
      {"asked to stop", [](SAttached& g) { g.context.RequestStop(); }, "cofee", 0, static_cast<int>(0xC0BB004Du)},
      {"no corrections", [](SAttached& g) { g.search.GlossaryTypeFlags |= 0x10000; }, "cofee", 0, 1},
      {"Japanese", [](SAttached& g) { g.search.SourceLanguageIndex = 8; }, "cofee", 0, 1},
      {"too few terms", [](SAttached&) {}, "cofee", 11, 1},
      {"illegal word", [](SAttached&) {}, "\xe7\x8c\xab", 0, 1},
      {"no base form", [](SAttached& g) { g.search.SetMorphologicalAnalyzer(new CEmptyMorphology()); }, "cofee", 0, 1},
  };
  for (const Case& c : cases) {
    SAttached g(CorrectionsGlossary());
    ASSERT_EQ(g.result, 0);
    CTestLinguistics linguistics;
    // A known word is offered on purpose: if a gate let the engine run, "coffee" would add an
    // element and the check for an empty result would fail.
    linguistics.candidates = {{"coffee", 5}};
    g.search.SetLinguisticServices(&linguistics);
    // Runs after attaching and after the services are set, so the changes it makes to the search
    // are not overwritten by loading.
    c.prepare(g);
    BXMLResult result(nullptr, kResultNothing);
    EXPECT_EQ(g.search.GetCorrections(WideFromUtf8(c.text), 0, false, result, 50, c.minimum), c.expected) << c.what;
    EXPECT_EQ(linguistics.run.engine, "") << c.what;
    EXPECT_TRUE(result.IsEmpty()) << c.what;
  }
  // Ten terms are enough for a minimum of ten.
  SAttached g(CorrectionsGlossary());
  CTestLinguistics linguistics;
  g.search.SetLinguisticServices(&linguistics);
  BXMLResult result(nullptr, kResultNothing);
  EXPECT_EQ(g.search.GetCorrections(L"cofee", 0, false, result, 50, 10), 0);
  EXPECT_EQ(linguistics.run.engine, "standard");
}

TEST(Corrections, TheStandardEngineLooksCandidatesUpAndCommits) {
  SAttached g(CorrectionsGlossary());
  ASSERT_EQ(g.result, 0);
  CTestLinguistics linguistics;
  linguistics.candidates = {{"coffee", 5}, {"cofeee", 7}, {"ice cream", 9}, {"ice xcream", 3}};
  g.search.SetLinguisticServices(&linguistics);
  BXMLResult result(nullptr, kResultNothing);
  // The click at index 3 falls inside "cofee", which covers 2 to 6, so neither neighbouring word
  // may show up among the start words.
  EXPECT_EQ(g.search.GetCorrections(L"a cofee b", 3, false, result, 50, 0), 0);
  EXPECT_EQ(linguistics.run.engine, "standard");
  EXPECT_EQ(linguistics.run.relevancy, 50);
  EXPECT_EQ(linguistics.run.startWords, (std::vector<std::string>{"cofee"}));
  // coffee adds element 0; cofeee nothing (first 1, last 0); ice cream one
  // element of two links; ice xcream nothing.
  EXPECT_EQ(linguistics.run.spans, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {1, 1}, {2, 1}}));
  // The two unknown candidates leave no trace: "ice xcream" fails at its second word, and the link
  // already built for "ice" is thrown away.
  ASSERT_EQ(result.GetCorrectionsArraySize(), 2);
  const BXMLResultElement* linked = result.GetCorrectionsElement(1);
  EXPECT_EQ(Utf8FromWide(linked->m_definition),
            "<tvo:TvWord tvo:TermText='ice' tvo:URI='TVO!ALL!'>ice</tvo:TvWord>&#32;"
            "<tvo:TvWord tvo:TermText='cream' tvo:URI='TVO!ALL!'>cream</tvo:TvWord>&#32;");
  EXPECT_TRUE(linked->m_markup);
  CBufferPointer multiple;
  ASSERT_TRUE(linked->m_properties.Find(25, multiple));
  EXPECT_EQ(multiple.GetLength(), 1u);
  EXPECT_EQ(multiple.Get()[0], 1);
  std::vector<std::string> terms;
  for (const ::Term& t : result.GetTerms()) terms.push_back(Utf8FromWide(t.m_text));
  // Sorted so that the comparison does not depend on the order in which the result keeps its
  // terms.
  std::sort(terms.begin(), terms.end());
  EXPECT_EQ(terms, (std::vector<std::string>{"coffee", "ice cream"}));
}

// A candidate is made from the user's text; its words reach the link.
TEST(Corrections, AHostileCandidateIsEscapedInTheLinks) {
  SAttached g(CorrectionsGlossary());
  ASSERT_EQ(g.result, 0);
  BXMLResult result(nullptr, kResultNothing);
  // The doubled space must not count as an unknown empty word, which would give 0. The second word
  // is found because the fixture stores it with the same special characters.
  EXPECT_EQ(g.search.TrySeparateTranslationsAsCorrection(L"ice  o'neil&<x>", result, 0), 1);
  ASSERT_EQ(result.GetCorrectionsArraySize(), 1);
  const std::string links = Utf8FromWide(result.GetCorrectionsElement(0)->m_definition);
  EXPECT_TRUE(ParsesAsXml(links)) << links;
  EXPECT_NE(links.find("tvo:TermText='o&apos;neil&amp;&lt;x&gt;'"), std::string::npos) << links;
  // A candidate without a space is refused at once, even though "coffee" is in the glossary, and
  // the earlier element stays the only one.
  EXPECT_EQ(g.search.TrySeparateTranslationsAsCorrection(L"coffee", result, 0), 0);
  EXPECT_EQ(result.GetCorrectionsArraySize(), 1);
}

TEST(Corrections, HebrewGlossariesChooseTheirEngineByTheTypeFlag) {
  for (const bool hebrewEngine : {false, true}) {
    STVDFixture f = HebrewFixture();
    f.properties[12] = std::string("\x00\x00\x00\x0a", 4);
    // The bytes 0x20 0x00 set the type flag 0x2000 that selects the Hebrew engine; the source
    // language is the same in both rounds, so the flag alone decides.
    f.properties[17] = hebrewEngine ? std::string("\x20\x00", 2) : std::string("\x00\x00", 2);
    f.terms = {HebrewTerm("שלום", {{"peace", "", std::nullopt}})};
    SAttached g(WriteFixture(f, hebrewEngine ? "hebrew_nivra.tvd" : "hebrew_std.tvd"));
    ASSERT_EQ(g.result, 0);
    CTestLinguistics linguistics;
    linguistics.candidates = {{"שלום", 4}};
    g.search.SetLinguisticServices(&linguistics);
    BXMLResult result(nullptr, kResultNothing);
    EXPECT_EQ(g.search.GetCorrections(WideFromUtf8("שלומ"), 0, false, result, 30, 0), 0);
    EXPECT_EQ(linguistics.run.engine, hebrewEngine ? "hebrew" : "standard");
    // "cleaned" comes first although it is inserted second: the start words follow the order of
    // the term set, not the order of insertion.
    const std::vector<std::string> hebrewStart = {"cleaned", "שלומ"};
    EXPECT_EQ(linguistics.run.startWords, hebrewEngine ? hebrewStart : std::vector<std::string>{"שלומ"});
    EXPECT_EQ(result.GetCorrectionsArraySize(), 1);
    // A failing cleanup ends the Hebrew run with its code.
    if (hebrewEngine) {
      // The negative value is thrown inside the Hebrew run, caught in GetCorrections and returned
      // unchanged.
      linguistics.hebrew.cleanupResult = -7;
      EXPECT_EQ(g.search.GetCorrections(WideFromUtf8("שלומ"), 0, false, result, 30, 0), -7);
    }
  }
}

TEST(HebrewCandidates, FindsStoredDataAlsoThroughTheFinalLetter) {
  STVDFixture f = HebrewFixture();
  // Both blocks go to definitions of the same word, with different values, so the test can tell
  // which of the two is kept.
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
    // A word that is missing, or whose definitions hold no data, is no failure: the result is 0
    // and the set stays empty.
    EXPECT_EQ(g.search.GetHebrewWordsForSearch(c.word.c_str(), terms), c.result) << c.what;
    std::vector<std::string> data;
    for (const CHebrewSearchTerm& t : terms) {
      data.emplace_back(reinterpret_cast<const char*>(t.m_morphologicalData.Get()),
                        t.m_morphologicalData.GetLength());
      EXPECT_EQ(std::string(t.m_word), Cp1255(c.source)) << c.what;
      // The field starts at -1, so a non-negative value shows that the record's offset was really
      // stored.
      EXPECT_GE(t.m_wordRecordOffset, 0) << c.what;
    }
    EXPECT_EQ(data, c.data) << c.what;
  }
}

TEST(HebrewCandidates, OnlyTheFiveLettersHaveFinalForms) {
  // Besides the five pairs, the table has a letter that is already final, a Hebrew letter without
  // a final form and a Latin one; all three must give 0, which the lookup takes as no second
  // search.
  const std::pair<wchar_t, wchar_t> cases[] = {{0x05DB, 0x05DA}, {0x05DE, 0x05DD}, {0x05E0, 0x05DF},
                                               {0x05E4, 0x05E3}, {0x05E6, 0x05E5}, {0x05DA, 0},
                                               {0x05D0, 0},      {L'a', 0}};
  for (const auto& [letter, final] : cases) {
    EXPECT_EQ(IHebrewCorrectionsMorphology::GetEndian(letter), final) << static_cast<int>(letter);
  }
}

}  // namespace
