/*
 * Tests the features that read a glossary as a sequence or a whole: auto-complete, words pages,
 * browsing, context analysis and scoring, part-of-speech masks and the dump. Each test builds a
 * small fixture, writes it to a file and attaches a search to it, mostly through SAttached, then
 * compares what the search returns with lists worked out by hand or by a simple loop. Results are
 * turned into UTF-8 strings first, so that a failure prints readable text. The attach result is
 * asserted before any search, because nothing after it would mean anything without a glossary.
 */
#include "engine/glossary/search/alphabetical_browser.h"
#include "engine/glossary/search/auto_complete_starts.h"
#include "engine/glossary/search/glossary_loader.h"
#include "engine/server/stats/serving_times.h"
#include "engine/glossary/search/corrections_glue.h"
#include "engine/glossary/search/embedded_files.h"
#include "engine/glossary/search/glossary_files.h"
#include "engine/glossary/search/glossary_page_xml.h"
#include "engine/glossary/search/result_model.h"
#include "engine/glossary/search/search_test_support.h"
#include "engine/glossary/search/word_records.h"
#include "engine/glossary/search/xml_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace search_test;

namespace {

// The words sequence holds the folded terms (FoldedUnits); the word lookup
// then gives the terms as written.
STVDFixture WithSequence(STVDFixture f, const std::vector<std::string>& extra = {}) {
  // The fixture comes in by value, so the caller's copy keeps its own sequence. Whatever sequence
  // it had is dropped, and the new one holds an entry for each term plus the extras.
  f.wordsSequence.clear();
  for (const STVDFixtureTerm& t : f.terms) {
    TVO::BaseString<wchar_t> wide;
    // Term text is taken as code page 1252 bytes and goes through wide text to UTF-8, the form
    // FoldedUnits is given. The extras skip this step, so they must be UTF-8 already.
    ConvertTextFormat(t.text.data(), static_cast<uint32_t>(t.text.size()), 1252, wide);
    f.wordsSequence.push_back({FoldedUnits(Utf8FromWide(wide)), u""});
  }
  for (const std::string& e : extra) f.wordsSequence.push_back({FoldedUnits(e), u""});
  return f;
}

std::vector<std::string> Narrowed(const std::vector<WString>& words) {
  std::vector<std::string> out;
  for (const WString& w : words) out.push_back(Utf8FromWide(w));
  return out;
}

// A term of a result as plain strings. definitions and sources run in parallel: Terms adds one of
// each for every definition, so the same index in both belongs to the same definition.
struct STermSeen {
  std::string term;
  std::vector<std::string> definitions;
  std::vector<std::string> sources;
};

std::vector<STermSeen> Terms(const BXMLResult& result) {
  std::vector<STermSeen> out;
  for (const ::Term& t : result.GetTerms()) {
    STermSeen seen{Utf8FromWide(t.m_text), {}, {}};
    for (const Definition& d : t.m_definitions) {
      seen.definitions.push_back(Utf8FromWide(d.m_text));
      seen.sources.push_back(Utf8FromWide(d.m_conjugationSource));
    }
    out.push_back(seen);
  }
  return out;
}

// ---- Auto-complete ------------------------------------------------------------

std::string CompletionGlossary() {
  STVDFixture f = GermanFixture();
  // Apple and apple differ only in case and so share a folded form, while résumé and resume differ
  // only in accents. The four other words with app or ban as their start give the length ordering
  // and the non-matches something to work on.
  f.terms = {search_test::Term("Apple", {"Apfel"}),
             search_test::Term("apple", {"apfel"}),
             search_test::Term("applesauce", {"Apfelmus"}),
             search_test::Term("application", {"Anwendung"}),
             search_test::Term("apply", {"anwenden"}),
             search_test::Term("résumé", {"Lebenslauf"}),
             search_test::Term("resume", {"fortsetzen"}),
             search_test::Term("banana", {"Banane"})};
  return WriteFixture(WithSequence(f), "complete.tvd");
}

// Shorter words come first: apple and apply have 5 letters, applesauce 10 and application 11. The
// maximum of 2 therefore keeps the two short ones. A maximum of 0 gives no words but still returns
// true, because the return value tells whether anything matched.
TEST(AutoComplete, ShortWordsFirstCaseFoldedDuplicatesOnceAccentsApart) {
  SAttached g(CompletionGlossary());
  ASSERT_EQ(g.result, 0);
  struct Case {
    const char* prefix;
    uint32_t maximum;
    bool any;
    std::vector<std::string> expected;  // "apple" stands for whichever case came first
  };
  const Case cases[] = {
      {"app", 20, true, {"apple", "apply", "applesauce", "application"}},
      {"APP", 2, true, {"apple", "apply"}},
      {"app", 0, true, {}},
      {"res", 20, true, {"résumé", "resume"}},
      {"zz", 20, false, {}},
  };
  for (const Case& c : cases) {
    std::vector<WString> words;
    uint32_t start = 0;
    EXPECT_EQ(g.search.GetAutoComplete(WideFromUtf8(c.prefix), c.maximum, words, start), c.any) << c.prefix;
    std::vector<std::string> got = Narrowed(words);
    for (std::string& w : got) {
      // Either spelling may stand for the folded pair, so both are brought to one before
      // comparing. If both were returned, the list would hold apple twice and the comparison would
      // fail.
      if (w == "Apple") w = "apple";
    }
    std::vector<std::string> expected = c.expected;
    // The order of the two accent variants is left open, so both sides are sorted.
    if (std::string(c.prefix) == "res") {
      std::sort(got.begin(), got.end());
      std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(got, expected) << c.prefix;
  }
}

// One candidate that yields several records with different terms still
// stops at the maximum.
TEST(AutoComplete, TheMaximumHoldsWithinOneCandidate) {
  STVDFixture f = GermanFixture();
  // Bank and bank are case-sensitive terms with one folded form, so a single candidate from the
  // sequence leads to more than one record. The limit of 1 has to be checked between those
  // records, not just between candidates.
  f.terms = {search_test::Term("Bank", {"bench"}, TVDFormat::kWordCaseSensitive),
             search_test::Term("bank", {"bank"}, TVDFormat::kWordCaseSensitive), search_test::Term("bänk", {"x"}),
             search_test::Term("banks", {"banks"})};
  SAttached g(WriteFixture(WithSequence(f), "complete_max.tvd"));
  ASSERT_EQ(g.result, 0);
  std::vector<WString> words;
  uint32_t start = 0;
  ASSERT_TRUE(g.search.GetAutoComplete(L"ban", 1, words, start));
  EXPECT_EQ(words.size(), 1u);
}

// ---- Source records only --------------------------------------------------------

// Each reader of the words sequence records its reads under the caller kind
// named for what it does, so the statistics say which feature read the file.
TEST(WordsSequenceReads, EachFeatureRecordsUnderItsOwnCallerKind) {
  STVDFixture f = GermanFixture();
  f.properties[67] = std::string(1, '\x03');  // substrings of three letters and more
  f.terms = {search_test::Term("apple", {"Apfel"}), search_test::Term("applesauce", {"Apfelmus"}),
             search_test::Term("banana", {"Banane"})};
  const std::string path = WriteFixture(WithSequence(f), "reads.tvd");
  CServingTimes times;
  SGlossaryLoadOptions options;
  options.cacheBudget = 0;  // every section from the file, so every read is recorded
  options.servingTimes = &times;
  CLookupFileAttributes* installed = nullptr;
  ASSERT_EQ(LoadInstalledGlossary(WideFromUtf8(path), options, installed), 0);
  // The glossary is loaded and attached by hand here instead of through SAttached, because the
  // load options must carry the statistics object and the cache budget.
  CSimpleTransContext context;
  CGlossarySearch search;
  ASSERT_EQ(AttachGlossarySearch(installed, search, &context), 0);

  // The counts of kinds 41 to 44 that an operation adds.
  auto added = [&](const std::function<void()>& operation) {
    // The counters only grow during the test, so each operation is judged by the difference from a
    // snapshot taken just before it. Index 0 of the snapshot is kind 41, hence the subtraction of
    // 41 below. Kinds come back in rising order, which is how the expected lists are written.
    std::vector<int32_t> before;
    for (int kind = 41; kind <= 44; ++kind) before.push_back(times.GetFileRead(kind).count);
    operation();
    std::vector<int> kinds;
    for (int kind = 41; kind <= 44; ++kind) {
      if (times.GetFileRead(kind).count != before[static_cast<size_t>(kind - 41)]) kinds.push_back(kind);
    }
    return kinds;
  };
  EXPECT_EQ(added([&] {
              std::vector<WString> words;
              WString letters;
              search.GetWordsPage(L"A", words, letters);
            }),
            std::vector<int>{42});
  EXPECT_STREQ(GetFileReadCallerName(42), "Read words for glossary page");
  const auto complete = [&] {
    std::vector<WString> completed;
    uint32_t start = 0;
    search.GetAutoComplete(L"app", 5, completed, start);
  };
  // The first completion also builds the table of starts, a walk over the
  // whole section, which the glossary then keeps.
  EXPECT_EQ(added(complete), (std::vector<int>{41, 43}));
  EXPECT_EQ(added(complete), std::vector<int>{43});
  EXPECT_STREQ(GetFileReadCallerName(43), "Find non-broken words");
  EXPECT_EQ(added([&] {
              CSearchTermSet terms;
              CWordSubstringSearch(&search).FindWords(L"pple", -1, terms);
            }),
            std::vector<int>{44});
  EXPECT_STREQ(GetFileReadCallerName(44), "Search substring");
  // A direct call to Build does not use the table the glossary kept, so the walk over the sequence
  // is made and recorded again.
  EXPECT_EQ(added([&] { CAutoCompleteStarts::Build(&search); }), std::vector<int>{41});
  EXPECT_STREQ(GetFileReadCallerName(41), "Read Words Sequence section");

  // The search is detached while the glossary still exists, and only then is the reference from
  // the load given up.
  search.Detach();
  installed->DereferenceObject(nullptr);
}

TEST(WordsPages, WordsWithoutOwnDefinitionsAreLeftOut) {
  STVDFixture f = GermanFixture();
  // The words of an expression get records of their own without
  // definitions.
  f.terms = {search_test::Term("New York", {"New York City"}), search_test::Term("Yacht", {"yacht"})};
  // The extras put york and new into the sequence although neither is a term of the fixture. Under
  // Y the sequence then holds york and yacht, and the page must drop york because its record has
  // no definition.
  SAttached g(WriteFixture(WithSequence(f, {"york", "new"}), "source_only.tvd"));
  ASSERT_EQ(g.result, 0);
  std::vector<WString> words;
  WString letters;
  EXPECT_GE(g.search.GetWordsPage(L"Y", words, letters), 0);
  EXPECT_EQ(Narrowed(words), (std::vector<std::string>{"Yacht"}));
  // Auto-complete offers every matching record outside Hebrew glossaries.
  std::vector<WString> completed;
  uint32_t start = 0;
  g.search.GetAutoComplete(L"yo", 5, completed, start);
  EXPECT_EQ(Narrowed(completed), (std::vector<std::string>{"York"}));
}

// ---- Words pages ----------------------------------------------------------------

std::string PagesGlossary() {
  STVDFixture f = GermanFixture();
  // 45 terms under A make three pages of 20, 20 and 5. They are also more than the 32 entries
  // between two kept starts, so the auto-complete test below gets one kept entry, a32. The two
  // digits keep alphabetical and numeric order the same.
  for (int i = 0; i < 45; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "a%02d", i);
    f.terms.push_back(search_test::Term(name, {std::string("def ") + name}));
  }
  // B, C and the digits get one term of three characters each, just enough to be offered as
  // initial letters, while dd is too short for D to be offered.
  for (const char* t : {"0xx", "1xx", "2xx", "3xx", "bxx", "cxx", "dd"}) f.terms.push_back(search_test::Term(t, {"x"}));
  return WriteFixture(WithSequence(f), "pages.tvd");
}

TEST(WordsPages, PagesOfALetter) {
  SAttached g(PagesGlossary());
  ASSERT_EQ(g.result, 0);
  struct Case {
    const char* what;
    const wchar_t* letter;
    uint32_t page;
    uint32_t size;
    wchar_t shownLetter;
    uint32_t shownPage;
    uint32_t pages;
    std::vector<std::string> firstAndLast;
    size_t count;
  };
  // The page number shown is the one asked for, even past the end: page 4 of 3 stays 4 and is
  // empty. Only 0 is raised to 1. A page size of 0 must give 0 pages rather than a division by
  // zero. For the huge page the first term's index, 0xFFFFFFFE times 20, does not fit in 32 bits,
  // and the page must still come out empty.
  const Case cases[] = {
      {"page 0 is page 1", L"A", 0, 20, L'A', 1, 3, {"a00", "a19"}, 20},
      {"last page", L"A", 3, 20, L'A', 3, 3, {"a40", "a44"}, 5},
      {"past the end", L"A", 4, 20, L'A', 4, 3, {}, 0},
      // No letter: the digits go to the end, so the page starts at A.
      {"no letter", L"", 1, 20, L'A', 1, 3, {"a00", "a19"}, 20},
      {"page size 0", L"A", 1, 0, L'A', 1, 0, {}, 0},
      {"huge page", L"A", 0xFFFFFFFFu, 20, L'A', 0xFFFFFFFFu, 3, {}, 0},
  };
  for (const Case& c : cases) {
    CGlossaryPageXML page;
    g.search.GetWordsPage(c.letter, c.page, c.size, page, false);
    EXPECT_EQ(page.GetCurrentLetter(), c.shownLetter) << c.what;
    EXPECT_EQ(page.GetCurrentPageNumber(), c.shownPage) << c.what;
    EXPECT_EQ(page.GetNumberOfPages(), c.pages) << c.what;
    EXPECT_EQ(page.GetTerms().size(), c.count) << c.what;
    // The size check above does not end the test when it fails, so an empty page is kept away from
    // front and back, which need an element.
    if (!c.firstAndLast.empty() && !page.GetTerms().empty()) {
      EXPECT_EQ(Utf8FromWide(page.GetTerms().front()), c.firstAndLast[0]) << c.what;
      EXPECT_EQ(Utf8FromWide(page.GetTerms().back()), c.firstAndLast[1]) << c.what;
    }
    EXPECT_EQ(Utf8FromWide(page.GetInitialLetters()), "ABC0123") << c.what;
    WString xml;
    page.GetXML(nullptr, xml);
    // The XML has to be well formed for the empty pages too, so this runs for every case.
    EXPECT_TRUE(PageParses(xml)) << c.what;
  }
}

TEST(WordsPages, AllTermsOfALetterAndTheInitialLetters) {
  SAttached g(PagesGlossary());
  ASSERT_EQ(g.result, 0);
  std::vector<WString> words;
  WString letters;
  // An empty letter falls to A, the first letter offered, and this form of the call returns all of
  // its terms without paging.
  EXPECT_EQ(g.search.GetWordsPage(L"", words, letters), 0);
  // A letter whose entries take 9 bytes or less (dd: 8) is not offered.
  EXPECT_EQ(Utf8FromWide(letters), "ABC0123");
  // This one is an assertion because the next line reads index 44.
  ASSERT_EQ(words.size(), 45u);
  EXPECT_EQ(Utf8FromWide(words[44]), "a44");

  CAlphabeticalTermsBrowser browser(&g.search);
  wchar_t letter = L'A';
  // The page starts at index 20 and takes 10 terms, so start comes back as 30, ready to be passed
  // in for the next page. count is the size of the whole letter, 45, not of the page.
  uint32_t start = 20;
  uint32_t count = 0;
  std::vector<WString> page;
  browser.GetWords(10, letter, start, count, page);
  EXPECT_EQ(Narrowed(page).front(), "A20");  // the browser gives the sequence as stored
  EXPECT_EQ(page.size(), 10u);
  EXPECT_EQ(start, 30u);
  EXPECT_EQ(count, 45u);
}

// Auto-complete starts its scan at a kept entry near the prefix (every
// 32nd of a letter): the words and the position handed back are those of a
// scan from the letter's start.
TEST(AutoComplete, StartingNearThePrefixChangesNothing) {
  SAttached g(PagesGlossary());
  ASSERT_EQ(g.result, 0);
  // The prefixes lie on both sides of the kept entry a32. For a33, a4, a44 and a5 the scan may
  // start there; for a3, a31 and a32 it may not, since a32 does not sort before them. a5 matches
  // nothing, and the letters b, 0 and d have too few entries to keep any.
  for (const char* prefix : {"a", "a0", "a3", "a31", "a32", "a33", "a4", "a44", "a5", "b", "0", "dd"}) {
    std::vector<std::string> expected;
    for (int i = 0; i < 45; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "a%02d", i);
      // The cap of 20 is the maximum passed to GetAutoComplete below. It matters for the prefix a,
      // which matches all 45 terms, and a0 to a4 have at most 10 each.
      if (std::string(name).rfind(prefix, 0) == 0 && expected.size() < 20) expected.push_back(name);
    }
    // No prefix matches both an a term and one of these, so appending them needs no sorting.
    for (const char* t : {"0xx", "bxx", "dd"}) {
      if (std::string(t).rfind(prefix, 0) == 0) expected.push_back(t);
    }
    std::vector<WString> words;
    uint32_t start = 0;
    g.search.GetAutoComplete(WideFromUtf8(prefix), 20, words, start);
    EXPECT_EQ(Narrowed(words), expected) << prefix;
    // The finder is used directly with a start of 0, as the reference for the position that
    // GetAutoComplete hands back.
    CNonBrokenWordsFinder finder(&g.search, true);
    std::vector<SNonBrokenWordContent> found;
    uint32_t fromStart = 0;
    finder.FindAutoCompleteWords(WideFromUtf8(prefix), fromStart, found, nullptr);
    EXPECT_EQ(start, fromStart) << prefix;
  }
}

TEST(WordsPages, AutoCompletePageHoldsTheCompletions) {
  SAttached g(CompletionGlossary());
  ASSERT_EQ(g.result, 0);
  CGlossaryPageXML page;
  // Four terms begin with appl, so the page size of 3 is what limits the list. The last argument
  // switches the call from a letter's pages to completions, and the page count then stays 0.
  g.search.GetWordsPage(L"appl", 1, 3, page, true);
  EXPECT_EQ(page.GetTerms().size(), 3u);
  EXPECT_EQ(page.GetNumberOfPages(), 0u);
}

// ---- Browsing -------------------------------------------------------------------

TEST(Browsing, MovesThroughTheDefinitionsInIndexOrder) {
  STVDFixture f = GermanFixture();
  f.terms = {search_test::Term("alpha", {"a"}), search_test::Term("beta", {"b"}), search_test::Term("gamma", {"c"}), search_test::Term("delta", {"d"}),
             search_test::Term("epsilon", {"e"})};
  STVDFixtureImage image;
  SAttached g(WriteFixture(f, "browse.tvd", &image));
  ASSERT_EQ(g.result, 0);
  // The writer reports where it put each definition record, in the order of the terms, which gives
  // the exact positions that browsing must hand back.
  const std::vector<uint64_t>& p = image.definitionRecords;
  ASSERT_EQ(p.size(), 5u);
  struct Step {
    BrowseDirection direction;
    int count;
    std::vector<std::string> terms;
    uint64_t first;
    uint64_t last;
  };
  // The steps form one walk, since each starts from the positions the one before it left, so their
  // order matters. After alpha, two steps forward give beta and gamma. Going back from beta asks
  // for 5 but finds only alpha. The first step gives one entry although 3 are asked for.
  const Step steps[] = {
      {kBrowseFirst, 3, {"alpha"}, p[0], p[0]},
      {kBrowseNext, 2, {"beta", "gamma"}, p[1], p[2]},
      {kBrowsePrevious, 5, {"alpha"}, p[0], p[0]},
      {kBrowseLast, 1, {"epsilon"}, p[4], p[4]},
  };
  // These are declared outside the loop because the call both reads and updates them: they are the
  // ends of the stretch last shown.
  uint32_t first = 0;
  uint32_t last = 0;
  for (const Step& s : steps) {
    BXMLResult result(nullptr, kResultNothing);
    EXPECT_EQ(g.search.GetBrowseRequest(first, last, s.direction, s.count, result), 0);
    std::vector<std::string> terms;
    for (const STermSeen& t : Terms(result)) terms.push_back(t.term);
    EXPECT_EQ(terms, s.terms) << s.direction;
    EXPECT_EQ(first, s.first) << s.direction;
    EXPECT_EQ(last, s.last) << s.direction;
  }
}

// ---- Context analysis -------------------------------------------------------------

std::string ContextGlossary() {
  STVDFixture f = GermanFixture();
  f.terms = {search_test::Term("New York", {"NYC"}), search_test::Term("taxi", {"cab"}), search_test::Term("cat", {"Katze"}), search_test::Term("dog", {"Hund"}),
             search_test::Term("bird", {"Vogel"}), search_test::Term("noun", {"n1", "n3"}), search_test::Term("plain", {"p"})};
  // Index 5 is noun, so it has to follow the term list above. Its two definitions get properties
  // ending in 1 and 3, and the part-of-speech test expects exactly bits 1 and 3 from them.
  f.terms[5].definitions[0].properties = std::string("\x01\x40\x01", 3) + "1";
  f.terms[5].definitions[1].properties = std::string("\x01\x40\x01", 3) + "3";
  return WriteFixture(f, "context.tvd");
}

TEST(ContextAnalysis, CutsTheTextIntoNumberedPieces) {
  SAttached g(ContextGlossary());
  ASSERT_EQ(g.result, 0);
  struct Case {
    const char* text;
    bool wholeText;
    std::vector<std::string> terms;
    std::vector<std::string> sources;
  };
  // The pieces are numbered from 1 in the text's order, with the number as the term and the text
  // of the piece as the source. New York counts as one piece, because the glossary holds the
  // expression, and the spaces around the text add none.
  const Case cases[] = {
      {"cat dog bird", false, {"1", "2", "3"}, {"cat", "dog", "bird"}},
      {"  New York taxi ", false, {"1", "2"}, {"New York", "taxi"}},
      // The whole text is one word then, and no entry holds it.
      {"New York taxi", true, {}, {}},
      {"cat", true, {"1"}, {"cat"}},
  };
  for (const Case& c : cases) {
    BXMLResult result(nullptr, kResultNothing);
    EXPECT_GE(g.search.AnalyzeContext(WideFromUtf8(c.text), result, c.wholeText), 0) << c.text;
    std::vector<std::string> terms;
    std::vector<std::string> sources;
    for (const STermSeen& t : Terms(result)) {
      terms.push_back(t.term);
      // A term without definitions is shown as an empty source, so that a mismatch is reported
      // instead of reading past the end.
      sources.push_back(t.sources.empty() ? "" : t.sources[0]);
    }
    EXPECT_EQ(terms, c.terms) << c.text;
    EXPECT_EQ(sources, c.sources) << c.text;
  }
}

// Gives no base form for "xyz".
class CSkippingMorphology : public GlossaryLanguageServices::IMorphology {
public:
  int32_t ChangeToBaseForm(WString& word, int&, int first, int last, CGlossarySearch*,
                           CSearchTermSet& terms) override {
    // Other words are their own base form. The return value is 0 for xyz as well, so the analysis
    // can see only from the empty set that there is no base form.
    if (word != L"xyz") terms.insert(CSearchTerm(kOriginAnyLanguage, word, first, last, 0));
    return 0;
  }
};

// Reports the word as ending before the text begins.
class CNoEndParser : public GlossaryLanguageServices::ILexicalParser {
public:
  int32_t GetClickedWord(const WString& text, int, WString& word, int& click, int*, int*, int* first, int* last, bool,
                         bool) override {
    ++calls;
    word = text.substr(0, 3);
    click = 0;
    if (first) *first = 0;
    // An end of -1 with a start of 0 gives the caller no way forward: a walk that trusted it would
    // stay at the same place and ask for the same word without end.
    if (last) *last = -1;
    return 0;
  }
  bool SupportsExpressions() override { return false; }
  int calls = 0;
};

TEST(ContextAnalysis, AWordWithoutBaseFormGetsNoPiece) {
  SAttached g(ContextGlossary());
  ASSERT_EQ(g.result, 0);
  g.search.SetMorphologicalAnalyzer(new CSkippingMorphology());
  BXMLResult result(nullptr, kResultNothing);
  EXPECT_GE(g.search.AnalyzeContext(L"cat xyz dog", result, false), 0);
  std::vector<std::string> terms;
  // The number after the skipped word is 2, not 3, since only words that get a piece are counted.
  for (const STermSeen& t : Terms(result)) terms.push_back(t.term + "=" + t.sources[0]);
  EXPECT_EQ(terms, (std::vector<std::string>{"1=cat", "2=dog"}));
}

TEST(ContextAnalysis, AParserThatReportsNoEndStopsTheWalk) {
  SAttached g(ContextGlossary());
  ASSERT_EQ(g.result, 0);
  auto* parser = new CNoEndParser();
  g.search.SetLexicalParser(parser);
  BXMLResult result(nullptr, kResultNothing);
  g.search.AnalyzeContext(L"cat dog", result, false);
  // The result is left unchecked, as the point is that the walk ends after a single call.
  EXPECT_EQ(parser->calls, 1);
}

// The default parser that notes the longest text it was handed.
class CMeasuringParser : public GlossaryLanguageServices::CDefaultLexicalParser {
public:
  CMeasuringParser() : CDefaultLexicalParser(true, 1252) {}
  int32_t GetClickedWord(const WString& text, int click, WString& word, int& inWord, int* left, int* right, int* first,
                         int* last, bool wholeText, bool lastFlag) override {
    // The size is noted before the call is passed on with the same arguments, so the analysis
    // behaves as with the default parser.
    longest = std::max(longest, text.size());
    return CDefaultLexicalParser::GetClickedWord(text, click, word, inWord, left, right, first, last, wholeText,
                                                 lastFlag);
  }
  size_t longest = 0;
};

// Each step of a long text's analysis sees a stretch of bounded length from
// its place on, never the rest of the text: the analysis then grows with
// the text's length, and the pieces are those of the whole text.
TEST(ContextAnalysis, ALongTextIsCutInStepsOfBoundedLength) {
  SAttached g(ContextGlossary());
  ASSERT_EQ(g.result, 0);
  auto* parser = new CMeasuringParser();
  g.search.SetLexicalParser(parser);
  const char* const words[] = {"cat", "New York", "taxi", "dog"};
  std::string text;
  std::vector<std::string> sources;
  for (int k = 0; k < 2000; ++k) {
    // Every seventh piece is followed by two spaces and a line break instead of one space. As 4
    // and 7 share no factor, each of the four words meets the long gap in turn, and a cut between
    // steps can fall in many different places.
    text += std::string(words[k % 4]) + (k % 7 == 0 ? "  \n" : " ");
    sources.push_back(words[k % 4]);
  }
  BXMLResult result(nullptr, kResultNothing);
  ASSERT_GE(g.search.AnalyzeContext(WideFromUtf8(text), result, false), 0);
  std::vector<std::string> seen;
  std::vector<std::string> numbers;
  for (const STermSeen& t : Terms(result)) {
    seen.push_back(t.sources.empty() ? "" : t.sources[0]);
    numbers.push_back(t.term);
  }
  EXPECT_EQ(seen, sources);
  ASSERT_EQ(numbers.size(), 2000u);
  EXPECT_EQ(numbers.back(), "2000");
  // The text is 11572 characters long: 9000 for the words and 2572 for the gaps. A parser that was
  // handed the rest of the text at each step would see far more than 1000.
  EXPECT_LT(parser->longest, 1000u) << "of a text of " << text.size();
}

TEST(PartsOfSpeech, MaskOfTheDefinitionsOfATerm) {
  SAttached g(ContextGlossary());
  ASSERT_EQ(g.result, 0);
  // noun has definitions of kinds 1 and 3, so its mask is 2 + 8 = 0xA. plain has no such property
  // and gives 0, while a word the glossary lacks gives a bit of its own, which keeps the two cases
  // apart. The call returns 0 in all three.
  const std::pair<const wchar_t*, int> cases[] = {{L"noun", 0xA}, {L"plain", 0}, {L"nothing", 0x8000000}};
  for (const auto& [word, expected] : cases) {
    int mask = -1;
    EXPECT_EQ(g.search.GetPOSForTerm(word, static_cast<int>(wcslen(word)), mask), 0);
    EXPECT_EQ(mask, expected) << Utf8FromWide(WString(word));
  }
}

TEST(ContextScore, CountsTheNeighboursTheGlossaryKnows) {
  SAttached g(ContextGlossary());
  ASSERT_EQ(g.result, 0);
  // The starting value of -1 shows that a refused call leaves the score alone.
  double score = -1;
  EXPECT_FALSE(g.search.GuessContextMatch(L"cat dog", -1, score));
  EXPECT_EQ(score, -1);
  // Position 4 is in dog. Of its neighbours the glossary knows cat but not xyz, so the score is 1
  // of 2.
  ASSERT_TRUE(g.search.GuessContextMatch(L"cat dog xyz", 4, score));
  EXPECT_DOUBLE_EQ(score, 0.5);
  // The text has 7 characters, so position 7 is just past its last one and is refused like -1.
  EXPECT_FALSE(g.search.GuessContextMatch(L"cat dog", 7, score));
  // Hebrew mode counts runs of Hebrew letters.
  g.search.GlossaryTypeFlags |= 0x2000;
  ASSERT_TRUE(g.search.GuessContextMatch(WideFromUtf8("שלום עולם"), 0, score));
  EXPECT_DOUBLE_EQ(score, 1.0);
  ASSERT_TRUE(g.search.GuessContextMatch(WideFromUtf8("שלום"), 0, score));
  EXPECT_DOUBLE_EQ(score, 0.0);
}

// ---- Dump -------------------------------------------------------------------------

class CController : public IBGlossaryInstallationController {
public:
  // The answer is what NotifyProgress returns at each report: 0 lets the dump go on and -1 stops
  // it. The reports are kept so that a test can count them and look at the last.
  explicit CController(int answer) : m_answer(answer) {}
  int InitProgressBar(int) override { return 0; }
  int AcceptGlossaryBeforeInstallation(IBGlossaryInformationProvider*, GlossaryVersionRelation, int, bool&) override {
    return 0;
  }
  int NotifyProgress(int perMille) override {
    reports.push_back(perMille);
    return m_answer;
  }
  int TerminateInstallation(int) override { return 0; }
  std::vector<int> reports;

private:
  int m_answer;
};

STVDFixture DumpFixture(int definitions) {
  STVDFixture f = GermanFixture();
  for (int i = 0; i < definitions; ++i) {
    char name[16];
    // Four digits with leading zeros make the names sort in numeric order, which the tests rely on
    // when they sort and look at both ends.
    std::snprintf(name, sizeof name, "t%04d", i);
    f.terms.push_back(search_test::Term(name, {std::string("d") + name}));
  }
  return f;
}

TEST(Dump, KeepsTheLastEntriesAndStopsWhenAsked) {
  SAttached g(WriteFixture(DumpFixture(2500), "dump.tvd"));
  ASSERT_EQ(g.result, 0);
  BXMLResult result(nullptr, kResultNothing);
  CController going(0);
  EXPECT_EQ(g.search.Dump(&going, result), 0);
  const std::vector<STermSeen> terms = Terms(result);
  ASSERT_EQ(terms.size(), 500u);
  std::vector<std::string> names;
  for (const STermSeen& t : terms) names.push_back(t.term);
  // Only the set of entries is under test, so the names are sorted first. Of 2500 entries the last
  // 500 remain, t2000 to t2499.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names.front(), "t2000");
  EXPECT_EQ(names.back(), "t2499");
  // There is one report for each definition. The last is 999, as 2499 * 1000 / 2500 cut to a whole
  // number, so 1000 is not reached.
  EXPECT_EQ(going.reports.size(), 2500u);
  EXPECT_EQ(going.reports.back(), 999);

  CController stopping(-1);
  // The controller's -1 comes back as the result of the dump. The same result object is passed
  // again, and its number of terms is still 500 afterwards.
  EXPECT_EQ(g.search.Dump(&stopping, result), -1);
  EXPECT_EQ(Terms(result).size(), 500u);
}

// Definitions past 4 GiB: section 5 holds eight-byte offsets.
TEST(Dump, ReadsEightByteDefinitionOffsets) {
  STVDFixture f = DumpFixture(3);
  // The section is enlarged to the size at which wide offsets begin, so three definitions are
  // enough and no file of 4 GiB is needed.
  f.minimumSectionSizes[kLongDefinitionRecordsTable] = TVDFormat::kOtherSectionsWideThreshold;
  STVDFixtureImage image;
  SAttached g(WriteFixture(f, "dump_wide.tvd", &image));
  ASSERT_EQ(g.result, 0);
  // Without this check the test could pass on narrow offsets and prove nothing about the wide
  // ones.
  ASSERT_EQ(g.search.GetLookupOffsetSizes().DefinitionOffsetSize, 8u);
  BXMLResult result(nullptr, kResultNothing);
  // No controller is given here, and the dump must run to its end without one.
  EXPECT_EQ(g.search.Dump(nullptr, result), 0);
  std::vector<std::string> names;
  for (const STermSeen& t : Terms(result)) names.push_back(t.term);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"t0000", "t0001", "t0002"}));
}

}  // namespace
