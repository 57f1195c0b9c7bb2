#pragma once

// The C interface of libalpharecRus.so, the Russian line recognizer (code
// page 1251 with Latin letters). A host loads it with dlopen, binds these
// names and calls QRKCtlIni_RUS once before recognizing and QRKCtlClose_RUS
// once for every start. The calls are those of libalpharecGR.so.

#include "ocr/shared/alpharec_records.h"

extern "C" {

int QRKCtlIni_RUS(void);
int QRKCtlClose_RUS(void);
// Recognizes a 1-bit bottom-up line image. result: at least 1 + 5 x 256
// shorts: the count, then per character code | score << 8, left, right + 1,
// top and bottom + 1 counted from the picture's top. 1, or 0 with the array
// untouched. Subset 2 (with letters in flags) enables the Cyrillic classes,
// subset 1 leaves the ASCII classes only.
int QRKGetResult_RUS(_BITMAPPTR image, short* result, short flags, short subset);
int QRKGetCharResult_RUS(_BITMAPPTR image, unsigned char* result, short flags, short subset);
int QRKRecogLine_RUS(_OCRENGINE* engine, _BITMAPPTR* image, _BLIST_GRR* list, short flags, short subset);
int QRKRecogChar_RUS(_OCRENGINE* engine, _BITMAPPTR* image, _BLIST_GRR* list, short flags, short subset);
int QRKRecogCharN_RUS(_OCRENGINE* engine, _BNODE* node, short flags, short subset);
void QRKFreeBlist_RUS(_BLIST_GRR* list);

}  // extern "C"
