#pragma once
// The log message catalogue: for every result code the engine logs, its
// wide format text and the kinds of arguments it takes. Entries with codes
// below 0x13 name the log categories from 0xB0 on (code k names 0xAF + k).
// The table itself is generated (log_messages_table.cpp).

#include "engine/foundation/strings/base_string.h"

#include <cstdarg>
#include <cstdint>

// Argument kinds of a message.
inline constexpr int32_t kLogArgWide = 0;    // "%ls"
inline constexpr int32_t kLogArgNarrow = 1;  // "%hs", UTF-8 bytes
inline constexpr int32_t kLogArgInteger = 2;

struct SLogMessage {
  uint32_t code;
  // False when the text must not be used as a format.
  bool formatChecked;
  const wchar_t* text;
  int32_t argumentCount;
  // The kinds in order, then -1; unused slots 0.
  int32_t argumentTypes[5];
};

extern const SLogMessage kLogMessages[];
extern const int kLogMessageCount;

// The entry of the code, or null.
const SLogMessage* FindLogMessage(unsigned code);

// The code's message formatted with the arguments, or the substitute text
// for an unknown code, an unusable format or a result that is empty or
// longer than 9,999 characters.
void GetMessageString(int code, va_list arguments, TVO::BaseString<wchar_t>& text);

// Formats like the C library's wide printf for the conversions the
// catalogue uses (%ls, %hs, %s, %d, %i, %u, %x, %X, %o, %c, %% with flags,
// width and precision), except that narrow text is always read as UTF-8,
// whatever the process locale. Returns the length, or -1 when the result
// does not fit in capacity - 1 characters (out then holds what fitted).
int FormatLogText(wchar_t* out, int capacity, const wchar_t* format, va_list arguments);
