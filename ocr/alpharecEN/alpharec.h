#pragma once

// The C interface of libalpharec.so, the English line recognizer. A host
// loads it with dlopen, binds these names and calls QRKCtlIni once before
// recognizing and QRKCtlClose once for every start.

#include "ocr/shared/alpharec_records.h"

#include <cstdint>

extern "C" {

int QRKCtlIni(void);
int QRKCtlClose(void);
// Recognizes a 1-bit bottom-up line image. result: at least 1 + 5 x 256
// shorts: the count, then per character code | score << 8, left, right,
// top and bottom counted from the picture's top as height - row. Only the
// low 8 bits of flags are read (1 letters, 2 digits, 4 symbols). 1, or 0
// with the array untouched.
int QRKGetResult(_BITMAPPTR image, short* result, short flags);
// Recognizes the whole image as one character of the given shape kind (1
// narrow, 2 flat, 3 small, else none): count, the candidates' codes, the
// score byte of the first. 1, or 0 with the bytes untouched.
int QRKGetCharResult(_BITMAPPTR image, unsigned char* result, short kind, short flags);
int QRKRecogLine(_OCRENGINE* engine, _BITMAPPTR* image, _BLIST_GRR* list, unsigned char flags);
int QRKRecogChar(_OCRENGINE* engine, _BNODE* node, short kind, unsigned char flags);
void QRKFreeBlist(_BLIST_GRR* list);

// Small string routines other libraries bind by name.
char* strlwr(char* s);
char* strupr(char* s);
char* strrev(char* s);

}  // extern "C"
