/*
 * Checks the Square cipher from its parts up to the chained mode. Theta and the first key schedule
 * step are compared with rows worked out by hand, while the block and buffer round trips use
 * pseudo-random data from fixed seeds, so each run sees the same bytes. A round trip cannot reveal
 * a mistake that both directions share, so the last test rebuilds the chaining and stealing from
 * single-block calls and compares the bytes.
 */
#include "engine/services/signature/square_cts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace TVO {
namespace {

std::vector<uint8_t> RandomBytes(std::mt19937& random, size_t length) {
  std::vector<uint8_t> bytes(length);
  for (uint8_t& b : bytes) {
    b = static_cast<uint8_t>(random());
  }
  return bytes;
}

// Packs a0 into the lowest byte, matching how the cipher loads a row from memory.
uint32_t Row(uint8_t a0, uint8_t a1, uint8_t a2, uint8_t a3) {
  return static_cast<uint32_t>(a0) | static_cast<uint32_t>(a1) << 8 | static_cast<uint32_t>(a2) << 16 |
         static_cast<uint32_t>(a3) << 24;
}

TEST(SquareTest, ThetaMultipliesEachRowByTheCirculant) {
  // b_j = sum of a_k * G[k][j]: a unit in position k gives row k of G.
  uint32_t rows[4] = {Row(1, 0, 0, 0), Row(0, 1, 0, 0), Row(0, 0, 1, 0), Row(0, 0, 0, 1)};
  squareTransform(rows);
  EXPECT_EQ(rows[0], Row(2, 1, 1, 3));
  // With only a_1 = 1, b_j is c[(j - 1) mod 4]; for c = (2, 1, 1, 3) that gives c3, c0, c1, c2 =
  // (3, 2, 1, 1).
  EXPECT_EQ(rows[1], Row(3, 2, 1, 1));
  EXPECT_EQ(rows[2], Row(1, 3, 2, 1));
  EXPECT_EQ(rows[3], Row(1, 1, 3, 2));
  // 0x80 * 2 wraps around the field polynomial to 0xF5.
  uint32_t wrap[4] = {Row(0x80, 0, 0, 0), 0, 0, 0};
  squareTransform(wrap);
  EXPECT_EQ(wrap[0] & 0xFF, 0xF5u);
}

TEST(SquareTest, KeyScheduleRotatesTheLastRowAndAddsTheRoundConstant) {
  uint8_t key[16] = {};
  key[12] = 1, key[13] = 2, key[14] = 3, key[15] = 4;
  SquareRoundKeys keys;
  squareExpandKey(key, keys);
  // k0' = k0 ^ (2, 3, 4, 1) ^ (1, 0, 0, 0); each next row adds the one before.
  EXPECT_EQ(keys[1][0], Row(3, 3, 4, 1));
  EXPECT_EQ(keys[1][1], Row(3, 3, 4, 1));
  EXPECT_EQ(keys[1][2], Row(3, 3, 4, 1));
  // The last key row is the only nonzero one, so it alone differs from the repeated value: (1, 2,
  // 3, 4) ^ (3, 3, 4, 1) = (2, 1, 7, 5).
  EXPECT_EQ(keys[1][3], Row(1 ^ 3, 2 ^ 3, 3 ^ 4, 4 ^ 1));
}

TEST(SquareTest, DecryptionInvertsEncryption) {
  std::mt19937 random(21);
  for (int round = 0; round < 50; ++round) {
    const std::vector<uint8_t> key = RandomBytes(random, 16);
    const std::vector<uint8_t> plain = RandomBytes(random, 16);
    SquareRoundKeys encryption, decryption;
    squareGenerateRoundKeys(key.data(), encryption, decryption);
    uint8_t block[16];
    std::memcpy(block, plain.data(), 16);
    squareEncrypt(block, encryption);
    // Without this, a cipher that left the block unchanged in both directions would pass.
    EXPECT_NE(std::memcmp(block, plain.data(), 16), 0);
    squareDecrypt(block, decryption);
    EXPECT_EQ(std::memcmp(block, plain.data(), 16), 0);
  }
}

TEST(SquareCtsTest, RoundTripsEveryLength) {
  std::mt19937 random(22);
  const std::vector<uint8_t> key = RandomBytes(random, 16);
  const uint8_t iv[16] = {};
  // 16 and 32 have no tail, 17 and 31 steal from the first block, and the others chain whole
  // blocks before stealing. For 100, decryption chains five blocks and leaves 20 bytes, a whole
  // block plus a tail of 4.
  for (size_t length : {16u, 17u, 31u, 32u, 33u, 47u, 100u}) {
    const std::vector<uint8_t> plain = RandomBytes(random, length);
    std::vector<uint8_t> buffer = plain;
    squareCtsContext context;
    squareCtsInit(context, key.data());
    squareCtsSetIV(context, iv);
    squareCtsEncrypt(context, buffer.data(), buffer.size());
    EXPECT_NE(buffer, plain);
    // Encryption leaves its last cipher block in the mask, so the chaining must restart from the
    // same initial value before decrypting.
    squareCtsInit(context, key.data());
    squareCtsSetIV(context, iv);
    squareCtsDecrypt(context, buffer.data(), buffer.size());
    EXPECT_EQ(buffer, plain) << "length " << length;
    squareCtsFinal(context);
  }
}

TEST(SquareCtsTest, ShortTailStealsFromTheLastWholeBlock) {
  std::mt19937 random(23);
  const std::vector<uint8_t> key = RandomBytes(random, 16);
  const std::vector<uint8_t> plain = RandomBytes(random, 17);
  SquareRoundKeys encryption, decryption;
  squareGenerateRoundKeys(key.data(), encryption, decryption);
  // The chaining block starts as the encryption of the (zero) initial value.
  uint8_t chain[16] = {};
  squareEncrypt(chain, encryption);
  uint8_t b[16];  // the first block, chained as usual
  for (int i = 0; i < 16; ++i) {
    b[i] = static_cast<uint8_t>(plain[i] ^ chain[i]);
  }
  squareEncrypt(b, encryption);

  std::vector<uint8_t> buffer = plain;
  squareCtsContext context;
  squareCtsInit(context, key.data());
  squareCtsSetIV(context, nullptr);
  squareCtsEncrypt(context, buffer.data(), buffer.size());
  EXPECT_EQ(buffer[16], b[0]);
  // The whole block is E(B with its first byte xored with the tail byte).
  uint8_t x[16];
  std::memcpy(x, b, 16);
  x[0] ^= plain[16];
  squareEncrypt(x, encryption);
  EXPECT_EQ(std::memcmp(buffer.data(), x, 16), 0);

  // Exactly one block is one chained block.
  std::vector<uint8_t> one(plain.begin(), plain.begin() + 16);
  // A null iv encrypts whatever the mask holds, so the context must be cleared first or the
  // previous message would chain into this one.
  squareCtsInit(context, key.data());
  squareCtsSetIV(context, nullptr);
  squareCtsEncrypt(context, one.data(), one.size());
  EXPECT_EQ(std::memcmp(one.data(), b, 16), 0);
  squareCtsFinal(context);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&context);
  EXPECT_TRUE(std::all_of(bytes, bytes + sizeof(context), [](uint8_t v) { return v == 0; }));
}

}  // namespace
}  // namespace TVO
