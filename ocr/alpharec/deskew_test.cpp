#include "ocr/alpharec/deskew.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

// A 1-bit image (ink = 0 bits) of two bands of "text", each a row of short
// strokes, turned by the given slope in rows per column about its middle.
struct SShearImage {
  int32_t width, height;
  std::vector<uint8_t> bits;

  SShearImage(int32_t w, int32_t h) : width(w), height(h), bits(ImageRowBytes(w) * static_cast<size_t>(h), 0xFF) {}
  uint8_t* Byte(int32_t x, int32_t r) { return &bits[static_cast<size_t>(r) * ImageRowBytes(width) + x / 8]; }
  bool Ink(int32_t x, int32_t r) { return (*Byte(x, r) & (0x80 >> (x % 8))) == 0; }
  void Set(int32_t x, int32_t r) {
    if (x >= 0 && x < width && r >= 0 && r < height) *Byte(x, r) &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
  }
};

SShearImage Strokes(int32_t width, int32_t height, double degrees) {
  SShearImage image(width, height);
  const double slope = std::tan(degrees * std::numbers::pi / 180.0);
  for (int32_t x = 8; x < width - 8; ++x) {
    if (x % 12 >= 8) continue;  // gaps between "letters"
    const int32_t lift = static_cast<int32_t>(std::lround((x - width / 2) * slope));
    // A body of x-height rows, and a taller stroke in every third letter.
    const int32_t top = (x / 12) % 3 == 0 ? 40 : 32;
    for (int32_t r = 20; r <= top; ++r) image.Set(x, r + lift);
  }
  return image;
}

double Degrees(const SLineShear& s) { return std::atan(s.slope / 65536.0) * 180.0 / std::numbers::pi; }

TEST(LineShear, FindsTheSlopeOfATurnedLineAndStraightensIt) {
  for (double degrees : {-3.5, -2.0, -1.25, 1.0, 2.5, 3.75}) {
    SCOPED_TRACE(degrees);
    SShearImage image = Strokes(600, 80, degrees);
    const SLineShear shear = EstimateLineShear(image.bits.data(), image.width, image.height);
    ASSERT_TRUE(shear.active);
    EXPECT_NEAR(Degrees(shear), degrees, 0.2);
    ASSERT_TRUE(ApplyLineShear(image.bits.data(), image.width, image.height, shear));
    // Every column's ink now starts within two rows of the band's bottom
    // (turned, the ends lie up to 20 rows off).
    for (int32_t x = 8; x < image.width - 8; ++x) {
      int32_t lowest = -1;
      for (int32_t r = 0; r < image.height && lowest < 0; ++r) {
        if (image.Ink(x, r)) lowest = r;
      }
      if (lowest >= 0) {
        EXPECT_NEAR(lowest, 20, 2) << "column " << x;
      }
    }
  }
}

TEST(LineShear, ALineTurnedBeyondTheSearchGetsAtMostItsLimit) {
  // The search ends at four degrees, and its finer steps stay inside that
  // limit too (the row profile is padded for no more).
  for (double degrees : {4.6, -4.6, 6.0}) {
    SCOPED_TRACE(degrees);
    SShearImage image = Strokes(1600, 240, degrees);
    const SLineShear shear = EstimateLineShear(image.bits.data(), image.width, image.height);
    EXPECT_TRUE(shear.active);
    EXPECT_NEAR(std::abs(Degrees(shear)), 4.0, 0.01);  // the 16.16 slope of four degrees
  }
}

TEST(LineShear, LeavesStraightShortAndBarelyTurnedLinesAlone) {
  struct SCase {
    int32_t width;
    double degrees;
  } cases[] = {{600, 0.0}, {600, 0.15}, {200, 0.5}, {60, 3.0}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " columns at " << c.degrees << " degrees");
    SShearImage image = Strokes(c.width, 80, c.degrees);
    const std::vector<uint8_t> before = image.bits;
    const SLineShear shear = EstimateLineShear(image.bits.data(), image.width, image.height);
    EXPECT_FALSE(shear.active);
    EXPECT_FALSE(ApplyLineShear(image.bits.data(), image.width, image.height, shear));
    EXPECT_EQ(image.bits, before);
  }
  SShearImage blank(300, 40);
  EXPECT_FALSE(EstimateLineShear(blank.bits.data(), blank.width, blank.height).active);
}

TEST(LineShear, BoxesGoBackToTheRowsTheirColumnsCameFrom) {
  // Slope 0.05 about column 200: the straightening moved the ink of column 0
  // by 10 rows one way and that of column 400 by 10 the other.
  const SLineShear shear{200, static_cast<int32_t>(0.05 * 65536), true};
  _BNODE line{}, left{}, right{}, edge{};
  line.child = &left;
  left.next = &right;
  right.next = &edge;
  line.box = MYRECT{0, 40, 400, 20};
  left.box = MYRECT{0, 40, 20, 20};      // middle column 10: shift -9
  right.box = MYRECT{380, 40, 400, 20};  // middle column 390: shift 9
  edge.box = MYRECT{390, 55, 400, 50};   // would leave the 60-row image
  UnshearBoxes(&line, shear, 60);
  // A character's box keeps its size (its image has that size) and moves by
  // the shift at its middle column.
  EXPECT_EQ(left.box.bottom, 20 - 9);
  EXPECT_EQ(left.box.top, 40 - 9);
  EXPECT_EQ(right.box.bottom, 20 + 9);
  EXPECT_EQ(right.box.top, 40 + 9);
  EXPECT_EQ(edge.box.top, 59);
  EXPECT_EQ(edge.box.bottom, 54);
  // The line's box spans the rows of both ends.
  EXPECT_EQ(line.box.bottom, 10);
  EXPECT_EQ(line.box.top, 50);
  // An inactive shear changes nothing.
  const MYRECT kept = left.box;
  UnshearBoxes(&line, SLineShear{}, 60);
  EXPECT_EQ(left.box.top, kept.top);
  EXPECT_EQ(left.box.bottom, kept.bottom);
}

}  // namespace
