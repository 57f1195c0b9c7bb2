#pragma once

// The stage after the stitcher: a rotation estimator that receives each new
// batch of fragments while the pass runs and the whole block at its end.
// The settings choose the text-row tracker (deskew for Asian characters) or
// the chunk estimator.

#include "pen/linecapture/capture_types.h"
#include "pen/linecapture/rle_fragment.h"

#include <memory>

struct SEstimatorStage {
  _ScanError (*startScan)(ScanSettings* settings, uint32_t direction);
  // first: offset of the batch's first fragment; across, along: the stitch
  // totals before the batch.
  _ScanError (*newRleFragment)(const CFragmentBlock& block, uint32_t first, int32_t across, int32_t along);
  _ScanError (*emptyImage)();
  // Takes the block; last: offset of the final batch's first fragment.
  _ScanError (*endScan)(OcrImage* image, std::unique_ptr<CFragmentBlock> block, uint32_t first, uint32_t last,
                        int32_t across, int32_t along);
};

const SEstimatorStage& LineCapture_SelectEstimator(bool deskewForAsianCharacters);

// Replaces the estimator of every pass (tools that look at the stitched strip,
// tests); null restores the settings' choice.
void LineCapture_SetEstimatorOverride(const SEstimatorStage* stage);
