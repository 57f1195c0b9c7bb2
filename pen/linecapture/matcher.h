#pragma once

// Frame matcher: follows up to three hypotheses of the pen's motion (branches
// of key frames at least about 12 pixels apart), predicts where each next
// frame lies, confirms it by correlation and hands the key frames of the
// surviving branch, with absolute positions, to the direction filter.

#include "pen/linecapture/capture_types.h"

#include <cstdint>
#include <memory>

class CDirFilterStage;

// Sees every frame handed to the direction filter with its stamp and
// absolute position (tools and tests).
using MatcherHandOverObserver = void (*)(void* context, uint32_t stamp, int32_t x, int32_t y);

class CMatcherStage {
 public:
  explicit CMatcherStage(CDirFilterStage* next);
  ~CMatcherStage();
  CMatcherStage(const CMatcherStage&) = delete;
  CMatcherStage& operator=(const CMatcherStage&) = delete;

  _ScanError StartScan(ScanSettings* settings);
  // Takes the frame (natural nibble order).
  _ScanError NewImage(CFramePixels frame, uint32_t stamp);
  _ScanError EmptyImage();
  _ScanError EndScan(OcrImage* image);

  // Null to stop.
  void SetHandOverObserver(MatcherHandOverObserver observer, void* context);

  struct SState;

 private:
  std::unique_ptr<SState> st_;
};

// Reverses the 8 nibbles of every 32-bit word (may run in place).
void Matcher_MirrorImage(const uint32_t* source, uint32_t* destination, uint32_t width, uint32_t rows);
// Half resolution: the first row of each pair of rows, every second pixel,
// (width / 16) x 8 pixels a row.
void Matcher_Downsample(const uint32_t* frame, uint32_t width, uint32_t rows, uint32_t* destination);
