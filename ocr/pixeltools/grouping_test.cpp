#include "ocr/pixeltools/grouping.h"
#include "ocr/pixeltools/grouping_fixture.h"
#include "ocr/pixeltools/test_images.h"
#include "testsupport/linerender/line_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

namespace pixeltools {
namespace {

using test::Box;
using test::Lefts;
using test::SList;

// One group with one line holding the given character boxes, in this order.
struct SOneLine {
  SList s;
  _BNODE* group;
  _BNODE* line;
  explicit SOneLine(const std::vector<_MYRECT>& boxes, _MYRECT lineBox = Box(0, 99, 999, 0)) {
    group = s.list.RequestGroup(nullptr, nullptr, Box(0, 0, 0, 0));
    line = s.list.RequestLine(group, nullptr, nullptr, lineBox);
    _BNODE* last = nullptr;
    for (const _MYRECT& b : boxes) last = s.list.RequestCharacter(line, last, nullptr, b);
  }
};

TEST(Grouping, HeightEstimateLooksAtTheTallestTenPlusOne) {
  std::vector<_MYRECT> boxes;
  for (int i = 0; i < 12; ++i) boxes.push_back(Box(20 * i, 40, 20 * i + 15, 11));  // height 30
  for (int i = 0; i < 3; ++i) boxes.push_back(Box(300 + 20 * i, 20, 300 + 20 * i + 8, 11));  // height 10
  SOneLine f(boxes);
  auto image = test::Boxes(600, 100, {});
  CGroupingLumenta g(image.get());
  EXPECT_EQ(g.GetGroupCharHeight(f.s.list), 31);

  SOneLine wide({Box(0, 10, 50, 1), Box(60, 10, 90, 1)}, Box(0, 33, 90, 0));
  EXPECT_EQ(g.GetGroupCharHeight(wide.s.list), 34);  // none counted: the line's own height

  SOneLine tie({Box(0, 10, 5, 1), Box(10, 11, 15, 1), Box(20, 10, 25, 1), Box(30, 11, 35, 1)});
  EXPECT_EQ(g.GetGroupCharHeight(tie.s.list), 11);  // heights 10 and 11 tie: the smaller, plus one
}

TEST(Grouping, TailRemovalDropsTallBarsInTheLastFifthOnly) {
  auto image = test::Boxes(200, 60, {});
  CGroupingLumenta g(image.get());
  std::vector<_MYRECT> text;
  for (int i = 0; i < 8; ++i) text.push_back(Box(10 * i, 30, 10 * i + 7, 11));  // height 20
  for (int32_t at : {170, 140}) {
    std::vector<_MYRECT> boxes = text;
    boxes.push_back(Box(at, 55, at + 3, 5));  // 51 high: more than twice the height
    SOneLine f(boxes);
    g.RemoveTailNoiseBlock(f.s.list);
    EXPECT_EQ(f.s.list.TotalCharacters(), at == 170 ? 8u : 9u) << at;
  }
  auto tallImage = test::Boxes(200, 100, {});
  CGroupingLumenta tall(tallImage.get());
  std::vector<_MYRECT> boxes = text;
  boxes.push_back(Box(170, 90, 173, 5));
  SOneLine f(boxes);
  tall.RemoveTailNoiseBlock(f.s.list);  // 10 x 21 <= 3 x 100: nothing is removed
  EXPECT_EQ(f.s.list.TotalCharacters(), 9u);
}

// In the last eighth a piece taller than 1.25 h and narrow goes only when it
// is solid: a letter with an ascender and a descender is drawn with strokes.
TEST(Grouping, TailRemovalDropsSolidTallNarrowPiecesButKeepsLetters) {
  struct SCase {
    int32_t left;
    bool solid;
    int32_t besideTop;  // a letter of rows 11 to besideTop just before the piece (0: none)
    uint32_t kept;
  } cases[] = {
      {180, true, 0, 8},    // a bar in the last eighth
      {180, false, 0, 9},   // an outline of the same box: three strokes, 68 of 224 pixels
      {160, true, 0, 9},    // the same bar before the last eighth
      {180, true, 30, 10},  // a bold capital 10 rows above the letter before it: text
      {180, true, 29, 9},   // 11 rows above it: still a bar
  };
  std::vector<_MYRECT> text;
  for (int i = 0; i < 8; ++i) text.push_back(Box(10 * i, 30, 10 * i + 7, 11));  // height 20: h = 21
  for (const SCase& k : cases) {
    const _MYRECT tall = Box(k.left, 40, k.left + 7, 13);  // 28 high, 8 wide
    std::vector<test::SInkBox> ink;
    if (k.solid) {
      ink.push_back({k.left, 13, k.left + 7, 40});
    } else {
      ink.push_back({k.left, 13, k.left, 40});
      ink.push_back({k.left + 7, 13, k.left + 7, 40});
      ink.push_back({k.left, 39, k.left + 7, 40});
    }
    auto image = test::Boxes(200, 60, ink);
    CGroupingLumenta g(image.get());
    std::vector<_MYRECT> boxes = text;
    if (k.besideTop) boxes.push_back(Box(k.left - 12, k.besideTop, k.left - 3, 11));
    boxes.push_back(tall);
    SOneLine f(boxes);
    g.RemoveTailNoiseBlock(f.s.list);
    EXPECT_EQ(f.s.list.TotalCharacters(), k.kept) << k.left << (k.solid ? " solid" : " strokes") << " " << k.besideTop;
  }
}

// The end of "fdtlz, 624" on a line turned by two degrees, as a bold face
// at 32 pixels gives it: the comma is the cheapest link from the z, and no
// character lies in the comma's own rows. The chain goes on from the z to
// the 6, and the comma joins the line by location; the two words' heights
// are too small for lines side by side to merge, so without the link the
// line would stay in two pieces. With a piece standing over the mark, the
// mark is a piece of a broken letter and the chain ends there as before.
TEST(Grouping, ChainGoesOnPastAPunctuationMarkOnASlantedLine) {
  auto image = test::Boxes(700, 70, {});
  const std::vector<_MYRECT> boxes = {Box(360, 47, 368, 31), Box(371, 52, 377, 31), Box(380, 46, 391, 31),
                                      Box(395, 36, 399, 28), Box(410, 51, 423, 33), Box(427, 51, 439, 33),
                                      Box(442, 52, 455, 34)};
  for (bool stacked : {false, true}) {
    std::vector<_MYRECT> line = boxes;
    if (stacked) line.push_back(Box(394, 62, 400, 56));
    CGroupingLumenta g(image.get());
    g.charSetGroup = 0x0600;
    SOneLine f(line);
    g.Primary_Grouping_4_Lum1(f.s.list);
    const _BNODE* withZ = nullptr;
    const _BNODE* withSix = nullptr;
    for (const _BNODE* l = f.s.list.pHead->child; l; l = l->next)
      for (const _BNODE* c = l->child; c; c = c->next) {
        if (c->rect.left == 380) withZ = l;
        if (c->rect.left == 410) withSix = l;
      }
    ASSERT_TRUE(withZ && withSix) << stacked;
    EXPECT_EQ(withZ == withSix, !stacked) << stacked;
    if (!stacked) {
      EXPECT_EQ(f.s.list.TotalLines(), 1u);
      EXPECT_EQ(Lefts(withZ), (std::vector<int32_t>{360, 371, 380, 395, 410, 427, 442}));
    }
  }
}

// The location vote for a small line beside the end of a big one, where its
// characters overlap none of the big line's in columns.
TEST(Grouping, VoteBesideALineLooksPastSpecksAndFollowsASlant) {
  struct SCase {
    const char* name;
    bool speck;           // a 3 x 3 speck above the rows ends the big line
    int32_t rise;         // rows the small line's letters climb from one to the next, away from the big line
    int32_t stepAt;       // a letter of the small line this far out stands 30 rows off (0: none)
    int32_t merged;
  } cases[] = {
      {"level, after a speck", true, 0, 0, 1},
      {"slanted", false, 5, 0, 1},
      {"slanted, broken off", false, 5, 4, 0},
  };
  auto image = test::Boxes(900, 120, {});
  for (const SCase& k : cases) {
    SList s;
    _BNODE* group = s.list.RequestGroup(nullptr, nullptr, Box(0, 0, 0, 0));
    _BNODE* big = s.list.RequestLine(group, nullptr, nullptr, Box(0, 0, 0, 0));
    _BNODE* small = s.list.RequestLine(group, big, nullptr, Box(0, 0, 0, 0));
    _BNODE* last = nullptr;
    for (int32_t i = 0; i < 12; ++i) last = s.list.RequestCharacter(big, last, nullptr, Box(300 + 25 * i, 80, 318 + 25 * i, 60));
    if (k.speck) last = s.list.RequestCharacter(big, last, nullptr, Box(600, 87, 602, 85));
    // The small line stands left of the big one when it climbs (its last
    // letter next to the big line), right of it when level.
    last = nullptr;
    for (int32_t i = 0; i < 10; ++i) {
      const int32_t out = k.rise ? 9 - i : i;  // letters out from the big line's end
      const int32_t left = k.rise ? 35 + 25 * i : 615 + 25 * i;
      const int32_t bottom = 58 - k.rise * out - (k.stepAt && out >= k.stepAt ? 30 : 0);
      last = s.list.RequestCharacter(small, last, nullptr, Box(left, bottom + 20, left + 18, bottom));
    }
    s.list.AdjustGroupData(group);
    CGroupingLumenta g(image.get());
    int32_t cyA, hA, nA, cyB, hB, nB;
    CGroupingLumenta::GetLineInfo(big, cyA, hA, nA);
    CGroupingLumenta::GetLineInfo(small, cyB, hB, nB);
    EXPECT_EQ(g.DecideMergeLine1(big, small, hA, hB, nA, nB), k.merged) << k.name << ", heights " << hA << " " << hB;
  }
}

TEST(Grouping, KoreanOverlapMergeNeedsAFifthOfTheSmallerBox) {
  auto image = test::Boxes(200, 60, {});
  for (uint16_t charSet : {0x0500, 0x0600}) {
    SOneLine f({Box(0, 40, 30, 10), Box(28, 14, 39, 5)});  // overlap 3 x 5 of a 12 x 10 box
    f.line->child->dwCustom = 40;
    f.line->child->next->dwCustom = 12;
    CGroupingLumenta g(image.get());
    g.charSetGroup = charSet;
    g.Primary_Merge(f.s.list);
    EXPECT_EQ(f.s.list.TotalCharacters(), charSet == 0x0500 ? 2u : 1u) << charSet;
    if (charSet == 0x0600) {
      EXPECT_EQ(f.line->child->dwCustom, 52u);
    }
  }
  SOneLine edge({Box(0, 40, 10, 10), Box(10, 40, 20, 10)});
  CGroupingLumenta g(image.get());
  g.Primary_Merge(edge.s.list);
  EXPECT_EQ(edge.s.list.TotalCharacters(), 2u);  // touching along an edge only
}

// Stacked pieces 4 rows apart or closer: in alphabetic text only a mark
// above a letter (one to a letter) or a flat piece broken off below it joins
// the letter; a CJK character joins any stacked strokes.
TEST(Grouping, StackedPiecesJoinAsMarksAboveLettersInAlphabeticText) {
  struct SCase {
    const char* what;
    std::vector<_MYRECT> pieces;
    uint16_t charSet;
    uint32_t left;  // characters after the join
  } cases[] = {
      {"dot over a stem", {Box(20, 40, 25, 36), Box(20, 33, 25, 14)}, 0x0600, 1},
      {"accent over a Greek letter", {Box(25, 42, 27, 37), Box(20, 33, 30, 14)}, 0x1A00, 1},
      // An accent joins its vowel while the gap is under two fifths of the
      // vowel's height: up to 7 paper rows over a 22-row vowel of a 48-pixel
      // line; the tonos of a blurred 32-pixel bold omega (its boxes) stands
      // 4 paper rows over the 14-row letter; up to 12 rows the fixed limit.
      {"accent 5 paper rows over a 22-row vowel", {Box(25, 45, 28, 39), Box(20, 33, 40, 12)}, 0x1A00, 1},
      {"accent 7 paper rows over a 22-row vowel", {Box(25, 47, 28, 41), Box(20, 33, 40, 12)}, 0x1A00, 1},
      {"accent 8 paper rows over a 22-row vowel", {Box(25, 48, 28, 42), Box(20, 33, 40, 12)}, 0x1A00, 2},
      {"tonos 4 paper rows over a blurred bold omega", {Box(696, 56, 700, 51), Box(687, 46, 707, 33)}, 0x1A00, 1},
      {"accent 5 paper rows over a 14-row vowel", {Box(696, 57, 700, 52), Box(687, 46, 707, 33)}, 0x1A00, 2},
      {"accent 4 paper rows over a 12-row vowel", {Box(25, 36, 28, 32), Box(20, 27, 34, 16)}, 0x1A00, 2},
      // Among 20-row letters a piece 6 paper rows over a 41-row zeta (an
      // ascender and a descender) is the line above's, not a mark.
      {"piece of the line above over a zeta",
       {Box(400, 30, 419, 11), Box(430, 30, 449, 11), Box(460, 30, 479, 11), Box(531, 42, 552, 2), Box(534, 58, 542, 49)},
       0x1A00, 5},
      {"descender's end of the line above over an accent",
       {Box(20, 33, 30, 14), Box(25, 42, 27, 37), Box(23, 52, 25, 46)}, 0x1A00, 2},
      {"broken-off end of a stroke below a letter", {Box(10, 38, 24, 13), Box(15, 12, 21, 11)}, 0x1A00, 1},
      {"accent of the next line below a descender", {Box(20, 40, 30, 14), Box(24, 12, 26, 7)}, 0x0600, 2},
      {"descender over an ascender", {Box(20, 45, 30, 25), Box(20, 22, 30, 5)}, 0x0600, 2},
      {"the same strokes of a Japanese character", {Box(20, 45, 30, 25), Box(20, 22, 30, 5)}, 0x0400, 1},
      {"mark cut by the top row", {Box(20, 59, 25, 55), Box(20, 52, 25, 30)}, 0x0600, 2},
      {"letter cut by the bottom row", {Box(20, 40, 25, 36), Box(20, 33, 25, 0)}, 0x0600, 2},
  };
  auto image = test::Boxes(800, 60, {});
  for (const SCase& k : cases) {
    SOneLine f(k.pieces);
    f.s.list.SortCharacter(f.line, true);
    CGroupingLumenta g(image.get());
    g.charSetGroup = k.charSet;
    while (g.MergeSmallVerGapBlock(f.s.list) == 1) {
    }
    EXPECT_EQ(f.s.list.TotalCharacters(), k.left) << k.what;
  }
}

TEST(Grouping, ProjectionMergeJoinsSharedColumnsAndKeepsPiecesWhenThePoolIsFull) {
  auto image = test::Boxes(200, 60, {});
  CGroupingLumenta g(image.get());
  SOneLine f({Box(0, 30, 9, 10), Box(20, 30, 29, 10), Box(24, 45, 35, 35), Box(50, 30, 59, 10)}, Box(0, 45, 59, 10));
  g.ProjectLineAndMergeCharacter1(f.s.list, f.line);
  EXPECT_EQ(Lefts(f.line), (std::vector<int32_t>{50, 20, 0}));  // reverse run order, fresh nodes
  EXPECT_EQ(f.line->child->next->rect.right, 35);

  // With no node left, the pieces of a run stay as they are.
  SOneLine full({Box(20, 30, 29, 10), Box(24, 45, 35, 35)}, Box(20, 45, 35, 10));
  while (full.s.list.RequestNode(Box(500, 1, 500, 1), BLOCK_CHARACTER, nullptr, nullptr, nullptr, nullptr)) {
  }
  ASSERT_EQ(full.s.list.pFree, nullptr);
  g.ProjectLineAndMergeCharacter1(full.s.list, full.line);
  EXPECT_EQ(test::Children(full.line).size(), 2u);
}

TEST(Grouping, EmptyListStopsAtTheFirstCheck) {
  auto image = test::Boxes(100, 40, {});
  SList s;
  CGroupingLumenta g(image.get());
  SEGMENTATION::_SETTINGS settings{};
  g.settings = &settings;
  EXPECT_EQ(g.DoGrouping(s.list), 0u);
}

TEST(Grouping, CuttingRunsOnlyForACharacterSetByte) {
  // Five characters of typical width and one blob two characters wide,
  // joined by a thin bridge in its middle.
  std::vector<test::SInkBox> ink;
  for (int i = 0; i < 5; ++i) ink.push_back({10 + 30 * i, 10, 29 + 30 * i, 39});
  ink.push_back({170, 10, 189, 39});
  ink.push_back({190, 24, 191, 25});
  ink.push_back({192, 10, 211, 39});
  auto image = test::Boxes(260, 50, ink);
  const test::SGrouped uncut = test::GroupImage(image.get(), 0x00C0);
  const test::SGrouped cut = test::GroupImage(image.get(), 0x0600);
  ASSERT_EQ(uncut.result, 1);
  ASSERT_EQ(cut.result, 1);
  EXPECT_EQ(uncut.kept.size(), 6u);
  ASSERT_EQ(cut.kept.size(), 7u);
  for (size_t i = 1; i < cut.kept.size(); ++i) EXPECT_LT(cut.kept[i - 1].left, cut.kept[i].left);
  EXPECT_EQ(cut.kept[5].left, 170);
  EXPECT_LE(cut.kept[5].right, 192);
  EXPECT_GE(cut.kept[6].left, 189);
}

// Two blocks of 10 x 20 joined by a bridge two rows high, between single
// characters: the cut splits the pair when a node is free; without one the
// pair stays one character with its whole box.
TEST(Grouping, CutSplitsTouchingCharactersAndKeepsThemWholeWithoutANode) {
  std::vector<test::SInkBox> ink = {{0, 5, 9, 24}, {15, 5, 24, 24}, {30, 5, 39, 24},
                                    {44, 5, 53, 24}, {54, 5, 57, 6}, {58, 5, 67, 24}, {72, 5, 81, 24}};
  auto image = test::Boxes(150, 30, ink);
  std::vector<_MYRECT> boxes;
  for (const test::SInkBox& k : ink)
    if (k.top - k.bottom > 2) boxes.push_back(Box(k.left, k.top, k.right, k.bottom));
  boxes[3].right = 67;  // the pair
  boxes.erase(boxes.begin() + 4);
  for (bool full : {false, true}) {
    SOneLine f(boxes, Box(0, 24, 81, 5));
    if (full) {
      while (f.s.list.RequestNode(Box(500, 1, 500, 1), BLOCK_CHARACTER, nullptr, nullptr, nullptr, nullptr)) {
      }
      ASSERT_EQ(f.s.list.pFree, nullptr);
    }
    CGroupingLumenta g(image.get());
    g.Cut_Connect_Char(f.s.list, image.get());
    f.s.list.SortCharacter(f.line, true);
    if (full) {
      EXPECT_EQ(Lefts(f.line), (std::vector<int32_t>{0, 15, 30, 44, 72}));
      EXPECT_EQ(f.line->child->next->next->next->rect.right, 67);
    } else {
      EXPECT_EQ(Lefts(f.line), (std::vector<int32_t>{0, 15, 30, 44, 54, 72}));
      EXPECT_EQ(f.line->child->next->next->next->rect.right, 54);
    }
  }
}

TEST(Grouping, RemoveNoiseDropsRulesAndBarsButKeepsHyphens) {
  auto image = test::Boxes(600, 120, {});
  CGroupingLumenta g(image.get());
  std::vector<_MYRECT> boxes;
  for (int i = 0; i < 6; ++i) boxes.push_back(Box(20 + 40 * i, 70, 45 + 40 * i, 41));  // h = 30
  boxes.push_back(Box(270, 56, 299, 54));  // a hyphen of width h
  boxes.push_back(Box(320, 70, 349, 41));
  boxes.push_back(Box(360, 80, 362, 21));  // a bar 2 h high
  boxes.push_back(Box(380, 70, 409, 41));
  boxes.push_back(Box(20, 36, 409, 34));   // an underline
  std::sort(boxes.begin(), boxes.end(), [](const _MYRECT& a, const _MYRECT& b) { return a.left < b.left; });
  SOneLine f(boxes, Box(20, 80, 409, 21));
  f.line->dwCustom2 = 30;
  g.RemoveNoise(f.s.list);
  const std::vector<_MYRECT> kept = test::Children(f.s.list.pHead->child);
  EXPECT_EQ(kept.size(), 9u);
  for (const _MYRECT& r : kept) {
    EXPECT_NE(r.left, 360);
    EXPECT_FALSE(r.left == 20 && r.right == 409);
  }
}

TEST(Grouping, SkippingTheChoiceKeepsEveryLineAndTheFirstOwnCount) {
  auto image = test::Boxes(300, 90, {{10, 60, 29, 84}, {40, 60, 59, 84}, {10, 10, 29, 34}, {40, 10, 59, 34},
                                     {70, 10, 89, 34}});
  const test::SGrouped kept = test::GroupImage(image.get(), 0x0600, 17, 0x8000);
  EXPECT_EQ(kept.result, 1);
  EXPECT_EQ(kept.lines, 2u);
  const test::SGrouped chosen = test::GroupImage(image.get(), 0x0600, 17, 0);
  EXPECT_EQ(chosen.lines, 1u);
}

TEST(Grouping, LayoutPicksTheReferenceCharacterAtTheStrokesStart) {
  // Two lines of the same size one above the other; the upper line's first
  // character sits at the image's middle row, its last one far above it,
  // and the lower line the other way round. The layout code decides which
  // end of a line counts.
  auto image = test::Boxes(600, 200, {});
  std::vector<_MYRECT> upper, lower;
  for (int i = 0; i < 12; ++i) {
    const int32_t left = 20 + 45 * i;
    const int32_t upShift = i == 0 ? 0 : 60;   // the first sits at the middle
    const int32_t lowShift = i == 11 ? 0 : -60;  // the last sits at the middle
    upper.push_back(Box(left, 119 + upShift, left + 24, 90 + upShift));
    lower.push_back(Box(left + 5, 119 + lowShift, left + 29, 90 + lowShift));
  }
  for (int32_t layout : {17, 33}) {
    SList s;
    _BNODE* g = s.list.RequestGroup(nullptr, nullptr, Box(0, 0, 0, 0));
    _BNODE* a = s.list.RequestLine(g, nullptr, nullptr, Box(0, 0, 0, 0));
    _BNODE* b = s.list.RequestLine(g, a, nullptr, Box(0, 0, 0, 0));
    _BNODE* last = nullptr;
    for (const _MYRECT& r : upper) last = s.list.RequestCharacter(a, last, nullptr, r);
    last = nullptr;
    for (const _MYRECT& r : lower) last = s.list.RequestCharacter(b, last, nullptr, r);
    s.list.AdjustGroupData(g);
    CGroupingLumenta grouping(image.get());
    grouping.layout = layout;
    grouping.charSetWord = 0x0600;
    grouping.FindRealGroup(s.list);
    ASSERT_EQ(s.list.TotalLines(), 1u) << layout;
    // 0x10: the leftmost character decides (the upper line's); else the rightmost.
    EXPECT_EQ(s.list.pHead->child->rect.left, layout == 17 ? 20 : 25) << layout;
    EXPECT_EQ(s.list.pHead->child->dwCustom, 12u);
  }
}

TEST(Grouping, TrailingTextBeyondAWideGapIsCutForJapaneseOnly) {
  auto image = test::Boxes(600, 100, {});
  std::vector<_MYRECT> boxes;
  for (int32_t i = 0; i < 10; ++i) boxes.push_back(Box(20 + 40 * i, 60, 49 + 40 * i, 31));
  boxes.push_back(Box(490, 60, 519, 31));  // 81 after the last, beyond 4/5 of the width
  for (uint16_t group : {CGroupingLumenta::kJapanese, uint16_t{0x0600}}) {
    SOneLine f(boxes, Box(20, 60, 519, 31));
    f.line->dwCustom2 = 30;
    CGroupingLumenta g(image.get());
    g.charSetGroup = group;
    g.RemoveNoise(f.s.list);
    const size_t kept = test::Children(f.s.list.pHead->child).size();
    EXPECT_EQ(kept, group == CGroupingLumenta::kJapanese ? 10u : 11u) << group;
  }
}

// Rendered lines with parts of the lines above and below.
class GroupingRendered : public ::testing::Test {
 protected:
  void Open(const char* font) { ASSERT_TRUE(renderer_.Open(font, 0, &error_)) << error_; }
  test::SScore Run(const std::u32string& text, linerender::SRenderOptions o, uint16_t charSet) {
    linerender::SLineImage full, alone;
    EXPECT_TRUE(renderer_.Render(text, o, &full, &error_)) << error_;
    if (!o.above.empty()) o.above = U" ";
    if (!o.below.empty()) o.below = U" ";
    EXPECT_TRUE(renderer_.Render(text, o, &alone, &error_)) << error_;
    auto image = test::FromLineImage(full);
    last_ = test::GroupImage(image.get(), charSet);
    return test::Score(last_, full, alone);
  }
  linerender::CLineRenderer renderer_;
  std::string error_;
  test::SGrouped last_;
};

TEST_F(GroupingRendered, KeepsTheScannedLatinLineBetweenItsNeighbours) {
  Open("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  linerender::SRenderOptions o;
  o.pixelSize = 36;
  o.above = U"upper line of text";
  o.below = U"lower line of print";
  const test::SScore s = Run(U"The scanned line", o, 0x0600);
  EXPECT_EQ(last_.result, 1);
  EXPECT_FALSE(s.missing);
  EXPECT_FALSE(s.neighbour);
}

TEST_F(GroupingRendered, KeepsAJapaneseLineWithMarksBesideIt) {
  Open("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
  linerender::SRenderOptions o;
  o.pixelSize = 40;
  o.above = U"上の行です";
  o.below = U"下の行です";
  o.specks = 4;
  o.rule = true;
  const test::SScore s = Run(U"日本語の文章を読む。", o, 0x0400);
  EXPECT_EQ(last_.result, 1);
  EXPECT_FALSE(s.missing);
  EXPECT_FALSE(s.neighbour);
}

// A Greek line ending in a letter with a descender and an accent (eta with
// tonos) or with both an ascender and a descender (xi): the letter is taller
// than the line's tallest ordinary letters but stays in the line.
TEST_F(GroupingRendered, KeepsATallLetterAtTheEndOfAGreekLine) {
  struct SCase {
    const char* font;
    int32_t size, margin, extent;
    std::u32string text, above, below;
  } cases[] = {
      {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", 39, 13, 14, U"θάλασσα Αθήνα ξένος γραμμή", U"",
       U"12 γραμμή ζωή η κόσμε θάλασσα"},
      {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 29, 9, 3, U"καλημέρα γραμμή φως. λέξεις, του γραμμή λέξεις,",
       U"καλημέρα κόσμε θάλασσα λέξεις, ψηφία ψηφία", U"ζωή γραμμή ψηφία λέξεις, γραμμή φως."},
  };
  for (const SCase& k : cases) {
    Open(k.font);
    linerender::SRenderOptions o;
    o.pixelSize = k.size;
    o.margin = k.margin;
    o.neighbourExtent = k.extent;
    o.above = k.above;
    o.below = k.below;
    const test::SScore s = Run(k.text, o, 0x1A00);
    EXPECT_EQ(last_.result, 1) << k.size;
    EXPECT_FALSE(s.missing) << k.size << ": " << s.lost.size() << " lost, the first at " << (s.lost.empty() ? 0 : s.lost[0].left);
    EXPECT_FALSE(s.neighbour) << k.size;
  }
}

// English lines in the serif face at 32 pixels: a comma that hangs below
// the base line after the last letter; bold digits and letters taller than
// the small letters at the right edge of the image, a number of them with
// strokes broken before it; a v that the chain from the q before it passes
// by for the j after it.
TEST_F(GroupingRendered, KeepsTrailingCommasTallBoldLettersAndPassedLettersOfLatinLines) {
  struct SCase {
    const char* font;
    std::u32string text;
    double breakRate = 0;
    uint32_t seed = 1;
  } cases[] = {
      {"/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf", U"Namibian Odis Mesolithic,"},
      {"/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf", U"xxucjnci repeatedly hearkened,"},
      {"/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf", U"sacristan romp dispose 8538"},
      {"/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf", U"intersects bakunin@hamilcar.org"},
      {"/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf", U"sta Clare; inexpensive impermanent pqvjsvk!"},
      {"/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf", U"festively pecked groves dejed syqfjk rowdies oql"},
      {"/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf", U"group@condoms.com eves@evading.net 1919", 0.04, 105},
  };
  for (const SCase& k : cases) {
    Open(k.font);
    linerender::SRenderOptions o;
    o.pixelSize = 32;
    o.margin = 8;
    o.breakRate = k.breakRate;
    o.seed = k.seed;
    const test::SScore s = Run(k.text, o, 0x0600);
    const std::string text(k.text.begin(), k.text.end());
    EXPECT_EQ(last_.result, 1) << text;
    EXPECT_FALSE(s.missing) << text << ": " << s.lost.size() << " lost, the first at " << (s.lost.empty() ? 0 : s.lost[0].left);
  }
}

// Greek lines whose letters come in stacked pieces near the neighbouring
// lines: accents 4 rows under a descender of the line above, and a xi whose
// lowest stroke the rendering breaks off with specks in the paper.
TEST_F(GroupingRendered, KeepsGreekLettersInPiecesApartFromTheNeighbours) {
  struct SCase {
    int32_t size, margin, extent, specks;
    bool rule;
    uint32_t seed;
    std::u32string text, above, below;
  } cases[] = {
      {30, 10, 12, 0, true, 39, U"12 γραμμή ξένος κειμένου λέξεις, Αθήνα", U"κόσμε κειμένου 12 του του κόσμε",
       U"γραμμή κειμένου διαβάζει ζωή Αθήνα κειμένου"},
      {30, 10, 1, 7, false, 24, U"ξένος η 12 κόσμε θάλασσα κόσμε", U"του φως. ζωή ψηφία λέξεις, θάλασσα",
       U"ζωή η καλημέρα 12 ζωή κόσμε"},
  };
  Open("/usr/share/fonts/truetype/freefont/FreeSerif.ttf");
  for (const SCase& k : cases) {
    linerender::SRenderOptions o;
    o.pixelSize = k.size;
    o.margin = k.margin;
    o.neighbourExtent = k.extent;
    o.specks = k.specks;
    o.rule = k.rule;
    o.seed = k.seed;
    o.above = k.above;
    o.below = k.below;
    const test::SScore s = Run(k.text, o, 0x1A00);
    EXPECT_EQ(last_.result, 1) << k.seed;
    EXPECT_FALSE(s.missing) << k.seed << ": " << s.lost.size() << " lost, the first at " << (s.lost.empty() ? 0 : s.lost[0].left);
    EXPECT_FALSE(s.neighbour) << k.seed;
  }
}

// Bold Greek lines at 32 pixels. Turned a little and blurred, a tonos loses
// its thin foot and stands 4 rows over its omega; it must stay in the line,
// whose box the recognizer reads: every letter's rows, its accent's among
// them, lie within the kept characters over its columns. Pushed together and
// inked heavily, an accented letter between letters with descenders is
// passed by the chain, and the whole line must still be kept around it.
TEST_F(GroupingRendered, KeepsTheAccentsAndAccentedLettersOfDegradedBoldGreekLines) {
  Open("/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf");
  const std::u32string turned = U"ατυχέστερα 1907 audion@parading.gr viper τσεπώσουν";
  for (const double angle : {1.5, -1.0, 2.5}) {
    linerender::SRenderOptions o;
    o.pixelSize = 32;
    o.margin = 8;
    o.rotation = angle;
    o.blur = 0.7;
    linerender::SLineImage full;
    ASSERT_TRUE(renderer_.Render(turned, o, &full, &error_)) << error_;
    auto image = test::FromLineImage(full);
    const test::SGrouped g = test::GroupImage(image.get(), 0x1A00);
    EXPECT_EQ(g.result, 1) << angle;
    for (const linerender::SCharBox& b : full.boxes) {
      int32_t top = INT32_MIN;
      for (const _MYRECT& r : g.kept)
        if (r.left <= b.right && r.right >= b.left) top = std::max<int32_t>(top, r.top);
      EXPECT_GE(top + 2, b.top) << angle << ": the letter at column " << b.left << " is cut";
    }
  }
  const std::u32string touching[] = {U"κπφωβμψ διενεργώντας λησμονιάρη ξεκουρντίσω",
                                     U"4559 crumbled εξαρτιζόταν πημογκα βνυγλρτα"};
  for (const std::u32string& text : touching) {
    linerender::SRenderOptions o;
    o.pixelSize = 32;
    o.margin = 8;
    o.tracking = -1;
    o.threshold = 0.42;
    const test::SScore s = Run(text, o, 0x1A00);
    EXPECT_EQ(last_.result, 1);
    EXPECT_FALSE(s.missing) << s.lost.size() << " lost, the first at " << (s.lost.empty() ? 0 : s.lost[0].left);
  }
}

}  // namespace
}  // namespace pixeltools
