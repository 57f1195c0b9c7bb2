#pragma once

// The entry library's routines for packed device-independent bitmaps: one
// malloc block of the 40-byte header, 2^bitcount palette entries (none above
// 8 bits per pixel) and the rows bottom-up, each padded to 4 bytes. They
// copy, cut and turn images of 1, 8 and 24 bits per pixel, and read and
// write BMP files. Every size is computed from the header's width, height
// and bit count, which are checked first; the header's image-size field is
// never trusted.

#include "ocr/bmpcodec/dib_shape.h"
#include "ocr/shared/ocrkit_records.h"

#include <cstddef>
#include <cstdint>

namespace ocrkit {

using pixeltools::BITMAPINFOHEADER;

using bmpcodec::CheckDibHeader;
using bmpcodec::DibBlockSize;
using bmpcodec::PaletteEntries;
using bmpcodec::RowSize;

// The three pointers into a packed DIB whose header was checked.
_BITMAPPTR DibPointers(void* dib);

// 8, 64, 1024 or 0 bytes for 1, 4, 8 and other bit counts; 0 for null.
int32_t DibPaletteSize(const BITMAPINFOHEADER* header);
void DibFree(void* block);
void LM_FreeDIBitmap(_BITMAPPTR* image);

// out = a copy of dib (without a rectangle) or of the rectangle of it.
// 1 on success; 0 for a null or refused source, a rectangle outside the
// image, or no memory, with out null.
int32_t DibCopyBitmapRect(void** out, const void* dib, const tagRECT* rect);
void* DibColorProcess2(const void* dib);
// A new image, palette black-white or the grey ramp, every pixel byte 255.
uint8_t CreateImage(_BITMAPPTR* out, int32_t width, int32_t height, int32_t bitCount, int32_t xResolution,
                    int32_t yResolution);
// The rectangle (rows from the top, inclusive) of source as a new image.
uint8_t CutRectImage(const _BITMAPPTR& source, _BITMAPPTR* target, const tagRECT& rect, int32_t unused);
// A new image of source turned by angle: 90 clockwise, 180, 270 (that is 90
// counter-clockwise), anything else a plain copy. 1, or 0 with target null.
int32_t LM_RotateBitmap(const _BITMAPPTR& source, _BITMAPPTR* target, int16_t angle);
// Turns *dib in place (a new block replaces the old one on success).
int32_t DibRotate(void** dib, int16_t angle);

// Reads a BMP file into a new DIB: 0, or -1 the file cannot be opened, -2 not
// a BMP file, -3 no memory, -4 the palette is cut short, -5 a header this
// reader does not take, -6 the rows are cut short.
int32_t LM_LoadDIBitmap(const char* path, _BITMAPPTR* out);
// The error text of a failed load: the file and the cause.
const char* LastLoadError();
int32_t DibListFromImageFile(const char* path, int32_t* count, void*** list);
int32_t DibListDestroy(int32_t* count, void*** list);
// Writes a BMP file (replaced atomically): 0, -1 no rows or a refused
// header, -2 the file cannot be written.
int32_t LM_SaveDIBitmap(_BITMAPPTR image, const char* path);
int32_t OutputBmpImage(const void* dib, const char* path);

}  // namespace ocrkit
