// The exports of libglyphcut.so: the segmentation entry, the single
// character entry and the pen version.

#include "ocr/glyphcut/glyphcut.h"
#include "ocr/glyphcut/kernels.h"
#include "ocr/glyphcut/recognition.h"
#include "ocr/glyphcut/segment.h"

namespace {
int32_t g_penVersion = 2;
}  // namespace

int32_t glyphcut::PenVersion() { return g_penVersion; }

extern "C" uint32_t TestSegment(_BITMAPPTR** image, pixeltools::_BLIST* blocks, SEGMENTATION::_SETTINGS* settings,
                                SProgressInfo* progress, uint8_t* layout, int16_t mode) {
  if (!image || !*image || !blocks || !settings || !layout) return 0;
  glyphcut::SLineBitmap bitmap(**image);
  const uint16_t high = settings->wCharSet & 0xFF00;
  const uint16_t low = settings->wCharSet & 0x00FF;
  if (low == 0x10) mode = 3;
  else if (low == 0x40 || low == 0x80 || low == 0xC0 || (high >= 0x0700 && high <= 0x1A00)) mode = 2;
  if (!bitmap.pHeader || bitmap.pHeader->biBitCount != 1) return 1;
  glyphcut::CCharSegment segment(&bitmap);
  segment.charSetHigh = high;
  if (!glyphcut::LoadLib(high, low)) return 0;
  // A set without a kernel (0x0000, 0x0100) has no CJK line recognizer:
  // it is read as Latin text, with the English engine when one is bound.
  if (!glyphcut::KernelOf(high, low)) mode = 2;
  if (mode < 0 || mode > 5) return 1;
  segment.settings = settings;
  segment.progress = progress;
  // Modes 4 and 5 take no layout code: the segment starts at 0.
  if (mode <= 3) segment.layoutCode = *layout;
  return static_cast<uint8_t>(segment.DoCharSegment(*blocks, *layout, mode));
}

extern "C" int32_t MyRecognition(_BITMAPPTR* image, pixeltools::_MYRECT box, _CHARINFO info, _RECOGRESULT* result) {
  if (!image || !result) return 1;
  glyphcut::SLineBitmap bitmap(*image);
  if (bitmap.pHeader && bitmap.pHeader->biBitCount == 1) glyphcut::RecognizeCharacter(bitmap, box, info, result);
  return 1;
}

extern "C" int32_t SetPenVersionC(int32_t version) {
  g_penVersion = version;
  return g_penVersion;
}

extern "C" int32_t IniOCRFeature() { return 1; }
extern "C" int32_t FreeOCRFeature() { return 1; }
