// Local re-segmentation and the address, bracket and voicing-mark rules on
// constructed lines, the path checked after each run.

#include "ocr/kanjirec/rule_state.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

namespace {

using kanjirec::Box;
using kanjirec::CRuleState;
using kanjirec::Row;
using pixeltools::_MYRECT;

constexpr uint16_t kHan = 0xA68E;   // a kanji, as stored
constexpr uint16_t kTo = 0x7393;    // 都
constexpr uint16_t kKu = 0xE68B;    // 区
constexpr uint16_t kKaKana = 0xA982;  // か

// Every recognition after the first path runs out of memory.
void FailReading(CRuleState& s) {
  s->classify = [](const _MYRECT&, CharInfo&, _RECOGRESULT&, const uint16_t*) -> bool { throw std::bad_alloc(); };
}

TEST(KanjirecPostProcessTest, AGoodPathAndTheSameCountKeepThePath) {
  CRuleState s(Row(3, 10, 14, 30, 1), 0);
  s.Otherwise(kHan, 8000);  // merged runs read poorly
  s.Read(0, 0, kHan);
  s.Read(1, 1, kHan, 2500);  // a doubtful middle entry opens a window
  s.Read(2, 2, kHan);
  ASSERT_TRUE(s.Path({1, 1, 1}));
  const int before = s.reads_;
  EXPECT_EQ(s.Run(kanjirec::PostProcess), "");
  EXPECT_GT(s.reads_, before);  // the window was searched
  EXPECT_EQ(s.Lengths(), (std::vector<int32_t>{1, 1, 1}));
}

TEST(KanjirecPostProcessTest, WindowsAtBothEndsAndFailedSearchesLeaveASoundPath) {
  for (const bool fail : {false, true}) {
    CRuleState s(Row(4, 10, 14, 30, 1), 0);
    s.Otherwise(kHan, 2600);  // every entry doubtful, the ends included
    ASSERT_TRUE(s.Path({2, 2}));
    const std::vector<int32_t> before = s.Lengths();
    if (fail) FailReading(s);
    EXPECT_EQ(s.Run(kanjirec::PostProcess), "");
    if (fail) {
      EXPECT_EQ(s.Lengths(), before);
    }
  }
}

TEST(KanjirecPostProcessTest, AddressCheckNeedsEightEntriesALetterAndTwoWords) {
  struct SCase {
    int32_t entries;
    uint16_t letter;  // the third entry's code
    bool searched;
  };
  const SCase cases[] = {{7, 'H', false}, {8, kHan, false}, {8, 'H', true}};
  for (const SCase& c : cases) {
    std::vector<_MYRECT> boxes = Row(c.entries + 1, 10, 30, 30, 4);
    boxes[2] = Box(78, 5, 8, 30);  // narrow letters
    boxes[3] = Box(88, 5, 8, 30);
    CRuleState s(boxes, 0);
    s.Otherwise(kHan, 900);
    s.Read(0, 0, kTo);
    s.Read(1, 1, kKu);
    s.Read(2, 2, c.letter);
    s.Read(3, 3, 'l');
    std::vector<int32_t> lengths(static_cast<size_t>(c.entries), 1);
    lengths[0] = 1;
    lengths.back() = 2;
    ASSERT_TRUE(s.Path(lengths));
    const int before = s.reads_;
    EXPECT_EQ(s.Run(kanjirec::CheckByAddress), "");
    EXPECT_EQ(s.reads_ > before, c.searched) << c.entries;
  }
  // A search that fails changes nothing.
  std::vector<_MYRECT> boxes = Row(9, 10, 30, 30, 4);
  boxes[2] = Box(78, 5, 8, 30);
  boxes[3] = Box(88, 5, 8, 30);
  CRuleState s(boxes, 0);
  s.Read(0, 0, kTo);
  s.Read(1, 1, kKu);
  s.Read(2, 2, 'H');
  s.Read(3, 3, 'l');
  ASSERT_TRUE(s.Path({1, 1, 1, 1, 1, 1, 1, 2}));
  FailReading(s);
  EXPECT_EQ(s.Run(kanjirec::CheckByAddress), "");
  EXPECT_EQ(s->nOut, 8);
}

TEST(KanjirecPostProcessTest, NarrowParenthesesBecomeZeroInHorizontalLinesOnly) {
  struct SCase {
    int32_t orientation;
    uint16_t open, close;
    std::vector<uint16_t> expected;
  };
  const SCase cases[] = {{0, '(', ')', {kHan, '0', kHan}}, {1, 0xDC81, 0xDD81, {kHan, 0xDC81, 0xDD81, kHan}}};
  for (const SCase& c : cases) {
    const std::vector<_MYRECT> boxes{Box(10, 5, 30, 30), Box(44, 5, 6, 30), Box(52, 5, 6, 30), Box(62, 5, 30, 30)};
    CRuleState s(boxes, c.orientation);
    s.Read(0, 0, kHan);
    s.Read(1, 1, c.open);
    s.Read(2, 2, c.close);
    s.Read(3, 3, kHan);
    ASSERT_TRUE(s.Path({1, 1, 1, 1}));
    EXPECT_EQ(s.Run(kanjirec::BraceCheck), "");
    EXPECT_EQ(s.Codes(), c.expected) << c.orientation;
  }
}

TEST(KanjirecPostProcessTest, BracketPairingEndsOnALineOfBracketsAndMergedPairs) {
  // Closing brackets with merged pairs before each, every block of which
  // reads as an opening bracket: each pair splits once, then the walk ends.
  std::vector<_MYRECT> boxes;
  for (int16_t k = 0; k < 4; ++k) {
    const int16_t left = static_cast<int16_t>(10 + 54 * k);
    boxes.push_back(Box(left, 5, 8, 30));
    boxes.push_back(Box(static_cast<int16_t>(left + 10), 5, 8, 30));
    boxes.push_back(Box(static_cast<int16_t>(left + 20), 5, 30, 30));
  }
  CRuleState s(boxes, 0);
  s.Otherwise('(', 900);
  std::vector<int32_t> lengths;
  for (int32_t k = 0; k < 4; ++k) {
    s.Read(3 * k, 3 * k + 1, 'A');
    s.Read(3 * k + 2, 3 * k + 2, ')');
    lengths.push_back(2);
    lengths.push_back(1);
  }
  ASSERT_TRUE(s.Path(lengths));
  EXPECT_EQ(s.Run(kanjirec::BraceCheck), "");
  EXPECT_EQ(s->nOut, 12);
}

TEST(KanjirecPostProcessTest, VoicingMarksJoinTheirKana) {
  struct SCase {
    uint16_t mark;
    std::vector<int32_t> lengths;
  };
  // A kana, a small high mark beside it, then a small high dot.
  const SCase cases[] = {{0x22, {3}}, {0x4281, {2, 1}}};
  for (const SCase& c : cases) {
    const std::vector<_MYRECT> boxes{Box(10, 5, 30, 30), Box(41, 26, 5, 8), Box(47, 27, 4, 6)};
    CRuleState s(boxes, 0);
    s.Read(0, 0, kKaKana);
    s.Read(1, 1, c.mark);
    s.Read(2, 2, '.');
    ASSERT_TRUE(s.Path({1, 1, 1}));
    EXPECT_EQ(s.Run(kanjirec::MergeJapRTPoint), "");
    EXPECT_EQ(s.Lengths(), c.lengths) << c.mark;
  }
}

TEST(KanjirecPostProcessTest, OfferedFormsOneCaseEach) {
  // The vertical pairing gives a tall 八 before an unmatched closing
  // bracket the opening one.
  {
    const std::vector<_MYRECT> boxes{Box(10, 5, 10, 30), Box(24, 5, 30, 30), Box(58, 5, 30, 10)};
    CRuleState s(boxes, 1);
    s.Read(0, 0, 0xAA94);
    s.Read(1, 1, kHan);
    s.Read(2, 2, 0xDD81);
    ASSERT_TRUE(s.Path({1, 1, 1}));
    EXPECT_EQ(s.Run(kanjirec::BraceCheckV), "");
    EXPECT_EQ(s.Codes()[0], 0xDC81);
  }
  // The older re-segmentation leaves a speck apart from both neighbours.
  {
    const std::vector<_MYRECT> boxes{Box(10, 5, 30, 30), Box(50, 20, 3, 3), Box(60, 5, 30, 30)};
    CRuleState s(boxes, 0);
    s.Read(0, 0, kHan);
    s.Read(1, 1, '1');
    s.Read(2, 2, kHan);
    ASSERT_TRUE(s.Path({1, 1, 1}));
    const int before = s.reads_;
    EXPECT_EQ(s.Run(kanjirec::PostProcess2), "");
    EXPECT_EQ(s.reads_, before);
    EXPECT_EQ(s->nOut, 3);
  }
}

}  // namespace
