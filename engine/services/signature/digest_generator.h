#pragma once

#include "engine/services/signature/big_number.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The digest-driven generator behind keys, one-time keys and message digests
// of the signature formats: 17 seed words of 32 bits (word 0 is a counter)
// and a count of words in use. Each output increments the counter, hashes
// the words in use (each least significant byte first) with SHA-1 and
// returns the first word of the digest.
//
// Keys come from an unsalted SHA-1 of the pass phrase and signatures use
// SHA-1 digests: this is what the stored formats require, not a protection
// worth the name.
namespace TVO {

inline constexpr int kGeneratorSeedWords = 17;
inline constexpr int kKeyWords = 15;  // private keys, one-time keys, digests: 240 bits
inline constexpr size_t kDigestReadSize = 16384;

class CDigestGenerator {
 public:
  CDigestGenerator();
  ~CDigestGenerator();
  CDigestGenerator(const CDigestGenerator&) = delete;
  CDigestGenerator& operator=(const CDigestGenerator&) = delete;

  // Seed words first .. first + count - 1 := words.
  void SetSeed(int first, const uint32_t* words, int count);
  void SetWordsInUse(int count);
  uint32_t Next();
  // A 240-bit number from the low halves of 15 successive outputs, least
  // significant first.
  void TakeNumber(SBigNumber& number);

  // Seeds words 1 .. 5 with the SHA-1 of the pass phrase (6 words in use)
  // and takes the private key.
  void PrivateKeyFromPassPhrase(const uint8_t* pass_phrase, size_t length, SBigNumber& private_key);

 private:
  uint32_t seed_[kGeneratorSeedWords];
  int in_use_;
};

// SHA-1 of a byte string as five state words.
void Sha1Words(const uint8_t* data, size_t length, uint32_t digest[5]);

// The message digests of signed data. Each adds the data's SHA-1 (D) and the
// constant Z to seed words 6 .. 15 of the generator (16 words in use) and
// gives the 240-bit digest number.
// From the file's current position to its end.
void prng_set_mac(CDigestGenerator& generator, std::FILE* file, SBigNumber& digest);
// At most `count` bytes from the file's current position.
void my_prng_set_mac(CDigestGenerator& generator, std::FILE* file, uint64_t count, SBigNumber& digest);
void buf_prng_set_mac(CDigestGenerator& generator, const uint8_t* data, size_t length,
                      SBigNumber& digest);

}  // namespace TVO
