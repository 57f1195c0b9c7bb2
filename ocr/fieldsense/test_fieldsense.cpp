// Corrections for tests of the pipeline's later steps: every line is sorted
// and accepted as it is, whatever its character set.

#include "ocr/fieldsense/fieldsense.h"

extern "C" int32_t Understanding_4_Lum(_BITMAPPTR* image, int32_t, int32_t, pixeltools::_BLIST* blocks,
                                       SEGMENTATION::_SETTINGS* settings, uint8_t orientation) {
  if (!image || !blocks || !settings) return 0;
  SortBList(*blocks, orientation);
  return 1;
}
