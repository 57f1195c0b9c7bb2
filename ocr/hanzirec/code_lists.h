#pragma once

// Code lists of the Chinese recognizer that are written as characters and
// converted once, through iconv, into the codes of each set.

#include "ocr/hanzirec/hanzirec.h"

#include <cstdint>
#include <vector>

namespace hanzirec {

struct SCodeList {
  std::vector<uint16_t> codes;
  bool Has(uint16_t code) const;
  int32_t Size() const { return static_cast<int32_t>(codes.size()); }
};

// The lists of one set, made on first use.
struct SSetLists {
  SCodeList horChina, verChina;             // TradHorChina / SimHorChina, TradVerChina / SimVerChina
  SCodeList fullH, fullV, fullPH, fullP;    // the full-width symbol shape lists
  SCodeList fullN;                          // the full-width symbols a normal box may read
  SCodeList splitA, splitB;                 // CheckSplit's exception lists
};
const SSetLists& Lists(ESet set);

// The shared half-width and Latin shape lists (ASCII).
extern const SCodeList kHalfSymbolNlist, kHalfSymbolHlist, kHalfSymbolHThinlist, kHalfSymbolVlist,
    kHalfSymbolVThinlist, kHalfSymbolPHlist, kHalfSymbolPVlist, kHalfSymbolPlist, kEngVlist, kEngThinList;

// The code of one character in a set through iconv (GB2312 or BIG5-HKSCS),
// 0 when the set has none.
uint16_t CodeOfCharacter(ESet set, char32_t character);

}  // namespace hanzirec
