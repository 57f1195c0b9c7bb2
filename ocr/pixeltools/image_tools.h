#pragma once

// The facade behind the five exports: each operation builds one worker on the
// facade's image, runs it and destroys it.

#include "ocr/shared/pixeltools_records.h"

#include <cstdint>

namespace pixeltools {

class CImageTools {
 public:
  explicit CImageTools(CHDBitmap* image) : m_image(image), m_settings(nullptr), m_layout(0) {}
  virtual ~CImageTools() = default;

  int32_t DoBin(int16_t unused);
  uint8_t DoCCViaList(_BLIST& list, int16_t, int16_t, int16_t);
  uint8_t DoNoiseFilter(_BLIST& list, uint16_t, uint16_t, int16_t);
  uint8_t DoGrouping(_BLIST& list, int32_t unused);
  CHDBitmap* DoRotateImgBlock(_MYRECT box, int16_t code, CHDBitmap* destination);

  CHDBitmap* m_image;
  SEGMENTATION::_SETTINGS* m_settings;
  int32_t m_layout;
};

}  // namespace pixeltools
