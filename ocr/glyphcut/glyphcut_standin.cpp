// Stand-in for the character segmentation and recognizer dispatch: it
// keeps the pen version and refuses every line, saying so, until the
// segmenters and the recognizer loading are built.

#include "ocr/glyphcut/glyphcut.h"

#include <cstdio>

namespace {
int32_t g_penVersion = 0;
}  // namespace

extern "C" uint32_t TestSegment(_BITMAPPTR**, pixeltools::_BLIST*, SEGMENTATION::_SETTINGS*, SProgressInfo*, uint8_t*,
                                int16_t) {
  std::fputs("glyphcut: character segmentation is not built yet\n", stderr);
  return 0;
}

extern "C" int32_t SetPenVersionC(int32_t version) {
  g_penVersion = version;
  return g_penVersion;
}

extern "C" int32_t IniOCRFeature() { return 1; }
extern "C" int32_t FreeOCRFeature() { return 1; }
