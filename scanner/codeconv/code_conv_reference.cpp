#include "scanner/codeconv/code_conv_reference.h"
#include "scanner/codeconv/code_tables.h"

#include <cstddef>

namespace codeconv::reference {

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
uint16_t Gb2Uni(uint16_t code) {
  if (code < 255) return code;
  bool inRange;
  return GbRow(code, &inRange);
}

}  // namespace codeconv::reference
