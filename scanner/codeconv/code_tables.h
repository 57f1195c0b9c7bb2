#pragma once
// The GB2312 and Big5 tables of the scanner's converters, generated from the
// glibc charmaps (tools/codetables).
#include <cstdint>

namespace codeconv {

// 81 ranges: first index in Gb2UniTable, highest offset, first and last code (row and column form).
extern const uint16_t Gb2UniInfo[81 * 4];
extern const uint16_t Gb2UniTable[];
// 6763 pairs (Unicode, row-and-column code), by Unicode.
extern const uint16_t Uni2GbInfo[6763 * 2];
// 13053 pairs (Big5, Unicode), by Big5; and (Unicode, Big5), by Unicode.
extern const uint16_t B52UniInfo[13053 * 2];
extern const uint16_t Uni2B5Info[13053 * 2];

// The same answers indexed by the whole 16-bit input. Gb2UniDirect: the
// code itself below 255, U+3000 outside every row, 0 at a position the code
// page leaves out. Uni2GbDirect holds the EUC-CN code; 0 in the other
// three: no pair.
extern const uint16_t Gb2UniDirect[65536];
extern const uint16_t Uni2GbDirect[65536];
extern const uint16_t B52UniDirect[65536];
extern const uint16_t Uni2B5Direct[65536];

}  // namespace codeconv
