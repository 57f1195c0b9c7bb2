// The understanding stage's passes on constructed lines: codes scripted by
// box, sizes chosen to sit either side of each rule's threshold.

#include "ocr/kanjirec/rule_state.h"
#include "ocr/kanjirec/understand.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using kanjirec::Box;
using kanjirec::CRuleState;
using pixeltools::_MYRECT;

// Stored codes of the characters the cases use.
constexpr uint16_t kA = 0xA082, kShi = 0xB582, kYo = 0xE682, kSmallYo = 0xE582, kU = 0xA482, kKa = 0xA982;
// Lead byte low, as in the tables under test: 0x5B81 is lead 0x81 with trail 0x5B.
constexpr uint16_t kKanjiCode = 0xA68E, kLong = 0x5B81, kBar = 0xEA88, kVBar = 0x6281;

struct SItem {
  // The code the entry starts with; w and h are its box in pixels, whatever the orientation.
  uint16_t code;
  int16_t w, h;
};

// A line of single entries, bottoms aligned, 4 pixels apart.
std::unique_ptr<CRuleState> Line(const std::vector<SItem>& items, int32_t orientation) {
  std::vector<_MYRECT> boxes;
  int16_t left = 10;
  for (const SItem& it : items) {
    boxes.push_back(Box(left, 5, it.w, it.h));
    // The boxes run left to right for vertical orientations too. Only the orientation value
    // changes, and with it which side the passes take as the size along the line.
    left = static_cast<int16_t>(left + it.w + 4);
  }
  auto s = std::make_unique<CRuleState>(boxes, orientation);
  for (size_t i = 0; i < items.size(); ++i) s->Read(static_cast<int32_t>(i), static_cast<int32_t>(i), items[i].code);
  // One block per path entry, so entry i of the path is item i of the list.
  std::vector<int32_t> ones(items.size(), 1);
  EXPECT_TRUE(s->Path(ones));
  return s;
}

std::vector<SItem> Squares(const std::vector<uint16_t>& codes) {
  std::vector<SItem> out;
  // Equal boxes leave the neighbouring codes to decide the case.
  for (uint16_t c : codes) out.push_back({c, 30, 30});
  return out;
}

TEST(KanjirecUnderstandTest, ContextRulesByNeighbours) {
  struct SCase {
    // Printed when a case fails, to tell which row it was.
    const char* what;
    std::vector<SItem> items;
    int32_t orientation;
    std::vector<uint16_t> expected;
  };
  const SCase cases[] = {
      {"vertical long mark reads as the bar", {{kA, 30, 30}, {kLong, 10, 30}, {kA, 30, 30}}, 1, {kA, kBar, kA}},
      {"a wide vertical stroke is the full-width bar", {{kA, 30, 30}, {kLong, 30, 6}, {kA, 30, 30}}, 1,
       {kA, kVBar, kA}},
      {"vertical brackets, horizontal line", Squares({0xDC81, kKanjiCode, 0xDD81}), 0, {'(', kKanjiCode, ')'}},
      {"vertical brackets, vertical line", Squares({0xDC81, kKanjiCode, 0xDD81}), 1, {'(', kKanjiCode, ')'}},
      {"vertical corner bracket", {{kA, 30, 30}, {0xC781, 13, 28}, {kA, 30, 30}}, 1, {kA, 0x7681, kA}},
      {"a bar taken for the vertical corner bracket", {{kA, 30, 30}, {0xC781, 4, 36}, {kA, 30, 30}}, 3,
       {kA, kBar, kA}},
      {"a flat stroke between kanji is the numeral", {{kKanjiCode, 30, 30}, {0xC781, 30, 4}, {kKanjiCode, 30, 30}},
       0, {kKanjiCode, kBar, kKanjiCode}},
      {"a flat stroke between katakana is the long mark", {{0x4183, 30, 30}, {0xC781, 30, 4}, {0x4183, 30, 30}}, 0,
       {0x4183, kLong, 0x4183}},
      {"H before 本", Squares({'H', 0x7B96}), 0, {0xFA93, 0x7B96}},
      {"H elsewhere", Squares({'H', kKanjiCode}), 0, {'H', kKanjiCode}},
      {"問 after 時", Squares({0x9E8E, 0xE296}), 0, {0x9E8E, 0xD48A}},
      {"問 after 空", Squares({0xF38B, 0xE296}), 0, {0xF38B, 0xD48A}},
      {"問 after another kanji", Squares({kKanjiCode, 0xE296}), 0, {kKanjiCode, 0xE296}},
      {"> turns the earlier く", Squares({0xAD82, kA, '>'}), 0, {'<', kA, '>'}},
      {"an earlier > stops the search", Squares({0xAD82, '>', kA, '>'}), 0, {'<', '>', kA, '>'}},
      {"ト between hiragana stays", Squares({kA, 0x6783, kA}), 0, {kA, 0x6783, kA}},
      {"ニ between hiragana is the numeral", Squares({kA, 0x6A83, kA}), 0, {kA, 0xF193, kA}},
      {"ト after a kanji is the kanji", Squares({kKanjiCode, 0x6783, kA}), 0, {kKanjiCode, 0x6D96, kA}},
      // The first entry has no previous record: the apostrophe rule needs one.
      {"apostrophe first", {{0x27, 6, 10}, {kKanjiCode, 30, 30}}, 0, {0x27, kKanjiCode}},
      {"apostrophe low after a kanji", {{kKanjiCode, 30, 30}, {0x27, 6, 10}}, 0, {kKanjiCode, ','}},
  };
  for (const SCase& c : cases) {
    // A new line for each case, because the passes change the records in place.
    auto s = Line(c.items, c.orientation);
    kanjirec::CorrectByContext(s->get());
    EXPECT_EQ(s->Codes(), c.expected) << c.what;
    EXPECT_EQ(s->Check(), "") << c.what;
  }
}

TEST(KanjirecUnderstandTest, AnUnreadEntryGivenACodeStaysRejected) {
  auto s = Line({{kA, 30, 30}, {kA, 30, 6}, {kA, 30, 30}}, 1);
  // A reference into the records reached through the path, so the checks below see what the pass
  // wrote.
  _RECOGRESULT& r = (*s)->pRecog[(*s)->pOut[1]].result;
  // Cleared to an entry without a code and given the distance 0xFFFF. Its 30 by 6 box in a
  // vertical line still lets the pass choose a code by shape.
  r = _RECOGRESULT{};
  r.wDistances[0] = 0xFFFF;
  kanjirec::CorrectByContext(s->get());
  ASSERT_EQ(r.wCodes[0], kVBar);
  EXPECT_EQ(r.wCount, 1);
  // The new code must not bring a new distance with it, or the entry would no longer look
  // rejected.
  EXPECT_EQ(r.wDistances[0], 0xFFFF);
}

TEST(KanjirecUnderstandTest, RoundShapesByNeighboursAndSize) {
  struct SCase {
    std::vector<SItem> items;
    // Sets the reference height for the digit cases. In the cases with 0 the code falls to the
    // rule that compares height with width.
    int16_t numHeight;
    uint16_t expected;  // the middle entry
  };
  const SCase cases[] = {
      {{{'1', 15, 30}, {'o', 16, 20}, {'2', 15, 30}}, 30, '0'},     // beside digits
      {{{'1', 15, 30}, {'o', 10, 10}, {'2', 15, 30}}, 30, 'o'},     // less than half the reference
      {{{kKanjiCode, 30, 30}, {'o', 20, 40}, {kKanjiCode, 30, 30}}, 0, '0'},  // no estimate, taller than wide
      {{{kKanjiCode, 30, 30}, {'0', 20, 30}, {kKanjiCode, 30, 30}}, 0, 'O'},  // no estimate, not clearly taller
  };
  for (const SCase& c : cases) {
    auto s = Line(c.items, 0);
    (*s)->nNumHeight = c.numHeight;
    // With a reference of 30, a size of 20 passes 30 < 40 and becomes 0, while 10 fails 30 < 20
    // and stays o. Without one, 20 by 40 passes 400 > 300 and is a zero, but 20 by 30 gives 300 >
    // 300, which fails, so it is O.
    kanjirec::UnDefSimilarChar(s->get());
    EXPECT_EQ(s->Codes()[1], c.expected) << "case " << (&c - cases);
  }
}

TEST(KanjirecUnderstandTest, ThreeDotsMakeAnEllipsisInHorizontalLinesOnly) {
  // One dot more than a merge takes, to show that the fourth is left alone.
  const std::vector<SItem> four = {{kKanjiCode, 30, 30}, {'.', 4, 4}, {'.', 4, 4}, {'.', 4, 4}, {'.', 4, 4}};
  auto h = Line(four, 0);
  kanjirec::Merge3Dot(h->get());
  EXPECT_EQ(h->Codes(), (std::vector<uint16_t>{kKanjiCode, 0x6381, '.'}));
  // The ellipsis covers the three blocks of the dots it replaced.
  EXPECT_EQ(h->Lengths(), (std::vector<int32_t>{1, 3, 1}));
  EXPECT_EQ(h->Check(), "");
  auto v = Line(four, 1);
  kanjirec::Merge3Dot(v->get());
  // Orientation 1 returns before any merge, so the five entries stay single.
  EXPECT_EQ(v->Lengths(), (std::vector<int32_t>{1, 1, 1, 1, 1}));
}

TEST(KanjirecUnderstandTest, SmallKanaByTheThresholds) {
  struct SCase {
    const char* what;
    std::vector<SItem> items;
    int32_t orientation;
    std::vector<uint16_t> expected;
  };
  // あ has no allowance, so the limit beside it is 81 %: 100 * 24 = 2400 is within 81 * 30 = 2430,
  // and 2500 is not. The equal bottoms keep the rule by position out of these cases.
  const SCase cases[] = {
      {"よ a little smaller than し (し precedes small kana)", {{kShi, 30, 30}, {kYo, 30, 29}}, 0, {kShi, kSmallYo}},
      {"よ as small beside か stays", {{kKa, 30, 30}, {kYo, 30, 29}}, 0, {kKa, kYo}},
      {"よ at 80 % of あ and う", {{kA, 30, 30}, {kYo, 30, 24}, {kU, 30, 30}}, 0, {kA, kSmallYo, kU}},
      {"よ at 83 % of あ and う", {{kA, 30, 30}, {kYo, 30, 25}, {kU, 30, 30}}, 0, {kA, kYo, kU}},
      {"イ after a small kana of its size", {{kShi, 30, 30}, {kYo, 30, 24}, {0x4383, 30, 24}}, 0,
       {kShi, kSmallYo, 0x4283}},
      {"ア never by the rule after a small kana", {{kShi, 30, 30}, {kYo, 30, 24}, {0x4183, 30, 24}}, 0,
       {kShi, kSmallYo, 0x4183}},
      {"a first entry against the entry after", {{kYo, 30, 20}, {kA, 30, 30}}, 0, {kSmallYo, kA}},
      {"a first entry before a kanji", {{kYo, 30, 20}, {kKanjiCode, 30, 30}}, 0, {kYo, kKanjiCode}},
      {"path order よ し, left to right: よ first", {{kYo, 30, 29}, {kShi, 30, 30}}, 0, {kYo, kShi}},
      // Read right to left, し comes before よ.
      {"reversed line, よ after し", {{kYo, 30, 29}, {kShi, 30, 30}}, 2, {kSmallYo, kShi}},
  };
  for (const SCase& c : cases) {
    auto s = Line(c.items, c.orientation);
    // In the イ row, イ is as tall as the ょ before it and passes only by the rule after a kana just
    // made small (2400 against 105 * 24 = 2520). ア in the same place is exempt from that rule and
    // stays.
    kanjirec::CheckSmallKana(s->get());
    EXPECT_EQ(s->Codes(), c.expected) << c.what;
  }
}

TEST(KanjirecUnderstandTest, LookAlikeKanjiAndCaseByContext) {
  struct SCase {
    std::vector<uint16_t> codes;
    std::vector<uint16_t> expected;
  };
  // The first, second and fourth rows are settled in the first loop of CorrectSimChar; カ between
  // kanji is changed only in the second.
  const SCase cases[] = {
      {{0xE691, 0x6A83}, {0xE691, 0xF193}},            // 第ニ → 第二
      {{0x4183, 0xCD97, 0x4183}, {0x4183, 0x4A83, 0x4183}},  // 力 between katakana → カ
      {{kKanjiCode, 0x4A83, kKanjiCode}, {kKanjiCode, 0xCD97, kKanjiCode}},  // カ between kanji → 力
      {{'A', 'c'}, {'A', 'C'}},
  };
  for (const SCase& c : cases) {
    // All boxes are 30 by 30, so the letter row is decided by the capital beside it.
    auto s = Line(Squares(c.codes), 0);
    kanjirec::CorrectSimChar(s->get());
    EXPECT_EQ(s->Codes(), c.expected) << "case " << (&c - cases);
  }
}

TEST(KanjirecUnderstandTest, TablesAndLookups) {
  EXPECT_EQ(kanjirec::ContextRowCount(), 36);
  EXPECT_EQ(kanjirec::GeneralRuleCount(), 12);
  // Starts at a value that is not 0, so a lookup that failed to write it would show.
  uint16_t small = 1;
  EXPECT_EQ(kanjirec::IS_SmallKana(0x8F83, &small), 7);  // ワ
  EXPECT_EQ(small, 0x8E83);
  EXPECT_EQ(kanjirec::IS_SmallKana(0xA282, &small), 0);  // い has no group
  // The miss must clear the small form left by the lookup before.
  EXPECT_EQ(small, 0);
  EXPECT_EQ(kanjirec::IS_PreSmallKana(0x9483, 4), 1);  // ヴ before ャ
  // ヴ is in the list for group 4, but group 2 has no list and gives 0 for any code.
  EXPECT_EQ(kanjirec::IS_PreSmallKana(0x9483, 2), 0);
  EXPECT_EQ(kanjirec::IS_SimilarChar(0x8D83, true), 0xFB8C);   // ロ → 口
  EXPECT_EQ(kanjirec::IS_SimilarChar(0xFB8C, false), 0x8D83);
  EXPECT_EQ(kanjirec::IS_SimilarChar(kKanjiCode, false), 0);
  // The first and last kana fix both ends of the allowance table's index range.
  EXPECT_EQ(kanjirec::HiraKana2Seq(0x9F82), 0);    // ぁ
  EXPECT_EQ(kanjirec::HiraKana2Seq(0x9683), 180);  // ヶ
  EXPECT_EQ(kanjirec::HiraKana2Seq('a'), -1);
  EXPECT_EQ(kanjirec::S2B('k'), 'K');
  // a and A differ in shape as well as size, so a is not among the converted letters and comes
  // back unchanged.
  EXPECT_EQ(kanjirec::S2B('a'), 'a');
  EXPECT_EQ(kanjirec::B2S('Z'), 'z');
  EXPECT_TRUE(kanjirec::isNum('7'));
  EXPECT_FALSE(kanjirec::isNum('a'));
  EXPECT_EQ(kanjirec::LayoutAllowance(0xD682), 7);  // へ
  EXPECT_EQ(kanjirec::LayoutAllowance(0xA082), 0);  // あ
  // Counts the kana with an allowance through the public lookup. A code listed twice in the table
  // would fill one slot and bring the count below 60, which the assert on the number of rows
  // cannot notice.
  int32_t listed = 0;
  for (int32_t lead = 0x82; lead <= 0x83; ++lead)
    for (int32_t trail = 0x40; trail <= 0xFC; ++trail) {
      // Puts the trail byte high and the lead byte low, the stored order.
      const uint16_t code = static_cast<uint16_t>(trail << 8 | lead);
      const int32_t seq = kanjirec::HiraKana2Seq(code);
      // Keeps out the codes under these two lead bytes that lie outside the kana sequence, such as
      // 0x82 with a trail below 0x9F.
      if (seq >= 0 && seq <= 180 && kanjirec::LayoutAllowance(code) != 0) ++listed;
    }
  EXPECT_EQ(listed, 60);
  EXPECT_EQ(kanjirec::GetJapCodeType(0), -1);
  EXPECT_EQ(kanjirec::GetJapCodeType(0xF182), 1);  // ん
  EXPECT_EQ(kanjirec::GetJapCodeType(0x9483), 2);  // ヴ
  // ー has lead 0x81, outside the katakana block, yet must count as katakana.
  EXPECT_EQ(kanjirec::GetJapCodeType(kLong), 2);
  EXPECT_EQ(kanjirec::GetJapCodeType('a'), 0);
  EXPECT_EQ(kanjirec::GetJapCodeType(kKanjiCode), 3);
}

}  // namespace
