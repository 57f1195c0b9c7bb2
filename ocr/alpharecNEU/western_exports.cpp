// The exported entry points; everything else of the library stays hidden.
#include "ocr/alpharecNEU/alpharecNEU.h"

#include "ocr/alpharec/engine.h"

// Marks a symbol as visible even when the library is built with hidden visibility as the default.
#define ALPHAREC_EXPORT __attribute__((visibility("default")))

extern "C" {

ALPHAREC_EXPORT int QRKCtlIni_NEU(short country) {
  return EngineCtlIniCountry(country);
}

ALPHAREC_EXPORT int QRKCtlClose_NEU(void) {
  return EngineCtlClose();
}

ALPHAREC_EXPORT int QRKGetResult_NEU(_BITMAPPTR image, short* result, short flags, short country) {
  return EngineGetResult(image, result, flags, country);
}

// Flags and country arrive unsigned here and are narrowed to the signed 16-bit values the engine
// takes.
ALPHAREC_EXPORT int QRKGetCharResult_NEU(_BITMAPPTR image, unsigned char* result, unsigned short flags,
                                         unsigned short country) {
  return EngineGetWholeCharResult(image, result, 0, static_cast<int16_t>(flags), static_cast<int16_t>(country));
}

ALPHAREC_EXPORT int QRKRecogChar_NEU(_OCRENGINE* engine, _BNODE* node, unsigned short flags, short country) {
  return EngineRecogWholeChar(engine, node, 0, static_cast<int16_t>(flags), country);
}

// With C linkage the symbol name carries no argument types, so it is the same name as the English
// library's entry. The list comes by reference and is handed on as a pointer.
ALPHAREC_EXPORT int QRKRecogLine(_OCRENGINE* engine, _BITMAPPTR* image, _BLIST_NEU& list, unsigned short flags,
                                 short country) {
  return EngineRecogLine(engine, image, &list, static_cast<int16_t>(flags), country);
}

ALPHAREC_EXPORT void QRKFreeBlist(_BLIST_NEU& list) {
  EngineFreeBlist(&list);
}

}  // extern "C"
