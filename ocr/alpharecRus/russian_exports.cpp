// The exported entry points; everything else of the library stays hidden.
#include "ocr/alpharecRus/alpharecRus.h"

#include "ocr/alpharec/engine.h"
#include "ocr/alpharec/profile_exports.h"

extern "C" {

// Starts the engine; a successful start returns 1 and takes the kernel count from 0 to 1.
ALPHAREC_EXPORT int QRKCtlIni_RUS(void) {
  return EngineCtlIni();
}

// Needs no start before it: a close without one, or a second close in a row, still returns 1 and
// leaves the kernel count at 0.
ALPHAREC_EXPORT int QRKCtlClose_RUS(void) {
  return EngineCtlClose();
}

ALPHAREC_EXPORT int QRKGetResult_RUS(_BITMAPPTR image, short* result, short flags, short subset) {
  return EngineGetResult(image, result, flags, subset);
}

ALPHAREC_EXPORT int QRKGetCharResult_RUS(_BITMAPPTR image, unsigned char* result, short flags, short subset) {
  return EngineGetCharResult(image, result, flags, subset);
}

ALPHAREC_EXPORT int QRKRecogLine_RUS(_OCRENGINE* engine, _BITMAPPTR* image, _BLIST_GRR* list, short flags,
                                     short subset) {
  return EngineRecogLine(engine, image, list, flags, subset);
}

ALPHAREC_EXPORT int QRKRecogChar_RUS(_OCRENGINE* engine, _BITMAPPTR* image, _BLIST_GRR* list, short flags,
                                     short subset) {
  return EngineRecogChar(engine, image, list, flags, subset);
}

// Works on one node in place of the image and list that the line and character calls take.
ALPHAREC_EXPORT int QRKRecogCharN_RUS(_OCRENGINE* engine, _BNODE* node, short flags, short subset) {
  return EngineRecogCharN(engine, node, flags, subset);
}

// Returns nothing, so the caller gets no status here; the other seven exports pass the engine's
// int back unchanged.
ALPHAREC_EXPORT void QRKFreeBlist_RUS(_BLIST_GRR* list) {
  EngineFreeBlist(list);
}

}  // extern "C"
