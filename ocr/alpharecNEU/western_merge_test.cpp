// The Western European broken-character merge: its decisions on hand-made
// pairs and its dictionary test on small dictionaries. Codes are code page
// 1252.
#include "ocr/alpharec/dict_builder.h"
#include "ocr/alpharec/merging.h"
#include "ocr/alpharec/steps.h"
#include "ocr/alpharec/test_classifier.h"
#include "ocr/alpharec/test_line.h"
#include "ocr/alpharec/test_rule_merge.h"
#include "ocr/alpharecNEU/western_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using alpharec_test::SLine;

// One row of scores for a merge decision, written with designated initialisers so that a case
// names only what it needs. The scores of a third piece and of further joined readings default to
// 65535, the worst a 16-bit score can be. costA, costB and cost1 have no such default, and a row
// that left them out would get 0, the best score, so every row sets them.
struct SMergeRow {
  uint16_t N, X, M, M2 = 0, M3 = 0;
  int32_t same = 4, costA, costB, costC = 65535, cost1, cost2 = 65535, cost3 = 65535;
};

// Runs DecideRuleMerge on two pieces at a time, with no third piece and no following character, so
// only the codes, the scores and the gap matter.
TEST(WesternBrokenMerge, PairDecisions) {
  ASSERT_EQ(InitCharAttr_grr(), 1);
  struct SCase {
    const char* what;
    int16_t columnsBetween;  // between the two pieces' boxes
    SMergeRow row;
    int32_t expected;
  };
  // The first two rows have equal scores, so the gap alone turns the m down. For n and 7, 9 x 2300
  // = 20700 is below 5 x 4200 = 21000, but 9 x 2400 = 21600 is not. For v v, 14 x 2200 = 30800
  // fails against 10 x 3000 and passes against 10 x 4000.
  const SCase cases[] = {
      {"r n read m at true gap 0, accepted outright", 0,
       {.N = 'r', .X = 'n', .M = 'm', .costA = 1000, .costB = 1000, .cost1 = 1050}, kRuleMergeTwo},
      {"r n read m at true gap 1: the m rule refuses", 1,
       {.N = 'r', .X = 'n', .M = 'm', .costA = 1000, .costB = 1000, .cost1 = 1050}, kRuleMergeNone},
      {"1500 against 1900 and 1000: 185 x 1500 < 100 x 2900", 0,
       {.N = 'l', .X = 'o', .M = 'd', .costA = 1900, .costB = 1000, .cost1 = 1500}, kRuleMergeTwo},
      {"1500 against 900 and 900: the detailed tests refuse", 0,
       {.N = 'l', .X = 'o', .M = 'd', .costA = 900, .costB = 900, .cost1 = 1500}, kRuleMergeNone},
      {"n and 7 touching read m: 9 x 2300 < 5 x 4200", 0,
       {.N = 'n', .X = '7', .M = 'm', .costA = 2000, .costB = 2200, .cost1 = 2300}, kRuleMergeTwo},
      {"n and 7 read m too poorly", 0,
       {.N = 'n', .X = '7', .M = 'm', .costA = 2000, .costB = 2200, .cost1 = 2400}, kRuleMergeNone},
      {"v v overlapping read w: 14 x 2200 >= 10 x 3000", -1,
       {.N = 'v', .X = 'v', .M = 'w', .costA = 1500, .costB = 1500, .cost1 = 2200}, kRuleMergeNone},
      {"v v overlapping read w at 2200 with poor pieces: no score limit here", -1,
       {.N = 'v', .X = 'v', .M = 'w', .costA = 2000, .costB = 2000, .cost1 = 2200}, kRuleMergeTwo},
  };
  for (const SCase& c : cases) {
    SLine l;
    _BNODE* a = l.Add(c.row.N, MYRECT{0, 20, 9, 1}, static_cast<uint16_t>(c.row.costA));
    // Boxes include their right column, and the first one ends at column 9. So -1 makes the boxes
    // share column 9, 0 makes them touch, and 1 leaves column 10 empty between them.
    const int16_t left = static_cast<int16_t>(10 + c.columnsBetween);
    _BNODE* b = l.Add(c.row.X, MYRECT{left, 20, static_cast<int16_t>(left + 9), 1}, static_cast<uint16_t>(c.row.costB));
    SRuleMergeCase k = alpharec_test::PairCase(c.row, a, b, nullptr, nullptr, 10, 20);
    bool toDoubleQuote = false;
    EXPECT_EQ(DecideRuleMerge(k, toDoubleQuote), c.expected) << c.what;
  }
}

// The scores are the same in both rows, and the pairs read worse (3000 and 2900) than the single
// pieces (2800). Only the code read for all three pieces together differs, so the at sign alone
// earns the merge at 2650.
TEST(WesternBrokenMerge, AThreePieceAtSignIsTakenAtItsOwnLimit) {
  ASSERT_EQ(InitCharAttr_grr(), 1);
  for (const auto& [M3, expected] : {std::pair<uint16_t, int32_t>{'@', kRuleMergeThree}, {'a', kRuleMergeNone}}) {
    SLine l;
    _BNODE* a = l.Add('(', MYRECT{0, 20, 5, 1}, 2800);
    _BNODE* b = l.Add('a', MYRECT{6, 20, 15, 1}, 2800);
    _BNODE* c = l.Add(')', MYRECT{16, 20, 21, 1}, 2800);
    const SMergeRow row{.N = '(', .X = 'a', .M = 'q', .M2 = 'd', .M3 = M3, .costA = 2800, .costB = 2800,
                        .costC = 2800, .cost1 = 3000, .cost2 = 2900, .cost3 = 2650};
    // The third piece is also the character that follows the second, so it is passed twice.
    SRuleMergeCase k = alpharec_test::PairCase(row, a, b, c, c, 10, 20);
    bool toDoubleQuote = false;
    EXPECT_EQ(DecideRuleMerge(k, toDoubleQuote), expected) << static_cast<char>(M3);
  }
}

TEST(WesternBrokenMerge, AThirdWBeforeAStopStaysApartUnlessASecondStopFollows) {
  ASSERT_EQ(InitCharAttr_grr(), 1);
  for (const auto& [text, expected] : {std::pair<std::string, int32_t>{"www.e", kRuleMergeNone}, {"www..", kRuleMergeTwo}}) {
    SLine l;
    l.AddText(text);
    // Index 2 is the third w and index 3 the stop after it; index 4, the e or the second stop, is
    // passed below as the following character.
    _BNODE* a = l.At(2);
    _BNODE* b = l.At(3);
    const SMergeRow row{.N = 'w', .X = '.', .M = 'w', .costA = 1900, .costB = 1000, .cost1 = 1500};
    a->box.right = static_cast<int16_t>(b->box.left - 1);  // touching
    SRuleMergeCase k = alpharec_test::PairCase(row, a, b, nullptr, l.At(4), 10, 20);
    bool toDoubleQuote = false;
    EXPECT_EQ(DecideRuleMerge(k, toDoubleQuote), expected) << text;
  }
}

// Every joined image reads as gJoinedCode at 1000.
uint16_t gJoinedCode = 'd';
// Gives one good reading whatever the image, so a merge that does not happen was refused before or
// despite the joined reading.
int32_t ReadJoinedWell(const CharInfo*, _RECOGRESULT* result) {
  result->count = 1;
  result->classes[0] = kWesternCode2Index[gJoinedCode];
  result->distances[0] = 1000;
  result->flag = 1;
  return 1;
}

// Two touching pieces, neither a marked left or right part of a letter, are
// joined by their scores only when one of them reads at 1600 or worse, and
// never when both read "t". No dictionary: only the score path can join.
TEST(WesternBrokenMerge, PiecesAreJoinedByScoresOnlyWhenOneReadsPoorlyAndNeverTwoTs) {
  ASSERT_EQ(InitCharAttr_grr(), 1);
  _OCRENGINE engine{};
  alpharec_test::PrepareTestEngine(engine);
  engine.country = 2;
  uint16_t valid[kMaxClasses] = {};
  DecideCharSet(valid, 2);
  SetTestClassifier(ReadJoinedWell);
  struct SCase {
    const char* what;
    char first, second;
    uint16_t firstScore, secondScore, joined;
    const char* text;
  };
  const SCase cases[] = {
      {"1500 and 1550: both read too well to be pieces", 'o', 'e', 1500, 1550, 'd', "aaoeaa"},
      {"1500 and 1600: the second may be a piece", 'o', 'e', 1500, 1600, 'd', "aadaa"},
      {"two t, however poorly read", 't', 't', 2600, 2600, 'n', "aattaa"},
      {"t and l as poorly read", 't', 'l', 2600, 2600, 'n', "aanaa"},
  };
  for (const SCase& c : cases) {
    SLine l;
    l.AddText("aa");
    // The two pieces are 5 columns wide each and touch at 28 and 29. Joined they are 10 wide, like
    // the letters after them.
    l.Add(static_cast<uint8_t>(c.first), MYRECT{24, 20, 28, 1}, c.firstScore);
    l.Add(static_cast<uint8_t>(c.second), MYRECT{29, 20, 33, 1}, c.secondScore);
    l.Add('a', MYRECT{40, 20, 49, 1});
    l.Add('a', MYRECT{52, 20, 61, 1});
    gJoinedCode = c.joined;
    // The call returns 1 whether or not anything was joined, so only the line's text tells the
    // outcome.
    ASSERT_EQ(Merge_Broken_Char2(&engine, l.line, l.list, nullptr, 10, 20, false, valid, ExpandFlags(7, 2)), 1) << c.what;
    EXPECT_EQ(l.Text(), c.text) << c.what;
  }
  SetTestClassifier(nullptr);
}

// Installs a small dictionary for each test and takes it out again in TearDown, while dictionary_
// still exists. The image is checked before it is installed.
class WesternDictionaryMerge : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitCharAttr_grr(), 1);
    const SWordFormat format{kWesternCode2Index.data(), kWesternClasses, EWordFold::kLatin1, 30, true};
    dictionary_ = BuildWordImage({"am", "aaaaaaaam", "aaaaaaaaam", "aaaaaaaaaam", "\xE9t\xE9"}, format, nullptr);
    ASSERT_TRUE(CheckDictionaryImage(dictionary_.data(), static_cast<uint32_t>(dictionary_.size()), nullptr));
    SetDictionaryImage(dictionary_.data(), static_cast<uint32_t>(dictionary_.size()));
  }
  void TearDown() override { SetDictionaryImage(nullptr, 0); }
  // DictBrokenCheck_grr on the pieces r and n ending the text, merged into m.
  int32_t Check(const std::string& before, uint16_t mergedScore, uint16_t limit) {
    // The r stands right after the given text and the n follows it. The word looked up is that
    // text plus one m, so its length is one more than the text's.
    SLine l;
    l.AddText(before + "rn");
    _BNODE* a = l.At(static_cast<int32_t>(before.size()));
    _RECOGRESULT merged{};
    merged.count = 1;
    merged.classes[0] = kWesternCode2Index['m'];
    merged.distances[0] = mergedScore;
    return DictBrokenCheck_grr(a, a->next, nullptr, merged, 0, limit);
  }
  std::vector<uint8_t> dictionary_;
};

// Each word formed here is in the dictionary, so a 0 comes from the length or the score. The score
// must be strictly below the limit: with eleven letters the limit is 2100 + 300 = 2400, which lets
// 2200 through but not 2400.
TEST_F(WesternDictionaryMerge, TwoLettersAreRefusedAndElevenGetThreeHundredMore) {
  EXPECT_EQ(Check("a", 1000, 2100), 0);                 // "am" is a word of 2 letters
  EXPECT_EQ(Check("aaaaaaaa", 2000, 2100), 1);          // 9 letters, below the limit
  EXPECT_EQ(Check("aaaaaaaaa", 2200, 2100), 0);         // 10 letters: the limit itself
  EXPECT_EQ(Check("aaaaaaaaaa", 2200, 2100), 1);        // 11 letters: the limit + 300
  EXPECT_EQ(Check("aaaaaaaaaa", 2400, 2100), 0);
}

TEST_F(WesternDictionaryMerge, WordsFoldTheLatinCapitals) {
  SLine l;
  l.AddText("\xC9Tr");  // ÉT and a piece
  l.Add('!', MYRECT{40, 20, 45, 1});  // a piece that ends a word
  _BNODE* a = l.At(2);
  _RECOGRESULT merged{};
  merged.count = 1;
  // The class is that of the capital, while the stored word has small letters, so the lookup
  // succeeds only if 0xC9 is folded to 0xE9. The score of 1000 is far below the limit and the word
  // has three letters, so neither of those can refuse it.
  merged.classes[0] = kWesternCode2Index[0xC9];
  merged.distances[0] = 1000;
  // The joined É is appended as the word's last letter: ÉTÉ, found as été.
  EXPECT_EQ(DictBrokenCheck_grr(a, a->next, nullptr, merged, 0, 2100), 1);
}

}  // namespace
