#pragma once

// The C interface of libalpharecEEU.so, the Eastern European line
// recognizer (code page 1250). A host loads it with dlopen, binds these
// names and calls QRKCtlIni_EEU once before recognizing and QRKCtlClose_EEU
// once for every start; the first start maps dict_eeu.dat, the last stop
// unmaps it.
//
// Countries: 2 Poland, 3 Hungary, 4 Slovenia, 5 Romania, 6 Czech Republic,
// 7 Slovakia, 8 Croatia, 9 every letter of them; with letters in flags, a
// country from 2 to 15 adds the flag bit 2 << country, which enables that
// country's accented letters (another country enables none). Flags: 1
// letters, 2 digits, 4 symbols.

#include "ocr/shared/alpharec_records.h"

// This build's name for the engine's block list.
using _BLIST_EEU = _BLIST_GRR;

extern "C" {

int QRKCtlIni_EEU(void);
int QRKCtlClose_EEU(void);
// Recognizes a 1-bit bottom-up line image. result: at least 1 + 5 x 256
// shorts: the count, then per character code | score << 8, left, right + 1,
// top and bottom + 1 counted from the picture's top. 1, or 0 with the array
// untouched.
int QRKGetResult_EEU(_BITMAPPTR image, short* result, short flags, short country);
int QRKRecogLine_EEU(_OCRENGINE* engine, _BITMAPPTR* image, _BLIST_EEU* list, unsigned short flags, short country);
void QRKFreeBlist_EEU(_BLIST_EEU* list);

}  // extern "C"
