#pragma once
// Recognized codes to Unicode by the recognition language, half-width to
// full-width forms and back, and traditional to simplified Chinese and back,
// over the generated code tables (ocr/codetables).

#include <cstdint>

namespace ocrkit {

// The open double-byte table; null when none is open.
extern const uint16_t* DictPtrb2;

// The answers OpenUnicodeMap made ready for its language, one load a code:
// direct[code] for codes below size (codes above stay). They hold while the
// open table is `table`, the language's double-byte table; a single-byte
// page has none and holds whatever is open. Like DictPtrb2, one conversion
// at a time.
struct SReadyCodes {
  const uint16_t* direct;
  const uint16_t* table;
  uint32_t size;
  uint16_t language;
};
extern SReadyCodes g_readyCodes;

// Makes g_readyCodes the language's answers, working them out on first use.
void MakeCodesReady(uint16_t language);

// Opens the double-byte table of the language (Big5 100, 101, 104, 105;
// GB 102, 103; Shift-JIS 106, 107; KS X 1001 108, 109); any other language
// leaves the open table as it was. Returns 1. The result list opens and
// closes the table around every character, so the language opened last
// opens again inline.
inline int32_t OpenUnicodeMap(uint16_t language) {
  if (!g_readyCodes.direct || g_readyCodes.language != language) MakeCodesReady(language);
  if (g_readyCodes.table) DictPtrb2 = g_readyCodes.table;
  return 1;
}
inline void CloseUnicodeMap() { DictPtrb2 = nullptr; }

// n recognized codes in place, whatever language and table: what the
// inline forms below fall back on.
void TransCodes2UniCodeAnyTable(uint16_t* codes, int32_t n, uint16_t language);

// n recognized codes (two-byte codes with the lead byte low) to Unicode in
// place. Uncovered double-byte codes, or no open table, give U+25A1;
// uncovered single-byte codes stay. Never gives U+0000 for a code that is
// not 0. The language the table was opened with converts inline; any other
// goes through TransCodes2UniCodeAnyTable.
inline void TransCodes2UniCode(uint16_t* codes, int32_t n, uint16_t language) {
  if (!codes) return;
  const SReadyCodes r = g_readyCodes;
  if (!r.direct || language != r.language || (r.table && r.table != DictPtrb2)) {
    TransCodes2UniCodeAnyTable(codes, n, language);
  } else if (r.table) {
    for (int32_t i = 0; i < n; ++i) codes[i] = r.direct[codes[i]];
  } else {
    for (int32_t i = 0; i < n; ++i) codes[i] = codes[i] < r.size ? r.direct[codes[i]] : codes[i];
  }
}

// One recognized code to Unicode, as above.
inline uint16_t TransCode2UniCode(uint16_t code, uint16_t language) {
  TransCodes2UniCode(&code, 1, language);
  return code;
}

// The same answer read through the row tables, which the one-load answers
// are worked out from.
uint16_t TransCode2UniCodeByRows(uint16_t code, uint16_t language);

// The lookups behind it, one code page each; U+25A1 when not covered.
uint16_t big2uni(uint16_t code);
uint16_t gb2uni(uint16_t code);
uint16_t jp2uni(uint16_t code);
uint16_t ks2uni(uint16_t code);

// The full-width form types: 0 Big5, 1 GB2312, 2 Shift-JIS, 3 KS X 1001.
// Widening stores a changed code byte-swapped (lead byte low).
int32_t TransferHalf2Full(uint16_t* codes, int32_t n, int32_t type);
int32_t TransferFull2Half(uint16_t* codes, int32_t n, int32_t type);
// One code, half to full (lead byte high); unchanged when it has no form.
uint16_t transfer_code(uint16_t code, int32_t type);
uint16_t transfer_symbol(uint16_t code, int32_t type);
// One full-width code (lead byte high) to the character it stands for.
uint16_t transfer_code2Half(uint16_t code, int32_t type);
// The position of code in the zero-ended list, or -1.
int32_t find_symbol_code(uint16_t code, const uint16_t* list);

// Traditional and simplified forms of the ideographs U+4E00-U+9FA5.
class TSDataBase {
public:
  // direction 0: to traditional; otherwise to simplified. Returns 1.
  int32_t TransferTS(uint16_t* codes, int32_t direction, int32_t n) const;
  int32_t ReadTS() { return 1; }
  void FreeTS() {}
};
extern TSDataBase g_Ts;

// The full-width type of a recognition language, or -1 when it has none.
int32_t FullWidthType(uint16_t language);

}  // namespace ocrkit
