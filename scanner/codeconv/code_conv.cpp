/*
 * Converts strings between UTF-16 and two-byte GB or Big5 codes, and looks up single codes, by
 * indexing tables with the 16-bit value itself. The two templates hold the argument checks and the
 * loops, and each string converter passes in the lookup for its code page. Toward a code page,
 * units with no code are skipped and the output closes up. Toward UTF-16, every code yields one
 * unit, so positions are kept.
 */
#include "scanner/codeconv/code_conv.h"
#include "scanner/codeconv/code_tables.h"

#include <cstring>

namespace codeconv {

namespace {

// Copies the bytes because the input may sit at an odd address, where a direct 16-bit load is not
// allowed.
uint16_t Unit(const uint8_t* p) {
  uint16_t u;
  std::memcpy(&u, p, 2);
  return u;
}

template <typename FIND>
bool FromUnicode(const uint8_t* in, size_t len, uint8_t* out, size_t outSize, FIND find) {
  // An empty input passes even with null pointers and returns true.
  if (len % 2 || (!in && len) || (len && !out) || outSize < len) return false;
  // Trails i once a unit is dropped. The final count is not returned, and bytes past it keep their
  // old content.
  size_t at = 0;
  for (size_t i = 0; i < len; i += 2) {
    uint16_t code;
    if (!find(Unit(in + i), &code)) continue;
    out[at++] = static_cast<uint8_t>(code >> 8);
    out[at++] = static_cast<uint8_t>(code);
  }
  return true;
}

template <typename MAP>
bool ToUnicode(const uint8_t* in, size_t len, uint8_t* out, size_t outSize, MAP map) {
  if (len % 2 || (!in && len) || (len && !out) || outSize < len) return false;
  for (size_t i = 0; i < len; i += 2) {
    // Lead byte first whatever the host: 0xD6, 0xD0 gives 0xD6D0.
    const uint16_t u = map(static_cast<uint16_t>(in[i] << 8 | in[i + 1]));
    std::memcpy(out + i, &u, 2);
  }
  return true;
}

// The converters' per-unit lookups: one load from a 64K-entry table.
inline uint16_t Gb2Uni(uint16_t code) { return Gb2UniDirect[code]; }
inline uint16_t Big52Uni(uint16_t code) { return B52UniDirect[code]; }
// Stores 0 on a miss, unlike Answer, so it suits only callers that ignore the code then.
inline bool FindGb(uint16_t unicode, uint16_t* code) { return (*code = Uni2GbDirect[unicode]) != 0; }
inline bool FindBig5(uint16_t unicode, uint16_t* code) { return (*code = Uni2B5Direct[unicode]) != 0; }

}  // namespace

namespace {

// An answer from a table where 0 means none; nothing is written then.
bool Answer(uint16_t value, uint16_t* out) {
  if (value) *out = value;
  return value != 0;
}

}  // namespace

bool GetGBcode(uint16_t unicode, uint16_t* code) { return Answer(Uni2GbDirect[unicode], code); }
bool GetBig5Code(uint16_t unicode, uint16_t* code) { return Answer(Uni2B5Direct[unicode], code); }
bool GetBig5Unicode(uint16_t big5, uint16_t* unicode) { return Answer(B52UniDirect[big5], unicode); }
bool GetUnicode(uint16_t code, uint16_t* unicode) {
  const uint16_t u = Gb2UniDirect[code];
  // Codes up to 254 succeed even when the entry is 0.
  if (code > 254 && !u) return false;  // a position the code page leaves out
  *unicode = u;
  return true;
}

bool TranStrUni2GB(const uint8_t* in, size_t len, uint8_t* out, size_t outSize) {
  return FromUnicode(in, len, out, outSize, FindGb);
}
bool TranStrUni2Big5(const uint8_t* in, size_t len, uint8_t* out, size_t outSize) {
  return FromUnicode(in, len, out, outSize, FindBig5);
}
bool TranStrGB2Uni(const uint8_t* in, size_t len, uint8_t* out, size_t outSize) {
  return ToUnicode(in, len, out, outSize, Gb2Uni);
}
bool TranStrBig52Uni(const uint8_t* in, size_t len, uint8_t* out, size_t outSize) {
  return ToUnicode(in, len, out, outSize, Big52Uni);
}
// Passing len as the output size makes the size check always hold, so the caller vouches for the
// buffer.
bool TranStrUni2GB(const uint8_t* in, size_t len, uint8_t* out) { return TranStrUni2GB(in, len, out, len); }
bool TranStrUni2Big5(const uint8_t* in, size_t len, uint8_t* out) { return TranStrUni2Big5(in, len, out, len); }
bool TranStrGB2Uni(const uint8_t* in, size_t len, uint8_t* out) { return TranStrGB2Uni(in, len, out, len); }
bool TranStrBig52Uni(const uint8_t* in, size_t len, uint8_t* out) { return TranStrBig52Uni(in, len, out, len); }

}  // namespace codeconv
