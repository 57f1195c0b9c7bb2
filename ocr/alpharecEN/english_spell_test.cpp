// The English spell check against small dictionaries made by the same
// writer as DictEng.dat, and the checks of both dictionary files.
#include "ocr/alpharec/english_dict_builder.h"
#include "ocr/alpharec/english_spell.h"
#include "ocr/alpharec/steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace alpharec_en;
// The engine's own spell check (postprocess.h) has types of these names too.
using alpharec_en::FixStruct;
using alpharec_en::StrCandType;

class SpellDictionary : public testing::Test {
 protected:
  void Use(const std::vector<SSpellEntry>& entries) {
    image_ = BuildSpellImage(entries, nullptr);
    const char* reason = nullptr;
    ASSERT_TRUE(CheckSpellDictionary(image_.data(), static_cast<uint32_t>(image_.size()), &reason)) << reason;
    SetSpellDictionary(image_.data(), static_cast<uint32_t>(image_.size()));
  }
  void TearDown() override { SetSpellDictionary(nullptr, 0); }
  std::vector<uint8_t> image_;
};

TEST_F(SpellDictionary, CapitalisedEntriesAnswerOnlyToTheirCapitals) {
  // "Bill" and "bill" both present, the small-letter twin stored first.
  Use({{"Bill", 8}, {"bill", 8 | 1}, {"Paris", 8}, {"apple", 8}, {"zebra", 8}});
  struct SCase {
    const char* word;
    int32_t found;
  };
  const SCase cases[] = {{"bill", 1}, {"Bill", 1}, {"BILL", 1}, {"paris", -1}, {"Paris", 1}, {"PARIS", -1},
                         {"Apple", 1}, {"zebrb", -1}, {"zebras", -2}, {"a", -2}, {"abcdefghijklmnopqrstuvwxyz", -2}};
  for (const SCase& c : cases) EXPECT_EQ(WordSearch(c.word, 0xFFFF), c.found) << c.word;
  // Every probe position: with many capitalised twins around, the
  // small-letter word is still found.
  std::vector<SSpellEntry> many;
  for (char a = 'a'; a <= 'z'; ++a) {
    many.push_back({std::string(1, static_cast<char>(a - 32)) + "ill", 8});
    many.push_back({std::string(1, a) + "ill", 8});
  }
  Use(many);
  for (char a = 'a'; a <= 'z'; ++a) EXPECT_EQ(WordSearch((std::string(1, a) + "ill").c_str(), 0xFFFF), 1) << a;
}

// A word, what StrMatch answers and its first candidate.
struct SMatchCase {
  const char* word;
  int32_t result;
  const char* first;
};

void ExpectMatches(std::initializer_list<SMatchCase> cases) {
  StrCandType cands[kMaxCands];
  int32_t n = 0;
  for (const SMatchCase& c : cases) {
    EXPECT_EQ(StrMatch(c.word, cands, n), c.result) << c.word;
    if (c.result >= 0) {
      ASSERT_GT(n, 0) << c.word;
      EXPECT_STREQ(cands[0].text, c.first) << c.word;
    }
  }
}

TEST_F(SpellDictionary, AttributeMasksAndInflections) {
  Use({{"walk", 8 | 4}, {"happy", 8 | 2}, {"cat", 8 | 1}, {"stuff", 8 | 4}, {"stop", 8 | 4}});
  StrCandType cands[kMaxCands];
  int32_t n = 0;
  ExpectMatches({
      {"walked", 0, "walked"},    {"walking", 0, "walking"},  {"cats", 0, "cats"},
      {"happiest", 0, "happiest"}, {"stopping", 0, "stopping"}, {"walkcd", 2, "walked"},
      {"stufhng", 2, "stuffing"}, {"cated", -1, ""},          {"abcdefghijklmnopqrstuvwxy", -1, ""},
  });
  // walkcd: one fix, the c (position 4) for e; stufhng: the h split in two.
  ASSERT_EQ(StrMatch("walkcd", cands, n), 2);
  ASSERT_EQ(cands[0].fixCount, 1);
  EXPECT_EQ(cands[0].fixes[0].position, 4);
  EXPECT_EQ(cands[0].fixes[0].kind, 11);
  ASSERT_EQ(StrMatch("stufhng", cands, n), 2);
  ASSERT_EQ(cands[0].fixCount, 1);
  EXPECT_EQ(cands[0].fixes[0].position, 4);
  EXPECT_EQ(cands[0].fixes[0].kind, 21);
}

TEST_F(SpellDictionary, ConfusionsOfLettersAndPairs) {
  Use({{"modern", 8}, {"little", 8}, {"hello", 8}, {"difficulty", 8}});
  StrCandType cands[kMaxCands];
  int32_t n = 0;
  struct SCase {
    const char* word;
    const char* first;
    int16_t kind;
  };
  const SCase cases[] = {{"rnodern", "modern", 12}, {"Iittle", "little", 11}, {"he1lo", "", 0},
                         {"difhculty", "difficulty", 21}};
  for (const SCase& c : cases) {
    const int32_t r = StrMatch(c.word, cands, n);
    if (c.kind == 0) {
      EXPECT_EQ(r, -1) << c.word;
      continue;
    }
    ASSERT_GT(r, 0) << c.word;
    EXPECT_STREQ(cands[0].text, c.first) << c.word;
    ASSERT_GE(cands[0].fixCount, 1) << c.word;
    EXPECT_EQ(cands[0].fixes[0].kind, c.kind) << c.word;
  }
  // Without a dictionary nothing is found.
  SetSpellDictionary(nullptr, 0);
  EXPECT_EQ(StrMatch("hello", cands, n), -1);
  EXPECT_EQ(WordSearch("hello", 0xFFFF), -2);
}

// A correct word that leads by a confusion to another entry ("as" by a→ct
// to "cts", "into" by t→f to "info") stays as read when either dictionary
// knows it in some case; words neither knows are still corrected.
TEST_F(SpellDictionary, WordsKnownInAnyCaseAreKeptAsRead) {
  Use({{"As", 8}, {"cts", 8}, {"info", 8}, {"has", 8}, {"hello", 8}, {"NASA", 8}, {"stop", 0}});
  const std::vector<uint8_t> words = BuildEnglishWordImage({"into"}, nullptr);
  ASSERT_TRUE(CheckDictionaryImage(words.data(), static_cast<uint32_t>(words.size()), nullptr));
  SetDictionaryImage(words.data(), static_cast<uint32_t>(words.size()));
  ExpectMatches({
      {"as", 0, "as"},      {"AS", 0, "AS"},   {"into", 0, "into"}, {"INTO", 0, "INTO"},
      {"nasa", 0, "nasa"},  {"Has", 0, "Has"}, {"he1lo", -1, ""},   {"hcllo", 2, "hello"},
      {"stop", -1, ""},  // an attribute word of 0 is no word
  });
  EXPECT_TRUE(KnownInAnyCase("aS"));
  EXPECT_FALSE(KnownInAnyCase("a"));
  SetDictionaryImage(nullptr, 0);
  EXPECT_FALSE(KnownInAnyCase("into"));
}

// A plain word list adds its words as spelled, each admitting no ending; a
// spelling the hunspell file has too keeps its affix bits.
TEST_F(SpellDictionary, WordListsAddWordsWithoutEndings) {
  std::vector<SSpellEntry> entries = SpellEntriesFromHunspell({"2", "As/M", "walk/DSG"});
  for (const SSpellEntry& e : SpellEntriesFromList({"as", "walk", "is\r", "don't", "", "Is"})) entries.push_back(e);
  Use(entries);
  EXPECT_EQ(WordSearch("as", 0xFFFF), 1);
  EXPECT_EQ(WordSearch("As", 0xFFFF), 1);
  EXPECT_EQ(WordSearch("is", 0xFFFF), 1);
  EXPECT_EQ(WordSearch("walk", 4), 1);
  EXPECT_EQ(WordSearch("as", 4 | 2 | 1), -1);
  SEnglishDictStats stats;
  BuildSpellImage(entries, &stats);
  EXPECT_EQ(stats.kept, 5u);  // as, As, is, Is, walk
  EXPECT_EQ(stats.duplicates, 1u);
}

TEST_F(SpellDictionary, InsertCandKeepsTwentySortedAndFixesByPosition) {
  StrCandType cands[kMaxCands];
  int32_t n = 0;
  for (int32_t i = 0; i < 30; ++i) InsertCand(cands, n, "x", 30 - i, nullptr, 0);
  EXPECT_EQ(n, kMaxCands);
  for (int32_t i = 1; i < n; ++i) EXPECT_LE(cands[i - 1].distance, cands[i].distance);
  EXPECT_EQ(InsertCand(cands, n, "late", 99, nullptr, 0), kMaxCands);
  EXPECT_NE(std::string(cands[kMaxCands - 1].text), "late");
  const FixStruct fixes[] = {{5, 11}, {1, 21}, {5, 12}, {2, 11}, {0, 11}, {9, 11}};
  int32_t m = 0;
  InsertCand(cands, m, "y", 0, fixes, 6);
  ASSERT_EQ(cands[0].fixCount, 5);
  for (int32_t i = 1; i < 5; ++i) EXPECT_LE(cands[0].fixes[i - 1].position, cands[0].fixes[i].position);
}

TEST(SpellDictionaryFile, DamagedImagesAreRefused) {
  const std::vector<uint8_t> good = BuildSpellImage({{"walk", 12}, {"hello", 8}, {"hi", 8}}, nullptr);
  ASSERT_TRUE(CheckSpellDictionary(good.data(), static_cast<uint32_t>(good.size()), nullptr));
  auto with = [&](size_t at, uint8_t value) {
    std::vector<uint8_t> b = good;
    b[at] = value;
    return b;
  };
  struct SCase {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<SCase> cases = {
      {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 100)},
      {"attributes cut", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"ragged group", with(4 * 2, 3)},            // words of length 3 start at 3: the 2-group is ragged
      {"area beyond the file", with(4 * 29 + 3, 0x7F)},
      {"first index wrong", with(120 + 2 + 4 + 5 + 4 * 2, 9)},
      {"group beyond the file", with(4 * 25 + 2, 0x10)},
  };
  // A word put out of the folded order, in two lengths and either case.
  const std::vector<uint8_t> longer =
      BuildSpellImage({{"walk", 12}, {"talk", 8}, {"hi", 8}, {"mallet", 8}, {"pallet", 8}}, nullptr);
  auto renamed = [&](const char* from, char first) {
    std::vector<uint8_t> b = longer;
    const auto at = std::search(b.begin(), b.end(), from, from + std::strlen(from));
    EXPECT_NE(at, b.end()) << from;
    if (at != b.end()) *at = static_cast<uint8_t>(first);
    return b;
  };
  cases.push_back({"talk after walk", renamed("talk", 'x')});
  cases.push_back({"Talk after walk", renamed("talk", 'X')});
  cases.push_back({"mallet after pallet", renamed("mallet", 'q')});
  for (const SCase& c : cases) {
    const char* reason = nullptr;
    EXPECT_FALSE(CheckSpellDictionary(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &reason)) << c.what;
  }
  // Every prefix and every single byte changed: refused or searched safely.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    EXPECT_FALSE(CheckSpellDictionary(good.data(), static_cast<uint32_t>(cut), nullptr)) << cut;
  }
  for (size_t at = 0; at < good.size(); ++at) {
    std::vector<uint8_t> b = good;
    b[at] ^= 0xA5;
    if (!CheckSpellDictionary(b.data(), static_cast<uint32_t>(b.size()), nullptr)) continue;
    SetSpellDictionary(b.data(), static_cast<uint32_t>(b.size()));
    StrCandType cands[kMaxCands];
    int32_t n = 0;
    for (const char* w : {"walk", "hello", "hi", "walked", "hellc"}) StrMatch(w, cands, n);
  }
  SetSpellDictionary(nullptr, 0);
}

}  // namespace
