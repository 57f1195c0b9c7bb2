// Stand-in for the word pick near the pen tip: there is no English word
// list yet, so none loads and the pick fails, saying so.

#include "ocr/linetrans/linetrans.h"

#include <cstdio>

extern "C" int32_t IniDict() { return 0; }
extern "C" int32_t FreeDict() { return 1; }

extern "C" int32_t Translation_4_Lum(_BITMAPPTR*, uint16_t, uint16_t, uint8_t*, pixeltools::_BLIST*, uint8_t) {
  std::fputs("linetrans: the word pick and its English word list are not built yet\n", stderr);
  return 0;
}
