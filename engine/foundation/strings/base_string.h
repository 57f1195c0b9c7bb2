#pragma once
// The engine's string template over the standard string, its per-character
// helpers and the engine's own case rule.
//
// TVO::BaseString<char> holds bytes whose encoding the caller knows (UTF-8,
// a glossary's code page or ASCII), TVO::BaseString<wchar_t> UTF-32 text,
// TVO::BaseString<unsigned short> little-endian UTF-16 units.
//
// The case rule never consults the C library's locale: it adds or subtracts
// 32 inside fixed ranges of ASCII, Latin-1, Greek and Cyrillic.

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>

namespace TVO {

template <class T>
struct TypeManipulate;

// The byte lower-casing rule as a table: comparisons and searches fold
// every byte, so one load beats two range tests.
struct SByteLowerTable {
  unsigned char bytes[256];
};
constexpr SByteLowerTable MakeByteLowerTable() {
  SByteLowerTable table{};
  for (int b = 0; b < 256; ++b) {
    table.bytes[b] = static_cast<unsigned char>((b >= 0x41 && b <= 0x5A) || (b >= 0xC0 && b <= 0xDE) ? b + 32 : b);
  }
  return table;
}
inline constexpr SByteLowerTable kByteLowerTable = MakeByteLowerTable();

template <>
struct TypeManipulate<char> {

  // Heap copy from the C allocator (released with free); null for null text.
  static char* Duplicate(const char* text);
  // strtol / strtoll in the radix; 0 when the parse stops before the end.
  static int32_t ToL(const char* text, int radix);
  static int64_t ToLL(const char* text, int radix);
  // Bytes 0x41-0x5A and 0xC0-0xDE (taken as unsigned) plus 32.
  static char ToLow(char c) { return static_cast<char>(kByteLowerTable.bytes[static_cast<unsigned char>(c)]); }
  // Bytes 0x61-0x7A and 0xE0-0xFE minus 32.
  static char ToUp(char c) {
    auto b = static_cast<unsigned char>(c);
    return static_cast<char>((b >= 0x61 && b <= 0x7A) || (b >= 0xE0 && b <= 0xFE) ? b - 32 : b);
  }
  // Formats into a stack buffer of 10,000 characters, then replaces the
  // target; output longer than 9,999 characters is cut there.
  template <class S>
  static void Format(S& target, const char* format, va_list args) {
    char buffer[10000];
    int n = vsnprintf(buffer, sizeof buffer, format, args);
    if (n <= 0) {
      target.clear();
      return;
    }
    target.assign(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
  }
  // Formats one short value into a buffer of 20 characters.
  template <class S>
  __attribute__((format(printf, 2, 3))) static void From(S& target, const char* format, ...) {
    char buffer[20];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n >= 1 && n < static_cast<int>(sizeof buffer)) {
      target.assign(buffer, static_cast<size_t>(n));
    } else {
      target.clear();
    }
  }
};

template <>
struct TypeManipulate<wchar_t> {
  static wchar_t* Duplicate(const wchar_t* text);
  static int32_t ToL(const wchar_t* text, int radix);
  static int64_t ToLL(const wchar_t* text, int radix);
  static wchar_t ToLow(wchar_t c) {
    return (c >= 0x41 && c <= 0x5A) || (c >= 0xC0 && c <= 0xDE) || (c >= 0x391 && c <= 0x3A9) ||
                   (c >= 0x410 && c <= 0x42F)
               ? c + 32
               : c;
  }
  static wchar_t ToUp(wchar_t c) {
    return (c >= 0x61 && c <= 0x7A) || (c >= 0xE0 && c <= 0xFE) || (c >= 0x3B1 && c <= 0x3C9) ||
                   (c >= 0x430 && c <= 0x44F)
               ? c - 32
               : c;
  }
  // A negative result of the formatter (also what it gives when the output
  // does not fit in 10,000 characters) empties the target.
  template <class S>
  static void Format(S& target, const wchar_t* format, va_list args) {
    wchar_t buffer[10000];
    int n = vswprintf(buffer, sizeof buffer / sizeof buffer[0], format, args);
    if (n < 0) {
      target.clear();
      return;
    }
    target.assign(buffer, static_cast<size_t>(n));
  }
  template <class S>
  static void From(S& target, const wchar_t* format, ...) {
    wchar_t buffer[20];
    va_list args;
    va_start(args, format);
    int n = vswprintf(buffer, sizeof buffer / sizeof buffer[0], format, args);
    va_end(args);
    if (n >= 0) {
      target.assign(buffer, static_cast<size_t>(n));
    } else {
      target.clear();
    }
  }
};

template <>
struct TypeManipulate<unsigned short> {
  static unsigned short* Duplicate(const unsigned short* text);
};

template <class T, class A = std::allocator<T>>
class BaseString : public std::basic_string<T, std::char_traits<T>, A> {
public:
  using Base = std::basic_string<T, std::char_traits<T>, A>;
  using size_type = typename Base::size_type;
  using Base::npos;
  using Base::assign;
  using Base::operator=;

  BaseString() = default;
  explicit BaseString(const A& allocator) : Base(allocator) {}
  // A null text gives the empty string.
  BaseString(const T* text, const A& allocator = A())
      : Base(allocator) {
    if (text != nullptr) {
      Base::assign(text);
    }
  }
  BaseString(const T* text, size_type count, const A& allocator = A()) : Base(allocator) {
    assign(text, count);
  }
  BaseString(const Base& other) : Base(other) {}
  BaseString(Base&& other) : Base(std::move(other)) {}
  BaseString(const BaseString&) = default;
  BaseString(BaseString&&) = default;
  virtual ~BaseString() = default;

  BaseString& operator=(const BaseString&) = default;
  BaseString& operator=(BaseString&&) = default;
  Base& operator=(const Base& other) {
    Base::assign(other.data(), other.size());
    return *this;
  }

  // count 0 empties the string without reading the pointer.
  BaseString& assign(const T* text, size_type count) {
    if (count == 0) {
      Base::clear();
    } else {
      Base::assign(text, count);
    }
    return *this;
  }

  // Remove characters of a set (NUL-terminated; null means space, line
  // feed and carriage return) from the back, the front or both ends.
  BaseString& TrimRight(const T* set = nullptr) {
    const T* chars = set != nullptr ? set : DefaultTrimSet();
    const size_type last = Base::find_last_not_of(chars);
    Base::erase(last == npos ? 0 : last + 1);
    return *this;
  }
  BaseString& TrimLeft(const T* set = nullptr) {
    const T* chars = set != nullptr ? set : DefaultTrimSet();
    const size_type first = Base::find_first_not_of(chars);
    Base::erase(0, first == npos ? Base::size() : first);
    return *this;
  }
  BaseString& Trim(const T* set = nullptr) {
    TrimRight(set);
    return TrimLeft(set);
  }

  // Exact comparison orders code units as unsigned; with ignoreCase, CompareI
  // over the whole strings.
  int Compare(const Base& other, bool ignoreCase) const {
    return ignoreCase ? CompareI(other, 0, npos) : Base::compare(other);
  }

  // Case-insensitive comparison of a range by the engine's case rule; -1, 0
  // or 1. Folded characters compare as signed values of the character type,
  // so in narrow text a byte of 0x80 or above orders before ASCII and before
  // the end of the text. The position just past the end reads as NUL.
  int CompareI(const Base& other, size_type start = 0, size_type count = npos) const {
    using Signed = std::make_signed_t<T>;
    const size_type length = Base::size();
    const size_type otherLength = other.size();
    if (length < start || otherLength < start) {
      return 0;
    }
    const size_type end = count == npos ? length + 1 : start + count;
    const T* a = Base::data();
    const T* b = other.data();
    // Inside both strings no bounds check is needed; past the shorter one
    // the end of the text reads as NUL.
    const size_type inside = std::min(end, std::min(length, otherLength));
    size_type i = start;
    for (; i < inside; ++i) {
      const auto x = static_cast<Signed>(TypeManipulate<T>::ToLow(a[i]));
      const auto y = static_cast<Signed>(TypeManipulate<T>::ToLow(b[i]));
      if (x != y) {
        return x < y ? -1 : 1;
      }
      if (x == 0) {
        return 0;
      }
    }
    for (; i < end; ++i) {
      const auto x = static_cast<Signed>(TypeManipulate<T>::ToLow(At(*this, i)));
      const auto y = static_cast<Signed>(TypeManipulate<T>::ToLow(At(other, i)));
      if (x != y) {
        return x < y ? -1 : 1;
      }
      if (x == 0) {
        break;
      }
    }
    return 0;
  }

  // Case-insensitive search from start; npos when the needle does not fit
  // or is not found. The last position where the needle fits is tested.
  size_type FindI(const Base& needle, size_type start = 0) const {
    const size_type length = Base::size();
    const size_type m = needle.size();
    if (start > length || m > length - start) {
      return npos;
    }
    const T* text = Base::data();
    const T* pattern = needle.data();
    if (m == 0) {
      return start;
    }
    const T first = TypeManipulate<T>::ToLow(pattern[0]);
    for (size_type i = start; i + m <= length; ++i) {
      if (TypeManipulate<T>::ToLow(text[i]) != first) {
        continue;
      }
      size_type j = 1;
      while (j < m && TypeManipulate<T>::ToLow(text[i + j]) == TypeManipulate<T>::ToLow(pattern[j])) {
        ++j;
      }
      if (j == m) {
        return i;
      }
    }
    return npos;
  }

  // Replaces every occurrence left to right; inserted text is never searched
  // again. An empty pattern changes nothing.
  BaseString& Replace(const T* pattern, const T* replacement) {
    const size_type patternLength = std::char_traits<T>::length(pattern);
    const size_type replacementLength = std::char_traits<T>::length(replacement);
    if (patternLength == 0) {
      return *this;
    }
    size_type position = Base::find(pattern, 0, patternLength);
    while (position != npos) {
      Base::replace(position, patternLength, replacement, replacementLength);
      position = Base::find(pattern, position + replacementLength, patternLength);
    }
    return *this;
  }

  // printf-style formatting that replaces the content.
  void Format(const T* format, ...) {
    va_list args;
    va_start(args, format);
    TypeManipulate<T>::Format(*this, format, args);
    va_end(args);
  }

  // The number in radix 8, 10 or 16 (lower-case digits; negative values in
  // radix 8 and 16 print as their 32-bit two's complement). Any other radix
  // throws the wide text "Unknown radix defined" and leaves the string alone.
  BaseString& FromLong(int32_t value, int radix) {
    const T* format = nullptr;
    switch (radix) {
      case 8:
        format = RadixFormats()[0];
        break;
      case 10:
        format = RadixFormats()[1];
        break;
      case 16:
        format = RadixFormats()[2];
        break;
      default:
        throw L"Unknown radix defined";
    }
    TypeManipulate<T>::From(*this, format, value);
    return *this;
  }

  int32_t ToLong(int radix = 10) const { return TypeManipulate<T>::ToL(Base::c_str(), radix); }
  int64_t ToInt64(int radix = 10) const { return TypeManipulate<T>::ToLL(Base::c_str(), radix); }

  // Case-map in place by the engine's rule; return the number of characters.
  size_type MakeUpper() {
    for (T& c : *this) {
      c = TypeManipulate<T>::ToUp(c);
    }
    return Base::size();
  }
  size_type MakeLower() {
    for (T& c : *this) {
      c = TypeManipulate<T>::ToLow(c);
    }
    return Base::size();
  }

  // A heap copy of the NUL-terminated text, released with free.
  T* Duplicate() const { return TypeManipulate<T>::Duplicate(Base::c_str()); }

private:
  static T At(const Base& s, size_type i) { return i < s.size() ? s[i] : T(0); }

  static const T* DefaultTrimSet() {
    static const T set[] = {T(' '), T('\n'), T('\r'), T(0)};
    return set;
  }

  using RadixFormat = T[3];
  static const RadixFormat* RadixFormats() {
    static const RadixFormat formats[3] = {
        {T('%'), T('o'), T(0)}, {T('%'), T('d'), T(0)}, {T('%'), T('x'), T(0)}};
    return formats;
  }
};

extern template class BaseString<char>;
extern template class BaseString<wchar_t>;

}  // namespace TVO

// Case-insensitive comparison of two counted wide texts over their common
// length: the first folded difference, or 0 when either count runs out.
int my_wcsnicmp(const wchar_t* a, int countA, const wchar_t* b, int countB);

// A byte upper-cased by the engine's byte rule.
unsigned char my_toupper(unsigned char c);

// A borrowed byte string with its length, ordered for use as a sorted key.
struct SCommonStringPointer {
  SCommonStringPointer() = default;
  SCommonStringPointer(const char* text, int32_t length) : text(text), length(length) {}

  bool operator<(const SCommonStringPointer& other) const;

  const char* text = nullptr;
  int32_t length = 0;
};
