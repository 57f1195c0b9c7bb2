#include "ocr/alpharec/classifier.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

CTemplateSet::CTemplateSet(const SAlphaModel& model) : model_(model) {
  offset_.resize(static_cast<size_t>(model.classCount));
  size_t total = 0;
  for (int32_t c = 0; c < model.classCount; ++c) {
    offset_[static_cast<size_t>(c)] = total;
    total += static_cast<size_t>(model.templateCount[c]) * kTransDim;
  }
  values_.resize(total);
  for (int32_t c = 0; c < model.classCount; ++c) {
    const uint8_t* t = model.templates[c];
    int16_t* out = values_.data() + offset_[static_cast<size_t>(c)];
    for (size_t k = 0; k < static_cast<size_t>(model.templateCount[c]) * kTransDim; ++k) {
      out[k] = model.featureQuanReal[t[k]];
    }
  }
}

_PCCR_CLASSIFIER* NewClassifier(int32_t classCount, int32_t featureCount, int32_t transDim, int32_t capacity,
                                uint8_t shift) {
  auto* c = static_cast<_PCCR_CLASSIFIER*>(std::calloc(1, sizeof(_PCCR_CLASSIFIER)));
  if (c == nullptr) return nullptr;
  c->candidates = static_cast<_PCCR_DM_CANDIDATE*>(std::calloc(static_cast<size_t>(capacity), sizeof(_PCCR_DM_CANDIDATE)));
  if (c->candidates == nullptr) {
    std::free(c);
    return nullptr;
  }
  c->classCount = classCount;
  c->featureCount = featureCount;
  c->transDim = transDim;
  c->capacity = capacity;
  c->shift = shift;
  c->found = 0;
  return c;
}

void DeleteClassifier(_PCCR_CLASSIFIER* classifier) {
  if (classifier == nullptr) return;
  std::free(classifier->candidates);
  std::free(classifier);
}

int16_t* FeatureTransform_grr(const _PCCR_CLASSIFIER* classifier, const SAlphaModel& model, const uint8_t* features,
                              int32_t /*flag*/) {
  const int32_t dims = classifier->transDim;
  const int32_t n = classifier->featureCount;
  auto* y = static_cast<int16_t*>(std::malloc(static_cast<size_t>(dims) * sizeof(int16_t)));
  if (y == nullptr) return nullptr;
  for (int32_t i = 0; i < dims; ++i) {
    const int16_t* row = model.transMatrix + static_cast<size_t>(i) * static_cast<size_t>(n);
    // The trainer bounds every row so that this 32-bit sum cannot overflow.
    int32_t a = 0;
    for (int32_t j = 0; j < n; ++j) a += row[j] * static_cast<int32_t>(features[j]);
    const int32_t v = (a >> classifier->shift) - model.quanMean[i];
    y[i] = static_cast<int16_t>(std::clamp(v, -32767, 32767));
  }
  return y;
}

uint32_t DistanceToCategory_grr(const int16_t* vector, const int16_t* templates, int32_t count, int32_t dims) {
  uint32_t best = UINT32_MAX;
  for (int32_t t = 0; t < count; ++t) {
    const int16_t* tp = templates + static_cast<size_t>(t) * static_cast<size_t>(dims);
    int32_t d = 0;
    for (int32_t k = 0; k < dims; ++k) d += std::abs(static_cast<int32_t>(vector[k]) - tp[k]);
    best = std::min(best, static_cast<uint32_t>(d));
  }
  return best;
}

void PccrInsertCandidateDist_grr(int32_t& length, _PCCR_DM_CANDIDATE* list, uint16_t cls, uint32_t distance,
                                 int32_t capacity) {
  if (length > 0 && distance < list[length - 1].distance) {
    int32_t at = 0;
    while (list[at].distance <= distance) ++at;
    if (length < capacity) ++length;
    for (int32_t k = length - 1; k > at; --k) list[k] = list[k - 1];
    list[at] = _PCCR_DM_CANDIDATE{cls, distance};
  } else if (length < capacity) {
    list[length++] = _PCCR_DM_CANDIDATE{cls, distance};
  }
}

int32_t MatchCBDist_grr(_PCCR_CLASSIFIER* classifier, const CTemplateSet& set, const uint8_t* features,
                        const uint16_t* classes, int32_t classCount, int32_t flag) {
  int16_t* y = FeatureTransform_grr(classifier, set.Model(), features, flag);
  if (y == nullptr) return -1;
  int32_t length = 0;
  for (int32_t i = 0; i < classCount; ++i) {
    const uint16_t c = classes[i];
    if (c >= set.Model().classCount) continue;
    const uint32_t d = DistanceToCategory_grr(y, set.Templates(c), set.Count(c), kTransDim);
    PccrInsertCandidateDist_grr(length, classifier->candidates, c, d >> 6, classifier->capacity);
  }
  classifier->found = static_cast<uint8_t>(length);
  std::free(y);
  return length;
}

void GetExtremeSimilarChars_grr(uint16_t (*lists)[10], uint8_t* counts, int32_t classCount,
                                const uint16_t* members, const uint8_t* groupSizes, int32_t groupCount) {
  std::memset(counts, 0, static_cast<size_t>(classCount));
  size_t start = 0;
  for (int32_t g = 0; g < groupCount; ++g) {
    const size_t size = groupSizes[g];
    for (size_t m = 0; m < size; ++m) {
      const uint16_t cls = members[start + m];
      if (cls >= classCount) continue;
      uint8_t n = 0;
      for (size_t o = 0; o < size && n < 10; ++o) {
        if (o != m) lists[cls][n++] = members[start + o];
      }
      counts[cls] = n;
    }
    start += size;
  }
}
