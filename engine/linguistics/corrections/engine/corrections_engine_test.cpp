/*
 * Exercises the nearest-word generator, the word-break generator and the engine's search loop
 * against small glossaries that each test writes and attaches for itself. The generators are first
 * run alone, so that their prices can be read directly. The loop is then fed fixed candidate
 * lists, which makes its order and stopping rules predictable, and the standard engine is run last
 * with its real generators, also from several threads. Tests that depend on phonetic keys call
 * UsePhoneticData before building a fixture, because stored entries and seeds must be keyed by the
 * same loaded rules.
 */
#include "engine/linguistics/corrections/engine/corrections_engine.h"
#include "engine/linguistics/corrections/engine/corrections_test_support.h"
#include "engine/linguistics/corrections/engine/nearest_words_generator.h"
#include "engine/linguistics/corrections/engine/single_character_generator.h"

#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/tvd/tvd_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace corrections_test;

namespace {

using Proposals = std::vector<std::pair<std::string, int>>;

// Names differ between tests, so one test does not overwrite another's glossary; the loops over
// damaged sections and over phonetic rules reuse one name for their cases.
std::string Path(const std::string& name) {
  return name + ".tvd";
}

// Answers "go on" to its first question only: a stop after the first chunk.
class CStopAfterFirst : public CSimpleTransContext {
public:
  bool IsTimeToStop() const override { return ++asked > 1; }
  // Mutable because the overridden method is const; the chunk test reads it to learn how often the
  // generator polled.
  mutable int asked = 0;
};

// The seed is priced at 10 and the same 10 is taken off each proposal, so callers see the
// generator's own distance, and a generator that ignored the seed's price would give wrong numbers
// here.
Proposals Nearest(CGlossarySearch& search, const std::string& seed, IBSTransContext* context = nullptr) {
  CNearestDictionaryWordsGenerator generator(&search, 4, 2, 4);
  CGeneratedWordsList out;
  generator.GenerateWords(WideFromUtf8(seed), 10, context, out);
  Proposals proposals;
  for (const CGeneratedWordProperties* p : out) proposals.emplace_back(Utf8FromWide(p->m_word), p->m_price - 10);
  return proposals;
}

// Returns -1 for a word that was not proposed, which keeps it apart from a word proposed at price
// 0.
int PriceOf(const Proposals& proposals, const std::string& word) {
  for (const auto& [w, price] : proposals) {
    if (w == word) return price;
  }
  return -1;
}

// ---- Nearest dictionary words -------------------------------------------------

TEST(NearestWords, DistancesPricesAndTheSeedItself) {
  UsePhoneticData();
  STVDFixture f = EnglishFixture({"the", "teh", "house", "aa", "as", "ice cream", "receive"});
  // English keys "the" as 0 and "teh" as T: give "the" the seed's key to
  // see the spelling distance alone.
  f.wordsSequence[0].key = StoredEntry("teh").key;
  SAttached g(WriteFixture(f, Path("nearest")));
  ASSERT_EQ(g.result, 0);
  struct Case {
    const char* seed;
    const char* word;
    int price;  // -1: not proposed
  };
  // Expected words are in capitals because proposals come back in the glossary's folded form,
  // whatever the case of the seed.
  const Case cases[] = {
      {"teh", "THE", 4},     // one far edit, the swap's second half free, equal keys
      {"teh", "TEH", -1},    // the seed's own form is never proposed
      {"TEH", "THE", 4},     // compared in the glossary's folded form
      {"a", "AA", 2},        // a one-letter seed keeps distances up to 2
      {"a", "AS", -1},       // 2 for the neighbouring key plus 2 for the keys
      {"hause", "HOUSE", 4},
      {"", "THE", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PriceOf(Nearest(g.search, c.seed), c.word), c.price) << c.seed << " -> " << c.word;
  }
}

// A bucket's position is its distance. With only 4 and 6 filled the maximum stays 11; adding 8
// makes three distances and lowers it to 8; adding 2 makes 2, 4 and 6 the nearest three, so it
// drops to 6. The final list therefore leaves out d8 and prices the others at 3 plus their
// distance: 5, 7 and 9.
TEST(NearestWords, DynamicDistanceKeepsThreeDistances) {
  std::vector<CWordsList> buckets(12);
  int maximum = 11;
  // Deliberately not in rising order: the late 2 shows that a nearer distance pushes out the
  // farthest one kept.
  const std::pair<int, const char16_t*> found[] = {{4, u"d4"}, {6, u"d6"}, {8, u"d8"}, {2, u"d2"}};
  std::vector<int> after;
  for (const auto& [d, w] : found) {
    const std::u16string word(w);
    buckets[static_cast<size_t>(d)].emplace_back(word.begin(), word.end());
    CNearestDictionaryWordsGenerator::ReCalculateDynamicDistance(buckets, maximum);
    after.push_back(maximum);
  }
  EXPECT_EQ(after, (std::vector<int>{11, 11, 8, 6}));
  CGeneratedWordsList out;
  CNearestDictionaryWordsGenerator::AddWordsFromLists(3, buckets, maximum, out);
  std::vector<std::pair<std::string, int>> got;
  for (const auto* p : out) got.emplace_back(Utf8FromWide(p->m_word), p->m_price);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{{"d2", 5}, {"d4", 7}, {"d6", 9}}));
}

// Filler words that share no letter with the seed push the section past one
// chunk, so pairs straddle the chunk boundary; two words lie in each chunk.
TEST(NearestWords, ChunkBoundariesAndAStopRequest) {
  UsePhoneticData();
  const std::vector<std::string> words = {"house", "mouse", "horse", "hose"};
  STVDFixture large = EnglishFixture(words);
  std::vector<STVDFixtureSequenceEntry> filler;
  for (int i = 0; i < 25000; ++i) {
    std::u16string w = u"ZQZQZQZQZQZQZQZQZQZQ";
    // Writes i in base 5 with the letters V to Z, lowest digit first, so the filler words all
    // differ and still share no letter with "hause".
    for (int n = i; n > 0; n /= 5) w += static_cast<char16_t>(u'V' + n % 5);
    filler.push_back({w, u""});
  }
  // Inserted after the second word, so house and mouse stay at the front while horse and hose end
  // up behind all the filler.
  large.wordsSequence.insert(large.wordsSequence.begin() + 2, filler.begin(), filler.end());
  SAttached small(WriteFixture(EnglishFixture(words), Path("small")));
  SAttached big(WriteFixture(large, Path("large")));
  ASSERT_EQ(small.result, 0);
  ASSERT_EQ(big.result, 0);
  // Guards the premise of the test: if the section fitted in 0x100000 bytes, no boundary would be
  // crossed and the comparison below would prove nothing. The 25000 filler entries take roughly
  // 1.4 million bytes.
  ASSERT_GT(std::unique_ptr<BRandomAccessReader64>(big.search.CreateTableReader(11))->GetSize(), 0x100000u);
  // The small glossary holds the same four words without filler, so its answer is what the large
  // one must give, in the same order.
  const Proposals expected = Nearest(small.search, "hause");
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(Nearest(big.search, "hause"), expected);
  CStopAfterFirst stop;
  // House and mouse lie in the part read before the stop, yet nothing comes back: a stopped run
  // drops what it had found. The count of 2 shows that the generator asked once more after the
  // first go-ahead and then quit.
  EXPECT_TRUE(Nearest(big.search, "hause", &stop).empty());
  EXPECT_EQ(stop.asked, 2);
}

// Lays the text out as 16-bit units, low byte first, as the stored section has them: 'H' becomes
// the bytes 48 00.
std::string Units(const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

// Each case puts raw bytes in place of the word sequence and checks whether HOUSE can still be
// found. Intact pairs ahead of the damage must still count, and so must a good pair behind one
// with an overlong key.
TEST(NearestWords, DamagedSequenceIsReadSafely) {
  UsePhoneticData();
  const STVDFixtureSequenceEntry house = StoredEntry("house");
  // One well-formed pair: the term, a zero unit, its key, a zero unit. The cases place this block
  // before or after the damage.
  const std::string good = Units(house.term) + std::string(2, '\0') + Units(house.key) + std::string(2, '\0');
  struct Case {
    const char* what;
    std::string bytes;
    bool proposesHouse;
  };
  // The long pair is 0x90000 units, or 0x120000 bytes, which is more than 0x100000. In the last
  // case the extra terminator reads as an empty term, so HOUSE is taken for that term's key and is
  // never seen as a word.
  const Case cases[] = {
      {"a pair without terminators", good + Units(u"HOUSEHOUSE"), true},
      {"an odd byte count", good + std::string("\x48", 1), true},
      {"no terminator at all", Units(u"HOUSEHOUSEHOUSE"), false},
      {"a pair longer than the buffer", good + Units(std::u16string(0x90000, u'H')) + good, true},
      {"a key over twice the seed's", Units(u"HOUSE") + std::string(2, '\0') + Units(std::u16string(40, u'H')) +
                                          std::string(2, '\0') + good, true},
      {"a lone terminator shifting every pair", std::string(2, '\0') + good, false},
  };
  for (const Case& c : cases) {
    STVDFixture f = EnglishFixture({"house"});
    std::string scrambled(c.bytes.size(), '\0');
    // The reader undoes the scrambling, so the raw bytes must be scrambled first or the generator
    // would see different data from what the case describes.
    TVDFormat::Scramble(c.bytes.data(), scrambled.data(), c.bytes.size(), 0);
    f.rawSections[11] = scrambled;
    SAttached g(WriteFixture(f, Path("damaged")));
    // Attaching must succeed even with a damaged sequence; otherwise the check below would say
    // nothing about how the generator reads it.
    ASSERT_EQ(g.result, 0) << c.what;
    // Only presence is compared, through the -1 that PriceOf gives for a missing word; the price
    // does not matter here.
    EXPECT_EQ(PriceOf(Nearest(g.search, "hause"), "HOUSE") >= 0, c.proposesHouse) << c.what;
  }
}

// Client text: long words, lone surrogates, characters outside the code page.
TEST(NearestWords, HostileSeedsStayBounded) {
  UsePhoneticData();
  SAttached g(WriteFixture(EnglishFixture({"house", "the", "a"}), Path("hostile")));
  ASSERT_EQ(g.result, 0);
  // A hex escape runs on until the first character that is not a hex digit. Here u and s end it,
  // so replacing them with a letter from a to f would change the seed.
  const WString seeds[] = {WString(std::wstring(256, L'a').c_str()), WString(std::wstring(256, static_cast<wchar_t>(0xD800)).c_str()), WString(L"h\xDC00use"),
                           WString(L"\x4E2D\x6587"), WString(L"hou\x4E2Dse")};
  // For most seeds the test only requires that both calls return. The proposals are not checked,
  // since the inputs matter for their length and their odd characters.
  for (const WString& seed : seeds) {
    CNearestDictionaryWordsGenerator generator(&g.search, 4, 2, 4);
    CGeneratedWordsList out;
    generator.GenerateWords(seed, 0, nullptr, out);
    std::vector<uint16_t> form;
    std::vector<uint16_t> key;
    generator.GetSeedForms(seed, form, key);
    // Only the seed of two Chinese characters has this size. It has nothing the phonetic rules can
    // key, so its key must be empty.
    if (seed.size() == 2) {
      EXPECT_TRUE(key.empty());
    }
  }
}

// The compiler keys the folded form it stores: the seed is keyed the same
// way, so a word typed in another case or with ß meets its stored key.
TEST(NearestWords, SeedKeyedInTheStoredForm) {
  // StoredEntry gives the form and key that a fixture would store for the word, and GetSeedForms
  // must reach the same pair from the typed text. The glossary here only serves to construct the
  // generator; the listed words are not searched for in it.
  UsePhoneticData();
  SAttached g(WriteFixture(EnglishFixture({"strasse"}), Path("folded")));
  ASSERT_EQ(g.result, 0);
  CNearestDictionaryWordsGenerator generator(&g.search, 4, 2, 4);
  const char* words[] = {"straße", "STRASSE", "Émile", "éMILE", "Über", "über"};
  for (const char* word : words) {
    const STVDFixtureSequenceEntry stored = StoredEntry(word);
    std::vector<uint16_t> form;
    std::vector<uint16_t> key;
    generator.GetSeedForms(WideFromUtf8(word), form, key);
    EXPECT_EQ(std::u16string(form.begin(), form.end()), stored.term) << word;
    EXPECT_EQ(std::u16string(key.begin(), key.end()), stored.key) << word;
    // Two empty keys would also compare equal, so this makes sure the match above is a real one.
    EXPECT_FALSE(key.empty()) << word;
  }
}

// Keys made by other phonetic rules than the loaded ones cannot be compared
// with the seed's: the generator proposes nothing and says which rules made
// them, once per run, instead of pricing words by mismatched keys.
TEST(NearestWords, KeysOfOtherPhoneticRulesAreNotCompared) {
  UsePhoneticData();
  std::string loaded;
  ASSERT_TRUE(CMetaphone::Get().GetRulesVersion(0, loaded));
  struct Case {
    const char* what;
    std::string recorded;
    bool proposes;
  };
  // The second case relies on "1.1" differing from the version of the loaded rules. An empty
  // record must be refused in the same way as a different version.
  const Case cases[] = {
      {"the loaded rules", loaded, true},
      {"older rules", "1.1", false},
      {"rules not recorded (compiled before they were)", "", false},
  };
  for (const Case& c : cases) {
    STVDFixture f = EnglishFixture({"house", "mouse"});
    f.phoneticRules = c.recorded;
    SAttached g(WriteFixture(f, Path("rules")));
    ASSERT_EQ(g.result, 0) << c.what;
    CTraceLog trace;
    CNearestDictionaryWordsGenerator generator(&g.search, 4, 2, 4, &trace);
    CGeneratedWordsList out;
    // Two seeds go through the same generator, so a refusal reported per seed would show up as two
    // messages and break the size check below.
    generator.GenerateWords(WideFromUtf8("hause"), 0, nullptr, out);
    generator.GenerateWords(WideFromUtf8("mause"), 0, nullptr, out);
    EXPECT_EQ(!out.empty(), c.proposes) << c.what;
    EXPECT_EQ(generator.KeysMatchLoadedRules(), c.proposes) << c.what;
    const std::vector<std::string> refusals = trace.Of(CorrectionsTraceCodes::kPhoneticRulesMismatch);
    if (c.proposes) {
      EXPECT_TRUE(refusals.empty()) << c.what;
    } else {
      ASSERT_EQ(refusals.size(), 1u) << c.what;
      EXPECT_NE(refusals[0].find("phonetic rules '" + c.recorded + "', not by the loaded '" + loaded + "'"),
                std::string::npos)
          << refusals[0];
    }
  }
}

// ---- Word breaks ------------------------------------------------------------------

TEST(WordBreaks, SplitAndMovedSpaces) {
  // The seed price is 0, so the prices are the generator's own: 8 for a split word and 4 for a
  // moved space. The parts must be in the glossary, which is why "abc" gives nothing: there is no
  // "bc" and no "c".
  SAttached g(WriteFixture(EnglishFixture({"ice", "cream", "ab", "cd", "a", "bcd", "abc"}), Path("breaks")));
  ASSERT_EQ(g.result, 0);
  CAbsoluteWordsFilter filter(&g.search);
  CSingleCharacterDifferenceWordsGenerator generator(&g.search, 4, 6, 8, 10, &filter);
  struct Case {
    const char* seed;
    Proposals expected;
  };
  // In the last case "a" and "bcd" are both in the glossary, yet only "ab cd" is offered; "ab cd"
  // as a seed does give "a bcd". A one-letter part is thus accepted here when a space moves, but
  // not when a word is split.
  const Case cases[] = {
      {"icecream", {{"ice cream", 8}}},
      {"abc", {}},
      {"ab", {}},
      {"", {}},
      {"ab cd", {{"a bcd", 4}}},  // "abc d" is refused: no "d"
      {"a b c", {}},
      {"abcd", {{"ab cd", 8}}},
  };
  for (const Case& c : cases) {
    CGeneratedWordsList out;
    generator.GenerateWords(WideFromUtf8(c.seed), 0, nullptr, out);
    Proposals got;
    for (const auto* p : out) got.emplace_back(Utf8FromWide(p->m_word), p->m_price);
    EXPECT_EQ(got, c.expected) << c.seed;
  }
}

// ---- The engine ---------------------------------------------------------------------

class CFixedGenerator : public CWordsGenerator {
public:
  explicit CFixedGenerator(Proposals words) : m_words(std::move(words)) {}
  // Ignores the seed's text and adds the seed's price, so several seeds produce the same words
  // again and the bank has repeats to merge.
  void GenerateWords(const WString&, int32_t price, IBSTransContext*, CGeneratedWordsList& out) override {
    for (const auto& [w, p] : m_words) out.push_back(new CGeneratedWordProperties(WideFromUtf8(w), price + p));
  }

private:
  Proposals m_words;
};

class CFixedEngine : public CDictionaryCorrectionsEngine {
public:
  CFixedEngine(CGlossarySearch* search, std::vector<Proposals> generators, ICorrectionsTrace* trace)
      : CDictionaryCorrectionsEngine(search, 50, trace), m_generators(std::move(generators)) {}
  // Replaces only the source of candidates. The bank, the lookups, the deduplication and the
  // stopping rules stay those of the base class, so they are what the cases below test.
  void FillWordGeneratorsVector(CWordGeneratorsVector& generators, BXMLResult&, int&) override {
    for (const Proposals& p : m_generators) generators.push_back(std::make_unique<CFixedGenerator>(p));
  }

private:
  std::vector<Proposals> m_generators;
};

TEST(CorrectionsEngine, SearchOrderAndStoppingRules) {
  const std::vector<std::string> words = {"alpha", "beta", "gamma", "delta", "one", "two", "three", "four",
                                          "five", "six", "seven", "eight", "nine"};
  SAttached g(WriteFixture(EnglishFixture(words), Path("engine")));
  ASSERT_EQ(g.result, 0);
  struct Case {
    const char* what;
    std::vector<std::string> seeds;
    std::vector<Proposals> generators;
    std::vector<std::string> committed;
    // Maps a message code to its exact expected texts. An empty list means the message must be
    // absent, and codes not listed are not checked.
    std::map<unsigned, std::vector<std::string>> logged;
  };
  // Limits worked out: a first price of 4 allows up to 6, so delta at 7 is cut. With beta at 2 the
  // limit is 3, so gamma at 3 is still accepted. Unknown words never set a first price, so that
  // search simply runs until the bank is empty and logs no end message.
  const Case cases[] = {
      {"two generators, 6 and 4: kept once at 4; the seed word dropped",
       {"beta"},
       {{{"alpha", 6}, {"beta", 0}}, {{"alpha", 4}}},
       {"alpha@4"},
       {{0x80BA000D, {"Word: alpha ; Price: 4"}}}},
      {"first accepted 4: up to 6 looked up, 7 ends the search",
       {"x"},
       {{{"gamma", 6}, {"alpha", 4}, {"delta", 7}, {"beta", 5}}},
       {"alpha@4", "beta@5", "gamma@6"},
       {{0x80BA000C, {"Passed price threshold: 6."}}, {0x80BA0004, {}}}},
      {"seven accepted end the search at one price",
       {"x"},
       {{{"one", 4}, {"two", 4}, {"three", 4}, {"four", 4}, {"five", 4}, {"six", 4}, {"seven", 4}, {"eight", 4},
         {"nine", 4}}},
       {"one@4", "two@4", "three@4", "four@4", "five@4", "six@4", "seven@4"},
       {{0x80BA0004, {"Found enough spelling alternatives (7)."}}, {0x80BA000C, {}}}},
      {"seeds differing in case, one word from two generators",
       {"Alpha", "alpha", "ALPHA"},
       {{{"beta", 2}}, {{"beta", 3}, {"gamma", 3}}},
       {"beta@2", "gamma@3"},
       {}},
      {"unknown words only: nothing committed, no end message",
       {"x"},
       {{{"zzz", 2}, {"yyy", 3}}},
       {},
       {{0x80BA0004, {}}, {0x80BA0005, {}}}},
      {"no seeds", {}, {{{"alpha", 2}}}, {}, {{0x80BB006D, {}}}},
  };
  for (const Case& c : cases) {
    CTraceLog trace;
    CFixedEngine engine(&g.search, c.generators, &trace);
    CGeneratedWordsList seeds;
    // The engine takes these raw pointers over and empties the list, so the test must not delete
    // or reuse them.
    for (const std::string& s : c.seeds) seeds.push_back(new CGeneratedWordProperties(WideFromUtf8(s), 0));
    BXMLResult result(&g.context, kResultCorrections);
    EXPECT_EQ(engine.GetCorrectionsResults(seeds, result, &g.context), 0);
    std::vector<std::string> committed = CommittedTerms(result);
    std::vector<std::string> expected = c.committed;
    // Both sides are sorted, so the check covers which terms were committed and at what price, not
    // their order in the result.
    std::sort(committed.begin(), committed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(committed, expected) << c.what;
    for (const auto& [code, texts] : c.logged) {
      EXPECT_EQ(trace.Of(static_cast<int>(code)), texts) << c.what << " " << std::hex << code;
    }
  }
}

// The dump is written before anything is looked up, so it lists "zeta", which is not in the
// glossary, and "beta", whose price of 3 lies beyond the limit of 1.5 set by alpha at 1.
TEST(CorrectionsEngine, BankDumpAndEqualFirstTerms) {
  SAttached g(WriteFixture(EnglishFixture({"alpha", "beta"}), Path("dump")));
  ASSERT_EQ(g.result, 0);
  CTraceLog trace;
  CFixedEngine engine(&g.search, {{{"beta", 3}, {"zeta", 3}, {"alpha", 1}}}, &trace);
  CGeneratedWordsList seeds;
  seeds.push_back(new CGeneratedWordProperties(L"x", 0));
  BXMLResult result(&g.context, kResultCorrections);
  engine.GetCorrectionsResults(seeds, result, &g.context);
  EXPECT_EQ(trace.Of(0x80BB006D), std::vector<std::string>{"Spelling alternatives: \nGenerated candidate prices:\n"
                                                           "==========================\nPrice = 1 : \"alpha\" \n"
                                                           "Price = 3 : \"beta\" \"zeta\" \n\n"});

  // Two candidates whose first terms are equal: only the first is accepted.
  BXMLResult shared(&g.context, kResultCorrections);
  const CBinaryTermPropertiesMap none;
  shared.AddCorrection(&g.search, L"colour", L"d1", L"colour", none, 0, -1, false);
  shared.AddCorrection(&g.search, L"colour", L"d2", L"colour", none, 0, -1, false);
  CGeneratedWordProperties first(L"colour", 4);
  // Indices are set by hand to call AddWordResults without a lookup; 0 and 1 are the two elements
  // just added, in that order.
  first.m_indices = {0};
  CGeneratedWordProperties second(L"color", 5);
  second.m_indices = {1};
  int32_t firstPrice = -1;
  std::set<WString> terms;
  CorrectionResultsIndices accepted;
  EXPECT_TRUE(engine.AddWordResults(first, firstPrice, terms, shared, accepted));
  // Color at 5 is a different candidate, but its element's first term is "colour" again, so
  // nothing new is accepted and the first price stays 4.
  EXPECT_FALSE(engine.AddWordResults(second, firstPrice, terms, shared, accepted));
  EXPECT_EQ(accepted, CorrectionResultsIndices{0});
  EXPECT_EQ(firstPrice, 4);
  CGeneratedWordProperties negative(L"x", -1);
  // An index is needed because the price is tested inside the loop over elements; without one the
  // call would return false and report nothing.
  negative.m_indices = {1};
  const bool refused = !engine.AddWordResults(negative, firstPrice, terms, shared, accepted);
  EXPECT_TRUE(refused);
  EXPECT_EQ(trace.Of(static_cast<int>(0xC0BB0081u)), std::vector<std::string>{"Invalid spelling alternative price: -1."});
}

// The standard engine end to end; several threads over two glossaries get
// the answers one thread gets.
TEST(CorrectionsEngine, StandardEngineAndThreads) {
  UsePhoneticData();
  const std::string paths[] = {
      WriteFixture(EnglishFixture({"house", "mouse", "receive", "ice", "cream", "the"}), Path("threads1")),
      WriteFixture(EnglishFixture({"horse", "recede", "deceive", "creams", "then"}), Path("threads2"))};
  const char* words[] = {"hause", "recieve", "icecream", "teh"};
  // Attaches the glossary and builds the engine, seeds and result afresh on each call, so threads
  // share the files and process-wide data such as the phonetic rules, but no search or engine
  // object.
  auto correct = [&](const std::string& path, const char* word) {
    SAttached g(path);
    EXPECT_EQ(g.result, 0);
    CStandardDictCorrectionsEngine engine(&g.search, 50);
    CGeneratedWordsList seeds;
    seeds.push_back(new CGeneratedWordProperties(WideFromUtf8(word), 0));
    BXMLResult result(&g.context, kResultCorrections);
    engine.GetCorrectionsResults(seeds, result, &g.context);
    return CommittedTerms(result);
  };
  // Answers of a single thread for all eight pairs of glossary and word, worked out before any
  // thread starts and used as the reference.
  std::map<std::pair<int, int>, std::vector<std::string>> alone;
  for (int p = 0; p < 2; ++p) {
    for (int w = 0; w < 4; ++w) alone[{p, w}] = correct(paths[p], words[w]);
  }
  auto has = [](const std::vector<std::string>& terms, const std::string& t) {
    return std::find(terms.begin(), terms.end(), t) != terms.end();
  };
  EXPECT_TRUE(has(alone[{0, 0}], "house@4")) << ::testing::PrintToString(alone[{0, 0}]);
  EXPECT_TRUE(has(alone[{0, 2}], "ice cream@8")) << ::testing::PrintToString(alone[{0, 2}]);
  // 6 rather than the 4 of the first nearest-word test: there "the" was given the seed's key,
  // while here the keys differ and add 2 to the spelling distance of 4.
  EXPECT_TRUE(has(alone[{0, 3}], "the@6")) << ::testing::PrintToString(alone[{0, 3}]);
  EXPECT_FALSE((alone[{0, 1}].empty()));
  // Threads only count mismatches, and the total is judged once after all of them have joined.
  std::atomic<int> differences{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        for (int w = 0; w < 4; ++w) {
          // Neighbouring threads take opposite glossaries for the same word, and each thread
          // switches glossary with every word, so both are in use at once. Four threads, three
          // rounds and four words make 48 comparisons.
          const int p = (t + w) % 2;
          if (correct(paths[p], words[w]) != alone[{p, w}]) ++differences;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(differences.load(), 0);
}

}  // namespace
