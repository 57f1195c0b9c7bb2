#include "engine/services/signature/sha1.h"

#include "engine/services/signature/secure_wipe.h"

#include <cstring>

namespace TVO {

namespace {

constexpr uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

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
  uint32_t w[80];
  for (int i = 0; i < 16; ++i) {
    w[i] = static_cast<uint32_t>(block[4 * i]) << 24 | static_cast<uint32_t>(block[4 * i + 1]) << 16 |
           static_cast<uint32_t>(block[4 * i + 2]) << 8 | block[4 * i + 3];
  }
  for (int i = 16; i < 80; ++i) {
    w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  auto step = [&](uint32_t f, uint32_t k, uint32_t wi) {
    const uint32_t t = Rotl(a, 5) + f + e + k + wi;
    e = d;
    d = c;
    c = Rotl(b, 30);
    b = a;
    a = t;
  };
  for (int i = 0; i < 20; ++i) step((b & c) | (~b & d), 0x5A827999, w[i]);
  for (int i = 20; i < 40; ++i) step(b ^ c ^ d, 0x6ED9EBA1, w[i]);
  for (int i = 40; i < 60; ++i) step((b & c) | (b & d) | (c & d), 0x8F1BBCDC, w[i]);
  for (int i = 60; i < 80; ++i) step(b ^ c ^ d, 0xCA62C1D6, w[i]);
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
