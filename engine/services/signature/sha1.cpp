/*
 * Computes SHA-1 over data that arrives in pieces. hash_initial comes first; hash_process
 * completes a partly filled block, hashes whole blocks straight from the caller's memory and keeps
 * the rest in the context; hash_final pads, writes the digest and wipes the context, which then
 * needs hash_initial again. The bit count also tells how full the kept block is. Runs of whole
 * blocks use the processor's SHA instructions where they are found at run time and SHA1Transform
 * otherwise, and both must give the same state.
 */
#include "engine/services/signature/sha1.h"

#include "platform/files/byte_order.h"
#include "engine/services/signature/secure_wipe.h"

#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
// Says only that the instructions can be compiled; HasShaInstructions asks whether the processor
// has them.
#define TVO_SHA1_X86_INSTRUCTIONS 1
#endif

namespace TVO {

namespace {

// n must be 1 to 31, as a shift by 32 is undefined.
constexpr uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
constexpr uint32_t Choose(uint32_t b, uint32_t c, uint32_t d) { return (b & c) | (~b & d); }
constexpr uint32_t Majority(uint32_t b, uint32_t c, uint32_t d) { return (b & c) | (b & d) | (c & d); }

constexpr uint32_t Parity(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }

// The message schedule as a ring of 16 words, extended as the steps need it.
struct SSchedule {
  uint32_t w[16];
  // Call once for each i in rising order, because a word from 16 on overwrites the one 16 places
  // back. For i = 16 the slots read are 13, 8, 2 and 0.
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
  // F must read b before the next line turns it.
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
    // The new first word lands in the fifth argument, so the next call names that one first. After
    // five calls a is first again and the next pass can start the same way.
    Step<F, K>(a, b, c, d, e, schedule.Word(i));
    Step<F, K>(e, a, b, c, d, schedule.Word(i + 1));
    Step<F, K>(d, e, a, b, c, schedule.Word(i + 2));
    Step<F, K>(c, d, e, a, b, schedule.Word(i + 3));
    Step<F, K>(b, c, d, e, a, schedule.Word(i + 4));
  }
  v[0] = a, v[1] = b, v[2] = c, v[3] = d, v[4] = e;
}

void AddBits(hash_context& context, size_t length) {
  // Added as 64 bits so that the carry reaches the high word: a low word of 0xFFFFFFF8 plus one
  // byte gives 0 and raises the high word by 1.
  const uint64_t bits = (static_cast<uint64_t>(context.bit_count[1]) << 32 | context.bit_count[0]) +
                        static_cast<uint64_t>(length) * 8;
  context.bit_count[0] = static_cast<uint32_t>(bits);
  context.bit_count[1] = static_cast<uint32_t>(bits >> 32);
}

#ifdef TVO_SHA1_X86_INSTRUCTIONS

// The SHA extensions (and SSSE3 and SSE4.1, which the code below also uses).
bool HasShaInstructions() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_SSSE3) == 0 || (c & bit_SSE4_1) == 0) {
    return false;
  }
  // The helper returns 0 when the processor has no leaf 7; bit 29 of that leaf's EBX reports the
  // SHA extensions.
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) {
    return false;
  }
  return (b & (1u << 29)) != 0;
}

// Four steps of one block. `words` rotates through the four last groups of
// message words: on entry words[g & 3] holds group g - 4 (from the block for
// g < 4), and leaves with group g. e0 and e1 alternate as the fifth word
// carried into the next four steps.
template <int g>
__attribute__((target("sha,ssse3,sse4.1"), always_inline)) inline void ShaGroup(__m128i& abcd, __m128i& e0,
                                                                                 __m128i& e1, __m128i (&words)[4],
                                                                                 const uint8_t* block) {
  if constexpr (g < 4) {
    // Reversing all 16 bytes turns the words from big-endian and also puts the first word in the
    // highest lane.
    const __m128i reverse = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
    words[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * g)), reverse);
  } else {
    // The recurrence of SSchedule::Word for four words at once. For g = 4 it combines groups 0 to
    // 3 and overwrites group 0, the oldest.
    words[g & 3] = _mm_sha1msg2_epu32(
        _mm_xor_si128(_mm_sha1msg1_epu32(words[g & 3], words[(g + 1) & 3]), words[(g + 2) & 3]),
        words[(g + 3) & 3]);
  }
  if constexpr (g == 0) {
    // On entry e0 is the plain fifth word, so it is only added; later groups derive theirs with
    // sha1nexte from the abcd of four steps before.
    e0 = _mm_add_epi32(e0, words[0]);
    e1 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
  } else if constexpr (g % 2 == 1) {
    e1 = _mm_sha1nexte_epu32(e1, words[g & 3]);
    e0 = abcd;
    // g / 5 selects the function and constant: groups 0 to 4 are steps 0 to 19, and g = 5 starts
    // the next twenty.
    abcd = _mm_sha1rnds4_epu32(abcd, e1, g / 5);
  } else {
    e0 = _mm_sha1nexte_epu32(e0, words[g & 3]);
    e1 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e0, g / 5);
  }
}

template <size_t... g>
__attribute__((target("sha,ssse3,sse4.1"), always_inline)) inline void ShaBlock(
    __m128i& abcd, __m128i& e0, const uint8_t* block, std::index_sequence<g...>) {
  // Group 0 sets e1 before group 1 reads it; the comma fold below runs the groups in rising order.
  __m128i e1;
  __m128i words[4];
  (ShaGroup<static_cast<int>(g)>(abcd, e0, e1, words, block), ...);
}

__attribute__((target("sha,ssse3,sse4.1"))) void TransformWithShaInstructions(uint32_t state[5],
                                                                              const uint8_t* blocks,
                                                                              size_t count) {
  // The instructions keep a in the highest lane.
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  for (size_t i = 0; i < count; ++i, blocks += 64) {
    const __m128i abcdBefore = abcd;
    const __m128i eBefore = e0;
    ShaBlock(abcd, e0, blocks, std::make_index_sequence<20>());
    // After group 19, e0 holds the abcd of four steps before, so this both derives the fifth word
    // and adds its value from before the block.
    e0 = _mm_sha1nexte_epu32(e0, eBefore);
    abcd = _mm_add_epi32(abcd, abcdBefore);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

#endif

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

void SHA1TransformBlocks(uint32_t state[5], const uint8_t* blocks, size_t count) {
#ifdef TVO_SHA1_X86_INSTRUCTIONS
  // Asked once, at the first call.
  static const bool s_hasShaInstructions = HasShaInstructions();
  if (s_hasShaInstructions) {
    TransformWithShaInstructions(state, blocks, count);
    return;
  }
#endif
  for (size_t i = 0; i < count; ++i) {
    SHA1Transform(state, blocks + 64 * i);
  }
}

void hash_process(hash_context& context, const uint8_t* data, size_t length) {
  if (length == 0) {
    return;
  }
  // Must be read before AddBits changes the count. After 70 bytes the count is 560 bits and used
  // is 6.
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
  SHA1TransformBlocks(context.state, data, length / 64);
  // The pointer moves before length loses its whole blocks: of 150 bytes, 128 are hashed and 22
  // kept.
  data += length & ~size_t{63};
  length &= 63;
  std::memcpy(context.block, data, length);
}

void hash_final(hash_context& context, uint32_t digest[5]) {
  const uint32_t low = context.bit_count[0];
  const uint32_t high = context.bit_count[1];
  size_t used = (low >> 3) & 63;
  // used is at most 63 here, since hash_process never leaves a full block waiting, so this byte
  // fits.
  context.block[used++] = 0x80;
  // The length takes the last 8 bytes. A rest of 55 bytes becomes 56 and still fits; 56 becomes 57
  // and needs another block.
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
