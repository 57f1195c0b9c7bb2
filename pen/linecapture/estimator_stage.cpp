#include "pen/linecapture/estimator_stage.h"

namespace {

// Until the rotation estimators join the pipeline, a pass ends after the
// stitcher: the result record gets the pass's direction and empty-frame
// flags, and no pixels.
struct SPendingEstimator {
  uint32_t direction = 0;
  bool anyBatch = false;
  bool emptyBefore = false;
  bool emptyAfter = false;
};
SPendingEstimator gPending;

_ScanError PendingStart(ScanSettings*, uint32_t direction) {
  gPending = SPendingEstimator{};
  gPending.direction = direction;
  return kScanOk;
}

_ScanError PendingNewRleFragment(const CFragmentBlock&, uint32_t, int32_t, int32_t) {
  gPending.anyBatch = true;
  return kScanOk;
}

_ScanError PendingEmptyImage() {
  (gPending.anyBatch ? gPending.emptyAfter : gPending.emptyBefore) = true;
  return kScanOk;
}

_ScanError PendingEnd(OcrImage* image, std::unique_ptr<CFragmentBlock>, uint32_t, uint32_t, int32_t, int32_t) {
  image->emptyBefore = gPending.emptyBefore;
  image->emptyAfter = gPending.emptyAfter;
  image->scanDirection = gPending.direction;
  image->pixels.clear();
  return kScanOk;
}

const SEstimatorStage kPendingEstimator = {PendingStart, PendingNewRleFragment, PendingEmptyImage, PendingEnd};
const SEstimatorStage* gOverride = nullptr;

}  // namespace

const SEstimatorStage& LineCapture_SelectEstimator(bool) {
  return gOverride ? *gOverride : kPendingEstimator;
}

void LineCapture_SetEstimatorOverride(const SEstimatorStage* stage) { gOverride = stage; }
