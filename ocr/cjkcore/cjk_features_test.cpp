#include "ocr/cjkcore/cjk_features.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace cjkcore {
namespace {

using Image64 = std::vector<uint8_t>;

TEST(CjkFeaturesTest, DirectionTableFollowsTheGradientRuleForEveryMask) {
  for (int mask = 0; mask < 256; ++mask) {
    const auto bit = [mask](int b) { return (mask >> b) & 1; };
    const int ul = bit(0), u = bit(1), ur = bit(2), l = bit(3), r = bit(4), dl = bit(5), d = bit(6), dr = bit(7);
    const int gx = (ur + 2 * r + dr) - (ul + 2 * l + dl);
    const int gy = (dl + 2 * d + dr) - (ul + 2 * u + ur);
    int expected = -1;
    if (gx != 0 || gy != 0) {
      const double phi = std::fmod(std::atan2(gx, gy) * 180.0 / M_PI + 360.0, 180.0);
      const int k = static_cast<int>(std::floor(std::fmod(phi + 22.5, 180.0) / 45.0));
      expected = (4 - k) % 4;
    }
    EXPECT_EQ(kSobel[mask], expected) << "mask " << mask;
  }
  EXPECT_EQ(kSobel[1 << 6], 0);             // ink below
  EXPECT_EQ(kSobel[1 << 4], 2);             // to the right
  EXPECT_EQ(kSobel[1 << 7], 3);             // below and right
  EXPECT_EQ(kSobel[1 << 5], 1);             // below and left
}

TEST(CjkFeaturesTest, AllPaperNormalisesUniformlyAndGivesTheEmptyFeatures) {
  std::vector<uint8_t> source(7 * 5, 0);
  Image64 image(64 * 64, 9);
  ASSERT_TRUE(DotDensityNN(64, 64, 7, 5, source.data(), image.data()));
  for (uint8_t v : image) ASSERT_EQ(v, 0);
  uint8_t raw[640];
  std::memset(raw, 0xAA, sizeof raw);
  ComputeRawFeatures(image.data(), raw);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(raw[i], 128) << i;
  for (int side = 0; side < 4; ++side)
    for (int strip = 0; strip < 16; ++strip)
      EXPECT_EQ(raw[64 + side * 16 + strip], strip == 0 ? 32 : 0) << side << " " << strip;
  for (int i = 128; i < 640; ++i) EXPECT_EQ(raw[i], 0) << i;
}

TEST(CjkFeaturesTest, NormalisationEdgeCases) {
  // A one-row source maps every target row to its row.
  std::vector<uint8_t> row = {1, 0, 0, 1, 1, 0};
  Image64 image(64 * 64, 7);
  ASSERT_TRUE(DotDensityNN(64, 64, 6, 1, row.data(), image.data()));
  for (int t = 1; t < 64; ++t) EXPECT_EQ(0, std::memcmp(&image[t * 64], &image[0], 64)) << t;
  // Columns follow the ink density: the inked columns take more of the width.
  int inked = 0;
  for (int s = 0; s < 64; ++s) inked += image[s];
  EXPECT_GT(inked, 32);
  // Nothing to normalise: no image, no width, no height; the target stays.
  Image64 untouched(64 * 64, 7);
  EXPECT_FALSE(DotDensityNN(64, 64, 6, 1, nullptr, untouched.data()));
  EXPECT_FALSE(DotDensityNN(64, 64, 0, 1, row.data(), untouched.data()));
  EXPECT_FALSE(DotDensityNN(64, 64, 6, 0, row.data(), untouched.data()));
  EXPECT_FALSE(DotDensityNN(64, 64, -3, 2, row.data(), untouched.data()));
  for (uint8_t v : untouched) ASSERT_EQ(v, 7);
}

TEST(CjkFeaturesTest, LonePixelsAndTheImageBorder) {
  Image64 image(64 * 64, 0);
  image[32 * 64 + 32] = 1;
  EXPECT_EQ(NeighbourMask(image.data(), 32, 32), 0);
  uint8_t dirs[256];
  ComputePDirFeature(image.data(), dirs);
  for (uint8_t v : dirs) EXPECT_EQ(v, 0);
  // A corner pixel with a neighbour to its right only: the outside is paper.
  image.assign(64 * 64, 0);
  image[0] = image[1] = 1;
  EXPECT_EQ(NeighbourMask(image.data(), 0, 0), 1 << 4);
  ComputePDirFeature(image.data(), dirs);
  EXPECT_EQ(dirs[2], 2);  // zone (0, 0): ink to the right of one, to the left of the other
  EXPECT_EQ(dirs[0] + dirs[1] + dirs[3], 0);
  uint8_t mesh[256];
  ComputeMeshFeature(image.data(), mesh);
  EXPECT_EQ(mesh[0], 2);
}

// Turns a 64 x 64 image clockwise by a quarter turn.
Image64 TurnClockwise(const Image64& in) {
  Image64 out(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) out[y * 64 + x] = in[(63 - x) * 64 + y];
  return out;
}

// Every pixel's mask, border and inside, against neighbours looked up one by
// one with the outside as paper, on seeded images of any byte values.
TEST(CjkFeaturesTest, NeighbourMasksOfEveryPixel) {
  std::mt19937 random(64);
  for (int round = 0; round < 4; ++round) {
    Image64 image(64 * 64);
    for (uint8_t& v : image) v = random() % 3 == 0 ? static_cast<uint8_t>(1 + random() % 255) : 0;
    if (round == 3) image.assign(64 * 64, 200);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        uint8_t want = 0;
        int bit = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0) continue;
            const int u = x + dx, v = y + dy;
            if (u >= 0 && v >= 0 && u < 64 && v < 64 && image[v * 64 + u] != 0) want = static_cast<uint8_t>(want | 1 << bit);
            ++bit;
          }
        ASSERT_EQ(NeighbourMask(image.data(), x, y), want) << x << "," << y << " round " << round;
      }
  }
}

// The projection against one product at a time: seeded matrices over the
// whole 16-bit range, the largest sums either way, both shifts.
TEST(CjkFeaturesTest, ProjectionEqualsTheReference) {
  std::mt19937 random(640);
  std::vector<int16_t> matrix(64 * 640);
  std::vector<uint8_t> raw(640);
  std::vector<int32_t> means(64);
  for (int round = 0; round < 6; ++round) {
    for (int16_t& v : matrix) v = static_cast<int16_t>(random() & 0xFFFF);
    for (uint8_t& v : raw) v = static_cast<uint8_t>(random() & 0xFF);
    for (int32_t& v : means) v = static_cast<int32_t>(random() % 200001) - 100000;
    if (round == 2) std::fill(matrix.begin(), matrix.end(), static_cast<int16_t>(-32768));
    if (round == 3) std::fill(matrix.begin(), matrix.end(), static_cast<int16_t>(32767));
    if (round >= 2 && round <= 3) std::fill(raw.begin(), raw.end(), static_cast<uint8_t>(255));
    if (round == 4) std::fill(raw.begin(), raw.end(), static_cast<uint8_t>(0));
    for (const int shift : {0, 7}) {
      int16_t want[64], got[64];
      TransformFeatureReference(matrix.data(), means.data(), shift, raw.data(), want);
      TransformFeature(matrix.data(), means.data(), shift, raw.data(), got);
      for (int k = 0; k < 64; ++k) ASSERT_EQ(got[k], want[k]) << "round " << round << " shift " << shift << " row " << k;
    }
  }
}

TEST(CjkFeaturesTest, TurnMapsGiveTheFeaturesOfTurnedImages) {
  // No symmetry: a thick bar, a diagonal and a box, off centre.
  Image64 image(64 * 64, 0);
  for (int y = 6; y < 58; ++y)
    for (int x = 9; x < 14; ++x) image[y * 64 + x] = 1;
  for (int i = 0; i < 30; ++i) image[(10 + i) * 64 + 20 + i] = image[(10 + i) * 64 + 21 + i] = 1;
  for (int y = 44; y < 60; ++y)
    for (int x = 30; x < 55; ++x) image[y * 64 + x] = (y == 44 || y == 59 || x == 30 || x == 54) ? 1 : 0;
  uint8_t raw[640];
  ComputeRawFeatures(image.data(), raw);
  Image64 turned = image;
  for (int turn = 1; turn <= 3; ++turn) {
    turned = TurnClockwise(turned);
    uint8_t expected[640];
    ComputeRawFeatures(turned.data(), expected);
    int16_t map[640];
    BuildTurnMap(turn, map);
    for (int j = 0; j < 640; ++j) {
      ASSERT_GE(map[j], 0);
      ASSERT_LT(map[j], 640);
      if (j >= 64 && j < 128) continue;  // variations run the other way along reversed sides
      EXPECT_EQ(raw[map[j]], expected[j]) << "turn " << turn << " byte " << j;
    }
  }
}

TEST(CjkFeaturesTest, ProjectionSumsWideAndSaturates) {
  std::vector<int16_t> matrix(64 * 640, 0);
  std::vector<int32_t> means(64, 0);
  uint8_t raw[640];
  std::memset(raw, 255, sizeof raw);
  for (int j = 0; j < 640; ++j) matrix[0 * 640 + j] = 32767;   // beyond 32 bits before the shift
  for (int j = 0; j < 640; ++j) matrix[1 * 640 + j] = -32768;
  matrix[2 * 640 + 5] = 3;  // 3 * 255 >> 7 = 5, less the mean
  means[2] = 2;
  matrix[3 * 640 + 0] = -1;  // -255 >> 7 rounds down: -2
  int16_t out[64];
  TransformFeature(matrix.data(), means.data(), 7, raw, out);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[1], -32768);
  EXPECT_EQ(out[2], 3);
  EXPECT_EQ(out[3], -2);
  EXPECT_EQ(out[4], 0);
}

TEST(CjkFeaturesTest, ContourDirectionsOfABar) {
  Image64 image(64 * 64, 0);
  for (int y = 0; y < 64; ++y)
    for (int x = 10; x < 13; ++x) image[y * 64 + x] = 1;
  uint8_t out[256];
  ComputeContourDirFeature(image.data(), out);
  for (int strip = 0; strip < 8; ++strip) {
    // From the left every row meets the bar's left edge, ink to its right
    // (and above or below it in the first and last row).
    EXPECT_EQ(out[4 * strip + 0] + out[4 * strip + 1] + out[4 * strip + 2] + out[4 * strip + 3], 8);
    EXPECT_EQ(out[4 * strip + 2], strip == 0 || strip == 7 ? 7 : 8);
    // Nothing further right in the left half, nothing in the right half.
    for (int d = 0; d < 4; ++d) {
      EXPECT_EQ(out[128 + 4 * strip + d], 0);
      EXPECT_EQ(out[64 + 4 * strip + d], 0);
      EXPECT_EQ(out[192 + 4 * strip + d], 0);
    }
  }
  // From the top, only the strip of columns 8 to 15 meets ink.
  int top = 0;
  for (int strip = 0; strip < 8; ++strip)
    for (int d = 0; d < 4; ++d) top += (strip == 1 ? 0 : out[32 + 4 * strip + d]);
  EXPECT_EQ(top, 0);
  EXPECT_EQ(out[32 + 4 + 0] + out[32 + 4 + 1] + out[32 + 4 + 2] + out[32 + 4 + 3], 3);
}

}  // namespace
}  // namespace cjkcore
