#include "engine/services/signature/sha1.h"

#include "engine/services/signature/secure_wipe.h"

#include <cstring>

namespace TVO {

namespace {

constexpr uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
constexpr uint32_t Choose(uint32_t b, uint32_t c, uint32_t d) { return (b & c) | (~b & d); }
constexpr uint32_t Majority(uint32_t b, uint32_t c, uint32_t d) { return (b & c) | (b & d) | (c & d); }

// One step: the new first word goes into e, and b turns by 30 bits.
inline void Step(uint32_t a, uint32_t& b, uint32_t& e, uint32_t mixed) {
  e += Rotl(a, 5) + mixed;
  b = Rotl(b, 30);
}

void AddBits(hash_context& context, size_t length) {
  const uint64_t bits = (static_cast<uint64_t>(context.bit_count[1]) << 32 | context.bit_count[0]) +
                        static_cast<uint64_t>(length) * 8;
  context.bit_count[0] = static_cast<uint32_t>(bits);
  context.bit_count[1] = static_cast<uint32_t>(bits >> 32);
}

}  // namespace

void hash_initial(hash_context& context) {
  std::memset(&context, 0, sizeof(context));
  context.state[0] = 0x67452301;
  context.state[1] = 0xEFCDAB89;
  context.state[2] = 0x98BADCFE;
  context.state[3] = 0x10325476;
  context.state[4] = 0xC3D2E1F0;
}

void SHA1Transform(uint32_t state[5], const uint8_t block[64]) {
  // The message schedule is kept as a ring of 16 words, computed as the
  // steps need it; the loops are unrolled so that every index is constant.
  uint32_t w[16];
  for (int i = 0; i < 16; ++i) {
    w[i] = static_cast<uint32_t>(block[4 * i]) << 24 | static_cast<uint32_t>(block[4 * i + 1]) << 16 |
           static_cast<uint32_t>(block[4 * i + 2]) << 8 | block[4 * i + 3];
  }
  auto next = [&w](int i) {
    w[i & 15] = Rotl(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
    return w[i & 15];
  };
  auto word = [&w, &next](int i) { return i < 16 ? w[i] : next(i); };
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  // Five steps per pass with the roles of the words rotated, so that no
  // values are moved between steps.
#pragma GCC unroll 4
  for (int i = 0; i < 20; i += 5) {
    Step(a, b, e, Choose(b, c, d) + 0x5A827999 + word(i));
    Step(e, a, d, Choose(a, b, c) + 0x5A827999 + word(i + 1));
    Step(d, e, c, Choose(e, a, b) + 0x5A827999 + word(i + 2));
    Step(c, d, b, Choose(d, e, a) + 0x5A827999 + word(i + 3));
    Step(b, c, a, Choose(c, d, e) + 0x5A827999 + word(i + 4));
  }
#pragma GCC unroll 4
  for (int i = 20; i < 40; i += 5) {
    Step(a, b, e, (b ^ c ^ d) + 0x6ED9EBA1 + next(i));
    Step(e, a, d, (a ^ b ^ c) + 0x6ED9EBA1 + next(i + 1));
    Step(d, e, c, (e ^ a ^ b) + 0x6ED9EBA1 + next(i + 2));
    Step(c, d, b, (d ^ e ^ a) + 0x6ED9EBA1 + next(i + 3));
    Step(b, c, a, (c ^ d ^ e) + 0x6ED9EBA1 + next(i + 4));
  }
#pragma GCC unroll 4
  for (int i = 40; i < 60; i += 5) {
    Step(a, b, e, Majority(b, c, d) + 0x8F1BBCDC + next(i));
    Step(e, a, d, Majority(a, b, c) + 0x8F1BBCDC + next(i + 1));
    Step(d, e, c, Majority(e, a, b) + 0x8F1BBCDC + next(i + 2));
    Step(c, d, b, Majority(d, e, a) + 0x8F1BBCDC + next(i + 3));
    Step(b, c, a, Majority(c, d, e) + 0x8F1BBCDC + next(i + 4));
  }
#pragma GCC unroll 4
  for (int i = 60; i < 80; i += 5) {
    Step(a, b, e, (b ^ c ^ d) + 0xCA62C1D6 + next(i));
    Step(e, a, d, (a ^ b ^ c) + 0xCA62C1D6 + next(i + 1));
    Step(d, e, c, (e ^ a ^ b) + 0xCA62C1D6 + next(i + 2));
    Step(c, d, b, (d ^ e ^ a) + 0xCA62C1D6 + next(i + 3));
    Step(b, c, a, (c ^ d ^ e) + 0xCA62C1D6 + next(i + 4));
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

void hash_process(hash_context& context, const uint8_t* data, size_t length) {
  if (length == 0) {
    return;
  }
  size_t used = (context.bit_count[0] >> 3) & 63;
  AddBits(context, length);
  if (used != 0) {
    const size_t take = length < 64 - used ? length : 64 - used;
    std::memcpy(context.block + used, data, take);
    data += take;
    length -= take;
    used += take;
    if (used < 64) {
      return;
    }
    SHA1Transform(context.state, context.block);
  }
  while (length >= 64) {
    SHA1Transform(context.state, data);
    data += 64;
    length -= 64;
  }
  std::memcpy(context.block, data, length);
}

void hash_final(hash_context& context, uint32_t digest[5]) {
  const uint32_t low = context.bit_count[0];
  const uint32_t high = context.bit_count[1];
  size_t used = (low >> 3) & 63;
  context.block[used++] = 0x80;
  if (used > 56) {
    std::memset(context.block + used, 0, 64 - used);
    SHA1Transform(context.state, context.block);
    used = 0;
  }
  std::memset(context.block + used, 0, 56 - used);
  const uint32_t words[2] = {high, low};
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 4; ++j) {
      context.block[56 + 4 * i + j] = static_cast<uint8_t>(words[i] >> (24 - 8 * j));
    }
  }
  SHA1Transform(context.state, context.block);
  std::memcpy(digest, context.state, sizeof(context.state));
  SecureWipe(context);
}

}  // namespace TVO
