#pragma once

// Whole and decimal numbers of command-line options, refused unless the
// whole text is the number.

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace linerender {

inline bool ParseInt32(const char* s, int32_t* out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s, &end, 10);
  if (errno != 0 || end == s || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

inline bool ParseDouble(const char* s, double* out) {
  char* end = nullptr;
  errno = 0;
  *out = std::strtod(s, &end);
  return errno == 0 && end != s && *end == '\0';
}

}  // namespace linerender
