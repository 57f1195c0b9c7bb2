// The exported entry points; everything else of the library stays hidden.
#include "ocr/alpharecTKY/alpharecTKY.h"

#include "ocr/alpharec/engine.h"
#include "ocr/alpharec/steps.h"

// Default visibility keeps a symbol in the library's dynamic table even when the build hides the
// rest, so dlsym can find it. An entry point added without this mark would link but could not be
// bound by a host.
#define ALPHAREC_EXPORT __attribute__((visibility("default")))

extern "C" {

ALPHAREC_EXPORT int QRKCtlIni_TKY(void) {
  return EngineCtlIni();
}

ALPHAREC_EXPORT int QRKCtlClose_TKY(void) {
  return EngineCtlClose();
}

// No length travels with result: the engine gets the bare pointer, so room for 1 + 5 x 256 = 1281
// shorts must exist before the call, however short the line is.
ALPHAREC_EXPORT int QRKGetResult_TKY(_BITMAPPTR image, short* result, short flags, short subset) {
  return EngineGetResult(image, result, flags, subset);
}

ALPHAREC_EXPORT int QRKGetCharResult_TKY(_BITMAPPTR image, unsigned char* result, short flags, short subset) {
  return EngineGetCharResult(image, result, flags, subset);
}

// _BLIST_TKY is an alias of _BLIST_GRR and not a type of its own, so the list reaches the engine
// without a cast or a copy.
ALPHAREC_EXPORT int QRKRecogLine_TKY(_OCRENGINE* engine, _BITMAPPTR* image, _BLIST_TKY* list, short flags,
                                     short subset) {
  return EngineRecogLine(engine, image, list, flags, subset);
}

ALPHAREC_EXPORT int QRKRecogChar_TKY(_OCRENGINE* engine, _BITMAPPTR* image, _BLIST_TKY* list, short flags,
                                     short subset) {
  return EngineRecogChar(engine, image, list, flags, subset);
}

ALPHAREC_EXPORT int QRKRecogCharN_TKY(_OCRENGINE* engine, _BNODE* node, short flags, short subset) {
  return EngineRecogCharN(engine, node, flags, subset);
}

ALPHAREC_EXPORT void QRKFreeBlist_TKY(_BLIST_TKY* list) {
  EngineFreeBlist(list);
}

// The six profile wrappers only forward to the engine's _grr routines. They return no status and
// pass no size for out, so the caller must provide room for one value per column or row.
ALPHAREC_EXPORT void UpProfileProjection_tky(const unsigned char* image, short width, short height,
                                             unsigned short* out) {
  UpProfileProjection_grr(image, width, height, out);
}
ALPHAREC_EXPORT void DownProfileProjection_tky(const unsigned char* image, short width, short height,
                                               unsigned short* out) {
  DownProfileProjection_grr(image, width, height, out);
}
ALPHAREC_EXPORT void HProjection_tky(const unsigned char* image, short width, short height, unsigned short* out) {
  HProjection_grr(image, width, height, out);
}
ALPHAREC_EXPORT void VProjection_tky(const unsigned char* image, short width, short height, unsigned short* out) {
  VProjection_grr(image, width, height, out);
}
ALPHAREC_EXPORT void HContourProfile_tky(const unsigned char* image, short width, short height, unsigned short* out) {
  HContourProfile_grr(image, width, height, out);
}
ALPHAREC_EXPORT void VContourProfile_tky(const unsigned char* image, short width, short height, unsigned short* out) {
  VContourProfile_grr(image, width, height, out);
}

}  // extern "C"
