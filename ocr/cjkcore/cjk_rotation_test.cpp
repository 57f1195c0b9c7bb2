/*
 * Checks turning, cutting, mirroring and box mapping against small pictures written as text.
 * MakeBitmap builds a bitmap from rows of '#' and '.', the code under test changes it, and Rows
 * turns the result back into text for comparison. Each test releases its bitmaps with FreeBitmap,
 * which works because MakeBitmap uses the same single calloc block.
 */
#include "ocr/cjkcore/cjk_rotation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A 1-bit bitmap in one block as the rotation makes them, from rows of '#'
// ink and '.' paper, top row first.
_BITMAPPTR MakeBitmap(const std::vector<std::string>& rows) {
  const int32_t w = static_cast<int32_t>(rows[0].size()), h = static_cast<int32_t>(rows.size());
  const size_t bytes = static_cast<size_t>(cjkcore::RowBytes(w)) * h;
  auto* block = static_cast<uint8_t*>(std::calloc(1, 48 + bytes));
  // The fields set are the header size of 40, one plane and a depth of 1 bit, which BitmapDepth
  // reads from bytes 14 and 15.
  block[0] = 40;
  block[12] = 1;
  block[14] = 1;
  for (int i = 0; i < 4; ++i) block[4 + i] = static_cast<uint8_t>(w >> (8 * i)), block[8 + i] = static_cast<uint8_t>(h >> (8 * i));
  uint8_t* bits = block + 48;
  // Text rows run from the top and bitmap rows from the bottom, hence rows[h - 1 - y]. The block
  // starts as all ink, so '.' is what sets a bit.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (rows[h - 1 - y][x] == '.') bits[static_cast<size_t>(y) * cjkcore::RowBytes(w) + x / 8] |= 0x80 >> (x % 8);
  return _BITMAPPTR{block, block + 40, bits};
}

std::vector<std::string> Rows(const _BITMAPPTR& b) {
  const int32_t w = cjkcore::BitmapWidth(b.header), h = cjkcore::BitmapHeight(b.header);
  std::vector<std::string> rows;
  // Goes down from the highest row so the text comes out top row first, as MakeBitmap takes it.
  for (int32_t y = h - 1; y >= 0; --y) {
    std::string row;
    for (int32_t x = 0; x < w; ++x) row += cjkcore::InkAt(b, x, y) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST(CjkRotationTest, QuarterTurnsClockwise) {
  // The shape has no symmetry under these turns, so a wrong direction or a missing turn shows up
  // in the rows.
  const std::vector<std::string> l = {"#..", "#..", "##."};
  struct SCase {
    int32_t angle;
    std::vector<std::string> rows;
  } cases[] = {
      {0, l},
      {90, {"###", "#..", "..."}},
      {180, {".##", "..#", "..#"}},
      {270, {"...", "..#", "###"}},
  };
  for (const SCase& c : cases) {
    _BITMAPPTR b = MakeBitmap(l);
    EXPECT_EQ(cjkcore::Rotate_BinaryBitmap_OCRJP(b, c.angle), 1);
    EXPECT_EQ(Rows(b), c.rows) << c.angle;
    cjkcore::FreeBitmap(b);
  }
  // An unsupported angle has to leave the bitmap as it was, still owned by the caller.
  _BITMAPPTR b = MakeBitmap(l);
  EXPECT_EQ(cjkcore::Rotate_BinaryBitmap_OCRJP(b, 45), -1);
  EXPECT_EQ(Rows(b), l);
  cjkcore::FreeBitmap(b);
}

TEST(CjkRotationTest, NinetyThenTwoSeventyRestoresEveryByte) {
  // A width of 33 needs 8 bytes a row with 31 padding bits, while the turned bitmap is 5 wide and
  // needs 4, so both row sizes are exercised.
  std::vector<std::string> rows(5, std::string(33, '.'));
  rows[0][0] = rows[2][32] = rows[4][17] = '#';
  _BITMAPPTR b = MakeBitmap(rows);
  const size_t bytes = static_cast<size_t>(cjkcore::RowBytes(33)) * 5;
  // Whole rows are kept, padding included, because Rows would not show a stray padding bit.
  const std::vector<uint8_t> before(b.bits, b.bits + bytes);
  ASSERT_EQ(cjkcore::Rotate_BinaryBitmap_OCRJP(b, 90), 1);
  EXPECT_EQ(cjkcore::BitmapWidth(b.header), 5);
  ASSERT_EQ(cjkcore::Rotate_BinaryBitmap_OCRJP(b, 270), 1);
  ASSERT_EQ(cjkcore::BitmapWidth(b.header), 33);
  EXPECT_EQ(std::vector<uint8_t>(b.bits, b.bits + bytes), before);  // padding bits stay clear too
  cjkcore::FreeBitmap(b);
  _BITMAPPTR one = MakeBitmap({"#"});
  for (int angle : {90, 180, 270}) {
    ASSERT_EQ(cjkcore::Rotate_BinaryBitmap_OCRJP(one, angle), 1);
    EXPECT_EQ(Rows(one), std::vector<std::string>{"#"});
  }
  cjkcore::FreeBitmap(one);
  EXPECT_EQ(cjkcore::RowBytes(32), 4);
  EXPECT_EQ(cjkcore::RowBytes(33), 8);
}

TEST(CjkRotationTest, CutOutsAreClippedAndAOneRowBoxGetsAPaperRow) {
  _BITMAPPTR b = MakeBitmap({"###", "#.#", "###"});
  _BITMAPPTR cut{};
  // A box of one row (the middle one) is two rows high; only the lower one
  // holds the copied row.
  ASSERT_EQ(cjkcore::RotateImage_OCRJP(b, {0, 1, 2, 1, 0}, 0, cut), 1);
  // The box covers y = 1, which lands in the lower row; the added row above it is blank.
  EXPECT_EQ(Rows(cut), (std::vector<std::string>{"...", "#.#"}));
  // RotateImage_OCRJP clears its output without releasing it, so cut must be freed before it is
  // used again.
  cjkcore::FreeBitmap(cut);
  // A box reaching past the image: outside is paper.
  ASSERT_EQ(cjkcore::RotateImage_OCRJP(b, {-1, 3, 1, 2, 0}, 0, cut), 1);
  // The box spans x from -1 to 1 and y from 2 to 3: y = 3 lies above the image, and in the row y =
  // 2 just x = -1 falls outside.
  EXPECT_EQ(Rows(cut), (std::vector<std::string>{"...", ".##"}));
  cjkcore::FreeBitmap(cut);
  // Orientation 1 turns the cut-out upright: a quarter turn clockwise.
  _BITMAPPTR l = MakeBitmap({"#..", "#..", "##."});
  ASSERT_EQ(cjkcore::RotateImage_OCRJP(l, {0, 2, 2, 0, 0}, 1, cut), 1);
  EXPECT_EQ(Rows(cut), (std::vector<std::string>{"###", "#..", "..."}));
  cjkcore::FreeBitmap(cut);
  // The source bitmaps are separate allocations that cutting does not release.
  cjkcore::FreeBitmap(l);
  cjkcore::FreeBitmap(b);
}

TEST(CjkRotationTest, MirrorsByRowsOrColumns) {
  // The calls work in place and build on each other: the second expectation is the first flipped
  // picture with its rows reversed.
  _BITMAPPTR b = MakeBitmap({"##.", "...", "..#"});
  EXPECT_EQ(cjkcore::MirrorImage(4, &b), &b);
  EXPECT_EQ(Rows(b), (std::vector<std::string>{"..#", "...", "##."}));
  EXPECT_EQ(cjkcore::MirrorImage(5, &b), &b);
  EXPECT_EQ(Rows(b), (std::vector<std::string>{"#..", "...", ".##"}));
  // An unknown mode returns null and must leave the picture from the previous step.
  EXPECT_EQ(cjkcore::MirrorImage(3, &b), nullptr);
  EXPECT_EQ(Rows(b), (std::vector<std::string>{"#..", "...", ".##"}));
  cjkcore::FreeBitmap(b);
}

TEST(CjkRotationTest, BoxesTurnedBackIntoTheImageFrame) {
  struct SCase {
    int16_t orientation;
    pixeltools::_MYRECT expected;
  } cases[] = {
      {0, {10, 40, 20, 30, 7}},
      {1, {30, 89, 40, 79, 7}},
      {2, {79, 169, 89, 159, 7}},
      {3, {159, 20, 169, 10, 7}},
      {9, {10, 40, 20, 30, 7}},
  };
  for (const SCase& c : cases) {
    // Orientation 3 with y = 200 gives left 199 - 30 = 169 and right 199 - 40 = 159, which are
    // then put in order. Orientation 9 is unknown and changes nothing.
    pixeltools::_MYRECT box{10, 40, 20, 30, 7};
    cjkcore::deRotationRECT_OCRJP(100, 200, box, c.orientation);
    // Comparing the whole struct also proves that the fifth field, 7, is carried through.
    EXPECT_EQ(std::memcmp(&box, &c.expected, sizeof box), 0)
        << c.orientation << ": " << box.left << "," << box.top << "," << box.right << "," << box.bottom;
  }
  pixeltools::_BNODE node{};
  node.rect = {10, 40, 20, 30, 7};
  node.wCandNum = 3;
  cjkcore::deRotationNODE_OCRJP(100, 200, &node, 1);
  EXPECT_EQ(node.rect.left, 30);
  EXPECT_EQ(node.rect.top, 89);
  // The node's other fields must survive the mapping of its rect.
  EXPECT_EQ(node.wCandNum, 3);
}

}  // namespace
