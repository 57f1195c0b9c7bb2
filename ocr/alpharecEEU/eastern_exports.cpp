// The exported entry points; everything else of the library stays hidden.
#include "ocr/alpharecEEU/alpharecEEU.h"

#include "ocr/alpharec/engine.h"

// Each entry point forwards straight to the engine and keeps no state of its own; default
// visibility with C linkage lets dlsym find the plain names.
#define ALPHAREC_EXPORT __attribute__((visibility("default")))

extern "C" {

ALPHAREC_EXPORT int QRKCtlIni_EEU(void) {
  return EngineCtlIni();
}

ALPHAREC_EXPORT int QRKCtlClose_EEU(void) {
  return EngineCtlClose();
}

ALPHAREC_EXPORT int QRKGetResult_EEU(_BITMAPPTR image, short* result, short flags, short country) {
  return EngineGetResult(image, result, flags, country);
}

ALPHAREC_EXPORT int QRKRecogLine_EEU(_OCRENGINE* engine, _BITMAPPTR* image, _BLIST_EEU* list, unsigned short flags,
                                     short country) {
  // The engine takes signed flags; the cast keeps the low bits, so 1, 2 and 4 arrive unchanged.
  return EngineRecogLine(engine, image, list, static_cast<int16_t>(flags), country);
}

ALPHAREC_EXPORT void QRKFreeBlist_EEU(_BLIST_EEU* list) {
  EngineFreeBlist(list);
}

}  // extern "C"
