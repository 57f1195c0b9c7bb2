#include "pen/linecapture/estimator_stage.h"

namespace {

// Until the rotation estimators join the pipeline, a pass ends after the
// stitcher: the result record gets the pass's direction and empty-frame
// flags, and no pixels.
class CPendingEstimator : public IEstimatorStage {
 public:
  _ScanError StartScan(ScanSettings*, uint32_t direction) override {
    *this = CPendingEstimator{};
    direction_ = direction;
    return kScanOk;
  }
  _ScanError NewRleFragment(const CFragmentBlock&, uint32_t, int32_t, int32_t) override {
    anyBatch_ = true;
    return kScanOk;
  }
  _ScanError EmptyImage() override {
    (anyBatch_ ? emptyAfter_ : emptyBefore_) = true;
    return kScanOk;
  }
  _ScanError EndScan(OcrImage* image, std::unique_ptr<CFragmentBlock>, uint32_t, uint32_t, int32_t,
                     int32_t) override {
    image->emptyBefore = emptyBefore_;
    image->emptyAfter = emptyAfter_;
    image->scanDirection = direction_;
    image->pixels.clear();
    return kScanOk;
  }

 private:
  uint32_t direction_ = 0;
  bool anyBatch_ = false;
  bool emptyBefore_ = false;
  bool emptyAfter_ = false;
};

}  // namespace

CEstimatorChoice::CEstimatorChoice()
    : chunks_(std::make_unique<CPendingEstimator>()), tracker_(std::make_unique<CPendingEstimator>()) {}

CEstimatorChoice::~CEstimatorChoice() = default;

IEstimatorStage& CEstimatorChoice::Select(bool deskewForAsianCharacters) {
  if (override_) return *override_;
  return deskewForAsianCharacters ? *tracker_ : *chunks_;
}
