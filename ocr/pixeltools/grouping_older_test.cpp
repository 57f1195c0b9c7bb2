// The older grouping path: one case for each of its routines.

#include "ocr/pixeltools/grouping.h"
#include "ocr/pixeltools/test_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace pixeltools {
namespace {

using test::Box;
using test::Lefts;
using test::SList;

// Lines of one group, each from its character boxes; the line boxes are the
// characters' hull.
struct SLines {
  SList s;
  _BNODE* group;
  std::vector<_BNODE*> lines;
  explicit SLines(const std::vector<std::vector<_MYRECT>>& rows) {
    group = s.list.RequestGroup(nullptr, nullptr, Box(0, 0, 0, 0));
    _BNODE* lastLine = nullptr;
    for (const auto& boxes : rows) {
      lastLine = s.list.RequestLine(group, lastLine, nullptr, Box(0, 0, 0, 0));
      _BNODE* last = nullptr;
      for (const _MYRECT& b : boxes) last = s.list.RequestCharacter(lastLine, last, nullptr, b);
      lines.push_back(lastLine);
    }
    s.list.AdjustGroupData(group);
  }
};

std::vector<_MYRECT> Row(int32_t left, int32_t step, int32_t count, int32_t width, int32_t bottom, int32_t top) {
  std::vector<_MYRECT> v;
  for (int32_t i = 0; i < count; ++i) v.push_back(Box(left + i * step, top, left + i * step + width - 1, bottom));
  return v;
}

TEST(GroupingOlder, NearNeedsCloseCentresAndACentreRowInsideTheOther) {
  struct SCase {
    _MYRECT a, b;
    bool near;
  } cases[] = {
      {Box(0, 19, 9, 0), Box(30, 19, 39, 0), true},     // centres 30 apart, 3 x 20 = 60
      {Box(0, 19, 9, 0), Box(60, 19, 69, 0), false},    // centres exactly 60 apart
      {Box(0, 19, 9, 0), Box(5, 49, 14, 30), false},    // stacked: no centre row inside the other
      {Box(0, 39, 9, 0), Box(12, 39, 15, 36), true},    // a mark high up: its centre row lies inside
  };
  for (const SCase& c : cases) {
    _BNODE a{}, b{};
    a.rect = c.a;
    b.rect = c.b;
    EXPECT_EQ(CGroupingLumenta::Near_4_Lum(&a, &b), c.near) << c.b.left;
    EXPECT_EQ(CGroupingLumenta::Near_4_Lum(&b, &a), c.near) << c.b.left;
  }
}

TEST(GroupingOlder, FindNearCharacterMarksTheLabelsNearAndReturnsTheSmallest) {
  SLines f({{Box(0, 19, 9, 0), Box(15, 19, 24, 0), Box(30, 19, 39, 0), Box(300, 19, 309, 0)}});
  const uint32_t labels[] = {4, 2, 3, 1};
  uint32_t k = 0;
  for (_BNODE* c = f.lines[0]->child; c; c = c->next) c->dwCustom = labels[k++];
  f.lines[0]->child->next->next->dwCustom = 7;  // above the table's end: ignored
  auto image = test::Boxes(400, 40, {});
  CGroupingLumenta g(image.get());
  uint8_t seen[5] = {};
  EXPECT_EQ(g.FindNearCharacter_4_Lum(f.lines[0]->child->next, seen, 4), 2u);  // itself 2, near 4; 1 is far
  EXPECT_EQ(std::vector<int>(seen, seen + 5), (std::vector<int>{0, 0, 1, 0, 1}));
}

TEST(GroupingOlder, GroupNearCharSplitsALineIntoNearRuns) {
  // Two words of one row far apart and a row above: three lines.
  std::vector<_MYRECT> boxes = Row(0, 15, 3, 10, 0, 19);
  for (const _MYRECT& b : Row(200, 15, 2, 10, 0, 19)) boxes.push_back(b);
  for (const _MYRECT& b : Row(5, 15, 3, 10, 40, 59)) boxes.push_back(b);
  SLines f({boxes});
  auto image = test::Boxes(400, 60, {});
  CGroupingLumenta g(image.get());
  EXPECT_EQ(g.Group_Near_Char_4_Lum(f.s.list, f.lines[0]), 1u);
  ASSERT_EQ(f.s.list.TotalLines(), 3u);
  std::vector<std::vector<int32_t>> got;
  for (_BNODE* l = f.group->child; l; l = l->next) {
    f.s.list.SortCharacter(l, true);
    got.push_back(Lefts(l));
  }
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::vector<int32_t>>{{0, 15, 30}, {5, 20, 35}, {200, 215}}));
}

TEST(GroupingOlder, PrimaryGroupingSplitsEveryGroupsLinesAndSortsThem) {
  SLines f({{Box(45, 59, 54, 40), Box(30, 19, 39, 0), Box(0, 59, 9, 40), Box(0, 19, 9, 0), Box(15, 19, 24, 0)}});
  _BNODE* second = f.s.list.RequestGroup(f.group, nullptr, Box(0, 0, 0, 0));
  _BNODE* line = f.s.list.RequestLine(second, nullptr, nullptr, Box(0, 0, 0, 0));
  _BNODE* c320 = f.s.list.RequestCharacter(line, nullptr, nullptr, Box(320, 19, 329, 0));
  f.s.list.RequestCharacter(line, c320, nullptr, Box(300, 19, 309, 0));
  f.s.list.AdjustGroupData(second);
  auto image = test::Boxes(400, 60, {});
  CGroupingLumenta g(image.get());
  EXPECT_EQ(g.Primary_Grouping_4_Lum(f.s.list), 1u);
  std::vector<std::vector<int32_t>> first;
  for (_BNODE* l = f.group->child; l; l = l->next) first.push_back(Lefts(l));
  std::sort(first.begin(), first.end());
  EXPECT_EQ(first, (std::vector<std::vector<int32_t>>{{0, 15, 30}, {0, 45}}));
  ASSERT_NE(second->child, nullptr);
  EXPECT_EQ(second->child->next, nullptr);
  EXPECT_EQ(Lefts(second->child), (std::vector<int32_t>{300, 320}));
}

// Stems of 8 x 20 and one tall letter, with dots over the first three stems in
// rows 21..23 (within five rows of the stems' tops: they vote) or 26..28 (the
// dot and its stem reach higher than 1.3 heights: no vote).
TEST(GroupingOlder, MergeByLocationJoinsDotsThatSitOnTheirStems) {
  for (int32_t dotBottom : {21, 26}) {
    std::vector<_MYRECT> text = Row(0, 20, 3, 8, 0, 19);
    text.push_back(Box(60, 29, 71, 0));
    SLines f({text, Row(2, 20, 3, 4, dotBottom, dotBottom + 2)});
    auto image = test::Boxes(100, 40, {});
    CGroupingLumenta g(image.get());
    const bool joins = dotBottom == 21;
    EXPECT_EQ(g.MergeByLocation(f.s.list, f.group), joins ? 1 : 0) << dotBottom;
    ASSERT_EQ(f.s.list.TotalLines(), joins ? 1u : 2u) << dotBottom;
    if (joins) {
      EXPECT_EQ(Lefts(f.group->child), (std::vector<int32_t>{0, 2, 20, 22, 40, 42, 60}));
    }
  }
}

// A single small mark beside a line of height 20: joins when it sits on the
// line's baseline or nothing follows it; not when it hangs ten rows below.
TEST(GroupingOlder, DecideMergeLineTakesASingleMarkOnTheBaseline) {
  struct SCase {
    int32_t markBottom;
    bool followed;
    int32_t merge;
  } cases[] = {{10, true, 1}, {0, true, 0}, {0, false, 1}};
  for (const SCase& c : cases) {
    std::vector<_MYRECT> text = Row(0, 20, 2, 8, 10, 29);
    if (c.followed) text.push_back(Box(40, 29, 47, 10));
    SLines f({text, {Box(30, c.markBottom + 3, 33, c.markBottom)}});
    auto image = test::Boxes(100, 40, {});
    CGroupingLumenta g(image.get());
    EXPECT_EQ(g.DecideMergeLine(f.lines[0], f.lines[1], 20, 4), c.merge) << c.markBottom << c.followed;
    EXPECT_EQ(g.DecideMergeLine(f.lines[1], f.lines[0], 4, 20), c.merge) << c.markBottom << c.followed;
  }
}

// Partial lines above and below a full line in the middle: the middle one
// scores highest though it is not the first line.
TEST(GroupingOlder, FindRealGroupOneKeepsTheLineWithTheBestScore) {
  SLines f({Row(0, 20, 3, 10, 85, 99), Row(0, 20, 10, 12, 40, 60), Row(0, 20, 3, 10, 0, 14)});
  auto image = test::Boxes(300, 100, {});
  CGroupingLumenta g(image.get());
  EXPECT_EQ(g.FindRealGroup1(f.s.list), 1u);
  ASSERT_EQ(f.s.list.TotalLines(), 1u);
  EXPECT_EQ(f.group->child->rect.bottom, 40);
  EXPECT_EQ(f.s.list.TotalCharacters(), 10u);
}

}  // namespace
}  // namespace pixeltools
