/*
 * Builds the table from class number to the character drawn for it: fixed overrides come first,
 * then ASCII codes as themselves, then the codes left at 0, and the rest through the CP932
 * decoder.
 */
#include "tools/cjk_train/jis_set.h"

#include "ocr/kanjirec/kanjirec.h"

#include "tools/cjk_train/code_page.h"

namespace cjk_train {

bool JapaneseClassCharacters(std::vector<char32_t>* out, std::string* error) {
  CCodePageDecoder decoder;
  if (!decoder.Open("CP932", error)) return false;
  out->assign(kanjirec::kClassEnd, 0);
  for (int32_t c = 0; c < kanjirec::kClassEnd; ++c) {
    const uint16_t code = kanjirec::ClassCode(c);
    char32_t u = 0;
    switch (code) {
      case 0x99: u = U'\u2122'; break;
      case 0xA9: u = U'\u00A9'; break;
      case 0xAE: u = U'\u00AE'; break;
      case 0xDC81: u = U'\uFE35'; break;
      case 0xDD81: u = U'\uFE36'; break;
      case 0xCA81: u = U'\uFE41'; break;
      case 0xC781: u = U'\uFE42'; break;
      default: break;
    }
    if (u == 0 && code < 0x80) u = code;
    // The lead byte is the low one: 0x4088 has trail 0x40 and keeps the 0 from assign, while
    // 0x9F88 goes on to the decoder.
    if (u == 0 && (code & 0xFF) == 0x88 && (code >> 8) < 0x9F) continue;  // 88 40 to 88 45: no character
    if (u == 0 && !decoder.Decode(code, &u)) {
      *error = "iconv has no character for class " + std::to_string(c);
      return false;
    }
    (*out)[c] = u;
  }
  return true;
}

}  // namespace cjk_train
