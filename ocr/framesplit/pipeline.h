#pragma once

// The pipeline driver behind Lumenta_Prog, built on the stack for every run:
// palette and stripe repairs of the binary image, components, noise filter,
// grouping, segmentation, corrections, the optional word pick and the dump
// of the recognized characters into flat result blocks.

#include "ocr/shared/ocrkit_records.h"
#include "ocr/shared/pixeltools_records.h"

#include <cstdint>

namespace framesplit {

class CKernelProcessBase {
 public:
  virtual ~CKernelProcessBase() = default;
};

class CLumentaProcess : public CKernelProcessBase {
 public:
  CLumentaProcess() = default;
  ~CLumentaProcess() override = default;

  // One run over the binary image; orientation + 1, or a failure code.
  int32_t Lumenta(_BITMAPPTR* bin, SEGMENTATION::_SETTINGS* settings, SEGMENTATION::_LXRESULT* result, uint8_t hand,
                  uint32_t mode);

  // Black then white, the rows' pixels inverted (the padding left alone).
  static void Set_Black_is_0(_BITMAPPTR& image);
  // Inverts the pixels of every row, leaving palette and padding alone.
  static void Set_Black_is_1(_BITMAPPTR& image);
  // Inverts one-pixel column stripes that differ from both neighbours in
  // every row (all rows but the first and last).
  static void FixPic(_BITMAPPTR& image);
  // The mode-0 result blocks; false when they cannot be allocated.
  static bool DumpQRKResult(pixeltools::_BLIST& list, SEGMENTATION::_LXRESULT* result, int32_t width, int32_t height,
                            uint8_t orientation);
  static void DumpQRKNode(NAMECARD::_BLOCK2* block, const pixeltools::_BNODE* node, int32_t width, int32_t height,
                          uint8_t orientation);
  static bool DumpTranslateResult(pixeltools::_BLIST& list, SEGMENTATION::_LXRESULT* result);
  // All characters into one new group's line, by ascending group id.
  static bool Sort_by_Group_ID(pixeltools::_BLIST& list);

  void* pModifiedImage = nullptr;
  SProgressInfo* pProgress = nullptr;
  uint8_t bGB = 0;
  uint16_t wExtraFlag = 0;
  uint32_t dwLayout = 0;
  uint32_t dwCharSet = 0;
  uint16_t wCharSetPage = 0;
  uint32_t dwReserved = 0;
  uint16_t wAltForm = 0;
  uint8_t byOrientation = 4;
  uint8_t byPrevOrientation = 4;
  SEGMENTATION::_SETTINGS* pSettings = nullptr;
  // Mode 1 opens the word pick for every character set.
  void* pWordPick = this;
  uint8_t bWordPickAlways = 1;
};

// One line on standard error when TVO_OCR_TRACE is set and not empty.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace framesplit
