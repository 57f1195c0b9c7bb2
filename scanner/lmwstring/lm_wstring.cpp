/*
 * Implements C-style string functions, number formatting and UTF-8 conversion for zero-terminated
 * 16-bit text. The print entries all reach FormatWith, which parses the format, pulls values from
 * an argument source in directive order and hands them to Number, Flt or Address. Those write
 * through SOut, which stores what fits but counts everything, so a result length can exceed the
 * buffer. Floating-point text is built from the digit string and decimal position that cvt
 * produces. Functions without a size parameter rely on the caller for enough room.
 */
#include "scanner/lmwstring/lm_wstring.h"

#include "scanner/lmwstring/lm_format_args.h"

#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr LMWCHAR LM_digits[] = u"0123456789abcdefghijklmnopqrstuvwxyz";
constexpr LMWCHAR LM_upper_digits[] = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr LMWCHAR kNullText[] = u"<NULL>";

// "00" to "99", for two decimal digits at a time.
constexpr auto kDigitPairs = [] {
  std::array<LMWCHAR, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    // The pair for i starts at index 2 * i: 42 puts '4' at index 84 and '2' at index 85.
    pairs[static_cast<size_t>(2 * i)] = static_cast<LMWCHAR>(u'0' + i / 10);
    pairs[static_cast<size_t>(2 * i + 1)] = static_cast<LMWCHAR>(u'0' + i % 10);
  }
  return pairs;
}();

// 10^0 .. 10^19, for counting decimal digits.
constexpr auto kPowersOf10 = [] {
  std::array<uint64_t, 20> powers{};
  uint64_t p = 1;
  for (auto& power : powers) {
    power = p;
    // The multiplication after the last entry wraps, which is defined for unsigned values, and its
    // result is not stored.
    p *= 10;
  }
  return powers;
}();

// Folds ASCII letters only; other units, accented letters included, compare by their exact value.
LMWCHAR Fold(LMWCHAR c) { return (c >= u'A' && c <= u'Z') ? static_cast<LMWCHAR>(c + 32) : c; }
bool IsDigit(LMWCHAR c) { return c >= u'0' && c <= u'9'; }

int Sign(int d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

// The print engine's output: counts every unit of the text, stores those
// that fit before the terminator's place.
struct SOut {
  LMWCHAR* p;
  size_t cap;  // units, terminator included; 0 stores nothing
  size_t n = 0;
  void Put(LMWCHAR c) {
    // Adding 1 to n keeps the last place free for the terminator. n still grows when nothing is
    // stored, so it ends as the length the whole text would need.
    if (n + 1 < cap) p[n] = c;
    ++n;
  }
  void Fill(LMWCHAR c, int count) {
    for (; count > 0; --count) Put(c);
  }
  // Copies s up to its terminator, a stop unit or most units, whichever
  // comes first, in one pass; returns how many units that was.
  size_t AppendUntil(const LMWCHAR* s, LMWCHAR stop, size_t most) {
    size_t k = 0;
    if (n + 1 < cap) {
      const size_t room = cap - 1 - n;
      LMWCHAR* w = p + n;
      for (const size_t limit = most < room ? most : room; k < limit && s[k] && s[k] != stop; ++k) w[k] = s[k];
    }
    while (k < most && s[k] && s[k] != stop) ++k;  // past the room: counted only
    n += k;
    return k;
  }
  void Finish() {
    // With cap 4 and the text "hello", Put has stored "hel" and n is 5, so the terminator goes to
    // p[3].
    if (cap) p[n < cap ? n : cap - 1] = 0;
  }
};

// Decimal digits at p (advancing p), held at kMaxField.
inline int ReadField(const LMWCHAR*& p) {
  int v = 0;
  while (IsDigit(*p)) {
    // Once v passes kMaxField, further digits are still consumed but no longer added, so a long
    // run of digits neither overflows v nor is left behind in the format.
    if (v <= LMWString::kMaxField) v = v * 10 + (*p - u'0');
    ++p;
  }
  return v > LMWString::kMaxField ? LMWString::kMaxField : v;
}

inline size_t Length(const LMWCHAR* s, size_t most) {
  size_t n = 0;
  while (n < most && s[n]) ++n;
  return n;
}

// How many digits value has in base (at least one).
inline int DigitCount(uint64_t value, int base) {
  switch (base) {
    case 10: {
      // From the bit width (times log10(2), which 1233 / 4096 is to five
      // places) the count is guess or guess + 1; one comparison settles
      // it. Setting the low bit gives 0 its one digit and moves no value
      // across a power of 10.
      const uint64_t v = value | 1;
      // For 1000, v is 1001 with 10 bits, and 12330 >> 12 gives guess 3; v is not below 10^3, so
      // the count is 4. For 999 the guess is also 3, but v is below 1000 and the count is 3. At 64
      // bits the guess is 19, the last index of kPowersOf10.
      const int guess = (static_cast<int>(std::bit_width(v)) * 1233) >> 12;
      return guess + 1 - (v < kPowersOf10[static_cast<size_t>(guess)]);
    }
    case 16:
      // Rounds the bit width up to whole groups of four bits. Zero has a bit width of 0, so its
      // single digit is given separately.
      return value ? (static_cast<int>(std::bit_width(value)) + 3) / 4 : 1;
    case 8:
      return value ? (static_cast<int>(std::bit_width(value)) + 2) / 3 : 1;
    default: {
      int n = 1;
      for (const auto b = static_cast<uint64_t>(base); value >= b; value /= b) ++n;
      return n;
    }
  }
}

// Two digits (0..99) ending just before end.
inline void WritePair(LMWCHAR* end, uint32_t pair) {
  end[-2] = kDigitPairs[2 * pair];
  end[-1] = kDigitPairs[2 * pair + 1];
}

// Four digits (0..9999, zeros leading) ending just before end.
inline void WriteFour(LMWCHAR* end, uint32_t four) {
  WritePair(end, four % 100);
  WritePair(end - 2, four / 100);
}

// Writes value's digits backwards, ending just before end: exactly
// DigitCount(value, base) units.
inline void WriteDigits(LMWCHAR* end, uint64_t value, int base, const LMWCHAR* dig) {
  switch (base) {
    case 10: {
      // Eight digits a 64-bit division; within them, halves and pairs
      // whose divisions do not wait on one another, in 32 bits.
      while (value >= 100000000) {
        // 1234567890 splits into high 12 and low 34567890. The low part is written as 7890 and
        // then 3456 before it, with its leading zeros kept because higher digits still follow on
        // the left.
        const uint64_t high = value / 100000000;
        const auto low = static_cast<uint32_t>(value - high * 100000000);
        value = high;
        WriteFour(end, low % 10000);
        WriteFour(end - 4, low / 10000);
        end -= 8;
      }
      // The loop leaves less than 10^8, which fits in 32 bits. From here leading zeros must not be
      // written, or the text would begin before the place DigitCount reserved for it.
      auto v32 = static_cast<uint32_t>(value);
      if (v32 >= 10000) {
        WriteFour(end, v32 % 10000);
        end -= 4;
        v32 /= 10000;
      }
      if (v32 >= 100) {
        WritePair(end, v32 % 100);
        end -= 2;
        v32 /= 100;
      }
      if (v32 >= 10)
        WritePair(end, v32);
      else
        end[-1] = static_cast<LMWCHAR>(u'0' + v32);
      return;
    }
    case 16:
      // Testing after the write gives zero its one digit, as DigitCount counts it.
      do {
        *--end = dig[value & 15];
        value >>= 4;
      } while (value != 0);
      return;
    case 8:
      do {
        *--end = dig[value & 7];
        value >>= 3;
      } while (value != 0);
      return;
    default: {
      const auto b = static_cast<uint64_t>(base);
      do {
        *--end = dig[value % b];
        value /= b;
      } while (value != 0);
      return;
    }
  }
}

// The integer conversion behind "d", "u", "o", "x", "p" and the address
// parts; value is signed only with LM_SIGN. The field is spaces, a sign, a
// prefix, zeros (for the precision and, with LM_ZEROPAD, for the width),
// the digits and, with LM_LEFT, spaces. Inlined into its callers: the
// call itself cost as much as a short field.
[[gnu::always_inline]] inline void Number(SOut& out, uint64_t value, int base, int size, int precision, int type) {
  // Three units hold the longest prefix: one sign and "0x".
  LMWCHAR prefix[3];
  int prefixLength = 0;
  if (type & LM_SIGN) {
    if (static_cast<int64_t>(value) < 0) {
      prefix[prefixLength++] = u'-';
      // Negating as unsigned also works for the smallest 64-bit value, whose magnitude 2^63 has no
      // signed form.
      value = 0 - value;
    } else if (type & LM_PLUS) {
      prefix[prefixLength++] = u'+';
    } else if (type & LM_SPACE) {
      prefix[prefixLength++] = u' ';
    }
  }
  if ((type & LM_SPECIAL) && (base == 8 || base == 16)) {
    prefix[prefixLength++] = u'0';
    if (base == 16) prefix[prefixLength++] = u'x';
  }
  const int digits = DigitCount(value, base);
  int zeros = precision > digits ? precision - digits : 0;
  // With size 8, precision 3, LM_SIGN, LM_PLUS and LM_ZEROPAD, the value 42 has one prefix unit,
  // two digits and one zero. That leaves spare at 4, which is added to the zeros, and the field is
  // "+0000042". A size of -1 makes spare negative, so nothing is padded.
  const int spare = size - prefixLength - zeros - digits;
  int lead = 0, trail = 0;
  if (spare > 0) {
    // LM_LEFT is tested first and so wins over LM_ZEROPAD: zeros after the digits would change the
    // number.
    if (type & LM_LEFT)
      trail = spare;
    else if (type & LM_ZEROPAD)
      zeros += spare;
    else
      lead = spare;
  }
  const LMWCHAR* dig = (type & LM_LARGE) ? LM_upper_digits : LM_digits;
  const auto total = static_cast<size_t>(lead + prefixLength + zeros + digits + trail);
  // The comparison is strict because one unit must stay free for the terminator that Finish
  // writes.
  if (out.n + total < out.cap) {
    // Room for the whole field: written in place.
    LMWCHAR* w = out.p + out.n;
    for (int k = 0; k < lead; ++k) *w++ = u' ';
    for (int k = 0; k < prefixLength; ++k) *w++ = prefix[k];
    for (int k = 0; k < zeros; ++k) *w++ = u'0';
    w += digits;
    WriteDigits(w, value, base, dig);
    for (int k = 0; k < trail; ++k) *w++ = u' ';
    out.n += total;
    return;
  }
  out.Fill(u' ', lead);
  for (int k = 0; k < prefixLength; ++k) out.Put(prefix[k]);
  out.Fill(u'0', zeros);
  // WriteDigits works backwards and has no bounds of its own, so the digits go to a local buffer
  // first and Put then drops what does not fit. The longest case, a 64-bit value in base 2, takes
  // exactly 64 units.
  std::array<LMWCHAR, 64> text;
  WriteDigits(text.data() + digits, value, base, dig);
  for (int k = 0; k < digits; ++k) out.Put(text[static_cast<size_t>(k)]);
  out.Fill(u' ', trail);
}

// The text of one floating-point conversion, before padding: at most a
// sign, "0.", 350 zeros or digits and an exponent.
struct SFloatText {
  std::array<LMWCHAR, 2 * LMWString::kCvtBufSize> t;
  size_t n = 0;
  void Put(LMWCHAR c) {
    if (n + 1 < t.size()) t[n++] = c;
  }
  LMWCHAR* Terminate() {
    t[n] = 0;
    return t.data();
  }
};

void CFltCvt(double value, SFloatText& out, LMWCHAR fmt, int precision, bool capexp) {
  std::array<LMWCHAR, LMWString::kCvtBufSize> buf;
  int decpt = 0, negative = 0;
  if (fmt == u'g') {
    // The exponent is read after rounding to precision digits, so a value that rounds up to the
    // next power of ten is judged by its rounded form. 1234567 at precision 6 has decpt 7 and
    // exponent 6, which is above 5, so it takes the exponent form with precision 5.
    LMWString::ecvtbuf(value, precision, &decpt, &negative, buf.data());
    const int exp = decpt - 1;
    if (exp < -4 || exp > precision - 1) {
      fmt = u'e';
      precision -= 1;
    } else {
      fmt = u'f';
      // Turns significant digits into digits after the point: 12.5 at precision 6 has decpt 2 and
      // keeps 4 places. A negative decpt adds places for the zeros after the point.
      precision -= decpt;
    }
  }
  if (fmt == u'e') {
    const LMWCHAR* digits = LMWString::ecvtbuf(value, precision + 1, &decpt, &negative, buf.data());
    if (negative) out.Put(u'-');
    out.Put(*digits ? *digits++ : u'0');
    if (precision > 0) out.Put(u'.');
    for (int i = 0; i < precision && *digits; ++i) out.Put(*digits++);
    out.Put(capexp ? u'E' : u'e');
    // cvt leaves decpt at 0 for a zero value, which would otherwise print as exponent -1.
    int exp = value == 0 ? 0 : decpt - 1;
    if (exp < 0) {
      out.Put(u'-');
      exp = -exp;
    } else {
      out.Put(u'+');
    }
    // The exponent has three digits whatever its size, as in "1.23457e+006".
    out.Put(static_cast<LMWCHAR>(u'0' + exp / 100 % 10));
    out.Put(static_cast<LMWCHAR>(u'0' + exp / 10 % 10));
    out.Put(static_cast<LMWCHAR>(u'0' + exp % 10));
    return;
  }
  const LMWCHAR* digits = LMWString::fcvtbuf(value, precision, &decpt, &negative, buf.data());
  if (negative) out.Put(u'-');
  if (*digits) {
    // 0.05 at precision 2 arrives as the digit "5" with decpt -1, so "0." and one zero go in front
    // of it.
    if (decpt <= 0) {
      out.Put(u'0');
      out.Put(u'.');
      for (int pos = 0; pos < -decpt; ++pos) out.Put(u'0');
      while (*digits) out.Put(*digits++);
    } else {
      int pos = 0;
      while (*digits) {
        // The point is written just before the digit at index decpt, so a number with no fraction
        // digits gets no point.
        if (pos++ == decpt) out.Put(u'.');
        out.Put(*digits++);
      }
    }
  } else {
    // The digit string is empty when rounding leaves nothing to show, as for 0.001 at precision 1,
    // which prints "0.0".
    out.Put(u'0');
    if (precision > 0) {
      out.Put(u'.');
      for (int pos = 0; pos < precision; ++pos) out.Put(u'0');
    }
  }
}

void Flt(SOut& out, double num, int size, int precision, LMWCHAR fmt, int flags) {
  if (flags & LM_LEFT) flags &= ~LM_ZEROPAD;
  LMWCHAR c = (flags & LM_ZEROPAD) ? u'0' : u' ';
  LMWCHAR sign = 0;
  // The sign is taken off the number and out of the width here, so that it can later be written
  // before any zero padding.
  if (flags & LM_SIGN) {
    if (num < 0.0) {
      sign = u'-';
      num = -num;
      --size;
    } else if (flags & LM_PLUS) {
      sign = u'+';
      --size;
    } else if (flags & LM_SPACE) {
      sign = u' ';
      --size;
    }
  }
  const bool capexp = fmt == u'E' || fmt == u'G';
  if (capexp) fmt = static_cast<LMWCHAR>(fmt + 32);
  SFloatText tmp;
  if (!std::isfinite(num)) {
    // The digit generator has no digits for these; zeros would be a lie.
    for (const LMWCHAR* s = std::isnan(num) ? u"nan" : u"inf"; *s; ++s) tmp.Put(*s);
    // Zeros in front of "nan" or "inf" would read as part of a number, so the filling is done with
    // spaces.
    c = u' ';
  } else {
    if (precision < 0)
      precision = 6;
    else if (precision == 0 && fmt == u'g')
      precision = 1;
    // The exponent form prints precision + 1 generated digits, the fixed
    // form precision after the point; the generator makes at most 350.
    const int most = fmt == u'f' ? LMWString::kCvtBufSize - 2 : LMWString::kCvtBufSize - 3;
    if (precision > most) precision = most;
    CFltCvt(num, tmp, fmt, precision, capexp);
    LMWCHAR* text = tmp.Terminate();
    // forcdecpt and cropzeros edit the text in place and change its length, so tmp.n is measured
    // again after them.
    if ((flags & LM_SPECIAL) && precision == 0) LMWString::forcdecpt(text);
    if (fmt == u'g' && !(flags & LM_SPECIAL)) LMWString::cropzeros(text);
    tmp.n = LMWString::wcslen(text);
  }
  // What is left of size is the padding, and each fill that uses it sets it to 0 so that a later
  // one adds nothing. For "%08.2f" and -3.5, size is 7 after the sign and 3 after "3.50", which
  // gives "-0003.50". Fill ignores counts below 1, so text wider than its field is not cut.
  size -= static_cast<int>(tmp.n);
  if (!(flags & (LM_ZEROPAD | LM_LEFT))) out.Fill(u' ', size), size = 0;
  if (sign) out.Put(sign);
  if (!(flags & LM_LEFT)) out.Fill(c, size), size = 0;
  for (size_t i = 0; i < tmp.n; ++i) out.Put(tmp.t[i]);
  out.Fill(u' ', size);
}

// An address: four decimal parts joined by "." or, with "l", six two-digit
// hexadecimal parts joined by ":".
void Address(SOut& out, const LMWCHAR* units, int size, int precision, int flags, bool six) {
  // The longest address is six parts of four hexadecimal digits with five colons, 29 units, so
  // part does not run out of room.
  std::array<LMWCHAR, 6 * 8> text;
  SOut part{text.data(), text.size()};
  if (!units) {
    for (const LMWCHAR* s = kNullText; *s; ++s) part.Put(*s);
  } else {
    const int parts = six ? 6 : 4;
    for (int i = 0; i < parts; ++i) {
      if (i) part.Put(six ? u':' : u'.');
      if (six)
        Number(part, units[i], 16, 2, -1, LM_ZEROPAD | (flags & LM_LARGE));
      else
        Number(part, units[i], 10, 0, -1, 0);
    }
  }
  size_t len = part.n < text.size() ? part.n : text.size() - 1;
  // Precision limits the finished text as it does for a string, and applies to the null text too.
  if (precision >= 0 && static_cast<size_t>(precision) < len) len = static_cast<size_t>(precision);
  if (!(flags & LM_LEFT)) out.Fill(u' ', size - static_cast<int>(len));
  for (size_t i = 0; i < len; ++i) out.Put(text[i]);
  if (flags & LM_LEFT) out.Fill(u' ', size - static_cast<int>(len));
}

// Widths and precisions within what a field can hold; any negative value
// means "none".
int ClampField(int64_t v) {
  // The range is checked in 64 bits before the cast, so a large value cannot wrap into a small or
  // negative width.
  if (v > LMWString::kMaxField) return LMWString::kMaxField;
  return v < -1 ? -1 : static_cast<int>(v);
}

}  // namespace

LMWCHAR* LMWString::wcscpy(LMWCHAR* dst, const LMWCHAR* src) {
  LMWCHAR* d = dst;
  while ((*d++ = *src++) != 0) {
  }
  return dst;
}

// Writes exactly n units: the text, then zeros to the end. When src has n units or more, no
// terminator is written.
LMWCHAR* LMWString::wcsncpy(LMWCHAR* dst, const LMWCHAR* src, size_t n) {
  size_t i = 0;
  for (; i < n && src[i]; ++i) dst[i] = src[i];
  for (; i < n; ++i) dst[i] = 0;
  return dst;
}

LMWCHAR* LMWString::wcscat(LMWCHAR* dst, const LMWCHAR* src) {
  wcscpy(dst + wcslen(dst), src);
  return dst;
}

LMWCHAR* LMWString::wcscpy_fromAnsi(LMWCHAR* dst, const char* src) {
  LMWCHAR* d = dst;
  // The byte passes through signed char, so values from 0x80 up are sign-extended: 0xE9 becomes
  // 0xFFE9.
  while ((*d++ = static_cast<LMWCHAR>(static_cast<signed char>(*src++))) != 0) {
  }
  return dst;
}

LMWCHAR* LMWString::wcscat_fromAnsi(LMWCHAR* dst, const char* src) {
  wcscpy_fromAnsi(dst + wcslen(dst), src);
  return dst;
}

size_t LMWString::wcslen(const LMWCHAR* s) {
  const LMWCHAR* e = s;
  while (*e) ++e;
  return static_cast<size_t>(e - s);
}

size_t LMWString::wcsnlen(const LMWCHAR* s, size_t n) {
  size_t i = 0;
  while (i < n && s[i]) ++i;
  return i;
}

// Returns exactly -1, 0 or 1, whereas wcsncmp, wcsicmp and wcsnicmp return the difference of the
// first units that differ.
int LMWString::wcscmp(const LMWCHAR* a, const LMWCHAR* b) {
  while (*a && *a == *b) ++a, ++b;
  return Sign(static_cast<int>(*a) - static_cast<int>(*b));
}

int LMWString::wcsncmp(const LMWCHAR* a, const LMWCHAR* b, size_t n) {
  for (; n > 0; --n, ++a, ++b) {
    // A zero unit in a ends the comparison even when b matches it, so neither string is read past
    // its terminator.
    if (*a != *b || !*a) return static_cast<int>(*a) - static_cast<int>(*b);
  }
  return 0;
}

int LMWString::wcsicmp(const LMWCHAR* a, const LMWCHAR* b) {
  while (*a && Fold(*a) == Fold(*b)) ++a, ++b;
  return static_cast<int>(Fold(*a)) - static_cast<int>(Fold(*b));
}

int LMWString::wcsnicmp(const LMWCHAR* a, const LMWCHAR* b, size_t n) {
  for (; n > 0; --n, ++a, ++b) {
    if (Fold(*a) != Fold(*b) || !*a) return static_cast<int>(Fold(*a)) - static_cast<int>(Fold(*b));
  }
  return 0;
}

const LMWCHAR* LMWString::wcschr(const LMWCHAR* s, LMWCHAR c) {
  for (;; ++s) {
    // The match is tested before the end, so searching for 0 returns the terminator's position
    // instead of null.
    if (*s == c) return s;
    if (!*s) return nullptr;
  }
}

const LMWCHAR* LMWString::wcsrchr(const LMWCHAR* s, LMWCHAR c) {
  const LMWCHAR* last = nullptr;
  for (; *s; ++s)
    if (*s == c) last = s;
  return c == 0 ? s : last;
}

const LMWCHAR* LMWString::wcsstr(const LMWCHAR* s, const LMWCHAR* sub) {
  // An empty sub is found at the start, even when s is empty as well.
  if (!*sub) return s;
  const size_t n = wcslen(sub);
  for (; *s; ++s)
    if (*s == *sub && wcsncmp(s, sub, n) == 0) return s;
  return nullptr;
}

size_t LMWString::wcsspn(const LMWCHAR* s, const LMWCHAR* set) {
  // s[i] must be tested before the lookup: wcschr finds the terminator of set when asked for 0,
  // and the scan would run past the end of s.
  size_t i = 0;
  while (s[i] && wcschr(set, s[i])) ++i;
  return i;
}

size_t LMWString::wcscspn(const LMWCHAR* s, const LMWCHAR* set) {
  size_t i = 0;
  while (s[i] && !wcschr(set, s[i])) ++i;
  return i;
}

const LMWCHAR* LMWString::wcspbrk(const LMWCHAR* s, const LMWCHAR* set) {
  for (; *s; ++s)
    if (wcschr(set, *s)) return s;
  return nullptr;
}

LMWCHAR* LMWString::wcsset(LMWCHAR* s, LMWCHAR c) {
  for (LMWCHAR* p = s; *p; ++p) *p = c;
  return s;
}

int LMWString::skip_atoi(const LMWCHAR*& p) { return ReadField(p); }

int LMWString::Find(const LMWCHAR* s, const LMWCHAR* sub, int start) {
  if (!s || !sub || start < 0) return -1;
  const size_t len = wcslen(s);
  // A start at or beyond the end gives -1, and this comes before the test for an empty sub, so an
  // empty text has no match at all.
  if (static_cast<size_t>(start) >= len) return -1;
  const size_t subLen = wcslen(sub);
  if (subLen == 0) return start;
  for (size_t i = static_cast<size_t>(start); i + subLen <= len; ++i)
    if (wcsncmp(s + i, sub, subLen) == 0) return static_cast<int>(i);
  return -1;
}

// Replaces matches from left to right, without scanning the inserted text again. Returns false and
// leaves s as it was when a pointer is null, old is empty or nothing matches. When repl is longer
// than old, s must have room for the grown text: "a-b" with "-" replaced by "--" needs five units
// with the terminator.
bool LMWString::Replace(LMWCHAR* s, const LMWCHAR* old, const LMWCHAR* repl) {
  if (!s || !old || !repl) return false;
  const size_t len = wcslen(s), oldLen = wcslen(old), newLen = wcslen(repl);
  if (oldLen > len || oldLen == 0) return false;
  // Count first, so the text can be moved once in the right direction.
  size_t count = 0;
  // Stepping by oldLen counts matches that do not overlap, so "aa" occurs once in "aaa".
  for (const LMWCHAR* p = s; (p = wcsstr(p, old)) != nullptr; p += oldLen) ++count;
  if (count == 0) return false;
  // When the replacement is no longer than the match, w cannot overtake r, so the text can be
  // rewritten in place without a copy.
  if (newLen <= oldLen) {
    LMWCHAR* w = s;
    const LMWCHAR* r = s;
    while (*r) {
      if (wcsncmp(r, old, oldLen) == 0) {
        for (size_t i = 0; i < newLen; ++i) *w++ = repl[i];
        r += oldLen;
      } else {
        *w++ = *r++;
      }
    }
    *w = 0;
    return true;
  }
  // Growing: mark the starts left to right, then write right to left.
  std::basic_string<LMWCHAR> copy(s, len);
  size_t w = 0;
  // Reading from the copy is what allows s to be filled from the start: the longer output would
  // otherwise overwrite text not yet read.
  for (size_t r = 0; r < len;) {
    if (copy.compare(r, oldLen, old, oldLen) == 0) {
      for (size_t i = 0; i < newLen; ++i) s[w++] = repl[i];
      r += oldLen;
    } else {
      s[w++] = copy[r++];
    }
  }
  s[w] = 0;
  return true;
}

// Turns each run of spaces, tabs, quotes and slashes into one space and drops such runs at both
// ends, in place. The text "C:\Dir"/x with its quotes becomes C: Dir x.
void LMWString::TrimPlus(LMWCHAR* s) {
  if (!s) return;
  auto isSep = [](LMWCHAR c) { return c == u' ' || c == u'\t' || c == u'"' || c == u'/' || c == u'\\'; };
  LMWCHAR* w = s;
  for (const LMWCHAR* r = s; *r;) {
    if (isSep(*r)) {
      while (isSep(*r)) ++r;
      // No space is written while the output is empty or once the input has ended, which is what
      // trims the two ends.
      if (w != s && *r) *w++ = u' ';
    } else {
      *w++ = *r++;
    }
  }
  *w = 0;
}

// Inserts a point before the exponent, or at the end if there is none: "5e+003" becomes "5.e+003".
// A text that already has a point is left alone; otherwise the buffer needs room for one more
// unit.
void LMWString::forcdecpt(LMWCHAR* s) {
  LMWCHAR* p = s;
  for (; *p; ++p) {
    if (*p == u'.') return;
    if (*p == u'e' || *p == u'E') break;
  }
  if (*p) {
    // Moves the tail from its terminator backwards, so each unit is read before it is overwritten.
    for (size_t n = wcslen(p) + 1; n > 0; --n) p[n] = p[n - 1];
    *p = u'.';
  } else {
    p[0] = u'.';
    p[1] = 0;
  }
}

// Removes zeros at the end of the fraction, and the point too if nothing remains after it:
// "1.500e+003" becomes "1.5e+003" and "2.000" becomes "2". Without a point nothing changes, so the
// zeros of a whole number such as "100" stay.
void LMWString::cropzeros(LMWCHAR* s) {
  LMWCHAR* p = s;
  while (*p && *p != u'.') ++p;
  if (!*p++) return;
  while (*p && *p != u'e' && *p != u'E') ++p;
  const LMWCHAR* stop = p--;
  while (*p == u'0') --p;
  // The walk back over zeros stops at the point at the latest. Stepping before it lets the copy
  // below overwrite it with the tail.
  if (*p == u'.') --p;
  while ((*++p = *stop++) != 0) {
  }
}

// Writes decimal digits without a point to buf, which must hold kCvtBufSize units, and sets decpt
// to the point's position among them. With eflag, ndigits counts all digits; without it, the
// digits after the point. NaN and infinity give an empty string.
LMWCHAR* LMWString::cvt(double arg, int ndigits, int* decpt, int* sign, LMWCHAR* buf, bool eflag) {
  constexpr int N = kCvtBufSize;
  if (ndigits < 0) ndigits = 0;
  if (ndigits >= N - 1) ndigits = N - 2;
  int r2 = 0;
  *sign = 0;
  *decpt = 0;
  buf[0] = 0;
  if (std::isnan(arg)) return buf;
  if (arg < 0) {
    *sign = 1;
    arg = -arg;
  }
  if (std::isinf(arg)) return buf;
  LMWCHAR* p = buf;
  double fi = 0;
  arg = std::modf(arg, &fi);
  LMWCHAR* p1 = buf + N;
  if (fi != 0) {
    double fj = 0;
    // Division by 10 yields the integer digits lowest first, so they are collected from the end of
    // the buffer and then moved to its front.
    while (p1 > buf && fi != 0) {
      fj = std::modf(fi / 10, &fi);
      // The .03 makes up for a fraction stored slightly too low: 0.7 becomes 7.3 and is cut to 7,
      // where a value just under 0.7 could have been cut to 6.
      int digit = static_cast<int>((fj + .03) * 10);
      if (digit > 9) digit = 9;
      *--p1 = static_cast<LMWCHAR>(u'0' + digit);
      ++r2;
    }
    while (p1 < buf + N) *p++ = *p1++;
  } else if (arg > 0) {
    double fj = 0;
    // Skips the zeros right after the point and counts them in r2, so 0.05 becomes 0.5 with r2 at
    // -1 and the first digit kept is not zero.
    while ((fj = arg * 10) < 1) {
      arg = fj;
      --r2;
    }
  }
  *decpt = r2;
  // The last digit's index; past the buffer it is held at its last digit
  // (a fixed form with many integer digits and a long fraction).
  const int64_t last = ndigits + (eflag ? 0 : static_cast<int64_t>(r2));
  // The rounding place lies before the first nonzero digit, so no digit can be shown.
  if (last < 0) {
    buf[0] = 0;
    return buf;
  }
  p1 = buf + (last > N - 2 ? N - 2 : last);
  // Generates digits up to and including the one at p1, which is there only for rounding and is
  // cut off by the terminator.
  while (p <= p1) {
    arg *= 10;
    double fj = 0;
    arg = std::modf(arg, &fj);
    *p++ = static_cast<LMWCHAR>(u'0' + static_cast<int>(fj));
  }
  p = p1;
  *p1 = static_cast<LMWCHAR>(*p1 + 5);
  // Adding 5 to the rounding digit may carry to the left. 9.96 in the fixed form with one place
  // has the digits 9, 9, 6; the carry runs through to the front, leaves "100" and raises decpt to
  // 2, which is 10.0. The fixed form gains a digit here, while the eflag form keeps its count.
  while (*p1 > u'9') {
    *p1 = u'0';
    if (p1 > buf) {
      ++*--p1;
    } else {
      *p1 = u'1';
      ++*decpt;
      if (!eflag) {
        if (p > buf) *p = u'0';
        ++p;
      }
    }
  }
  *p = 0;
  return buf;
}

LMWCHAR* LMWString::ecvtbuf(double value, int ndigits, int* decpt, int* negative, LMWCHAR* buf) {
  return cvt(value, ndigits, decpt, negative, buf, true);
}

LMWCHAR* LMWString::fcvtbuf(double value, int ndigits, int* decpt, int* negative, LMWCHAR* buf) {
  return cvt(value, ndigits, decpt, negative, buf, false);
}

bool LMWString::number(LMWCHAR* out, size_t size, int64_t value, int base, int width, int precision, int flags,
                       size_t& written) {
  written = 0;
  // The digit tables have 36 symbols, which sets the upper limit. On a false return out is not
  // touched and written is 0.
  if (base < 2 || base > 36) return false;
  SOut o{out, size};
  // The value is passed on as raw bits, so without LM_SIGN a negative value prints as a large
  // unsigned one. written is the full length even where out was too small.
  Number(o, static_cast<uint64_t>(value), base, ClampField(width), ClampField(precision), flags);
  o.Finish();
  written = o.n;
  return true;
}

namespace {

// The engine, for any argument source: the varargs entries instantiate it
// with their final va_list reader, so its calls are direct.
template <typename Args>
int FormatWith(LMWCHAR* buf, size_t size, const LMWCHAR* fmt, Args& args) {
  SOut out{buf, size};
  for (; *fmt; ++fmt) {
    if (*fmt != u'%') {
      // At least one unit is copied because *fmt is neither '%' nor 0 here. The 1 taken off is
      // given back by the loop's own ++fmt.
      fmt += out.AppendUntil(fmt, u'%', SIZE_MAX) - 1;
      continue;
    }
    int flags = 0;
    for (;;) {
      // Advancing first steps over the '%' and then over each flag, so flags may come in any order
      // and may repeat.
      ++fmt;
      if (*fmt == u'-')
        flags |= LM_LEFT;
      else if (*fmt == u'+')
        flags |= LM_PLUS;
      else if (*fmt == u' ')
        flags |= LM_SPACE;
      else if (*fmt == u'#')
        flags |= LM_SPECIAL;
      else if (*fmt == u'0')
        flags |= LM_ZEROPAD;
      else
        break;
    }
    int fieldWidth = -1;
    if (IsDigit(*fmt)) {
      fieldWidth = ReadField(fmt);
    } else if (*fmt == u'*') {
      ++fmt;
      const int64_t w = args.NextInt(false);
      // A negative width from the arguments means its magnitude, aligned left: -5 acts like a '-'
      // flag with width 5.
      if (w < 0) {
        fieldWidth = ClampField(-w);
        flags |= LM_LEFT;
      } else {
        fieldWidth = ClampField(w);
      }
    }
    int precision = -1;
    if (*fmt == u'.') {
      ++fmt;
      if (IsDigit(*fmt)) {
        precision = ReadField(fmt);
      } else if (*fmt == u'*') {
        ++fmt;
        precision = ClampField(args.NextInt(false));
      }
      // After a point the precision is at least 0, also for a bare point or a negative argument.
      // The value -1 is left to mean that no point was given.
      if (precision < 0) precision = 0;
    }
    int qualifier = 0;
    if (*fmt == u'l' || *fmt == u'h' || *fmt == u'L') qualifier = *fmt++;
    // Only 'l' has an effect further down; 'h' and 'L' are consumed without changing how the
    // argument is read.
    const bool isLong = qualifier == u'l';
    int base = 10;
    switch (*fmt) {
      case u'c': {
        if (!(flags & LM_LEFT)) out.Fill(u' ', fieldWidth - 1);
        out.Put(static_cast<LMWCHAR>(args.NextInt(false)));
        if (flags & LM_LEFT) out.Fill(u' ', fieldWidth - 1);
        continue;
      }
      case u's': {
        const LMWCHAR* s = args.NextString();
        if (!s) s = kNullText;
        // With a precision, no unit at or beyond it is read, so s needs no terminator if it has
        // that many units.
        const size_t most = precision >= 0 ? static_cast<size_t>(precision) : SIZE_MAX;
        // Only a field aligned right needs the length before the text.
        if (fieldWidth > 0 && !(flags & LM_LEFT)) out.Fill(u' ', fieldWidth - static_cast<int>(Length(s, most)));
        const auto len = static_cast<int>(out.AppendUntil(s, 0, most));
        if (flags & LM_LEFT) out.Fill(u' ', fieldWidth - len);
        continue;
      }
      case u'p': {
        // Without a width a pointer is zero-filled to two digits for each of its bytes, 16 where
        // pointers have 64 bits.
        if (fieldWidth == -1) {
          fieldWidth = 2 * static_cast<int>(sizeof(void*));
          flags |= LM_ZEROPAD;
        }
        Number(out, reinterpret_cast<uintptr_t>(args.NextPointer()), 16, fieldWidth, precision, flags);
        continue;
      }
      case u'n': {
        // Stores the length of the text so far, including units that did not fit in the buffer. A
        // null pointer is passed over, but its argument is still consumed.
        if (int* count = args.NextCount()) *count = static_cast<int>(out.n > INT_MAX ? INT_MAX : out.n);
        continue;
      }
      case u'A':
        flags |= LM_LARGE;
        [[fallthrough]];
      case u'a':
        Address(out, args.NextUnits(), fieldWidth, precision, flags, isLong);
        continue;
      case u'o':
        base = 8;
        break;
      case u'X':
        flags |= LM_LARGE;
        [[fallthrough]];
      case u'x':
        base = 16;
        break;
      case u'd':
      case u'i':
        flags |= LM_SIGN;
        break;
      case u'u':
        break;
      case u'E':
      case u'G':
      case u'e':
      case u'f':
      case u'g':
        Flt(out, args.NextDouble(), fieldWidth, precision, *fmt, flags | LM_SIGN);
        continue;
      case u'%':
        out.Put(u'%');
        continue;
      default:
        // An unknown directive is printed as '%' and its letter, and takes no value. If the format
        // ends here, fmt steps back so that the loop's ++fmt lands on the terminator again and not
        // past it.
        out.Put(u'%');
        if (*fmt)
          out.Put(*fmt);
        else
          --fmt;
        continue;
    }
    // The value is fetched last, after a '*' width and a '*' precision, which is the order callers
    // must pass them in.
    const int64_t raw = args.NextInt(isLong);
    uint64_t value;
    if (flags & LM_SIGN)
      value = static_cast<uint64_t>(raw);
    else
      value = isLong ? static_cast<uint64_t>(raw) : static_cast<uint32_t>(raw);
    Number(out, value, base, fieldWidth, precision, flags);
  }
  out.Finish();
  // This is the length the whole text needs, so for a nonzero size a result of size or more means
  // that the text was cut.
  return static_cast<int>(out.n > INT_MAX ? INT_MAX : out.n);
}

// The varargs entries read their own started list in place: a copy of it
// costs more than a short format takes to print.
int FormatVa(LMWCHAR* out, size_t size, const LMWCHAR* format, va_list& args) {
  CVaFormatArgs source(args);
  return FormatWith(out, size, format, source);
}

}  // namespace

int LMWString::Format(LMWCHAR* buf, size_t size, const LMWCHAR* fmt, IFormatArgs& args) {
  return FormatWith(buf, size, fmt, args);
}

int LMWString::vsnwprintf(LMWCHAR* out, size_t size, const LMWCHAR* format, va_list args) {
  va_list copy;
  // A va_list parameter can be a pointer where the type is an array, as on x86-64, and va_list&
  // would not bind to it. The copy also leaves the caller's list where it was.
  va_copy(copy, args);
  const int n = FormatVa(out, size, format, copy);
  va_end(copy);
  return n;
}

int LMWString::vswprintf(LMWCHAR* out, const LMWCHAR* format, va_list args) {
  // SIZE_MAX turns the limit off, so out must have room for the whole result.
  return vsnwprintf(out, SIZE_MAX, format, args);
}

int LMWString::swprintf(LMWCHAR* out, const LMWCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = FormatVa(out, SIZE_MAX, format, args);
  va_end(args);
  return n;
}

int LMWString::snwprintf(LMWCHAR* out, size_t size, const LMWCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = FormatVa(out, size, format, args);
  va_end(args);
  return n;
}

int LMWString::swprintf_fromAnsi(LMWCHAR* out, const char* format, ...) {
  // Only the format is widened; an "s" argument is still read as 16-bit text.
  std::basic_string<LMWCHAR> wide(std::char_traits<char>::length(format), 0);
  for (size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<LMWCHAR>(static_cast<signed char>(format[i]));
  va_list args;
  va_start(args, format);
  const int n = FormatVa(out, SIZE_MAX, wide.c_str(), args);
  va_end(args);
  return n;
}

namespace {

// Appends the UTF-8 form of s (unpaired surrogates dropped) through put.
template <typename Put>
void EncodeUtf8(const LMWCHAR* s, Put put) {
  for (; *s; ++s) {
    uint32_t c = *s;
    if (c >= 0xD800 && c <= 0xDBFF) {
      // Reading s[1] stays inside the string, since after a nonzero unit there is at least the
      // terminator.
      if (s[1] >= 0xDC00 && s[1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (s[1] - 0xDC00);
        ++s;
      } else {
        continue;
      }
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      continue;
    }
    if (c < 0x80) {
      put(static_cast<char>(c));
    } else if (c < 0x800) {
      put(static_cast<char>(0xC0 | (c >> 6)));
      put(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      put(static_cast<char>(0xE0 | (c >> 12)));
      put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      put(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      put(static_cast<char>(0xF0 | (c >> 18)));
      put(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      put(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

}  // namespace

bool LMWString::ConvertLMWCHARBufferToString(const LMWCHAR* s, std::u16string& out) {
  if (!s) return false;
  out.assign(s, wcslen(s));
  return true;
}

bool LMWString::ConvertLMWCHARBufferToUTF8Buffer(const LMWCHAR* s, char* out, size_t size) {
  if (!s || !out || size == 0) return false;
  size_t n = 0;
  bool fits = true;
  std::string whole;
  EncodeUtf8(s, [&](char c) { whole.push_back(c); });
  // A character is written whole or not at all.
  size_t end = whole.size();
  // On overflow the cut moves back while it points at a continuation byte. "aé" is three bytes;
  // with size 3 the cut starts at 2, inside the second character, and moves to 1, so out holds "a"
  // and the result is false.
  if (end + 1 > size) {
    fits = false;
    end = size - 1;
    while (end > 0 && (static_cast<unsigned char>(whole[end]) & 0xC0) == 0x80) --end;
  }
  for (; n < end; ++n) out[n] = whole[n];
  out[n] = 0;
  return fits;
}

bool LMWString::ConvertStringToLMWCHARBuffer(const std::u16string* string, LMWCHAR* out, size_t n) {
  if (!string || !out) return false;
  if (string->empty()) {
    if (n) out[0] = 0;
    return true;
  }
  // wcsncpy stops at the first zero unit of the string and clears the rest of out, and it adds no
  // terminator when the text fills all n units.
  wcsncpy(out, string->c_str(), n);
  return true;
}

bool LMWString::ConvertUTF8ToLMWCHARBuffer(const char* utf8, LMWCHAR* out, size_t size) {
  if (!utf8 || !out || size == 0) return false;
  size_t n = 0;
  auto put = [&](uint32_t u) {
    // n counts units even when they are not stored, which is how the final comparison with size
    // detects a text that did not fit.
    if (n + 1 < size) out[n] = static_cast<LMWCHAR>(u);
    ++n;
  };
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p) {
    uint32_t c = *p;
    int extra = 0;
    // Removes the length marker from the lead byte and sets how many bytes must follow. C0 and C1
    // are refused because they could only begin overlong two-byte forms, so the later overlong
    // test needs just the three- and four-byte cases.
    if (c < 0x80) {
      extra = 0;
    } else if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
      c &= 0x1F, extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      c &= 0x0F, extra = 2;
    } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
      c &= 0x07, extra = 3;
    } else {
      out[n < size ? n : size - 1] = 0;
      return false;
    }
    ++p;
    for (int i = 0; i < extra; ++i, ++p) {
      // The terminator is not a continuation byte either, so a sequence cut short by the end of
      // the string fails here and is not read past. On failure out keeps what was decoded before,
      // terminated.
      if ((*p & 0xC0) != 0x80) {
        out[n < size ? n : size - 1] = 0;
        return false;
      }
      c = (c << 6) | (*p & 0x3F);
    }
    const bool overlong = (extra == 2 && c < 0x800) || (extra == 3 && c < 0x10000);
    if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out[n < size ? n : size - 1] = 0;
      return false;
    }
    // U+1F600 leaves 0xF600 after the subtraction; its upper bits 0x3D give D83D and its lower ten
    // bits 0x200 give DE00.
    if (c >= 0x10000) {
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      put(c);
    }
  }
  out[n < size ? n : size - 1] = 0;
  return n < size;
}
