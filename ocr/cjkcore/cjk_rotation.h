#pragma once

// Cutting a box out of a 1-bit line image and turning it upright, and the
// box mapping between a turned frame and the image frame, shared by the CJK
// line readers.
//
// Bitmaps are bottom-up device-independent bitmaps of 1 bit a pixel: row 0
// is the bottom row, rows padded to 32 bits, the leftmost pixel in a byte's
// highest bit, 0 = ink. Every bitmap made here is one allocation: a copy of
// the 40-byte header, two palette entries, then the bits; its triple points
// at bytes 0, 40 and 48 and is released with FreeBitmap.

#include "ocr/shared/alpharec_records.h"
#include "ocr/shared/pixeltools_records.h"

#include <cstdint>

namespace cjkcore {

inline constexpr int32_t kHeaderBytes = 40;
inline constexpr int32_t kPaletteBytes = 8;

// Bytes in a row of a 1-bit bitmap of the given width.
constexpr int32_t RowBytes(int32_t width) { return (width + 31) / 32 * 4; }

// Width and height of a bitmap header (their low 16 bits) and its depth.
int32_t BitmapWidth(const uint8_t* header);
int32_t BitmapHeight(const uint8_t* header);
int32_t BitmapDepth(const uint8_t* header);

// True for a 1-bit header of width and height 1 to 65535 with bits.
bool IsLineBitmap(const _BITMAPPTR& image);

// A pixel of a 1-bit bitmap (y from the bottom row); true for ink.
bool InkAt(const _BITMAPPTR& image, int32_t x, int32_t y);

// Releases a bitmap made here and empties the triple.
void FreeBitmap(_BITMAPPTR& image);

// Cuts the box out of the source (pixels outside the source and the second
// row of a one-row box are paper) and turns it by the orientation code: 0
// none, 1 a quarter turn clockwise, 2 a half turn, 3 three quarters; 4 and 5
// mirror (rows, columns) and then turn three quarters; others leave it. 1 on
// success, -1 when memory runs out (then output holds no image).
int32_t RotateImage_OCRJP(_BITMAPPTR source, pixeltools::_MYRECT box, int16_t orientation, _BITMAPPTR& output);

// Replaces a bitmap made here by the same turned by 0, 90, 180 or 270
// degrees (clockwise); -1 with the bitmap unchanged for another angle or
// when memory runs out.
int32_t Rotate_BinaryBitmap_OCRJP(_BITMAPPTR& image, int32_t angle);

// Mode 4 flips the bitmap top to bottom, mode 5 every row left to right (at
// its header's depth); the same pointer, or null for another mode.
_BITMAPPTR* MirrorImage(int16_t mode, _BITMAPPTR* image);

// Maps a box measured in a frame turned by the orientation back into the
// image frame of extents x and y, then orders its sides again.
void deRotationRECT_OCRJP(int16_t x, int16_t y, pixeltools::_MYRECT& box, int16_t orientation);
void deRotationNODE_OCRJP(int16_t x, int16_t y, pixeltools::_BNODE* node, int16_t orientation);

// The byte image of a whole 1-bit bitmap, rows from the top: 1 ink, 0 paper.
// False when the buffer has too little room (width x height bytes).
bool ByteImage(const _BITMAPPTR& image, uint8_t* out, size_t room);

}  // namespace cjkcore
