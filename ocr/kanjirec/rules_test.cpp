// The final check's rules on constructed line states: boxes, gaps and
// shapes from a block tree, readings scripted by box, and the path checked
// after every rule (it covers every block once, in order; states rise).

#include "ocr/kanjirec/rule_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <utility>
#include <vector>

namespace {

using kanjirec::J;
using pixeltools::_MYRECT;

using kanjirec::CRuleState;
using kanjirec::Box;
using kanjirec::Row;

constexpr uint16_t kKanji = 0xA68E;  // a kanji, as stored

TEST(KanjirecRulesTest, MergePrimitivesRefuseSevenBlocksAndForceTheEllipsis) {
  CRuleState s(Row(8, 10, 4, 20, 1), 0);
  ASSERT_TRUE(s.Path({1, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(kanjirec::MergeBlock(s.get(), 0, 6, 0), -1);
  EXPECT_EQ(s->nOut, 8);
  EXPECT_EQ(s.Check(), "");
  const int16_t r = kanjirec::MergeBlock(s.get(), 1, 3, 0x6381);
  ASSERT_GE(r, 0);
  EXPECT_EQ(s.Codes()[1], 0x6381);
  EXPECT_EQ(s.At(1).result.wDistances[0], 1000);
  EXPECT_EQ(s.At(1).lCost, 1000);
  EXPECT_EQ(s.Lengths(), (std::vector<int32_t>{1, 3, 1, 1, 1, 1}));
  EXPECT_EQ(s.Check(), "");
}

TEST(KanjirecRulesTest, SplitBlockTestWithAnyCodeAlwaysSplits) {
  CRuleState s(Row(4, 10, 8, 20, 2), 1);
  s.Otherwise(J(0x8EA6), 8000);  // every block a poor reading
  ASSERT_TRUE(s.Path({3, 1}));
  EXPECT_EQ(kanjirec::SplitBlockTest(s.get(), 0, 'a', 0), 0);
  EXPECT_EQ(kanjirec::SplitBlockTest(s.get(), 0, 0xFFFF, 0), 1);
  EXPECT_EQ(s.Lengths(), (std::vector<int32_t>{1, 1, 1, 1}));
  EXPECT_EQ(s.Check(), "");
}

TEST(KanjirecRulesTest, RulesThatNeedAKanjiWidthLeaveTheLineWithoutOne) {
  std::vector<_MYRECT> boxes = Row(6, 10, 30, 30, 3);
  boxes[2] = Box(76, 15, 3, 3);  // a speck that would join a neighbour
  CRuleState s(boxes, 0);
  ASSERT_TRUE(s.Path({1, 1, 1, 1, 1, 1}));
  for (auto* rule : {kanjirec::MergeSmallBlock, kanjirec::MergeByRatio, kanjirec::MergeTouchBlock,
                     kanjirec::MergeEngBtwCBlock, kanjirec::MergeFullVPart, kanjirec::MergeIllegalBlock,
                     kanjirec::MergeContinueVerBlock, kanjirec::SplitTest2, kanjirec::SplitTestBySize})
    EXPECT_EQ(s.Run(rule), "");
  EXPECT_EQ(s->nOut, 6);
}

TEST(KanjirecRulesTest, SmallPiecesJoinTheNearerDoubleByteNeighbour) {
  struct SCase {
    int16_t speckLeft;       // neighbours: 10..39 and 60..89
    uint16_t speckCode;
    std::vector<int32_t> lengths;
  };
  const SCase cases[] = {
      {41, '.', {2, 1}},           // gap 2 left, 18 right
      {56, '.', {1, 2}},           // gap 17 left, 1 right
      {48, '.', {1, 1, 1}},        // equal gaps: nothing
      {41, 0x4281, {2, 1}},        // a tiny piece reading 。 is still a candidate
  };
  for (const SCase& c : cases) {
    std::vector<_MYRECT> boxes{Box(10, 5, 30, 30), Box(c.speckLeft, 15, 3, 3), Box(60, 5, 30, 30)};
    if (c.speckLeft == 48) boxes[1] = Box(48, 15, 3, 3), boxes[2] = Box(54, 5, 30, 30);
    CRuleState s(boxes, 0);
    s.Read(1, 1, c.speckCode);
    ASSERT_TRUE(s.Path({1, 1, 1}));
    s.Sizes(30, 30);
    EXPECT_EQ(s.Run(kanjirec::MergeSmallBlock), "");
    EXPECT_EQ(s.Lengths(), c.lengths) << c.speckLeft;
  }
}

TEST(KanjirecRulesTest, ByRatioMergesOnlyWhenItPaysAndNeverOnEqualScores) {
  // A tall broken half beside its other half (each 16 x 30: cost 3562 with
  // the shape penalty, and 562 more for being tall): merged when the merged
  // record costs less than half their sum of 8248, not when it costs exactly
  // that (2 x 4124).
  for (const auto& [mergedDistance, lengths] :
       {std::pair<uint16_t, std::vector<int32_t>>{800, {1, 2, 1}}, {3062, {1, 1, 1, 1}}}) {
    CRuleState s({Box(10, 5, 30, 30), Box(50, 5, 16, 30), Box(66, 5, 16, 30), Box(90, 5, 30, 30)}, 0);
    s.Read(1, 1, kKanji, 2500);
    s.Read(2, 2, kKanji, 2500);
    s.Read(1, 2, kKanji, mergedDistance);
    ASSERT_TRUE(s.Path({1, 1, 1, 1}));
    s.Sizes(30, 30);
    EXPECT_EQ(s.Run(kanjirec::MergeByRatio), "");
    EXPECT_EQ(s.Lengths(), lengths) << mergedDistance;
  }
  // A tall piece centred between two equal pieces: equal scores.
  {
    CRuleState s({Box(10, 5, 10, 30), Box(22, 5, 10, 30), Box(34, 5, 10, 30)}, 0);
    s.Otherwise(kKanji, 2500);
    s.Read(0, 0, 'a', 900);
    s.Read(2, 2, 'a', 900);
    ASSERT_TRUE(s.Path({1, 1, 1}));
    s.Sizes(30, 30);
    EXPECT_EQ(s.Run(kanjirec::MergeByRatio), "");
    EXPECT_EQ(s->nOut, 3);
  }
}

TEST(KanjirecRulesTest, BrokenDashOnlyInUprightHorizontalLines) {
  // Three flat low pieces near the middle row of a line 40 high.
  const std::vector<_MYRECT> boxes{Box(10, 18, 30, 30), Box(45, 30, 8, 3), Box(55, 30, 8, 3), Box(70, 18, 30, 30)};
  for (int32_t orientation : {0, 1}) {
    for (int32_t rotated : {0, 1}) {
      CRuleState s(boxes, orientation, rotated);
      ASSERT_TRUE(s.Path({1, 1, 1, 1}));
      s->sfHeight.cx = 30;
      s->pLine->rect = Box(0, 0, 120, 80);
      EXPECT_EQ(s.Run(kanjirec::MergeBreakedOne), "");
      if (orientation == 0 && rotated == 0) {
        EXPECT_EQ(s.Lengths(), (std::vector<int32_t>{1, 2, 1}));
        EXPECT_EQ(s.Codes()[1], '-');
        EXPECT_EQ(s.At(1).result.wCodes[1], 0xEA88);
      } else {
        EXPECT_EQ(s->nOut, 4) << orientation << rotated;
      }
    }
  }
}

TEST(KanjirecRulesTest, HalfWidthPairsAreNeverTakenAtTheEnds) {
  // Half-width narrow pieces everywhere; every pair reads better merged.
  CRuleState s(Row(6, 10, 12, 30, 1), 0);
  s.Otherwise('l', 3000);
  for (int32_t b = 0; b + 1 < 6; ++b) s.Read(b, b + 1, 'H', 500);
  ASSERT_TRUE(s.Path({1, 1, 1, 1, 1, 1}));
  s.Sizes(60, 30);
  EXPECT_EQ(s.Run(kanjirec::MergeEngBtwCBlock), "");
  // Pairs start at 1..nOut-3 only: (1,2) merges, then (2,3) of the new path.
  EXPECT_EQ(s.Lengths()[0], 1);
  EXPECT_EQ(s.Lengths().back(), 1);
}

TEST(KanjirecRulesTest, SplitTestsLeaveShortLinesAndRefusedHalves) {
  // Four vertical entries: too few for the size and second split tests.
  {
    CRuleState s(Row(5, 10, 20, 30, 3), 1);
    ASSERT_TRUE(s.Path({2, 1, 1, 1}));
    s.Sizes(30, 30);
    EXPECT_EQ(s.Run(kanjirec::SplitTestBySize), "");
    EXPECT_EQ(s.Run(kanjirec::SplitTest2), "");
    EXPECT_EQ(s->nOut, 4);
  }
  // Halves that read 'l' and 'I' keep the kanji; 'a' and 'b' split it.
  for (const auto& halves : {std::pair<uint16_t, uint16_t>{'l', 'I'}, {'a', 'b'}}) {
    CRuleState s(Row(6, 10, 20, 28, 2), 0);
    s.Read(0, 0, halves.first, 500);
    s.Read(1, 1, halves.second, 500);
    s.Read(0, 1, kKanji, 2500);
    ASSERT_TRUE(s.Path({2, 1, 1, 1, 1}));
    s.Sizes(30, 30);
    s->pLine->rect = Box(0, 0, 200, 40);
    EXPECT_EQ(s.Run(kanjirec::SplitTest2), "");
    EXPECT_EQ(s->nOut, halves.first == 'l' ? 5 : 6);
  }
}

TEST(KanjirecRulesTest, DigitsAfterThePostalMark) {
  // 〒 then digits read as 'O' and 'l' (look-alikes: untouched), then a
  // narrow tall kanji two places after the mark (made a digit).
  std::vector<_MYRECT> boxes{Box(10, 5, 30, 30), Box(45, 5, 14, 30), Box(62, 5, 14, 30), Box(79, 5, 10, 30),
                             Box(95, 5, 30, 30)};
  CRuleState s(boxes, 0);
  s.Read(0, 0, 0xA781);
  s.Read(1, 1, 'O');
  s.Read(2, 2, 'l');
  s.Read(3, 3, kKanji);
  s.Read(4, 4, kKanji);
  ASSERT_TRUE(s.Path({1, 1, 1, 1, 1}));
  EXPECT_EQ(s.Run(kanjirec::SplitByPostMark), "");
  EXPECT_EQ(s.Codes()[1], 'O');
  EXPECT_EQ(s.Codes()[2], 'l');
  EXPECT_GE(s.Codes()[3], '0');
  EXPECT_LE(s.Codes()[3], '9');
}

TEST(KanjirecRulesTest, SplitTest4ComparesStoredDistances) {
  // A kanji whose last block is a tall stroke, then ニ: the stroke and ニ
  // read as ン better together, by the distances already stored.
  std::vector<_MYRECT> boxes{Box(10, 5, 20, 30), Box(33, 5, 4, 30), Box(40, 5, 20, 12), Box(65, 5, 30, 30)};
  for (uint16_t stored : {300, 3000}) {
    CRuleState s(boxes, 0);
    s.Read(0, 1, kKanji, 1500);
    s.Read(2, 2, 0x6A83, 1500);
    s.Read(0, 0, kKanji, 1000);
    s.Read(1, 2, 0x9383, stored);
    ASSERT_TRUE(s.Path({2, 1, 1}));
    // Recognized before the rule runs: the rule reads what is stored.
    kanjirec::RecogMergeBlock(s.get(), 1, 1, 0);
    const int before = s.reads_;
    EXPECT_EQ(s.Run(kanjirec::SplitTest4), "");
    EXPECT_EQ(s.Lengths()[0], stored == 300 ? 1 : 2) << stored;
    EXPECT_LE(s.reads_ - before, 2);
  }
}

TEST(KanjirecRulesTest, CodeSequencesTables) {
  EXPECT_EQ(kanjirec::CodeSequenceRuleCount(1), 21);
  EXPECT_EQ(kanjirec::CodeSequenceRuleCount(2), 14);
  struct SCase {
    const char* what;
    int32_t orientation, rotated;
    std::vector<_MYRECT> boxes;
    std::vector<uint16_t> codes;
    std::vector<int32_t> lengths;
    uint16_t merged;  // code of the first entry after, 0: not checked
  };
  const SCase cases[] = {
      {"田 丁 becomes 町", 0, 0, {Box(10, 5, 16, 30), Box(27, 5, 14, 30)}, {0x6393, 0x9A92}, {2}, 0xAC92},
      {"rotated: unchanged", 0, 1, {Box(10, 5, 16, 30), Box(27, 5, 14, 30)}, {0x6393, 0x9A92}, {1, 1}, 0},
      {"カ with a high mark", 0, 0, {Box(10, 5, 24, 30), Box(35, 26, 6, 8)}, {0x4A83, 0x60}, {2}, 0},
      {"丶 丶 ノ becomes ツ", 0, 0, {Box(10, 24, 5, 8), Box(17, 24, 5, 8), Box(24, 5, 10, 28)}, {0xA498, 0xA498, 0x6D83}, {3}, 0x6383},
      {"vertical - . becomes :", 1, 0, {Box(10, 5, 8, 3), Box(20, 5, 4, 4)}, {'-', '.'}, {2}, ':'},
      {"the last entry is only a partner", 0, 0, {Box(10, 5, 24, 30), Box(35, 5, 16, 30)}, {kKanji, 0x6393}, {1, 1}, 0},
  };
  for (const SCase& c : cases) {
    CRuleState s(c.boxes, c.orientation, c.rotated);
    for (size_t b = 0; b < c.codes.size(); ++b) s.Read(static_cast<int32_t>(b), static_cast<int32_t>(b), c.codes[b]);
    std::vector<int32_t> ones(c.codes.size(), 1);
    ASSERT_TRUE(s.Path(ones));
    s.Sizes(30, 30);
    EXPECT_EQ(s.Run(kanjirec::MergeBySpcCodeSeq), "");
    EXPECT_EQ(s.Lengths(), c.lengths) << c.what;
    if (c.merged != 0) {
      EXPECT_EQ(s.Codes()[0], c.merged) << c.what;
    }
  }
}

TEST(KanjirecRulesTest, NumeralStepsLeaveHorizontalRotatedAndShortLines) {
  struct SCase {
    int32_t orientation, rotated, entries;
  };
  for (const SCase& c : {SCase{0, 0, 8}, SCase{1, 1, 8}, SCase{1, 0, 4}}) {
    CRuleState s(Row(c.entries, 10, 8, 30, 1), c.orientation, c.rotated);
    s.Otherwise(0x4F8E, 900);
    std::vector<int32_t> ones(static_cast<size_t>(c.entries), 1);
    ASSERT_TRUE(s.Path(ones));
    s.Sizes(30, 30);
    EXPECT_EQ(s.Run(kanjirec::CheckChinaNum), "");
    EXPECT_EQ(s.Run(kanjirec::MergeChinaNum), "");
    EXPECT_EQ(s->nOut, c.entries);
    EXPECT_EQ(s->nChiNumWidth, 0);
  }
}

TEST(KanjirecRulesTest, BracketedNumeralsRecordTheirWidth) {
  struct SCase {
    const char* what;
    std::vector<uint16_t> inside;
    int16_t width;  // recorded numeral width
  };
  const SCase cases[] = {
      {"四 五 六: the width of 四 and 六", {0x6C8E, 0xDC8C, 0x5A98}, 14},
      {"only 一 二 ニ 三: no width", {0xEA88, 0xF193, 0x6A83, 0x4F8E}, 0},
      {"seven entries: not a bracket run", {0x6C8E, 0x5A98, 0x6C8E, 0x5A98, 0x6C8E, 0x5A98, 0x6C8E}, 0},
  };
  for (const SCase& c : cases) {
    std::vector<uint16_t> codes{kKanji, kKanji, 0xDC81};
    codes.insert(codes.end(), c.inside.begin(), c.inside.end());
    codes.push_back(0xDD81);
    codes.push_back(kKanji);
    CRuleState s(Row(static_cast<int32_t>(codes.size()), 10, 14, 30, 4), 1);
    for (size_t b = 0; b < codes.size(); ++b) s.Read(static_cast<int32_t>(b), static_cast<int32_t>(b), codes[b]);
    ASSERT_TRUE(s.Path(std::vector<int32_t>(codes.size(), 1)));
    s->pLine->rect = Box(0, 0, 600, 40);  // every entry inside the examined band
    s.Sizes(30, 30);
    EXPECT_EQ(s.Run(kanjirec::CheckChinaNum), "");
    EXPECT_EQ(s->nChiNumWidth, c.width) << c.what;
  }
}

TEST(KanjirecRulesTest, TildeLeavesTheStrokeStepAsABar) {
  for (int16_t h : {10, 28}) {
    CRuleState s({Box(10, 5, 30, 30), Box(50, 5, 30, h), Box(90, 5, 30, 30)}, 1);
    s.Read(1, 1, '~');
    ASSERT_TRUE(s.Path({1, 1, 1}));
    s.Sizes(30, 30);
    EXPECT_EQ(s.Run(kanjirec::MergeChinaNum), "");
    bool bar = false;
    for (uint16_t c : s.Codes()) bar = bar || c == 0xEA88 || c == '-';
    EXPECT_TRUE(bar) << h;
    for (uint16_t c : s.Codes()) EXPECT_NE(c, '~');
  }
}

TEST(KanjirecRulesTest, VerticalRunsAreRecutIntoPiecesOfKanjiWidth) {
  // Seven narrow pieces read as nothing acceptable: one piece of 7 blocks,
  // kept in the record of its first 6 with the whole box.
  {
    std::vector<_MYRECT> boxes{Box(0, 5, 30, 30)};
    for (_MYRECT b : Row(7, 34, 3, 30, 1)) boxes.push_back(b);
    boxes.push_back(Box(70, 5, 30, 30));
    CRuleState s(boxes, 1);
    s.Otherwise('l', 5000);
    s.Read(0, 0, kKanji);
    s.Read(8, 8, kKanji);
    s.Read(1, 6, kKanji);
    ASSERT_TRUE(s.Path({1, 2, 2, 3, 1}));
    s.Sizes(28, 30);
    EXPECT_EQ(s.Run(kanjirec::MergeContinueVerBlock), "");
    ASSERT_EQ(s->nOut, 3);
    EXPECT_EQ(s.Lengths()[1], 6);
    EXPECT_EQ(s.At(1).rect.right, boxes[7].right);
  }
  // One unacceptable entry alone, or a run beside a half-width one: unchanged.
  for (bool halfWidthNeighbour : {false, true}) {
    CRuleState s(Row(5, 10, 30, 30, 1), 1);
    s.Otherwise(kKanji, 900);
    s.Read(1, 1, 'l', 5000);
    if (halfWidthNeighbour) {
      s.Read(2, 2, 'l', 5000);
      s.Read(3, 3, 'a', 900);
    }
    ASSERT_TRUE(s.Path({1, 1, 1, 1, 1}));
    s.Sizes(30, 30);
    EXPECT_EQ(s.Run(kanjirec::MergeContinueVerBlock), "");
    EXPECT_EQ(s->nOut, 5);
  }
  // Two pieces reading '/' over a gap above 7 cancel the run.
  {
    std::vector<_MYRECT> boxes{Box(0, 5, 30, 30), Box(34, 5, 5, 30), Box(48, 5, 5, 30), Box(60, 5, 30, 30)};
    CRuleState s(boxes, 1);
    s.Otherwise('l', 5000);
    s.Read(0, 0, kKanji);
    s.Read(3, 3, kKanji);
    s.Read(1, 2, '/', 900);
    ASSERT_TRUE(s.Path({1, 1, 1, 1}));
    s.Sizes(19, 30);
    EXPECT_EQ(s.Run(kanjirec::MergeContinueVerBlock), "");
    EXPECT_EQ(s->nOut, 4);
  }
}

TEST(KanjirecRulesTest, OperationsOfferedBesideTheChain) {
  // A square line read in two pieces becomes one character.
  {
    CRuleState s({Box(10, 5, 14, 30), Box(26, 5, 14, 30)}, 0);
    ASSERT_TRUE(s.Path({1, 1}));
    s->pLine->rect = Box(0, 0, 40, 40);
    EXPECT_EQ(s.Run(kanjirec::MergeOneChar), "");
    EXPECT_EQ(s->nOut, 1);
  }
  // Narrow half-width pieces of a large character in a short line.
  {
    CRuleState s({Box(10, 5, 20, 70), Box(32, 5, 20, 70), Box(54, 5, 20, 70), Box(90, 5, 70, 70)}, 0);
    s.Otherwise('l', 900);
    s.Read(3, 3, kKanji);
    s.Read(0, 2, kKanji, 800);
    ASSERT_TRUE(s.Path({1, 1, 1, 1}));
    s.Sizes(70, 70);
    EXPECT_EQ(s.Run(kanjirec::MergeName), "");
    EXPECT_EQ(s.Lengths(), (std::vector<int32_t>{3, 1}));
  }
  // The tall half of a full-width character joins the nearer kanji half.
  {
    CRuleState s({Box(10, 5, 30, 30), Box(45, 5, 14, 30), Box(61, 5, 16, 30), Box(90, 5, 30, 30)}, 0);
    s.Otherwise(kKanji, 900);
    ASSERT_TRUE(s.Path({1, 1, 1, 1}));
    s.Sizes(30, 30);
    EXPECT_EQ(s.Run(kanjirec::MergeFullVPart), "");
    EXPECT_EQ(s.Lengths(), (std::vector<int32_t>{1, 2, 1}));
  }
  // A merged kanji between half-width readings is broken into its blocks.
  {
    CRuleState s(Row(4, 10, 12, 30, 2), 0);
    s.Otherwise('a', 900);
    s.Read(1, 2, kKanji);
    ASSERT_TRUE(s.Path({1, 2, 1}));
    EXPECT_EQ(s.Run(kanjirec::SplitChinaBtwEng), "");
    EXPECT_EQ(s->nOut, 4);
    EXPECT_EQ(kanjirec::GetFlatChiNumRange(s.get()), 0);
  }
}

TEST(KanjirecRulesTest, TouchingCharactersInOneBlockBecomeBlocksOfTheirOwn) {
  // Two inked squares joined by a thin bridge, beside a kanji.
  CRuleState s({Box(10, 5, 30, 30), Box(45, 5, 60, 30)}, 0);
  s.Ink(Box(10, 5, 30, 30));
  s.Ink(Box(45, 5, 28, 30));
  s.Ink(Box(73, 18, 4, 3));
  s.Ink(Box(77, 5, 28, 30));
  s.Otherwise(kKanji, 900);
  ASSERT_TRUE(s.Path({1, 1}));
  s.Sizes(30, 30);
  kanjirec::SplitConnectChar(s.get());
  ASSERT_EQ(s->nBlock, 3);
  EXPECT_EQ(s.Lengths(), (std::vector<int32_t>{1, 1, 1}));
  EXPECT_EQ(s->pRecog[1].rect.right, 76);
  EXPECT_EQ(s->pRecog[2].rect.left, 77);
  // The blocks' own measures follow the new blocks.
  EXPECT_EQ(s->pBlkSize[1].cx, 32);
  EXPECT_EQ(s->pBlkGap[0], 5);
  EXPECT_EQ(s->pBlkGap[1], 0);
  cjkcore::CPathChecker checker;
  EXPECT_EQ(checker.Check(s->pOut, s->nOut, s->pRecog, s->pState, s->nBlock), "");
  // The profile's cuts: at the valley's near edge, the far one thinned away.
  kanjirec::SProfile profile;
  const std::vector<uint8_t> image = kanjirec::GetRectImg(s.get(), Box(45, 5, 60, 30));
  ASSERT_TRUE(kanjirec::ComputePRF(image.data(), 60, 30, &profile));
  std::vector<int16_t> cuts;
  EXPECT_EQ(kanjirec::SearchCutPoint(profile, 60, 30, &cuts), 3);
  EXPECT_EQ(cuts, (std::vector<int16_t>{0, 31, 59}));
}

// Random small line states through the whole chain: the path stays sound
// after every step, whatever the readings, and nothing is read outside the
// path (ASan watches).
TEST(KanjirecRulesTest, TheChainKeepsThePathSoundOnRandomLines) {
  std::mt19937 random(20261228);
  static const uint16_t kCodes[] = {0xEA88, 0xF193, 0x4F8E, 0xAA94, 0x6E83, 0x6A83, '-', '.', ',', '~', 'l', '1', 'O',
                                    '/', 0xDC81, 0xDD81, 0xA781, 0x6298, 0x6493, 0x6393, 0x9A92, 0xA498, 0x6D83,
                                    0x4A83, 0x60, 0x4281, kKanji, 0x6381, 'T', 0x8C83, 0xB582, ':'};
  for (int trial = 0; trial < 120; ++trial) {
    const int32_t count = 1 + static_cast<int32_t>(random() % 12);
    std::vector<_MYRECT> boxes;
    int16_t left = 2;
    for (int32_t i = 0; i < count; ++i) {
      const int16_t w = static_cast<int16_t>(2 + random() % 30), h = static_cast<int16_t>(2 + random() % 34);
      boxes.push_back(Box(left, static_cast<int16_t>(2 + random() % 10), w, h));
      left = static_cast<int16_t>(left + w + static_cast<int16_t>(random() % 8) - 1);
      if (left <= boxes.back().left) left = static_cast<int16_t>(boxes.back().left + 1);
    }
    CRuleState s(boxes, static_cast<int32_t>(random() % 4), static_cast<int32_t>(random() % 5 == 0));
    for (int32_t a = 0; a < count; ++a)
      for (int32_t b = a; b < std::min(count, a + 6); ++b)
        s.Read(a, b, kCodes[random() % std::size(kCodes)], static_cast<uint16_t>(random() % 4000));
    std::vector<int32_t> lengths;
    for (int32_t left2 = count; left2 > 0;) {
      const int32_t len = std::min<int32_t>(left2, 1 + static_cast<int32_t>(random() % 3));
      lengths.push_back(len);
      left2 -= len;
    }
    ASSERT_TRUE(s.Path(lengths));
    s->fCharSize = static_cast<float>(10 + random() % 30);
    s->sfHeight.cx = static_cast<float>(10 + random() % 30);
    kanjirec::FinalCheck(s.get(), [&](const char*) { EXPECT_EQ(s.Check(), ""); });
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "trial " << trial;
      break;
    }
  }
}

}  // namespace

// Allocation failures injected one at a time: the n-th allocation of a
// rule throws, and the path must stay sound (and SplitConnectChar must
// leave the table and path as they were, or rebuild them whole).
namespace {
thread_local long gFailAt = -1;
thread_local long gAllocations = 0;
void* Allocate(std::size_t n) {
  if (gFailAt >= 0 && gAllocations++ == gFailAt) throw std::bad_alloc();
  if (void* p = std::malloc(n != 0 ? n : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// Counts the allocations of run on a fresh state, then fails each in turn.
template <typename MakeState, typename Check>
void SweepAllocationFailures(const char* what, MakeState make, void (*run)(kanjirec::ParamStruct*), Check check) {
  long total = 0;
  {
    auto s = make();
    gAllocations = 0, gFailAt = 1L << 40;
    run(s->get());
    total = gAllocations;
    gFailAt = -1;
  }
  ASSERT_GT(total, 0) << what;
  for (long failAt = 0; failAt < std::min(total, 400L); ++failAt) {
    auto s = make();
    gAllocations = 0, gFailAt = failAt;
    bool threw = false;
    try {
      run(s->get());
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    gFailAt = -1;
    EXPECT_FALSE(threw) << what << ": allocation " << failAt << " escaped";
    check(*s, failAt);
  }
}

TEST(KanjirecRulesTest, AllocationFailuresSkipTheEntry) {
  const auto sound = [](CRuleState& s, long failAt) { EXPECT_EQ(s.Check(), "") << "allocation " << failAt; };
  // Wide merged entries of a vertical line, re-segmented by size.
  SweepAllocationFailures(
      "SplitTestBySize",
      [] {
        auto s = std::make_unique<CRuleState>(Row(10, 10, 14, 30, 1), 1);
        for (int32_t b = 0; b < 10; b += 2) s->Read(b, b + 1, kKanji, 2500);
        EXPECT_TRUE(s->Path({2, 2, 2, 2, 2}));
        s->Sizes(14, 30);
        s->get()->pLine->rect = Box(0, 0, 200, 40);
        return s;
      },
      kanjirec::SplitTestBySize, sound);
  // Digits after a postal mark cut from a merged entry.
  SweepAllocationFailures(
      "SplitByPostMark",
      [] {
        std::vector<_MYRECT> boxes{Box(10, 5, 30, 30), Box(45, 5, 8, 30), Box(55, 5, 8, 30), Box(70, 5, 30, 30)};
        auto s = std::make_unique<CRuleState>(boxes, 0);
        s->Read(0, 0, 0xA781);
        s->Otherwise(kKanji, 900);
        EXPECT_TRUE(s->Path({1, 2, 1}));
        return s;
      },
      kanjirec::SplitByPostMark, sound);
  // A wide block of touching characters: unchanged or rebuilt whole.
  SweepAllocationFailures(
      "SplitConnectChar",
      [] {
        auto s = std::make_unique<CRuleState>(std::vector<_MYRECT>{Box(10, 5, 30, 30), Box(45, 5, 60, 30)}, 0);
        s->Ink(Box(45, 5, 28, 30));
        s->Ink(Box(73, 18, 4, 3));
        s->Ink(Box(77, 5, 28, 30));
        s->Otherwise(kKanji, 900);
        EXPECT_TRUE(s->Path({1, 1}));
        s->Sizes(30, 30);
        return s;
      },
      kanjirec::SplitConnectChar, [](CRuleState& s, long failAt) {
        const bool rebuilt = s->nBlock == 3 && s->nOut == 3;
        const bool untouched = s->nBlock == 2 && s->nOut == 2 && s->pOut[1] == 1;
        EXPECT_TRUE(rebuilt || untouched) << "allocation " << failAt;
        cjkcore::CPathChecker checker;
        EXPECT_EQ(checker.Check(s->pOut, s->nOut, s->pRecog, s->pState, s->nBlock), "") << failAt;
      });
  // The whole chain on a vertical numeral line.
  SweepAllocationFailures(
      "FinalCheck",
      [] {
        auto s = std::make_unique<CRuleState>(Row(9, 10, 12, 30, 2), 1);
        const uint16_t codes[] = {0x6298, 0xDC81, 0x4F8E, 0xF193, 0xEA88, 0xDD81, '-', 0x6A83, kKanji};
        for (int32_t b = 0; b < 9; ++b) s->Read(b, b, codes[b]);
        EXPECT_TRUE(s->Path({1, 1, 1, 1, 1, 1, 1, 1, 1}));
        s->Sizes(30, 30);
        s->get()->pLine->rect = Box(0, 0, 200, 40);
        return s;
      },
      [](kanjirec::ParamStruct* p) { kanjirec::FinalCheck(p); }, sound);
}

}  // namespace
