#include "ocr/spellfix/spell_check.h"
#include "ocr/spellfix/spellfix.h"
#include "ocr/spellfix/word_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace spellfix;

// A list loaded from text for one test, freed after it.
class WordList : public testing::Test {
 protected:
  void TearDown() override { EngFreeDictionary(&handle_); }

  int32_t Load(const std::string& text) {
    EngFreeDictionary(&handle_);
    return LoadWordListBytes(reinterpret_cast<const unsigned char*>(text.data()), text.size(), "test list", &handle_);
  }
  static std::string Lines(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) text += w + " 0\n";
    return text;
  }
  static bool In(const char* word) { return StringInDict(word, nullptr) == 1; }

  SEngDictionary* handle_ = nullptr;
};

// Words of `letters` letters counting in base 26 from "aa..a": sorted.
std::vector<std::string> CountedWords(size_t count, int letters) {
  std::vector<std::string> words;
  for (size_t i = 0; i < count; ++i) {
    std::string w(static_cast<size_t>(letters), 'a');
    size_t v = i;
    for (int k = letters - 1; k >= 0 && v > 0; --k, v /= 26) w[static_cast<size_t>(k)] = static_cast<char>('a' + v % 26);
    words.push_back(w);
  }
  return words;
}

TEST_F(WordList, ReadsTheFirstTokenOfEachLineUntilTheEndWord) {
  const std::string longToken(30, 'k');
  ASSERT_EQ(Load("apple 0\nbanana\n\n   cherry\t7 extra\n" + longToken + " 0\nkiwi 0\n-1 0\nzebra 0\n"), kLoaded);
  EXPECT_EQ(LoadedWordCount(), 4);
  for (const char* w : {"apple", "banana", "cherry", "kiwi"}) EXPECT_TRUE(In(w)) << w;
  // The 30-letter token is left out whole, not read as 29 letters and one.
  EXPECT_FALSE(In(longToken.substr(0, 29).c_str()));
  EXPECT_FALSE(In("k"));
  EXPECT_FALSE(In("zebra"));
  EXPECT_FALSE(In("0"));
  EXPECT_FALSE(In("extra"));

  ASSERT_EQ(Load("one 0\ntwo 0\n-1 0\nzzz 0\n"), kLoaded);
  EXPECT_EQ(LoadedWordCount(), 2);
}

TEST_F(WordList, StopsAtTheWordCountAndTheBufferSize) {
  ASSERT_EQ(Load(Lines(CountedWords(kMaxWords + 5, 4))), kLoaded);
  EXPECT_EQ(LoadedWordCount(), kMaxWords);
  EXPECT_STREQ(LoadedWord(kMaxWords - 1), CountedWords(kMaxWords, 4).back().c_str());

  // 29 letters and a terminator each: 17396 fit into the buffer.
  const std::vector<std::string> longWords = CountedWords(18000, kMaxToken);
  ASSERT_EQ(Load(Lines(longWords)), kLoaded);
  EXPECT_EQ(LoadedWordCount(), kWordBufferBytes / (kMaxToken + 1));
  EXPECT_TRUE(In(longWords[17395].c_str()));
  EXPECT_FALSE(In(longWords[17396].c_str()));
}

TEST_F(WordList, RefusesWordsOutOfOrderAndLoadsNothing) {
  ASSERT_EQ(Load("alpha 0\nbeta 0\n"), kLoaded);
  SEngDictionary* refused = reinterpret_cast<SEngDictionary*>(1);
  testing::internal::CaptureStderr();
  const std::string text = "apple 0\ncherry 0\nBanana 0\n";
  EXPECT_EQ(LoadWordListBytes(reinterpret_cast<const unsigned char*>(text.data()), text.size(), "dict.dat", &refused),
            kOutOfOrder);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "spellfix: dict.dat: line 3: \"Banana\" is out of order; no word list loaded\n");
  EXPECT_EQ(refused, nullptr);
  // The list loaded before stays the one searched.
  EXPECT_TRUE(In("beta"));
  EXPECT_FALSE(In("apple"));
  // Words equal but for case are in order.
  EXPECT_EQ(Load("Bob 0\nbob 0\nbobs 0\n"), kLoaded);
}

// The reader as the format describes it, one line at a time with strings:
// the words it keeps, or nothing for a list out of order.
std::pair<int32_t, std::vector<std::string>> ReadPlainly(const std::string& text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == 0; };
  auto folded = [](std::string w) {
    for (char& c : w) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return w;
  };
  std::vector<std::string> words;
  size_t bytes = 0;
  size_t at = 0;
  while (at < text.size() && words.size() < static_cast<size_t>(kMaxWords)) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    size_t start = 0;
    while (start < line.size() && blank(line[start])) ++start;
    size_t stop = start;
    while (stop < line.size() && !blank(line[stop])) ++stop;
    const std::string token = line.substr(start, stop - start);
    if (token.empty() || token.size() > static_cast<size_t>(kMaxToken)) continue;
    if (token == "-1") break;
    if (bytes + token.size() + 1 > static_cast<size_t>(kWordBufferBytes)) break;
    if (!words.empty() && folded(words.back()) > folded(token)) return {kOutOfOrder, {}};
    words.push_back(token);
    bytes += token.size() + 1;
  }
  return {kLoaded, words};
}

TEST_F(WordList, ReadsAsThePlainDefinitionOnMessyLists) {
  // Sorted words with every kind of byte around and inside the tokens:
  // blanks, NULs, carriage returns, control bytes, high bytes, long tokens,
  // words equal but for case, a last line without its line feed, and now
  // and then a word out of order.
  std::mt19937 rng(105);
  const std::string alphabet = "abcXYZ";
  const std::string around[] = {" ", "\t", "\r", std::string(1, '\0'), "\v", "\f", "", "  0", " 0 junk words"};
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> words;
    const int count = 1 + static_cast<int>(rng() % 60);
    for (int i = 0; i < count; ++i) {
      std::string w;
      const size_t length = 1 + rng() % (rng() % 8 == 0 ? 40 : 12);
      for (size_t k = 0; k < length; ++k) {
        const uint32_t r = rng() % 50;
        w.push_back(r == 0 ? '\x01' : r == 1 ? '\xE9' : r == 2 ? '-' : alphabet[rng() % alphabet.size()]);
      }
      words.push_back(w);
    }
    if (rng() % 4 != 0) {
      std::sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
        return CompareFolded(a.c_str(), b.c_str()) < 0;
      });
    }
    std::string text;
    for (const std::string& w : words) {
      text += around[rng() % 9] + w + around[rng() % 9] + (rng() % 10 == 0 ? "\n\n" : "\n");
    }
    if (rng() % 3 == 0 && !text.empty()) text.pop_back();
    const auto [code, expected] = ReadPlainly(text);
    testing::internal::CaptureStderr();
    const int32_t loaded = Load(text);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(loaded, code) << "round " << round;
    if (code != kLoaded) continue;
    ASSERT_EQ(LoadedWordCount(), static_cast<int32_t>(expected.size())) << "round " << round;
    for (size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(LoadedWord(static_cast<int32_t>(i)), expected[i]) << "round " << round << " word " << i;
    }
  }
}

TEST_F(WordList, FindsEveryListedWordInAnyCaseAndNoOther) {
  // The first word too: a search that never looks at the first place
  // misses it.
  std::vector<std::string> words = CountedWords(3000, 3);
  for (std::string& w : words) w += "q";
  ASSERT_EQ(Load(Lines(words)), kLoaded);
  for (const std::string& w : words) {
    ASSERT_TRUE(In(w.c_str())) << w;
    std::string upper = w;
    for (char& c : upper) c = static_cast<char>(c - 32);
    ASSERT_TRUE(In(upper.c_str())) << upper;
    ASSERT_FALSE(In((w + "a").c_str())) << w;
    ASSERT_FALSE(In(w.substr(0, 3).c_str())) << w;
  }
  EXPECT_FALSE(In(""));
  EXPECT_FALSE(In("zzzzz"));
  EXPECT_FALSE(In("A"));
  EXPECT_EQ(StringInDict(nullptr, handle_), 0);

  ASSERT_EQ(Load("hello 0\n"), kLoaded);
  EXPECT_TRUE(In("HELLO"));
  EXPECT_TRUE(In("hello"));
}

TEST_F(WordList, AnswersNothingOnceFreedOrWhenEmpty) {
  ASSERT_EQ(Load("cat 0\ndog 0\n"), kLoaded);
  ASSERT_TRUE(In("cat"));
  EXPECT_EQ(EngFreeDictionary(&handle_), 0);
  EXPECT_EQ(handle_, nullptr);
  // The freed words are not read.
  EXPECT_FALSE(In("cat"));
  EXPECT_EQ(LoadedWordCount(), 0);
  EXPECT_EQ(EngFreeDictionary(&handle_), 0);
  EXPECT_EQ(EngFreeDictionary(nullptr), 0);

  ASSERT_EQ(Load(""), kLoaded);
  EXPECT_FALSE(In("cat"));
  EXPECT_EQ(EngInsertWordInDictionary(), 0);
}

TEST_F(WordList, ReportsAFileThatCannotBeOpened) {
  SEngDictionary* h = nullptr;
  EXPECT_EQ(LoadWordListFile(testing::TempDir() + "no_such_list.dat", &h), kCannotOpen);
  EXPECT_EQ(LoadWordListFile(testing::TempDir(), &h), kCannotOpen);
  EXPECT_EQ(h, nullptr);
  const std::string path = testing::TempDir() + "spellfix_list.dat";
  std::ofstream(path) << "cat 0\ndog 0\n-1\n";
  ASSERT_EQ(LoadWordListFile(path, &h), kLoaded);
  EXPECT_TRUE(In("dog"));
  EngFreeDictionary(&h);
  std::remove(path.c_str());
}

TEST_F(WordList, ReportsTheLongestStartSharedWithAListWord) {
  ASSERT_EQ(Load(Lines({"aardvark", "cab", "cat", "catalog", "dog"})), kLoaded);
  const struct {
    const char* word;
    int32_t found;
    int32_t prefix;
  } cases[] = {
      {"cat", 1, 3}, {"CAT", 1, 3}, {"cax", 0, 2}, {"catx", 0, 3}, {"cata", 0, 4}, {"aa", 0, 2},
      {"b", 0, 0},   {"zz", 0, 0},  {"dogs", 0, 3}, {"", 0, 0},
  };
  for (const auto& c : cases) {
    int32_t prefix = -1;
    EXPECT_EQ(FindWordWithPrefix(c.word, prefix), c.found) << c.word;
    EXPECT_EQ(prefix, c.prefix) << c.word;
  }
}

TEST_F(WordList, AcceptsRegularInflectionsOfListedStems) {
  ASSERT_EQ(Load(Lines({"big", "city", "happy", "large", "make", "run", "try", "walk"})), kLoaded);
  for (const char* w : {"cities", "tried", "happier", "largest", "running", "making", "walks", "walked", "walking",
                        "Walks", "happiest", "larger"}) {
    EXPECT_EQ(CheckInflection(w), 1) << w;
  }
  // The superlative drops no doubled letter; a word is not its own stem.
  for (const char* w : {"biggest", "big", "city", "s", "ing", "walkness"}) {
    EXPECT_EQ(CheckInflection(w), 0) << w;
  }
}

// The records of a word: each position's candidates as (letter, score).
SSpellChars Records(const std::vector<std::vector<std::pair<char, uint16_t>>>& positions) {
  SSpellChars r{};
  for (size_t i = 0; i < positions.size() && i < 50; ++i) {
    SSpellChar& c = r.chars[i];
    c.count = static_cast<uint16_t>(positions[i].size());
    for (size_t k = 0; k < positions[i].size() && k < 10; ++k) {
      c.codes[k] = static_cast<uint8_t>(positions[i][k].first);
      c.scores[k] = positions[i][k].second;
    }
  }
  return r;
}

struct SResult {
  int16_t count;
  std::vector<std::pair<std::string, float>> words;
  bool arrays;
};

SResult Check(const std::vector<std::vector<std::pair<char, uint16_t>>>& positions, int16_t n = -1) {
  SSpellResult r{99, nullptr, nullptr};
  EngSpellCheck(nullptr, n < 0 ? static_cast<int16_t>(positions.size()) : n, Records(positions), &r);
  SResult out{r.count, {}, r.words != nullptr || r.values != nullptr};
  for (int32_t i = 0; i < r.count; ++i) out.words.emplace_back(r.words[i], r.values[i]);
  std::free(r.words);
  std::free(r.values);
  return out;
}

class SpellCheck : public WordList {
 protected:
  void SetUp() override {
    ASSERT_EQ(Load(Lines({"bat", "cat", "city", "coat", "cot", "cut", "dog", "home", "hot", "the"})), kLoaded);
  }
};

TEST_F(SpellCheck, ACorrectWordOrInflectionGivesZeroAndNoArrays) {
  for (const auto& word : {"cat", "CAT", "cities"}) {
    std::vector<std::vector<std::pair<char, uint16_t>>> p;
    for (const char* c = word; *c; ++c) p.push_back({{*c, 100}, {'x', 900}});
    const SResult r = Check(p);
    EXPECT_EQ(r.count, 0) << word;
    EXPECT_FALSE(r.arrays) << word;
  }
}

TEST_F(SpellCheck, GivesMinusOneWithoutInputOrSuggestion) {
  EXPECT_EQ(Check({{{'q', 100}}}).count, -1);  // an unlisted one-letter word
  EXPECT_FALSE(Check({{{'q', 100}}}).arrays);
  EXPECT_EQ(Check({}).count, -1);
  EXPECT_EQ(Check({{{'c', 1}}, {{'a', 1}}, {{'t', 1}}}, 51).count, -1);  // more than 50 records
  EXPECT_EQ(Check({{{'c', 1}}}, -5).count, -1);
  EXPECT_EQ(EngSpellCheck(nullptr, 3, Records({{{'c', 1}}}), nullptr), 0);
}

TEST_F(SpellCheck, RanksTheWordsThatTheCandidatesSpell) {
  // "cet": the second candidate of the middle position spells "cat", its
  // third "cot"; the first and second positions have no better reading.
  const SResult r = Check({{{'c', 100}, {'b', 400}, {'z', 950}, {'y', 960}},
                           {{'e', 100}, {'a', 200}, {'o', 300}, {'q', 900}},
                           {{'t', 100}, {'x', 950}}});
  ASSERT_GE(r.count, 2);
  EXPECT_EQ(r.words[0].first, "cat");
  EXPECT_FLOAT_EQ(r.words[0].second, 400 / 1000.0f + 0.5f);
  EXPECT_EQ(r.words[1].first, "cot");
  for (size_t i = 1; i < r.words.size(); ++i) EXPECT_LE(r.words[i - 1].second, r.words[i].second);
}

TEST_F(SpellCheck, OpensAPositionWithoutALetterToEveryLetter) {
  // The middle position read only digits: it pads with the worst score,
  // stands out from the others and is opened to a-z.
  const SResult r = Check({{{'c', 100}}, {{'0', 100}, {'8', 200}}, {{'t', 100}}});
  std::set<std::string> words;
  for (const auto& w : r.words) words.insert(w.first);
  EXPECT_EQ(words, (std::set<std::string>{"cat", "cot", "cut"}));
}

TEST_F(SpellCheck, ReadsTwoNeighbouringPoorPositionsAsOneLetter) {
  // "home" read as "ho" + two unreadable marks + "e".
  const SResult r = Check({{{'h', 100}}, {{'o', 100}}, {{'#', 100}}, {{'#', 100}}, {{'e', 100}}});
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(r.words[0].first, "home");
}

TEST_F(SpellCheck, TooManyCombinationsAreSaidApart) {
  // Ten letters at nearly one score in each of nine positions: five of
  // each are tried, 5^9 combinations.
  std::vector<std::vector<std::pair<char, uint16_t>>> p(9);
  for (auto& pos : p)
    for (int k = 0; k < 10; ++k) pos.push_back({static_cast<char>('a' + k), static_cast<uint16_t>(100 + k)});
  const SResult r = Check(p);
  EXPECT_EQ(r.count, -2);
  EXPECT_FALSE(r.arrays);
}

TEST_F(WordList, KeepsTheFifteenBestSuggestions) {
  std::vector<std::string> words;
  for (char a = 'a'; a <= 'z'; ++a) words.push_back(std::string("x") + a + "z");
  ASSERT_EQ(Load(Lines(words)), kLoaded);
  // The middle position, read as a digit, scores far worse than the others
  // and is opened: its letters j..b first, then the others at the tenth
  // entry's score.
  std::vector<std::pair<char, uint16_t>> middle{{'1', 5000}};
  for (int k = 0; k < 9; ++k) middle.push_back({static_cast<char>('j' - k), static_cast<uint16_t>(5100 + 100 * k)});
  const SResult r = Check({{{'x', 10}}, middle, {{'z', 10}}});
  ASSERT_EQ(r.count, kMaxSuggestions);
  // The first fifteen found are kept; the later ones score no better than
  // the last kept.
  std::vector<std::string> expected;
  for (char c = 'j'; c >= 'a'; --c) expected.push_back(std::string("x") + c + "z");
  for (char c = 'k'; c <= 'o'; ++c) expected.push_back(std::string("x") + c + "z");
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(r.words[i].first, expected[i]);
    EXPECT_FLOAT_EQ(r.words[i].second, (20 + 5100 + 100 * std::min<float>(i, 8)) / 1000.0f + 0.5f);
  }
}

void Collect(void* context, const char* word, uint32_t score) {
  static_cast<std::vector<std::pair<std::string, uint32_t>>*>(context)->emplace_back(word, score);
}

TEST_F(WordList, SkippingAcceptsWhatPlainEnumerationAcceptsWithFewerLookups) {
  // A list with many shared starts and inflected forms, and random slots
  // over a small alphabet so that the combinations meet them often.
  std::vector<std::string> words;
  std::mt19937 random(7);
  const std::string letters = "abcdeirs";
  for (int i = 0; i < 4000; ++i) {
    std::string w;
    const int n = 2 + static_cast<int>(random() % 6);
    for (int k = 0; k < n; ++k) w += letters[random() % letters.size()];
    words.push_back(w);
  }
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  ASSERT_EQ(Load(Lines(words)), kLoaded);
  int64_t plainLookups = 0, skippingLookups = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const int count = 3 + trial % 6;
    std::vector<SSlot> slots(static_cast<size_t>(count));
    for (SSlot& s : slots) {
      s.depth = 1 + static_cast<int32_t>(random() % 5);
      for (int k = 0; k < kOpenedDepth; ++k) {
        // Now and then a letter twice, as the spaces that pad a list are.
        s.letters[k] = static_cast<uint8_t>(random() % 9 == 0 ? ' ' : letters[random() % letters.size()]);
        s.scores[k] = static_cast<uint16_t>(random() % 1000);
      }
    }
    std::vector<std::pair<std::string, uint32_t>> plain, skipping;
    plainLookups += DetCandWord(slots.data(), count, false, Collect, &plain);
    skippingLookups += DetCandWord(slots.data(), count, true, Collect, &skipping);
    ASSERT_EQ(skipping, plain) << "trial " << trial;
  }
  EXPECT_LT(skippingLookups, plainLookups / 2);
}

}  // namespace
