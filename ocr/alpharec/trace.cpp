// The decision trace: off unless the environment asks for it, read once.
#include "ocr/alpharec/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool DecisionTraceOn() {
  static const bool on = [] {
    const char* value = std::getenv("TVO_ALPHAREC_TRACE");
    return value != nullptr && value[0] != 0 && std::strcmp(value, "0") != 0;
  }();
  return on;
}

void TraceDecision(const char* format, ...) {
  if (!DecisionTraceOn()) return;
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  std::fprintf(stderr, "%s\n", line);
}
