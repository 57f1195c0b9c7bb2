#pragma once

// Fixed-width integers read from and written to byte buffers in a stated byte
// order, and the UTF-8 form of one code point. Header-only and free of any
// other project header, so the scanner-half libraries, the tools and the fuzz
// targets use it without linking an engine library.
//
// Every function takes unsigned bytes and touches exactly the bytes its width
// names; the caller checks that they are there.

#include <cstddef>
#include <cstdint>
#include <string>

// Little-endian. The 16-bit reader answers in 32 bits so that callers may
// shift and combine its result without promotion to a signed int.
constexpr uint32_t GetLeU16(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8); }
constexpr uint32_t GetLeU32(const uint8_t* p) { return GetLeU16(p) | (GetLeU16(p + 2) << 16); }
constexpr void PutLeU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
constexpr void PutLeU32(uint8_t* p, uint32_t v) {
  PutLeU16(p, v & 0xFFFF);
  PutLeU16(p + 2, v >> 16);
}

// Big-endian.
constexpr uint32_t GetBeU16(const uint8_t* p) { return (uint32_t{p[0]} << 8) | p[1]; }
constexpr uint32_t GetBeU32(const uint8_t* p) { return (GetBeU16(p) << 16) | GetBeU16(p + 2); }
constexpr uint64_t GetBeU64(const uint8_t* p) { return (uint64_t{GetBeU32(p)} << 32) | GetBeU32(p + 4); }
constexpr void PutBeU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
constexpr void PutBeU32(uint8_t* p, uint32_t v) {
  PutBeU16(p, v >> 16);
  PutBeU16(p + 2, v & 0xFFFF);
}
constexpr void PutBeU64(uint8_t* p, uint64_t v) {
  for (int i = 7; i >= 0; --i) {
    p[i] = static_cast<uint8_t>(v);
    v >>= 8;
  }
}

// Integers of 1 to 8 bytes, for formats whose field width is itself data.
// Widths outside that range read 0 and write nothing.
constexpr uint64_t GetBeN(const uint8_t* p, int n) {
  if (n < 1 || n > 8) return 0;
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}
constexpr uint64_t GetLeN(const uint8_t* p, int n) {
  if (n < 1 || n > 8) return 0;
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
constexpr void PutBeN(uint8_t* p, uint64_t v, int n) {
  if (n < 1 || n > 8) return;
  for (int i = n - 1; i >= 0; --i) {
    p[i] = static_cast<uint8_t>(v);
    v >>= 8;
  }
}
constexpr void PutLeN(uint8_t* p, uint64_t v, int n) {
  if (n < 1 || n > 8) return;
  for (int i = 0; i < n; ++i) {
    p[i] = static_cast<uint8_t>(v);
    v >>= 8;
  }
}

// Writes the UTF-8 form of a code point to out (room for 4 bytes) and returns
// its length, 1 to 4; surrogates and values above U+10FFFF have no UTF-8 form
// and give 0 with nothing written.
constexpr int EncodeUtf8(uint32_t c, uint8_t* out) {
  if (c < 0x80) {
    out[0] = static_cast<uint8_t>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<uint8_t>(0xC0 | (c >> 6));
    out[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c >= 0xD800 && c <= 0xDFFF) return 0;
  if (c < 0x10000) {
    out[0] = static_cast<uint8_t>(0xE0 | (c >> 12));
    out[1] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    return 3;
  }
  if (c < 0x110000) {
    out[0] = static_cast<uint8_t>(0xF0 | (c >> 18));
    out[1] = static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    return 4;
  }
  return 0;
}

// Appends the UTF-8 form of a code point; false, with text unchanged, for a
// code point that has none.
inline bool AppendUtf8(std::string& text, uint32_t c) {
  uint8_t bytes[4] = {};
  const int n = EncodeUtf8(c, bytes);
  text.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
  return n > 0;
}
