#pragma once

// The export of libfieldsense.so: corrections of one recognized line.

#include "ocr/shared/pixeltools_records.h"

#include <cstdint>

#define FIELDSENSE_API __attribute__((visibility("default")))

extern "C" {

// Corrects the recognized block list in place; 1 on success. The two
// 32-bit arguments (the image's width and height) are not read.
FIELDSENSE_API int32_t Understanding_4_Lum(_BITMAPPTR* image, int32_t width, int32_t height,
                                           pixeltools::_BLIST* blocks, SEGMENTATION::_SETTINGS* settings,
                                           uint8_t orientation);

}  // extern "C"
