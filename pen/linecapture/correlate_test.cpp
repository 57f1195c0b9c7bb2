/*
 * Exercises the correlator on 64 x 24 images of pseudo-random ink, and the mirror and half-size
 * helpers on hand-made words. Images start as one byte per pixel, Pack turns them into nibble
 * words, and the A image is then mirrored in place, since the correlator expects A reversed and B
 * in natural order.
 */
#include "pen/linecapture/correlate.h"

#include "pen/linecapture/matcher.h"

#include <gtest/gtest.h>

#include <memory>

#include <random>
#include <vector>

namespace {

constexpr uint32_t kW = 64, kH = 24;

// Frame with random ink, packed in natural nibble order.
std::vector<uint32_t> Pack(const std::vector<uint8_t>& px, uint32_t w, uint32_t h) {
  // A word holds eight pixels, the first in the lowest nibble: pixel 10 of a row sets bit 8 of the
  // row's word 1.
  std::vector<uint32_t> words(w / 8 * h, 0);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      if (px[y * w + x]) words[y * (w / 8) + x / 8] |= 1u << (4 * (x % 8));
  return words;
}

std::vector<uint8_t> RandomInk(uint32_t seed, int percent) {
  // The standard fixes this generator's sequence for a given seed, and the plain remainder avoids
  // the library-dependent distributions, so the ink is the same on each platform.
  std::mt19937 random(seed);
  std::vector<uint8_t> px(kW * kH);
  for (uint8_t& p : px) p = static_cast<int>(random() % 100) < percent;
  return px;
}

// The score by its definition, pixel by pixel.
int32_t Reference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t dx, int32_t dy) {
  uint32_t n = 0, na = 0, nb = 0;
  for (int32_t y = 0; y < static_cast<int32_t>(kH); ++y) {
    for (int32_t x = 0; x < static_cast<int32_t>(kW); ++x) {
      const int32_t ax = x + dx, ay = y + dy;
      if (ax < 0 || ay < 0 || ax >= static_cast<int32_t>(kW) || ay >= static_cast<int32_t>(kH)) continue;
      const bool pa = a[ay * kW + ax], pb = b[y * kW + x];
      n += pa && pb;
      na += pa;
      nb += pb;
    }
  }
  return n < 5 ? -1 : static_cast<int32_t>(uint64_t{n} * 65536 / (na + nb));
}

TEST(Correlate, EightOffsetCountsMatchTheDefinitionAtEveryOffset) {
  const std::vector<uint8_t> a = RandomInk(1, 30), b = RandomInk(2, 30);
  std::vector<uint32_t> mirroredA = Pack(a, kW, kH);
  Matcher_MirrorImage(mirroredA.data(), mirroredA.data(), kW, kH);
  const std::vector<uint32_t> packedB = Pack(b, kW, kH);
  // The object carries two tables of 16500 16-bit counts, about 66 KB, which go on the heap here
  // rather than the stack.
  auto correlator = std::make_unique<CCorrelator>();
  correlator->Init(kW, kH);
  for (int32_t dy = -8; dy <= 8; dy += 4) {
    for (int32_t dx = -kW / 2; dx <= static_cast<int32_t>(kW / 2); ++dx) {
      int32_t bx = 99, by = 99;
      const int32_t score = correlator->Correlate(mirroredA.data(), packedB.data(), dx, dx, dy, dy, &bx, &by);
      const int32_t want = Reference(a, b, dx, dy);
      if (want < 0) {
        EXPECT_EQ(score, kNoCorrelation) << dx << "," << dy;
      } else {
        EXPECT_EQ(score, want) << dx << "," << dy;
        EXPECT_EQ(bx, dx);
        EXPECT_EQ(by, dy);
      }
    }
  }
}

TEST(Correlate, FindsTheTrueShiftWithAPerfectScore) {
  // B is A moved by (dx, dy) = (-11, 3): pixel (x, y) of B is pixel (x - 11, y + 3) of A.
  const std::vector<uint8_t> a = RandomInk(3, 25);
  std::vector<uint8_t> b(kW * kH, 0);
  for (int32_t y = 0; y < static_cast<int32_t>(kH); ++y)
    for (int32_t x = 0; x < static_cast<int32_t>(kW); ++x) {
      const int32_t ax = x - 11, ay = y + 3;
      // x - 11 cannot pass the right edge nor y + 3 the top, so two checks are enough. Pixels with
      // no source stay white and lie outside the overlap at the true shift; there n = a = b, and
      // the score is n x 65536 / 2n = 32768.
      if (ax >= 0 && ay < static_cast<int32_t>(kH)) b[y * kW + x] = a[ay * kW + ax];
    }
  std::vector<uint32_t> mirroredA = Pack(a, kW, kH);
  Matcher_MirrorImage(mirroredA.data(), mirroredA.data(), kW, kH);
  const std::vector<uint32_t> packedB = Pack(b, kW, kH);
  auto correlator = std::make_unique<CCorrelator>();
  correlator->Init(kW, kH);
  int32_t bx = 0, by = 0;
  EXPECT_EQ(correlator->Correlate(mirroredA.data(), packedB.data(), -20, 20, -6, 6, &bx, &by), 32768);
  EXPECT_EQ(bx, -11);
  EXPECT_EQ(by, 3);
  std::vector<int32_t> table(kFullWindow * kFullWindow);
  correlator->AllScores(mirroredA.data(), packedB.data(), table.data());
  EXPECT_EQ(table[(3 + 24) * kFullWindow + (-11 + 24)], 32768);
  // With no black in B nothing can coincide, so each offset stays below the minimum of five.
  const std::vector<uint32_t> blank(kW / 8 * kH, 0);
  EXPECT_EQ(correlator->Correlate(mirroredA.data(), blank.data(), -4, 4, -4, 4, &bx, &by), kNoCorrelation);
}

TEST(Correlate, MirrorAndDownsample) {
  uint32_t word = 0x76543210;
  Matcher_MirrorImage(&word, &word, 8, 1);
  EXPECT_EQ(word, 0x01234567u);
  // Two rows of 16 pixels: the half image keeps row 0 and pixels 0, 2, ... 14.
  const uint32_t frame[4] = {0x10101011, 0x00010001, 0x11111111, 0x11111111};
  uint32_t half = 0;
  Matcher_Downsample(frame, 16, 2, &half);
  EXPECT_EQ(half, 0x01010001u);
}

}  // namespace
