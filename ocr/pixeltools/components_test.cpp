#include "ocr/pixeltools/components.h"
#include "ocr/pixeltools/test_images.h"

#include <gtest/gtest.h>

namespace pixeltools {
namespace {

using test::Box;
using test::SList;

_BNODE* Components(CHDBitmap* image, _BLIST& list) {
  CCCList cc(image);
  EXPECT_EQ(cc.Extract_Eight_Connected_Components(list), 1);
  return list.pHead ? list.pHead->child : nullptr;
}

TEST(Components, CornerTouchingPixelsFormOneComponent) {
  auto image = test::Draw({"....", ".#..", "..#.", "...."});
  SList s;
  _BNODE* line = Components(image.get(), s.list);
  ASSERT_EQ(s.list.TotalCharacters(), 1u);
  EXPECT_EQ(line->child->rect.left, 1);
  EXPECT_EQ(line->child->rect.right, 2);
  EXPECT_EQ(line->child->rect.bottom, 1);
  EXPECT_EQ(line->child->rect.top, 2);
  EXPECT_EQ(line->child->dwCustom, 2u);
  EXPECT_EQ(line->rect.right, 3);
  EXPECT_EQ(line->rect.top, 3);
}

TEST(Components, ArmsOfAUJoinWhereTheyMeetAndTheLowerArmSurvives) {
  // Rows top first: the right arm starts one row lower than the left one.
  auto image = test::Draw({"#...#",
                           "#...#",
                           "#####",
                           "....#"});
  SList s;
  _BNODE* line = Components(image.get(), s.list);
  ASSERT_EQ(s.list.TotalCharacters(), 1u);
  const _BNODE* c = line->child;
  EXPECT_EQ(c->dwCustom, 10u);
  EXPECT_EQ(c->rect.left, 0);
  EXPECT_EQ(c->rect.right, 4);
  EXPECT_EQ(c->rect.bottom, 0);
  EXPECT_EQ(c->rect.top, 3);
  EXPECT_EQ(s.list.dwUsed, 3u);  // the merged node went back to the pool
}

TEST(Components, RunsAreFoundThroughWholeBytesAndThePartialLastByte) {
  auto image = test::Draw({"..#...#.....", "############"});
  SList s;
  _BNODE* line = Components(image.get(), s.list);
  ASSERT_EQ(s.list.TotalCharacters(), 1u);
  EXPECT_EQ(line->child->rect.right, 11);
  EXPECT_EQ(line->child->dwCustom, 14u);

  auto wide = test::Boxes(40, 3, {{0, 0, 23, 0}, {30, 2, 39, 2}});
  SList t;
  _BNODE* l2 = Components(wide.get(), t.list);
  ASSERT_EQ(t.list.TotalCharacters(), 2u);
  EXPECT_EQ(l2->child->rect.right, 23);  // creation order: the lower run first
  EXPECT_EQ(l2->child->next->rect.left, 30);
}

TEST(Components, NoiseFilterRemovesSpecksLongStrokesAndEdgeBars) {
  // 100 x 30: a 2 x 2 speck, a 3 x 2 mark, a full-height bar in the left
  // fifth, a full-height glyph in the middle, and text-sized blocks.
  auto image = test::Boxes(100, 30, {{30, 10, 31, 11},
                                     {40, 10, 42, 11},
                                     {5, 0, 7, 29},
                                     {50, 0, 60, 29},
                                     {70, 5, 79, 20},
                                     {85, 5, 94, 20}});
  SList s;
  Components(image.get(), s.list);
  ASSERT_EQ(s.list.TotalCharacters(), 6u);
  CRemoveNoiseFilter filter(image.get());
  filter.Noise_Filter_4_Lum(s.list);
  std::vector<int32_t> lefts;
  for (const _MYRECT& r : test::Children(s.list.pHead->child)) lefts.push_back(r.left);
  std::sort(lefts.begin(), lefts.end());
  EXPECT_EQ(lefts, (std::vector<int32_t>{40, 50, 70, 85}));
}

TEST(Components, GroupingPreFilterDropsSmallLinesAndImpossibleCharacters) {
  SList s;
  _BNODE* g = s.list.RequestGroup(nullptr, nullptr, Box(0, 0, 0, 0));
  _BNODE* low = s.list.RequestLine(g, nullptr, nullptr, Box(0, 8, 50, 0));  // 9 high
  s.list.RequestCharacter(low, nullptr, nullptr, Box(0, 8, 5, 0));
  _BNODE* ok = s.list.RequestLine(g, low, nullptr, Box(0, 9, 400, 0));  // 10 high
  s.list.RequestCharacter(ok, nullptr, nullptr, Box(0, 9, 300, 0));     // 301 wide
  s.list.RequestCharacter(ok, nullptr, ok->child, Box(310, 9, 320, 0));
  auto image = test::Boxes(400, 10, {});
  CRemoveNoiseFilter filter(image.get());
  filter.DeleteNoiseLine(s.list);
  ASSERT_EQ(s.list.TotalLines(), 1u);
  EXPECT_EQ(g->child, ok);
  ASSERT_EQ(s.list.TotalCharacters(), 1u);
  EXPECT_EQ(ok->child->rect.left, 310);
}

TEST(Components, ExportsRefuseImagesThatAreNotOneBit) {
  CHDBitmap grey;
  ASSERT_TRUE(grey.Creat(8, 8, 8));
  SList s;
  const auto* h = reinterpret_cast<const uint8_t*>(grey.pHeader);
  const auto* p = reinterpret_cast<const uint8_t*>(grey.pPalette);
  EXPECT_EQ(Extract_Eight_Connected_Components(h, p, grey.pBits, &s.list), 0);
  EXPECT_EQ(Noise_Filter1(h, p, grey.pBits, &s.list, 1, 1), 0);
  SEGMENTATION::_SETTINGS settings{};
  EXPECT_EQ(Grouping(h, p, grey.pBits, &s.list, &settings, 17), 0);
  EXPECT_TRUE(s.list.IsEmpty());
  EXPECT_EQ(s.list.dwUsed, 0u);
}

TEST(Components, NoiseFilterIgnoresItsSizeArguments) {
  auto image = test::Boxes(60, 20, {{5, 5, 6, 6}, {10, 3, 20, 15}, {30, 3, 40, 15}});
  const auto* h = reinterpret_cast<const uint8_t*>(image->pHeader);
  const auto* p = reinterpret_cast<const uint8_t*>(image->pPalette);
  std::vector<std::vector<_MYRECT>> results;
  for (uint16_t size : {0, 2, 400}) {
    SList s;
    ASSERT_EQ(Extract_Eight_Connected_Components(h, p, image->pBits, &s.list), 1);
    ASSERT_EQ(Noise_Filter1(h, p, image->pBits, &s.list, size, size), 1);
    results.push_back(test::Children(s.list.pHead->child));
  }
  ASSERT_EQ(results[0].size(), 2u);
  for (size_t i = 1; i < results.size(); ++i) {
    ASSERT_EQ(results[i].size(), results[0].size());
    for (size_t k = 0; k < results[0].size(); ++k) EXPECT_EQ(results[i][k].left, results[0][k].left);
  }
}


// More components than the pool holds: the extraction says so, and every
// component it gives is whole, even after merges have given nodes back.
TEST(Components, ARunOutPoolIsReportedAndLeavesNoPartialComponent) {
  constexpr int32_t kWidth = 1000;
  const uint32_t room = 65533;  // the pool less the group and the line
  std::vector<test::SInkBox> ink;
  // Single dots, two apart, on every other row, until four nodes are left.
  int32_t row = 0;
  for (uint32_t dots = 0; dots < room - 4; row += 2)
    for (int32_t x = 0; x < kWidth && dots < room - 4; x += 2, ++dots) ink.push_back({x, row, x, row});
  row += 2;
  // Two V shapes take the last four nodes with their arms; their points, a
  // row later, merge each pair and give two nodes back.
  for (int32_t x : {10, 20}) {
    ink.push_back({x, row, x, row});
    ink.push_back({x + 2, row, x + 2, row});
    ink.push_back({x + 1, row + 1, x + 1, row + 1});
  }
  // A bar that starts once the pool is empty, right of the V shapes.
  ink.push_back({900, row, 900, row + 2});
  auto image = test::Boxes(kWidth, row + 3, ink);
  SList s(1000, 500);
  CCCList cc(image.get());
  EXPECT_EQ(cc.Extract_Eight_Connected_Components(s.list), kComponentsTruncated);
  ASSERT_NE(s.list.pHead, nullptr);
  size_t count = 0;
  for (const _MYRECT& box : test::Children(s.list.pHead->child)) {
    ++count;
    EXPECT_FALSE(box.left == 900 && box.top >= row) << "the bar came back without its first row";
  }
  EXPECT_EQ(count, room - 2);

  // The same picture with room to spare is whole, and says so.
  auto small = test::Boxes(40, 4, {{10, 0, 10, 0}, {12, 0, 12, 0}, {11, 1, 11, 1}, {30, 0, 30, 2}});
  SList t;
  CCCList whole(small.get());
  EXPECT_EQ(whole.Extract_Eight_Connected_Components(t.list), 1);
  EXPECT_EQ(t.list.TotalCharacters(), 2u);
}

}  // namespace
}  // namespace pixeltools
