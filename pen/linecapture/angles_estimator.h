#pragma once

// Skew estimation by tracking a text row (the estimator for Asian text):
// over a sliding window of the latest stitcher batches the strip is
// projected across the direction of travel. The middle row of the first
// window's newest stretch starts the track; from there the track moves with
// the rows' pattern, by the shift that best lines up the ink density profile
// of each new stretch with that of the stretch before it. The row's positions become a smooth curve over
// the pass, walked in unit steps into the rotation table.

#include "pen/linecapture/estimator_stage.h"
#include "pen/linecapture/rotation_table.h"

#include <array>
#include <cstdint>
#include <vector>

inline constexpr int32_t kMaxRows = 10;
inline constexpr uint32_t kMaxTrackPoints = 999;
inline constexpr uint32_t kRingPositions = 50;
inline constexpr int32_t kFilterTaps = 164;

struct SRowList {
  int32_t count = 0;
  std::array<int32_t, kMaxRows> starts{};
  std::array<int32_t, kMaxRows> ends{};
  std::array<int32_t, kMaxRows> middles{};
};

struct STrackPoint {
  int64_t across = 0;  // 16.16
  int32_t along = 0;
};

// Rows of a profile: a row starts at a zero bin followed by a non-zero one
// (at 0 when the profile starts with ink) and ends at its last non-zero bin.
SRowList Angles_FindRowsInProjection(const int32_t* bins);
// The row whose middle is nearest the midpoint of the rows' span.
int32_t Angles_MiddleRow(const SRowList& rows);
// Ink per pixel seen (0 paper .. 1 black) of each bin; -1 where the sensor
// saw the bin less than half as often as the best-seen one, so that the
// pen's edges, which stay put while the text drifts, make no pattern.
std::vector<double> Angles_InkDensity(const int32_t* ink, const int32_t* seen);
// The shift (bins, between bins where the agreement peaks between two) by
// which current best repeats reference, within +-largest, by correlation
// over the bins both saw; false when the profiles do not agree at any shift.
bool Angles_ProfileShift(const std::vector<double>& reference, const std::vector<double>& current, int32_t largest,
                         double* shift);
// Which row of the longer list (k + 1 middles) is the extra one, or -1 (no
// step of the pipeline uses it).
int32_t Angles_FindRemoveRow(const int32_t* longer, const int32_t* shorter, int32_t k);
// With 3 or more points the track must move one way along the pass (the way
// of points 1 and 2, strictly): from the first point that does not, the rest
// is dropped. Returns the number of points kept.
size_t Angles_SanityCheck(std::vector<STrackPoint>* points);
// The smoothing kernel (164 taps, a sampled Gaussian).
const std::array<int32_t, kFilterTaps>& Angles_FilterKernel();
// Smooths the curve in place; values beyond the ends are reflected through
// the end values.
void Angles_Filter(std::vector<int64_t>* curve);
// Unit steps along the curve (one sample per along position, 16.16 across).
std::vector<RotationStep> Angles_CreateCosSin(const std::vector<int64_t>& curve, int32_t step);
// Each bin becomes the sum of itself and the three before it (no step of the
// pipeline uses it).
void Angles_FilterProjection(int32_t* bins);
// Bounding box (along, across, exclusive ends) of the fragments, optionally
// from the third one on (no step of the pipeline uses it).
bool AnglesChunkLimits(const std::vector<SDecodedFragment>& fragments, bool skipTwo, int32_t box[4]);

class CAnglesEstimator : public IEstimatorStage {
 public:
  _ScanError StartScan(ScanSettings* settings, uint32_t direction) override;
  _ScanError NewRleFragment(const CFragmentBlock& block, uint32_t first, int32_t across, int32_t along) override;
  _ScanError EmptyImage() override;
  _ScanError EndScan(OcrImage* image, std::unique_ptr<CFragmentBlock> block, uint32_t first, uint32_t last,
                     int32_t across, int32_t along) override;

  const std::vector<STrackPoint>& Track() const { return points_; }
  const std::vector<RotationStep>& Table() const { return table_; }

 private:
  void Link(const CFragmentBlock& block, int32_t across, int32_t along, bool first);
  void Analyse(const CFragmentBlock& block);

  ScanSettings* settings_ = nullptr;
  uint32_t direction_ = 0;
  bool running_ = false;
  bool emptyBefore_ = false;
  bool emptyAfter_ = false;
  bool started_ = false;
  bool haveFirst_ = false;
  uint32_t firstFragment_ = 0;
  int64_t scale2_ = 0;
  std::array<int32_t, 2 * kRingPositions> ring_{};  // across, along
  uint32_t ringSize_ = 0;
  uint32_t stored_ = 0;
  uint32_t writeAt_ = 0;
  // The window.
  bool linked_ = false;
  uint32_t windowStart_ = 0;
  int64_t dirAcross_ = 0;
  int64_t dirAlong_ = 0;
  int64_t centreAcross_ = 0;
  int64_t centreAlong_ = 0;
  // The track.
  std::vector<STrackPoint> points_;
  int32_t newestAlong_ = 0;        // the latest frame's position along
  std::vector<double> reference_;  // density profile of the last stretch with a point
  double referenceQ_ = 0;          // the followed row's bin in it, less the centre
  int64_t referenceAlong_ = 0;
  int64_t firstDirAcross_ = 0;
  int64_t firstDirAlong_ = 0;
  std::vector<RotationStep> table_;
};
