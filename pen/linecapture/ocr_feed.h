#pragma once

// The OCR feed, the last stage of a pass: the straight gray image becomes
// the delivered line image, turned by the pass's direction and the sensor's
// orientation, binarised by the thickness, optionally cleared of specks and
// of the neighbouring lines, in the pixel format the settings ask for.

#include "pen/linecapture/capture_types.h"
#include "pen/linecapture/post_processing.h"

#include <cstdint>
#include <vector>

// 4 for an empty image (nothing to recognise), 1 memory, 6 when filtering or
// line extraction is asked of an image that is not 1-bit; 3 when the line
// was delivered cut where it left the sensor's window; else 0. Takes the
// rotated image's pixels.
_ScanError OcrFeed_Main(const ScanSettings& settings, SRotatedImage* rotated, OcrImage* image);

// Cuts the straight image at the first column, after one that saw it, whose
// sensor rows no longer reach the middle of the line's band (the densest
// rows near the image's middle): the rest of the line never passed under the
// sensor, and resampling it would deliver letters cut in half and less.
// True when it cut.
bool OcrFeed_CutWhereTheLineLeaves(SRotatedImage* rotated, uint8_t thickness);

// Rows from the rotated image's columns, in the settings' format.
_ScanError OcrFeed_Transpose(SRotatedImage* rotated, OcrImage* image, const ScanSettings& settings);
// 1-bit to 2 pixels a byte (white 0xF, black 0) or 1 (255, 0). Nothing to do
// when the image already has that format; 6 for any other format.
_ScanError OcrFeed_ExpandToNibble(OcrImage* image);
_ScanError OcrFeed_ExpandToByte(OcrImage* image);

// Speck removal on a 1-bit image: a pixel becomes black when it is black with
// fewer than 6 white neighbours, or has fewer than 2; the border turns white.
// 6 for an image that is not 1-bit.
_ScanError LineCapture_RasterFilter(OcrImage* image);
// The same for 1 byte a pixel (0 black), counting non-zero neighbours with
// wrap-around: 0 at 2 or fewer, 255 at 6 or more, else unchanged. No step of
// the pipeline uses it.
void RasterFilter_Byte(std::vector<uint8_t>* pixels, uint32_t width, uint32_t height);

// A local-threshold binariser no step of the pipeline uses: 4-bit gray
// (width x rows, row after row) to 1 bit a pixel (first pixel in the most
// significant bit, 1 white) when pixelsPerByte is 8, or to 255/0 bytes when
// it is 1; 6 for 2. A pixel is white when its gray is at least 5 and either
// 15 or at least the mean of its 8 neighbours (rows outside count white).
_ScanError LineCapture_BinarizeImage(const std::vector<uint8_t>& gray, uint32_t width, uint32_t rows,
                                     uint8_t pixelsPerByte, std::vector<uint8_t>* result);
