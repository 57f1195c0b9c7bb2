#include "engine/services/signature/square_cts.h"

#include "platform/files/byte_order.h"
#include "engine/services/signature/secure_wipe.h"
#include "engine/services/signature/signature_check.h"

#include <array>
#include <cstring>

namespace TVO {

namespace {

constexpr const char* kCipherModule = "sqcts";

// gamma, the cipher's S-box.
constexpr uint8_t kSbox[256] = {
    0xB1, 0xCE, 0xC3, 0x95, 0x5A, 0xAD, 0xE7, 0x02, 0x4D, 0x44, 0xFB, 0x91, 0x0C, 0x87, 0xA1, 0x50,
    0xCB, 0x67, 0x54, 0xDD, 0x46, 0x8F, 0xE1, 0x4E, 0xF0, 0xFD, 0xFC, 0xEB, 0xF9, 0xC4, 0x1A, 0x6E,
    0x5E, 0xF5, 0xCC, 0x8D, 0x1C, 0x56, 0x43, 0xFE, 0x07, 0x61, 0xF8, 0x75, 0x59, 0xFF, 0x03, 0x22,
    0x8A, 0xD1, 0x13, 0xEE, 0x88, 0x00, 0x0E, 0x34, 0x15, 0x80, 0x94, 0xE3, 0xED, 0xB5, 0x53, 0x23,
    0x4B, 0x47, 0x17, 0xA7, 0x90, 0x35, 0xAB, 0xD8, 0xB8, 0xDF, 0x4F, 0x57, 0x9A, 0x92, 0xDB, 0x1B,
    0x3C, 0xC8, 0x99, 0x04, 0x8E, 0xE0, 0xD7, 0x7D, 0x85, 0xBB, 0x40, 0x2C, 0x3A, 0x45, 0xF1, 0x42,
    0x65, 0x20, 0x41, 0x18, 0x72, 0x25, 0x93, 0x70, 0x36, 0x05, 0xF2, 0x0B, 0xA3, 0x79, 0xEC, 0x08,
    0x27, 0x31, 0x32, 0xB6, 0x7C, 0xB0, 0x0A, 0x73, 0x5B, 0x7B, 0xB7, 0x81, 0xD2, 0x0D, 0x6A, 0x26,
    0x9E, 0x58, 0x9C, 0x83, 0x74, 0xB3, 0xAC, 0x30, 0x7A, 0x69, 0x77, 0x0F, 0xAE, 0x21, 0xDE, 0xD0,
    0x2E, 0x97, 0x10, 0xA4, 0x98, 0xA8, 0xD4, 0x68, 0x2D, 0x62, 0x29, 0x6D, 0x16, 0x49, 0x76, 0xC7,
    0xE8, 0xC1, 0x96, 0x37, 0xE5, 0xCA, 0xF4, 0xE9, 0x63, 0x12, 0xC2, 0xA6, 0x14, 0xBC, 0xD3, 0x28,
    0xAF, 0x2F, 0xE6, 0x24, 0x52, 0xC6, 0xA0, 0x09, 0xBD, 0x8C, 0xCF, 0x5D, 0x11, 0x5F, 0x01, 0xC5,
    0x9F, 0x3D, 0xA2, 0x9B, 0xC9, 0x3B, 0xBE, 0x51, 0x19, 0x1F, 0x3F, 0x5C, 0xB2, 0xEF, 0x4A, 0xCD,
    0xBF, 0xBA, 0x6F, 0x64, 0xD9, 0xF3, 0x3E, 0xB4, 0xAA, 0xDC, 0xD5, 0x06, 0xC0, 0x7E, 0xF6, 0x66,
    0x6C, 0x84, 0x71, 0x38, 0xB9, 0x1D, 0x7F, 0x9D, 0x48, 0x8B, 0x2A, 0xDA, 0xA5, 0x33, 0x82, 0x39,
    0xD6, 0x78, 0x86, 0xFA, 0xE4, 0x2B, 0xA9, 0x1E, 0x89, 0x60, 0x6B, 0xEA, 0x55, 0x4C, 0xF7, 0xE2,
};

// GF(2^8) modulo x^8 + x^7 + x^6 + x^5 + x^4 + x^2 + 1.
constexpr uint8_t Mul(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  while (b != 0) {
    if (b & 1) {
      product = static_cast<uint8_t>(product ^ a);
    }
    const bool carry = (a & 0x80) != 0;
    a = static_cast<uint8_t>(a << 1);
    if (carry) {
      a = static_cast<uint8_t>(a ^ 0xF5);
    }
    b = static_cast<uint8_t>(b >> 1);
  }
  return product;
}

using Circulant = std::array<uint8_t, 4>;

// theta multiplies each row by the circulant whose first row is c, which is
// the product c(x) * a(x) modulo x^4 - 1.
constexpr Circulant kTheta = {2, 1, 1, 3};

constexpr Circulant MulCirculant(const Circulant& a, const Circulant& b) {
  Circulant r{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r[(i + j) & 3] = static_cast<uint8_t>(r[(i + j) & 3] ^ Mul(a[i], b[j]));
    }
  }
  return r;
}

// The units of GF(2^8)[x] / (x^4 - 1) = GF(2^8)[x] / (x + 1)^4 form a group of
// order 255 * 256^3, so the inverse of c is c raised to that order minus one.
constexpr Circulant InvertCirculant(const Circulant& c) {
  uint64_t exponent = 255ull * 256 * 256 * 256 - 1;
  Circulant result = {1, 0, 0, 0};
  Circulant base = c;
  while (exponent != 0) {
    if (exponent & 1) {
      result = MulCirculant(result, base);
    }
    base = MulCirculant(base, base);
    exponent >>= 1;
  }
  return result;
}

constexpr Circulant kThetaInverse = InvertCirculant(kTheta);
static_assert(MulCirculant(kTheta, kThetaInverse) == Circulant{1, 0, 0, 0});

struct Tables {
  uint8_t inverse_sbox[256];
  // theta[k][a] = a * c_k, one table per coefficient of the circulant.
  uint8_t theta[4][256];
  uint8_t theta_inverse[4][256];
};

constexpr Tables MakeTables() {
  Tables t{};
  for (int i = 0; i < 256; ++i) {
    t.inverse_sbox[kSbox[i]] = static_cast<uint8_t>(i);
    for (int k = 0; k < 4; ++k) {
      t.theta[k][i] = Mul(static_cast<uint8_t>(i), kTheta[k]);
      t.theta_inverse[k][i] = Mul(static_cast<uint8_t>(i), kThetaInverse[k]);
    }
  }
  return t;
}

constexpr Tables kTables = MakeTables();

// b_j = sum over k of a_k * c[(j - k) mod 4], for every row.
void Theta(uint32_t rows[4], const uint8_t (&table)[4][256]) {
  for (int r = 0; r < 4; ++r) {
    uint8_t a[4];
    for (int k = 0; k < 4; ++k) {
      a[k] = static_cast<uint8_t>(rows[r] >> (8 * k));
    }
    uint32_t out = 0;
    for (int j = 0; j < 4; ++j) {
      uint8_t b = 0;
      for (int k = 0; k < 4; ++k) {
        b = static_cast<uint8_t>(b ^ table[(j - k) & 3][a[k]]);
      }
      out |= static_cast<uint32_t>(b) << (8 * j);
    }
    rows[r] = out;
  }
}

// gamma (or its inverse) on every byte, then pi, the transposition of the
// 4 x 4 byte array; the two commute, so one pass does both.
void GammaPi(uint32_t rows[4], const uint8_t* sbox) {
  uint32_t out[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const uint8_t byte = sbox[static_cast<uint8_t>(rows[i] >> (8 * j))];
      out[j] |= static_cast<uint32_t>(byte) << (8 * i);
    }
  }
  std::memcpy(rows, out, sizeof(out));
}

void AddKey(uint32_t rows[4], const uint32_t key[4]) {
  for (int i = 0; i < 4; ++i) {
    rows[i] ^= key[i];
  }
}

void LoadBlock(uint32_t rows[4], const uint8_t block[16]) {
  for (int i = 0; i < 4; ++i) {
    rows[i] = GetLeU32(block + 4 * i);
  }
}

void StoreBlock(uint8_t block[16], const uint32_t rows[4]) {
  for (int i = 0; i < 4; ++i) {
    PutLeU32(block + 4 * i, rows[i]);
  }
}

// Both directions share one shape: an initial linear step and key addition,
// then eight rounds of theta, gamma, pi and key addition. Decryption runs it
// with theta inverse, the inverse S-box and the theta-transformed keys.
void Crypt(uint8_t block[16], const SquareRoundKeys keys, const uint8_t (&first)[4][256],
           const uint8_t (&round)[4][256], const uint8_t* sbox) {
  uint32_t rows[4];
  LoadBlock(rows, block);
  Theta(rows, first);
  AddKey(rows, keys[0]);
  for (int t = 1; t <= kSquareRounds; ++t) {
    Theta(rows, round);
    GammaPi(rows, sbox);
    AddKey(rows, keys[t]);
  }
  StoreBlock(block, rows);
  SecureWipe(rows);
}

void XorBlock(uint8_t* target, const uint8_t* source, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    target[i] ^= source[i];
  }
}

}  // namespace

void squareTransform(uint32_t rows[4]) { Theta(rows, kTables.theta); }

void squareExpandKey(const uint8_t key[16], SquareRoundKeys roundKeys_e) {
  LoadBlock(roundKeys_e[0], key);
  for (int t = 1; t <= kSquareRounds; ++t) {
    const uint32_t* previous = roundKeys_e[t - 1];
    uint32_t* next = roundKeys_e[t];
    // The row (a0, a1, a2, a3) of the last key word rotates one byte left to
    // (a1, a2, a3, a0); the round constant 2^(t-1) goes into its byte a0.
    const uint32_t rotated = (previous[3] >> 8) | (previous[3] << 24);
    next[0] = previous[0] ^ rotated ^ (1u << (t - 1));
    next[1] = previous[1] ^ next[0];
    next[2] = previous[2] ^ next[1];
    next[3] = previous[3] ^ next[2];
  }
}

void squareGenerateRoundKeys(const uint8_t key[16], SquareRoundKeys roundKeys_e,
                             SquareRoundKeys roundKeys_d) {
  squareExpandKey(key, roundKeys_e);
  for (int t = 0; t <= kSquareRounds; ++t) {
    std::memcpy(roundKeys_d[t], roundKeys_e[kSquareRounds - t], sizeof(roundKeys_d[t]));
    squareTransform(roundKeys_d[t]);
  }
}

void squareEncrypt(uint8_t block[16], const SquareRoundKeys roundKeys_e) {
  Crypt(block, roundKeys_e, kTables.theta_inverse, kTables.theta, kSbox);
}

void squareDecrypt(uint8_t block[16], const SquareRoundKeys roundKeys_d) {
  Crypt(block, roundKeys_d, kTables.theta, kTables.theta_inverse, kTables.inverse_sbox);
}

void squareCtsInit(squareCtsContext& context, const uint8_t key[16]) {
  TVO_SIG_CHECK(kCipherModule, key != nullptr);
  SecureWipe(context);
  squareGenerateRoundKeys(key, context.roundKeys_e, context.roundKeys_d);
}

void squareCtsSetIV(squareCtsContext& context, const uint8_t* iv) {
  if (iv != nullptr) {
    std::memcpy(context.mask, iv, kSquareBlockSize);
  }
  squareEncrypt(context.mask, context.roundKeys_e);
}

void squareCtsEncrypt(squareCtsContext& context, uint8_t* buffer, size_t length) {
  TVO_SIG_CHECK(kCipherModule, buffer != nullptr && length >= kSquareBlockSize);
  uint8_t* block = buffer;
  while (length >= kSquareBlockSize) {
    XorBlock(block, context.mask, kSquareBlockSize);
    squareEncrypt(block, context.roundKeys_e);
    std::memcpy(context.mask, block, kSquareBlockSize);
    block += kSquareBlockSize;
    length -= kSquareBlockSize;
  }
  if (length > 0) {
    // Ciphertext stealing: the short tail is xored into the last whole output
    // block, which is encrypted again in its place; the tail positions get
    // the first bytes of that last whole block.
    uint8_t* last = block - kSquareBlockSize;
    uint8_t x[kSquareBlockSize];
    std::memcpy(x, context.mask, kSquareBlockSize);
    XorBlock(x, block, length);
    std::memcpy(block, last, length);
    squareEncrypt(x, context.roundKeys_e);
    std::memcpy(last, x, kSquareBlockSize);
    std::memcpy(context.mask, x, kSquareBlockSize);
    SecureWipe(x);
  }
}

void squareCtsDecrypt(squareCtsContext& context, uint8_t* buffer, size_t length) {
  TVO_SIG_CHECK(kCipherModule, buffer != nullptr && length >= kSquareBlockSize);
  uint8_t* block = buffer;
  uint8_t cipher[kSquareBlockSize];
  while (length >= 2 * kSquareBlockSize || length == kSquareBlockSize) {
    std::memcpy(cipher, block, kSquareBlockSize);
    squareDecrypt(block, context.roundKeys_d);
    XorBlock(block, context.mask, kSquareBlockSize);
    std::memcpy(context.mask, cipher, kSquareBlockSize);
    block += kSquareBlockSize;
    length -= kSquareBlockSize;
  }
  if (length > 0) {
    const size_t tail = length - kSquareBlockSize;
    uint8_t* stolen = block + kSquareBlockSize;
    // X = the last whole block decrypted without chaining: the previous
    // output block B with its first bytes xored with the plaintext tail.
    uint8_t x[kSquareBlockSize];
    std::memcpy(x, block, kSquareBlockSize);
    squareDecrypt(x, context.roundKeys_d);
    for (size_t i = 0; i < tail; ++i) {
      const uint8_t b = stolen[i];
      stolen[i] = static_cast<uint8_t>(x[i] ^ b);
      x[i] = b;
    }
    // x is B again: decrypt it as an ordinary chained block.
    std::memcpy(cipher, x, kSquareBlockSize);
    squareDecrypt(x, context.roundKeys_d);
    XorBlock(x, context.mask, kSquareBlockSize);
    std::memcpy(block, x, kSquareBlockSize);
    std::memcpy(context.mask, cipher, kSquareBlockSize);
    SecureWipe(x);
  }
  SecureWipe(cipher);
}

void squareCtsFinal(squareCtsContext& context) { SecureWipe(context); }

}  // namespace TVO
