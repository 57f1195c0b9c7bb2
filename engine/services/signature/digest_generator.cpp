/*
 * Derives 240-bit numbers from SHA-1, either by hashing a message or by running a counter
 * generator over seed words. The message digest functions read their input in different ways and
 * end in the same finishing step, which also stores the hash in the generator. Numbers taken from
 * that generator afterwards therefore depend on the message as well as on a pass phrase seeded
 * before it.
 */
#include "engine/services/signature/digest_generator.h"

#include "platform/files/byte_order.h"
#include "engine/services/signature/secure_wipe.h"
#include "engine/services/signature/sha1.h"
#include "engine/services/signature/signature_check.h"

#include <cstring>
#include <vector>

namespace TVO {

namespace {

constexpr const char* kDigestGeneratorModule = "digest_generator";

// Z: what SHA-1's finishing step gives for a context whose state and bit
// count are all zero. It does not depend on the data; the digest format
// carries it all the same.
void ZeroContextDigest(uint32_t z[5]) {
  hash_context context;
  std::memset(&context, 0, sizeof(context));
  hash_final(context, z);
}

void FinishDigest(CDigestGenerator& generator, hash_context& context, SBigNumber& digest) {
  uint32_t d[5];
  uint32_t z[5];
  hash_final(context, d);
  ZeroContextDigest(z);
  generator.SetSeed(6, d, 5);
  generator.SetSeed(11, z, 5);
  generator.SetWordsInUse(16);
  // The number takes 15 halves: ten from d, four from z[0] and z[1], and the low half of z[2],
  // with the low half of d[0] least significant.
  const uint32_t parts[8] = {d[0], d[1], d[2], d[3], d[4], z[0], z[1], z[2]};
  uint16_t words[kKeyWords];
  for (int i = 0; i < 7; ++i) {
    words[2 * i] = static_cast<uint16_t>(parts[i]);
    words[2 * i + 1] = static_cast<uint16_t>(parts[i] >> 16);
  }
  words[14] = static_cast<uint16_t>(parts[7]);
  BigNumberFromWords(digest, words, kKeyWords);
  SecureWipe(d);
}

}  // namespace

CDigestGenerator::CDigestGenerator() : in_use_(0) { std::memset(seed_, 0, sizeof(seed_)); }

CDigestGenerator::~CDigestGenerator() { SecureWipe(seed_); }

void CDigestGenerator::SetSeed(int first, const uint32_t* words, int count) {
  // A first index of at least 1 keeps the counter in word 0 out of reach, so seeding does not
  // restart it.
  TVO_SIG_CHECK(kDigestGeneratorModule, first >= 1 && count >= 0 && first + count <= kGeneratorSeedWords);
  std::memcpy(&seed_[first], words, static_cast<size_t>(count) * sizeof(uint32_t));
}

void CDigestGenerator::SetWordsInUse(int count) {
  TVO_SIG_CHECK(kDigestGeneratorModule, count >= 1 && count <= kGeneratorSeedWords);
  in_use_ = count;
}

uint32_t CDigestGenerator::Next() {
  TVO_SIG_CHECK(kDigestGeneratorModule, in_use_ >= 1);
  // Counting before hashing gives successive calls different input even when the other seed words
  // stay the same.
  ++seed_[0];
  uint8_t bytes[4 * kGeneratorSeedWords];
  for (int i = 0; i < in_use_; ++i) {
    PutLeU32(bytes + 4 * i, seed_[i]);
  }
  uint32_t digest[5];
  Sha1Words(bytes, static_cast<size_t>(4 * in_use_), digest);
  const uint32_t output = digest[0];
  SecureWipe(bytes);
  SecureWipe(digest);
  return output;
}

void CDigestGenerator::TakeNumber(SBigNumber& number) {
  uint16_t words[kKeyWords];
  for (uint16_t& word : words) {
    word = static_cast<uint16_t>(Next());
  }
  BigNumberFromWords(number, words, kKeyWords);
  SecureWipe(words);
}

// The counter is not reset here, so a pass phrase leads to the same key only from the same counter
// value, such as the zero of a new generator.
void CDigestGenerator::PrivateKeyFromPassPhrase(const uint8_t* pass_phrase, size_t length,
                                                SBigNumber& private_key) {
  uint32_t digest[5];
  Sha1Words(pass_phrase, length, digest);
  SetSeed(1, digest, 5);
  SetWordsInUse(6);
  TakeNumber(private_key);
  SecureWipe(digest);
}

void Sha1Words(const uint8_t* data, size_t length, uint32_t digest[5]) {
  hash_context context;
  hash_initial(context);
  hash_process(context, data, length);
  hash_final(context, digest);
}

void prng_set_mac(CDigestGenerator& generator, std::FILE* file, SBigNumber& digest) {
  hash_context context;
  hash_initial(context);
  std::vector<uint8_t> buffer(kDigestReadSize);
  for (;;) {
    const size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
    hash_process(context, buffer.data(), got);
    // A short read ends the loop, at the end of the file or on a read error alike. A file of 32768
    // bytes takes three reads, the last one empty.
    if (got < buffer.size()) {
      break;
    }
  }
  FinishDigest(generator, context, digest);
}

void my_prng_set_mac(CDigestGenerator& generator, std::FILE* file, uint64_t count, SBigNumber& digest) {
  hash_context context;
  hash_initial(context);
  std::vector<uint8_t> buffer(kDigestReadSize);
  while (count > 0) {
    // For a count of 20000 the reads ask for 16384 and then 3616 bytes; if the file ends sooner,
    // the digest covers what was read.
    const size_t want = count < buffer.size() ? static_cast<size_t>(count) : buffer.size();
    const size_t got = std::fread(buffer.data(), 1, want, file);
    hash_process(context, buffer.data(), got);
    count -= got;
    if (got < want) {
      break;
    }
  }
  FinishDigest(generator, context, digest);
}

void buf_prng_set_mac(CDigestGenerator& generator, const uint8_t* data, size_t length,
                      SBigNumber& digest) {
  hash_context context;
  hash_initial(context);
  hash_process(context, data, length);
  FinishDigest(generator, context, digest);
}

}  // namespace TVO
