#pragma once

// Turned and mirrored crops of a 1-bpp image, and the mapping of boxes
// between turned and unturned coordinates.

#include "ocr/shared/pixeltools_records.h"

#include <cstdint>

namespace pixeltools {

class CRotateBase {
 public:
  virtual uint8_t deRotationNODE(_BNODE* node, int16_t code) = 0;
  virtual CHDBitmap* RotateImage(_MYRECT box, int16_t code, CHDBitmap* destination) = 0;
  virtual CHDBitmap* Rotate_BinaryBitmap(CHDBitmap* source, int32_t angle) = 0;
  virtual ~CRotateBase() = default;
};

class CRotateImage : public CRotateBase {
 public:
  explicit CRotateImage(CHDBitmap* image);
  ~CRotateImage() override = default;

  // Cuts the box (bottom <= top, left <= right) into destination (a heap
  // bitmap without an image, which this call takes over) and turns it by the
  // code: 0 copy, 1 90, 2 180, 3 270 degrees, 4 mirrored top to bottom, 5
  // mirrored left to right then turned 270. Returns the result for the caller
  // to delete (destination itself for other codes), or null, with nothing
  // left to delete, when the box is refused or memory runs out.
  CHDBitmap* RotateImage(_MYRECT box, int16_t code, CHDBitmap* destination) override;
  // Consumes source and returns a new bitmap; null (source kept) for an
  // angle other than 0, 90, 180, 270 or when memory runs out.
  CHDBitmap* Rotate_BinaryBitmap(CHDBitmap* source, int32_t angle) override;
  CHDBitmap* MirrorImage(int32_t mode, CHDBitmap* source);
  virtual uint8_t deRotationRECT(_MYRECT& box, int16_t code);
  uint8_t deRotationNODE(_BNODE* node, int16_t code) override;
  CHDBitmap* RotateGrayImage(CHDBitmap* source, int32_t angle);
  CHDBitmap* Rotate_90(CHDBitmap* source);
  CHDBitmap* RotateImageFree(double degrees, int16_t mirror, CHDBitmap* source);

 private:
  CHDBitmap* m_image;
  int32_t m_width;
  int32_t m_rowBytes;
  int32_t m_height;
  int32_t m_bitCount;
};

}  // namespace pixeltools
