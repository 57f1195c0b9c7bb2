/*
 * Converts between UTF-8 and code points, so that indexes can count characters. Decoding is strict
 * and gives up at the first bad sequence, while encoding always yields a result by replacing what
 * cannot be encoded.
 */
#include "agents/tap/utf8_text.h"

#include "platform/files/byte_order.h"

#include <cstdint>

namespace talvero::agents {

// On failure out keeps the characters decoded so far, so it is of use only after true.
bool DecodeUtf8(std::string_view bytes, std::u32string& out) {
  out.clear();
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<uint8_t>(bytes[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    size_t extra;
    char32_t cp;
    char32_t least;
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1, cp = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2, cp = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3, cp = lead & 0x07, least = 0x10000;
    } else {
      return false;
    }
    // Checked before the continuation bytes are read, which would otherwise run past the end.
    if (bytes.size() - i <= extra) {
      return false;
    }
    for (size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<uint8_t>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) {
        return false;
      }
      cp = (cp << 6) | (next & 0x3F);
    }
    // Refuses overlong forms, such as E0 80 AF, which gives 0x2F, below the least 0x800.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return true;
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : text) {
    if (!AppendUtf8(out, cp)) {
      AppendUtf8(out, 0xFFFD);
    }
  }
  return out;
}

}  // namespace talvero::agents
