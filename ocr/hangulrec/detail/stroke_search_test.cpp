// The stroke search over built strokes and along raw runs.

#include "ocr/hangulrec/detail/detail.h"

#include "ocr/hangulrec/detail/detail_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace hangulrec_detail_test {
namespace {

using hangulrec::detail::BuildInfo;
using hangulrec::detail::CStrokeList;
using hangulrec::detail::Rect;
using hangulrec::detail::SearchStroke;

// Posts at the sides (tV = 3) and two bars 3 rows thick (tH = 3): the
// minimum run length of both straight families is 6.
class DetailSearchTest : public ::testing::Test {
 protected:
  DetailSearchTest() : canvas_(48, 48) {
    canvas_.Fill(0, 0, 2, 47).Fill(45, 0, 47, 47);
    canvas_.Fill(10, 10, 35, 12).Fill(10, 30, 35, 32);
  }
  void Build() {
    ASSERT_TRUE(BuildInfo(canvas_.Info(), &info_));
    ASSERT_EQ(info_.tV, 3);
    ASSERT_EQ(info_.tH, 3);
  }
  int32_t Search(_MYRECT r1, _MYRECT r2, int32_t kind, const _MYRECT* p1, int32_t a, int32_t c, int32_t mode) {
    return SearchStroke(&info_, r1, r2, kind, p1, nullptr, a, 1, c, &out_, &list_, mode);
  }
  const _MYRECT whole_ = Rect(0, 0, 47, 47);
  CCanvas canvas_;
  INFO info_;
  _MYRECT out_ = Rect(-1, -1, -1, -1);
  CStrokeList list_;
};

TEST_F(DetailSearchTest, AnEmptyRegionFindsNothingAndAnOutlyingOneIsClipped) {
  Build();
  EXPECT_EQ(Search(whole_, Rect(30, 0, 20, 47), 0, nullptr, 10, 2, 1), 0);
  EXPECT_EQ(Search(whole_, Rect(60, 60, 90, 90), 0, nullptr, 10, 2, 1), 0);
  EXPECT_EQ(BoxText(out_), "(-1,-1)-(-1,-1)");
  EXPECT_EQ(list_.Size(), 0);
  ASSERT_EQ(Search(whole_, Rect(-10, -10, 60, 60), 0, nullptr, 20, 2, 1), 1);
  EXPECT_EQ(BoxText(out_), "(10,10)-(35,12)");
}

TEST_F(DetailSearchTest, KindsChooseTheScanOrderAndMarkTheStrokeUsed) {
  Build();
  ASSERT_EQ(info_.Count(0), 2);
  ASSERT_EQ(Search(whole_, whole_, 1, nullptr, 20, 2, 1), 1);
  EXPECT_EQ(BoxText(out_), "(10,30)-(35,32)");
  EXPECT_EQ(list_.head->number, 2);
  EXPECT_EQ(list_.head->family, 0);
  EXPECT_EQ(info_.used[0], 0);
  EXPECT_EQ(info_.used[1], 1);
  ASSERT_EQ(Search(whole_, whole_, 0, nullptr, 20, 2, 1), 1);
  EXPECT_EQ(BoxText(out_), "(10,10)-(35,12)");
  EXPECT_EQ(list_.Size(), 2);
  // The vertical family: the right post first for kind 3; its flag follows
  // the horizontal ones.
  ASSERT_EQ(Search(whole_, whole_, 3, nullptr, 30, 2, 1), 1);
  EXPECT_EQ(BoxText(out_), "(45,0)-(47,47)");
  EXPECT_EQ(info_.used[2 + 1], 1);
}

TEST_F(DetailSearchTest, TheNeighbourGapIsInclusive) {
  Build();
  const _MYRECT p1 = Rect(39, 5, 40, 15);  // 3 columns right of the upper bar
  EXPECT_EQ(Search(whole_, whole_, 0, &p1, 20, 2, 1), 0);
  EXPECT_EQ(Search(whole_, whole_, 0, &p1, 20, 3, 1), 1);
}

TEST_F(DetailSearchTest, AShortStrokeIsFollowedAlongRawRuns) {
  canvas_.Fill(20, 40, 23, 41);
  Build();
  ASSERT_EQ(Search(whole_, Rect(10, 36, 35, 44), 1, nullptr, 3, 2, 2), 1);
  EXPECT_EQ(BoxText(out_), "(20,40)-(23,41)");
  // It touches no built stroke: no number and no used flag.
  EXPECT_EQ(list_.head->number, 0xFFFF);
  EXPECT_TRUE(std::all_of(info_.used.begin(), info_.used.end(), [](uint16_t f) { return f == 0; }));
  // Asked as long as the built strokes can be, only those are looked at.
  EXPECT_EQ(Search(whole_, Rect(10, 36, 35, 44), 1, nullptr, 6, 2, 2), 0);
}

TEST_F(DetailSearchTest, ARawStrokeMayRunPastTheSearchRectangleToTheLimit) {
  canvas_.Fill(20, 38, 23, 43);
  Build();
  ASSERT_EQ(Search(Rect(0, 0, 47, 41), Rect(10, 36, 35, 39), 0, nullptr, 3, 2, 2), 1);
  EXPECT_EQ(BoxText(out_), "(20,38)-(23,41)");
  ASSERT_EQ(Search(whole_, Rect(10, 36, 35, 39), 0, nullptr, 3, 2, 2), 1);
  EXPECT_EQ(BoxText(out_), "(20,38)-(23,43)");
  // One that only starts below the search rectangle is not found.
  EXPECT_EQ(Search(whole_, Rect(10, 33, 35, 36), 0, nullptr, 3, 2, 2), 0);
}

TEST_F(DetailSearchTest, ARawScanEndsAtTheImageEdge) {
  canvas_.Fill(20, 44, 23, 47);
  Build();
  ASSERT_EQ(Search(Rect(0, 0, 47, 400), Rect(10, 42, 35, 47), 0, nullptr, 3, 2, 2), 1);
  EXPECT_EQ(BoxText(out_), "(20,44)-(23,47)");
}

TEST_F(DetailSearchTest, AStrokeThatFailsTrimmingLeavesItsBoxInOut) {
  // A staircase: runs of 8 shifted 3 columns a row make one stroke 29 wide
  // whose rows are all too short for half of 20. The box stays in out, as
  // callers that read out after a failed search expect.
  canvas_.Clear(0, 0, 47, 47).Fill(0, 0, 2, 47).Fill(45, 0, 47, 47).Fill(10, 40, 35, 42);
  for (int32_t k = 0; k < 8; ++k) canvas_.Fill(8 + 3 * k, 10 + k, 15 + 3 * k, 10 + k);
  Build();
  ASSERT_EQ(info_.Count(0), 2) << canvas_.Text();
  EXPECT_EQ(Search(whole_, Rect(0, 0, 47, 30), 0, nullptr, 20, 2, 1), 0);
  EXPECT_EQ(BoxText(out_), "(8,10)-(36,17)");
  EXPECT_EQ(list_.Size(), 0);
}

}  // namespace
}  // namespace hangulrec_detail_test
