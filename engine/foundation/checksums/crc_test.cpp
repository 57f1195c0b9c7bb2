/*
 * Checks the sums against the standard CRC-32 check value for the digits 1 to 9, then rebuilds the
 * 48-bit form by hand from two separate sums.
 */
#include "engine/foundation/checksums/crc.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const unsigned char kCheck[] = "123456789";

TEST(Checksums, Crc32IsTheStandardOneAndContinues) {
  EXPECT_EQ(Crc32(0, kCheck, 9), 0xCBF43926u);
  // Feeding 4 bytes, then 5 more with the first sum as start, must equal the one-pass value.
  EXPECT_EQ(Crc32(Crc32(0, kCheck, 4), kCheck + 4, 5), 0xCBF43926u);
  EXPECT_EQ(Crc32(0, kCheck, 0), 0u);
  EXPECT_EQ(Crc32(0, nullptr, 9), 0u);
}

TEST(Checksums, Crc48JoinsTheLow24BitsOfEachHalf) {
  unsigned char out[6];
  Crc48(0, kCheck, 9, out);
  const uint32_t a = Crc32(0, kCheck, 4);
  const uint32_t b = Crc32(0, kCheck + 4, 5);
  const unsigned char want[6] = {static_cast<unsigned char>(a >> 16), static_cast<unsigned char>(a >> 8),
                                 static_cast<unsigned char>(a),       static_cast<unsigned char>(b >> 16),
                                 static_cast<unsigned char>(b >> 8),  static_cast<unsigned char>(b)};
  EXPECT_EQ(memcmp(out, want, 6), 0);
}

}  // namespace
