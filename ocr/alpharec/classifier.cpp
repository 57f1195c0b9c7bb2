#include "ocr/alpharec/classifier.h"
#include "ocr/alpharec/vector_clones.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Values within this magnitude differ by at most 32766, which 16-bit lanes
// hold exactly; the model's templates always are, a transformed vector
// nearly always.
constexpr int32_t kNarrow = 16383;

bool IsNarrow(const int16_t* values, size_t n) {
  for (size_t k = 0; k < n; ++k) {
    if (values[k] > kNarrow || values[k] < -kNarrow) return false;
  }
  return true;
}

// Takes the least of n distinct keys, each a distance above its position
// (the low 16 bits), `capacity` times into out; kNone marks no entry.
template <class Key>
int32_t TakeLeastKeys(Key* keys, const uint16_t* classes, int32_t n, int32_t capacity, _PCCR_DM_CANDIDATE* out) {
  constexpr Key kNone = std::numeric_limits<Key>::max();
  int32_t length = 0;
  for (; length < capacity; ++length) {
    Key least = kNone;
    for (int32_t i = 0; i < n; ++i) least = std::min(least, keys[i]);
    if (least == kNone) break;
    const int32_t at = static_cast<int32_t>(least & 0xFFFF);
    out[length] = _PCCR_DM_CANDIDATE{classes[at], static_cast<uint32_t>(least >> 16)};
    keys[at] = kNone;
  }
  return length;
}

// What inserting the n distances one after the other into an empty list of
// `capacity` (PccrInsertCandidateDist_grr) leaves: the `capacity` nearest,
// nearer first, those of equal distance in the order given. UINT32_MAX
// marks an entry that is not inserted. Each distance is made one key with
// its position below it, so that the keys are distinct and their order is
// the list's; the least key is taken `capacity` times, in loops without
// branches on the data (inserting each in turn mispredicts a branch for
// every entry that enters the list).
ALPHAREC_VECTOR_CLONES
int32_t SelectNearest(const uint32_t* distances, const uint16_t* classes, int32_t n, int32_t capacity,
                      _PCCR_DM_CANDIDATE* out) {
  constexpr int32_t kMax = 512;  // positions fit the key's low 16 bits
  if (n > kMax) {
    int32_t length = 0;
    for (int32_t i = 0; i < n; ++i) {
      if (distances[i] != UINT32_MAX) PccrInsertCandidateDist_grr(length, out, classes[i], distances[i], capacity);
    }
    return length;
  }
  // Distances below 0xFFFF (as every one of a model's classes is) make
  // 32-bit keys, twice as many to a register.
  bool small = true;
  for (int32_t i = 0; i < n; ++i) small &= distances[i] < 0xFFFF || distances[i] == UINT32_MAX;
  if (small) {
    uint32_t keys[kMax];
    for (int32_t i = 0; i < n; ++i) keys[i] = distances[i] == UINT32_MAX ? UINT32_MAX : distances[i] << 16 | i;
    return TakeLeastKeys(keys, classes, n, capacity, out);
  }
  uint64_t keys[kMax];
  for (int32_t i = 0; i < n; ++i) {
    keys[i] = distances[i] == UINT32_MAX ? UINT64_MAX : static_cast<uint64_t>(distances[i]) << 16 | i;
  }
  return TakeLeastKeys(keys, classes, n, capacity, out);
}

}  // namespace

CTemplateSet::CTemplateSet(const SAlphaModel& model) : model_(model) {
  offset_.resize(static_cast<size_t>(model.classCount));
  size_t total = 0;
  for (int32_t c = 0; c < model.classCount; ++c) {
    offset_[static_cast<size_t>(c)] = total;
    total += static_cast<size_t>(model.templateCount[c]) * kTransDim;
  }
  values_.assign(total + static_cast<size_t>(kPadTemplates) * kTransDim, 0);
  for (int32_t c = 0; c < model.classCount; ++c) {
    const uint8_t* t = model.templates[c];
    int16_t* out = values_.data() + offset_[static_cast<size_t>(c)];
    for (size_t k = 0; k < static_cast<size_t>(model.templateCount[c]) * kTransDim; ++k) {
      out[k] = model.featureQuanReal[t[k]];
    }
  }
  narrow_ = IsNarrow(values_.data(), values_.size());
  const int32_t n = model.featureCount;
  if (n > 0 && n <= 512 && model.transMatrix != nullptr) {
    const int32_t pairs = (n + 1) / 2;
    pairs_.assign(static_cast<size_t>(pairs) * kTransDim * 2, 0);
    for (int32_t p = 0; p < pairs; ++p) {
      for (int32_t i = 0; i < kTransDim; ++i) {
        const int16_t* row = model.transMatrix + static_cast<size_t>(i) * static_cast<size_t>(n);
        int16_t* out = pairs_.data() + (static_cast<size_t>(p) * kTransDim + static_cast<size_t>(i)) * 2;
        out[0] = row[2 * p];
        out[1] = 2 * p + 1 < n ? row[2 * p + 1] : 0;
      }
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

ALPHAREC_VECTOR_CLONES
int16_t* FeatureTransform_grr(const _PCCR_CLASSIFIER* classifier, const SAlphaModel& model, const uint8_t* features,
                              int32_t /*flag*/) {
  const int32_t dims = classifier->transDim;
  const int32_t n = classifier->featureCount;
  auto* y = static_cast<int16_t*>(std::malloc(static_cast<size_t>(dims) * sizeof(int16_t)));
  if (y == nullptr) return nullptr;
  // Features widened once, so that the products below are 16 x 16 bits.
  int16_t wide[512];
  if (n > 512) {
    std::free(y);
    return nullptr;
  }
  for (int32_t j = 0; j < n; ++j) wide[j] = features[j];
  for (int32_t i = 0; i < dims; ++i) {
    const int16_t* row = model.transMatrix + static_cast<size_t>(i) * static_cast<size_t>(n);
    // The trainer bounds every row so that this 32-bit sum cannot overflow.
    int32_t a = 0;
    for (int32_t j = 0; j < n; ++j) a += row[j] * wide[j];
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

namespace {

static_assert(kTransDim == 64);

#if defined(__x86_64__)
// Eight partial sums of |y - t| over 64 values, sixteen values per instruction.
__attribute__((target("avx2"), always_inline)) inline __m256i Sum64(__m256i y0, __m256i y1, __m256i y2, __m256i y3,
                                                                    __m256i ones, const int16_t* t) {
  const __m256i* tp = reinterpret_cast<const __m256i*>(t);
  __m256i sum = _mm256_madd_epi16(_mm256_abs_epi16(_mm256_sub_epi16(y0, _mm256_loadu_si256(tp))), ones);
  sum = _mm256_add_epi32(sum, _mm256_madd_epi16(_mm256_abs_epi16(_mm256_sub_epi16(y1, _mm256_loadu_si256(tp + 1))), ones));
  sum = _mm256_add_epi32(sum, _mm256_madd_epi16(_mm256_abs_epi16(_mm256_sub_epi16(y2, _mm256_loadu_si256(tp + 2))), ones));
  return _mm256_add_epi32(sum, _mm256_madd_epi16(_mm256_abs_epi16(_mm256_sub_epi16(y3, _mm256_loadu_si256(tp + 3))), ones));
}

// The totals of two templates' eight partial sums each, the smaller kept in
// the lanes of best.
__attribute__((target("avx2"), always_inline)) inline __m128i MinOfTwo(__m128i best, __m256i a, __m256i b) {
  const __m256i h = _mm256_hadd_epi32(a, b);  // a01 a23 b01 b23 | a45 a67 b45 b67
  __m128i s = _mm_add_epi32(_mm256_castsi256_si128(h), _mm256_extracti128_si256(h, 1));
  s = _mm_hadd_epi32(s, s);  // a b a b
  return _mm_min_epi32(best, s);
}

// The same for one template.
__attribute__((target("avx2"), always_inline)) inline __m128i MinOfOne(__m128i best, __m256i a) {
  __m128i s = _mm_add_epi32(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
  return _mm_min_epi32(best, s);
}

// The least of best's first two lanes; UINT32_MAX for no templates.
__attribute__((target("avx2"), always_inline)) inline uint32_t Least(__m128i best, int32_t count) {
  const int32_t lo = _mm_cvtsi128_si32(best), hi = _mm_extract_epi32(best, 1);
  return count > 0 ? static_cast<uint32_t>(std::min(lo, hi)) : UINT32_MAX;
}

// Minimum distance of y to a run of 64-value templates; two templates share
// the horizontal additions.
__attribute__((target("avx2"), always_inline)) inline uint32_t MinDistance64Avx2(__m256i y0, __m256i y1, __m256i y2,
                                                                                 __m256i y3, __m256i ones,
                                                                                 const int16_t* templates,
                                                                                 int32_t count) {
  __m128i best = _mm_set1_epi32(INT32_MAX);
  int32_t t = 0;
  for (; t + 2 <= count; t += 2) {
    best = MinOfTwo(best, Sum64(y0, y1, y2, y3, ones, templates + static_cast<size_t>(t) * 64),
                    Sum64(y0, y1, y2, y3, ones, templates + static_cast<size_t>(t + 1) * 64));
  }
  if (t < count) best = MinOfOne(best, Sum64(y0, y1, y2, y3, ones, templates + static_cast<size_t>(t) * 64));
  return Least(best, count);
}

// Sixteen partial sums of |y - t| over 64 values, folded to eight.
__attribute__((target("avx512f,avx512bw,avx2"), always_inline)) inline __m256i Sum64Avx512(__m512i y0, __m512i y1,
                                                                                          __m512i ones,
                                                                                          const int16_t* t) {
  const __m512i s =
      _mm512_add_epi32(_mm512_madd_epi16(_mm512_abs_epi16(_mm512_sub_epi16(y0, _mm512_loadu_si512(t))), ones),
                       _mm512_madd_epi16(_mm512_abs_epi16(_mm512_sub_epi16(y1, _mm512_loadu_si512(t + 32))), ones));
  // The zero-masked extracts: the plain ones start from an undefined value,
  // which GCC 12 reports as uninitialised.
  return _mm256_add_epi32(_mm512_maskz_extracti64x4_epi64(0xFF, s, 0), _mm512_maskz_extracti64x4_epi64(0xFF, s, 1));
}

// MinDistance64Avx2 with 512-bit registers: a template is two registers.
__attribute__((target("avx512f,avx512bw,avx2"), always_inline)) inline uint32_t MinDistance64Avx512(
    __m512i y0, __m512i y1, __m512i ones, const int16_t* templates, int32_t count) {
  __m128i best = _mm_set1_epi32(INT32_MAX);
  int32_t t = 0;
  for (; t + 2 <= count; t += 2) {
    best = MinOfTwo(best, Sum64Avx512(y0, y1, ones, templates + static_cast<size_t>(t) * 64),
                    Sum64Avx512(y0, y1, ones, templates + static_cast<size_t>(t + 1) * 64));
  }
  if (t < count) best = MinOfOne(best, Sum64Avx512(y0, y1, ones, templates + static_cast<size_t>(t) * 64));
  return Least(best, count);
}

// The distance of y to each listed class, the least over its templates, into
// out: UINT32_MAX for a class the set lacks or one without templates. One
// call for the whole list keeps y in registers.
__attribute__((target("avx2"))) void MinDistancesAvx2(const int16_t* y, const CTemplateSet& set,
                                                      const uint16_t* classes, int32_t n, uint32_t* out) {
  const __m256i y0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
  const __m256i y1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + 16));
  const __m256i y2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + 32));
  const __m256i y3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + 48));
  const __m256i ones = _mm256_set1_epi16(1);
  for (int32_t i = 0; i < n; ++i) {
    const uint16_t c = classes[i];
    out[i] = c < set.Model().classCount ? MinDistance64Avx2(y0, y1, y2, y3, ones, set.Templates(c), set.Count(c))
                                        : UINT32_MAX;
  }
}

__attribute__((target("avx512f,avx512bw,avx2"))) void MinDistancesAvx512(const int16_t* y, const CTemplateSet& set,
                                                                         const uint16_t* classes, int32_t n,
                                                                         uint32_t* out) {
  const __m512i y0 = _mm512_loadu_si512(y);
  const __m512i y1 = _mm512_loadu_si512(y + 32);
  const __m512i ones = _mm512_set1_epi16(1);
  for (int32_t i = 0; i < n; ++i) {
    const uint16_t c = classes[i];
    out[i] = c < set.Model().classCount ? MinDistance64Avx512(y0, y1, ones, set.Templates(c), set.Count(c))
                                        : UINT32_MAX;
  }
}

// Sums of the sixteen lanes of each of sixteen vectors, in order, by a
// tree of unpacks and lane shuffles: about three instructions a vector
// where reducing each alone takes eight. (The zero-masked forms: GCC 12
// builds the plain ones from an undefined value and warns of it.)
__attribute__((target("avx512f,avx512bw"), always_inline)) inline __m512i SumLanes16(const __m512i* v) {
  constexpr __mmask16 k32 = 0xFFFF;
  constexpr __mmask8 k64 = 0xFF;
  __m512i a[8], b[4], c[2];
  for (int k = 0; k < 8; ++k) {
    a[k] = _mm512_add_epi32(_mm512_maskz_unpacklo_epi32(k32, v[2 * k], v[2 * k + 1]),
                            _mm512_maskz_unpackhi_epi32(k32, v[2 * k], v[2 * k + 1]));
  }
  for (int k = 0; k < 4; ++k) {
    b[k] = _mm512_add_epi32(_mm512_maskz_unpacklo_epi64(k64, a[2 * k], a[2 * k + 1]),
                            _mm512_maskz_unpackhi_epi64(k64, a[2 * k], a[2 * k + 1]));
  }
  // b[k] holds, in each 128-bit lane, that lane's sums of vectors 4k..4k+3.
  for (int k = 0; k < 2; ++k) {
    c[k] = _mm512_add_epi32(_mm512_maskz_shuffle_i32x4(k32, b[2 * k], b[2 * k + 1], 0x88),
                            _mm512_maskz_shuffle_i32x4(k32, b[2 * k], b[2 * k + 1], 0xDD));
  }
  return _mm512_add_epi32(_mm512_maskz_shuffle_i32x4(k32, c[0], c[1], 0x88),
                          _mm512_maskz_shuffle_i32x4(k32, c[0], c[1], 0xDD));
}

// The least of sixteen unsigned lanes.
__attribute__((target("avx512f,avx512bw,avx2"), always_inline)) inline uint32_t LeastLane(__m512i v) {
  const __m256i h =
      _mm256_min_epu32(_mm512_maskz_extracti64x4_epi64(0xFF, v, 0), _mm512_maskz_extracti64x4_epi64(0xFF, v, 1));
  __m128i q = _mm_min_epu32(_mm256_castsi256_si128(h), _mm256_extracti128_si256(h, 1));
  q = _mm_min_epu32(q, _mm_shuffle_epi32(q, 0x4E));
  q = _mm_min_epu32(q, _mm_shuffle_epi32(q, 0xB1));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(q));
}

// MinDistancesAvx512 for a list that holds most of the set's classes: the
// distances of all templates, sixteen at a time, then each listed class's
// least. false when the set is too large for the buffer (nothing written).
__attribute__((target("avx512f,avx512bw,avx2"))) bool MinDistancesAllAvx512(const int16_t* y, const CTemplateSet& set,
                                                                            const uint16_t* classes, int32_t n,
                                                                            uint32_t* out) {
  constexpr int32_t kMaxTemplates = 4096;
  const int32_t total = set.Total();
  if (total > kMaxTemplates) return false;
  alignas(64) uint32_t all[kMaxTemplates + CTemplateSet::kPadTemplates];
  const __m512i y0 = _mm512_loadu_si512(y);
  const __m512i y1 = _mm512_loadu_si512(y + 32);
  const __m512i ones = _mm512_set1_epi16(1);
  const int16_t* t = set.Values();
  // The set's zeros after the last template make the last group whole.
  for (int32_t g = 0; g < total; g += 16, t += 16 * kTransDim) {
    __m512i v[16];
    for (int k = 0; k < 16; ++k) {
      const int16_t* p = t + k * kTransDim;
      v[k] = _mm512_add_epi32(
          _mm512_madd_epi16(_mm512_abs_epi16(_mm512_sub_epi16(y0, _mm512_loadu_si512(p))), ones),
          _mm512_madd_epi16(_mm512_abs_epi16(_mm512_sub_epi16(y1, _mm512_loadu_si512(p + 32))), ones));
    }
    _mm512_store_si512(all + g, SumLanes16(v));
  }
  const __m512i none = _mm512_set1_epi32(-1);
  for (int32_t i = 0; i < n; ++i) {
    const uint16_t c = classes[i];
    if (c >= set.Model().classCount) {
      out[i] = UINT32_MAX;
      continue;
    }
    // A class's least, sixteen templates at a time; none gives UINT32_MAX.
    const uint32_t* d = all + set.First(c);
    __m512i least = none;
    for (int32_t k = 0, count = set.Count(c); k < count; k += 16) {
      const __mmask16 m = count - k >= 16 ? 0xFFFF : static_cast<__mmask16>((1u << (count - k)) - 1);
      least = _mm512_maskz_min_epu32(0xFFFF, least, _mm512_mask_loadu_epi32(none, m, d + k));
    }
    out[i] = LeastLane(least);
  }
  return true;
}

// FeatureTransform_grr into y by pairs of features (CTemplateSet::Pairs):
// each pair goes into all 64 rows' sums at once, four registers of sixteen,
// with no sum across a register to finish each row.
__attribute__((target("avx512f,avx512bw,avx512vnni"))) void TransformByPairs(const CTemplateSet& set,
                                                                            const uint8_t* features,
                                                                            int32_t shift, int16_t* y) {
  const SAlphaModel& model = set.Model();
  const int32_t n = model.featureCount;
  const int16_t* m = set.Pairs().data();
  // Two sets of sums, for even and odd pairs, so that twice as many
  // additions are in flight; added together at the end.
  const __m512i zero = _mm512_setzero_si512();
  __m512i a0 = zero, a1 = zero, a2 = zero, a3 = zero, b0 = zero, b1 = zero, b2 = zero, b3 = zero;
  auto pairAt = [&](int32_t p) {
    const uint32_t second = 2 * p + 1 < n ? features[2 * p + 1] : 0;
    return static_cast<int32_t>(features[2 * p] | second << 16);
  };
  const int32_t pairs = (n + 1) / 2;
  int32_t p = 0;
  for (; p + 2 <= pairs; p += 2, m += 4 * kTransDim) {
    const __m512i even = _mm512_set1_epi32(pairAt(p)), odd = _mm512_set1_epi32(pairAt(p + 1));
    a0 = _mm512_dpwssd_epi32(a0, _mm512_loadu_si512(m), even);
    a1 = _mm512_dpwssd_epi32(a1, _mm512_loadu_si512(m + 32), even);
    a2 = _mm512_dpwssd_epi32(a2, _mm512_loadu_si512(m + 64), even);
    a3 = _mm512_dpwssd_epi32(a3, _mm512_loadu_si512(m + 96), even);
    b0 = _mm512_dpwssd_epi32(b0, _mm512_loadu_si512(m + 128), odd);
    b1 = _mm512_dpwssd_epi32(b1, _mm512_loadu_si512(m + 160), odd);
    b2 = _mm512_dpwssd_epi32(b2, _mm512_loadu_si512(m + 192), odd);
    b3 = _mm512_dpwssd_epi32(b3, _mm512_loadu_si512(m + 224), odd);
  }
  if (p < pairs) {
    const __m512i last = _mm512_set1_epi32(pairAt(p));
    a0 = _mm512_dpwssd_epi32(a0, _mm512_loadu_si512(m), last);
    a1 = _mm512_dpwssd_epi32(a1, _mm512_loadu_si512(m + 32), last);
    a2 = _mm512_dpwssd_epi32(a2, _mm512_loadu_si512(m + 64), last);
    a3 = _mm512_dpwssd_epi32(a3, _mm512_loadu_si512(m + 96), last);
  }
  alignas(64) int32_t sums[kTransDim];
  _mm512_store_si512(sums, _mm512_add_epi32(a0, b0));
  _mm512_store_si512(sums + 16, _mm512_add_epi32(a1, b1));
  _mm512_store_si512(sums + 32, _mm512_add_epi32(a2, b2));
  _mm512_store_si512(sums + 48, _mm512_add_epi32(a3, b3));
  for (int32_t i = 0; i < kTransDim; ++i) {
    const int32_t v = (sums[i] >> shift) - model.quanMean[i];
    y[i] = static_cast<int16_t>(std::clamp(v, -32767, 32767));
  }
}

// The same for any values, eight 32-bit lanes at a time.
__attribute__((target("avx2"))) uint32_t MinDistance64WideAvx2(const int16_t* y, const int16_t* templates,
                                                               int32_t count) {
  __m256i yv[8];
  for (int b = 0; b < 8; ++b) {
    yv[b] = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 8 * b)));
  }
  uint32_t best = UINT32_MAX;
  for (int32_t t = 0; t < count; ++t) {
    const int16_t* tp = templates + static_cast<size_t>(t) * 64;
    __m256i sum = _mm256_setzero_si256();
    for (int b = 0; b < 8; ++b) {
      const __m256i tv = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tp + 8 * b)));
      sum = _mm256_add_epi32(sum, _mm256_abs_epi32(_mm256_sub_epi32(yv[b], tv)));
    }
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    best = std::min(best, static_cast<uint32_t>(_mm_cvtsi128_si32(s)));
  }
  return best;
}

// Set while the library loads; the processor's features are read first, as
// this may run before the run-time's own initialisers.
const bool kHaveAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
const bool kHaveAvx512 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
}();
const bool kHaveVnni = [] {
  __builtin_cpu_init();
  return kHaveAvx512 && __builtin_cpu_supports("avx512vnni") != 0;
}();
std::atomic<bool> g_allowWide{true};
#endif

}  // namespace

bool AllowWideMatcher(bool allow) {
#if defined(__x86_64__)
  return g_allowWide.exchange(allow);
#else
  return allow;
#endif
}

int32_t MatchCBDist_grr(_PCCR_CLASSIFIER* classifier, const CTemplateSet& set, const uint8_t* features,
                        const uint16_t* classes, int32_t classCount, int32_t flag) {
  int16_t local[kTransDim];
  int16_t* owned = nullptr;  // the transform's own vector, freed at the end
  int16_t* y = local;
#if defined(__x86_64__)
  if (kHaveVnni && g_allowWide.load(std::memory_order_relaxed) && classifier->transDim == kTransDim &&
      classifier->featureCount == set.Model().featureCount && !set.Pairs().empty()) {
    TransformByPairs(set, features, classifier->shift, local);
  } else {
    y = owned = FeatureTransform_grr(classifier, set.Model(), features, flag);
  }
#else
  y = owned = FeatureTransform_grr(classifier, set.Model(), features, flag);
#endif
  if (y == nullptr) return -1;
#if defined(__x86_64__)
  const bool vector = kHaveAvx2 && classifier->transDim == kTransDim;
  // With every template value within +-kNarrow, a vector value beyond it
  // lies beyond every template's value in that dimension, so its distance
  // to each template is that of the value clamped to +-kNarrow plus the
  // same excess: the clamped vector takes the 16-bit path, and the excess
  // is added to its distances.
  const bool narrow = vector && set.Narrow();
  int16_t clamped[kTransDim];
  uint32_t excess = 0;
  if (narrow) {
    for (int32_t k = 0; k < kTransDim; ++k) {
      const int32_t v = y[k];
      clamped[k] = static_cast<int16_t>(std::clamp(v, -kNarrow, kNarrow));
      excess += static_cast<uint32_t>(std::abs(v) > kNarrow ? std::abs(v) - kNarrow : 0);
    }
  }
#endif
  int32_t length = 0;
#if defined(__x86_64__)
  // The narrow path: the distances of a block of classes at a time, then
  // the nearest of them chosen at once.
  constexpr int32_t kBlock = 256;
  if (narrow && classCount <= kBlock) {
    uint32_t block[kBlock];
    const bool wide = kHaveAvx512 && g_allowWide.load(std::memory_order_relaxed);
    // Most lists hold nearly every class: then all templates are matched in
    // one run, whatever class they belong to.
    if (!wide || 2 * classCount < set.Model().classCount ||
        !MinDistancesAllAvx512(clamped, set, classes, classCount, block)) {
      (wide ? MinDistancesAvx512 : MinDistancesAvx2)(clamped, set, classes, classCount, block);
    }
    for (int32_t i = 0; i < classCount; ++i) {
      const uint32_t d = block[i];
      block[i] = classes[i] >= set.Model().classCount ? UINT32_MAX : (d != UINT32_MAX ? d + excess : d) >> 6;
    }
    length = SelectNearest(block, classes, classCount, classifier->capacity, classifier->candidates);
    classifier->found = static_cast<uint8_t>(length);
    std::free(owned);
    return length;
  }
  uint32_t block[kBlock];
#endif
  for (int32_t i = 0; i < classCount; ++i) {
#if defined(__x86_64__)
    if (narrow && i % kBlock == 0) {
      const int32_t n = std::min(kBlock, classCount - i);
      const bool wide = kHaveAvx512 && g_allowWide.load(std::memory_order_relaxed);
      (wide ? MinDistancesAvx512 : MinDistancesAvx2)(clamped, set, classes + i, n, block);
    }
#endif
    const uint16_t c = classes[i];
    if (c >= set.Model().classCount) continue;
#if defined(__x86_64__)
    uint32_t d;
    if (narrow) {
      d = block[i % kBlock];
      if (d != UINT32_MAX) d += excess;
    } else {
      d = vector ? MinDistance64WideAvx2(y, set.Templates(c), set.Count(c))
                 : DistanceToCategory_grr(y, set.Templates(c), set.Count(c), kTransDim);
    }
#else
    const uint32_t d = DistanceToCategory_grr(y, set.Templates(c), set.Count(c), kTransDim);
#endif
    // Most classes are farther than a full list's last candidate, and the
    // insertion would leave the list as it is.
    if (length == classifier->capacity && (d >> 6) >= classifier->candidates[length - 1].distance) continue;
    PccrInsertCandidateDist_grr(length, classifier->candidates, c, d >> 6, classifier->capacity);
  }
  classifier->found = static_cast<uint8_t>(length);
  std::free(owned);
  return length;
}

int32_t MatchCBDist_grr(_PCCR_CLASSIFIER* classifier, const CTemplateSet& set, const uint8_t* features, int32_t flag) {
  int16_t* y = FeatureTransform_grr(classifier, set.Model(), features, flag);
  if (y == nullptr) return -1;
  int32_t length = 0;
  const int32_t classes = std::min(classifier->classCount, set.Model().classCount);
  for (int32_t c = 0; c < classes; ++c) {
    const uint32_t d = DistanceToCategory_grr(y, set.Templates(c), set.Count(c), kTransDim);
    PccrInsertCandidateDist_grr(length, classifier->candidates, static_cast<uint16_t>(c), d, classifier->capacity);
  }
  classifier->found = static_cast<uint8_t>(length);
  std::free(y);
  return length;
}

int32_t FineClassify_grr(const _PCCR_CLASSIFIER* classifier, const CTemplateSet& set, const int16_t* vector,
                         const uint16_t* classes, int32_t classCount, _PCCR_DM_CANDIDATE* out, int32_t /*flag*/) {
  constexpr int32_t kDirect = 80, kShortList = 40, kCoarseDims = 32;
  int32_t length = 0;
  auto full = [&](uint16_t c) {
    if (c >= set.Model().classCount) return;
    const uint32_t d = DistanceToCategory_grr(vector, set.Templates(c), set.Count(c), kTransDim);
    PccrInsertCandidateDist_grr(length, out, c, d, classifier->capacity);
  };
  if (classCount <= kDirect) {
    for (int32_t i = 0; i < classCount; ++i) full(classes[i]);
    return length;
  }
  auto* nearest = static_cast<_PCCR_DM_CANDIDATE*>(std::malloc(kShortList * sizeof(_PCCR_DM_CANDIDATE)));
  if (nearest == nullptr) return -1;
  int32_t kept = 0;
  for (int32_t i = 0; i < classCount; ++i) {
    const uint16_t c = classes[i];
    if (c >= set.Model().classCount) continue;
    uint32_t best = UINT32_MAX;
    for (int32_t t = 0; t < set.Count(c); ++t) {
      best = std::min(best, DistanceToCategory_grr(vector, set.Templates(c) + static_cast<size_t>(t) * kTransDim, 1,
                                                   kCoarseDims));
    }
    PccrInsertCandidateDist_grr(kept, nearest, c, best, kShortList);
  }
  for (int32_t i = 0; i < kept; ++i) full(nearest[i].classIndex);
  std::free(nearest);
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
