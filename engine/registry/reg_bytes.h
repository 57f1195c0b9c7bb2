#pragma once
// Byte-level helpers of the registry forms: the variable-length number of the
// binary form, big-endian and little-endian conversions and a bounded reader
// over bytes that came from outside.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace TVO::Registry {

using ByteVector = std::vector<unsigned char>;

// Writes v (taken as unsigned 32 bits) in 1, 2, 3 or 5 bytes: below 64 one
// byte; below 0x4000 0x40|bits 8-13 and the low byte; below 0x400000 0x80|bits
// 16-21 and two bytes; else 0xC0|low six bits and the four bytes big-endian.
void put_num(ByteVector& out, int32_t v);
// The number of bytes put_num writes for v.
int num_size(int32_t v);

// Reads forward over [data, data + size) and fails, without reading past the
// end, when the input runs out.
class CByteCursor {
 public:
  CByteCursor(const unsigned char* data, size_t size) : m_data(data), m_size(size) {}
  size_t pos() const { return m_pos; }
  size_t left() const { return m_size - m_pos; }
  const unsigned char* here() const { return m_data + m_pos; }
  bool skip(size_t n) {
    if (n > left()) return false;
    m_pos += n;
    return true;
  }
  bool byte(unsigned char& b) {
    if (left() < 1) return false;
    b = m_data[m_pos++];
    return true;
  }
  // get_num: the value of the next put_num number.
  bool get_num(int32_t& v);
  // n (0 to 8) bytes big-endian, zero-extended.
  bool big_endian(int n, uint64_t& v);

 private:
  const unsigned char* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

void int2bytes(ByteVector& out, uint32_t v, int n);  // n low bytes big-endian
void float2buf(ByteVector& out, float f);
void double2buf(ByteVector& out, double d);
float buf2float(uint32_t bits);
double buf2double(uint64_t bits);
void QWordToEightBytesLE(uint64_t v, unsigned char out[8]);
uint64_t EightBytesLEToQWord(const unsigned char* bytes, int n);  // n <= 8, missing bytes zero

// zlib's CRC-32 with seed 0; 0 for no bytes.
uint32_t reg_crc32(const void* data, size_t n);

}  // namespace TVO::Registry
