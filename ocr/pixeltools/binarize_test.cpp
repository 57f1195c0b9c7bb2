/*
 * Tests the line binarisation on small synthetic grey images, and Binarized on whole bitmaps in
 * memory. The image tests paint levels whose dark share or threshold leads to a known path through
 * Decide_LumBlock, then read single pixels of the 1-bpp result, where 0 is ink and 1 is paper.
 * Others check the threshold functions on hand-made histograms and the refusal of unusable input.
 */
#include "ocr/pixeltools/binarize.h"
#include "ocr/pixeltools/test_images.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace pixeltools {
namespace {

// An 8-bpp image whose first `dark` pixels (in raster order) are 40 and the
// rest 230.
std::unique_ptr<CHDBitmap> Grey(int32_t w, int32_t h, int32_t darkPercent) {
  auto b = std::make_unique<CHDBitmap>();
  b->Creat(w, h, 8);
  const int32_t dark = w * h * darkPercent / 100;
  int32_t n = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b->SetIndex(x, y, n++ < dark ? 40 : 230);
  return b;
}

TEST(Binarize, DarkShareChoosesTheRecipe) {
  // Of 800 pixels, 80, 400 and 720 are dark, which puts the shares on the three sides of the
  // limits 15 and 80.
  const struct {
    int32_t percent;
    CBinTextLine::ERecipe recipe;
  } cases[] = {{10, CBinTextLine::kLight}, {50, CBinTextLine::kMedium}, {90, CBinTextLine::kDark}};
  for (const auto& c : cases) {
    auto image = Grey(40, 20, c.percent);
    CBinTextLine bin(image.get());
    ASSERT_EQ(bin.DoBinLumenta(), 1) << c.percent;
    EXPECT_EQ(bin.lastRecipe(), c.recipe) << c.percent;
    ASSERT_TRUE(image->IsBWImage());
  }
}

TEST(Binarize, LightTextBecomesInkAndPaperStaysPaper) {
  auto image = Grey(40, 20, 0);
  // The bar covers 40 of 800 pixels, a dark share of 5 percent, so the light recipe runs.
  for (int32_t y = 5; y < 15; ++y)
    for (int32_t x = 10; x < 14; ++x) image->SetIndex(x, y, 20);
  CBinTextLine bin(image.get());
  ASSERT_EQ(bin.DoBinLumenta(), 1);
  EXPECT_EQ(image->GetBinIndex(11, 10), 0);
  EXPECT_EQ(image->GetBinIndex(30, 10), 1);
  EXPECT_EQ(image->GetBinIndex(0, 0), 1);  // code 0 leaves no frame
}

TEST(Binarize, MoreInkThanPaperInvertsTheMaskAndFramesIt) {
  // Nothing below 128 (the light case), but the intermean threshold puts
  // most pixels under it: the retry inverts the mask (code 5).
  auto image = Grey(40, 20, 0);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 40; ++x) image->SetIndex(x, y, x < 36 ? 150 : 250);
  CBinTextLine bin(image.get());
  // A row of 40 bytes needs no padding, so width times height is the full buffer size.
  std::vector<uint8_t> a(40 * 20), m(40 * 20, 255);
  // The threshold falls between 150 and 250: 720 ink pixels against 80 paper pixels give 7200 >
  // 880, which triggers the retry.
  EXPECT_EQ(bin.Decide_LumBlock(a.data(), m.data()), 5);
  auto again = Grey(40, 20, 0);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 40; ++x) again->SetIndex(x, y, x < 36 ? 150 : 250);
  CBinTextLine run(again.get());
  ASSERT_EQ(run.DoBinLumenta(), 1);
  EXPECT_EQ(again->GetBinIndex(0, 10), 0);   // the border is an ink frame
  EXPECT_EQ(again->GetBinIndex(20, 0), 0);
  EXPECT_EQ(again->GetBinIndex(20, 10), 1);  // the former majority is paper
}

TEST(Binarize, CleanUpFillsALonePaperPixel) {
  // A 3 x 3 dark block with a bright centre in a light page.
  auto image = Grey(30, 12, 0);
  for (int32_t y = 4; y <= 6; ++y)
    for (int32_t x = 10; x <= 12; ++x) image->SetIndex(x, y, 10);
  // Smoothing turns the centre into (8 * 10 + 255) / 9 = 37, so the threshold already makes it ink
  // and the clean-up keeps it.
  image->SetIndex(11, 5, 255);
  CBinTextLine bin(image.get());
  ASSERT_EQ(bin.DoBinLumenta(), 1);
  EXPECT_EQ(image->GetBinIndex(11, 5), 0);
}

TEST(Binarize, ThresholdsFollowTheirDefinitions) {
  uint32_t h[256] = {};
  h[20] = 50;
  h[200] = 50;
  // The mean is 110, and the class means 20 and 200 have the midpoint 110, so the first round ends
  // the search.
  EXPECT_EQ(CBinBase::CalThrByFB(h), 110);
  EXPECT_EQ(CBinBase::CalThrByOtsu(h, 256), 199);  // every t in 20..199 splits alike; the highest wins
  uint32_t g[256] = {};
  g[60] = 80;
  g[200] = 20;
  EXPECT_EQ(CBinTextLine::CalGrayLevelVar(g), -1);  // nothing 21 levels below the mean
  g[10] = 20;
  // The mean is (60 * 80 + 10 * 20) / 100 = 50, and the 20 pixels at level 10 exceed the required
  // eighth.
  EXPECT_EQ(CBinTextLine::CalGrayLevelVar(g), 50);
}

TEST(Binarize, ImageWithoutPixelsIsRefused) {
  // The width is 0 and the height 4, so the area would be a zero divisor without the early return.
  BITMAPINFOHEADER header{40, 0, 4, 1, 8, 0, 0, 0, 0, 256, 0};
  std::vector<uint8_t> palette(1024), bits(16);
  CHDBitmap view(_BITMAPPTR{reinterpret_cast<const uint8_t*>(&header), palette.data(), bits.data()});
  CBinTextLine bin(&view);
  EXPECT_EQ(bin.DoBinLumenta(), 0);
  EXPECT_EQ(header.biBitCount, 8);
}

// Lays out header, palette and rows in one piece. The fill value covers palette and pixels alike;
// the header is then written over the first 40 bytes.
std::vector<uint8_t> Dib(int32_t w, int32_t h, int32_t bits, uint8_t fill) {
  std::vector<uint8_t> dib(40 + 4 * ColourCount(bits) + ImageBytes(bits, w, h), fill);
  BITMAPINFOHEADER hd{40, w, h, 1, static_cast<uint16_t>(bits), 0, 0, 0, 0, 0, 0};
  std::memcpy(dib.data(), &hd, 40);
  return dib;
}

TEST(Binarized, CopiesOneBitImagesAndConvertsColourAndGrey) {
  std::vector<uint8_t> bw = Dib(12, 3, 1, 0xA5);
  _BITMAPPTR out{};
  ASSERT_EQ(Binarized(bw.data(), &out), 1);
  EXPECT_EQ(std::memcmp(out.palette, bw.data() + 40, 8), 0);
  // Two palette entries take 8 bytes after the 40-byte header, and three rows of 12 bits padded to
  // 4 bytes make 12.
  EXPECT_EQ(std::memcmp(out.bits, bw.data() + 48, 12), 0);
  // The caller owns the result and releases it through the header pointer.
  std::free(const_cast<uint8_t*>(out.header));

  std::vector<uint8_t> colour = Dib(16, 8, 24, 200);
  ASSERT_EQ(Binarized(colour.data(), &out), 1);
  const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(out.header);
  EXPECT_EQ(h->biBitCount, 1);
  EXPECT_EQ(h->biClrUsed, 2u);
  EXPECT_EQ(out.palette[0], 0);
  // Each palette entry has four bytes, so byte 4 starts the second one, white, after black.
  EXPECT_EQ(out.palette[4], 255);
  std::free(const_cast<uint8_t*>(out.header));

  std::vector<uint8_t> grey = Dib(16, 8, 8, 200);
  ASSERT_EQ(Binarized(grey.data(), &out), 1);
  EXPECT_EQ(reinterpret_cast<const BITMAPINFOHEADER*>(out.header)->biBitCount, 1);
  std::free(const_cast<uint8_t*>(out.header));
}

TEST(Binarized, RefusesOtherBitCountsAndBrokenHeaders) {
  _BITMAPPTR out{};
  std::vector<uint8_t> four = Dib(16, 8, 4, 0);
  EXPECT_EQ(Binarized(four.data(), &out), -1);
  std::vector<uint8_t> zero = Dib(16, 8, 8, 0);
  reinterpret_cast<BITMAPINFOHEADER*>(zero.data())->biHeight = 0;
  EXPECT_EQ(Binarized(zero.data(), &out), -1);
  EXPECT_EQ(Binarized(nullptr, &out), -1);
  // The record started zeroed, so this shows that no refusal stored a header.
  EXPECT_EQ(out.header, nullptr);
}

}  // namespace
}  // namespace pixeltools
