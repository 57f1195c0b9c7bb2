/*
 * Formats short notes for standard error, dropping them while one file-wide flag is set.
 */
#include "ocr/notices/notices.h"

#include <cstdarg>
#include <cstdio>

namespace ocrnotes {

namespace {
bool g_quiet = false;
}  // namespace

// Formatted text past 511 bytes is cut; the terminator takes the last.
void Note(const char* prefix, const char* format, ...) {
  if (g_quiet) return;
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fprintf(stderr, "%s: %s\n", prefix, text);
}

void SetQuiet(bool quiet) { g_quiet = quiet; }

}  // namespace ocrnotes
