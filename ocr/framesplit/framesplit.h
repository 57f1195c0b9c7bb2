#pragma once

// The exports of libframesplit.so: the recognition pipeline over one line
// image (binarisation, components, noise filter, grouping, segmentation,
// corrections, the flat result blocks), the word list bracket and the pen
// version.

#include "ocr/shared/ocrkit_records.h"
#include "ocr/shared/pixeltools_records.h"

#include <cstdint>

#define FRAMESPLIT_API __attribute__((visibility("default")))

extern "C" {

// The whole pipeline. Returns orientation + 1 (1 to 4) on success; 0 when
// the DIB cannot be copied or the mode is above 1; else a failure code
// (0xE100 to 0xE105, 0xEC01). On success result holds the result blocks,
// to be freed with NewLumentaFreeResult, and bin the binary image, whose
// one block the caller frees.
FRAMESPLIT_API int32_t Lumenta_Prog(void** dib, _BITMAPPTR* bin, SEGMENTATION::_SETTINGS* settings,
                                    SEGMENTATION::_LXRESULT* result, uint8_t hand, uint32_t mode,
                                    SProgressInfo* progress);
FRAMESPLIT_API int32_t Lumenta(void** dib, _BITMAPPTR* bin, SEGMENTATION::_SETTINGS* settings,
                               SEGMENTATION::_LXRESULT* result, uint8_t hand, uint32_t mode);
FRAMESPLIT_API int32_t NewLumentaFreeResult(SEGMENTATION::_LXRESULT* result);
FRAMESPLIT_API int32_t InitSegment();
FRAMESPLIT_API int32_t CloseSegment();
FRAMESPLIT_API int32_t SetPenVersion(int32_t penVersion, int32_t hand);
// A new 1-bit DIB of dib in *out: 1, or 0.
FRAMESPLIT_API int32_t BinarizeImage(void* dib, void** out);

}  // extern "C"
