// LMLX_DoRecognize and the entry's other exports: the request becomes the
// pipeline's settings and a working copy of the line image, the pipeline of
// libframesplit.so runs, and its result blocks become the caller's list of
// characters beside an upright copy of the image.

#include "ocr/ocrkit/entry.h"

#include "ocr/framesplit/framesplit.h"
#include "ocr/ocrkit/dib_utils.h"
#include "ocr/poolfaults/pool_faults.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace ocrkit {

int32_t iPenVersion = 0;
uint8_t bHand = 0;

namespace {

constexpr uint32_t kDirectionFree = 1031, kDirectionHorizontal = 1032, kDirectionVertical = 1033;
constexpr int32_t kRunning = 0xE000;

uint16_t CharSetOf(uint32_t language, uint32_t flags) {
  const bool mixed = (flags & 1) != 0;
  uint16_t set;
  if (language >= 100 && language <= 105) set = language == 102 || language == 103 ? 0x0300 : 0x0200;
  else if (language == 106 || language == 107) set = 0x0400;
  else if (language == 108 || language == 109) set = 0x0500;
  else if (language >= 110 && language <= 130) return static_cast<uint16_t>(language == 110 ? 0x0600 : (language - 104) * 256);
  else set = 0x0000;
  if (mixed) return static_cast<uint16_t>(set | 0x10);
  // Without mixed Latin, only a few CJK codes keep their set.
  return language == 106 || language == 108 || language == 109 ? set : 0x0000;
}

// The turn of result type 1 to 4: none, a quarter clockwise, a half, a
// quarter counter-clockwise.
int16_t AngleOfType(uint32_t type) {
  switch (type) {
    case 2: return 90;
    case 3: return 180;
    case 4: return 270;
    default: return 0;
  }
}

void Zero(LMLX_RETURNTYPE* record) { *record = LMLX_RETURNTYPE{0, nullptr, 0, 0, 0, 0, nullptr}; }

int32_t MakeReturnInfo(void* working, int32_t result, const SEGMENTATION::_SETTINGS& settings,
                       const SEGMENTATION::_LXRESULT& lx, const LMLX_INPUTINFO* request, LMLX_RETURNTYPE* record,
                       uint8_t preRotated) {
  Zero(record);
  if (result < 1 || result > 4) return result;
  record->pDib = GetResultImage(working, static_cast<uint32_t>(result));
  if (!record->pDib) return ocrkit_codes::kNoMemory;
  BITMAPINFOHEADER h;
  std::memcpy(&h, record->pDib, sizeof h);
  record->nWidth = h.biWidth;
  record->nHeight = h.biHeight;
  record->pList = ocrpool::FailNext() ? nullptr : new (std::nothrow) COCRCharList(10);
  if (!record->pList) return ocrkit_codes::kNoMemory;
  SEGMENTATION::_SETTINGS converted = settings;
  converted.byDirection = lx.byOrientClass;
  if (!SetNewLumentaContent(lx, record->pList, static_cast<uint16_t>(h.biWidth), static_cast<uint16_t>(h.biHeight),
                            1, static_cast<uint8_t>(request->dwFlags), 0, converted, request))
    return ocrkit_codes::kNoMemory;
  record->dwType = ResultType(result, preRotated);
  return 0;
}

}  // namespace

void InitBlockInfo(SEGMENTATION::_SETTINGS* settings, const LMLX_INPUTINFO* request) {
  switch (request->dwRotation) {
    case 1027: settings->wRotation = 2; break;
    case 1028: settings->wRotation = 3; break;
    case 1029: settings->wRotation = 4; break;
    default: settings->wRotation = 1; break;
  }
  // A direction code other than the three counts as not fixed.
  settings->byDirection = request->dwDirection == kDirectionHorizontal ? 16
                          : request->dwDirection == kDirectionVertical ? 32
                                                                       : 0;
  settings->byReserved = 0;
  settings->wFlags = 0;
  settings->wReserved2 = 0;
  const uint32_t language = request->dwLanguage;
  settings->wExtra = language == 104 || language == 105 || language == 109 ? 1 : 0;
  uint16_t set = CharSetOf(language, request->dwFlags);
  if (request->dwFlags & 2) set |= 0x40;
  if (request->dwFlags & 4) set |= 0x80;
  settings->wCharSet = set;
  settings->wAltForm = language == 101 || language == 103 || language == 105 || language == 107 ? 1 : 0;
}

void* DIB2DIBN(void* dib, const LMLX_INPUTINFO* request, uint8_t* preRotated) {
  *preRotated = 0;
  BITMAPINFOHEADER h;
  if (!CheckDibHeader(dib, &h)) return nullptr;
  // The caller's size field is rewritten from the shape, as the recognizers
  // have always done.
  const uint32_t size = RowSize(h.biBitCount, static_cast<uint32_t>(h.biWidth)) * static_cast<uint32_t>(h.biHeight);
  std::memcpy(static_cast<uint8_t*>(dib) + 20, &size, 4);
  void* copy = nullptr;
  if (!DibCopyBitmapRect(&copy, dib, nullptr)) return nullptr;
  if (request->dwDirection != kDirectionHorizontal && h.biHeight > h.biWidth) {
    DibRotate(&copy, 270);
    *preRotated = 1;
  }
  return copy;
}

void* GetResultImage(const void* dib, uint32_t type) {
  void* copy = nullptr;
  if (!DibCopyBitmapRect(&copy, dib, nullptr)) return nullptr;
  const int16_t angle = AngleOfType(type);
  if (angle && !DibRotate(&copy, angle)) {
    std::free(copy);
    return nullptr;
  }
  return copy;
}

uint32_t ResultType(int32_t r, uint8_t preRotated) {
  if (r < 1 || r > 4) return 0;
  // The working image was the caller's turned as type 4; the result image
  // is the working image turned as type r, so the caller's turned by both.
  return preRotated ? static_cast<uint32_t>((r + 2) % 4 + 1) : static_cast<uint32_t>(r);
}

int32_t LMLX_DelResult(LMLX_RETURNTYPE* result) {
  if (!result) return -1;
  std::free(result->pDib);
  if (result->pList) {
    ClearObject(result->pList);
    delete result->pList;
  }
  Zero(result);
  return 0;
}

int32_t LMLX_CopyResult(LMLX_RETURNTYPE* to, const LMLX_RETURNTYPE* from) {
  if (to) Zero(to);
  if (!to || !from) return 0;
  to->dwType = from->dwType;
  to->dwReserved1 = from->dwReserved1;
  to->dwReserved2 = from->dwReserved2;
  to->nWidth = from->nWidth;
  to->nHeight = from->nHeight;
  if (from->pDib && !DibCopyBitmapRect(&to->pDib, from->pDib, nullptr)) {
    LMLX_DelResult(to);
    return 0;
  }
  if (from->pList) {
    to->pList = new (std::nothrow) COCRCharList(10);
    if (!to->pList) {
      LMLX_DelResult(to);
      return 0;
    }
    for (auto* node = from->pList->GetHead(); node; node = node->pNext) {
      COCRChar* c = node->data ? node->data->clone() : nullptr;
      if (!c || !to->pList->AddTail(c)) {
        delete c;
        LMLX_DelResult(to);
        return 0;
      }
    }
  }
  return 1;
}

}  // namespace ocrkit

using namespace ocrkit;

extern "C" int32_t LMLX_DoRecognize(LMLX_INPUTINFO* request, LMLX_RETURNTYPE* result) {
  if (!request || !request->pDib) return ocrkit_codes::kNoImage;
  if (request->dwFlags == 0) return ocrkit_codes::kNoFlags;
  // The image comes without its length: its header is checked before any
  // byte past it is read, and a refused one leaves everything untouched.
  if (!result || !CheckDibHeader(request->pDib, nullptr)) return ocrkit_codes::kBadHeader;

  SProgressInfo progress{0, nullptr, nullptr, 0, 99, nullptr, nullptr};
  int32_t code = kRunning;
  SEGMENTATION::_SETTINGS settings{};
  InitBlockInfo(&settings, request);
  uint8_t preRotated = 0;
  void* working = DIB2DIBN(request->pDib, request, &preRotated);
  InitSegment();
  _BITMAPPTR bin{nullptr, nullptr, nullptr};
  SEGMENTATION::_LXRESULT lx{};
  const int32_t run = working ? Lumenta_Prog(&working, &bin, &settings, &lx, bHand, 0, &progress) : 0;
  if (run == 0) {
    // No copy could be made: no binary image, no blocks, nothing to convert.
    Zero(result);
    code = ocrkit_codes::kNoMemory;
  } else {
    settings.byDirection = lx.byOrientClass;
    std::free(const_cast<uint8_t*>(bin.header));
    code = MakeReturnInfo(working, run, settings, lx, request, result, preRotated);
  }
  std::free(working);
  NewLumentaFreeResult(&lx);
  CloseSegment();
  if (code != 0) LMLX_DelResult(result);
  return code;
}

extern "C" int32_t LMLX_FreeResult(LMLX_RETURNTYPE* result) { return LMLX_DelResult(result); }

extern "C" int32_t LMLX_SetPenVersion_Hand(int32_t penVersion, int32_t hand) {
  iPenVersion = penVersion;
  bHand = static_cast<uint8_t>(hand);
  return SetPenVersion(penVersion, bHand);
}

extern "C" int32_t LMLX_Binarize(void* dib, void** out) {
  if (!out) return -1;
  *out = nullptr;
  if (!CheckDibHeader(dib, nullptr)) return -1;
  return BinarizeImage(dib, out) == 1 ? 0 : -1;
}

extern "C" int32_t LMLX_ConvertDIBFromImageFileEx(const char* path, int32_t* count, void*** dibs) {
  return DibListFromImageFile(path, count, dibs);
}

extern "C" int32_t LMLX_DestroyDIBs(int32_t* count, void*** dibs) { return DibListDestroy(count, dibs); }

extern "C" int32_t LMLX_CopyDIB(void** out, void* dib, tagRECT* rect) { return DibCopyBitmapRect(out, dib, rect); }
