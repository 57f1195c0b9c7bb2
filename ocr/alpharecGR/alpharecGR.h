#pragma once

// The C interface of libalpharecGR.so, the Greek line recognizer. A host
// loads it with dlopen, binds these names and calls QRKCtlIni_GR once before
// recognizing and QRKCtlClose_GR once for every start.

#include "ocr/shared/alpharec_records.h"

#include <cstdint>

extern "C" {

int QRKCtlIni_GR(void);
int QRKCtlClose_GR(void);
// Recognizes a 1-bit bottom-up line image. result: at least 1 + 5 x 256
// shorts: the count, then per character code | score << 8, left, right + 1,
// top and bottom + 1 counted from the picture's top. 1, or 0 with the array
// untouched.
int QRKGetResult_GR(_BITMAPPTR image, short* result, short flags, short subset);
// Recognizes the image as one character: count, the candidates' codes, the
// score byte of the first. 1, or 0 with the bytes untouched.
int QRKGetCharResult_GR(_BITMAPPTR image, unsigned char* result, short flags, short subset);
int QRKRecogLine_GR(_OCRENGINE* engine, _BITMAPPTR* image, _BLIST_GRR* list, short flags, short subset);
int QRKRecogChar_GR(_OCRENGINE* engine, _BITMAPPTR* image, _BLIST_GRR* list, short flags, short subset);
int QRKRecogCharN_GR(_OCRENGINE* engine, _BNODE* node, short flags, short subset);
void QRKFreeBlist_GR(_BLIST_GRR* list);

}  // extern "C"

// Function types a host binds by name.
using PFN_QRKCtlIni = int (*)(void);
using PFN_QRKCtlClose = int (*)(void);
using PFN_QRKGetResult = int (*)(_BITMAPPTR, short*, short, short);
using PFN_QRKGetCharResult = int (*)(_BITMAPPTR, unsigned char*, short, short);
