/*
 * Passes open, classify and close straight to libexttextcat; the classification is copied into the
 * caller's buffer, cut to outSize - 1 bytes, null becoming an empty string.
 */
#include "textcat_harness.h"

#include <textcat.h>

#include <string.h>

void* tvo_textcat_open(const char* conf, const char* prefix) {
  return special_textcat_Init(conf, prefix);
}

void tvo_textcat_classify(void* handle, const char* text, size_t length, char* out, size_t outSize) {
  const char* result = textcat_Classify(handle, text, length);
  if (outSize == 0) {
    return;
  }
  strncpy(out, result != NULL ? result : "", outSize - 1);
  out[outSize - 1] = '\0';
}

void tvo_textcat_close(void* handle) {
  textcat_Done(handle);
}
