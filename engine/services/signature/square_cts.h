#pragma once

#include <cstddef>
#include <cstdint>

// The Square block cipher (128-bit block and key, 8 rounds) in cipher-block
// chaining mode with ciphertext stealing, the cipher of the encrypted-buffer
// format. A block is four rows of four bytes; row i is bytes 4i .. 4i+3 of
// the block, held as a 32-bit word loaded least significant byte first.
namespace TVO {

inline constexpr int kSquareRounds = 8;
inline constexpr size_t kSquareBlockSize = 16;

using SquareRoundKeys = uint32_t[kSquareRounds + 1][4];

struct squareCtsContext {
  SquareRoundKeys roundKeys_e;  // encryption: round keys 0 .. 8
  SquareRoundKeys roundKeys_d;  // decryption: keys 8 .. 0, each through theta
  uint8_t mask[kSquareBlockSize];  // the chaining block
};

// Clears the context and builds both key schedules from a 16-byte key.
void squareCtsInit(squareCtsContext& context, const uint8_t key[16]);
// Copies `iv` (16 bytes) into the chaining block when given, then encrypts
// the chaining block in place.
void squareCtsSetIV(squareCtsContext& context, const uint8_t* iv);
// Both work in place over `length` >= 16 bytes.
void squareCtsEncrypt(squareCtsContext& context, uint8_t* buffer, size_t length);
void squareCtsDecrypt(squareCtsContext& context, uint8_t* buffer, size_t length);
void squareCtsFinal(squareCtsContext& context);

// The block cipher itself.
void squareGenerateRoundKeys(const uint8_t key[16], SquareRoundKeys roundKeys_e,
                             SquareRoundKeys roundKeys_d);
void squareExpandKey(const uint8_t key[16], SquareRoundKeys roundKeys_e);
// theta over the four rows of `rows`, in place.
void squareTransform(uint32_t rows[4]);
void squareEncrypt(uint8_t block[16], const SquareRoundKeys roundKeys_e);
void squareDecrypt(uint8_t block[16], const SquareRoundKeys roundKeys_d);

}  // namespace TVO
