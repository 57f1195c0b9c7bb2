#pragma once

// Cut-outs, quarter turns and mirror images of 1-bit line images, and the
// mapping of boxes between a turned and an unturned image. A made image is
// one block (40-byte header, two 4-byte palette entries, the bits: bottom-up
// rows of ((width + 31) / 32) x 4 bytes, most significant bit first) that
// FreeImageBlock releases as a whole.

#include "ocr/shared/alpharec_records.h"

#include <cstddef>
#include <cstdint>

// The block's allocator; tests replace it to make an allocation fail.
using FImageBlockAllocator = void* (*)(size_t size);
void SetImageBlockAllocator(FImageBlockAllocator allocator);  // null: malloc
void FreeImageBlock(_BITMAPPTR& image);

// Cuts the box out of source (columns left..right, rows bottom..top) into a
// new image and turns it by code: 0 none, 1 90 degrees, 2 180, 3 270, 4 and
// 5 mirrored (vertically, horizontally) then 270; other codes: the cut-out
// as it is. 1 with the new block in out; 0 with out unset when the source
// cannot be read, the box lies outside it or a block cannot be allocated.
int32_t RotateImage_neu(_BITMAPPTR source, MYRECT box, int16_t code, _BITMAPPTR& out);
// Turns a made image (one block) by 0, 90, 180 or 270 degrees, replacing its
// block. 1, or -1 with the image unchanged for another angle or when no
// block can be allocated.
int32_t Rotate_BinaryBitmap_neu(_BITMAPPTR& image, int32_t angle);
// Flips an image in place: 4 upside down, 5 left to right. The image, or null
// for another code.
_BITMAPPTR* MirrorImage_neu(int16_t code, _BITMAPPTR* image);
// Maps a box of a width x height image between the turned and the unturned
// orientation of a code, then orders it (left <= right, bottom <= top).
void deRotationRECT_neu(int16_t width, int16_t height, MYRECT& box, int16_t code);
void deRotationNODE_neu(int16_t width, int16_t height, _BNODE* node, int16_t code);
