#pragma once

// Little-endian fields of the pen's stream, the fragment block and bitmap files.

#include <cstdint>

inline uint32_t GetLeU16(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8); }
inline uint32_t GetLeU32(const uint8_t* p) { return GetLeU16(p) | (GetLeU16(p + 2) << 16); }
inline void PutLeU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLeU32(uint8_t* p, uint32_t v) {
  PutLeU16(p, v & 0xFFFF);
  PutLeU16(p + 2, v >> 16);
}
