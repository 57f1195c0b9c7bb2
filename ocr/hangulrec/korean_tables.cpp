// The class layout of the Korean build, its code conversions and the
// candidate tables of the classifier.

#include "ocr/hangulrec/hangulrec.h"

#include <cstring>

extern "C" {

const uint16_t EngMap[52] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r',
                             's', 't', 'u', 'v', 'w', 'x', 'y', 'z', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J',
                             'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z'};
const uint16_t NumMap[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
const uint16_t HalfSymbolMap[32] = {0x60, 0x7E, 0x21, 0x40, 0x23, 0x24, 0x25, 0x5E, 0x26, 0x2A, 0x28,
                                    0x29, 0x2D, 0x5F, 0x3D, 0x2B, 0x5B, 0x7B, 0x5D, 0x7D, 0x3B, 0x3A,
                                    0x27, 0x22, 0x3C, 0x2C, 0x3E, 0x2E, 0x3F, 0x2F, 0x5C, 0x7C};

// Offsets from the Latin base: every letter but i, j, l and I.
const uint16_t EngNList[48] = {0,  1,  2,  3,  4,  5,  6,  7,  10, 12, 13, 14, 15, 16, 17, 18,
                               19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 35,
                               36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51};
const uint16_t EngVlist[26] = {1,  2,  3,  5,  6,  7,  8,  9,  10, 11, 15, 16, 17,
                               18, 19, 24, 26, 30, 31, 32, 34, 35, 37, 44, 45, 49};
const uint16_t EngThinList[3] = {8, 11, 34};
const uint16_t NumNList[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
const uint16_t NumThinList[1] = {1};
const uint16_t HalfSymbolNlist[15] = {1, 3, 4, 5, 6, 8, 9, 14, 15, 24, 25, 26, 27, 28, 29};
const uint16_t HalfSymbolVlist[20] = {2, 5, 6, 8, 10, 11, 16, 17, 18, 19, 20, 21, 22, 24, 25, 26, 28, 29, 30, 31};
const uint16_t HalfSymbolHlist[5] = {0, 1, 12, 13, 14};
const uint16_t HalfSymbolPlist[11] = {0, 1, 7, 8, 12, 20, 21, 22, 23, 25, 27};
const uint16_t HalfSymbolPHlist[2] = {1, 12};
const uint16_t HalfSymbolPVlist[2] = {21, 25};
const uint16_t TradFullSymbolPlist[4] = {0, 1, 2, 3};
const uint16_t TradFullSymbolPVlist[2] = {0, 1};
// From the Hanja base: the class of the horizontal stroke (bytes EC E9).
const uint16_t HorChina[1] = {5618 - kHanjaBase};

// Syllables with a gap between consonant and vowel, by big-endian code:
// list A 기 미 바 비 이, list B 가 갸 끼 라 리 마 먀 뱌 사 시 아 야 카 캬 키.
const uint16_t SplitCheckExcludeCode[2][15] = {
    {0xB1E2, 0xB9CC, 0xB9D9, 0xBAF1, 0xC0CC},
    {0xB0A1, 0xB0BC, 0xB3A2, 0xB6F3, 0xB8AE, 0xB8B6, 0xB8CF, 0xB9F2, 0xBBE7, 0xBDC3, 0xBEC6, 0xBEDF, 0xC4AB,
     0xC4BC, 0xC5B0}};
// The Hanja 州 (bytes F1 B6), as a result code.
const uint16_t FaverMergeCode = 0xB6F1;

int16_t ChinaCodeToSeq(uint16_t code) {
  const uint32_t lead = code & 0xFF, trail = code >> 8;
  const uint32_t big = lead * 256 + trail;
  if (big < 0xB0A1 || big > 0xFDFE || (big >= 0xC8FF && big <= 0xCAA0)) return -1;
  if (big <= 0xC8FE) return static_cast<int16_t>(lead * 94 + trail - 16705);
  return static_cast<int16_t>(lead * 94 + trail - 16799);
}

uint16_t SeqToChinaCode(uint16_t seq) {
  uint32_t lead, trail;
  if (seq < kHangulClasses) {
    lead = 0xB0 + seq / 94;
    trail = 0xA1 + seq % 94;
  } else {
    const uint32_t s = seq - kHangulClasses;
    lead = 0xCA + s / 94;
    trail = 0xA1 + s % 94;
  }
  return static_cast<uint16_t>(trail * 256 + lead);
}

}  // extern "C"

namespace hangulrec {

uint16_t ClassCode(int32_t cls) {
  if (cls < kFullSymbolBase) return SeqToChinaCode(static_cast<uint16_t>(cls));
  if (cls < kLatinBase) return static_cast<uint16_t>(((0xAE + cls - kFullSymbolBase) << 8) | 0xA1);
  if (cls < kDigitBase) return EngMap[cls - kLatinBase];
  if (cls < kHalfSymbolBase) return NumMap[cls - kDigitBase];
  if (cls < kClassEnd) return HalfSymbolMap[cls - kHalfSymbolBase];
  return 0;
}

int32_t ClassOfCode(uint16_t code) {
  const int16_t seq = ChinaCodeToSeq(code);
  // Trail bytes past 0xFE would run into the next lead byte's classes.
  if (seq >= 0 && (code >> 8) >= 0xA1 && (code >> 8) <= 0xFE) return seq;
  if ((code & 0xFF) == 0xA1 && (code >> 8) >= 0xAE && (code >> 8) <= 0xB1) return kFullSymbolBase + (code >> 8) - 0xAE;
  for (int32_t i = 0; i < 52; ++i)
    if (EngMap[i] == code) return kLatinBase + i;
  for (int32_t i = 0; i < 10; ++i)
    if (NumMap[i] == code) return kDigitBase + i;
  for (int32_t i = 0; i < 32; ++i)
    if (HalfSymbolMap[i] == code) return kHalfSymbolBase + i;
  return -1;
}

bool CheckComponentRecords(const uint8_t* records, std::string* why) {
  // Roles: I initial, V vertical vowel, H horizontal vowel, F final.
  struct SLayout { uint8_t code; const char* roles; };
  static constexpr SLayout kLayouts[] = {{21, "IV"},  {22, "IH"},   {31, "IHV"},  {32, "IHF"},  {33, "IVF"},
                                         {41, "IVFF"}, {42, "IHVF"}, {43, "IHFF"}, {51, "IHVFF"}};
  for (int32_t s = 0; s < kHangulClasses; ++s) {
    const uint8_t* r = records + s * 6;
    const char* roles = nullptr;
    for (const SLayout& layout : kLayouts)
      if (layout.code == r[0]) roles = layout.roles;
    if (roles == nullptr) {
      *why = "component record " + std::to_string(s) + " has no known layout";
      return false;
    }
    for (size_t k = 0; k < std::strlen(roles); ++k) {
      const uint8_t c = r[1 + k];
      const bool ok = roles[k] == 'V' ? c <= 8 : roles[k] == 'H' ? (c >= 20 && c <= 24) : (c >= 40 && c <= 58);
      if (!ok) {
        *why = "component record " + std::to_string(s) + " has a component out of range";
        return false;
      }
    }
  }
  return true;
}

}  // namespace hangulrec
