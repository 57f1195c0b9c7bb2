// Stand-in for the post-recognition corrections: a Latin line of a
// character set whose lines are only sorted is sorted and accepted; every
// other line is refused, naming the correction that is missing, until the
// corrections are built.

#include "ocr/fieldsense/fieldsense.h"

#include <cstdio>

extern "C" int32_t Understanding_4_Lum(_BITMAPPTR* image, int32_t, int32_t, pixeltools::_BLIST* blocks,
                                       SEGMENTATION::_SETTINGS* settings, uint8_t orientation) {
  if (!image || !blocks || !settings) return 0;
  pixeltools::_BNODE* group = blocks->GetHead();
  const bool latin = group && group->child && group->child->wAttr == 64;
  const uint16_t set = static_cast<uint16_t>(settings->wCharSet & 0xFF00);
  if (!latin) {
    std::fputs("fieldsense: the corrections of Chinese, Japanese and Korean lines are not built yet\n", stderr);
    return 0;
  }
  if (set == 0x0700 || set == 0x0800 || set == 0x0A00 || set == 0x0B00) {
    std::fputs("fieldsense: the case and conjunction corrections of French, German, Italian and Spanish lines are "
               "not built yet\n",
               stderr);
    return 0;
  }
  SortBList(*blocks, orientation);
  return 1;
}
