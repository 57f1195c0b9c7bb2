#include "scanner/codeconv/code_conv.h"
#include "scanner/codeconv/code_tables.h"

#include <cstring>

namespace codeconv {

namespace {

// Binary search over n sorted (key, value) pairs.
bool Search(const uint16_t* pairs, size_t n, uint16_t key, uint16_t* value) {
  size_t low = 0, high = n;
  while (high > low + 1) {
    const size_t mid = (low + high) / 2;
    if (pairs[mid * 2] == key) {
      *value = pairs[mid * 2 + 1];
      return true;
    }
    if (pairs[mid * 2] < key) low = mid;
    else high = mid;
  }
  for (size_t i = low; i < high; ++i)
    if (pairs[i * 2] == key) {
      *value = pairs[i * 2 + 1];
      return true;
    }
  return false;
}

// GB code (either form) to Unicode: U+3000 outside all ranges, 0 in a range
// past its highest offset or at a position the code page leaves out.
uint16_t GbRow(uint16_t code, bool* inRange) {
  const uint16_t c = code & 0x7F7F;
  for (int r = 0; r < 81; ++r) {
    const uint16_t* info = &Gb2UniInfo[r * 4];
    if (c < info[2] || c > info[3]) continue;
    *inRange = true;
    const uint16_t offset = static_cast<uint16_t>(c - info[2]);
    return offset > info[1] ? 0 : Gb2UniTable[info[0] + offset];
  }
  *inRange = false;
  return 0x3000;
}

uint16_t Unit(const uint8_t* p) {
  uint16_t u;
  std::memcpy(&u, p, 2);
  return u;
}

template <typename FIND>
bool FromUnicode(const uint8_t* in, size_t len, uint8_t* out, size_t outSize, FIND find) {
  if (len % 2 || (!in && len) || (len && !out) || outSize < len) return false;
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
    const uint16_t u = map(static_cast<uint16_t>(in[i] << 8 | in[i + 1]));
    std::memcpy(out + i, &u, 2);
  }
  return true;
}

uint16_t Gb2Uni(uint16_t code) {
  if (code < 255) return code;
  bool inRange;
  return GbRow(code, &inRange);
}

uint16_t Big52Uni(uint16_t code) {
  uint16_t u = 0;
  return GetBig5Unicode(code, &u) ? u : 0;
}

}  // namespace

bool GetGBcode(uint16_t unicode, uint16_t* code) {
  uint16_t rc;
  if (!Search(Uni2GbInfo, 6763, unicode, &rc)) return false;
  *code = static_cast<uint16_t>(rc + 0x8080);
  return true;
}
bool GetBig5Code(uint16_t unicode, uint16_t* code) { return Search(Uni2B5Info, 13053, unicode, code); }
bool GetBig5Unicode(uint16_t big5, uint16_t* unicode) { return Search(B52UniInfo, 13053, big5, unicode); }
bool GetUnicode(uint16_t code, uint16_t* unicode) {
  if (code <= 254) {
    *unicode = code;
    return true;
  }
  bool inRange;
  const uint16_t u = GbRow(code, &inRange);
  if (inRange && !u) return false;
  *unicode = u;
  return true;
}

bool TranStrUni2GB(const uint8_t* in, size_t len, uint8_t* out, size_t outSize) {
  return FromUnicode(in, len, out, outSize, GetGBcode);
}
bool TranStrUni2Big5(const uint8_t* in, size_t len, uint8_t* out, size_t outSize) {
  return FromUnicode(in, len, out, outSize, GetBig5Code);
}
bool TranStrGB2Uni(const uint8_t* in, size_t len, uint8_t* out, size_t outSize) {
  return ToUnicode(in, len, out, outSize, Gb2Uni);
}
bool TranStrBig52Uni(const uint8_t* in, size_t len, uint8_t* out, size_t outSize) {
  return ToUnicode(in, len, out, outSize, Big52Uni);
}
bool TranStrUni2GB(const uint8_t* in, size_t len, uint8_t* out) { return TranStrUni2GB(in, len, out, len); }
bool TranStrUni2Big5(const uint8_t* in, size_t len, uint8_t* out) { return TranStrUni2Big5(in, len, out, len); }
bool TranStrGB2Uni(const uint8_t* in, size_t len, uint8_t* out) { return TranStrGB2Uni(in, len, out, len); }
bool TranStrBig52Uni(const uint8_t* in, size_t len, uint8_t* out) { return TranStrBig52Uni(in, len, out, len); }

}  // namespace codeconv
