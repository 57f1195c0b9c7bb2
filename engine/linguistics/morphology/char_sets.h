#pragma once
// Characters tested against a zero-terminated set of separators or other
// characters.

#include <cwchar>

namespace MorphologyChars {

// The terminator is in no set.
inline bool InSet(const wchar_t* set, wchar_t c) {
  return c != 0 && std::wcschr(set, c) != nullptr;
}

}  // namespace MorphologyChars
