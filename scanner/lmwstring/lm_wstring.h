#pragma once

// Zero-terminated strings of 16-bit units (UTF-16 code units): copying,
// comparing, searching, a formatted-print engine written for 16-bit output,
// a few editing helpers, and conversions to and from UTF-8 and std::u16string.
// The class holds no state; every operation works on the buffers it is
// given. The historical entries trust the caller to give a buffer large
// enough; the entries that take a size (in units, terminator included)
// never write past it.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

using LMWCHAR = char16_t;

// Formatting flags of the print engine.
enum : int {
  LM_ZEROPAD = 1,
  LM_SIGN = 2,
  LM_PLUS = 4,
  LM_SPACE = 8,
  LM_LEFT = 16,
  LM_SPECIAL = 32,
  LM_LARGE = 64,
};

// Where the print engine takes its arguments from, one directive at a time.
// The varargs entries wrap their va_list in one; new callers may hand a
// typed list instead (lm_format_args.h), which cannot be read past its end
// or as the wrong type.
class IFormatArgs {
public:
  virtual ~IFormatArgs() = default;
  // An int, or a long when the directive has the "l" qualifier.
  virtual int64_t NextInt(bool isLong) = 0;
  virtual double NextDouble() = 0;
  virtual const LMWCHAR* NextString() = 0;
  virtual const void* NextPointer() = 0;
  // The units an "a" directive prints (4, or 6 with "l"); null prints "<NULL>".
  virtual const LMWCHAR* NextUnits() = 0;
  // Where "n" stores the count; null stores nothing.
  virtual int* NextCount() = 0;
};

class LMWString {
public:
  // The floating-point digit generator's buffer, in units.
  static constexpr int kCvtBufSize = 352;

  static LMWCHAR* wcscpy(LMWCHAR* dst, const LMWCHAR* src);
  static LMWCHAR* wcsncpy(LMWCHAR* dst, const LMWCHAR* src, size_t n);
  static LMWCHAR* wcscat(LMWCHAR* dst, const LMWCHAR* src);
  // Each byte widened as a signed value (0x80..0xFF become 0xFF80..0xFFFF).
  static LMWCHAR* wcscpy_fromAnsi(LMWCHAR* dst, const char* src);
  static LMWCHAR* wcscat_fromAnsi(LMWCHAR* dst, const char* src);
  static size_t wcslen(const LMWCHAR* s);
  static size_t wcsnlen(const LMWCHAR* s, size_t n);
  static int wcscmp(const LMWCHAR* a, const LMWCHAR* b);
  static int wcsncmp(const LMWCHAR* a, const LMWCHAR* b, size_t n);
  static int wcsicmp(const LMWCHAR* a, const LMWCHAR* b);
  static int wcsnicmp(const LMWCHAR* a, const LMWCHAR* b, size_t n);
  static const LMWCHAR* wcschr(const LMWCHAR* s, LMWCHAR c);
  static const LMWCHAR* wcsrchr(const LMWCHAR* s, LMWCHAR c);
  static const LMWCHAR* wcsstr(const LMWCHAR* s, const LMWCHAR* sub);
  static size_t wcsspn(const LMWCHAR* s, const LMWCHAR* set);
  static size_t wcscspn(const LMWCHAR* s, const LMWCHAR* set);
  static const LMWCHAR* wcspbrk(const LMWCHAR* s, const LMWCHAR* set);
  static LMWCHAR* wcsset(LMWCHAR* s, LMWCHAR c);
  // Reads decimal digits at p and advances p; a value too large for the
  // print engine's fields is clamped to kMaxField.
  static int skip_atoi(const LMWCHAR*& p);
  static constexpr int kMaxField = 65535;

  static int Find(const LMWCHAR* s, const LMWCHAR* sub, int start);
  // Replaces every occurrence of old by repl in place (s must have room).
  static bool Replace(LMWCHAR* s, const LMWCHAR* old, const LMWCHAR* repl);
  // Runs of space, tab, '"', '/' and '\' become one space; a leading and a
  // trailing space go.
  static void TrimPlus(LMWCHAR* s);
  static void forcdecpt(LMWCHAR* s);
  static void cropzeros(LMWCHAR* s);

  // Conversions. Unpaired surrogates cannot be converted and are dropped.
  static bool ConvertLMWCHARBufferToString(const LMWCHAR* s, std::u16string& out);
  static bool ConvertLMWCHARBufferToUTF8Buffer(const LMWCHAR* s, char* out, size_t size);
  static bool ConvertStringToLMWCHARBuffer(const std::u16string* string, LMWCHAR* out, size_t n);
  // UTF-8 text to 16-bit units; false for null or invalid UTF-8. out gets at
  // most size units, terminator included.
  static bool ConvertUTF8ToLMWCHARBuffer(const char* utf8, LMWCHAR* out, size_t size);

  // Formatted print. Returns the number of units the text takes (without
  // the terminator); the sized forms write at most size units, terminator
  // included, and cut the text short when it does not fit.
  static int swprintf(LMWCHAR* out, const LMWCHAR* format, ...);
  static int vswprintf(LMWCHAR* out, const LMWCHAR* format, va_list args);
  static int swprintf_fromAnsi(LMWCHAR* out, const char* format, ...);
  static int snwprintf(LMWCHAR* out, size_t size, const LMWCHAR* format, ...);
  static int vsnwprintf(LMWCHAR* out, size_t size, const LMWCHAR* format, va_list args);
  static int Format(LMWCHAR* out, size_t size, const LMWCHAR* format, IFormatArgs& args);

  // An integer in base 2..36 (false writes nothing for another base). out
  // must hold the field: max(width, digits + sign + prefix, precision + 3).
  static bool number(LMWCHAR* out, size_t size, int64_t value, int base, int width, int precision, int flags,
                     size_t& written);

  // The digit generator: at most ndigits digits (limited to 0..350) in
  // exponent form, or ndigits after the point in fixed form, rounded; the
  // point position and the sign come out apart. buf holds kCvtBufSize
  // units. An infinity or NaN gives no digits.
  static LMWCHAR* cvt(double value, int ndigits, int* decpt, int* negative, LMWCHAR* buf, bool exponentForm);
  static LMWCHAR* ecvtbuf(double value, int ndigits, int* decpt, int* negative, LMWCHAR* buf);
  static LMWCHAR* fcvtbuf(double value, int ndigits, int* decpt, int* negative, LMWCHAR* buf);
};
