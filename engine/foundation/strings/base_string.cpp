/*
 * Copies and parses text for the string template and instantiates it for narrow and wide
 * characters. A parsed number counts only when the whole text was consumed. The free functions
 * fold case by the same rule as the strings, while the key order compares bytes exactly.
 */
#include "engine/foundation/strings/base_string.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cwchar>

namespace TVO {

namespace {

template <class T>
T* DuplicateText(const T* text) {
  if (text == nullptr) {
    return nullptr;
  }
  const size_t bytes = (std::char_traits<T>::length(text) + 1) * sizeof(T);
  auto* copy = static_cast<T*>(malloc(bytes));
  if (copy != nullptr) {
    memcpy(copy, text, bytes);
  }
  return copy;
}

// A long can have 64 bits, so 3000000000 becomes 2147483647 here instead of wrapping.
int32_t ClampToInt32(long long value) {
  return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

char* TypeManipulate<char>::Duplicate(const char* text) {
  return DuplicateText(text);
}

int32_t TypeManipulate<char>::ToL(const char* text, int radix) {
  char* end = nullptr;
  const long value = strtol(text, &end, radix);
  // Any leftover character voids the result, so "12x" gives 0, just as "0" does.
  return *end == '\0' ? ClampToInt32(value) : 0;
}

int64_t TypeManipulate<char>::ToLL(const char* text, int radix) {
  char* end = nullptr;
  const long long value = strtoll(text, &end, radix);
  return *end == '\0' ? value : 0;
}

wchar_t* TypeManipulate<wchar_t>::Duplicate(const wchar_t* text) {
  return DuplicateText(text);
}

int32_t TypeManipulate<wchar_t>::ToL(const wchar_t* text, int radix) {
  wchar_t* end = nullptr;
  const long value = wcstol(text, &end, radix);
  return *end == L'\0' ? ClampToInt32(value) : 0;
}

int64_t TypeManipulate<wchar_t>::ToLL(const wchar_t* text, int radix) {
  wchar_t* end = nullptr;
  const long long value = wcstoll(text, &end, radix);
  return *end == L'\0' ? value : 0;
}

unsigned short* TypeManipulate<unsigned short>::Duplicate(const unsigned short* text) {
  return DuplicateText(text);
}

// The unsigned short string is not instantiated here: that would compile every member, and its
// TypeManipulate has only Duplicate.
template class BaseString<char>;
template class BaseString<wchar_t>;

}  // namespace TVO

// A text matches its own prefix: "AB" with count 2 against "abc" with count 3 gives 0.
int my_wcsnicmp(const wchar_t* a, int countA, const wchar_t* b, int countB) {
  while (countA > 0 && countB > 0) {
    const wchar_t x = TVO::TypeManipulate<wchar_t>::ToLow(*a++);
    const wchar_t y = TVO::TypeManipulate<wchar_t>::ToLow(*b++);
    if (x != y) {
      return static_cast<int>(x) - static_cast<int>(y);
    }
    --countA;
    --countB;
  }
  return 0;
}

unsigned char my_toupper(unsigned char c) {
  return static_cast<unsigned char>(TVO::TypeManipulate<char>::ToUp(static_cast<char>(c)));
}

bool SCommonStringPointer::operator<(const SCommonStringPointer& other) const {
  const int32_t common = std::min(length, other.length);
  // A negative length would convert to a huge size_t, hence the floor of 0.
  const int result = strncmp(text, other.text, static_cast<size_t>(common > 0 ? common : 0));
  if (result != 0) {
    return result < 0;
  }
  // On an equal common part the shorter text sorts first, so "ab" precedes "abc".
  return length < other.length;
}
