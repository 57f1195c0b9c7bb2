/*
 * Prints formatted messages to standard error, filtered by one process-wide level that callers can
 * change through a reference.
 */
#include "pen/USBDriver/pen_log.h"

#include <cstdarg>

namespace pen {

std::atomic<int>& LogLevel() {
  static std::atomic<int> level{1};
  return level;
}

void Log(int maxLevel, const char* format, ...) {
  if (LogLevel().load() > maxLevel) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

}  // namespace pen
