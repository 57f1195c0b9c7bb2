#pragma once

// Single-character recognition through the loaded CJK kernel: the box is
// tightened to its ink, cut out of the 1-bit line image and handed to the
// kernel's RecogChar as one byte a pixel.

#include "ocr/shared/cjk_records.h"
#include "ocr/shared/ocrkit_records.h"
#include "ocr/glyphcut/segment.h"
#include "ocr/shared/pixeltools_records.h"

#include <cstdint>

namespace glyphcut {

// Cuts box (rows counted from the bottom, inclusive) out of a 1-bit image
// into one new block of header, two palette entries and rows of
// ceil(width / 32) * 4 bytes; out gets the three pointers. The block, or
// null when the box leaves the image or memory runs out; the caller frees it.
uint8_t* Crop_Bitmap(const _BITMAPPTR& source, const tagRECT& box, _BITMAPPTR& out);

// Moves the box's edges in past blank columns and rows; false when no ink is left.
bool Extract_Char(SLineBitmap& bitmap, pixeltools::_MYRECT* box);

// Unpacks a 1-bit image into width x height bytes, rows top first, 1 ink.
void ImageBitToByte(const _BITMAPPTR& image, uint8_t* pixels);

// Recognizes the box; result is left as it was when the box holds no ink,
// leaves the image, no kernel is loaded or the kernel fails.
void RecognizeCharacter(SLineBitmap& bitmap, pixeltools::_MYRECT box, const _CHARINFO& info,
                        _RECOGRESULT* result);

}  // namespace glyphcut
