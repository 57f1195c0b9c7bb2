/*
 * Converts between UTF-16 and UTF-8 and measures UTF-16 text in whole characters. At decodes one
 * code point and reports the units it spans; Utf8Of, CharacterCount and FrontFittingUtf8 step by
 * that span, so they do not split a surrogate pair. Utf8Length gives the byte count that Utf8Of
 * writes for a code point, which keeps the fitting in step with the conversion. No state is kept
 * between calls.
 */
#include "scanner/cutters/text_units.h"

#include <cstdint>

namespace Lumenta {

namespace {
bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The code point at text[i] and its length in units.
char32_t At(std::u16string_view text, size_t i, size_t& units) {
  units = 1;
  const char16_t c = text[i];
  // The units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high half at the very end
  // fails the bounds test before text[i + 1] is read.
  if (IsHigh(c) && i + 1 < text.size() && IsLow(text[i + 1])) {
    units = 2;
    return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
  }
  // units stays 1 here, so the unit after a lone half is decoded on its own.
  if (IsHigh(c) || IsLow(c)) return 0xFFFD;
  return c;
}

size_t Utf8Length(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }
}  // namespace

std::string Utf8Of(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0, n = 0; i < text.size(); i += n) {
    const char32_t cp = At(text, i, n);
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

bool Utf16Of(std::string_view utf8, std::u16string& out) {
  out.clear();
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<uint8_t>(utf8[i]);
    size_t n;
    char32_t cp;
    if (c < 0x80) n = 1, cp = c;
    else if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
    else return false;
    if (i + n > utf8.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      const auto t = static_cast<uint8_t>(utf8[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    // Refuses forms longer than needed: E0 80 80 decodes to 0, whose length is 1 and not 3.
    if (Utf8Length(cp) != n || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += n;
  }
  return true;
}

size_t CharacterCount(std::u16string_view text) {
  size_t count = 0;
  for (size_t i = 0, n = 0; i < text.size(); i += n, ++count) At(text, i, n);
  return count;
}

size_t FrontFittingUtf8(std::u16string_view text, size_t maxBytes) {
  size_t bytes = 0, i = 0;
  for (size_t n = 0; i < text.size(); i += n) {
    const size_t more = Utf8Length(At(text, i, n));
    // With maxBytes 2, "aé" needs 1 + 2 bytes, so the loop stops before the second character and
    // returns 1.
    if (bytes + more > maxBytes) break;
    bytes += more;
  }
  return i;
}

}  // namespace Lumenta
