#include "tools/cjk_train/ksc_set.h"

#include "ocr/hangulrec/hangulrec.h"

#include "tools/cjk_train/code_page.h"

namespace cjk_train {

bool KoreanClassCharacters(std::vector<char32_t>* out, std::string* error) {
  CCodePageDecoder decoder;
  if (!decoder.Open("CP949", error)) return false;
  out->assign(kClassEnd, 0);
  for (int32_t c = 0; c < kClassEnd; ++c) {
    const uint16_t code = hangulrec::ClassCode(c);
    if (code < 256) {
      (*out)[c] = code;
      continue;
    }
    if (!decoder.Decode(code, &(*out)[c])) {
      *error = "iconv has no character for class " + std::to_string(c);
      return false;
    }
  }
  return true;
}

std::array<uint8_t, 6> HangulComponents(char32_t syllable) {
  std::array<uint8_t, 6> record{};
  if (syllable < 0xAC00 || syllable > 0xD7A3) return record;
  const uint32_t index = syllable - 0xAC00;
  const uint32_t initial = index / (21 * 28), vowel = (index / 28) % 21, final = index % 28;
  // Initials in Unicode order: ㄱ ㄲ ㄴ ㄷ ㄸ ㄹ ㅁ ㅂ ㅃ ㅅ ㅆ ㅇ ㅈ ㅉ ㅊ ㅋ ㅌ ㅍ ㅎ.
  static constexpr uint8_t kInitials[19] = {40, 54, 41, 42, 55, 43, 44, 45, 56, 46, 57, 47, 48, 58, 49, 50, 51, 52, 53};
  // Vowels in Unicode order, as (horizontal part, vertical part), 0xFF none:
  // ㅏ ㅐ ㅑ ㅒ ㅓ ㅔ ㅕ ㅖ ㅗ ㅘ ㅙ ㅚ ㅛ ㅜ ㅝ ㅞ ㅟ ㅠ ㅡ ㅢ ㅣ.
  static constexpr uint8_t kVowels[21][2] = {
      {0xFF, 1}, {0xFF, 5}, {0xFF, 0}, {0xFF, 6}, {0xFF, 3}, {0xFF, 8}, {0xFF, 4}, {0xFF, 7}, {20, 0xFF}, {20, 1}, {20, 5},
      {20, 2},   {21, 0xFF}, {23, 0xFF}, {23, 3}, {23, 8}, {23, 2}, {24, 0xFF}, {22, 0xFF}, {22, 2}, {0xFF, 2}};
  // Finals in Unicode order (none first): ㄱ ㄲ ㄳ ㄴ ㄵ ㄶ ㄷ ㄹ ㄺ ㄻ ㄼ ㄽ ㄾ
  // ㄿ ㅀ ㅁ ㅂ ㅄ ㅅ ㅆ ㅇ ㅈ ㅊ ㅋ ㅌ ㅍ ㅎ, as one or two consonants.
  static constexpr uint8_t kFinals[28][2] = {
      {0xFF, 0xFF}, {40, 0xFF}, {54, 0xFF}, {40, 46}, {41, 0xFF}, {41, 48}, {41, 53}, {42, 0xFF}, {43, 0xFF}, {43, 40},
      {43, 44},     {43, 45},   {43, 46},   {43, 51}, {43, 52},   {43, 53}, {44, 0xFF}, {45, 0xFF}, {45, 46}, {46, 0xFF},
      {57, 0xFF},   {47, 0xFF}, {48, 0xFF}, {49, 0xFF}, {50, 0xFF}, {51, 0xFF}, {52, 0xFF}, {53, 0xFF}};
  const uint8_t h = kVowels[vowel][0], v = kVowels[vowel][1];
  const uint8_t f1 = kFinals[final][0], f2 = kFinals[final][1];
  const int finals = f1 == 0xFF ? 0 : f2 == 0xFF ? 1 : 2;
  const bool compound = h != 0xFF && v != 0xFF;
  uint8_t layout;
  if (compound) layout = finals == 0 ? 31 : finals == 1 ? 42 : 51;
  else if (h != 0xFF) layout = finals == 0 ? 22 : finals == 1 ? 32 : 43;
  else layout = finals == 0 ? 21 : finals == 1 ? 33 : 41;
  size_t at = 0;
  record[at++] = layout;
  record[at++] = kInitials[initial];
  if (h != 0xFF) record[at++] = h;
  if (v != 0xFF) record[at++] = v;
  if (finals >= 1) record[at++] = f1;
  if (finals == 2) record[at++] = f2;
  return record;
}

}  // namespace cjk_train
