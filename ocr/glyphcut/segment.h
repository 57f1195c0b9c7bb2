#pragma once

// The segmentation of one line image: the segmenter base, the segmenters
// the modes run, and the driver CCharSegment that picks them.

#include "ocr/shared/ocrkit_records.h"
#include "ocr/shared/pixeltools_records.h"

#include <cstdint>
#include <memory>

namespace glyphcut {

using pixeltools::_BLIST;
using pixeltools::_BNODE;
using pixeltools::_MYRECT;

// A borrowed view of the caller's 1-bit line image (the fields of the image
// tools' bitmap class, without its table of virtual operations, which that
// library keeps to itself).
struct SLineBitmap {
  explicit SLineBitmap(const _BITMAPPTR& image)
      : pHeader(reinterpret_cast<const pixeltools::BITMAPINFOHEADER*>(image.header)),
        pPalette(image.palette),
        pBits(image.bits) {}
  const pixeltools::BITMAPINFOHEADER* pHeader;
  const uint8_t* pPalette;
  uint8_t* pBits;
};

// What every segmenter gets from the driver.
class CCharSegBase {
 public:
  explicit CCharSegBase(SLineBitmap* bitmap);
  virtual ~CCharSegBase() = default;
  CCharSegBase(const CCharSegBase&) = delete;
  CCharSegBase& operator=(const CCharSegBase&) = delete;
  virtual int32_t CharSegmentation(_BLIST& blocks, uint8_t& orientation) = 0;

  SLineBitmap* bitmap;
  int32_t width = 0;
  int32_t rowBytes = 0;
  int32_t height = 0;
  int32_t bitCount = 0;
  _MYRECT firstLine{};
  int32_t avgWidth = 0;
  int32_t avgHeight = 0;
  SEGMENTATION::_SETTINGS* settings = nullptr;
  int32_t layoutCode = 0;
  uint16_t charSetHigh = 0;
  SProgressInfo* progress = nullptr;
  uint8_t reportProgress = 0;
  uint8_t reportCharacters = 0;
  int32_t step = 9;
  void* engDetect = nullptr;
};

// The segmenter of mode 1: keeps grouping's characters as they are.
class CChiCharSeg : public CCharSegBase {
 public:
  using CCharSegBase::CCharSegBase;
  int32_t CharSegmentation(_BLIST& blocks, uint8_t& orientation) override;
};

enum class ESegmenter { kChinese, kMixed, kLatin, kSplitter };
// The readable name of a segmenter, for refusals and traces.
const char* SegmenterName(ESegmenter kind);

// The segmenters and merges that live beside the driver. The shipped library
// gets them from segmenters.cpp; a test build puts spies in their place.
std::unique_ptr<CCharSegBase> MakeSegmenter(ESegmenter kind, SLineBitmap* bitmap);
// Merges the Latin reading of latin's first line into main's first line;
// false when the merge is not available.
bool MergeReadings(_BLIST& main, _BLIST& latin, bool vertical);

class CCharSegment {
 public:
  explicit CCharSegment(SLineBitmap* bitmap) : bitmap(bitmap) {}
  virtual ~CCharSegment() = default;
  CCharSegment(const CCharSegment&) = delete;
  CCharSegment& operator=(const CCharSegment&) = delete;

  // Runs the mode over blocks (0 means 6); orientation holds the layout
  // code on the way in and the orientation 0 to 3 on the way out. 1, or 0
  // when a temporary list cannot be built or the mode needs an entry or a
  // segmenter that is not there (the list is then unchanged).
  int32_t DoCharSegment(_BLIST& blocks, uint8_t& orientation, int mode);

  SLineBitmap* bitmap;
  SEGMENTATION::_SETTINGS* settings = nullptr;
  SProgressInfo* progress = nullptr;
  int32_t layoutCode = 0;
  uint16_t charSetHigh = 0;

 private:
  std::unique_ptr<CCharSegBase> Make(ESegmenter kind, bool full);

  _MYRECT firstLine_{};
  int32_t avgWidth_ = 0, avgHeight_ = 0;
  int32_t step_ = 9;
};

}  // namespace glyphcut
