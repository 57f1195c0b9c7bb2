#pragma once

// First capture stage: decodes each frame's run-length code into a nibble
// image, removes printed raster dots with a 5 x 5 filter when the page has
// them, and holds the first ten frames back until it knows whether to.

#include "pen/linecapture/capture_types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Payload bytes a frame is decoded from at most.
inline constexpr size_t kMaxDecodedPayload = 1028;

class CMatcherStage;

class CPreprocessStage {
 public:
  explicit CPreprocessStage(CMatcherStage* next);
  ~CPreprocessStage();
  CPreprocessStage(const CPreprocessStage&) = delete;
  CPreprocessStage& operator=(const CPreprocessStage&) = delete;

  _ScanError StartScan(ScanSettings* settings);
  // Takes the payload; startsWhite is bit 0 of the frame's flag word.
  _ScanError NewImage(std::vector<uint8_t> payload, bool startsWhite, uint32_t stamp);
  _ScanError EmptyImage();
  _ScanError EndScan(OcrImage* image);

  struct SState;

 private:
  std::unique_ptr<SState> st_;
};

// Decodes a frame of width x height (width a multiple of 8); rows gets the
// number of whole rows decoded. Null when the width is 0 or memory runs out.
CFramePixels Preprocess_RLEUnpackNibbles(const uint8_t* payload, size_t size, bool startsWhite, uint32_t width,
                                         uint32_t height, uint32_t* rows);
// Filtered copy of a frame; returns the number of pixels changed, -1 when
// memory runs out.
int32_t Preprocess_RasterFilter_5_5_nibbles(const uint32_t* frame, uint32_t width, uint32_t height,
                                            CFramePixels* filtered);
