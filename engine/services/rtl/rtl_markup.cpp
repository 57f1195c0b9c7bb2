#include "engine/services/rtl/rtl_markup.h"

// Markup mode waits for the markup tag service: until it is linked here no
// tag is recognised and every byte reads as itself.
bool RtlParseTag(const char*, SRtlTag*, int* span) {
  *span = 0;
  return false;
}

int RtlUnescape(const char* text, int* span) {
  *span = 1;
  return static_cast<signed char>(*text);
}
