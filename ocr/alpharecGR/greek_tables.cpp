#include "ocr/alpharecGR/greek_tables.h"

#include <array>

namespace {

constexpr std::array<uint16_t, kGreekClasses> MakeIndex2Code() {
  std::array<uint16_t, kGreekClasses> t{};
  int32_t n = 0;
  for (char c = 'a'; c <= 'z'; ++c) t[n++] = static_cast<uint16_t>(c);
  for (char c = 'A'; c <= 'Z'; ++c) t[n++] = static_cast<uint16_t>(c);
  for (char c = '0'; c <= '9'; ++c) t[n++] = static_cast<uint16_t>(c);
  constexpr char kSymbols[] = "`~!@#$%^&*()-_=+[{]};:'\"<,>.?/\\|";
  for (int32_t i = 0; i < 32; ++i) t[n++] = static_cast<uint8_t>(kSymbols[i]);
  for (uint16_t c : {0xA2, 0xB8, 0xB9, 0xBA, 0xBC, 0xBE, 0xBF}) t[n++] = c;
  for (uint16_t c = 0xC0; c <= 0xFE; ++c) {
    if (c != 0xD2) t[n++] = c;  // 0xD2 has no character in code page 1253
  }
  t[n++] = 0xAB;
  t[n++] = 0xBB;
  return t;
}

constexpr std::array<uint16_t, kGreekClasses> kIndex2Code = MakeIndex2Code();

constexpr uint16_t ClassOf(uint16_t code) {
  for (int32_t i = 0; i < kGreekClasses; ++i) {
    if (kIndex2Code[static_cast<size_t>(i)] == code) return static_cast<uint16_t>(i);
  }
  return 255;
}

constexpr std::array<uint16_t, 256> MakeCode2Index() {
  std::array<uint16_t, 256> t{};
  for (uint16_t c = 0; c < 256; ++c) t[c] = ClassOf(c);
  return t;
}

constexpr char32_t UnicodeOf(uint16_t code) {
  if (code < 0x80 || code == 0xAB || code == 0xBB) return code;
  switch (code) {
    case 0xA2: return 0x386;
    case 0xB8: return 0x388;
    case 0xB9: return 0x389;
    case 0xBA: return 0x38A;
    case 0xBC: return 0x38C;
    case 0xBE: return 0x38E;
    case 0xBF: return 0x38F;
    default: return static_cast<char32_t>(0x390 + (code - 0xC0));
  }
}

// The look-alike groups by character code.
constexpr uint16_t kLookAlikeCodes[] = {
    'a', 0xE1, 'c', 'C', 'e', 0xC8, 0xE8, 'k', 'K', 0xCA, 0xEA,
    'l', 'I', '1', '\'', '|', 0xC9, 0xE9, 'n', 0xD0, 0xF0,
    'o', 'O', '0', 0xCF, 0xEF, 'p', 'P', 0xD1, 0xF1, 'r', 0xC3,
    's', 'S', 'u', 'U', 0xEC, 0xF5, 'v', 'V', 0xED, 'w', 'W',
    'x', 'X', 0xD7, 0xF7, 'z', 'Z', 0xC6, 'A', 0xC1, 'B', 0xC2,
    'E', 0xC5, 'H', 0xC7, 'M', 0xCC, 'N', 0xCD, 'T', 0xD4, 0xF4,
    'Y', 0xD5, 0xE3, '^', 0xCB, '-', '_', 0xD6, 0xF6, 0xD8, 0xF8, 0xDA, 0xFA,
};
constexpr size_t kLookAlikeCount = sizeof(kLookAlikeCodes) / sizeof(kLookAlikeCodes[0]);
static_assert(kLookAlikeCount == kGreekLookAlikeMembers);

constexpr std::array<uint16_t, kLookAlikeCount> MakeLookAlikeMembers() {
  std::array<uint16_t, kLookAlikeCount> t{};
  for (size_t i = 0; i < kLookAlikeCount; ++i) t[i] = ClassOf(kLookAlikeCodes[i]);
  return t;
}

constexpr std::array<uint16_t, kLookAlikeCount> kMembers = MakeLookAlikeMembers();

constexpr std::array<SClassRange, 9> kCategories = {{
    {0, 25, 3}, {26, 51, 5}, {52, 61, 8}, {62, 93, 16}, {94, 100, 5},
    {101, 101, 3}, {102, 127, 5}, {128, 162, 3}, {163, 164, 16},
}};

constexpr std::array<char32_t, kGreekClasses> MakeUnicode() {
  std::array<char32_t, kGreekClasses> t{};
  for (size_t i = 0; i < t.size(); ++i) t[i] = UnicodeOf(kIndex2Code[i]);
  return t;
}

constexpr std::array<uint16_t, kGreekClasses> MakeValidChars() {
  std::array<uint16_t, kGreekClasses> t{};
  for (int32_t i = 0; i < kGreekClasses; ++i) {
    t[static_cast<size_t>(i)] = (i >= 52 && i <= 61) ? 2 : ((i >= 62 && i <= 93) || i >= 163) ? 4 : 1;
  }
  return t;
}

}  // namespace

constinit const std::array<uint8_t, kGreekLookAlikeGroups> kGreekLookAlikeSizes = {
    2, 2, 3, 4, 7, 3, 5, 4, 2, 2, 4, 3, 2, 4, 3, 2, 2, 2, 2, 2, 2, 3, 3, 2, 2, 2, 2, 2};
constinit const std::array<uint16_t, kGreekLookAlikeMembers> kGreekLookAlikes = kMembers;
constinit const std::array<SClassRange, 9> kGreekCategories = kCategories;
constinit const uint16_t kGreekCapitalPi = ClassOf(0xD0);
constinit const uint16_t kGreekSmallPi = ClassOf(0xF0);

constinit const std::array<uint16_t, kGreekClasses> _EnglishIndex2Code_grr = kIndex2Code;
constinit const std::array<uint16_t, 256> _EnglishCode2Index_grr = MakeCode2Index();
constinit const std::array<uint16_t, kGreekClasses> _pValidChars_grr = MakeValidChars();
constinit const std::array<char32_t, kGreekClasses> kGreekClassUnicode = MakeUnicode();

