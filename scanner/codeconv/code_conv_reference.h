#pragma once
// The converters' single-code lookups as binary searches over the sorted
// pairs and a scan of the GB2312 row ranges. The converters index the
// 64K-entry tables instead; these stay as the reference every direct answer
// is checked against.
#include <cstdint>

namespace codeconv::reference {

bool GetGBcode(uint16_t unicode, uint16_t* code);
bool GetBig5Code(uint16_t unicode, uint16_t* code);
bool GetBig5Unicode(uint16_t big5, uint16_t* unicode);
bool GetUnicode(uint16_t code, uint16_t* unicode);
// What TranStrGB2Uni writes for one code: GetUnicode's answer, 0 where it has none.
uint16_t Gb2Uni(uint16_t code);

}  // namespace codeconv::reference
