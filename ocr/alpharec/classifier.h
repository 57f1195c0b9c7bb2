#pragma once

// The template classifier: features projected onto 64 dimensions and
// compared with the stored templates of each candidate class (L1 distance).

#include "ocr/shared/alpharec_records.h"

#include <cstdint>
#include <vector>

inline constexpr int32_t kTransDim = 64;

// Model tables of one template set, as a build links them in.
struct SAlphaModel {
  int32_t classCount;
  int32_t featureCount;
  const int16_t* transMatrix;      // transDim rows of featureCount coefficients
  const int32_t* quanMean;         // transDim values
  const int16_t* featureQuanReal;  // 256 increasing values; template byte q stands for entry q
  const uint8_t* const* templates; // per class, its templates of transDim bytes each
  const uint8_t* templateCount;    // per class
};

// The templates of a model expanded through the de-quantisation table once,
// so that the matcher's inner loop is plain arithmetic.
class CTemplateSet {
 public:
  explicit CTemplateSet(const SAlphaModel& model);
  const SAlphaModel& Model() const { return model_; }
  const int16_t* Templates(int32_t cls) const { return values_.data() + offset_[static_cast<size_t>(cls)]; }
  int32_t Count(int32_t cls) const { return model_.templateCount[cls]; }
  // Templates are numbered through all classes; First is the number of a
  // class's first template.
  int32_t First(int32_t cls) const { return static_cast<int32_t>(offset_[static_cast<size_t>(cls)] / kTransDim); }
  // All templates, one after the other, followed by kPadTemplates of zeros
  // so that a matcher may read whole groups past the last.
  static constexpr int32_t kPadTemplates = 16;
  int32_t Total() const { return static_cast<int32_t>(values_.size() / kTransDim) - kPadTemplates; }
  const int16_t* Values() const { return values_.data(); }
  // Whether every template value lies within +-16383.
  bool Narrow() const { return narrow_; }
  // The transform matrix by pairs of features: for each pair, the 64 rows'
  // two coefficients side by side (the second 0 past the last feature), so
  // that the transform can take a pair of features into all 64 rows at
  // once. Empty when the model's shape does not allow it.
  const std::vector<int16_t>& Pairs() const { return pairs_; }

 private:
  const SAlphaModel& model_;
  std::vector<int16_t> values_;
  std::vector<size_t> offset_;
  std::vector<int16_t> pairs_;
  bool narrow_ = false;
};

_PCCR_CLASSIFIER* NewClassifier(int32_t classCount, int32_t featureCount, int32_t transDim, int32_t capacity,
                                uint8_t shift);
void DeleteClassifier(_PCCR_CLASSIFIER* classifier);

// Whether the template matcher may use 512-bit registers where the
// processor has them (by default it does); the distances are the same
// either way, and tests turn it off to check the 256-bit path on such
// processors too. Returns the previous setting.
bool AllowWideMatcher(bool allow);

// Newly allocated (malloc) vector of transDim values, or null.
int16_t* FeatureTransform_grr(const _PCCR_CLASSIFIER* classifier, const SAlphaModel& model, const uint8_t* features,
                              int32_t flag);
// Fills the classifier's candidates from the given classes; their number
// (0 to the capacity) or -1 when the transform cannot be allocated.
int32_t MatchCBDist_grr(_PCCR_CLASSIFIER* classifier, const CTemplateSet& set, const uint8_t* features,
                        const uint16_t* classes, int32_t classCount, int32_t flag);
// Matches every class of the classifier and keeps the undivided distances.
int32_t MatchCBDist_grr(_PCCR_CLASSIFIER* classifier, const CTemplateSet& set, const uint8_t* features, int32_t flag);
// Ranks classes by the full distance of a transformed vector into out (the
// classifier's capacity); beyond 80 classes only the 40 nearest by the first
// 32 dimensions are ranked. Their number, or -1 when the short list cannot
// be allocated.
int32_t FineClassify_grr(const _PCCR_CLASSIFIER* classifier, const CTemplateSet& set, const int16_t* vector,
                         const uint16_t* classes, int32_t classCount, _PCCR_DM_CANDIDATE* out, int32_t flag);
void PccrInsertCandidateDist_grr(int32_t& length, _PCCR_DM_CANDIDATE* list, uint16_t cls, uint32_t distance,
                                 int32_t capacity);
// The minimum L1 distance of a transformed vector to a run of templates.
uint32_t DistanceToCategory_grr(const int16_t* vector, const int16_t* templates, int32_t count, int32_t dims);

// Look-alike lists from groups of classes: each member lists the others of
// its group, in group order (at most ten).
void GetExtremeSimilarChars_grr(uint16_t (*lists)[10], uint8_t* counts, int32_t classCount,
                                const uint16_t* members, const uint8_t* groupSizes, int32_t groupCount);
