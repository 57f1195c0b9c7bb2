/*
 * Finds log messages by code and formats them into wide text without relying on the process
 * locale. GetMessageString looks the code up through FindLogMessage, then has FormatLogText expand
 * the message, first into a small stack buffer and then, if needed, into a large heap one.
 * FormatLogText walks the format, takes the arguments from its own copy of the list and sends the
 * characters through CWideOutput, which enforces the capacity. Unknown codes, unusable formats and
 * results of unsuitable length become substitute texts.
 */
#include "engine/foundation/log/log_messages.h"

#include "engine/foundation/strings/utf8_codec.h"
#include "engine/foundation/threads/crash_guard.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <unordered_map>

namespace {

constexpr int kFormatChars = 10000;
constexpr int kShortFormatChars = 512;

// Writes into a caller's buffer that it doesn't own. Characters past the capacity are counted but
// not stored, and Finish must be called to terminate the text.
class CWideOutput {
public:
  CWideOutput(wchar_t* out, int capacity) : m_out(out), m_capacity(capacity) {}

  void Put(wchar_t c) {
    // The + 1 keeps a place for the terminator: a capacity of 512 stores 511 characters.
    if (m_length + 1 < m_capacity) {
      m_out[m_length] = c;
    } else {
      m_overflow = true;
    }
    ++m_length;
  }
  void PutPadded(const wchar_t* text, int length, int width, bool left) {
    const int pad = std::max(0, width - length);
    if (!left) {
      for (int i = 0; i < pad; ++i) {
        Put(L' ');
      }
    }
    for (int i = 0; i < length; ++i) {
      Put(text[i]);
    }
    if (left) {
      for (int i = 0; i < pad; ++i) {
        Put(L' ');
      }
    }
  }
  int Finish() {
    if (m_capacity > 0) {
      // After an overflow m_length lies past the buffer, so the terminator goes into the last
      // place instead.
      m_out[std::min(m_length, m_capacity - 1)] = L'\0';
    }
    return m_overflow ? -1 : m_length;
  }

private:
  wchar_t* m_out;
  int m_capacity;
  int m_length = 0;
  bool m_overflow = false;
};

// UTF-8 bytes to wide characters; a byte that starts no valid sequence
// becomes U+FFFD.
TVO::BaseString<wchar_t> DecodeUtf8(const char* text, int maxBytes) {
  TVO::BaseString<wchar_t> out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  int used = 0;
  while (p[used] != 0 && (maxBytes < 0 || used < maxBytes)) {
    int count = 1;
    const int32_t c = utf8toInt(p + used, &count);
    out += c < 0 ? wchar_t(0xFFFD) : static_cast<wchar_t>(c);
    // A bad byte advances by one only, so decoding resumes at the very next byte.
    used += c < 0 ? 1 : count;
  }
  return out;
}

}  // namespace

const SLogMessage* FindLogMessage(unsigned code) {
  // The catalogue holds several hundred messages and a busy engine reports
  // a few per request: the index is made once and never changes after, so
  // any thread may read it. The first message of a code is the one found.
  static const std::unordered_map<unsigned, const SLogMessage*> index = [] {
    std::unordered_map<unsigned, const SLogMessage*> byCode;
    byCode.reserve(static_cast<size_t>(kLogMessageCount));
    for (int i = 0; i < kLogMessageCount; ++i) {
      // emplace leaves an existing entry alone, which is what makes the first message of a code
      // win.
      byCode.emplace(kLogMessages[i].code, &kLogMessages[i]);
    }
    return byCode;
  }();
  const auto it = index.find(code);
  return it != index.end() ? it->second : nullptr;
}

int FormatLogText(wchar_t* out, int capacity, const wchar_t* format, va_list arguments) {
  CWideOutput output(out, capacity);
  va_list args;
  // Reading from a copy leaves the caller's list unread, so GetMessageString can pass the same
  // list in a second time.
  va_copy(args, arguments);
  for (const wchar_t* f = format; *f != L'\0'; ++f) {
    if (*f != L'%') {
      output.Put(*f);
      continue;
    }
    // start stays on the percent sign so that an unknown directive can be copied out from there.
    const wchar_t* start = f++;
    char conversionFormat[32] = "%";
    int formatLength = 1;
    bool left = false;
    while (*f == L'-' || *f == L'+' || *f == L' ' || *f == L'#' || *f == L'0') {
      left = left || *f == L'-';
      // Keeps at most seven flags, which leaves 24 bytes of conversionFormat. The longest rest,
      // two ten-digit numbers, a dot, the conversion letter and the terminator, takes 23.
      if (formatLength < 8) {
        conversionFormat[formatLength++] = static_cast<char>(*f);
      }
      ++f;
    }
    int width = 0;
    if (*f == L'*') {
      width = va_arg(args, int);
      // A negative width argument means left alignment: -5 pads on the right to five places.
      if (width < 0) {
        left = true;
        width = -width;
      }
      ++f;
    } else {
      while (*f >= L'0' && *f <= L'9') {
        width = width * 10 + (*f++ - L'0');
      }
    }
    int precision = -1;
    if (*f == L'.') {
      ++f;
      precision = 0;
      if (*f == L'*') {
        precision = va_arg(args, int);
        ++f;
      } else {
        while (*f >= L'0' && *f <= L'9') {
          precision = precision * 10 + (*f++ - L'0');
        }
      }
    }
    // Only "l" makes a string argument wide; "%hs" and plain "%s" both read narrow text.
    bool wide = false;
    while (*f == L'h' || *f == L'l') {
      wide = *f == L'l';
      ++f;
    }
    const wchar_t conversion = *f;
    switch (conversion) {
      case L'%':
        output.Put(L'%');
        break;
      case L's': {
        TVO::BaseString<wchar_t> text;
        if (wide) {
          const wchar_t* value = va_arg(args, const wchar_t*);
          text = value != nullptr ? value : L"(null)";
        } else {
          const char* value = va_arg(args, const char*);
          text = value != nullptr ? DecodeUtf8(value, -1) : TVO::BaseString<wchar_t>(L"(null)");
        }
        // Precision counts decoded characters and not UTF-8 bytes, so it can't cut a multi-byte
        // sequence in half.
        const int length = precision >= 0 ? std::min<int>(precision, static_cast<int>(text.size()))
                                           : static_cast<int>(text.size());
        output.PutPadded(text.c_str(), length, width, left);
        break;
      }
      case L'c': {
        const wchar_t c = static_cast<wchar_t>(va_arg(args, int));
        output.PutPadded(&c, 1, width, left);
        break;
      }
      case L'd':
      case L'i':
      case L'u':
      case L'x':
      case L'X':
      case L'o': {
        const size_t room = sizeof conversionFormat - static_cast<size_t>(formatLength);
        if (precision >= 0) {
          snprintf(conversionFormat + formatLength, room, "%d.%d%c", width, precision, static_cast<char>(conversion));
        } else {
          // Rebuilds the directive in narrow form: "%04X" becomes "%0" plus "4X", and 0xAB prints
          // as 00AB. A width of 0 just adds a harmless 0 flag.
          snprintf(conversionFormat + formatLength, room, "%d%c", width, static_cast<char>(conversion));
        }
        char digits[64];
        const int value = va_arg(args, int);
        const int n = snprintf(digits, sizeof digits, conversionFormat, value);
        // snprintf returns the length it wanted, which may exceed the buffer, so the second bound
        // keeps the loop inside digits.
        for (int i = 0; i < n && i < static_cast<int>(sizeof digits) - 1; ++i) {
          output.Put(static_cast<wchar_t>(digits[i]));
        }
        break;
      }
      default:
        // Not a conversion this formatter knows: copied as it stands.
        for (const wchar_t* p = start; p <= f && *p != L'\0'; ++p) {
          output.Put(*p);
        }
        // The format ended within a directive. Stepping back lets the loop's ++f land on the
        // terminator instead of passing it.
        if (*f == L'\0') {
          --f;
        }
        break;
    }
  }
  va_end(args);
  return output.Finish();
}

void GetMessageString(int code, va_list arguments, TVO::BaseString<wchar_t>& text) {
  TVO_CRASH_GUARD(guard, L"::GMS msgid=%08X", code);
  const SLogMessage* message = FindLogMessage(static_cast<unsigned>(code));
  if (message == nullptr) {
    text.Format(L"Unknown message with id=0x%08X.", static_cast<unsigned>(code));
    return;
  }
  // An unchecked text is not used as a format, so the arguments stay unread.
  if (!message->formatChecked) {
    text.Format(L"Incompatible format message with id=0x%08X.", static_cast<unsigned>(code));
    return;
  }
  // Most messages are short: they are made on the stack, and only one that
  // does not fit there is made again in the full room (neither is cleared
  // first: the text is its length).
  wchar_t small[kShortFormatChars];
  int length = FormatLogText(small, kShortFormatChars, message->text, arguments);
  // 511 characters still fit here. Overflow (-1) and an empty result (0) both go on to the second
  // pass.
  if (length >= 1 && length < kShortFormatChars) {
    text.assign(small, static_cast<size_t>(length));
    return;
  }
  const auto buffer = std::make_unique_for_overwrite<wchar_t[]>(kFormatChars);
  length = FormatLogText(buffer.get(), kFormatChars, message->text, arguments);
  // Both failures share one text, told apart by its number: len=-1 for overflow, len=0 for an
  // empty result.
  if (length < 1 || length > kFormatChars - 1) {
    text.Format(L"Message too long with id=0x%08X len=%d.", static_cast<unsigned>(code), length);
    return;
  }
  text.assign(buffer.get(), static_cast<size_t>(length));
}
