#pragma once

#include <cstddef>
#include <cstdint>

// SHA-1 (FIPS 180-1). Kept for the signature and stamp formats, whose digests
// are defined over it; it is not a sound choice for anything new.
namespace TVO {

struct hash_context {
  uint32_t state[5];
  uint32_t bit_count[2];  // low word first
  uint8_t block[64];
};

void hash_initial(hash_context& context);
void hash_process(hash_context& context, const uint8_t* data, size_t length);
// Pads the message, writes the five state words to `digest` and clears the
// whole context to zero.
void hash_final(hash_context& context, uint32_t digest[5]);
// One 64-byte block into the state; message words are read big-endian.
void SHA1Transform(uint32_t state[5], const uint8_t block[64]);
// `count` consecutive 64-byte blocks into the state, the same as calling
// SHA1Transform on each; uses the processor's SHA instructions when it has
// them.
void SHA1TransformBlocks(uint32_t state[5], const uint8_t* blocks, size_t count);

}  // namespace TVO
