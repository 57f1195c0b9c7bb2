#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Unsigned big numbers of up to 18 16-bit words, the number type of the
// elliptic-curve code: word 0 is the count of words in use (0 for zero),
// words 1 .. count hold the value least significant first, with no zero word
// at the top.
namespace TVO {

inline constexpr int kBigNumberMaxWords = 18;

struct SBigNumber {
  uint16_t word[kBigNumberMaxWords + 1];
};

bool vlEqual(const SBigNumber& u, const SBigNumber& v);
// u > v.
bool vlGreater(const SBigNumber& u, const SBigNumber& v);
void vlClear(SBigNumber& u);
void vlCopy(SBigNumber& destination, const SBigNumber& source);
void vlShortSet(SBigNumber& u, uint16_t value);
// Position of the highest set bit plus one; 0 for zero.
int vlNumBits(const SBigNumber& u);
// Bit i of u; 0 beyond the top.
int vlTakeBit(const SBigNumber& u, int i);

// u := u + v.
void vlAdd(SBigNumber& u, const SBigNumber& v);
// u := u - v; u must not be smaller than v.
void vlSubtract(SBigNumber& u, const SBigNumber& v);
// Shifts by k < 16 bits.
void vlShortLshift(SBigNumber& u, int k);
void vlShortRshift(SBigNumber& u, int k);
// result := u * k. An operand of 18 words or more has no room for the
// product: the call writes an error line to standard output and returns -1.
int vlShortMultiply(SBigNumber& result, const SBigNumber& u, uint16_t k);
// u := u mod m, by shift and subtract; m must not be zero.
void vlRemainder(SBigNumber& u, const SBigNumber& m);
// result := u * v mod m, by double and add; m at most 17 words.
void vlMulMod(SBigNumber& result, const SBigNumber& u, const SBigNumber& v,
              const SBigNumber& m);

// Conversions used by the record and file formats.

// From `count` words, least significant first; zero words at the top are
// dropped. `count` must not exceed 18.
void BigNumberFromWords(SBigNumber& u, const uint16_t* words, int count);
// From `length` bytes, least significant first; false when the value does not
// fit 18 words.
bool BigNumberFromBytesLE(SBigNumber& u, const uint8_t* bytes, size_t length);
// The low `length` bytes of u, least significant first (zero-filled).
void BigNumberToBytesLE(const SBigNumber& u, uint8_t* bytes, size_t length);
// `digits` lowercase hexadecimal digits, most significant first, zero-padded.
// u must fit: vlNumBits(u) <= 4 * digits.
std::string BigNumberToHex(const SBigNumber& u, int digits);
// A text of hexadecimal digits (either case) and nothing else; false when it
// is empty, holds another character or has more than `max_digits` digits.
bool BigNumberFromHex(SBigNumber& u, const std::string& text, int max_digits);

}  // namespace TVO
