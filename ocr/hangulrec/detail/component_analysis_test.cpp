// Cut lines, roundness, the stroke check and its shared-stroke rules, and
// whole analyses of drawn syllables.

#include "ocr/hangulrec/detail/detail.h"

#include "ocr/hangulrec/detail/detail_canvas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

namespace hangulrec_detail_test {
namespace {

using hangulrec::detail::AnalyzeCharComp;
using hangulrec::detail::BuildInfo;
using hangulrec::detail::CheckStrokeMark;
using hangulrec::detail::CStrokeList;
using hangulrec::detail::IsCircle;
using hangulrec::detail::Rect;
using hangulrec::detail::SearchCutPoint;
using hangulrec::detail::SearchCutPoint2;

TEST(DetailAnalysisTest, RoundnessOfABox) {
  struct SCase {
    int32_t radius;
    int32_t expected;
  };
  for (const SCase& k : {SCase{0, 2}, SCase{12, 1}}) {
    CCanvas c(40, 40);
    c.Box(5, 5, 34, 35, 3, k.radius);
    INFO info;
    ASSERT_TRUE(BuildInfo(c.Info(), &info));
    EXPECT_EQ(IsCircle(&info, Rect(5, 5, 34, 35)), k.expected) << k.radius << "\n" << c.Text();
  }
}

TEST(DetailAnalysisTest, CutLinesFromTheProfileAndFromStrokes) {
  // ㄱ apart from a stem: the profile narrows at both blank edges.
  CCanvas c(40, 40);
  c.Fill(3, 8, 18, 10).Fill(16, 8, 18, 30).Fill(28, 2, 30, 37);
  INFO info;
  ASSERT_TRUE(BuildInfo(c.Info(), &info));
  int16_t cuts[10];
  ASSERT_EQ(SearchCutPoint(&info, Rect(16, 0, 32, 39), false, cuts), 3);
  EXPECT_EQ(cuts[0], 18);
  EXPECT_EQ(cuts[1], 27);
  EXPECT_EQ(cuts[2], 30);
  // The stroke-based cuts: just left and just right of each vertical stroke
  // that spans a quarter of the region, where the region has ink.
  std::vector<int16_t> count(17, 1);
  const int32_t n = SearchCutPoint2(&info, count, 17, Rect(16, 0, 32, 39), false, cuts);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(cuts[0], 3);   // right of the ㄱ stem (16..18)
  EXPECT_EQ(cuts[1], 11);  // left of the stem (28..30)
  EXPECT_EQ(cuts[2], 15);  // right of it
  count[11] = 0;
  EXPECT_EQ(SearchCutPoint2(&info, count, 17, Rect(16, 0, 32, 39), false, cuts), 2);
}

TEST(DetailAnalysisTest, AnUnclaimedStrokeRejectsTheAttempt) {
  CCanvas c(40, 40);
  c.Fill(0, 0, 2, 39).Fill(37, 0, 39, 39).Fill(6, 20, 30, 22);
  INFO info;
  ASSERT_TRUE(BuildInfo(c.Info(), &info));
  ASSERT_EQ(info.used.size(), 3u);
  CStrokeList lists[2];
  uint8_t codes[2] = {40, 1};
  info.used = {1, 0, 1};
  EXPECT_EQ(CheckStrokeMark(&info, codes, lists, 2), 0);
  info.used = {1, 1, 1};
  EXPECT_EQ(CheckStrokeMark(&info, codes, lists, 2), 1);
  EXPECT_EQ(codes[1], 1);
}

_STROKE Node(int16_t family, uint16_t number, int16_t l, int16_t t, int16_t r, int16_t b) {
  _STROKE s{};
  s.left = l, s.top = t, s.right = r, s.bottom = b;
  s.family = family;
  s.number = number;
  return s;
}

TEST(DetailAnalysisTest, SharedStrokeRulesCorrectTheVowel) {
  CCanvas c(40, 40);
  c.Fill(0, 0, 39, 39);
  INFO info;
  ASSERT_TRUE(BuildInfo(c.Info(), &info));
  info.used.assign(info.used.size(), 1);
  struct SCase {
    const char* name;
    uint8_t c0, c1;
    _STROKE consonant, vowel;
    uint8_t expected;
  };
  const SCase cases[] = {
      // 니: the bottom bar of ㄴ is also the "tick" that made the vowel ㅓ.
      {"ㄴ bar as ㅓ tick", 41, 3, Node(0, 4, 5, 30, 30, 32), Node(0, 4, 24, 30, 30, 32), 2},
      {"ㄴ bar apart from the tick", 41, 3, Node(0, 4, 5, 30, 30, 32), Node(0, 5, 24, 12, 30, 14), 3},
      {"ㄴ with ㅔ", 41, 8, Node(0, 4, 5, 30, 30, 32), Node(0, 4, 24, 30, 30, 32), 7},
      // 그: the stem of ㄱ runs into the bar and was read as ㅗ's tick.
      {"ㄱ stem as ㅗ tick", 40, 20, Node(1, 2, 30, 3, 32, 20), Node(1, 2, 30, 14, 32, 20), 22},
      {"ㄱ stem as ㅛ tick", 40, 21, Node(1, 2, 30, 3, 32, 20), Node(1, 2, 30, 14, 32, 20), 20},
      {"ㄱ stem apart", 40, 20, Node(1, 2, 30, 3, 32, 20), Node(1, 3, 18, 14, 20, 20), 20},
      {"ㅁ keeps ㅓ", 44, 3, Node(0, 4, 5, 30, 30, 32), Node(0, 4, 24, 30, 30, 32), 3},
  };
  for (const SCase& k : cases) {
    CStrokeList lists[2];
    ASSERT_TRUE(lists[0].Push(k.consonant));
    ASSERT_TRUE(lists[1].Push(k.vowel));
    uint8_t codes[2] = {k.c0, k.c1};
    EXPECT_EQ(CheckStrokeMark(&info, codes, lists, 2), 1) << k.name;
    EXPECT_EQ(codes[1], k.expected) << k.name;
  }
}

TEST(DetailAnalysisTest, ARawTickIsTheBarsEndOnlyWhereInkJoinsThem) {
  // ㄴ whose bar bends up at its end into a stem.
  CCanvas c(40, 40);
  c.Fill(5, 5, 7, 32).Fill(5, 30, 30, 32).Fill(29, 28, 33, 29).Fill(34, 2, 36, 37).Fill(26, 12, 33, 14);
  INFO info;
  ASSERT_TRUE(BuildInfo(c.Info(), &info));
  info.used.assign(info.used.size(), 1);
  struct SCase {
    const char* name;
    _STROKE tick;
    uint8_t expected;
  };
  const SCase cases[] = {
      {"the bent end", Node(0, 0xFFFF, 31, 28, 33, 29), 2},
      {"a tick higher up", Node(0, 0xFFFF, 26, 12, 33, 14), 3},
      {"more than a stroke width past the bar", Node(0, 0xFFFF, 36, 30, 38, 32), 3},
      {"a built tick", Node(0, 9, 31, 28, 33, 29), 3},
  };
  for (const SCase& k : cases) {
    CStrokeList lists[2];
    ASSERT_TRUE(lists[0].Push(Node(0, 2, 5, 30, 30, 32)));
    ASSERT_TRUE(lists[1].Push(k.tick));
    uint8_t codes[2] = {41, 3};
    EXPECT_EQ(CheckStrokeMark(&info, codes, lists, 2), 1) << k.name;
    EXPECT_EQ(codes[1], k.expected) << k.name << "\n" << c.Text();
  }
  // A short stroke just above and beyond the bar's end, with no ink joining
  // them, is a tick of its own.
  CCanvas apart(40, 40);
  apart.Fill(5, 5, 7, 32).Fill(5, 30, 30, 32).Fill(32, 27, 33, 28).Fill(34, 2, 36, 37);
  INFO second;
  ASSERT_TRUE(BuildInfo(apart.Info(), &second));
  second.used.assign(second.used.size(), 1);
  CStrokeList lists[2];
  ASSERT_TRUE(lists[0].Push(Node(0, 2, 5, 30, 30, 32)));
  ASSERT_TRUE(lists[1].Push(Node(0, 0xFFFF, 32, 27, 33, 28)));
  uint8_t codes[2] = {41, 3};
  EXPECT_EQ(CheckStrokeMark(&second, codes, lists, 2), 1);
  EXPECT_EQ(codes[1], 3) << apart.Text();
}

TEST(DetailAnalysisTest, AnalysesDrawnSyllables) {
  struct SCase {
    const char* name;
    uint8_t record[6];
    std::function<void(CCanvas*)> draw;
    uint8_t expected[3];
  };
  const SCase cases[] = {
      {"가", {21, 40, 1}, [](CCanvas* c) { c->Fill(3, 8, 20, 10).Fill(18, 8, 20, 34).Fill(30, 2, 32, 37).Fill(33, 18, 38, 20); },
       {40, 1}},
      {"니 apart", {21, 41, 2}, [](CCanvas* c) { c->Fill(4, 5, 6, 32).Fill(4, 30, 24, 32).Fill(35, 2, 37, 37); },
       {41, 2}},
      // The bar of ㄴ running into the stem: the profile still cuts at the
      // stem's left edge.
      {"니 touching", {21, 41, 2}, [](CCanvas* c) { c->Fill(4, 5, 6, 32).Fill(4, 30, 31, 32).Fill(32, 2, 37, 37); },
       {41, 2}},
      {"그", {22, 40, 22}, [](CCanvas* c) { c->Fill(6, 4, 33, 6).Fill(31, 4, 33, 20).Fill(2, 28, 37, 30); },
       {40, 22}},
      {"고", {22, 40, 20}, [](CCanvas* c) { c->Fill(6, 4, 33, 6).Fill(31, 4, 33, 14).Fill(18, 20, 20, 28).Fill(2, 28, 37, 30); },
       {40, 20}},
  };
  for (const SCase& k : cases) {
    CCanvas c(40, 40);
    k.draw(&c);
    INFO info;
    ASSERT_TRUE(BuildInfo(c.Info(), &info)) << k.name;
    uint8_t out[2] = {0xFF, 0xFF};
    AnalyzeCharComp(&info, k.record, out);
    EXPECT_EQ(out[0], k.expected[0]) << k.name << "\n" << c.Text();
    EXPECT_EQ(out[1], k.expected[1]) << k.name;
  }
}


// 니 as the serif face draws it at 40 px and 너 at 32 px. In 니 the bar of
// ㄴ bends up at its end and runs into the stem; in 너 it bends up short of
// the stem and the tick of ㅓ stands apart, higher up.
const char* const kNiBentBar[] = {
    "......................#####.",
    "........................####",
    ".........................###",
    ".........................###",
    ".........................###",
    ".........................###",
    ".........................###",
    "#####....................###",
    "#####....................###",
    "..###....................###",
    "...##....................###",
    "...##....................###",
    "...##....................###",
    "...##....................###",
    "...##....................###",
    "...##....................###",
    "...##....................###",
    "...##....................###",
    "...##....................###",
    "...##....................###",
    "...##....................###",
    "...##....................###",
    "...##................#######",
    "...##...........########.###",
    "...##################....###",
    "...#############.........###",
    "....#######..............###",
    ".........................###",
    ".........................###",
    ".........................###",
    ".........................###",
    ".........................###",
    ".........................###",
    ".........................###",
    ".........................###",
    ".........................###",
    "..........................##",
    "..........................##",
    "..........................#.",
};
const char* const kNeoApart[] = {
    "...................#...",
    "...................####",
    "....................###",
    ".....................##",
    ".....................##",
    ".....................##",
    "###..................##",
    "####.................##",
    "..##.................##",
    "..##.................##",
    "..##.................##",
    "..##.......############",
    "..##.........###.....##",
    "..##.................##",
    "..##.................##",
    "..##.................##",
    "..##.................##",
    "..##.................##",
    "..##.................##",
    "..##...........##....##",
    "..##......######.....##",
    "..###########........##",
    "...######............##",
    ".....................##",
    ".....................##",
    ".....................##",
    ".....................##",
    ".....................##",
    ".....................##",
    ".....................##",
    ".....................##",
    ".....................#.",
};

TEST(DetailAnalysisTest, ABarBendingIntoTheStemIsNotAVowelTick) {
  struct SCase {
    const char* name;
    const char* const* picture;
    size_t rows;
    uint8_t expected;
  };
  const SCase cases[] = {
      {"니", kNiBentBar, std::size(kNiBentBar), 2},
      {"너", kNeoApart, std::size(kNeoApart), 3},
  };
  for (const SCase& k : cases) {
    const int32_t w = static_cast<int32_t>(std::strlen(k.picture[0]));
    CCanvas c(w, static_cast<int32_t>(k.rows));
    for (size_t y = 0; y < k.rows; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (k.picture[y][x] == '#') c.Dot(x, static_cast<int32_t>(y));
    // Either candidate's record: the analysis reads what the image shows.
    for (uint8_t vowel : {uint8_t{2}, uint8_t{3}}) {
      INFO info;
      ASSERT_TRUE(BuildInfo(c.Info(), &info)) << k.name;
      const uint8_t record[6] = {21, 41, vowel};
      uint8_t out[2] = {0xFF, 0xFF};
      ASSERT_EQ(AnalyzeCharComp(&info, record, out), 1) << k.name << " " << int{vowel} << "\n" << c.Text();
      EXPECT_EQ(out[0], 41) << k.name;
      EXPECT_EQ(out[1], k.expected) << k.name << " with record vowel " << int{vowel};
    }
  }
}

}  // namespace
}  // namespace hangulrec_detail_test
