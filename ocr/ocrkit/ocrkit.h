#pragma once

// The recognition entry interface of libocrkit.so: one call recognizes one
// scanned line image end to end and hands back its characters with their
// rectangles and an upright copy of the image.

#include "ocr/shared/ocrkit_records.h"

#include <cstdint>

extern "C" {

// 0 with result filled (the caller's until LMLX_FreeResult); -100 no image,
// -101 the image's header is refused, -102 flags 0 (result untouched in all
// three); a pipeline code 0xE100 to 0xE105 or 0xEC01 with result zeroed.
OCRKIT_API int32_t LMLX_DoRecognize(LMLX_INPUTINFO* request, LMLX_RETURNTYPE* result);
// Frees what result holds and zeroes it: 0, or -1 for null.
OCRKIT_API int32_t LMLX_FreeResult(LMLX_RETURNTYPE* result);
OCRKIT_API int32_t LMLX_SetPenVersion_Hand(int32_t penVersion, int32_t hand);
// 0 with *out a new 1-bit DIB, or -1.
OCRKIT_API int32_t LMLX_Binarize(void* dib, void** out);
// Reads a BMP file: 1 with *count = 1 and *dibs a new array of one DIB, or 0.
OCRKIT_API int32_t LMLX_ConvertDIBFromImageFileEx(const char* path, int32_t* count, void*** dibs);
OCRKIT_API int32_t LMLX_DestroyDIBs(int32_t* count, void*** dibs);
OCRKIT_API int32_t LMLX_CopyDIB(void** out, void* dib, tagRECT* rect);

}  // extern "C"
