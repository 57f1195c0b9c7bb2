// Characters that the segmenter names, in the two code pages it is built for.
// X(name, GBK text in UTF-8, GBK bytes, Big5 text in UTF-8, Big5 bytes); an empty
// Big5 text marks a character that the Big5 build does not use.
#pragma once

// clang-format off
#define HANSEG_NAMED_CHARS(X) \
  X(kYi, "一", "\xD2\xBB", "一", "\xA4\x40") \
  X(kYiCap, "壹", "\xD2\xBC", "壹", "\xB3\xFC") \
  X(kEr, "二", "\xB6\xFE", "二", "\xA4\x47") \
  X(kErCap, "贰", "\xB7\xA1", "貳", "\xB6\x4C") \
  X(kLiang, "两", "\xC1\xBD", "兩", "\xA8\xE2") \
  X(kSan, "三", "\xC8\xFD", "三", "\xA4\x54") \
  X(kSanCap, "叁", "\xC8\xFE", "", "") \
  X(kSi, "四", "\xCB\xC4", "四", "\xA5\x7C") \
  X(kSiCap, "肆", "\xCB\xC1", "肆", "\xB8\x76") \
  X(kWu, "五", "\xCE\xE5", "五", "\xA4\xAD") \
  X(kWuCap, "伍", "\xCE\xE9", "伍", "\xA5\xEE") \
  X(kLiu, "六", "\xC1\xF9", "六", "\xA4\xBB") \
  X(kLiuCap, "陆", "\xC2\xBD", "陸", "\xB3\xB0") \
  X(kQi, "七", "\xC6\xDF", "七", "\xA4\x43") \
  X(kQiCap, "柒", "\xC6\xE2", "柒", "\xAC\x6D") \
  X(kBa, "八", "\xB0\xCB", "八", "\xA4\x4B") \
  X(kBaCap, "捌", "\xB0\xC6", "捌", "\xAE\xC3") \
  X(kJiu, "九", "\xBE\xC5", "九", "\xA4\x45") \
  X(kJiuCap, "玖", "\xBE\xC1", "玖", "\xA8\x68") \
  X(kLing, "零", "\xC1\xE3", "零", "\xB9\x73") \
  X(kLingCircle, "〇", "\xA9\x96", "", "") \
  X(kYiMarker, "亿", "\xD2\xDA", "億", "\xBB\xF5") \
  X(kYiMarker2, "億", "\x83\x7C", "", "") \
  X(kWan, "万", "\xCD\xF2", "萬", "\xB8\x55") \
  X(kWan2, "萬", "\xC8\x66", "", "") \
  X(kQian, "千", "\xC7\xA7", "千", "\xA4\x64") \
  X(kQian2, "仟", "\xC7\xAA", "仟", "\xA5\x61") \
  X(kBai, "百", "\xB0\xD9", "百", "\xA6\xCA") \
  X(kBai2, "佰", "\xB0\xDB", "佰", "\xA8\xD5") \
  X(kShi, "十", "\xCA\xAE", "十", "\xA4\x51") \
  X(kShi2, "拾", "\xCA\xB0", "拾", "\xAC\x42") \
  X(kDian, "点", "\xB5\xE3", "點", "\xC2\x49") \
  X(kNian20, "廿", "\xD8\xA5", "廿", "\xA4\xDC") \
  X(kYuan, "圆", "\xD4\xB2", "圓", "\xB6\xEA") \
  X(kRi, "日", "\xC8\xD5", "日", "\xA4\xE9") \
  X(kTian, "天", "\xCC\xEC", "天", "\xA4\xD1") \
  X(kNian, "年", "\xC4\xEA", "年", "\xA6\x7E") \
  X(kYue, "月", "\xD4\xC2", "月", "\xA4\xEB") \
  X(kMiao, "秒", "\xC3\xEB", "秒", "\xAC\xED") \
  X(kShiHour, "时", "\xCA\xB1", "時", "\xAE\xC9") \
  X(kEr2, "儿", "\xB6\xF9", "兒", "\xA8\xE0") \
  X(kLia, "俩", "\xC1\xA9", "倆", "\xAD\xC7") \
  X(kGe, "个", "\xB8\xF6", "個", "\xAD\xD3") \
  X(kFen, "分", "\xB7\xD6", "分", "\xA4\xC0") \
  X(kZhi, "之", "\xD6\xAE", "之", "\xA4\xA7") \
  X(kDe, "的", "\xB5\xC4", "的", "\xAA\xBA") \
  X(kLe, "了", "\xC1\xCB", "了", "\xA4\x46") \
  X(kMen, "们", "\xC3\xC7", "們", "\xAD\xCC") \
  X(kZhe, "者", "\xD5\xDF", "者", "\xAA\xCC") \
  X(kXing, "型", "\xD0\xCD", "型", "\xAB\xAC") \
  X(kJia, "家", "\xBC\xD2", "家", "\xAE\x61") \
  X(kZhu, "住", "\xD7\xA1", "住", "\xA6\xED") \
  X(kZai, "在", "\xD4\xDA", "在", "\xA6\x62") \
  X(kJi, "几", "\xBC\xB8", "幾", "\xB4\x58") \
  X(kRen, "人", "\xC8\xCB", "人", "\xA4\x48") \
  X(kLie, "列", "\xC1\xD0", "列", "\xA6\x43") \
  X(kChe, "车", "\xB3\xB5", "車", "\xA8\xAE") \
  X(kBu, "不", "\xB2\xBB", "不", "\xA4\xA3") \
  X(kBaDad, "爸", "\xB0\xD6", "爸", "\xAA\xA8") \
  X(kMa, "妈", "\xC2\xE8", "媽", "\xB6\xFD") \
  X(kYu, "于", "\xD3\xDA", "於", "\xA9\xF3") \
  X(kFullDigit0, "０", "\xA3\xB0", "０", "\xA2\xAF") \

// The adjectives (and 于 在 不) whose two-character words may overlap the next word.
#define HANSEG_ADJECTIVE_CHARS(X) \
  X(kAdj0, "假", "\xBC\xD9", "假", "\xB0\xB2") \
  X(kAdj1, "真", "\xD5\xE6", "真", "\xAF\x75") \
  X(kAdj2, "高", "\xB8\xDF", "高", "\xB0\xAA") \
  X(kAdj3, "大", "\xB4\xF3", "大", "\xA4\x6A") \
  X(kAdj4, "小", "\xD0\xA1", "小", "\xA4\x70") \
  X(kAdj5, "弱", "\xC8\xF5", "弱", "\xAE\x7A") \
  X(kAdj6, "红", "\xBA\xEC", "紅", "\xAC\xF5") \
  X(kAdj7, "黄", "\xBB\xC6", "黃", "\xB6\xC0") \
  X(kAdj8, "绿", "\xC2\xCC", "綠", "\xBA\xF1") \
  X(kAdj9, "白", "\xB0\xD7", "白", "\xA5\xD5") \
  X(kAdj10, "快", "\xBF\xEC", "快", "\xA7\xD6") \
  X(kAdj11, "香", "\xCF\xE3", "香", "\xAD\xBB") \
  X(kAdj12, "难", "\xC4\xD1", "難", "\xC3\xF8") \
  X(kAdj13, "冷", "\xC0\xE4", "冷", "\xA7\x4E") \
  X(kAdj14, "热", "\xC8\xC8", "熱", "\xBC\xF6") \
  X(kAdj15, "强", "\xC7\xBF", "強", "\xB1\x6A") \
  X(kAdj16, "远", "\xD4\xB6", "遠", "\xBB\xB7") \
  X(kAdj17, "窄", "\xD5\xAD", "窄", "\xAF\xB6") \
  X(kAdj18, "长", "\xB3\xA4", "長", "\xAA\xF8") \
  X(kAdj19, "短", "\xB6\xCC", "短", "\xB5\x75") \
  X(kAdj20, "宽", "\xBF\xED", "寬", "\xBC\x65") \
  X(kAdj21, "软", "\xC8\xED", "軟", "\xB3\x6E") \
  X(kAdj22, "晚", "\xCD\xED", "晚", "\xB1\xDF") \
  X(kAdj23, "早", "\xD4\xE7", "早", "\xA6\xAD") \
  X(kAdj24, "亮", "\xC1\xC1", "亮", "\xAB\x47") \
  X(kAdj25, "空", "\xBF\xD5", "空", "\xAA\xC5") \
  X(kAdj26, "少", "\xC9\xD9", "少", "\xA4\xD6") \
  X(kAdj27, "新", "\xD0\xC2", "新", "\xB7\x73") \
  X(kAdj28, "旧", "\xBE\xC9", "舊", "\xC2\xC2") \
  X(kAdj29, "优", "\xD3\xC5", "優", "\xC0\x75") \
  X(kAdj30, "近", "\xBD\xFC", "近", "\xAA\xF1") \

// clang-format on

#include "segmentation/seg_build.h"

namespace seg::HANSEG_NS::ch {

#if HANSEG_BIG5
// Each list entry expands to one complete definition, semicolon included, so the lists need no
// separators. Of the five arguments only the name and the Big5 bytes are used here. An entry with
// empty Big5 text becomes a pointer to an empty string, not a null pointer, so code may read its
// first byte but must expect NUL there. The second byte of a code can be an ASCII value: kYi is
// 0xA4 0x40, and 0x40 is '@'. Searching text for such a byte without stepping by character can
// therefore hit the middle of a character.
#define HANSEG_DEFINE_CHAR(name, gb_text, gb, big5_text, big5) inline constexpr const char* name = big5;
#else
// The GBK branch defines the same set of names, so code using them compiles in either build and
// only the bytes differ. kWan2 and kYiMarker2, for instance, hold two bytes here and are empty in
// Big5. An ASCII second byte occurs here too: kWan2 is 0xC8 0x66, and 0x66 is 'f'.
#define HANSEG_DEFINE_CHAR(name, gb_text, gb, big5_text, big5) inline constexpr const char* name = gb;
#endif
// Both lists expand into the same namespace, so a name may appear only once across the two; a
// repeated one stops the build. A new character needs all five arguments, because every macro
// applied to these lists takes five.
HANSEG_NAMED_CHARS(HANSEG_DEFINE_CHAR)
HANSEG_ADJECTIVE_CHARS(HANSEG_DEFINE_CHAR)
#undef HANSEG_DEFINE_CHAR

// The full-width digits: the lead byte they share and the second byte of
// zero, the others following it.
#if HANSEG_BIG5
inline constexpr unsigned char kFullDigitLead = 0xA2, kFullDigitFirst = 0xAF;
#else
// ClassifyDouble tests for ten consecutive second bytes from kFullDigitFirst and subtracts it to
// get the digit. Five is 0xA3 0xB5 here, 0xB5 - 0xB0 = 5, and 0xA2 0xB4 in Big5, 0xB4 - 0xAF = 5.
inline constexpr unsigned char kFullDigitLead = 0xA3, kFullDigitFirst = 0xB0;
#endif

// True when text begins with the character c; a character that this build
// does not use (empty c) never matches.
inline bool starts(const char* text, const char* c) {
  // Without the test for an empty c the loop below would not run and the function would return
  // true, so an absent character would match any text. The null test comes first and covers text
  // only; c must point to a string.
  if (text == nullptr || c[0] == '\0') {
    return false;
  }
  // The loop runs over the bytes of c, so a match may be followed by more text. If text ends
  // first, its NUL differs from the current byte of c and the function returns before reading
  // further.
  for (; *c != '\0'; ++c, ++text) {
    if (*text != *c) {
      return false;
    }
  }
  return true;
}

}  // namespace seg::HANSEG_NS::ch
