/*
 * Checks crops, turns, mirrors, box mapping and refusals on images of a few pixels, with the
 * target coordinates written out. Turn runs a single RotateImage call on a fresh worker and holds
 * the result for the tests of the codes. Other tests call the worker or the C export directly,
 * where ownership matters: a refused bitmap still belongs to the test, and an exported image is
 * released through its header. A value of 0 from GetBinIndex is ink.
 */
#include "ocr/pixeltools/rotate.h"
#include "ocr/pixeltools/test_images.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace pixeltools {
namespace {

using test::Box;

// A 10 x 4 image whose only ink is source pixel (0, 0) and (1, 0).
std::unique_ptr<CHDBitmap> Corner() { return test::Boxes(10, 4, {{0, 0, 1, 0}}); }

// RotateImage takes over the new bitmap, so the returned pointer is all there is to own, and it is
// empty on failure.
std::unique_ptr<CHDBitmap> Turn(CHDBitmap* image, _MYRECT box, int16_t code) {
  CRotateImage worker(image);
  return std::unique_ptr<CHDBitmap>(worker.RotateImage(box, code, new CHDBitmap()));
}

TEST(Rotate, CodesTurnTheCropAsTheTableSays) {
  auto image = Corner();
  const _MYRECT box = Box(0, 3, 9, 0);
  // The first pixel shows which corner the origin moves to and the second shows the direction of
  // the row, which together tell all turns and mirrors apart. Code 7 stands for codes without a
  // case.
  const struct {
    int16_t code;
    int32_t w, h;
    int32_t x0, y0;  // where source (0, 0) lands
    int32_t x1, y1;  // where source (1, 0) lands
  } cases[] = {
      {0, 10, 4, 0, 0, 1, 0}, {1, 4, 10, 0, 9, 0, 8}, {2, 10, 4, 9, 3, 8, 3},
      {3, 4, 10, 3, 0, 3, 1}, {4, 10, 4, 0, 3, 1, 3}, {7, 10, 4, 0, 0, 1, 0},
  };
  for (const auto& c : cases) {
    auto out = Turn(image.get(), box, c.code);
    ASSERT_NE(out, nullptr) << c.code;
    EXPECT_EQ(out->pHeader->biWidth, c.w) << c.code;
    EXPECT_EQ(out->pHeader->biHeight, c.h) << c.code;
    EXPECT_EQ(out->GetBinIndex(c.x0, c.y0), 0) << c.code;
    EXPECT_EQ(out->GetBinIndex(c.x1, c.y1), 0) << c.code;
    // Counting the ink shows that no pixel beyond the two expected ones was left dark.
    int ink = 0;
    for (int32_t y = 0; y < c.h; ++y)
      for (int32_t x = 0; x < c.w; ++x) ink += out->GetBinIndex(x, y) == 0;
    EXPECT_EQ(ink, 2) << c.code;
  }
}

TEST(Rotate, CodeFiveIsAMirrorThenAQuarterTurnBack) {
  // The shape has no symmetry, so a wrong mirror axis or a turn the other way would show.
  auto image = test::Draw({"##..", "#...", "#..."});
  auto five = Turn(image.get(), Box(0, 2, 3, 0), 5);
  auto mirrored = test::Draw({"..##", "...#", "...#"});
  // The expected image is drawn already mirrored and then turned by code 3, so it does not depend
  // on MirrorImage.
  auto expected = Turn(mirrored.get(), Box(0, 2, 3, 0), 3);
  ASSERT_NE(five, nullptr);
  ASSERT_EQ(five->pHeader->biWidth, expected->pHeader->biWidth);
  for (int32_t y = 0; y < expected->pHeader->biHeight; ++y)
    for (int32_t x = 0; x < expected->pHeader->biWidth; ++x)
      EXPECT_EQ(five->GetBinIndex(x, y), expected->GetBinIndex(x, y)) << x << "," << y;
}

TEST(Rotate, DeRotationMapsBoxesAndSortsTheirEdges) {
  auto image = test::Boxes(10, 8, {});
  CRotateImage worker(image.get());
  _MYRECT box = Box(1, 5, 3, 2);
  box.wRectExtra = 42;
  worker.deRotationRECT(box, 2);
  // The new edges are 10 - 1 = 9 and 10 - 3 = 7 across, 8 - 5 = 3 and 8 - 2 = 6 upwards, each pair
  // then sorted.
  EXPECT_EQ(box.left, 7);
  EXPECT_EQ(box.top, 6);
  EXPECT_EQ(box.right, 9);
  EXPECT_EQ(box.bottom, 3);
  // The fifth field of the box is no edge and has to survive the mapping.
  EXPECT_EQ(box.wRectExtra, 42);
  _MYRECT same = Box(1, 5, 3, 2);
  // Code 9 has no case, so the box stays as it was.
  worker.deRotationRECT(same, 9);
  EXPECT_EQ(same.left, 1);
}

TEST(Rotate, RefusesAngleOtherThanQuarterTurnsAndKeepsTheInput) {
  auto image = Corner();
  CRotateImage worker(image.get());
  // A plain pointer is used because a successful call would consume it; the delete at the end is
  // valid because the refused call did not.
  auto* input = new CHDBitmap();
  ASSERT_TRUE(input->Creat(3, 3, 1));
  EXPECT_EQ(worker.Rotate_BinaryBitmap(input, 45), nullptr);
  EXPECT_NE(input->pHeader, nullptr);
  delete input;
}

TEST(Rotate, ExportRefusesUpsideDownBoxesAndGreyImages) {
  auto image = Corner();
  const auto* h = reinterpret_cast<const uint8_t*>(image->pHeader);
  const auto* p = reinterpret_cast<const uint8_t*>(image->pPalette);
  _BITMAPPTR out{};
  EXPECT_EQ(RotateImageBlock(h, p, image->pBits, Box(0, 0, 3, 2), 0, &out), -1);  // bottom above top
  EXPECT_EQ(out.header, nullptr);
  // The same out is used again, which works because the refusal above left it untouched.
  ASSERT_EQ(RotateImageBlock(h, p, image->pBits, Box(0, 3, 9, 0), 1, &out), 1);
  const auto* oh = reinterpret_cast<const BITMAPINFOHEADER*>(out.header);
  EXPECT_EQ(oh->biWidth, 4);
  EXPECT_EQ(oh->biHeight, 10);
  std::free(const_cast<uint8_t*>(out.header));
  CHDBitmap grey;
  ASSERT_TRUE(grey.Creat(4, 4, 8));
  _BITMAPPTR untouched{};
  // The box fits the 4 x 4 image, so the depth of 8 bits is the reason for the -1.
  EXPECT_EQ(RotateImageBlock(reinterpret_cast<const uint8_t*>(grey.pHeader),
                             reinterpret_cast<const uint8_t*>(grey.pPalette), grey.pBits, Box(0, 3, 3, 0), 0, &untouched),
            -1);
  EXPECT_EQ(untouched.header, nullptr);
}

// A quarter turn by the free-angle path: a 6 x 4 grey image becomes 4 x 6 with
// result (k, j) = source (j, 4 - k). Both sizes come from the sine and cosine
// of the angle, so an inexact pi (cosine slightly below zero) loses a row and
// a column to truncation.
TEST(Rotate, FreeAngleQuarterTurnKeepsTheSizes) {
  auto source = std::make_unique<CHDBitmap>();
  ASSERT_TRUE(source->Creat(6, 4, 8));
  // The values run from 1 to 54 without repeats, so a sample taken from the wrong place is
  // noticed.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x) source->SetIndex(x, y, 10 * x + y + 1);
  CRotateImage worker(source.get());
  // The free turn does not consume its source, so source keeps its owner and can be read again
  // below.
  std::unique_ptr<CHDBitmap> turned(worker.RotateImageFree(90.0, 0, source.get()));
  ASSERT_NE(turned, nullptr);
  EXPECT_EQ(turned->pHeader->biWidth, 4);
  EXPECT_EQ(turned->pHeader->biHeight, 6);
  // Column 0 is left out: it would come from source row 4, beyond the last row 3, and holds the
  // fill value 255.
  for (int32_t j = 0; j < 6; ++j)
    for (int32_t k = 1; k < 4; ++k) EXPECT_EQ(turned->GetIndex(k, j), source->GetIndex(j, 4 - k)) << k << "," << j;
}

}  // namespace
}  // namespace pixeltools
