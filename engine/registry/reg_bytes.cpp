/*
 * Turns numbers into the byte sequences of the registry's binary form and back. put_num, num_size
 * and get_num share the same size thresholds, so a change to one has to be made in all three.
 * Floating-point values travel as their bit patterns, written high byte first through int2bytes.
 */
#include "engine/registry/reg_bytes.h"

#include "platform/files/byte_order.h"

#include <zlib.h>

#include <cstring>

namespace TVO::Registry {

void put_num(ByteVector& out, int32_t value) {
  auto v = static_cast<uint32_t>(value);
  if (v < 0x40) {
    out.push_back(static_cast<unsigned char>(v));
  } else if (v < 0x4000) {
    // The top two bits tell the reader how many bytes follow: 300 is 0x012C and becomes 41 2C.
    out.push_back(static_cast<unsigned char>(0x40 | (v >> 8)));
    out.push_back(static_cast<unsigned char>(v));
  } else if (v < 0x400000) {
    out.push_back(static_cast<unsigned char>(0x80 | (v >> 16)));
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
  } else {
    // Negative values land here too, since they are large when unsigned: -1 becomes FF FF FF FF
    // FF.
    out.push_back(static_cast<unsigned char>(0xC0 | (v & 0x3F)));
    int2bytes(out, v, 4);
  }
}

int num_size(int32_t value) {
  auto v = static_cast<uint32_t>(value);
  return v < 0x40 ? 1 : v < 0x4000 ? 2 : v < 0x400000 ? 3 : 5;
}

bool CByteCursor::get_num(int32_t& v) {
  unsigned char b = 0;
  if (!byte(b)) return false;
  int more = b < 0x40 ? 0 : b < 0x80 ? 1 : b < 0xC0 ? 2 : 4;
  uint64_t rest = 0;
  // On failure the first byte stays consumed, so the cursor is not back at the start of the
  // number.
  if (!big_endian(more, rest)) return false;
  // In the five-byte form the six bits of the first byte fall out of the 32 bits.
  uint64_t all = (static_cast<uint64_t>(b & 0x3F) << (8 * more)) | rest;
  v = static_cast<int32_t>(static_cast<uint32_t>(all));
  return true;
}

bool CByteCursor::big_endian(int n, uint64_t& v) {
  // Checked before anything is read, so a refused call leaves the position unchanged.
  if (n < 0 || n > 8 || static_cast<size_t>(n) > left()) return false;
  v = GetBeN(m_data + m_pos, n);
  m_pos += static_cast<size_t>(n);
  return true;
}

void int2bytes(ByteVector& out, uint32_t v, int n) {
  for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void float2buf(ByteVector& out, float f) {
  uint32_t bits = 0;
  std::memcpy(&bits, &f, 4);
  int2bytes(out, bits, 4);
}

void double2buf(ByteVector& out, double d) {
  uint64_t bits = 0;
  std::memcpy(&bits, &d, 8);
  int2bytes(out, static_cast<uint32_t>(bits >> 32), 4);
  int2bytes(out, static_cast<uint32_t>(bits), 4);
}

float buf2float(uint32_t bits) {
  float f = 0;
  std::memcpy(&f, &bits, 4);
  return f;
}

double buf2double(uint64_t bits) {
  double d = 0;
  std::memcpy(&d, &bits, 8);
  return d;
}

void QWordToEightBytesLE(uint64_t v, unsigned char out[8]) { PutLeN(out, v, 8); }

uint64_t EightBytesLEToQWord(const unsigned char* bytes, int n) { return GetLeN(bytes, n < 8 ? n : 8); }

uint32_t reg_crc32(const void* data, size_t n) {
  if (data == nullptr || n == 0) return 0;
  uLong crc = crc32(0L, Z_NULL, 0);
  const auto* p = static_cast<const Bytef*>(data);
  while (n > 0) {
    // zlib takes a 32-bit length, so larger input is fed in pieces of at most 1 GiB, carrying the
    // CRC along.
    auto chunk = static_cast<uInt>(n > 0x40000000u ? 0x40000000u : n);
    crc = crc32(crc, p, chunk);
    p += chunk;
    n -= chunk;
  }
  return static_cast<uint32_t>(crc);
}

}  // namespace TVO::Registry
