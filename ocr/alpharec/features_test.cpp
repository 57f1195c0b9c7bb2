#include "ocr/alpharec/features.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> Normalize(int32_t w, int32_t h, const std::vector<uint8_t>& image) {
  std::vector<uint8_t> norm(kNormSize * kNormSize, 7);
  EXPECT_EQ(Normalization_grr(w, h, image.data(), norm.data()), 1);
  return norm;
}

TEST(AlpharecNormalization, OnePixelFillsOrEmptiesTheWholeImage) {
  EXPECT_EQ(Normalize(1, 1, {0}), std::vector<uint8_t>(4096, 1));
  EXPECT_EQ(Normalize(1, 1, {255}), std::vector<uint8_t>(4096, 0));
}

TEST(AlpharecNormalization, SamplesTheNearestPixelAndTurnsRowsTopDown) {
  // 4 x 2 image, stored bottom row first: ink only in the bottom row's left half.
  const std::vector<uint8_t> image{0, 0, 255, 255, 255, 255, 255, 255};
  const std::vector<uint8_t> norm = Normalize(4, 2, image);
  // Input row r(i) = (4i + 128) >> 8 is 0 for i < 32, which become the lower
  // half of the top-down result; column c(j) = (12j + 128) >> 8.
  for (int32_t row = 0; row < 64; ++row) {
    for (int32_t col = 0; col < 64; ++col) {
      const int32_t c = (3 * col * 4 + 128) >> 8;
      const bool ink = row >= 32 && c < 2;
      ASSERT_EQ(norm[static_cast<size_t>(row * 64 + col)], ink ? 1 : 0) << row << "," << col;
    }
  }
  int32_t ok = 1;
  EXPECT_EQ(LinearNorm1_grr(64, 64, 0, 5, image.data(), std::vector<uint8_t>(4096).data(), ok), nullptr);
  EXPECT_EQ(ok, 0);
}

TEST(AlpharecNormalization, FollowsItsDefinitionOnEveryWidth) {
  // Widths on both sides of 64 and 128, where the row sampling changes how
  // it reads a row; random ink with bytes other than 0 standing for paper.
  std::mt19937 rng(9);
  for (const int32_t w : {1, 2, 17, 63, 64, 65, 100, 127, 128, 129, 200}) {
    for (const int32_t h : {1, 5, 64, 97}) {
      std::vector<uint8_t> image(static_cast<size_t>(w * h));
      for (uint8_t& p : image) p = rng() % 3 == 0 ? 0 : static_cast<uint8_t>(1 + rng() % 255);
      const std::vector<uint8_t> norm = Normalize(w, h, image);
      for (int32_t i = 0; i < 64; ++i) {
        const int32_t r = ((h - 1) * i * 256 / 64 + 128) >> 8;
        for (int32_t j = 0; j < 64; ++j) {
          const int32_t c = ((w - 1) * j * 256 / 64 + 128) >> 8;
          const uint8_t expected = image[static_cast<size_t>(r * w + c)] == 0 ? 1 : 0;
          ASSERT_EQ(norm[static_cast<size_t>((63 - i) * 64 + j)], expected) << w << "x" << h << " " << i << "," << j;
        }
      }
    }
  }
}

TEST(AlpharecFeatures, AspectByteFollowsHeightOverWidth) {
  struct Case {
    int32_t w, h;
    uint8_t expected;
  };
  const Case cases[] = {{10, 30, 160}, {30, 10, 96}, {1, 100, 255}, {100, 1, 1}, {7, 7, 128}, {3, 4, 133}};
  for (const Case& c : cases) EXPECT_EQ(HeightWidthRatio_grr(c.w, c.h), c.expected) << c.w << "x" << c.h;
}

TEST(AlpharecFeatures, KirschTableFollowsTheCompassOperator) {
  for (uint8_t v : g_Kirsch_grr) EXPECT_LE(v, 15);
  for (int d = 0; d < 4; ++d) {
    EXPECT_EQ(g_Kirsch_grr[d * 256 + 0], 0);
    EXPECT_EQ(g_Kirsch_grr[d * 256 + 255], 0);
  }
  EXPECT_EQ(g_Kirsch_grr[0 * 256 + 0x07], 15);  // the row above: north
  EXPECT_EQ(g_Kirsch_grr[1 * 256 + 0x07], 1);   // E and W: one near neighbour, two far
  EXPECT_EQ(g_Kirsch_grr[0 * 256 + 0x02], 5);   // N alone
  EXPECT_EQ(g_Kirsch_grr[1 * 256 + 0x02], 3);   // N is far from E and W
  EXPECT_EQ(g_Kirsch_grr[2 * 256 + 0x04], 5);   // NE alone, north-east pair
  EXPECT_EQ(g_Kirsch_grr[3 * 256 + 0x01], 5);   // NW alone, south-east pair
}

TEST(AlpharecFeatures, PeripheryBandsFollowTheirDefinitionOnRandomProfiles) {
  // Random profiles (0 to 64, as a profile's distances are) over the usual
  // eight bands of eight and over four bands of uneven widths, with and
  // without the rise and fall bytes: each byte against its definition.
  const int32_t eightStarts[8] = {0, 8, 16, 24, 32, 40, 48, 56}, eightEnds[8] = {7, 15, 23, 31, 39, 47, 55, 63};
  const int32_t fourStarts[4] = {0, 5, 30, 31}, fourEnds[4] = {4, 29, 30, 63};
  std::mt19937 rng(13);
  for (int trial = 0; trial < 60; ++trial) {
    int32_t profile[64];
    for (int32_t& p : profile) p = static_cast<int32_t>(rng() % (trial % 3 == 0 ? 4 : 65));
    int32_t sm[64];
    sm[0] = (profile[0] + profile[1]) >> 1;
    for (int32_t k = 1; k < 63; ++k) sm[k] = (profile[k - 1] >> 2) + (profile[k] >> 1) + (profile[k + 1] >> 2);
    sm[63] = (profile[62] + profile[63]) >> 1;
    for (const bool eight : {true, false}) {
      const int32_t bands = eight ? 8 : 4;
      const int32_t* starts = eight ? eightStarts : fourStarts;
      const int32_t* ends = eight ? eightEnds : fourEnds;
      for (const int32_t increments : {0, 1}) {
        const int32_t slot = trial % 4;
        std::vector<uint8_t> out(12 * 8, 0xEE);
        PeripheryFeatureOfOneSide_grr(out.data(), profile, slot, starts, ends, bands, increments);
        for (int32_t z = 0; z < bands; ++z) {
          int32_t sum = 0, up = 0, down = 0;
          for (int32_t k = starts[z]; k <= ends[z]; ++k) {
            sum += sm[k];
            if (k > starts[z]) {
              up += std::max(sm[k] - sm[k - 1], 0);
              down += std::max(sm[k - 1] - sm[k], 0);
            }
          }
          const auto at = [&](int32_t block) { return out[static_cast<size_t>(block * bands + slot * bands + z)]; };
          ASSERT_EQ(at(0), std::min(sum, 255)) << trial << " " << eight << " " << z;
          if (increments != 0) {
            ASSERT_EQ(at(4), std::min(up, 255)) << trial << " " << eight << " " << z;
            ASSERT_EQ(at(8), std::min(down, 255)) << trial << " " << eight << " " << z;
          } else {
            ASSERT_EQ(at(4), (sm[ends[z]] - sm[starts[z]] + 128) & 0xFF) << trial << " " << eight << " " << z;
          }
        }
      }
    }
  }
}

TEST(AlpharecFeatures, PeripheryZonesAndEdgesOfAFullSquare) {
  // Ink in rows and columns 40 to 63: the bottom-right quarter-ish square.
  std::vector<uint8_t> norm(4096, 0);
  for (int32_t r = 40; r < 64; ++r) {
    for (int32_t c = 40; c < 64; ++c) norm[static_cast<size_t>(r * 64 + c)] = 1;
  }
  uint8_t f[kFeatureCount];
  EXPECT_EQ(ExtracFeatures_grr(norm.data(), 10, 30, f), 160);
  EXPECT_EQ(f[384], 160);
  // Left profile: rows without ink in the first 32 columns give 32; eight of
  // them sum to 256, capped at 255. Top band 0 (rows 0-7) has no ink at all.
  EXPECT_EQ(f[0], 255);
  EXPECT_EQ(f[32], 128);  // flat profile: slope byte 128
  // Right profile of rows 40-63 is 0 (ink in column 63); band 7 sums 0.
  EXPECT_EQ(f[16 + 7], 0);
  // Zone counts: zone (7, 7) is full, zone (5, 5) holds rows and columns 40-47.
  EXPECT_EQ(f[64 + 8 * 7 + 7], 64);
  EXPECT_EQ(f[64 + 8 * 5 + 5], 64);
  EXPECT_EQ(f[64 + 8 * 4 + 4], 0);
  EXPECT_EQ(f[64 + 8 * 5 + 4], 0);
  // Inside the square no edge; outside pixels of the border zones count as
  // paper, so the full corner zone (7, 7) shows edges along the image border.
  for (int d = 0; d < 4; ++d) EXPECT_EQ(f[128 + 32 * 6 + 4 * 6 + d], 0) << d;
  EXPECT_GT(f[128 + 32 * 7 + 4 * 7 + 0], 0);
  EXPECT_EQ(f[128 + 32 * 1 + 4 * 1 + 0], 0);
}

TEST(AlpharecFeatures, ZoneAndEdgeBytesFollowTheirDefinitionsOnRandomImages) {
  std::mt19937 rng(3);
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<uint8_t> norm(4096);
    const uint32_t density = 1 + rng() % 6;
    for (uint8_t& p : norm) p = rng() % 8 < density ? 1 : 0;
    uint8_t f[kFeatureCount];
    ExtracFeatures_grr(norm.data(), 20, 30, f);
    for (int32_t i = 0; i < 8; ++i) {
      for (int32_t j = 0; j < 8; ++j) {
        int32_t ink = 0, sums[4] = {0, 0, 0, 0};
        for (int32_t r = 8 * i; r < 8 * i + 8; ++r) {
          for (int32_t c = 8 * j; c < 8 * j + 8; ++c) {
            ink += norm[static_cast<size_t>(r * 64 + c)];
            int32_t pattern = 0, bit = 0;
            for (int32_t dr = -1; dr <= 1; ++dr) {
              for (int32_t dc = -1; dc <= 1; ++dc) {
                if (dr == 0 && dc == 0) continue;
                const int32_t rr = r + dr, cc = c + dc;
                if (rr >= 0 && rr < 64 && cc >= 0 && cc < 64 && norm[static_cast<size_t>(rr * 64 + cc)] != 0) {
                  pattern |= 1 << bit;
                }
                ++bit;
              }
            }
            for (int d = 0; d < 4; ++d) sums[d] += g_Kirsch_grr[static_cast<size_t>(d * 256 + pattern)];
          }
        }
        ASSERT_EQ(f[64 + 8 * i + j], ink);
        uint8_t zone[4];
        FeatureEachZoneBorder_grr(norm.data(), zone, i, j);
        for (int d = 0; d < 4; ++d) {
          ASSERT_EQ(f[128 + 32 * i + 4 * j + d], sums[d] * 255 / 960) << i << j << d;
          ASSERT_EQ(zone[d], f[128 + 32 * i + 4 * j + d]);
        }
        if (i > 0 && j > 0 && i < 7 && j < 7) {
          FeatureEachZone_grr(norm.data(), zone, i, j);
          for (int d = 0; d < 4; ++d) ASSERT_EQ(zone[d], f[128 + 32 * i + 4 * j + d]);
        }
      }
    }
  }
}

TEST(AlpharecFeatures, ProfilesFollowTheirDefinitionOnRandomImages) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 40; ++trial) {
    // Sparse and dense images, with bytes other than 1 standing for ink.
    std::vector<uint8_t> norm(4096);
    const uint32_t density = 1 + rng() % 40;
    for (uint8_t& p : norm) p = rng() % 400 < density ? static_cast<uint8_t>(1 + rng() % 255) : 0;
    const int32_t limit = static_cast<int32_t>(rng() % 70) - 3;
    const int32_t clamped = std::clamp(limit, 0, 64);
    for (int32_t direction = 0; direction < 4; ++direction) {
      int32_t profile[64];
      GetProfile_grr(profile, norm.data(), limit, direction);
      for (int32_t k = 0; k < 64; ++k) {
        int32_t expected = clamped;
        for (int32_t d = 0; d < clamped; ++d) {
          const int32_t row = direction == 0 || direction == 1 ? k : (direction == 2 ? d : 63 - d);
          const int32_t col = direction == 0 ? d : (direction == 1 ? 63 - d : k);
          if (norm[static_cast<size_t>(row * 64 + col)] != 0) {
            expected = d;
            break;
          }
        }
        ASSERT_EQ(profile[k], expected) << "direction " << direction << " index " << k << " limit " << limit;
      }
    }
  }
}

TEST(AlpharecFeatures, ProfileStopsAtTheLimit) {
  std::vector<uint8_t> norm(4096, 0);
  norm[5 * 64 + 40] = 1;  // row 5, column 40: beyond the first 32 columns
  norm[6 * 64 + 31] = 1;
  int32_t profile[64];
  GetProfile_grr(profile, norm.data(), 32, 0);
  EXPECT_EQ(profile[5], 32);
  EXPECT_EQ(profile[6], 31);
  GetProfile_grr(profile, norm.data(), 32, 1);
  EXPECT_EQ(profile[5], 23);
  GetProfile_grr(profile, norm.data(), 32, 2);
  EXPECT_EQ(profile[31], 6);
  GetProfile_grr(profile, norm.data(), 32, 3);
  EXPECT_EQ(profile[40], 32);
}

}  // namespace
