// The exported entry points; everything else of the library stays hidden.
#include "ocr/alpharecEN/alpharec.h"

#include "ocr/alpharec/engine.h"
#include "ocr/alpharec/profile_exports.h"
#include "ocr/alpharec/steps.h"

#include <cstdlib>
#include <cstring>

namespace {

// The character classes the 8-bit flags allow; the English build has no
// subsets, so the high byte of the caller's flags is never read.
int16_t LowFlags(int32_t flags) { return static_cast<int16_t>(flags & 0xFF); }

}  // namespace

extern "C" {

ALPHAREC_EXPORT int QRKCtlIni(void) {
  return EngineCtlIni();
}

ALPHAREC_EXPORT int QRKCtlClose(void) {
  return EngineCtlClose();
}

ALPHAREC_EXPORT int QRKGetResult(_BITMAPPTR image, short* result, short flags) {
  return EngineGetResult(image, result, LowFlags(flags), 0);
}

ALPHAREC_EXPORT int QRKGetCharResult(_BITMAPPTR image, unsigned char* result, short kind, short flags) {
  return EngineGetWholeCharResult(image, result, kind, LowFlags(flags));
}

ALPHAREC_EXPORT int QRKRecogLine(_OCRENGINE* engine, _BITMAPPTR* image, _BLIST_GRR* list, unsigned char flags) {
  return EngineRecogLine(engine, image, list, LowFlags(flags), 0);
}

ALPHAREC_EXPORT int QRKRecogChar(_OCRENGINE* engine, _BNODE* node, short kind, unsigned char flags) {
  return EngineRecogWholeChar(engine, node, kind, LowFlags(flags));
}

ALPHAREC_EXPORT void QRKFreeBlist(_BLIST_GRR* list) {
  EngineFreeBlist(list);
}

ALPHAREC_EXPORT char* strlwr(char* s) {
  if (s == nullptr) return s;
  for (char* p = s; *p != 0; ++p) {
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + 32);
  }
  return s;
}

ALPHAREC_EXPORT char* strupr(char* s) {
  if (s == nullptr) return s;
  for (char* p = s; *p != 0; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 32);
  }
  return s;
}

ALPHAREC_EXPORT char* strrev(char* s) {
  static char empty[1] = {0};
  if (s == nullptr) {
    empty[0] = 0;  // a caller may have written into the last one
    return empty;
  }
  const size_t n = std::strlen(s);
  for (size_t i = 0; i < n / 2; ++i) {
    const char t = s[i];
    s[i] = s[n - 1 - i];
    s[n - 1 - i] = t;
  }
  return s;
}

}  // extern "C"
