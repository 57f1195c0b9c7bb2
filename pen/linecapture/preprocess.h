#pragma once

// First capture stage: decodes each frame's run-length code into a nibble
// image, removes printed raster dots with a 5 x 5 filter when the page has
// them, and holds the first ten frames back until it knows whether to.
//
// Only the filter's changes inside the blocks of a frame that show a raster
// screen (Preprocess_IsRasterScreen) count towards the decision; filtered
// frames go out whole, so that every frame the matcher compares has been
// through the same filter. Counting every change took two neighbouring lines
// of ordinary print for a screen: the filter's changes along their stroke
// edges alone pass the 5 % and 4 % limits, and the filter then erodes every
// thin stroke of the scanned line.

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

// Side of the square blocks a frame is judged in (the last block of a row or
// column takes up a remainder shorter than half of it).
inline constexpr uint32_t kRasterBlock = 32;

// Whether a block of pixels (0 paper, 1 ink; stride values a row) shows a
// printed raster screen: a pattern that repeats itself along two shifts of 2
// to 10 pixels in different directions, so its autocorrelation has two
// isolated peaks out of line with each other, each standing clear of the
// shift halfway to it. Print repeats itself at most along the line (stems
// of "mmm"), and its stroke edges are no pattern at all.
bool Preprocess_IsRasterScreen(const uint8_t* pixels, uint32_t stride, uint32_t width, uint32_t height);

// The pixels the filter changed (filtered against frame) inside the blocks
// that show a raster screen.
uint32_t Preprocess_RasterChanges(const uint32_t* frame, const uint32_t* filtered, uint32_t width,
                                  uint32_t height);
