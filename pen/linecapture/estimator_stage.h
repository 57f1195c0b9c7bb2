#pragma once

// The stage after the stitcher: a rotation estimator that receives each new
// batch of fragments while the pass runs and the whole block at its end.
// The settings choose the text-row tracker (deskew for Asian characters) or
// the chunk estimator.

#include "pen/linecapture/capture_types.h"
#include "pen/linecapture/rle_fragment.h"

#include <memory>

class IEstimatorStage {
 public:
  virtual ~IEstimatorStage() = default;
  virtual _ScanError StartScan(ScanSettings* settings, uint32_t direction) = 0;
  // first: offset of the batch's first fragment; across, along: the stitch
  // totals before the batch.
  virtual _ScanError NewRleFragment(const CFragmentBlock& block, uint32_t first, int32_t across, int32_t along) = 0;
  virtual _ScanError EmptyImage() = 0;
  // Takes the block; last: offset of the final batch's first fragment.
  virtual _ScanError EndScan(OcrImage* image, std::unique_ptr<CFragmentBlock> block, uint32_t first, uint32_t last,
                             int32_t across, int32_t along) = 0;
};

// The estimators of one pipeline and the choice between them for each pass.
class CEstimatorChoice {
 public:
  CEstimatorChoice();
  ~CEstimatorChoice();
  CEstimatorChoice(const CEstimatorChoice&) = delete;
  CEstimatorChoice& operator=(const CEstimatorChoice&) = delete;

  IEstimatorStage& Select(bool deskewForAsianCharacters);
  // Replaces the estimator of every pass (tools that look at the stitched
  // strip, tests); null restores the settings' choice.
  void SetOverride(IEstimatorStage* stage) { override_ = stage; }

 private:
  std::unique_ptr<IEstimatorStage> chunks_;
  std::unique_ptr<IEstimatorStage> tracker_;
  IEstimatorStage* override_ = nullptr;
};
