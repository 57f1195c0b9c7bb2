#pragma once

// Direction filter: holds the matcher's last five key frames back and passes
// a frame on only where the motion around it is steady; decides the scan
// direction and starts the stitcher with it.

#include "pen/linecapture/capture_types.h"

#include <cstdint>
#include <memory>

class CStitchStage;

class CDirFilterStage {
 public:
  explicit CDirFilterStage(CStitchStage* next);
  ~CDirFilterStage();
  CDirFilterStage(const CDirFilterStage&) = delete;
  CDirFilterStage& operator=(const CDirFilterStage&) = delete;

  _ScanError StartScan(ScanSettings* settings);
  // Takes the frame (mirrored nibble order) at its absolute position.
  _ScanError NewImage(CFramePixels pixels, int32_t x, int32_t y);
  _ScanError EmptyImage();
  _ScanError EndScan(OcrImage* image);

  struct SState;

 private:
  std::unique_ptr<SState> st_;
};

// Steadiness of five steps: (5 sum sx^2 - (sum sx)^2) x (5 sum sy^2 - (sum sy)^2);
// the motion is steady at 30000 or less.
int64_t DirectionFilter_Variance(const int32_t sx[5], const int32_t sy[5]);
