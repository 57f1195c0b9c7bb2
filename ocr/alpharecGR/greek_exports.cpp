// The exported entry points; everything else of the library stays hidden.
#include "ocr/alpharecGR/alpharecGR.h"

#include "ocr/alpharec/engine.h"

// Gives a host plain C functions that hand their arguments unchanged to the shared engine and pass
// back its return value, if any, with no checks or state here. C linkage keeps the names
// unmangled, so a lookup by dlsym depends on their exact spelling.
#define ALPHAREC_EXPORT __attribute__((visibility("default")))

extern "C" {

ALPHAREC_EXPORT int QRKCtlIni_GR(void) {
  return EngineCtlIni();
}

ALPHAREC_EXPORT int QRKCtlClose_GR(void) {
  return EngineCtlClose();
}

// No buffer length is passed, so the caller must size result for the line. result[0] is the
// character count and each character takes five shorts, its code in the low byte of the first:
// "λ7" gives 2, then 0xEB at index 1 and '7' at index 6.
ALPHAREC_EXPORT int QRKGetResult_GR(_BITMAPPTR image, short* result, short flags, short subset) {
  return EngineGetResult(image, result, flags, subset);
}

ALPHAREC_EXPORT int QRKGetCharResult_GR(_BITMAPPTR image, unsigned char* result, short flags, short subset) {
  return EngineGetCharResult(image, result, flags, subset);
}

ALPHAREC_EXPORT int QRKRecogLine_GR(_OCRENGINE* engine, _BITMAPPTR* image, _BLIST_GRR* list, short flags,
                                    short subset) {
  return EngineRecogLine(engine, image, list, flags, subset);
}

ALPHAREC_EXPORT int QRKRecogChar_GR(_OCRENGINE* engine, _BITMAPPTR* image, _BLIST_GRR* list, short flags,
                                    short subset) {
  return EngineRecogChar(engine, image, list, flags, subset);
}

ALPHAREC_EXPORT int QRKRecogCharN_GR(_OCRENGINE* engine, _BNODE* node, short flags, short subset) {
  return EngineRecogCharN(engine, node, flags, subset);
}

ALPHAREC_EXPORT void QRKFreeBlist_GR(_BLIST_GRR* list) {
  EngineFreeBlist(list);
}

}  // extern "C"
