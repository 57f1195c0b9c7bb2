/*
 * Tests the big-number routines against algebraic identities and machine integers. Values are
 * drawn from generators with fixed seeds, so a failure repeats on the next run. Operand widths
 * leave room for the carry or shift under test, except where the refusal of a too wide value is
 * itself the subject.
 */
#include "engine/services/signature/big_number.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace TVO {
namespace {

SBigNumber Random(std::mt19937& random, int words) {
  uint16_t w[kBigNumberMaxWords];
  for (int i = 0; i < words; ++i) {
    w[i] = static_cast<uint16_t>(random());
  }
  SBigNumber u;
  BigNumberFromWords(u, w, words);
  return u;
}

SBigNumber FromU64(uint64_t value) {
  const uint16_t w[4] = {static_cast<uint16_t>(value), static_cast<uint16_t>(value >> 16),
                         static_cast<uint16_t>(value >> 32), static_cast<uint16_t>(value >> 48)};
  SBigNumber u;
  BigNumberFromWords(u, w, 4);
  return u;
}

// Four words are the most a uint64_t holds; the expectation reports a wider number, whose top
// words the loop would shift out.
uint64_t ToU64(const SBigNumber& u) {
  EXPECT_LE(u.word[0], 4);
  uint64_t value = 0;
  for (int i = u.word[0]; i >= 1; --i) {
    value = value << 16 | u.word[i];
  }
  return value;
}

TEST(BigNumberTest, AdditionSubtractionAndShiftsInvertEachOther) {
  std::mt19937 random(1);
  for (int round = 0; round < 200; ++round) {
    // One to 16 words leaves room in 18 for the carry of the addition and for the extra word of
    // the shift.
    const SBigNumber u = Random(random, 1 + static_cast<int>(random() % 16));
    const SBigNumber v = Random(random, 1 + static_cast<int>(random() % 16));
    SBigNumber sum;
    vlCopy(sum, u);
    vlAdd(sum, v);
    EXPECT_TRUE(vlGreater(sum, u) || vlEqual(sum, u));
    vlSubtract(sum, v);
    EXPECT_TRUE(vlEqual(sum, u));

    const int k = static_cast<int>(random() % 16);
    SBigNumber shifted;
    vlCopy(shifted, u);
    vlShortLshift(shifted, k);
    EXPECT_EQ(vlNumBits(shifted), vlNumBits(u) + k);
    vlShortRshift(shifted, k);
    EXPECT_TRUE(vlEqual(shifted, u));
  }
  SBigNumber zero;
  vlClear(zero);
  EXPECT_EQ(vlNumBits(zero), 0);
  EXPECT_EQ(vlTakeBit(zero, 300), 0);
}

TEST(BigNumberTest, ModularArithmeticAgreesWithMachineIntegers) {
  std::mt19937_64 random(2);
  for (int round = 0; round < 200; ++round) {
    const uint64_t m = (random() >> 34) | 1;  // below 2^30, so products fit 64 bits
    // u has up to 63 bits and can far exceed m, so vlMulMod has to reduce it first; the expected
    // value below does the same before it multiplies.
    const uint64_t u = random() >> 1;
    const uint64_t v = random() >> 34;
    SBigNumber r = FromU64(u);
    vlRemainder(r, FromU64(m));
    EXPECT_EQ(ToU64(r), u % m);
    SBigNumber product;
    vlMulMod(product, FromU64(u), FromU64(v), FromU64(m));
    EXPECT_EQ(ToU64(product), (u % m) * v % m);
  }
}

TEST(BigNumberTest, WideMultiplicationModuloIsDistributive) {
  std::mt19937 random(3);
  for (int round = 0; round < 20; ++round) {
    const SBigNumber m = Random(random, 16);
    const SBigNumber u = Random(random, 15);
    const SBigNumber v = Random(random, 15);
    const SBigNumber w = Random(random, 15);
    SBigNumber v_plus_w;
    vlCopy(v_plus_w, v);
    // The sum can take 241 bits, and its product with u can exceed the 18 words a number holds, so
    // the reduction has to happen along the way.
    vlAdd(v_plus_w, w);
    SBigNumber left, uv, uw;
    vlMulMod(left, u, v_plus_w, m);
    vlMulMod(uv, v, u, m);  // operands commuted on purpose
    vlMulMod(uw, u, w, m);
    vlAdd(uv, uw);
    // Both products are below m, but their sum may not be.
    vlRemainder(uv, m);
    EXPECT_TRUE(vlEqual(left, uv));
  }
}

TEST(BigNumberTest, ShortMultiplyRefusesAFullOperand) {
  std::mt19937 random(4);
  const SBigNumber u = Random(random, 18);
  SBigNumber result;
  vlShortSet(result, 5);
  testing::internal::CaptureStdout();
  EXPECT_EQ(vlShortMultiply(result, u, 3), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: not enough room for multiplication\n");
  EXPECT_EQ(ToU64(result), 5u);

  // 48 bits times 16 bits stays within 64, so the machine product is exact.
  const SBigNumber small = FromU64(0xFFFFFFFFFFFFull);
  ASSERT_EQ(vlShortMultiply(result, small, 0xFFFF), 0);
  EXPECT_EQ(ToU64(result), 0xFFFFFFFFFFFFull * 0xFFFF);
}

TEST(BigNumberTest, HexAndByteFormsRoundTrip) {
  std::mt19937 random(5);
  // 16 words are 32 bytes or 64 hexadecimal digits, the widths used below.
  const SBigNumber u = Random(random, 16);
  const std::string hex = BigNumberToHex(u, 64);
  SBigNumber back;
  ASSERT_TRUE(BigNumberFromHex(back, hex, 64));
  EXPECT_TRUE(vlEqual(back, u));

  uint8_t bytes[32];
  BigNumberToBytesLE(u, bytes, sizeof(bytes));
  ASSERT_TRUE(BigNumberFromBytesLE(back, bytes, sizeof(bytes)));
  EXPECT_TRUE(vlEqual(back, u));
  EXPECT_EQ(bytes[0], u.word[1] & 0xFF);

  ASSERT_TRUE(BigNumberFromHex(back, "00000AbC", 8));
  EXPECT_EQ(ToU64(back), 0xABCu);
  for (const char* bad : {"", "12g4", "12 4", "123456789"}) {
    EXPECT_FALSE(BigNumberFromHex(back, bad, 8)) << bad;
  }
  // The one nonzero byte has index 36, which falls in word 36 / 2 + 1 = 19, one past the last.
  const uint8_t too_wide[37] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_FALSE(BigNumberFromBytesLE(back, too_wide, sizeof(too_wide)));
}

}  // namespace
}  // namespace TVO
