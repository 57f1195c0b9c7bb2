/*
 * Arithmetic and conversions on fixed-size unsigned numbers held as 16-bit words. Results keep the
 * form the header defines, because comparison and bit length go by the word count and would be
 * wrong with a zero word on top. Operations that can shorten a number therefore trim it, and those
 * that can lengthen it check for room before the extra word is written. Remainder and modular
 * multiplication are built from the comparison, shift, add and subtract routines here, with no
 * double-width product.
 */
#include "engine/services/signature/big_number.h"

#include "engine/services/signature/signature_check.h"

#include <cstdio>
#include <cstring>

namespace TVO {

namespace {

constexpr const char* kBigNumberModule = "ec_vlong";

void CheckNumber(const SBigNumber& u) {
  TVO_SIG_CHECK(kBigNumberModule, u.word[0] <= kBigNumberMaxWords);
}

// Restores the rule of no zero word at the top after an operation that may have emptied high
// words; a value of zero ends with count 0.
void Trim(SBigNumber& u) {
  while (u.word[0] > 0 && u.word[u.word[0]] == 0) {
    --u.word[0];
  }
}

}  // namespace

bool vlEqual(const SBigNumber& u, const SBigNumber& v) {
  CheckNumber(u);
  CheckNumber(v);
  // Word 0 takes part in the comparison, so numbers of different length differ at once, and words
  // above the count are left out.
  return std::memcmp(u.word, v.word, (u.word[0] + 1u) * sizeof(uint16_t)) == 0;
}

bool vlGreater(const SBigNumber& u, const SBigNumber& v) {
  CheckNumber(u);
  CheckNumber(v);
  if (u.word[0] != v.word[0]) {
    return u.word[0] > v.word[0];
  }
  for (int i = u.word[0]; i > 0; --i) {
    if (u.word[i] != v.word[i]) {
      return u.word[i] > v.word[i];
    }
  }
  return false;
}

void vlClear(SBigNumber& u) { std::memset(u.word, 0, sizeof(u.word)); }

void vlCopy(SBigNumber& destination, const SBigNumber& source) {
  CheckNumber(source);
  std::memcpy(destination.word, source.word, sizeof(source.word));
}

void vlShortSet(SBigNumber& u, uint16_t value) {
  vlClear(u);
  if (value != 0) {
    u.word[0] = 1;
    u.word[1] = value;
  }
}

int vlNumBits(const SBigNumber& u) {
  CheckNumber(u);
  if (u.word[0] == 0) {
    return 0;
  }
  uint16_t top = u.word[u.word[0]];
  // Full words below the top one give 16 bits each: for count 2 and top word 5 the result is 16 +
  // 3 = 19.
  int bits = (u.word[0] - 1) * 16;
  while (top != 0) {
    ++bits;
    top >>= 1;
  }
  return bits;
}

int vlTakeBit(const SBigNumber& u, int i) {
  CheckNumber(u);
  TVO_SIG_CHECK(kBigNumberModule, i >= 0);
  const int index = i / 16 + 1;
  if (index > u.word[0]) {
    return 0;
  }
  return (u.word[index] >> (i % 16)) & 1;
}

void vlAdd(SBigNumber& u, const SBigNumber& v) {
  CheckNumber(u);
  CheckNumber(v);
  const int count = u.word[0] > v.word[0] ? u.word[0] : v.word[0];
  // Words above the count are kept zero, so they can be read as operands.
  for (int i = u.word[0] + 1; i <= count; ++i) {
    u.word[i] = 0;
  }
  uint32_t carry = 0;
  for (int i = 1; i <= count; ++i) {
    const uint32_t rhs = i <= v.word[0] ? v.word[i] : 0;
    const uint32_t sum = u.word[i] + rhs + carry;
    u.word[i] = static_cast<uint16_t>(sum);
    carry = sum >> 16;
  }
  u.word[0] = static_cast<uint16_t>(count);
  if (carry != 0) {
    TVO_SIG_CHECK(kBigNumberModule, count < kBigNumberMaxWords);
    u.word[count + 1] = static_cast<uint16_t>(carry);
    u.word[0] = static_cast<uint16_t>(count + 1);
  }
}

void vlSubtract(SBigNumber& u, const SBigNumber& v) {
  TVO_SIG_CHECK(kBigNumberModule, !vlGreater(v, u));
  uint32_t borrow = 0;
  for (int i = 1; i <= u.word[0]; ++i) {
    // rhs can reach 0x10000 when v's word is 0xFFFF and a borrow is pending, which is why it is
    // held in 32 bits. For lhs 0 and rhs 1 the word becomes 0x10000 - 1 = 0xFFFF with a new
    // borrow.
    const uint32_t rhs = (i <= v.word[0] ? v.word[i] : 0) + borrow;
    const uint32_t lhs = u.word[i];
    borrow = lhs < rhs ? 1 : 0;
    u.word[i] = static_cast<uint16_t>(lhs + (borrow << 16) - rhs);
  }
  Trim(u);
}

void vlShortLshift(SBigNumber& u, int k) {
  CheckNumber(u);
  TVO_SIG_CHECK(kBigNumberModule, k >= 0 && k < 16);
  if (k == 0 || u.word[0] == 0) {
    return;
  }
  const int count = u.word[0];
  // The bits pushed out of the top word are saved before the loop overwrites it. Shifting 0x8001
  // by 1 gives spill 1 and word 0x0002, that is 0x10002 in two words.
  const uint16_t spill = static_cast<uint16_t>(u.word[count] >> (16 - k));
  // From the top down, so that each word still finds its lower neighbour unshifted; the right
  // shift runs the other way for the same reason.
  for (int i = count; i > 1; --i) {
    u.word[i] = static_cast<uint16_t>((u.word[i] << k) | (u.word[i - 1] >> (16 - k)));
  }
  u.word[1] = static_cast<uint16_t>(u.word[1] << k);
  if (spill != 0) {
    TVO_SIG_CHECK(kBigNumberModule, count < kBigNumberMaxWords);
    u.word[count + 1] = spill;
    u.word[0] = static_cast<uint16_t>(count + 1);
  }
}

void vlShortRshift(SBigNumber& u, int k) {
  CheckNumber(u);
  TVO_SIG_CHECK(kBigNumberModule, k >= 0 && k < 16);
  if (k == 0 || u.word[0] == 0) {
    return;
  }
  const int count = u.word[0];
  for (int i = 1; i < count; ++i) {
    u.word[i] = static_cast<uint16_t>((u.word[i] >> k) | (u.word[i + 1] << (16 - k)));
  }
  u.word[count] = static_cast<uint16_t>(u.word[count] >> k);
  Trim(u);
}

int vlShortMultiply(SBigNumber& result, const SBigNumber& u, uint16_t k) {
  CheckNumber(u);
  if (u.word[0] >= kBigNumberMaxWords) {
    std::fputs("ERROR: not enough room for multiplication\n", stdout);
    return -1;
  }
  // Built apart from the operands, so result may be the same object as u.
  SBigNumber product;
  vlClear(product);
  uint32_t carry = 0;
  const int count = u.word[0];
  for (int i = 1; i <= count; ++i) {
    const uint32_t p = static_cast<uint32_t>(u.word[i]) * k + carry;
    product.word[i] = static_cast<uint16_t>(p);
    carry = p >> 16;
  }
  product.word[count + 1] = static_cast<uint16_t>(carry);
  product.word[0] = static_cast<uint16_t>(count + 1);
  Trim(product);
  vlCopy(result, product);
  return 0;
}

void vlRemainder(SBigNumber& u, const SBigNumber& m) {
  CheckNumber(u);
  TVO_SIG_CHECK(kBigNumberModule, m.word[0] > 0);
  const int shift = vlNumBits(u) - vlNumBits(m);
  if (shift < 0) {
    return;
  }
  // t := m aligned with the top bit of u, then walked back down one bit at a
  // time, subtracting wherever it fits.
  SBigNumber t;
  vlCopy(t, m);
  for (int i = 0; i < shift; ++i) {
    vlShortLshift(t, 1);
  }
  // On entry u is below 2t, so one subtraction per position is enough to bring it below t. For 13
  // mod 3, t runs 12, 6, 3 and only the first fits, leaving 1.
  for (int i = shift; i >= 0; --i) {
    if (!vlGreater(t, u)) {
      vlSubtract(u, t);
    }
    if (i > 0) {
      vlShortRshift(t, 1);
    }
  }
}

void vlMulMod(SBigNumber& result, const SBigNumber& u, const SBigNumber& v,
              const SBigNumber& m) {
  // m leaves one word spare because sum and doubled can reach almost 2m before they are reduced.
  TVO_SIG_CHECK(kBigNumberModule, m.word[0] > 0 && m.word[0] < kBigNumberMaxWords);
  SBigNumber doubled;
  vlCopy(doubled, u);
  vlRemainder(doubled, m);
  SBigNumber sum;
  vlClear(sum);
  const int bits = vlNumBits(v);
  // sum and doubled are below m at the start of each step, so a single subtraction reduces either.
  // For 5 * 6 mod 7, doubled runs 5, 3, 6 and sum 0, 3, 2.
  for (int i = 0; i < bits; ++i) {
    if (vlTakeBit(v, i) != 0) {
      vlAdd(sum, doubled);
      if (!vlGreater(m, sum)) {
        vlSubtract(sum, m);
      }
    }
    if (i + 1 < bits) {
      vlShortLshift(doubled, 1);
      if (!vlGreater(m, doubled)) {
        vlSubtract(doubled, m);
      }
    }
  }
  vlCopy(result, sum);
}

void BigNumberFromWords(SBigNumber& u, const uint16_t* words, int count) {
  TVO_SIG_CHECK(kBigNumberModule, count >= 0 && count <= kBigNumberMaxWords);
  vlClear(u);
  for (int i = 0; i < count; ++i) {
    u.word[i + 1] = words[i];
  }
  u.word[0] = static_cast<uint16_t>(count);
  Trim(u);
}

bool BigNumberFromBytesLE(SBigNumber& u, const uint8_t* bytes, size_t length) {
  vlClear(u);
  for (size_t i = 0; i < length; ++i) {
    // Zero bytes are skipped before the size test, so a long input with zero padding at its end is
    // accepted; the count ends at the word of the last nonzero byte and needs no trimming.
    if (bytes[i] == 0) {
      continue;
    }
    const size_t index = i / 2 + 1;
    if (index > static_cast<size_t>(kBigNumberMaxWords)) {
      vlClear(u);
      return false;
    }
    u.word[index] = static_cast<uint16_t>(u.word[index] | (bytes[i] << (8 * (i % 2))));
    if (index > u.word[0]) {
      u.word[0] = static_cast<uint16_t>(index);
    }
  }
  return true;
}

void BigNumberToBytesLE(const SBigNumber& u, uint8_t* bytes, size_t length) {
  CheckNumber(u);
  for (size_t i = 0; i < length; ++i) {
    const size_t index = i / 2 + 1;
    bytes[i] = index <= u.word[0] ? static_cast<uint8_t>(u.word[index] >> (8 * (i % 2))) : 0;
  }
}

std::string BigNumberToHex(const SBigNumber& u, int digits) {
  TVO_SIG_CHECK(kBigNumberModule, digits >= 0 && vlNumBits(u) <= 4 * digits);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(static_cast<size_t>(digits), '0');
  for (int i = 0; i < digits; ++i) {
    const int index = i / 4 + 1;
    if (index <= u.word[0]) {
      text[static_cast<size_t>(digits - 1 - i)] = kDigits[(u.word[index] >> (4 * (i % 4))) & 0xF];
    }
  }
  return text;
}

bool BigNumberFromHex(SBigNumber& u, const std::string& text, int max_digits) {
  vlClear(u);
  if (text.empty() || max_digits > 4 * kBigNumberMaxWords ||
      text.size() > static_cast<size_t>(max_digits)) {
    return false;
  }
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      vlClear(u);
      return false;
    }
    // The shift leaves the low four bits zero, so the digit is added without a carry: "1f" gives
    // 1, then 16 + 15 = 31.
    vlShortLshift(u, 4);
    SBigNumber d;
    vlShortSet(d, static_cast<uint16_t>(digit));
    vlAdd(u, d);
  }
  return true;
}

}  // namespace TVO
