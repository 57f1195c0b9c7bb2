// Runs, width estimates, blocks, strokes and their clean-up.

#include "ocr/hangulrec/detail/detail.h"

#include "ocr/hangulrec/detail/detail_canvas.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace hangulrec_detail_test {
namespace {

using hangulrec::detail::BuildInfo;
using hangulrec::detail::GetRunInfo;
using hangulrec::detail::GetStrokeInfo;
using hangulrec::detail::RunTable;

// Two posts, 3 wide, at the sides of a 48 x 48 canvas: they set the
// thickness of vertical strokes (tV) to 3.
void Posts(CCanvas* c) { c->Fill(0, 0, 2, 47).Fill(45, 0, 47, 47); }

TEST(DetailRunsTest, OnePixelMakesOneRunInEveryDirection) {
  CCanvas c(1, 1);
  c.Dot(0, 0);
  for (int32_t d = 0; d < 4; ++d) {
    int16_t width = -1;
    const RunTable t = GetRunInfo(c.Info(), d, &width);
    ASSERT_EQ(t.lines, 1) << d;
    EXPECT_EQ(t.Count(0), 1) << d;
    EXPECT_EQ(t.Run(0, 0).length, 1) << d;
    EXPECT_EQ(width, 1) << d;
  }
  INFO info;
  EXPECT_TRUE(BuildInfo(c.Info(), &info));
  EXPECT_EQ(info.Count(0) + info.Count(1) + info.Count(2) + info.Count(3), 0);
}

TEST(DetailRunsTest, DiagonalRunsUseTheDoubledCoordinate) {
  // A 3 x 2 image, ink at (0,0) (1,1) on the down-right diagonal and at
  // (2,0) alone: line i = W-1 = 2 starts at (0,0).
  CCanvas c(3, 2);
  c.Dot(0, 0);
  c.Dot(1, 1);
  c.Dot(2, 0);
  int16_t width = 0;
  const RunTable t = GetRunInfo(c.Info(), 2, &width);
  ASSERT_EQ(t.lines, 4);
  ASSERT_EQ(t.Count(2), 1);
  EXPECT_EQ(t.Run(2, 0).start, 0);
  EXPECT_EQ(t.Run(2, 0).end, 2);
  EXPECT_EQ(t.Run(2, 0).length, 2);
  ASSERT_EQ(t.Count(0), 1);  // (2,0): x + y = 2
  EXPECT_EQ(t.Run(0, 0).start, 2);
}

TEST(DetailRunsTest, AnInklessImageIsNotDescribed) {
  CCanvas c(20, 20);
  int16_t width = 5;
  GetRunInfo(c.Info(), 0, &width);
  EXPECT_EQ(width, 0);
  INFO info;
  EXPECT_FALSE(BuildInfo(c.Info(), &info));
}

TEST(DetailRunsTest, AnImageFarLargerThanACharacterIsLeftAlone) {
  CCanvas c(600, 40);
  c.Fill(0, 0, 599, 39);
  INFO info;
  EXPECT_FALSE(BuildInfo(c.Info(), &info));
}

TEST(DetailStrokesTest, ARunExactlyTheMinimumLengthMakesAStroke) {
  struct SCase {
    int32_t length;
    int32_t strokes;
  };
  for (const SCase& k : {SCase{6, 1}, SCase{5, 0}}) {
    CCanvas c(48, 48);
    Posts(&c);
    c.Fill(10, 20, 10 + k.length - 1, 22);
    INFO info;
    ASSERT_TRUE(BuildInfo(c.Info(), &info));
    ASSERT_EQ(info.tV, 3);
    ASSERT_EQ(info.tH, 3);
    ASSERT_EQ(hangulrec::detail::MinRunLength(&info, 0), 6);
    EXPECT_EQ(info.Count(0), k.strokes) << k.length;
    if (k.strokes == 1) {
      EXPECT_EQ(BoxText(info.strokes[0][0]), "(10,20)-(15,22)");
    }
  }
}

TEST(DetailStrokesTest, BlocksThatMeetOnALaterLineMergeIntoOneStroke) {
  CCanvas c(48, 48);
  Posts(&c);
  c.Fill(8, 10, 16, 12).Fill(24, 10, 32, 12).Fill(8, 13, 32, 15);
  INFO info;
  ASSERT_TRUE(BuildInfo(c.Info(), &info));
  ASSERT_EQ(info.Count(0), 1);
  EXPECT_EQ(BoxText(info.strokes[0][0]), "(8,10)-(32,15)");
  EXPECT_EQ(info.strokes[0][0].pixels, 9 * 3 * 2 + 25 * 3);
  EXPECT_EQ(info.strokes[0][0].number, 1);
  // The posts are the vertical strokes, numbered left to right.
  ASSERT_EQ(info.Count(1), 2);
  EXPECT_EQ(info.strokes[1][1].number, 2);
  EXPECT_EQ(info.Label(1, 46, 30), 2);
}

TEST(DetailStrokesTest, ADriftingEndIsTrimmedOffAStroke) {
  // Columns 10..15 hold a short run that drifts one row down per column,
  // then the stroke widens into a tall post at columns 16..18. Bars at the
  // top and bottom set the thickness of horizontal strokes.
  CCanvas c(48, 48);
  c.Fill(0, 0, 47, 2).Fill(0, 45, 47, 47);
  for (int32_t k = 0; k < 6; ++k) c.Fill(10 + k, 12 + k, 10 + k, 19 + k);
  c.Fill(16, 6, 18, 40);
  INFO info;
  ASSERT_TRUE(BuildInfo(c.Info(), &info));
  ASSERT_EQ(info.tH, 3);
  ASSERT_EQ(info.Count(1), 1) << c.Text();
  EXPECT_EQ(BoxText(info.strokes[1][0]), "(16,6)-(18,40)");
}

TEST(DetailStrokesTest, ABlockShorterThanTheMinimumHeightIsRejected) {
  // Thick bars (6 rows) and tall posts set tH to 5 or more, so a one-row bar
  // is below the minimum block height.
  CCanvas c(60, 60);
  c.Fill(0, 0, 2, 59).Fill(57, 0, 59, 59);
  c.Fill(8, 4, 50, 9).Fill(8, 20, 50, 25).Fill(8, 36, 50, 41).Fill(8, 52, 50, 52);
  INFO info;
  ASSERT_TRUE(BuildInfo(c.Info(), &info));
  ASSERT_GE(info.tH, 5);
  ASSERT_EQ(info.Count(0), 3);
  for (const _STROKE& s : info.strokes[0]) EXPECT_LT(s.bottom, 50);
}

TEST(DetailStrokesTest, ADiagonalLyingOnHorizontalAndVerticalStrokesIsDeleted) {
  // A thick plus: the diagonals through its inner corners are long enough
  // to be diagonal strokes, but every pixel of theirs is on the arms.
  CCanvas c(48, 48);
  c.Fill(20, 0, 25, 47).Fill(0, 20, 47, 25);
  INFO raw;
  raw.character = c.Info();
  raw.labels.assign(48 * 48 * 4, 0);
  int16_t widths[4];
  for (int32_t d = 0; d < 4; ++d) raw.runs[d] = GetRunInfo(c.Info(), d, &widths[d]);
  raw.tV = widths[0], raw.tH = widths[1], raw.t2 = widths[2], raw.t3 = widths[3];
  for (int32_t d = 0; d < 4; ++d) ASSERT_TRUE(GetStrokeInfo(&raw, d));
  ASSERT_GT(raw.Count(2) + raw.Count(3), 0);
  INFO info;
  ASSERT_TRUE(BuildInfo(c.Info(), &info));
  EXPECT_EQ(info.Count(2) + info.Count(3), 0);
  EXPECT_EQ(info.Count(0), 1);
  EXPECT_EQ(info.Count(1), 1);
  EXPECT_EQ(info.used.size(), 2u);
}

TEST(DetailStrokesTest, AShortBarLyingOnADiagonalIsDeletedInstead) {
  // A down-right diagonal with a bar 8 long across its middle: all but 3
  // columns of the bar are the diagonal's own pixels, so the bar goes and
  // the diagonal stays.
  CCanvas c(48, 48);
  c.Line(4, 4, 43, 43, 3).Fill(20, 21, 27, 23);
  INFO raw;
  raw.character = c.Info();
  raw.labels.assign(48 * 48 * 4, 0);
  int16_t widths[4];
  for (int32_t d = 0; d < 4; ++d) raw.runs[d] = GetRunInfo(c.Info(), d, &widths[d]);
  raw.tV = widths[0], raw.tH = widths[1], raw.t2 = widths[2], raw.t3 = widths[3];
  for (int32_t d = 0; d < 4; ++d) ASSERT_TRUE(GetStrokeInfo(&raw, d));
  ASSERT_EQ(raw.Count(0), 1) << c.Text();
  ASSERT_EQ(raw.Count(2), 1);
  INFO info;
  ASSERT_TRUE(BuildInfo(c.Info(), &info));
  EXPECT_EQ(info.Count(0), 0);
  EXPECT_EQ(info.Count(2), 1);
}

TEST(DetailStrokesTest, MoreThan255StrokesInAFamilyGiveUp) {
  // 256 one-row bars: stroke numbers are bytes of the label map.
  CCanvas c(41, 511);
  c.Fill(0, 0, 2, 510);
  for (int32_t k = 0; k < 256; ++k) c.Fill(10, 2 * k, 40, 2 * k);
  INFO info;
  EXPECT_FALSE(BuildInfo(c.Info(), &info));
  CCanvas fewer(41, 511);
  fewer.Fill(0, 0, 2, 510);
  for (int32_t k = 0; k < 255; ++k) fewer.Fill(10, 2 * k, 40, 2 * k);
  INFO ok;
  ASSERT_TRUE(BuildInfo(fewer.Info(), &ok));
  EXPECT_EQ(ok.Count(0), 255);
}

TEST(DetailStrokesTest, TheLibraryHelpersNothingCalls) {
  CCanvas c(5, 3);
  c.Fill(1, 0, 3, 0).Dot(4, 2);
  int16_t* rows = ComputeRowRun(c.Info());
  ASSERT_NE(rows, nullptr);
  // Counts of the 3 rows, then slots of (5+1)/2 entries of eight shorts.
  EXPECT_EQ(rows[0], 1);
  EXPECT_EQ(rows[1], 0);
  EXPECT_EQ(rows[2], 1);
  EXPECT_EQ(rows[3 + 1], 1);
  EXPECT_EQ(rows[3 + 2], 3);
  EXPECT_EQ(rows[3 + 3], 3);
  std::free(rows);
  int16_t* cols = ComputeColRun(c.Info());
  ASSERT_NE(cols, nullptr);
  EXPECT_EQ(cols[0], 0);
  EXPECT_EQ(cols[4], 1);
  std::free(cols);

  const _MYRECT a = hangulrec::detail::Rect(0, 0, 4, 4), b = hangulrec::detail::Rect(8, 2, 9, 9);
  EXPECT_EQ(GetStrokeDist(nullptr, 0, &a, &b), 3);
  EXPECT_EQ(GetStrokeDist(nullptr, 1, &a, &b), -3);
  EXPECT_EQ(GetStrokeDist(nullptr, 0, &a, nullptr), 0);
  EXPECT_EQ(BoxText(MergeRect(a, b)), "(0,0)-(9,9)");
  EXPECT_TRUE(RunOverlap(_RUNB{0, 4, 5, nullptr}, _RUNB{5, 9, 5, nullptr}));
  EXPECT_FALSE(RunOverlap(_RUNB{0, 4, 5, nullptr}, _RUNB{6, 9, 4, nullptr}));
  EXPECT_TRUE(RunOverlap(_RUNB{3, 4, 2, nullptr}, _RUNB{0, 9, 10, nullptr}));

  hangulrec::detail::CStrokeList list;
  _STROKE s{};
  ASSERT_TRUE(list.Push(s));
  ASSERT_TRUE(list.Push(s));
  EXPECT_EQ(list.Size(), 2);
  FreeStrokeSet(list.head);  // frees both nodes through next (ASan checks)
  list.head = nullptr;
  FreeStrokeSet(nullptr);
}

}  // namespace
}  // namespace hangulrec_detail_test
