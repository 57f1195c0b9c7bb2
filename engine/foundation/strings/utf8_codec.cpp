/*
 * Converts between wide text and UTF-8, one wchar_t for each code point. Encoding goes through
 * EncodeUtf8, apart from a short path for ASCII, and both decoders rest on utf8toInt, which does
 * the checking. They differ on malformed input: UTF8toWide keeps what came before it,
 * Utf8ToWideText returns nothing.
 */
#include "engine/foundation/strings/utf8_codec.h"

#include "platform/files/byte_order.h"

#include <cwchar>

int int2utf8(uint32_t codePoint, unsigned char* out) { return EncodeUtf8(codePoint, out); }

// Leaves out the terminating zero, so Wide2UTF8 needs one byte more than this to hold the whole
// text.
int Wide2UTF8Len(const wchar_t* text) {
  if (text == nullptr) {
    return 0;
  }
  int length = 0;
  unsigned char scratch[4];
  for (; *text != L'\0'; ++text) {
    const auto c = static_cast<uint32_t>(*text);
    length += c < 0x80 ? 1 : EncodeUtf8(c, scratch);
  }
  return length;
}

char* Wide2UTF8(const wchar_t* text, char* out, int outSize) {
  if (out == nullptr || outSize <= 0 || text == nullptr) {
    return nullptr;
  }
  int used = 0;
  unsigned char bytes[4];
  for (; *text != L'\0'; ++text) {
    const auto c = static_cast<uint32_t>(*text);
    if (c < 0x80) {
      // ASCII, most of what passes here, is its own byte.
      if (used + 2 > outSize) {
        break;
      }
      out[used++] = static_cast<char>(c);
      continue;
    }
    const int n = EncodeUtf8(c, bytes);
    // Characters are written whole or not at all, with a byte kept for the zero: a 2-byte
    // character after one byte needs outSize 4.
    if (used + n + 1 > outSize) {
      break;
    }
    for (int i = 0; i < n; ++i) {
      out[used++] = static_cast<char>(bytes[i]);
    }
  }
  out[used] = '\0';
  return out;
}

// Returns the code point or -1. It takes no length: a zero byte fails the range checks and so ends
// the reading. E2 82 AC goes 0x2, 0x82, 0x20AC.
int32_t utf8toInt(const unsigned char* bytes, int* count) {
  const unsigned char lead = bytes[0];
  if (lead < 0x80) {
    *count = 1;
    return lead;
  }
  if (lead < 0xC0) {
    // A stray continuation byte, with those that follow it (4 at most).
    int n = 1;
    while (n < 4 && bytes[n] >= 0x80 && bytes[n] <= 0xBF) {
      ++n;
    }
    *count = n;
    return -1;
  }
  int length = 0;
  uint32_t value = 0;
  // The range of the second byte excludes overlong forms, surrogates and
  // values above U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 are left out, as they could only lead overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    *count = 1;
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    const unsigned char b = bytes[i];
    const unsigned char min = i == 1 ? low : 0x80;
    const unsigned char max = i == 1 ? high : 0xBF;
    // The count covers the bytes accepted so far, so a caller can resume at the offending one: 2
    // for E2 82 41.
    if (b < min || b > max) {
      *count = i;
      return -1;
    }
    value = (value << 6) | (b & 0x3F);
  }
  *count = length;
  return static_cast<int32_t>(value);
}

wchar_t* UTF8toWide(const char* text, wchar_t* out, int outCharacters) {
  if (text == nullptr || out == nullptr || outCharacters <= 0) {
    return nullptr;
  }
  wmemset(out, L'\0', static_cast<size_t>(outCharacters));
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  int written = 0;
  while (*bytes != 0 && written < outCharacters) {
    int count = 0;
    const int32_t value = utf8toInt(bytes, &count);
    if (value < 0) {
      out[written] = L'\0';
      break;
    }
    out[written++] = static_cast<wchar_t>(value);
    bytes += count;
  }
  return out;
}

bool Utf8ToWideText(std::string_view text, std::wstring& wide) {
  wide.clear();
  size_t i = 0;
  while (i < text.size()) {
    // utf8toInt may look at up to four bytes; past the text it sees zeros.
    unsigned char window[5] = {};
    const size_t left = text.size() - i < 4 ? text.size() - i : 4;
    for (size_t k = 0; k < left; ++k) window[k] = static_cast<unsigned char>(text[i + k]);
    int count = 0;
    const int32_t c = utf8toInt(window, &count);
    // A zero byte inside the text is refused like a malformed one. A sequence cut by the end fails
    // on the zeros in the window.
    if (c <= 0 || count < 1 || static_cast<size_t>(count) > left) {
      wide.clear();
      return false;
    }
    wide += static_cast<wchar_t>(c);
    i += static_cast<size_t>(count);
  }
  return true;
}
