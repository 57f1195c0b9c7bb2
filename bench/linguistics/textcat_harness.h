#pragma once
/* The peer of the language detection benchmark, libexttextcat, behind three
   calls. */
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A classifier over the fingerprints a configuration file lists (file
   names relative to prefix, which ends with a slash); null on failure. */
void* tvo_textcat_open(const char* conf, const char* prefix);
/* The classification of the UTF-8 text ("[en--utf8][fr--utf8]", "SHORT" or
   "UNKNOWN"), copied into out (always terminated). */
void tvo_textcat_classify(void* handle, const char* text, size_t length, char* out, size_t outSize);
void tvo_textcat_close(void* handle);

#ifdef __cplusplus
}
#endif
