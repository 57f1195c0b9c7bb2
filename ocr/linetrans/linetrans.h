#pragma once

// The exports of liblinetrans.so: the English word list and the pick of
// the word near the pen tip (pipeline mode 1).

#include "ocr/shared/pixeltools_records.h"

#include <cstdint>

#define LINETRANS_API __attribute__((visibility("default")))

extern "C" {

// Loads the English word list unless it is loaded: 1 when a list is loaded.
LINETRANS_API int32_t IniDict();
LINETRANS_API int32_t FreeDict();
// Ranks the words of the line by their distance from the pen tip; 1 on
// success.
LINETRANS_API int32_t Translation_4_Lum(_BITMAPPTR* image, uint16_t width, uint16_t height, uint8_t* rows,
                                        pixeltools::_BLIST* blocks, uint8_t orientation);

}  // extern "C"
