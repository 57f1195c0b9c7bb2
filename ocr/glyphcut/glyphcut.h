#pragma once

// The exports of libglyphcut.so that the pipeline driver calls: segmentation
// and recognition of one grouped line, and the pen version it keeps.

#include "ocr/shared/cjk_records.h"
#include "ocr/shared/ocrkit_records.h"
#include "ocr/shared/pixeltools_records.h"

#include <cstdint>

#define GLYPHCUT_API __attribute__((visibility("default")))

extern "C" {

// Segments and recognizes the lines of blocks. layout holds the layout code
// on the way in and the orientation (0 to 3) on the way out. 1 when the
// block list holds the recognized lines, 0 on failure.
GLYPHCUT_API uint32_t TestSegment(_BITMAPPTR** image, pixeltools::_BLIST* blocks, SEGMENTATION::_SETTINGS* settings,
                                  SProgressInfo* progress, uint8_t* layout, int16_t mode);
// Recognizes one character box of a 1-bit image with the loaded CJK
// kernel; result is left as it was when that is not possible. Always 1.
GLYPHCUT_API int32_t MyRecognition(_BITMAPPTR* image, pixeltools::_MYRECT box, _CHARINFO info, _RECOGRESULT* result);
// Keeps the pen version and returns it.
GLYPHCUT_API int32_t SetPenVersionC(int32_t version);
GLYPHCUT_API int32_t IniOCRFeature();
GLYPHCUT_API int32_t FreeOCRFeature();

}  // extern "C"
