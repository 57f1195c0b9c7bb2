// The words pages read their words' records ahead (the whole words table
// for a big letter, the buckets apart for a small one): what they list must
// be what looking every word up on its own lists.
#include "engine/glossary/search/alphabetical_browser.h"
#include "engine/glossary/search/glossary_page_xml.h"
#include "engine/glossary/search/search_test_support.h"
#include "engine/glossary/search/word_records.h"
#include "engine/glossary/search/words_sequence_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace search_test;

namespace {

// 800 terms under A (the letter takes most buckets), 100 two-word
// expressions under K whose words
// have records of their own under K and Z without definitions, and a few
// terms and an expression under Q, whose buckets are read apart.
std::string WriteManyWordsGlossary() {
  STVDFixture f = GermanFixture();
  std::vector<std::string> sequence;
  auto add = [&](const std::string& term, bool source) {
    if (source) f.terms.push_back(search_test::Term(term, {"def " + term}));
    sequence.push_back(term);
  };
  char name[32];
  for (int i = 0; i < 800; ++i) {
    std::snprintf(name, sizeof name, i % 3 == 0 ? "Ab%04d" : "ab%04d", i);
    add(name, true);
  }
  for (int i = 0; i < 100; ++i) {
    std::snprintf(name, sizeof name, "Kab%03d Zet%03d", i, i);
    add(name, true);
    std::snprintf(name, sizeof name, "kab%03d", i);
    add(name, false);
    std::snprintf(name, sizeof name, "zet%03d", i);
    add(name, false);
  }
  for (const char* q : {"quay", "Quell", "quid", "Quo Zet001"}) add(q, true);
  add("quo", false);
  std::vector<std::u16string> folded;
  for (const std::string& s : sequence) folded.push_back(FoldedUnits(s));
  std::sort(folded.begin(), folded.end());
  folded.erase(std::unique(folded.begin(), folded.end()), folded.end());
  for (const std::u16string& units : folded) f.wordsSequence.push_back({units, u""});
  return WriteFixture(f, "many_words.tvd");
}

const std::string& ManyWordsGlossary() {
  static const std::string path = WriteManyWordsGlossary();
  return path;
}

// The first readable term of the word's first source record, looked up on
// its own as the pages did before they read ahead; false when none.
bool TermOnItsOwn(CGlossarySearch& search, const WString& word, WString& term) {
  CTVDWordRecordSet records;
  const CSearchTerm lookup(kOriginAutoComplete, word, 0, static_cast<int32_t>(word.size()) - 1, 0);
  if (search.GetWordRecords(lookup, records) < 0) return false;
  for (const CTVDWordRecord& record : records) {
    if ((record.GetFlags() & 0x04) == 0) continue;
    return record.GetTermString(term) >= 0;
  }
  return false;
}

std::vector<std::string> TermsOnTheirOwn(CGlossarySearch& search, wchar_t letter) {
  CAlphabeticalTermsBrowser browser(&search);
  std::vector<WString> words;
  browser.GetWords(letter, words);
  std::vector<std::string> terms;
  for (const WString& word : words) {
    WString term;
    if (TermOnItsOwn(search, word, term)) terms.push_back(Utf8FromWide(term));
  }
  return terms;
}

std::vector<std::string> Utf8Of(const std::vector<WString>& words) {
  std::vector<std::string> out;
  for (const WString& w : words) out.push_back(Utf8FromWide(w));
  return out;
}

TEST(WordsPageReads, PagesListWhatEveryWordLookedUpOnItsOwnGives) {
  SAttached g(ManyWordsGlossary());
  ASSERT_EQ(g.result, 0);
  struct Case {
    wchar_t letter;
    size_t terms;
  };
  for (const Case& c : {Case{L'A', 800}, Case{L'K', 100}, Case{L'Q', 4}, Case{L'Z', 0}}) {
    const std::vector<std::string> expected = TermsOnTheirOwn(g.search, c.letter);
    WString letter;
    letter.assign(1, c.letter);
    ASSERT_EQ(expected.size(), c.terms) << static_cast<char>(c.letter);
    std::vector<WString> words;
    WString letters;
    EXPECT_GE(g.search.GetWordsPage(letter, words, letters), 0);
    EXPECT_EQ(Utf8Of(words), expected) << static_cast<char>(c.letter);
    // Pages of the letter: the same terms, a page at a time.
    std::vector<std::string> paged;
    for (uint32_t page = 1;; ++page) {
      CGlossaryPageXML xml;
      g.search.GetWordsPage(letter, page, 499, xml, false);
      const std::vector<std::string> got = Utf8Of(xml.GetTerms());
      paged.insert(paged.end(), got.begin(), got.end());
      if (page >= xml.GetNumberOfPages()) break;
    }
    EXPECT_EQ(paged, expected) << static_cast<char>(c.letter);
  }
}

// Completions as the candidates looked up one by one give them: shorter
// candidates first, every record's term once (by its trimmed lower case).
std::vector<std::string> CompletionsOnTheirOwn(CGlossarySearch& search, const std::string& prefix, uint32_t most) {
  CNonBrokenWordsFinder finder(&search, true);
  std::vector<SNonBrokenWordContent> candidates;
  uint32_t position = 0;
  finder.FindAutoCompleteWords(WideFromUtf8(prefix), position, candidates, nullptr);
  std::stable_sort(candidates.begin(), candidates.end(), WordsSort());
  std::vector<std::string> out;
  std::vector<std::string> keys;
  for (const SNonBrokenWordContent& candidate : candidates) {
    CTVDWordRecordSet records;
    const CSearchTerm lookup(kOriginAutoComplete, candidate.word, 0, static_cast<int32_t>(candidate.word.size()) - 1,
                             0);
    if (search.GetWordRecords(lookup, records) < 0) continue;
    for (const CTVDWordRecord& record : records) {
      WString term;
      if (out.size() >= most || record.GetTermString(term) < 0) continue;
      WString key = term;
      key.Trim();
      key.MakeLower();
      if (std::find(keys.begin(), keys.end(), Utf8FromWide(key)) != keys.end()) continue;
      keys.push_back(Utf8FromWide(key));
      out.push_back(Utf8FromWide(term));
    }
  }
  return out;
}

TEST(WordsPageReads, AutoCompleteGivesWhatEveryCandidateLookedUpOnItsOwnGives) {
  SAttached g(ManyWordsGlossary());
  ASSERT_EQ(g.result, 0);
  struct Case {
    const char* prefix;
    uint32_t most;
    size_t count;
  };
  // Within one page, past the candidates of one batch (the words of the
  // expressions give a term each), and all of a small letter.
  for (const Case& c : {Case{"ab", 100, 100}, Case{"ab07", 500, 100}, Case{"kab00", 20, 20}, Case{"kab", 300, 200},
                        Case{"qu", 10, 5}}) {
    const std::vector<std::string> expected = CompletionsOnTheirOwn(g.search, c.prefix, c.most);
    EXPECT_EQ(expected.size(), c.count) << c.prefix;
    std::vector<WString> words;
    uint32_t start = 0;
    g.search.GetAutoComplete(WideFromUtf8(c.prefix), c.most, words, start);
    EXPECT_EQ(Utf8Of(words), expected) << c.prefix;
  }
}

}  // namespace
