#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/unicode_codecs.h"
#include "engine/glossary/search/expression_search.h"
#include "engine/glossary/linguistics/glossary_linguistics.h"
#include "engine/glossary/search/non_broken_words_index.h"
#include "engine/glossary/search/result_model.h"
#include "engine/glossary/search/search_test_support.h"
#include "engine/glossary/search/translation_records.h"
#include "engine/glossary/search/word_records.h"
#include "engine/glossary/search/words_sequence_search.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

using namespace search_test;

namespace {

using Strings = std::vector<std::string>;

// The log of this test process, enabled once, as text.
std::string LogText() {
  static const std::string path = TempPath("translation.log");
  static const bool started = [] {
    InitLog(L"1.0", L"", L"", WideFromUtf8(path).c_str(), true);
    return true;
  }();
  (void)started;
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class LinguisticsEnvironment : public testing::Environment {
public:
  void SetUp() override {
    UseMorphologyLanguageServices();
    LogText();
  }
};
const auto* const g_environment = testing::AddGlobalTestEnvironment(new LinguisticsEnvironment);

// A term-property block: the lead byte, then each entry with a key byte and
// a one-byte length.
std::string Props(std::initializer_list<std::pair<int, std::string>> entries) {
  std::string block("\x01", 1);
  for (const auto& [id, value] : entries) {
    block += '\x50';
    block += static_cast<char>(id);
    block += static_cast<char>(value.size());
    block += value;
  }
  return block;
}

std::string Be32(uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
}

// An English-German glossary (language 0 to 6), Western charsets.
STVDFixture EnglishFixture(const std::string& uri, uint32_t typeFlags = 0, int minSubstring = 0, int minPrefix = 0) {
  STVDFixture f;
  f.dateVersion = 20261217;
  f.properties[1] = "English test glossary";
  f.properties[7] = std::string("\x00", 1);
  f.properties[8] = std::string("\x06", 1);
  f.properties[17] = Be32(typeFlags);
  f.properties[26] = "B";
  f.properties[27] = "B";
  f.properties[55] = uri;
  f.properties[67] = std::string(1, static_cast<char>(minSubstring));
  f.properties[68] = std::string(1, static_cast<char>(minPrefix));
  f.fold = [](const std::string& bytes) {
    CSimilarCharactersMatch folding;
    folding.SetInputType(0, 0);
    return folding.FoldBytes(WithoutIdentifiers(bytes));
  };
  return f;
}

STVDFixtureTerm Plain(const std::string& text, std::vector<STVDFixtureDefinition> definitions,
                      bool singleWord = false) {
  STVDFixtureTerm t;
  t.text = text;
  t.definitions = std::move(definitions);
  t.singleWord = singleWord;
  return t;
}

STVDFixtureDefinition Def(const std::string& text, const std::string& properties = "",
                          const std::string& sourceWord = "") {
  STVDFixtureDefinition d{text, properties, std::nullopt};
  d.sourceWord = sourceWord;
  return d;
}

// "he took care of it": took's definition names take as its source word;
// the expression take care of, its first word loose or not.
STVDFixture CareFixture(bool loose) {
  STVDFixture f = EnglishFixture(loose ? "care!loose" : "care!strict");
  f.terms = {
      Plain("take", {Def("nehmen")}),
      Plain("took", {Def("nahm", "", "take")}),
      Plain("care", {Def("Sorge")}),
      Plain("of", {Def("von")}),
      Plain("it", {Def("es")}),
      Plain(loose ? "/take care of" : "take care of", {Def("sich kümmern um")}),
      Plain("the house", {Def("das Haus")}, true),
  };
  return f;
}

struct SRoad {
  int result = 0;
  Strings terms;  // "text from-to"
  std::string xml;
};

SRoad Road(CGlossarySearch& search, const std::string& line, int click, bool whole = false,
           CGlossarySearch* cross = nullptr) {
  SRoad out;
  BXMLResult result(search.GetContext(), kResultTranslation);
  out.result = search.GetTranslations(WideFromUtf8(line), click, whole, false, result, cross);
  result.SortResults();
  for (const ::Term& t : result.GetTerms()) {
    out.terms.push_back(Utf8FromWide(t.m_text) + " " + std::to_string(t.m_hookFrom) + "-" + std::to_string(t.m_hookTo));
  }
  WString xml;
  result.GetXML(xml);
  out.xml = Utf8FromWide(xml);
  if (!out.xml.empty()) {
    xmlDocPtr doc = xmlReadMemory(out.xml.data(), static_cast<int>(out.xml.size()), "r.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    EXPECT_NE(doc, nullptr) << out.xml;
    xmlFreeDoc(doc);
  }
  return out;
}

// Words-sequence entries as the compiler stores them: folded.
std::vector<STVDFixtureSequenceEntry> Folded(std::initializer_list<std::u16string> terms) {
  std::vector<STVDFixtureSequenceEntry> out;
  for (const auto& t : terms) {
    out.push_back({t, u""});
  }
  return out;
}

bool Has(const Strings& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

TEST(ExpressionSearch, TookCareOfMatchesOnlyThroughTheLooseWord) {
  const std::string loosePath = WriteFixture(CareFixture(true), "care_loose.tvd");
  const std::string strictPath = WriteFixture(CareFixture(false), "care_strict.tvd");
  {
    SAttached g(loosePath);
    ASSERT_EQ(g.result, 0);
    const SRoad r = Road(g.search, "he took care of it", 8);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.terms, (Strings{"take care of 3-14", "care 8-11"})) << r.xml;
    // took reaches take through its definition only: not a term of its own
    // unless clicked.
    const SRoad took = Road(g.search, "he took care of it", 4);
    EXPECT_TRUE(Has(took.terms, "take care of 3-14"));
    EXPECT_TRUE(Has(took.terms, "take 3-6")) << took.xml;
    // One token: no expressions.
    EXPECT_EQ(Road(g.search, "care", 1).terms, (Strings{"care 0-3"}));
    // The same words in another order do not match.
    EXPECT_EQ(Road(g.search, "of care take", 4).terms, (Strings{"care 3-6"}));
  }
  {
    SAttached g(strictPath);
    ASSERT_EQ(g.result, 0);
    EXPECT_EQ(Road(g.search, "he took care of it", 8).terms, (Strings{"care 8-11"}));
    // take itself matches without the flag.
    EXPECT_TRUE(Has(Road(g.search, "I take care of it", 7).terms, "take care of 2-13"));
  }
}

// Frequent words (of, for) stand in many expressions: a side word's long
// list is searched for the few candidates of the clicked word, and a
// clicked frequent word's long list is narrowed by its neighbours.
TEST(ExpressionSearch, FrequentWordsBesideTheClickedOne) {
  STVDFixture f = CareFixture(true);
  f.terms.push_back(Plain("for", {Def("für")}));
  for (int i = 0; i < 40; ++i) {
    const std::string w = "w" + std::to_string(i);
    f.terms.push_back(Plain(w, {Def("x")}));
    f.terms.push_back(Plain(w + " of", {Def("y")}));
    f.terms.push_back(Plain(w + " for", {Def("z")}));
  }
  SAttached g(WriteFixture(f, "care_frequent.tvd"));
  ASSERT_EQ(g.result, 0);
  struct SCase {
    const char* line;
    int click;
    Strings terms;
  };
  const SCase cases[] = {
      {"he took care of it", 8, {"take care of 3-14", "care 8-11"}},
      {"he took care of it", 13, {"take care of 3-14", "of 13-14"}},
      {"he took care for it", 8, {"care 8-11"}},
      {"he took care for it", 13, {"for 13-15"}},
      {"so w7 of it", 3, {"w7 of 3-7", "w7 3-4"}},
      {"so w7 of it", 6, {"w7 of 3-7", "of 6-7"}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " @" + std::to_string(c.click));
    const SRoad r = Road(g.search, c.line, c.click);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.terms, c.terms) << r.xml;
  }
}

TEST(ExpressionSearch, OffsetVectorsAndComparisonOrder) {
  std::vector<int> indices;
  BuildSurroundingComparisonIndices(2, 5, indices);
  EXPECT_EQ(indices, (std::vector<int>{2, 3, 1, 4, 0}));
  BuildSurroundingComparisonIndices(0, 3, indices);
  EXPECT_EQ(indices, (std::vector<int>{0, 1, 2}));
  BuildSurroundingComparisonIndices(4, 5, indices);
  EXPECT_EQ(indices, (std::vector<int>{4, 3, 2, 1, 0}));
  EXPECT_EQ(GetOffsetsVectorSortState({1, 2, 2}), 1);
  EXPECT_EQ(GetOffsetsVectorSortState({2, 1}), 0);
  EXPECT_EQ(GetOffsetsVectorSortState({}), 2);
  OffsetsVector a = {5, 1, 3, 3, 9};
  SortOffsetsMakeUnique(a);
  EXPECT_EQ(a, (OffsetsVector{1, 3, 5, 9}));
  OffsetsVector merged;
  MergeSortedOffsetVectors(a, {2, 3, 10}, merged);
  EXPECT_EQ(merged, (OffsetsVector{1, 2, 3, 5, 9, 10}));
  SortedUniqueIntersectWith(merged, {3, 4, 9});
  EXPECT_EQ(merged, (OffsetsVector{3, 9}));
}

TEST(ExpressionSearch, TooManyCandidatesDamagedWordsAndStoredRuns) {
  // 101 expressions hold both care and of; 60 hold the and house.
  STVDFixture f = EnglishFixture("many");
  f.terms = {Plain("care", {Def("Sorge")}), Plain("of", {Def("von")}), Plain("the house", {Def("das Haus")}, true)};
  for (int i = 0; i < 101; ++i) {
    f.terms.push_back(Plain("care of w" + std::to_string(i), {Def("x")}));
  }
  for (int i = 0; i < 60; ++i) {
    f.terms.push_back(Plain("the house h" + std::to_string(i), {Def("y")}));
  }
  STVDFixtureImage image;
  const std::string path = WriteFixture(f, "many.tvd", &image);
  SAttached g(path);
  ASSERT_EQ(g.result, 0);
  CGlossaryExpressionsSearch expressions(&g.search);
  CContextWords words(L"care of");
  int32_t clicked = 0;
  expressions.GetContextWords(L"care of", -1, words, clicked);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(clicked, -1);
  OffsetsVector offsets;
  expressions.GetExpressionRecordOffsetsForContext(words, -1, offsets);
  EXPECT_TRUE(offsets.empty());
  EXPECT_NE(LogText().find("Too many expression offsets: 101."), std::string::npos);

  // Neither side narrows the 60 below 50: only the run stored as one term
  // is left, and it is offered with its span.
  const SRoad r = Road(g.search, "the house", 6);
  EXPECT_TRUE(Has(r.terms, "the house 0-8")) << r.xml;

  // An expression whose word points outside the words table is skipped.
  STVDFixture damaged = EnglishFixture("damaged");
  damaged.terms = {Plain("care", {Def("Sorge")}), Plain("of", {Def("von")}), Plain("care of", {Def("x")})};
  STVDFixtureImage bad;
  const std::string damagedPath = WriteFixture(damaged, "damaged.tvd", &bad);
  std::vector<uint8_t> bytes = bad.Flatten();
  const uint64_t at = bad.WordRecordPosition("care of");
  const uint64_t ofOffset = bad.wordRecords.at("of");
  const uint8_t pattern[4] = {static_cast<uint8_t>(ofOffset >> 24), static_cast<uint8_t>(ofOffset >> 16),
                              static_cast<uint8_t>(ofOffset >> 8), static_cast<uint8_t>(ofOffset)};
  const auto found = std::search(bytes.begin() + static_cast<long>(at), bytes.end(), pattern, pattern + 4);
  ASSERT_NE(found, bytes.end());
  bad.Patch(static_cast<uint64_t>(found - bytes.begin()), {0x70, 0x00, 0x00, 0x00});
  ASSERT_TRUE(WriteTVDFixtureFile(WideFromUtf8(damagedPath), bad));
  SAttached d(damagedPath);
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(Road(d.search, "care of", 1).terms, (Strings{"care 0-3"}));
}

namespace {

STVDFixture SequenceFixture(std::vector<STVDFixtureSequenceEntry> entries, int minSubstring = 3, int minPrefix = 2) {
  STVDFixture f = EnglishFixture("sequence", 0, minSubstring, minPrefix);
  f.terms = {Plain("x", {Def("x")})};
  f.wordsSequence = std::move(entries);
  return f;
}

// A letter and the last width digits of a number, zero-padded: A0042.
std::u16string NumberedTerm(char16_t letter, int number, int width) {
  std::u16string term(static_cast<size_t>(width) + 1, letter);
  for (int k = width; k > 0; --k, number /= 10) {
    term[static_cast<size_t>(k)] = static_cast<char16_t>(u'0' + number % 10);
  }
  return term;
}

Strings Words(const std::vector<SNonBrokenWordContent>& words) {
  Strings out;
  for (const auto& w : words) {
    out.push_back(Utf8FromWide(w.word) + " " + std::to_string(w.position));
  }
  return out;
}

Strings TermSpans(const CSearchTermSet& terms) {
  Strings out;
  for (const CSearchTerm& t : terms) {
    out.push_back(Utf8FromWide(t.m_text) + " " + std::to_string(t.m_from) + "-" + std::to_string(t.m_to));
  }
  return out;
}

}  // namespace

TEST(WordsSequence, AutoCompleteAndBrokenWords) {
  const std::string path = WriteFixture(
      SequenceFixture({{u"AA", u""}, {u"AB", u"AB"}, {u"ABC", u""}, {u"AC", u""}, {u"A", u""}, {u"ABCD", u""},
                       {u"ABD", u""}, {u"ABXYZ", u""}, {u"B", u""}}),
      "sequence.tvd");
  SAttached g(path);
  ASSERT_EQ(g.result, 0);
  CNonBrokenWordsFinder finder(&g.search, true);
  std::vector<SNonBrokenWordContent> words;
  uint32_t position = 0;
  ASSERT_TRUE(finder.FindAutoCompleteWords(L"ab", position, words, nullptr));
  EXPECT_EQ(Words(words), (Strings{"AB 0", "ABC 0", "ABCD 0", "ABD 0", "ABXYZ 0"}));
  // a (2 + 2 bytes) and aa (3 + 1 units) come before ab.
  EXPECT_EQ(position, 6u + 8u);
  // From a position beyond the letter: its first entry.
  position = 100000;
  ASSERT_TRUE(finder.FindAutoCompleteWords(L"a", position, words, nullptr));
  EXPECT_EQ(position, 0u);
  EXPECT_EQ(words.size(), 8u);

  finder.FindBrokenWords(L"abcd", 1, 4, false, words);
  EXPECT_EQ(Words(words), (Strings{"A 1", "AB 2", "ABC 3", "ABCD 4"}));
  finder.FindBrokenWords(L"abx", 2, 3, true, words);
  EXPECT_EQ(Words(words), (Strings{"AB 2", "ABC 2", "ABCD 2", "ABD 2", "ABXYZ 3"}));
}

// The in-memory letters shared through the installed glossary answer as the
// walk over the sequence does: seeded words over a few letters (one of two
// UTF-16 units), every start of seeded texts, both modes, lengths around
// the text's.
TEST(WordsSequence, SharedLettersAnswerAsTheWalk) {
  const std::u16string alphabet[] = {u"A", u"B", u"C", u"\u4E2D", u"\U0002000B"};
  std::mt19937 random(11);
  const auto pick = [&](size_t most) {
    std::u16string out;
    const size_t length = 1 + random() % most;
    for (size_t k = 0; k < length; ++k) {
      out += alphabet[random() % 5];
    }
    return out;
  };
  const auto wide = [](const std::u16string& units) {
    return WideFromUtf16Units(reinterpret_cast<const uint16_t*>(units.data()), static_cast<int>(units.size()));
  };
  std::set<std::u16string> distinct;
  while (distinct.size() < 300) {
    distinct.insert(pick(6));
  }
  std::vector<STVDFixtureSequenceEntry> entries;
  for (const std::u16string& term : distinct) {
    entries.push_back({term, u""});
  }
  SAttached g(WriteFixture(SequenceFixture(entries), "shared_letters.tvd"));
  ASSERT_EQ(g.result, 0);
  const CNonBrokenWordsFinder finder(&g.search, true);
  ASSERT_NE(g.installed->GetNonBrokenWordsIndex([] { return nullptr; }), nullptr);
  int compared = 0;
  int found = 0;
  for (int line = 0; line < 40; ++line) {
    const WString text = wide(pick(12));
    for (size_t start = 0; start < text.size(); ++start) {
      const WString rest = text.substr(start);
      const int n = static_cast<int>(rest.size());
      for (int minimum = 1; minimum <= 4; ++minimum) {
        for (int maximum : {minimum - 1, minimum, n - 1, n, n + 2}) {
          for (bool prefix : {false, true}) {
            std::vector<SNonBrokenWordContent> shared;
            std::vector<SNonBrokenWordContent> walked;
            finder.FindBrokenWords(rest, minimum, maximum, prefix, shared);
            finder.FindBrokenWordsByWalk(rest, minimum, maximum, prefix, walked);
            ASSERT_EQ(Words(shared), Words(walked)) << Utf8FromWide(rest) << " " << minimum << "-"
                                                    << maximum << (prefix ? " prefix" : "");
            ++compared;
            found += shared.empty() ? 0 : 1;
          }
        }
      }
    }
  }
  // The cases compared found words often enough to mean something.
  EXPECT_GT(found, compared / 4);
  // A second finder of the glossary answers from the same letters.
  const CNonBrokenWordsFinder again(&g.search, true);
  std::vector<SNonBrokenWordContent> words;
  again.FindBrokenWords(wide(*distinct.begin()), 1, 6, false, words);
  EXPECT_FALSE(words.empty());
}

namespace {

// A finder's reads of the sequence, passed through, counted, and the one
// numbered failAt (from 1; 0 for none) answering nothing, as a read of a
// file on a lost mount does.
class CFailingSequenceReader : public BRandomAccessReader64 {
public:
  explicit CFailingSequenceReader(BRandomAccessReader64* inner) : m_inner(inner) {}
  unsigned Read(uint64_t offset, void* buffer, unsigned count, int callerId) override {
    ++reads;
    return reads == failAt ? 0 : m_inner->Read(offset, buffer, count, callerId);
  }
  uint64_t GetSize() const override { return m_inner->GetSize(); }

  int reads = 0;
  int failAt = 0;

private:
  std::unique_ptr<BRandomAccessReader64> m_inner;
};

// A finder whose sequence is read through a CFailingSequenceReader.
struct SFailingReadsFinder : CNonBrokenWordsFinder {
  explicit SFailingReadsFinder(CGlossarySearch* search) : CNonBrokenWordsFinder(search, true) {
    reader = new CFailingSequenceReader(m_sequence);
    m_sequence = reader;
  }
  CFailingSequenceReader* reader;
};

}  // namespace

// A letter whose terms fail to read, at the first read or in the middle of
// the letter, is not kept by the glossary's shared letters: that search
// walks the sequence and answers in full, the next one reads the letter
// again, and only a letter read whole is kept and answers without reads.
TEST(WordsSequence, FailedLetterReadIsNotKept) {
  // Letter A takes two of the scan's growing reads: a failure at the second
  // comes after the first read's terms were handed over.
  std::vector<STVDFixtureSequenceEntry> entries;
  for (int i = 0; i < 3000; ++i) {
    std::u16string term = NumberedTerm(u'A', i, 4);
    entries.push_back({term, u""});
    if (i % 100 == 0) {
      entries.push_back({term + u"XY", u""});
    }
  }
  entries.push_back({u"B", u""});
  const std::string path = WriteFixture(SequenceFixture(entries), "failed_read.tvd");
  const Strings wanted{"A2900 5", "A2900XY 7"};
  for (int failAt : {1, 2}) {
    SAttached g(path);
    ASSERT_EQ(g.result, 0);
    SFailingReadsFinder finder(&g.search);
    finder.reader->failAt = finder.reader->reads + failAt;
    std::vector<SNonBrokenWordContent> words;
    finder.FindBrokenWords(L"a2900xyz", 1, 8, false, words);
    EXPECT_EQ(Words(words), wanted) << failAt;
    const int afterFailure = finder.reader->reads;
    EXPECT_GT(afterFailure, failAt) << failAt;

    finder.FindBrokenWords(L"a2900xyz", 1, 8, false, words);
    EXPECT_EQ(Words(words), wanted) << failAt;
    EXPECT_GT(finder.reader->reads, afterFailure) << "the failed letter was kept; " << failAt;

    const int afterReading = finder.reader->reads;
    finder.FindBrokenWords(L"a0100xy", 1, 7, false, words);
    EXPECT_EQ(Words(words), (Strings{"A0100 5", "A0100XY 7"})) << failAt;
    SFailingReadsFinder another(&g.search);
    another.FindBrokenWords(L"a2900xyz", 1, 8, false, words);
    EXPECT_EQ(Words(words), wanted) << failAt;
    EXPECT_EQ(finder.reader->reads, afterReading) << failAt;
    EXPECT_EQ(another.reader->reads, 0) << failAt;
  }
}

TEST(WordsSequence, EntriesAcrossChunkBoundaries) {
  // Entries of varied lengths straddle the scans' first, small reads, and
  // entry 350 is larger than the first few reads. Every entry is found at its byte
  // position, from the letter's start or from its own position, and the
  // scans go on past the large entry.
  std::vector<STVDFixtureSequenceEntry> entries;
  std::vector<uint32_t> positions;
  uint32_t at = 0;
  for (int i = 0; i < 700; ++i) {
    std::u16string term = NumberedTerm(u'A', i, 4);
    term.append(i == 350 ? 40000u : static_cast<size_t>(i % 23), u'X');
    const std::u16string key(static_cast<size_t>(i % 3), u'K');
    positions.push_back(at);
    at += static_cast<uint32_t>(term.size() + key.size()) * 2 + 4;
    entries.push_back({term, key});
  }
  entries.push_back({u"B", u""});
  SAttached g(WriteFixture(SequenceFixture(entries), "chunks.tvd"));
  ASSERT_EQ(g.result, 0);
  CNonBrokenWordsFinder finder(&g.search, true);
  for (int i = 0; i < 700; ++i) {
    wchar_t prefix[8];
    std::swprintf(prefix, 8, L"a%04d", i);
    for (uint32_t from : {0u, positions[static_cast<size_t>(i)]}) {
      std::vector<SNonBrokenWordContent> words;
      uint32_t position = from;
      ASSERT_TRUE(finder.FindAutoCompleteWords(prefix, position, words, nullptr));
      ASSERT_EQ(words.size(), 1u) << i;
      EXPECT_EQ(words[0].word.size(), entries[static_cast<size_t>(i)].term.size()) << i;
      EXPECT_EQ(position, positions[static_cast<size_t>(i)]) << i;
    }
  }
  std::vector<SNonBrokenWordContent> words;
  finder.FindBrokenWords(L"a0699xxxxxxxxx", 14, 14, false, words);
  EXPECT_EQ(Words(words), (Strings{"A0699XXXXXXXXX 14"}));
}

// Finders made one after another take over one chunk buffer; what an
// earlier finder left in it changes no answer, and finders alive together
// each have their own.
TEST(WordsSequence, FindersOneAfterAnotherReuseTheChunkBuffer) {
  SAttached g(WriteFixture(
      SequenceFixture({{u"AB", u"AB"}, {u"ABC", u""}, {u"ABXYZ", u""}, {u"B", u""}, {u"BA", u""}, {u"BAD", u""}}),
      "reuse.tvd"));
  ASSERT_EQ(g.result, 0);
  const auto answers = [](CNonBrokenWordsFinder& finder, const wchar_t* prefix) {
    std::vector<SNonBrokenWordContent> words;
    uint32_t position = 0;
    EXPECT_TRUE(finder.FindAutoCompleteWords(prefix, position, words, nullptr));
    Strings out = Words(words);
    finder.FindBrokenWords(prefix, 1, static_cast<int>(wcslen(prefix)), false, words);
    const Strings broken = Words(words);
    out.insert(out.end(), broken.begin(), broken.end());
    return out;
  };
  const uint16_t* buffer = nullptr;
  {
    CNonBrokenWordsFinder first(&g.search, true);
    buffer = first.GetBuffer();
    EXPECT_EQ(answers(first, L"abxyz"), (Strings{"ABXYZ 0", "AB 2", "ABXYZ 5"}));
  }
  CNonBrokenWordsFinder again(&g.search, true);
  EXPECT_EQ(again.GetBuffer(), buffer);
  EXPECT_EQ(again.GetBuffer()[0], 0);
  CNonBrokenWordsFinder beside(&g.search, true);
  EXPECT_NE(beside.GetBuffer(), again.GetBuffer());
  EXPECT_EQ(answers(again, L"ba"), (Strings{"BA 0", "BAD 0", "B 1", "BA 2"}));
  EXPECT_EQ(answers(again, L"ba"), answers(beside, L"ba"));
}

TEST(WordsSequence, SubstringAndPrefixSpans) {
  const std::string path = WriteFixture(
      SequenceFixture({{u"THE HOUSE", u""}, {u"BIGHOUSE", u""}, {u"IGHOUS", u""}, {u"HOUSES", u""},
                       {u"BIG HOUSING", u""}}),
      "spans.tvd");
  SAttached g(path);
  ASSERT_EQ(g.result, 0);
  CWordSubstringSearch substrings(&g.search);
  CSearchTermSet terms;
  ASSERT_TRUE(substrings.FindWords(L"big house", 6, terms));
  EXPECT_EQ(TermSpans(terms), (Strings{"BIG HOUSING 0-7", "BIGHOUSE 4-8", "HOUSES 4-8", "THE HOUSE 3-8"}));
  // Whole text: only terms that hold the whole text.
  terms.clear();
  EXPECT_FALSE(substrings.FindWords(L"big house", -1, terms));
  terms.clear();
  EXPECT_TRUE(substrings.FindWords(L"house", -1, terms));
  EXPECT_EQ(TermSpans(terms), (Strings{"BIGHOUSE 0-4", "HOUSES 0-4", "THE HOUSE 0-4"}));

  // Prefix: terms that begin at a word before the click and reach past it.
  CWordPrefixSearch prefixes(&g.search);
  terms.clear();
  ASSERT_TRUE(prefixes.FindWords(L"big hou", 5, terms));
  EXPECT_EQ(TermSpans(terms), (Strings{"BIG HOUSING 0-7", "HOUSES 4-7"}));
  terms.clear();
  EXPECT_FALSE(prefixes.FindWords(L"b", 0, terms));
  EXPECT_TRUE(terms.empty());
}

// The window search against a plain reference: for the first window of k
// units around the click (in text order) that the term holds, its first
// place in the term, over random lines and terms of a small alphabet, short
// and long enough for the search's eight-unit steps.
TEST(WordsSequence, SubstringWindowsAgainstAPlainSearch) {
  const std::string path = WriteFixture(SequenceFixture({{u"HOUSE", u""}}, 4), "windows.tvd");
  SAttached g(path);
  ASSERT_EQ(g.result, 0);
  CWordSubstringSearch substrings(&g.search);
  const int k = 4;
  auto reference = [&](const std::u16string& text, int click, const std::u16string& term, int& start, int& length) {
    start = 0;
    length = 0;
    const int n = static_cast<int>(text.size());
    const int m = static_cast<int>(term.size());
    if (n < k || m < k) return;
    const int first = std::max(0, click - k + 1);
    const int last = std::min(click, n - k);
    for (int w = first; w <= last; ++w) {
      for (int i = 0; i + k <= m; ++i) {
        if (term.compare(static_cast<size_t>(i), k, text, static_cast<size_t>(w), k) != 0) continue;
        int s = w, at = i, len = k;
        while (s + len < n && at + len < m && text[s + len] == term[at + len]) ++len;
        if (w == first) {
          while (s > 0 && at > 0 && text[s - 1] == term[at - 1]) --s, --at, ++len;
        }
        start = s;
        length = substrings.ContainsCompleteWords(reinterpret_cast<const uint16_t*>(text.data()), n, s, len) ? len : 0;
        return;
      }
    }
  };
  std::mt19937 random(12);
  const char16_t alphabet[] = u"AB B";
  for (int round = 0; round < 3000; ++round) {
    std::u16string text, term;
    const int n = static_cast<int>(random() % 12) + 1;
    const int m = static_cast<int>(random() % 40) + 1;
    for (int i = 0; i < n; ++i) text += alphabet[random() % 4];
    for (int i = 0; i < m; ++i) term += alphabet[random() % 4];
    for (int click = 0; click < n; ++click) {
      int start = -1, length = -1, wantStart = -1, wantLength = -1;
      substrings.FindIntersection(reinterpret_cast<const uint16_t*>(text.data()), n, click,
                                  reinterpret_cast<const uint16_t*>(term.data()), m, start, length);
      reference(text, click, term, wantStart, wantLength);
      ASSERT_EQ(std::make_pair(start, length), std::make_pair(wantStart, wantLength))
          << "text \"" << std::string(text.begin(), text.end()) << "\" click " << click << " term \""
          << std::string(term.begin(), term.end()) << "\"";
    }
  }
}

TEST(WordsSequence, LetterSizeBoundAndDamagedIndex) {
  // 32768 entries of 14 units take exactly 1 MiB; one unit more does not fit.
  for (bool over : {false, true}) {
    std::vector<STVDFixtureSequenceEntry> entries;
    for (int i = 0; i < 32768; ++i) {
      std::u16string term = NumberedTerm(u'Z', i, 13);
      if (over && i == 32767) {
        term += u'9';
      }
      entries.push_back({term, u""});
    }
    const std::string path = WriteFixture(SequenceFixture(entries), over ? "over.tvd" : "exact.tvd");
    SAttached g(path);
    ASSERT_EQ(g.result, 0);
    CNonBrokenWordsFinder finder(&g.search, false);
    uint32_t offset = 0;
    uint32_t size = 0;
    finder.GetWordsSectionExtentsByFirstLetter(u'Z', offset, size);
    EXPECT_EQ(size, over ? 1048578u : 1048576u);
    std::vector<SNonBrokenWordContent> words;
    finder.FindBrokenWords(L"z0000000032766", 14, 14, false, words);
    EXPECT_EQ(words.size(), over ? 0u : 1u);
    // Streaming reads the letter in chunks either way.
    int count = 0;
    struct Counter : CNonBrokenWordsFinder {
      using CNonBrokenWordsFinder::CNonBrokenWordsFinder;
      bool OnWordSequence(const uint16_t*, int, const uint16_t*, int, void* context) override {
        ++*static_cast<int*>(context);
        return true;
      }
    } counter(&g.search, false);
    EXPECT_TRUE(counter.ForEach(u'Z', 0, &count));
    EXPECT_EQ(count, 32768);
  }
  EXPECT_NE(LogText().find("not searched: 1048578 bytes"), std::string::npos);

  // Index offsets that go back or leave the sequence drop the index.
  const auto entry = [](char letter, uint32_t offset) { return std::string{'\0', letter} + Be32(offset); };
  for (const std::string& index : {Be32(1) + entry('A', 0) + entry('B', 16) + entry('C', 8),
                                   Be32(1) + entry('A', 0) + entry('B', 100000)}) {
    STVDFixture f = SequenceFixture({{u"AA", u""}, {u"BB", u""}, {u"CC", u""}});
    f.rawSections[kWordsSequenceIndexTable] = index;
    SAttached g(WriteFixture(f, "index.tvd"));
    ASSERT_EQ(g.result, 0);
    CNonBrokenWordsFinder finder(&g.search, true);
    EXPECT_EQ(finder.GetIndex(), nullptr) << index.size() << " " << finder.GetSequenceSize();
    std::vector<SNonBrokenWordContent> words;
    uint32_t position = 0;
    EXPECT_TRUE(finder.FindAutoCompleteWords(L"b", position, words, nullptr));
    EXPECT_TRUE(words.empty());
  }
}

TEST(TranslationRoad, StringMatchFiltersAndWholeText) {
  const std::string light = Props({{1, "2"}});
  STVDFixture f = EnglishFixture("road", 0, 3, 3);
  f.terms = {
      Plain("light", {Def("hell", Props({{1, "2"}})), Def("Licht", Props({{1, "5"}})),
                      Def("leicht", Props({{1, std::string(1, '0' + 12)}}))}),
      Plain("bank", {Def("Ufer", Props({{28, "|bank|banks|"}}))}),
      Plain("riverbank", {Def("Flussufer")}),
      Plain("houseboat", {Def("Hausboot")}),
      Plain("empty", {Def("")}),
  };
  f.wordsSequence = Folded({u"LIGHT", u"BANK", u"RIVERBANK", u"HOUSEBOAT"});
  const std::string path = WriteFixture(f, "road.tvd");
  SAttached g(path);
  ASSERT_EQ(g.result, 0);

  // A miss falls back to the terms that hold the clicked word whole.
  SRoad r = Road(g.search, "a house boat", 4);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.terms, (Strings{"houseboat 2-6"})) << r.xml;
  // Found by the substring and the prefix search (to 9), the term keeps the
  // substring search's span.
  r = Road(g.search, "my houseb", 5);
  EXPECT_EQ(r.terms, (Strings{"houseboat 3-8"})) << r.xml;
  // A hit suppresses them.
  r = Road(g.search, "the bank", 5);
  EXPECT_EQ(r.terms, (Strings{"bank 4-7"}));
  // A word without definitions text counts as found.
  r = Road(g.search, "empty", 0);
  EXPECT_EQ(r.terms, Strings{});
  // Whole text: the line is the word.
  r = Road(g.search, "riverbank", 3, true);
  EXPECT_EQ(r.terms, (Strings{"riverbank 0-8"}));

  // Part-of-speech and substring filters on single records.
  CTVDWordRecordSet records;
  ASSERT_EQ(g.search.GetWordRecords(CSearchTerm(kOriginAnyLanguage, L"light", 0, 4, 0), records), 0);
  ASSERT_EQ(records.size(), 1u);
  CTVDTranslationRecordSet translations;
  g.search.GetTranslationRecordsForWordRecord(*records.begin(), translations);
  ASSERT_EQ(translations.size(), 3u);
  struct Case {
    int32_t mask;
    std::vector<int> results;
  };
  for (const Case& c : {Case{0x4, {0, 1, 1}}, Case{0x8000000, {0, 0, 0}}, Case{0, {0, 0, 0}}, Case{0x20, {1, 0, 1}}}) {
    CTVDWordRecord record = *records.begin();
    record.SetPOSMask(c.mask);
    std::vector<int> results;
    BXMLResult result(nullptr, kResultTranslation);
    for (const CTVDTranslationRecord& t : translations) {
      results.push_back(g.search.AddResultFromTranslationRecord(t, record, nullptr, false, result));
    }
    EXPECT_EQ(results, c.results) << c.mask;
  }
  records.clear();
  ASSERT_EQ(g.search.GetWordRecords(CSearchTerm(kOriginAnyLanguage, L"bank", 0, 3, 0), records), 0);
  translations.clear();
  g.search.GetTranslationRecordsForWordRecord(*records.begin(), translations);
  ASSERT_EQ(translations.size(), 1u);
  for (int32_t origin : {kOriginSubstringSearch, kOriginAnyLanguage}) {
    CTVDWordRecord record = *records.begin();
    CSearchOrigins origins;
    origins.AddOrigin(origin);
    record.SetSearchOrigins(origins);
    BXMLResult result(nullptr, kResultTranslation);
    EXPECT_EQ(g.search.AddResultFromTranslationRecord(*translations.begin(), record, nullptr, false, result),
              origin == kOriginSubstringSearch ? 1 : 0);
  }
}

TEST(TranslationRoad, AlwaysStringMatchAddsMatchesToHits) {
  STVDFixture f = EnglishFixture("always", 0x400000, 4, 0);
  f.terms = {Plain("bank", {Def("Bank")}), Plain("riverbank", {Def("Flussufer")})};
  f.wordsSequence = Folded({u"BANK", u"RIVERBANK"});
  SAttached g(WriteFixture(f, "always.tvd"));
  ASSERT_EQ(g.result, 0);
  const SRoad r = Road(g.search, "the bank", 5);
  EXPECT_EQ(r.terms, (Strings{"bank 4-7", "riverbank 4-7"})) << r.xml;
}

TEST(TranslationRoad, HebrewQuotesAndApostrophesAskTheGlossaryForTheWordAsItStands) {
  // The abbreviation tsadi he quote lamed is a term; tsadi bet alef only
  // without its quote; gimel apostrophe vav nun, as it stands.
  STVDFixture f = HebrewGlossaryFixture("he!quotes");
  f.terms = {Plain("\xF6\xE4\"\xEC", {Def("army")}), Plain("\xF6\xE1\xE0", {Def("host")}),
             Plain("\xE2'\xE5\xEF", {Def("john")})};
  SAttached g(WriteFixture(f, "hebrew-quotes.tvd"));
  ASSERT_EQ(g.result, 0);
  struct SCase {
    std::string line;  // UTF-8
    std::string definition;
  };
  const SCase cases[] = {
      {"\u05E6\u05D4\"\u05DC", "army"},
      {"\u05E6\u05D1\"\u05D0", "host"},
      {"\u05D2'\u05D5\u05DF", "john"},
  };
  for (const SCase& c : cases) {
    const SRoad r = Road(g.search, c.line, 1);
    EXPECT_EQ(r.result, 0) << c.line;
    EXPECT_NE(r.xml.find(c.definition), std::string::npos) << c.line << "\n" << r.xml;
  }
}

TEST(TranslationRoad, CrossTranslationsMatchPartsOfSpeech) {
  // Hebrew to English, the definition a noun (62); English to German with
  // house a noun (48) and home a verb-like 50.
  STVDFixture hebrew;
  hebrew.dateVersion = 20261217;
  hebrew.properties[1] = "Hebrew";
  hebrew.properties[7] = std::string("\x0e", 1);
  hebrew.properties[8] = std::string("\x00", 1);
  hebrew.properties[17] = Be32(0);
  hebrew.properties[26] = "L";
  hebrew.properties[27] = "B";
  hebrew.properties[55] = "he!en";
  hebrew.fold = [](const std::string& bytes) {
    CSimilarCharactersMatch folding;
    folding.SetInputType(177, 14);
    return folding.FoldBytes(WithoutIdentifiers(bytes));
  };
  hebrew.terms = {Plain("\xE1\xE9\xFA", {Def("house (building); home", Props({{1, ">"}}))})};
  STVDFixture english = EnglishFixture("en!de");
  english.properties[39] = "|48,noun|50,verb";
  english.terms = {Plain("house", {Def("Haus", Props({{1, "0"}}))}), Plain("home", {Def("Heim", Props({{1, "2"}}))}),
                   Plain("building", {Def("Gebäude")})};
  SAttached source(WriteFixture(hebrew, "hebrew.tvd"));
  SAttached cross(WriteFixture(english, "english.tvd"));
  ASSERT_EQ(source.result, 0);
  ASSERT_EQ(cross.result, 0);
  BXMLResult result(nullptr, kResultTranslation);
  ASSERT_EQ(source.search.GetTranslations(L"\x5D1\x5D9\x5EA", 1, false, false, result, &cross.search), 0);
  EXPECT_TRUE(result.IsCrossTranslation());
  WString xml;
  bool isCross = false;
  ASSERT_TRUE(result.GetXML(xml, &isCross));
  EXPECT_TRUE(isCross);
  const std::string s = Utf8FromWide(xml);
  EXPECT_NE(s.find("tvo:URI='he!en' tvo:CrossURI='en!de'"), std::string::npos) << s;
  EXPECT_NE(s.find("<tvo:Cross tvo:TermText='house' >"), std::string::npos) << s;
  EXPECT_NE(s.find("tvo:POS='noun'"), std::string::npos) << s;
  // home's only definition is a 50: no match for a Hebrew 62; building sits
  // inside the parentheses.
  EXPECT_EQ(s.find("tvo:TermText='home'"), std::string::npos) << s;
  EXPECT_EQ(s.find("building' >"), std::string::npos) << s;
  EXPECT_NE(s.find("tvo:Direction='rtl'"), std::string::npos) << s;
  xmlDocPtr doc = xmlReadMemory(s.data(), static_cast<int>(s.size()), "x.xml", nullptr, XML_PARSE_NONET);
  EXPECT_NE(doc, nullptr);
  xmlFreeDoc(doc);
}

namespace {

const std::string kLongDefinition(700, 'x');

// Expressions, a base form, markup, a definition longer than one read,
// properties and a words sequence for the fallback.
STVDFixture CachesFixture() {
  STVDFixture f = EnglishFixture("caches", 0, 3, 3);
  f.terms = {
      Plain("take", {Def("nehmen <a href=\"tvword://grab\">greifen</a>")}),
      Plain("took", {Def("nahm", "", "take")}),
      Plain("care", {Def("Sorge <i>f</i>"), Def("Pflege")}),
      Plain("of", {Def("von")}),
      Plain("take care of", {Def("sich kümmern um")}),
      Plain("houseboat", {Def("Hausboot " + kLongDefinition)}),
      Plain("light", {Def("hell", Props({{1, "2"}})), Def("Licht", Props({{1, "5"}}))}),
  };
  f.wordsSequence = Folded({u"TAKE", u"TOOK", u"CARE", u"OF", u"HOUSEBOAT", u"LIGHT"});
  return f;
}

const std::pair<std::string, int> kCachesLines[] = {{"he took care of it", 4}, {"take care of", 6}, {"houseboat", 0},
                                                    {"a house boat", 4},        {"lights", 0},       {"nothing", 0},
                                                    {"Light", 0},               {"care", 0}};

// Every line's result code and XML, the table run rounds times.
std::vector<std::string> CachesAnswers(CGlossarySearch& search, int rounds) {
  std::vector<std::string> answers;
  for (int round = 0; round < rounds; ++round) {
    for (const auto& [line, click] : kCachesLines) {
      const SRoad r = Road(search, line, click);
      answers.push_back(std::to_string(r.result) + " " + r.xml);
    }
  }
  return answers;
}

}  // namespace

// The same answers whichever way the sections are read (held whole, read on
// demand within a small budget, through the file's mapping, through the file
// itself) and whether the definitions are kept in reply form, the second
// time a line is asked for as well.
TEST(TranslationRoad, AnswersDoNotDependOnCachesOrMappedReads) {
  const std::string path = WriteFixture(CachesFixture(), "caches.tvd");
  struct SCaches {
    uint64_t budget;
    ESectionReading reading;
    bool mapped;
    bool replies;
  };
  const SCaches configurations[] = {{UINT64_MAX, ESectionReading::atOpen, true, true},
                                    {0, ESectionReading::atOpen, true, true},
                                    {0, ESectionReading::atOpen, false, false},
                                    {0, ESectionReading::atOpen, true, false},
                                    {300, ESectionReading::onDemand, false, true}};
  std::vector<std::string> expected;
  for (const SCaches& c : configurations) {
    SGlossaryLoadOptions options;
    options.cacheBudget = c.budget;
    options.reading = c.reading;
    CLookupFileAttributes* installed = nullptr;
    ASSERT_EQ(LoadInstalledGlossary(WideFromUtf8(path), options, installed), 0);
    installed->SetMappedReads(c.mapped);
    if (!c.replies) {
      installed->GetDefinitionReplies().SetBudget(0);
    }
    EXPECT_EQ(installed->GetFileMap() != nullptr, c.mapped);
    CSimpleTransContext context;
    CGlossarySearch search;
    ASSERT_EQ(AttachGlossarySearch(installed, search, &context), 0);
    const std::vector<std::string> answers = CachesAnswers(search, 2);
    search.Detach();
    installed->DereferenceObject(nullptr);
    if (expected.empty()) {
      expected = answers;
      // The table finds something: expressions, base forms, the long
      // definition and the fallback all answer.
      EXPECT_NE(expected[1].find("sich k"), std::string::npos) << expected[1];
      EXPECT_NE(expected[2].find(kLongDefinition), std::string::npos);
      EXPECT_NE(expected[3].find("Hausboot"), std::string::npos) << expected[3];
    } else {
      EXPECT_EQ(answers, expected) << c.budget << " " << c.mapped << " " << c.replies;
    }
  }
}

// Searches of several threads read one mapping (made by whichever attaches
// first) while another thread turns mapped reads off and on: every answer
// is the one-thread answer.
TEST(TranslationRoad, MappedReadsFromSeveralThreads) {
  SAttached g(WriteFixture(CachesFixture(), "caches_threads.tvd"), 0);
  ASSERT_EQ(g.result, 0);
  CLookupFileAttributes* installed = g.installed;
  const std::vector<std::string> expected = CachesAnswers(g.search, 1);
  installed->SetMappedReads(false);
  installed->SetMappedReads(true);
  std::atomic<bool> stop{false};
  std::atomic<int> differing{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        CSimpleTransContext context;
        CGlossarySearch search;
        if (AttachGlossarySearch(installed, search, &context) != 0 || CachesAnswers(search, 1) != expected) {
          ++differing;
        }
      }
    });
  }
  std::thread toggler([&] {
    for (int i = 0; !stop; ++i) {
      installed->SetMappedReads(i % 2 == 1);
      std::this_thread::yield();
    }
  });
  for (std::thread& t : readers) {
    t.join();
  }
  stop = true;
  toggler.join();
  EXPECT_EQ(differing.load(), 0);
}

// Another file put in the glossary's place (renamed over it, the same size)
// is what the next search reads, not the bytes mapped before.
TEST(TranslationRoad, MappingFollowsAFileRenamedIntoPlace) {
  STVDFixture first = CachesFixture();
  STVDFixture second = CachesFixture();
  second.terms[0] = Plain("take", {Def("nahmen <a href=\"tvword://grab\">greifen</a>")});
  const std::string path = WriteFixture(first, "caches_renamed.tvd");
  const std::string other = WriteFixture(second, "caches_other.tvd");
  ASSERT_EQ(std::filesystem::file_size(path), std::filesystem::file_size(other));
  SGlossaryLoadOptions options;
  options.cacheBudget = 0;
  CLookupFileAttributes* installed = nullptr;
  ASSERT_EQ(LoadInstalledGlossary(WideFromUtf8(path), options, installed), 0);
  // Kept definitions would answer for the first file.
  installed->GetDefinitionReplies().SetBudget(0);
  // The second search is attached after the rename.
  for (const std::string expected : {"nehmen", "nahmen"}) {
    CSimpleTransContext context;
    CGlossarySearch search;
    ASSERT_EQ(AttachGlossarySearch(installed, search, &context), 0);
    EXPECT_NE(installed->GetFileMap(), nullptr);
    const SRoad r = Road(search, "take", 0);
    EXPECT_NE(r.xml.find(expected), std::string::npos) << r.xml;
    search.Detach();
    if (expected == "nehmen") {
      std::filesystem::rename(other, path);
    }
  }
  installed->DereferenceObject(nullptr);
}
