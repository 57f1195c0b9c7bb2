#pragma once

// The code-page codes that the corrections test and write. Two-byte codes are
// written lead byte first, as the code pages list them; InMemory turns them
// into the form that block-list nodes hold (lead byte in the low 8 bits).

#include <array>
#include <cstdint>

namespace fieldsense {

constexpr uint16_t InMemory(uint16_t leadFirst) {
  return leadFirst < 256 ? leadFirst : static_cast<uint16_t>((leadFirst >> 8) | ((leadFirst & 0xFF) << 8));
}

// One symbol in each double-byte set, lead byte first; 0 where a set has none.
struct SSetCodes {
  uint16_t gb, big5, jap, ksc;
};

inline constexpr SSetCodes kFullStop{0xA1A3, 0xA143, 0x8142, 0xA1A3};
inline constexpr SSetCodes kCircle{0xA1F0, 0xA1B3, 0x815A, 0xA1DB};
inline constexpr SSetCodes kWideComma{0xA3AC, 0xA141, 0x8143, 0xA3AC};
inline constexpr SSetCodes kEnumComma{0xA1A2, 0xA142, 0x8141, 0xA1A2};
inline constexpr SSetCodes kOne{0xD2BB, 0xA440, 0x88EA, 0xECE9};
inline constexpr SSetCodes kTwo{0xB6FE, 0xA447, 0x93F1, 0xECA3};
inline constexpr SSetCodes kThree{0xC8FD, 0xA454, 0x8E4F, 0xDFB2};
inline constexpr SSetCodes kTen{0xCAAE, 0xA451, 0, 0};
inline constexpr SSetCodes kRightQuote{0xA1B1, 0xA1A8, 0, 0};
inline constexpr SSetCodes kRomanOne{0xA2F1, 0xA2B9, 0, 0};
inline constexpr SSetCodes kRomanFive{0xA2F5, 0xA2BD, 0, 0};
inline constexpr SSetCodes kVerticalOpen{0xA1D0, 0xA15F, 0, 0xA1D2};
inline constexpr SSetCodes kVerticalClose{0xA6E1, 0xA160, 0, 0xA1D3};
inline constexpr SSetCodes kWideGrave{0xA3E0, 0xA1AB, 0, 0};
inline constexpr SSetCodes kApostrophe{0xA3A7, 0xA1A6, 0x8166, 0xA3A7};

inline constexpr uint16_t kBig5CornerOpen = 0xA175, kBig5CornerClose = 0xA176;
inline constexpr uint16_t kBig5VerticalCornerOpen = 0xA177, kBig5VerticalCornerClose = 0xA178;
inline constexpr uint16_t kGbLe = 0xC1CB;          // 了, for "r"
inline constexpr uint16_t kGbLeftQuote = 0xA1B0;   // for a short raised dash
inline constexpr uint16_t kBig5SmallI = 0xC6B5;    // read as "i"
inline constexpr uint16_t kBig5Caret = 0xA173;     // read as "A" on request

// 一 二 三 四 五 六 七 八 九 十 〇 of each set.
inline constexpr std::array<uint16_t, 11> TradNumSet{0xA440, 0xA447, 0xA454, 0xA57C, 0xA4AD, 0xA4BB,
                                                     0xA443, 0xA44B, 0xA445, 0xA451, 0xA1B3};
inline constexpr std::array<uint16_t, 11> SimNumSet{0xD2BB, 0xB6FE, 0xC8FD, 0xCBC4, 0xCEE5, 0xC1F9,
                                                    0xC6DF, 0xB0CB, 0xBEC5, 0xCAAE, 0xA1F0};
inline constexpr std::array<uint16_t, 11> JapNumSet{0x88EA, 0x93F1, 0x8E4F, 0x8E6C, 0x8CDC, 0x985A,
                                                    0x8EB5, 0x94AA, 0x8BE3, 0x8F5C, 0x815A};
inline constexpr std::array<uint16_t, 11> KscNumSet{0xECE9, 0xECA3, 0xDFB2, 0xDECC, 0xE7E9, 0xD7BF,
                                                    0xF6D2, 0xF8A2, 0xCEFA, 0xE4A8, 0xA1DB};

// KS X 1001 punctuation that never takes a word space before or after it.
inline constexpr std::array<uint16_t, 9> kKscPunctuation{0xA1A2, 0xA1A3, 0xA1AE, 0xA1AF, 0xA1B0,
                                                         0xA1B1, 0xA1D2, 0xA1D3, 0xA3AC};

// The character sets, by the high byte of the character-set word.
inline constexpr uint16_t kSetBig5 = 0x0200, kSetGB = 0x0300, kSetJapanese = 0x0400, kSetKorean = 0x0500,
                          kSetEnglish = 0x0600, kSetFrench = 0x0700, kSetGerman = 0x0800, kSetDutch = 0x0900,
                          kSetItalian = 0x0A00, kSetSpanish = 0x0B00;

}  // namespace fieldsense
