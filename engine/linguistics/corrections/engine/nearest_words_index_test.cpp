// The nearest-words generator answers through its words index exactly as
// its streaming walk does: the same words at the same prices in the same
// order, over realistic and fuzzed words sequences and under stop requests.

#include "engine/linguistics/corrections/engine/corrections_test_support.h"
#include "engine/linguistics/corrections/engine/nearest_words_generator.h"
#include "engine/linguistics/corrections/engine/nearest_words_index.h"

#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/tvd/tvd_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace corrections_test;

namespace {

using Proposals = std::vector<std::pair<std::string, int>>;

Proposals Generate(CGlossarySearch& search, const WString& seed, bool useIndex, IBSTransContext* context = nullptr) {
  CNearestDictionaryWordsGenerator generator(&search, 4, 2, 4);
  generator.SetUseIndex(useIndex);
  CGeneratedWordsList out;
  generator.GenerateWords(seed, 10, context, out);
  Proposals proposals;
  for (const CGeneratedWordProperties* p : out) proposals.emplace_back(Utf8FromWide(p->m_word), p->m_price - 10);
  return proposals;
}

// Words of a few common letters, so that many lie one or two edits apart
// and totals tie often.
std::string PoolWord(std::mt19937& rng) {
  static const std::string letters = "aeinorstlchmupbdg";
  std::string word;
  const int length = 2 + static_cast<int>(rng() % 10);
  for (int i = 0; i < length; ++i) word += letters[rng() % letters.size()];
  return word;
}

// One deletion, insertion, substitution or transposition, as the benchmark
// makes its misspellings.
std::string OneEdit(std::mt19937& rng, std::string word) {
  const size_t at = rng() % word.size();
  const char letter = static_cast<char>('a' + rng() % 26);
  switch (rng() % 4) {
    case 0: word.erase(at, 1); break;
    case 1: word.insert(at, 1, letter); break;
    case 2: word[at] = letter; break;
    default:
      if (at + 1 < word.size()) std::swap(word[at], word[at + 1]);
      break;
  }
  return word;
}

TEST(NearestWordsIndex, ProposesWhatTheStreamingWalkProposes) {
  UsePhoneticData();
  std::mt19937 rng(11);
  std::vector<std::string> words;
  for (int i = 0; i < 2500; ++i) words.push_back(PoolWord(rng));
  // Terms with a space carry no key: the walk admits them only while its
  // running maximum is large, so where they stand in the stream matters.
  std::vector<std::string> terms;
  for (int i = 0; i < 300; ++i) terms.push_back(words[rng() % words.size()] + " " + words[rng() % words.size()]);
  const std::vector<std::string> named = {"ice cream", "icecream", "house", "receive", "straße", "Émile"};
  terms.insert(terms.end(), named.begin(), named.end());
  SAttached g(WriteFixture(EnglishFixture(words, terms), "index_pool.tvd"));
  ASSERT_EQ(g.result, 0);

  std::vector<std::string> seeds = {"icecream", "ice cream", "hause", "recieve", "STRASSE", "émile", "a", "ab", "the"};
  for (int i = 0; i < 400; ++i) seeds.push_back(OneEdit(rng, words[rng() % words.size()]));
  for (int i = 0; i < 60; ++i) {
    std::string joined = terms[rng() % 300];
    joined.erase(joined.find(' '), 1);
    seeds.push_back(i % 2 == 0 ? joined : OneEdit(rng, joined));
  }
  for (int i = 0; i < 40; ++i) seeds.push_back(PoolWord(rng) + PoolWord(rng));
  int answered = 0;
  int keylessProposed = 0;
  for (const std::string& seed : seeds) {
    const Proposals streamed = Generate(g.search, WideFromUtf8(seed), false);
    EXPECT_EQ(Generate(g.search, WideFromUtf8(seed), true), streamed) << seed;
    answered += streamed.empty() ? 0 : 1;
    for (const auto& [word, price] : streamed) keylessProposed += word.find(' ') != std::string::npos ? 1 : 0;
  }
  // The cases reach what they are for: most seeds get proposals, and
  // keyless terms are among them.
  EXPECT_GT(answered, static_cast<int>(seeds.size()) * 3 / 4);
  EXPECT_GT(keylessProposed, 10);
}

std::string Bytes(const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

char16_t FuzzUnit(std::mt19937& rng) {
  switch (rng() % 6) {
    case 0: return static_cast<char16_t>(u'A' + rng() % 8);
    case 1: return static_cast<char16_t>(u'a' + rng() % 8);
    case 2: return static_cast<char16_t>(0xC0 + rng() % 0x40);
    case 3: return static_cast<char16_t>(0x430 + rng() % 0x20);
    case 4: return static_cast<char16_t>(0xD800 + rng() % 0x800);
    default: return static_cast<char16_t>(1 + rng() % 0xFFFF);
  }
}

std::u16string FuzzText(std::mt19937& rng, int most) {
  std::u16string text;
  const int length = static_cast<int>(rng() % static_cast<unsigned>(most + 1));
  for (int i = 0; i < length; ++i) text += FuzzUnit(rng);
  return text;
}

// An English glossary whose words sequence is the given pairs, as stored.
STVDFixture WithWordsSequence(const std::string& section) {
  STVDFixture f = EnglishFixture({"house"});
  std::string scrambled(section.size(), '\0');
  TVDFormat::Scramble(section.data(), scrambled.data(), section.size(), 0);
  f.rawSections[11] = scrambled;
  return f;
}

// Sequences no compiler writes: any units, keys of any length, empty
// words, and a tail without terminators.
TEST(NearestWordsIndex, FuzzedSequencesGiveTheStreamingAnswer) {
  UsePhoneticData();
  for (unsigned round = 0; round < 12; ++round) {
    std::mt19937 rng(100 + round);
    std::string section;
    std::vector<std::u16string> stored;
    for (int i = 0; i < 600; ++i) {
      const std::u16string word = FuzzText(rng, 9);
      const std::u16string key = rng() % 5 == 0 ? std::u16string() : FuzzText(rng, rng() % 8 == 0 ? 30 : 6);
      section += Bytes(word) + std::string(2, '\0') + Bytes(key) + std::string(2, '\0');
      if (!word.empty()) stored.push_back(word);
    }
    section += Bytes(FuzzText(rng, 5));
    SAttached g(WriteFixture(WithWordsSequence(section), "index_fuzz.tvd"));
    ASSERT_EQ(g.result, 0);
    for (int i = 0; i < 60; ++i) {
      std::u16string seed = i % 2 == 0 && !stored.empty() ? stored[rng() % stored.size()] : FuzzText(rng, 10);
      if (!seed.empty() && i % 3 == 0) seed[rng() % seed.size()] = FuzzUnit(rng);
      WString wide;
      for (char16_t c : seed) wide.push_back(static_cast<wchar_t>(c));
      EXPECT_EQ(Generate(g.search, wide, true), Generate(g.search, wide, false)) << "round " << round << " seed " << i;
    }
  }
}

// Words of a few letters, each mostly once, and keys of a few units: a
// seed made by swapping two neighbours of a stored word pairs its swapped
// unit with the unit before it, which later units of the word do not hold.
// Prefixes below which a seed unit is missing are cut by how much it must
// cost; such a swap, and many ties, find whether the cut is too eager.
TEST(NearestWordsIndex, SwapsAndFewLettersGiveTheStreamingAnswer) {
  UsePhoneticData();
  static const std::string letters = "asdqwezxc";
  static const std::u16string keyUnits = u"STKXW";
  for (unsigned round = 0; round < 4; ++round) {
    std::mt19937 rng(300 + round);
    std::string section;
    std::vector<std::string> stored;
    for (int i = 0; i < 500; ++i) {
      std::string typed;
      const int length = 2 + static_cast<int>(rng() % 7);
      for (int j = 0; j < length; ++j) typed += letters[rng() % letters.size()];
      // Stored as the compiler stores it; the seeds are typed forms.
      const std::u16string word = StoredEntry(typed).term;
      std::u16string key;
      const int keyLength = 1 + static_cast<int>(rng() % 5);
      for (int j = 0; j < keyLength; ++j) key += keyUnits[rng() % keyUnits.size()];
      section += Bytes(word) + std::string(2, '\0') + Bytes(key) + std::string(2, '\0');
      stored.push_back(typed);
    }
    SAttached g(WriteFixture(WithWordsSequence(section), "index_swaps.tvd"));
    ASSERT_EQ(g.result, 0);
    int answered = 0;
    for (int i = 0; i < 80; ++i) {
      std::string seed = stored[rng() % stored.size()];
      const size_t at = rng() % (seed.size() - 1);
      std::swap(seed[at], seed[at + 1]);
      if (i % 4 == 0) seed.erase(rng() % seed.size(), 1);
      const WString wide = WideFromUtf8(seed);
      const Proposals streamed = Generate(g.search, wide, false);
      EXPECT_EQ(Generate(g.search, wide, true), streamed) << "round " << round << " seed " << i;
      answered += streamed.empty() ? 0 : 1;
    }
    EXPECT_GT(answered, 60);
  }
}

// Stops at its limit-th question.
class CStopAt : public CSimpleTransContext {
public:
  explicit CStopAt(int limit) : m_limit(limit) {}
  bool IsTimeToStop() const override { return ++asked >= m_limit; }
  mutable int asked = 0;

private:
  int m_limit;
};

// A sequence of three chunks: stopped at any chunk, both propose nothing
// and ask as often; never stopped, both answer alike.
TEST(NearestWordsIndex, StopRequestsAreHonouredAlike) {
  UsePhoneticData();
  STVDFixture f = EnglishFixture({"house", "mouse", "horse", "hose"});
  std::vector<STVDFixtureSequenceEntry> filler;
  for (int i = 0; i < 50000; ++i) {
    std::u16string w = u"ZQZQZQZQZQZQZQZQZQZQ";
    for (int n = i; n > 0; n /= 5) w += static_cast<char16_t>(u'V' + n % 5);
    filler.push_back({w, u""});
  }
  f.wordsSequence.insert(f.wordsSequence.begin() + 2, filler.begin(), filler.end());
  SAttached g(WriteFixture(f, "index_stop.tvd"));
  ASSERT_EQ(g.result, 0);
  for (int limit = 1; limit <= 4; ++limit) {
    CStopAt streamed(limit);
    CStopAt indexed(limit);
    const Proposals expected = Generate(g.search, WideFromUtf8("hause"), false, &streamed);
    EXPECT_EQ(Generate(g.search, WideFromUtf8("hause"), true, &indexed), expected) << limit;
    EXPECT_EQ(indexed.asked, streamed.asked) << limit;
    EXPECT_EQ(expected.empty(), limit <= 3) << limit;
  }
}

// Every string's ids from a walk of the tree, checking on the way that
// blocks are sorted by unit, lie in the order a depth-first walk reaches
// them, and carry the lengths of the strings below them.
struct STreeContents {
  std::map<std::u16string, std::vector<uint32_t>> ids;
  uint32_t lastBlock = 0;

  // Returns the shortest and longest number of units below the node.
  std::pair<int, int> Visit(const CPrefixTree& tree, const CPrefixTree::SNode& node, size_t place,
                            const std::u16string& prefix) {
    std::vector<uint32_t>& own = ids[prefix];
    if (node.idCount > 0) own.assign(tree.IdsBegin(place), tree.IdsEnd(place));
    int shortest = node.idCount > 0 ? 0 : 1 << 20;
    int longest = 0;
    if (node.childCount > 0) {
      EXPECT_GE(node.children, lastBlock) << "block of " << prefix.size() << " units comes before one walked already";
      lastBlock = node.children;
    }
    for (uint32_t c = node.children; c < node.children + node.childCount; ++c) {
      const CPrefixTree::SNode& child = tree.Node(c);
      if (c > node.children) {
        EXPECT_LT(tree.Node(c - 1).unit, child.unit);
      }
      const auto [s, l] = Visit(tree, child, c, prefix + static_cast<char16_t>(child.unit));
      shortest = std::min(shortest, s + 1);
      longest = std::max(longest, l + 1);
    }
    if (!prefix.empty()) {
      EXPECT_EQ(node.shortest, std::min(shortest, 255)) << prefix.size();
      EXPECT_EQ(node.longest, std::min(longest, 255)) << prefix.size();
    }
    if (own.empty()) ids.erase(prefix);
    return {shortest, longest};
  }
};

TEST(PrefixTree, HoldsEveryStringsIdsInDepthFirstBlocks) {
  std::mt19937 rng(5);
  std::vector<std::u16string> pool;
  for (int i = 0; i < 3000; ++i) {
    std::u16string text;
    for (int n = 1 + static_cast<int>(rng() % 7); n > 0; --n) text += static_cast<char16_t>(u'a' + rng() % 4);
    pool.push_back(text);
  }
  const std::vector<std::vector<std::u16string>> cases = {
      {u"a"},
      {u"abc", u"ab", u"abd", u"b", u"ab", u"a", u"ba", u"abc"},
      {std::u16string(300, u'x'), std::u16string(299, u'x') + u'y', u"x"},
      // More equal strings than a node's count holds, among neighbours.
      [] {
        std::vector<std::u16string> many(70000, u"ab");
        many.insert(many.end(), {u"a", u"abc", u"b", u"aa"});
        return many;
      }(),
      pool,
  };
  for (size_t n = 0; n < cases.size(); ++n) {
    const std::vector<std::u16string>& strings = cases[n];
    std::vector<uint32_t> order(strings.size());
    for (uint32_t id = 0; id < order.size(); ++id) order[id] = id;
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return strings[a] < strings[b]; });
    CPrefixTree tree;
    tree.Build(order, [&](uint32_t id) {
      return std::pair<const uint16_t*, int>(reinterpret_cast<const uint16_t*>(strings[id].data()),
                                             static_cast<int>(strings[id].size()));
    });
    std::map<std::u16string, std::vector<uint32_t>> expected;
    for (const uint32_t id : order) expected[strings[id]].push_back(id);
    STreeContents walked;
    EXPECT_EQ(tree.Root().children, 0u) << n;
    walked.Visit(tree, tree.Root(), 0, u"");
    EXPECT_TRUE(walked.ids == expected) << "case " << n;
    size_t longest = 0;
    for (const std::u16string& s : strings) longest = std::max(longest, s.size());
    EXPECT_EQ(tree.MaxDepth(), longest) << n;
  }
}

TEST(NearestWordsIndex, KeysByPlaceAreTheKeysOfTheKeyedWordsIds) {
  // Unsorted words, equal words with different keys, and keyless ones
  // among them: the keyed tree's places keep its ids' own keys.
  const std::vector<std::pair<std::u16string, std::u16string>> pairs = {
      {u"house", u"HS"}, {u"ice cream", u""}, {u"abc", u"APK"}, {u"house", u"HAS"},
      {u"a", u"A"},      {u"zz top", u""},    {u"hose", u"HS"}, {u"ab", u"AP"}};
  CNearestWordsIndex index;
  for (const auto& [word, key] : pairs) {
    index.Add(reinterpret_cast<const uint16_t*>(word.data()), static_cast<int>(word.size()),
              reinterpret_cast<const uint16_t*>(key.data()), static_cast<int>(key.size()));
  }
  index.Finish();
  const CPrefixTree& keyed = index.KeyedWords();
  ASSERT_EQ(keyed.IdCountAll(), 6u);
  std::vector<uint32_t> seen;
  for (size_t place = 0; place < keyed.IdCountAll(); ++place) {
    const uint32_t id = keyed.IdAt(place);
    seen.push_back(id);
    ASSERT_EQ(index.KeyLengthAtPlace(place), index.KeyLength(id)) << place;
    EXPECT_TRUE(std::equal(index.Key(id), index.Key(id) + index.KeyLength(id), index.KeyAtPlace(place))) << place;
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<uint32_t>{0, 2, 3, 4, 6, 7}));
  EXPECT_EQ(index.KeylessWords().IdCountAll(), 2u);
}

}  // namespace
