/*
 * Escapes and unescapes text for XML and URLs, with narrow and wide forms sharing one routine
 * where the rules allow it. XML escaping copies runs of plain characters and replaces what lies
 * between them; unescaping makes one pass, so its output is never read again. The wide forms of
 * EscapeURL and UnEscapeURL go through UTF-8 and the narrow code, while TvoUnEscapeUrl has its own
 * decoder that keeps malformed escapes and leaves '+' alone. Overloads that change a string build
 * the result separately and assign it at the end, except the narrow UnEscapeURL,
 * CorrectEscapeSequences and TvoUrlEscaping, which edit in place.
 */
#include "engine/foundation/strings/xml_url_escaping.h"

#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/utf8_codec.h"
#include "engine/foundation/threads/crash_guard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

template <class T>
struct SEntities {
  TVO::BaseString<T> quot, amp, apos, lt, gt;
};

// Widens character by character, which is correct only for ASCII literals such as the entities.
template <class T>
TVO::BaseString<T> Make(const char* text) {
  TVO::BaseString<T> out;
  for (; *text != '\0'; ++text) {
    out += static_cast<T>(*text);
  }
  return out;
}

template <class T>
const SEntities<T>& Entities() {
  // Built once per character type on first use; the language makes that initialisation safe
  // between threads.
  static const SEntities<T> entities{Make<T>("&quot;"), Make<T>("&amp;"), Make<T>("&apos;"), Make<T>("&lt;"),
                                     Make<T>("&gt;")};
  return entities;
}

bool IsLegalXmlChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The out string must not be text itself: p and end point into text, and growing it could move its
// storage. The legality check runs for wide text only, because a single narrow byte may be just a
// part of a UTF-8 character.
template <class T, bool Wide>
void AppendEscaped(TVO::BaseString<T>& out, const TVO::BaseString<T>& text) {
  const SEntities<T>& e = Entities<T>();
  // Only an estimate; a text full of quotes needs six characters for each one, and the string then
  // grows further.
  out.reserve(out.size() + 2 * text.size());
  const T* p = text.data();
  const T* end = p + text.size();
  while (p < end) {
    // Copy the run of characters that need nothing in one go.
    const T* run = p;
    while (p < end) {
      const T c = *p;
      if (c == T('"') || c == T('&') || c == T('\'') || c == T('<') || c == T('>')) {
        break;
      }
      if constexpr (Wide) {
        if (!IsLegalXmlChar(static_cast<uint32_t>(c))) {
          break;
        }
      }
      ++p;
    }
    out.append(run, static_cast<size_t>(p - run));
    if (p == end) {
      break;
    }
    switch (*p) {
      case T('"'):
        out += e.quot;
        break;
      case T('&'):
        out += e.amp;
        break;
      case T('\''):
        out += e.apos;
        break;
      case T('<'):
        out += e.lt;
        break;
      case T('>'):
        out += e.gt;
        break;
      // Reached in the wide form alone, by a character that XML does not allow.
      default:
        out += T(' ');
        break;
    }
    ++p;
  }
}

bool IsHexDigit(uint32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a character that IsHexDigit accepted. Setting bit 0x20 folds upper case to lower: 'F' is
// 0x46, becomes 0x66, and 0x66 - 0x61 + 10 gives 15.
int HexValue(uint32_t c) {
  return c <= '9' ? static_cast<int>(c - '0') : static_cast<int>((c | 0x20) - 'a' + 10);
}

}  // namespace

void AppendXML(TVO::BaseString<char>& out, const TVO::BaseString<char>& text) {
  TVO_CRASH_GUARD(guard, L"XML_EscA()");
  AppendEscaped<char, false>(out, text);
}

void AppendXML(TVO::BaseString<wchar_t>& out, const TVO::BaseString<wchar_t>& text) {
  TVO_CRASH_GUARD(guard, L"XML_EscW()");
  AppendEscaped<wchar_t, true>(out, text);
}

void EscapeXML(TVO::BaseString<wchar_t>& text) {
  TVO::BaseString<wchar_t> escaped;
  AppendXML(escaped, text);
  text = escaped;
}

// Clears out before reading, so text and out must be different strings. A replaced character is
// not examined again: "&amp;lt;" becomes "&lt;" and not '<'.
void UnEscapeXML(const TVO::BaseString<wchar_t>& text, TVO::BaseString<wchar_t>& out) {
  static const struct {
    const wchar_t* entity;
    int length;
    wchar_t character;
  } kEntities[] = {{L"&lt;", 4, L'<'}, {L"&gt;", 4, L'>'}, {L"&amp;", 5, L'&'}, {L"&quot;", 6, L'"'}, {L"&apos;", 6, L'\''}};
  out.clear();
  out.reserve(text.size());
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    if (text[i] != L'&') {
      out += text[i];
      continue;
    }
    bool matched = false;
    for (const auto& e : kEntities) {
      if (n - i >= static_cast<size_t>(e.length) && my_wcsnicmp(text.data() + i, e.length, e.entity, e.length) == 0) {
        out += e.character;
        // One less than the entity's length, because the loop's own increment supplies the last
        // step.
        i += static_cast<size_t>(e.length) - 1;
        matched = true;
        break;
      }
    }
    if (!matched) {
      out += L'&';
    }
  }
}

void UnEscapeXML(TVO::BaseString<wchar_t>& text) {
  TVO::BaseString<wchar_t> out;
  UnEscapeXML(text, out);
  text = out;
}

void CorrectEscapeSequences(TVO::BaseString<wchar_t>& text) {
  size_t position = 0;
  while (position < text.size()) {
    const size_t amp = text.find(L'&', position);
    if (amp == TVO::BaseString<wchar_t>::npos) {
      return;
    }
    const size_t next = text.find_first_of(L"&; ", amp + 1);
    // Only the shape is tested, so an unknown name such as "&nbsp;" counts as an escape and stays.
    if (next != TVO::BaseString<wchar_t>::npos && text[next] == L';') {
      position = next + 1;
    } else {
      text.replace(amp, 1, L"&amp;");
      // Steps over the inserted "&amp;" so that it is not searched again. In "a&&lt;" the first
      // '&' is at 1, and the search resumes at 6, on the '&' of "&lt;".
      position = amp + 5;
    }
  }
}

void EscapeURL(TVO::BaseString<char>& out, const TVO::BaseString<char>& text) {
  static const char kDigits[] = "0123456789abcdef";
  out.reserve(out.size() + 2 * text.size());
  for (char ch : text) {
    // Where char is signed, 0xE9 would be negative and fall into the control branch; as an
    // unsigned value it gives "%e9".
    const auto c = static_cast<unsigned char>(ch);
    if (c == 0x0A) {
      out += "%0d%0a";
    } else if (c < 0x20) {
      out += '*';
    } else if (c <= 0x2F || c >= 0x80) {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 0x0F];
    } else {
      out += ch;
    }
  }
}

void EscapeURL(TVO::BaseString<wchar_t>& out, const TVO::BaseString<wchar_t>& text) {
  TVO::BaseString<char> utf8;
  ConvertTextFormat(text.data(), static_cast<uint32_t>(text.size()), kUtf8CodePage, utf8);
  TVO::BaseString<char> escaped;
  EscapeURL(escaped, utf8);
  // The escaped text is pure ASCII, so each byte widens to the same character.
  out.append(escaped.begin(), escaped.end());
}

void EscapeURL(TVO::BaseString<wchar_t>& text) {
  TVO::BaseString<wchar_t> out;
  EscapeURL(out, text);
  text = out;
}

// Writing into the source works because every branch writes one character for at least one read,
// so out never passes p. The returned length is needed since "%00" puts a NUL inside the result.
int UnEscapeURL(char* text) {
  TVO_CRASH_GUARD(guard, L"UnEscURL url=%hs", text);
  char* out = text;
  const char* p = text;
  while (*p != '\0') {
    if (*p == '+') {
      *out++ = ' ';
      ++p;
    } else if (*p == '%') {
      const auto a = static_cast<unsigned char>(p[1]);
      if (a == '\0') {
        *out++ = '?';
        break;
      }
      // The second digit is read only after a valid first one, which keeps the read from going
      // beyond the terminator.
      const auto b = IsHexDigit(a) ? static_cast<unsigned char>(p[2]) : '\0';
      if (IsHexDigit(a) && IsHexDigit(b)) {
        *out++ = static_cast<char>(HexValue(a) * 16 + HexValue(b));
        p += 3;
        continue;
      }
      // A bad escape becomes '?' and takes along the character that spoilt
      // it ('%zz' gives "?z", '%4g' gives "?"), but never a '%': that one
      // starts the next escape.
      *out++ = '?';
      p += IsHexDigit(a) ? 2 : 1;
      // A cut escape such as "%4" ends here; stepping on would carry p past the terminator.
      if (*p == '\0') {
        break;
      }
      if (*p != '%') {
        ++p;
      }
    } else {
      *out++ = *p++;
    }
  }
  *out = '\0';
  return static_cast<int>(out - text);
}

void UnEscapeURL(TVO::BaseString<char>& text) {
  const int length = UnEscapeURL(text.data());
  text.resize(static_cast<size_t>(length));
}

void UnEscapeURL(TVO::BaseString<wchar_t>& text) {
  TVO::BaseString<char> utf8;
  ConvertTextFormat(text.data(), static_cast<uint32_t>(text.size()), kUtf8CodePage, utf8);
  UnEscapeURL(utf8);
  // The decoded bytes need not be UTF-8: each maximal piece of a broken
  // sequence becomes one U+FFFD, so nothing silently disappears, and a
  // decoded NUL stays a character of the text.
  TVO::BaseString<wchar_t> decoded;
  decoded.reserve(utf8.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.c_str());
  const size_t n = utf8.size();
  for (size_t i = 0; i < n;) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      decoded += static_cast<wchar_t>(lead);
      ++i;
      continue;
    }
    // utf8toInt stops at the terminating NUL, so it never reads past n.
    int count = 1;
    // Bytes outside 0xC2 to 0xF4 cannot start a sequence and count as one piece each. Without this
    // test utf8toInt would take up to four stray continuation bytes together and leave a single
    // U+FFFD for them.
    const int32_t c = lead >= 0xC2 && lead <= 0xF4 ? utf8toInt(bytes + i, &count) : -1;
    decoded += c >= 0 ? static_cast<wchar_t>(c) : static_cast<wchar_t>(0xFFFD);
    i += static_cast<size_t>(count);
  }
  text = decoded;
}

int TvoUnEscapeUrl(TVO::BaseString<wchar_t>& text) {
  TVO::BaseString<wchar_t> out;
  out.reserve(text.size());
  int decoded = 0;
  const size_t n = text.size();
  size_t i = 0;
  unsigned char bytes[4];
  while (i < n) {
    if (!(text[i] == L'%' && i + 2 < n && IsHexDigit(text[i + 1]) && IsHexDigit(text[i + 2]))) {
      out += text[i++];
      continue;
    }
    // A valid escape: take the whole run of them as bytes.
    TVO::BaseString<char> run;
    while (i + 2 < n && text[i] == L'%' && IsHexDigit(text[i + 1]) && IsHexDigit(text[i + 2])) {
      run += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 3;
      ++decoded;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(run.data());
    const size_t m = run.size();
    for (size_t k = 0; k < m;) {
      int count = 1;
      // The zero fill ends a sequence cut off by the end of the run, so bytes of an earlier round
      // cannot complete it.
      memset(bytes, 0, sizeof bytes);
      memcpy(bytes, p + k, std::min<size_t>(4, m - k));
      const int32_t c = p[k] >= 0x80 ? utf8toInt(bytes, &count) : -1;
      if (c >= 0 && static_cast<size_t>(count) <= m - k) {
        out += static_cast<wchar_t>(c);
        k += static_cast<size_t>(count);
      } else {
        // Takes ASCII bytes as well as those that do not form UTF-8, one at a time, so decoding
        // restarts at the very next byte: "%FF%41" gives U+00FF and 'A'.
        out += static_cast<wchar_t>(p[k]);
        ++k;
      }
    }
  }
  text = out;
  return decoded;
}

// Escapes are joined into characters in wide form, then the whole text is encoded again; the count
// is that of the wide pass.
int TvoUnEscapeUrl(TVO::BaseString<char>& text) {
  TVO::BaseString<wchar_t> wide;
  ConvertTextFormat(text.data(), static_cast<uint32_t>(text.size()), kUtf8CodePage, wide);
  const int decoded = TvoUnEscapeUrl(wide);
  TVO::BaseString<char> utf8;
  ConvertTextFormat(wide.data(), static_cast<uint32_t>(wide.size()), kUtf8CodePage, utf8);
  text = utf8;
  return decoded;
}

int TvoUrlEscaping(TVO::BaseString<wchar_t>& text) {
  int replaced = 0;
  size_t position = 0;
  wchar_t escape[4];
  while ((position = text.find_first_of(L"&?/%#+-", position)) != TVO::BaseString<wchar_t>::npos) {
    // All characters searched for are ASCII, so two digits are enough and the four places hold
    // '%', both digits and the NUL.
    swprintf(escape, 4, L"%%%02X", static_cast<unsigned>(text[position]));
    text.replace(position, 1, escape);
    // Skips the new escape; its '%' is in the searched set and would otherwise be replaced without
    // end.
    position += 3;
    ++replaced;
  }
  return replaced;
}
