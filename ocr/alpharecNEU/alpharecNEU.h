#pragma once

// The C interface of libalpharecNEU.so, the Western European line
// recognizer (code page 1252). A host loads it with dlopen, binds these names
// and calls QRKCtlIni_NEU with the country before recognizing; starts are not
// counted: each maps the country's dictionary in place of the one before,
// and QRKCtlClose_NEU unmaps it.
//
// Countries: 2 France, 3 Germany, 4 Holland, 5 Italy, 6 Spain, 7 Sweden,
// 8 Portugal, 9 Norway, 10 Denmark, 11 Finland, 12 every Western European
// letter; with letters in flags, a country from 2 to 15 adds the flag bit
// 2 << country, which enables that country's accented letters (another
// country enables none). Flags: 1 letters, 2 digits, 4 symbols.

#include "ocr/shared/alpharec_records.h"

// This build's name for the engine's block list.
using _BLIST_NEU = _BLIST_GRR;

extern "C" {

// 1 unless the class tables cannot be built; a missing dictionary only means
// that no word is found.
int QRKCtlIni_NEU(short country);
int QRKCtlClose_NEU(void);
// Recognizes a 1-bit bottom-up line image. result: at least 1 + 5 x 256
// shorts: the count, then per character code | score << 8, left, right + 1,
// top and bottom + 1 counted from the picture's top. 1, or 0 with the array
// untouched.
int QRKGetResult_NEU(_BITMAPPTR image, short* result, short flags, short country);
// Recognizes the whole image as one character: count (at most 10), the
// candidates' codes, the score byte of the first; a character that cannot
// be read is the one candidate 0x20 with score 0. 1, or 0 when no engine or
// image buffer could be made.
int QRKGetCharResult_NEU(_BITMAPPTR image, unsigned char* result, unsigned short flags, unsigned short country);
int QRKRecogChar_NEU(_OCRENGINE* engine, _BNODE* node, unsigned short flags, short country);
int QRKRecogLine(_OCRENGINE* engine, _BITMAPPTR* image, _BLIST_NEU& list, unsigned short flags, short country);
void QRKFreeBlist(_BLIST_NEU& list);

}  // extern "C"
