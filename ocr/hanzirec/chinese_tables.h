#pragma once

// The class tables of the two template sets (chinese_tables.cpp).

#include "ocr/hanzirec/hanzirec.h"

#include <array>
#include <cstdint>
#include <span>

namespace hanzirec {

// The full-width symbols of a set in class order (TradFullSymbolMap,
// SimFullSymbolMap), as result codes.
std::span<const uint16_t> FullSymbolMap(ESet set);
// The half-width symbol of index 0 to 31 (HalfSymbolMap), else 0.
uint16_t HalfSymbol(int32_t index);
// Points ClassCode at the additional codes of a checked file (or at none).
void SetAdditionalCodes(ESet set, const uint16_t* codes);

}  // namespace hanzirec
