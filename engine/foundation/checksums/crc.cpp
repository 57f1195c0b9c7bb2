/*
 * Computes CRC-32 by handing the bytes to zlib in pieces that fit its length type, and builds a
 * 48-bit check out of two such sums, one for each half of the input.
 */
#include "engine/foundation/checksums/crc.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

uint32_t Crc32(uint32_t start, const unsigned char* data, size_t length) {
  if (data == nullptr) {
    return 0;
  }
  // zlib takes lengths as uInt: longer inputs go in pieces.
  uLong crc = start;
  while (length > 0) {
    const size_t piece = std::min<size_t>(length, std::numeric_limits<uInt>::max());
    crc = ::crc32(crc, data, static_cast<uInt>(piece));
    data += piece;
    length -= piece;
  }
  return static_cast<uint32_t>(crc);
}

void Crc48(uint32_t start, const unsigned char* data, size_t length, unsigned char out[6]) {
  const size_t half = length / 2;
  const uint32_t a = Crc32(start, data, half);
  // Null is passed on unshifted so that Crc32 sees it and gives 0. Both halves begin from the same
  // start value.
  const uint32_t b = Crc32(start, data == nullptr ? nullptr : data + half, length - half);
  out[0] = static_cast<unsigned char>(a >> 16);
  out[1] = static_cast<unsigned char>(a >> 8);
  out[2] = static_cast<unsigned char>(a);
  out[3] = static_cast<unsigned char>(b >> 16);
  out[4] = static_cast<unsigned char>(b >> 8);
  out[5] = static_cast<unsigned char>(b);
}
