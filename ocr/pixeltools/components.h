#pragma once

// Connected components of a 1-bpp line image and the noise filters that run
// on them: one character node per 8-connected ink component, then removal of
// components that cannot be text.

#include "ocr/shared/pixeltools_records.h"

#include <cstdint>

namespace pixeltools {

// One run of ink in a row; last is inclusive.
struct _RUN {
  uint16_t first;
  uint16_t last;
  _BNODE* node;
};

class CCCBase {
 public:
  virtual uint8_t Extract_Eight_Connected_Components(_BLIST& list);
  virtual ~CCCBase() = default;
};

class CCCList : public CCCBase {
 public:
  explicit CCCList(CHDBitmap* image);
  // Adds one group with one line whose characters are the components, in the
  // order they were found; 1, or 0 when no group or line can be had, or
  // kComponentsTruncated when the pool ran out: the components found until
  // then are whole, the rest are missing.
  uint8_t Extract_Eight_Connected_Components(_BLIST& list) override;

 private:
  void ECC_SetRunComponent(uint16_t first, uint16_t end);

  CHDBitmap* m_image;
  int32_t m_width;
  int32_t m_rowBytes;
  int32_t m_height;
  int32_t m_bitCount;

  // Scan state of one extraction.
  _BLIST* m_list = nullptr;
  _BNODE* m_line = nullptr;
  _BNODE* m_last = nullptr;
  _RUN* m_prev = nullptr;
  int32_t m_prevCount = 0;
  _RUN* m_cur = nullptr;
  int32_t m_curCount = 0;
  int32_t m_cursor = 0;
  int32_t m_row = 0;
  bool m_truncated = false;
};

class CRemoveNoiseBase {
 public:
  virtual uint8_t DoNoiseFilter(_BLIST& list, uint16_t a, uint16_t b) = 0;
  virtual ~CRemoveNoiseBase() = default;
};

class CRemoveNoiseFilter : public CRemoveNoiseBase {
 public:
  explicit CRemoveNoiseFilter(CHDBitmap* image);
  uint8_t DoNoiseFilter(_BLIST& list, uint16_t a, uint16_t b) override;
  // The pipeline's filter: specks, long thin strokes and full-height bars
  // near the ends of the image.
  void Noise_Filter_4_Lum(_BLIST& list);
  // The grouping's first cleaning step: small lines, and characters of
  // impossible sizes.
  uint8_t DeleteNoiseLine(_BLIST& list);
  uint8_t Noise_Filter(_BLIST& list, uint16_t maxWidth, uint16_t maxHeight);
  uint8_t DeleteNoiseCC(_BLIST& list);

 private:
  CHDBitmap* m_image;
  int32_t m_width;
  int32_t m_rowBytes;
  int32_t m_height;
  int32_t m_bitCount;
};

// Box measures as the image tools take them.
inline int32_t BoxWidth(const _MYRECT& r) { return static_cast<uint16_t>(r.right - r.left + 1); }
inline int32_t BoxHeight(const _MYRECT& r) { return static_cast<uint16_t>(r.top - r.bottom + 1); }

// Returns empty lines of every group, then groups left without lines.
void ReturnEmptyLinesAndGroups(_BLIST& list);

}  // namespace pixeltools
