#pragma once

// Collects short strings into one of at most kDelayLimit units, for
// sending several small pieces at once: a piece that would make the
// collected string too long moves the string so far to the out string and
// starts a new one.

#include <cstdint>
#include <optional>
#include <string>

namespace Lumenta {

// A 16-bit signed length followed by that many UTF-16 code units.
struct TSendString {
  int16_t length = 0;
  const char16_t* units = nullptr;
};

class CDelaySendingBuffer {
public:
  static constexpr int32_t kDelayLimit = 50;

  // Refused (false) for a null string, a negative or unreadable length, a
  // string longer than the limit, or a collected string whose length went
  // negative.
  bool Push(const TSendString* s);
  // The collected (out) string, emptied; none when it holds nothing.
  std::optional<std::u16string> GetString();
  std::optional<std::u16string> GetOutString();
  // True for an empty string; a negative length is reset to 0.
  bool IsStringEmpty();
  bool IsOutStringEmpty();

private:
  struct SBuffer {
    int32_t length = 0;
    char16_t units[kDelayLimit + 1] = {};
  };
  static std::optional<std::u16string> Take(SBuffer& buffer);
  static bool IsEmpty(SBuffer& buffer);

  SBuffer m_current;
  SBuffer m_out;
};

}  // namespace Lumenta
