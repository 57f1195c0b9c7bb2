#pragma once

// Stitcher: lays the frames over one another into one strip in which every
// pixel is the average of the frames that saw it (4-bit gray), and writes the
// parts that no later frame will cover as RleFragment records into one block
// that goes, batch by batch and whole at the end, to the rotation estimator.

#include "pen/linecapture/capture_types.h"

#include <cstdint>
#include <memory>

class CEstimatorChoice;

// Write positions past this many bytes make the stitcher ignore further frames.
inline constexpr uint32_t kStitchBlockLimit = 299999;

class CStitchStage {
 public:
  // The estimator of each pass is chosen from estimators when it starts.
  explicit CStitchStage(CEstimatorChoice* estimators);
  ~CStitchStage();
  CStitchStage(const CStitchStage&) = delete;
  CStitchStage& operator=(const CStitchStage&) = delete;

  _ScanError StartScan(ScanSettings* settings, uint32_t direction);
  // Takes the frame (mirrored nibble order) at its absolute position.
  _ScanError NewImage(CFramePixels pixels, int32_t x, int32_t y);
  _ScanError EmptyImage();
  _ScanError EndScan(OcrImage* image);

  struct SState;

 private:
  CEstimatorChoice* estimators_;
  std::unique_ptr<SState> st_;
};

// Size of the fragment block for a frame size: the limit plus room for the
// fragments of the last accepted frame and of the final flush.
size_t Stitch_BlockSize(uint32_t width, uint32_t height);
