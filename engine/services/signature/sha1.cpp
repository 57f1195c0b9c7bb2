#include "engine/services/signature/sha1.h"

#include "engine/foundation/utils/byte_order.h"
#include "engine/services/signature/secure_wipe.h"

#include <cstring>

namespace TVO {

namespace {

constexpr uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
constexpr uint32_t Choose(uint32_t b, uint32_t c, uint32_t d) { return (b & c) | (~b & d); }
constexpr uint32_t Majority(uint32_t b, uint32_t c, uint32_t d) { return (b & c) | (b & d) | (c & d); }

constexpr uint32_t Parity(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }

// The message schedule as a ring of 16 words, extended as the steps need it.
struct SSchedule {
  uint32_t w[16];
  uint32_t Word(int i) {
    if (i >= 16) {
      w[i & 15] = Rotl(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
    }
    return w[i & 15];
  }
};

// One step: the new first word goes into e, and b turns by 30 bits.
template <uint32_t (*F)(uint32_t, uint32_t, uint32_t), uint32_t K>
inline void Step(uint32_t a, uint32_t& b, uint32_t c, uint32_t d, uint32_t& e, uint32_t word) {
  e += Rotl(a, 5) + F(b, c, d) + K + word;
  b = Rotl(b, 30);
}

// Twenty steps, five per pass with the roles of the words rotated so that no
// values move between steps. The loop is unrolled so that every schedule
// index is a constant.
template <uint32_t (*F)(uint32_t, uint32_t, uint32_t), uint32_t K, int kFirst>
inline void Rounds(uint32_t (&v)[5], SSchedule& schedule) {
  uint32_t a = v[0], b = v[1], c = v[2], d = v[3], e = v[4];
#pragma GCC unroll 4
  for (int i = kFirst; i < kFirst + 20; i += 5) {
    Step<F, K>(a, b, c, d, e, schedule.Word(i));
    Step<F, K>(e, a, b, c, d, schedule.Word(i + 1));
    Step<F, K>(d, e, a, b, c, schedule.Word(i + 2));
    Step<F, K>(c, d, e, a, b, schedule.Word(i + 3));
    Step<F, K>(b, c, d, e, a, schedule.Word(i + 4));
  }
  v[0] = a, v[1] = b, v[2] = c, v[3] = d, v[4] = e;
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
  SSchedule schedule;
  for (int i = 0; i < 16; ++i) {
    schedule.w[i] = GetBeU32(block + 4 * i);
  }
  uint32_t v[5] = {state[0], state[1], state[2], state[3], state[4]};
  Rounds<Choose, 0x5A827999, 0>(v, schedule);
  Rounds<Parity, 0x6ED9EBA1, 20>(v, schedule);
  Rounds<Majority, 0x8F1BBCDC, 40>(v, schedule);
  Rounds<Parity, 0xCA62C1D6, 60>(v, schedule);
  for (int i = 0; i < 5; ++i) {
    state[i] += v[i];
  }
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
  PutBeU32(context.block + 56, high);
  PutBeU32(context.block + 60, low);
  SHA1Transform(context.state, context.block);
  std::memcpy(digest, context.state, sizeof(context.state));
  SecureWipe(context);
}

}  // namespace TVO
