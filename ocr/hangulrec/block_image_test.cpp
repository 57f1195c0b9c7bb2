// The line reader's image routines on small drawn line images.

#include "ocr/cjkcore/cjk_rotation.h"
#include "ocr/hangulrec/line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pixeltools::_MYRECT;

// A 1-bit bottom-up line image drawn from rows of '#' (ink) and '.', the
// first string the top row.
class CDrawnImage {
 public:
  explicit CDrawnImage(const std::vector<std::string>& rows) {
    height_ = static_cast<int32_t>(rows.size());
    width_ = static_cast<int32_t>(rows[0].size());
    header_[0] = 40;
    for (int i = 0; i < 4; ++i)
      header_[4 + i] = static_cast<uint8_t>(width_ >> (8 * i)), header_[8 + i] = static_cast<uint8_t>(height_ >> (8 * i));
    header_[12] = 1;
    header_[14] = 1;
    const int32_t stride = cjkcore::RowBytes(width_);
    bits_.assign(static_cast<size_t>(stride) * height_, 0xFF);
    for (int32_t r = 0; r < height_; ++r)
      for (int32_t x = 0; x < width_; ++x)
        if (rows[r][x] == '#') {
          const int32_t y = height_ - 1 - r;
          bits_[static_cast<size_t>(y) * stride + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
        }
  }
  _BITMAPPTR Image() { return _BITMAPPTR{header_, palette_, bits_.data()}; }
  _MYRECT All() const { return _MYRECT{0, static_cast<int16_t>(height_ - 1), static_cast<int16_t>(width_ - 1), 0, 7}; }

 private:
  int32_t width_ = 0, height_ = 0;
  uint8_t header_[40] = {};
  uint8_t palette_[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  std::vector<uint8_t> bits_;
};

TEST(HangulrecImageTest, ByteImageAndProjections) {
  CDrawnImage d({"#...",
                 "##..",
                 "...#"});
  hangulrec::_NORMALIZE normalize(d.Image());
  ASSERT_TRUE(normalize.DoNormalize(d.All()));
  const std::vector<uint8_t> bytes(normalize.Image(), normalize.Image() + 12);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1}));
  // A box reaching outside the image is not read.
  EXPECT_FALSE(normalize.DoNormalize(_MYRECT{2, 5, 6, 0, 0}));
  EXPECT_FALSE(normalize.DoNormalize(_MYRECT{3, 1, 2, 0, 0}));

  uint16_t rows[3] = {}, cols[4] = {};
  hangulrec::XY_Projection(d.Image(), d.All(), rows, true);
  hangulrec::XY_Projection(d.Image(), d.All(), cols, false);
  EXPECT_EQ(std::vector<uint16_t>(rows, rows + 3), (std::vector<uint16_t>{1, 2, 1}));  // bottom row first
  EXPECT_EQ(std::vector<uint16_t>(cols, cols + 4), (std::vector<uint16_t>{2, 1, 0, 1}));
  // Extent, highest and lowest ink row per column; an empty one reports the
  // full height.
  uint16_t contour[12] = {};
  hangulrec::Conture_Projection(d.Image(), d.All(), contour);
  EXPECT_EQ(std::vector<uint16_t>(contour, contour + 12), (std::vector<uint16_t>{2, 1, 3, 1, 2, 1, 2, 0, 1, 1, 0, 0}));
  // A box outside the image adds nothing.
  uint16_t none[4] = {};
  hangulrec::XY_Projection(d.Image(), _MYRECT{40, 60, 43, 50, 0}, none, false);
  EXPECT_EQ(none[0] + none[1] + none[2] + none[3], 0);
}

TEST(HangulrecImageTest, TighteningAndCutting) {
  CDrawnImage d({"......",
                 ".##..#",
                 ".##..#",
                 "......"});
  _MYRECT box = d.All();
  hangulrec::Extract_Char(d.Image(), box);
  EXPECT_EQ((std::vector<int>{box.left, box.top, box.right, box.bottom}), (std::vector<int>{1, 2, 5, 1}));
  // A box without ink ends with crossed edges.
  _MYRECT empty{3, 3, 4, 0, 0};
  hangulrec::Extract_Char(d.Image(), empty);
  EXPECT_EQ((std::vector<int>{empty.left, empty.top, empty.right, empty.bottom}), (std::vector<int>{4, 0, 3, 3}));
  // Cuts at 3 and 4 make a piece without ink (dropped); a cut outside the
  // box makes an empty piece (dropped).
  const int16_t cuts[3] = {3, 4, 40};
  _MYRECT pieces[4] = {};
  ASSERT_EQ(hangulrec::GetCutRect(d.Image(), d.All(), cuts, 3, pieces, 4), 2);
  EXPECT_EQ((std::vector<int>{pieces[0].left, pieces[0].right, pieces[0].wRectExtra}), (std::vector<int>{1, 2, 7}));
  EXPECT_EQ((std::vector<int>{pieces[1].left, pieces[1].right}), (std::vector<int>{5, 5}));
  EXPECT_EQ(hangulrec::GetCutRect(d.Image(), d.All(), cuts, 3, pieces, 1), 1);
}

TEST(HangulrecImageTest, GapsAndComponents) {
  CDrawnImage d({"#.....",
                 ".#..##",
                 "....##",
                 "##...."});
  const _MYRECT a{0, 3, 1, 0, 0}, b{3, 2, 5, 1, 0};
  // Rows 1 and 2: B's first ink at 4, A's last at 1 (row 2) or none (row 1).
  EXPECT_EQ(hangulrec::TrueGapOfTwo(d.Image(), a, b), 2);
  // Boxes that share no row: B's first ink column minus 1.
  EXPECT_EQ(hangulrec::TrueGapOfTwo(d.Image(), _MYRECT{0, 0, 1, 0, 0}, b), 3);

  hangulrec::_BLOCK_HT list;
  hangulrec::EightCC(d.Image(), d.All(), &list);
  ASSERT_EQ(list.count, 3);
  // In the order of their first run, bottom row first: the two diagonal
  // pixels are one component with the bottom pair.
  std::vector<std::vector<int>> seen;
  for (const hangulrec::SComponent* c = list.first; c != nullptr; c = c->next)
    seen.push_back({c->left, c->bottom, c->right, c->top, c->pixels});
  EXPECT_EQ(seen, (std::vector<std::vector<int>>{{0, 0, 1, 0, 2}, {4, 1, 5, 2, 4}, {0, 2, 1, 3, 2}}));
  hangulrec::FreeBlockList(&list);
  EXPECT_EQ(list.first, nullptr);

  CDrawnImage u({"###",
                 "#.#",
                 "#.#"});
  hangulrec::EightCC(u.Image(), u.All(), &list);
  ASSERT_EQ(list.count, 1);  // the two legs meet in the top row
  EXPECT_EQ(list.first->pixels, 7);
  hangulrec::FreeBlockList(&list);
  // Nothing of the box inside the image: no components.
  hangulrec::EightCC(u.Image(), _MYRECT{10, 12, 14, 11, 0}, &list);
  EXPECT_EQ(list.count, 0);
}

TEST(HangulrecImageTest, TurningCropsAndBoxes) {
  CDrawnImage d({"##.",
                 "#.."});
  _BITMAPPTR turned{};
  ASSERT_EQ(hangulrec::RotateImage_OCRKSC(d.Image(), d.All(), 1, turned), 1);
  EXPECT_EQ(cjkcore::BitmapWidth(turned.header), 2);
  EXPECT_EQ(cjkcore::BitmapHeight(turned.header), 3);
  // (x, y) goes to (y, W - 1 - x): the top-left ink (0, 1) to (1, 2).
  EXPECT_TRUE(cjkcore::InkAt(turned, 1, 2));
  EXPECT_TRUE(cjkcore::InkAt(turned, 0, 2));
  EXPECT_TRUE(cjkcore::InkAt(turned, 1, 1));
  EXPECT_FALSE(cjkcore::InkAt(turned, 0, 0));
  EXPECT_EQ(hangulrec::Rotate_BinaryBitmap_OCRKSC(turned, 270), 1);
  EXPECT_EQ(cjkcore::BitmapWidth(turned.header), 3);
  // Another angle releases the bitmap.
  EXPECT_EQ(hangulrec::Rotate_BinaryBitmap_OCRKSC(turned, 45), -1);
  EXPECT_EQ(turned.header, nullptr);
  // A box outside the image is not cropped.
  EXPECT_EQ(hangulrec::RotateImage_OCRKSC(d.Image(), _MYRECT{5, 9, 8, 6, 0}, 0, turned), -1);

  _MYRECT box{2, 9, 5, 3, 0};
  hangulrec::deRotationRECT_OCRKSC(20, 30, box, 1);
  EXPECT_EQ((std::vector<int>{box.left, box.top, box.right, box.bottom}), (std::vector<int>{3, 17, 9, 14}));
  _MYRECT inverted{5, 1, 2, 4, 0};
  hangulrec::deRotationRECT_OCRKSC(20, 30, inverted, 0);
  EXPECT_EQ((std::vector<int>{inverted.left, inverted.top, inverted.right, inverted.bottom}),
            (std::vector<int>{2, 4, 5, 1}));
}

}  // namespace
