/*
 * Checks the character type table and the steps that cut a box out of a line image, using a bitmap
 * built in memory. SLine supplies the image on which tightening, cropping and unpacking are tried
 * in turn. RecognizeCharacter is not called here, so no kernel is needed.
 */
#include "ocr/glyphcut/recognition.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

TEST(CharacterShape, ClassesByProportionAndSize) {
  struct SCase {
    uint16_t width, height, reference, type;
  };
  // The first two rows differ only in reference, which changes the expected type; the last pins
  // the result for a size of zero.
  const SCase cases[] = {{40, 10, 50, 0x900}, {40, 10, 100, 0xD00}, {20, 10, 30, 0x100},
                         {8, 8, 30, 0x400},   {8, 8, 16, 0},        {10, 40, 50, 0xA00},
                         {10, 20, 100, 0x600}, {0, 0, 0, 0x900}};
  for (const SCase& c : cases) {
    _CHARINFO info{};
    info.Determine_wCharType(c.width, c.height, c.reference);
    EXPECT_EQ(info.wCharType, c.type) << c.width << "x" << c.height << " ref " << c.reference;
  }
}

// A 40 x 12 line image, paper everywhere but a 17-pixel-wide bar from
// column 13 to 29, rows 2 to 9.
struct SLine {
  uint8_t header[40] = {};
  uint8_t palette[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  std::vector<uint8_t> bits = std::vector<uint8_t>(8 * 12, 0xFF);
  SLine() {
    // Single bytes are enough for these little-endian header fields because each value is below
    // 256.
    header[0] = 40;
    header[4] = 40;
    header[8] = 12;
    header[12] = 1;
    header[14] = 1;
    for (int y = 2; y <= 9; ++y)
      for (int x = 13; x <= 29; ++x) bits[static_cast<size_t>(y) * 8 + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
  }
  // The record points into this object, which has to outlive it.
  _BITMAPPTR Record() { return {header, palette, bits.data()}; }
};

TEST(CharacterCut, BlankMarginsAreSkippedAndRowsSizedByWidth) {
  SLine line;
  glyphcut::SLineBitmap view(line.Record());
  pixeltools::_MYRECT box{10, 11, 35, 0, 0};
  ASSERT_TRUE(glyphcut::Extract_Char(view, &box));
  EXPECT_EQ(box.left, 13);
  EXPECT_EQ(box.right, 29);
  EXPECT_EQ(box.bottom, 2);
  EXPECT_EQ(box.top, 9);
  _BITMAPPTR crop{};
  uint8_t* block = glyphcut::Crop_Bitmap(line.Record(), tagRECT{13, 9, 29, 2}, crop);
  ASSERT_NE(block, nullptr);
  pixeltools::BITMAPINFOHEADER h;
  std::memcpy(&h, crop.header, sizeof h);
  EXPECT_EQ(h.biWidth, 17);
  EXPECT_EQ(h.biSizeImage, 4u * 8u) << "17 pixels take 4-byte rows";
  // The fill value 9 exposes a byte that the unpacking leaves unwritten.
  std::vector<uint8_t> pixels(17 * 8, 9);
  glyphcut::ImageBitToByte(crop, pixels.data());
  for (uint8_t p : pixels) EXPECT_EQ(p, 1);
  std::free(block);
  // Boxes outside the image are refused; a box without ink is empty.
  EXPECT_EQ(glyphcut::Crop_Bitmap(line.Record(), tagRECT{30, 9, 40, 2}, crop), nullptr);
  EXPECT_EQ(glyphcut::Crop_Bitmap(line.Record(), tagRECT{-1, 9, 5, 2}, crop), nullptr);
  // Columns 0 to 5 lie left of the bar, which starts at 13.
  pixeltools::_MYRECT blank{0, 11, 5, 0, 0};
  EXPECT_FALSE(glyphcut::Extract_Char(view, &blank));
}

}  // namespace
