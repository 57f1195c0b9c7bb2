#pragma once

// The C interface of libalpharecTKY.so, the Turkish line recognizer (code
// page 1254). A host loads it with dlopen, binds these names and calls
// QRKCtlIni_TKY once before recognizing and QRKCtlClose_TKY once for every
// start. The calls are those of libalpharecRus.so.

#include "ocr/shared/alpharec_records.h"

// This build's name for the engine's block list.
using _BLIST_TKY = _BLIST_GRR;

extern "C" {

int QRKCtlIni_TKY(void);
int QRKCtlClose_TKY(void);
// Recognizes a 1-bit bottom-up line image. result: at least 1 + 5 x 256
// shorts: the count, then per character code | score << 8, left, right + 1,
// top and bottom + 1 counted from the picture's top. 1, or 0 with the array
// untouched. Subset 2 (with letters in flags) enables the Turkish letters;
// every other subset leaves the ASCII classes only.
int QRKGetResult_TKY(_BITMAPPTR image, short* result, short flags, short subset);
// Recognizes the image as one character; on failure everything it built is
// released and the result is 0.
int QRKGetCharResult_TKY(_BITMAPPTR image, unsigned char* result, short flags, short subset);
int QRKRecogLine_TKY(_OCRENGINE* engine, _BITMAPPTR* image, _BLIST_TKY* list, short flags, short subset);
int QRKRecogChar_TKY(_OCRENGINE* engine, _BITMAPPTR* image, _BLIST_TKY* list, short flags, short subset);
int QRKRecogCharN_TKY(_OCRENGINE* engine, _BNODE* node, short flags, short subset);
void QRKFreeBlist_TKY(_BLIST_TKY* list);

// The cutting steps' profiles of a byte image (0 ink), one value per column
// or row.
void UpProfileProjection_tky(const unsigned char* image, short width, short height, unsigned short* out);
void DownProfileProjection_tky(const unsigned char* image, short width, short height, unsigned short* out);
void HProjection_tky(const unsigned char* image, short width, short height, unsigned short* out);
void VProjection_tky(const unsigned char* image, short width, short height, unsigned short* out);
void HContourProfile_tky(const unsigned char* image, short width, short height, unsigned short* out);
void VContourProfile_tky(const unsigned char* image, short width, short height, unsigned short* out);

}  // extern "C"
