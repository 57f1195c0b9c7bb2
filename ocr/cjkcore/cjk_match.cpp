/*
 * Measures how far a vector of 64 features lies from stored templates and keeps the nearest in
 * ordered lists. A distance is the sum of absolute differences shifted right by 6, which is the
 * mean difference rounded down. Portable, SSE2 and AVX2 routines give the same sums, and the
 * functions ending in By choose among them. STemplates works on values expanded beforehand when it
 * has them, and otherwise looks up each template byte as it goes. Penalties are added before a
 * distance enters the short list, while InsertCandidate separately edits a result of at most ten
 * codes.
 */
#include "ocr/cjkcore/cjk_match.h"

#include "ocr/cjkcore/cjk_features.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CJK_MATCH_X86 1
#endif

namespace cjkcore {

namespace {

// Stops at 0, since an unsigned 3 - 4 would wrap to 65535 and turn the best distance into the
// worst.
uint16_t Below4(uint16_t distance) { return distance >= 4 ? static_cast<uint16_t>(distance - 4) : 0; }

// Widening to 32 bits first keeps differences up to 65535 exact. The largest sum, 64 * 65535 =
// 4194240, shifted right by 6 is 65535, so callers can narrow the result to 16 bits without loss.
uint32_t SumPortable(const int16_t* a, const int16_t* b) {
  uint32_t sum = 0;
  for (int k = 0; k < kFeatures; ++k) sum += static_cast<uint32_t>(std::abs(static_cast<int32_t>(a[k]) - b[k]));
  return sum;
}

void ListedPortable(const int16_t* features, const int16_t* values, const uint16_t* listed, size_t count,
                    uint16_t* out) {
  for (size_t i = 0; i < count; ++i)
    out[i] = static_cast<uint16_t>(SumPortable(features, values + static_cast<size_t>(listed[i]) * kFeatures) >> 6);
}

// Ranges include from and exclude to. The first one holding t decides, so overlapping ranges do
// not add up and their order matters; a template in no range gets 0.
uint32_t PenaltyOf(uint32_t t, const SPenalty* penalties, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (t >= penalties[i].from && t < penalties[i].to) return penalties[i].add;
  return 0;
}

// Adding in 32 bits before the cut keeps a poor match poor: 65000 + 1000 gives 65535, where 16
// bits would wrap to 464.
uint16_t Capped(uint32_t distance, uint32_t penalty) {
  return static_cast<uint16_t>(std::min<uint32_t>(distance + penalty, 0xFFFF));
}

// Adds the penalties to the plain distances in out and puts each in turn
// into the list.
void PenalisedIntoList(const uint16_t* listed, size_t count, const SPenalty* penalties, int32_t penaltyCount,
                       uint16_t* out, const SShortList& list) {
  for (size_t i = 0; i < count; ++i) {
    out[i] = Capped(out[i], PenaltyOf(listed[i], penalties, penaltyCount));
    InsertShortList(list.entries, list.distances, list.count, list.capacity, listed[i], out[i]);
  }
}

#ifdef CJK_MATCH_X86
// |a - b| of two int16 lanes is max - min, which wraps in 16 bits to the
// exact difference read unsigned (at most 65535). Flipping its top bit makes
// it d - 32768 as a signed lane, which madd against ones sums in pairs
// without overflow; the 64 lanes' 32768s are added back at the end.
constexpr uint32_t kBiasBack = 64u * 32768u, kHalfBiasBack = 32u * 32768u;

// For 32767 and -32768 the difference is 0xFFFF, and flipping the top bit gives 0x7FFF, which is
// 65535 - 32768 = 32767.
inline __m128i AbsDiff128(__m128i x, __m128i y) {
  return _mm_xor_si128(_mm_sub_epi16(_mm_max_epi16(x, y), _mm_min_epi16(x, y)), _mm_set1_epi16(-32768));
}

// The first shuffle swaps the 64-bit halves and the second swaps neighbouring lanes, so the lowest
// lane ends up with the sum of all four. biasBack must match the number of 16-bit differences
// summed, 32768 for each; a signed total below zero comes out right because the unsigned addition
// wraps.
inline uint32_t Total128(__m128i s, uint32_t biasBack = kBiasBack) {
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(s)) + biasBack;
}

inline __m128i Load128(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Takes eight features a step. The loads are unaligned, so neither pointer needs more than the
// alignment of int16_t.
uint32_t SumSse2(const int16_t* a, const int16_t* b) {
  const __m128i ones = _mm_set1_epi16(1);
  __m128i acc = _mm_setzero_si128();
  for (int k = 0; k < kFeatures; k += 8)
    acc = _mm_add_epi32(acc, _mm_madd_epi16(AbsDiff128(Load128(a + k), Load128(b + k)), ones));
  return Total128(acc);
}

void ListedSse2(const int16_t* features, const int16_t* values, const uint16_t* listed, size_t count, uint16_t* out) {
  for (size_t i = 0; i < count; ++i)
    out[i] = static_cast<uint16_t>(SumSse2(features, values + static_cast<size_t>(listed[i]) * kFeatures) >> 6);
}

// The target attribute lets this function use AVX2 although the rest of the file may be built
// without it. Functions marked so may run only when kHaveAvx2 is true.
__attribute__((target("avx2"))) inline __m256i Load256(const int16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Adds 16 of the 64 features, one register's worth, to the running pair sums. Each call leaves 16
// * 32768 of bias in acc for Total256 to restore.
__attribute__((target("avx2"))) inline __m256i AddQuarter(__m256i acc, __m256i f, const int16_t* t) {
  const __m256i x = Load256(t);
  const __m256i d = _mm256_xor_si256(_mm256_sub_epi16(_mm256_max_epi16(f, x), _mm256_min_epi16(f, x)),
                                     _mm256_set1_epi16(-32768));
  return _mm256_add_epi32(acc, _mm256_madd_epi16(d, _mm256_set1_epi16(1)));
}

// Folds the upper four lanes onto the lower four so that Total128 can finish. After two quarters
// the bias is kHalfBiasBack, after four kBiasBack.
__attribute__((target("avx2"))) inline uint32_t Total256(__m256i acc, uint32_t biasBack) {
  return Total128(_mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1)), biasBack);
}

// The features stay in four registers over the whole list.
__attribute__((target("avx2"))) uint32_t SumAvx2Held(const __m256i f[4], const int16_t* t) {
  __m256i acc = _mm256_setzero_si256();
  for (int q = 0; q < 4; ++q) acc = AddQuarter(acc, f[q], t + 16 * q);
  return Total256(acc, kBiasBack);
}

__attribute__((target("avx2"))) uint32_t SumAvx2(const int16_t* a, const int16_t* b) {
  const __m256i f[4] = {Load256(a), Load256(a + 16), Load256(a + 32), Load256(a + 48)};
  return SumAvx2Held(f, b);
}

__attribute__((target("avx2"))) void ListedAvx2(const int16_t* features, const int16_t* values, const uint16_t* listed,
                                                size_t count, uint16_t* out) {
  const __m256i f[4] = {Load256(features), Load256(features + 16), Load256(features + 32), Load256(features + 48)};
  for (size_t i = 0; i < count; ++i)
    out[i] = static_cast<uint16_t>(SumAvx2Held(f, values + static_cast<size_t>(listed[i]) * kFeatures) >> 6);
}

// Fills the list exactly as the two-pass route does, but gives up on a template after half its
// features once it cannot enter. For such a template out holds only a lower bound of the distance,
// so out may differ from the other paths while the list does not.
__attribute__((target("avx2"))) void ShortListAvx2(const int16_t* features, const int16_t* values,
                                                   const uint16_t* listed, size_t count, const SPenalty* penalties,
                                                   int32_t penaltyCount, uint16_t* out, const SShortList& list) {
  const __m256i f[4] = {Load256(features), Load256(features + 16), Load256(features + 32), Load256(features + 48)};
  constexpr size_t kAhead = 8;  // templates whose first line is fetched ahead
  for (size_t i = 0; i < count; ++i) {
    // A template's 64 values take 128 bytes, hence two fetches 64 bytes apart. The test keeps
    // listed from being read past its end during the last eight rounds.
    if (i + kAhead < count) {
      const char* ahead = reinterpret_cast<const char*>(values + static_cast<size_t>(listed[i + kAhead]) * kFeatures);
      _mm_prefetch(ahead, _MM_HINT_T0);
      _mm_prefetch(ahead + 64, _MM_HINT_T0);
    }
    const uint32_t t = listed[i];
    const uint32_t penalty = PenaltyOf(t, penalties, penaltyCount);
    const int16_t* v = values + static_cast<size_t>(t) * kFeatures;
    __m256i acc = AddQuarter(AddQuarter(_mm256_setzero_si256(), f[0], v), f[1], v + 16);
    // Only a full list has a worst distance to beat, and the capacity test keeps the index below
    // from becoming -1.
    if (list.capacity > 0 && *list.count >= list.capacity) {
      // The whole sum is at least the half's, so the distance at least this.
      const uint16_t low = Capped(Total256(acc, kHalfBiasBack) >> 6, penalty);
      // Equality is enough to skip, because InsertShortList puts a newcomer behind equal
      // distances. With a worst distance of 50 and no penalty, a half sum of 3200 gives 3200 >> 6
      // = 50 and the template is dropped.
      if (low >= list.distances[list.capacity - 1]) {
        out[i] = low;
        continue;
      }
    }
    acc = AddQuarter(AddQuarter(acc, f[2], v + 32), f[3], v + 48);
    out[i] = Capped(Total256(acc, kBiasBack) >> 6, penalty);
    InsertShortList(list.entries, list.distances, list.count, list.capacity, static_cast<uint16_t>(t), out[i]);
  }
}

// Read while the library loads; the processor's features are read first, as
// this may run before the run-time's own initialisers.
const bool kHaveAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

}  // namespace

// On x86 the portable and SSE2 paths count as available and only AVX2 depends on the processor;
// elsewhere just the portable path does.
bool DistancePathRuns(EDistancePath path) {
#ifdef CJK_MATCH_X86
  return path != EDistancePath::kAvx2 || kHaveAvx2;
#else
  return path == EDistancePath::kPortable;
#endif
}

EDistancePath BestDistancePath() {
#ifdef CJK_MATCH_X86
  return kHaveAvx2 ? EDistancePath::kAvx2 : EDistancePath::kSse2;
#else
  return EDistancePath::kPortable;
#endif
}

// A path that cannot run is replaced, not refused: AVX2 on a processor without it becomes SSE2,
// and on other platforms every choice becomes portable. Use DistancePathRuns first when it matters
// which one ran.
void ValueDistancesBy(EDistancePath path, const int16_t* features, const int16_t* values, const uint16_t* listed,
                      size_t count, uint16_t* out) {
#ifdef CJK_MATCH_X86
  if (path == EDistancePath::kAvx2 && kHaveAvx2) return ListedAvx2(features, values, listed, count, out);
  if (path != EDistancePath::kPortable) return ListedSse2(features, values, listed, count, out);
#else
  (void)path;
#endif
  ListedPortable(features, values, listed, count, out);
}

void ShortListBy(EDistancePath path, const int16_t* features, const int16_t* values, const uint16_t* listed,
                 size_t count, const SPenalty* penalties, int32_t penaltyCount, uint16_t* out, const SShortList& list) {
#ifdef CJK_MATCH_X86
  if (path == EDistancePath::kAvx2 && kHaveAvx2)
    return ShortListAvx2(features, values, listed, count, penalties, penaltyCount, out, list);
#endif
  // Here all plain distances are written to out first and penalised in a second pass, so every
  // entry of out ends up complete.
  ValueDistancesBy(path, features, values, listed, count, out);
  PenalisedIntoList(listed, count, penalties, penaltyCount, out, list);
}

// Returns the raw sum, without the shift by 6 that the template distances apply.
uint32_t L1Distance64By(EDistancePath path, const int16_t* a, const int16_t* b) {
#ifdef CJK_MATCH_X86
  if (path == EDistancePath::kAvx2 && kHaveAvx2) return SumAvx2(a, b);
  if (path != EDistancePath::kPortable) return SumSse2(a, b);
#else
  (void)path;
#endif
  return SumPortable(a, b);
}

// Room for count templates' values and slack to start them on a cache
// line, so that the first half of each (what the short list's first test
// reads) is one line; where they start, or null.
int16_t* ValuesRoom(std::vector<int16_t>* store, const uint8_t* templateBytes, int32_t count, const int16_t* dequantise) {
  // Clearing first means a failure leaves the store empty, and pointers obtained from an earlier
  // call must no longer be used.
  store->clear();
  if (templateBytes == nullptr || dequantise == nullptr || count <= 0) return nullptr;
  constexpr size_t kSlack = 64 / sizeof(int16_t);
  try {
    store->resize(static_cast<size_t>(count) * kFeatures + kSlack);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // Counted in values, not bytes: an address 16 bytes past a line gives 8, so the start moves on
  // by 32 - 8 = 24 values, or 48 bytes, to the next line. The 32 spare values cover the largest
  // shift, 31.
  const size_t misaligned = reinterpret_cast<uintptr_t>(store->data()) % 64 / sizeof(int16_t);
  int16_t* values = store->data() + (misaligned == 0 ? 0 : kSlack - misaligned);
  for (size_t i = 0; i < static_cast<size_t>(count) * kFeatures; ++i) values[i] = dequantise[templateBytes[i]];
  return values;
}

std::vector<int16_t> DequantiseTemplates(const uint8_t* templateBytes, int32_t count, const int16_t* dequantise) {
  std::vector<int16_t> store;
  const int16_t* values = ValuesRoom(&store, templateBytes, count, dequantise);
  if (values == nullptr) return {};
  // Copies from the aligned start, so the result holds exactly count * 64 values with template 0
  // at index 0. The copy itself has no promised alignment.
  return std::vector<int16_t>(values, values + static_cast<size_t>(count) * kFeatures);
}

// view->values points into store, which must therefore outlive its use and must not be resized or
// reassigned meanwhile. It becomes null when there is nothing to expand or memory runs out.
void HoldTemplateValues(STemplateFile* view, int32_t count, std::vector<int16_t>* store) {
  view->values = ValuesRoom(store, view->templates, count, view->dequantise);
}

uint16_t ValueDistance(const int16_t* features, const int16_t* values) {
  return static_cast<uint16_t>(L1Distance64By(BestDistancePath(), features, values) >> 6);
}

uint32_t L1Distance64(const int16_t* a, const int16_t* b) { return L1Distance64By(BestDistancePath(), a, b); }

// Both branches give the same distance as long as values were expanded from these bytes with this
// table; the second needs no extra memory but does a lookup per feature.
uint16_t STemplates::Distance(const int16_t* features, uint32_t t) const {
  if (values != nullptr) return ValueDistance(features, values + static_cast<size_t>(t) * kFeatures);
  return TemplateDistance(features, bytes + static_cast<size_t>(t) * kFeatures, dequantise);
}

void STemplates::DistancesIntoShortList(const int16_t* features, const uint16_t* listed, size_t count,
                                        const SPenalty* penalties, int32_t penaltyCount, uint16_t* out,
                                        const SShortList& list) const {
  if (values != nullptr)
    return ShortListBy(BestDistancePath(), features, values, listed, count, penalties, penaltyCount, out, list);
  // Without expanded values, the plain distances go through out before the penalties are added in
  // place.
  Distances(features, listed, count, out);
  PenalisedIntoList(listed, count, penalties, penaltyCount, out, list);
}

void STemplates::Distances(const int16_t* features, const uint16_t* listed, size_t count, uint16_t* out) const {
  if (values != nullptr) return ValueDistancesBy(BestDistancePath(), features, values, listed, count, out);
  for (size_t i = 0; i < count; ++i)
    out[i] = TemplateDistance(features, bytes + static_cast<size_t>(listed[i]) * kFeatures, dequantise);
}

// Dequantises while summing, with the same shift by 6 as ValueDistance, so the two can be compared
// directly.
uint16_t TemplateDistance(const int16_t* features, const uint8_t* templateBytes, const int16_t* dequantise) {
  uint32_t sum = 0;
  for (int k = 0; k < kFeatures; ++k)
    sum += static_cast<uint32_t>(std::abs(static_cast<int32_t>(features[k]) - dequantise[templateBytes[k]]));
  return static_cast<uint16_t>(sum >> 6);
}

// Returns -1 with both sums at UINT32_MAX when count is not positive; with a single vector only
// the second stays there. On a tie the earlier vector wins and the later becomes second: sums 500,
// 300, 300, 400 give index 1, best 300 and second 300.
int32_t NearestVector(const int16_t* vectors, int32_t count, int32_t dims, const int16_t* x, uint32_t* best,
                      uint32_t* second) {
  int32_t index = -1;
  uint32_t bestSum = UINT32_MAX, secondSum = UINT32_MAX;
  for (int32_t n = 0; n < count; ++n) {
    const int16_t* v = vectors + static_cast<size_t>(n) * dims;
    uint32_t sum = 0;
    if (dims == kFeatures) {
      // The whole sum at once: where the partial one below would stop, it
      // changes neither either.
      sum = L1Distance64(x, v);
    } else {
      // A partial sum that reaches the second best can change neither.
      for (int32_t k = 0; k < dims && sum < secondSum; ++k)
        sum += static_cast<uint32_t>(std::abs(static_cast<int32_t>(x[k]) - v[k]));
    }
    if (sum < bestSum) {
      // The old best has to move down before it is overwritten, or the runner-up would be lost.
      secondSum = bestSum;
      bestSum = sum;
      index = n;
    } else if (sum < secondSum) {
      secondSum = sum;
    }
  }
  if (best != nullptr) *best = bestSum;
  if (second != nullptr) *second = secondSum;
  return index;
}

void InsertShortList(uint16_t* entries, uint16_t* distances, int32_t* count, int32_t capacity, uint16_t entry,
                     uint16_t distance) {
  // Walks back from the end past strictly larger distances, so equal ones keep their order of
  // arrival. This relies on the list already being in ascending order.
  int32_t at = *count;
  while (at > 0 && distances[at - 1] > distance) --at;
  // True when the list is full and the newcomer is no better than its last entry, and also when
  // the capacity is 0.
  if (at >= capacity) return;
  // A list with room grows into slot *count, while a full one overwrites its last entry. With
  // capacity 3, putting 15 into 10, 20, 30 leaves 10, 15, 20.
  const int32_t last = *count < capacity ? *count : capacity - 1;
  for (int32_t i = last; i > at; --i) {
    entries[i] = entries[i - 1];
    distances[i] = distances[i - 1];
  }
  entries[at] = entry;
  distances[at] = distance;
  if (*count < capacity) ++*count;
}

void InsertCandidate(_RECOGRESULT* result, uint16_t code, int16_t place) {
  // The count is limited to ten before it is used as a loop bound or index. A place equal to count
  // appends, but a place of 10 is refused even when the list is full.
  const int32_t count = result->wCount > 10 ? 10 : result->wCount;
  if (place < 0 || place > count || place >= 10) return;
  for (int32_t i = 0; i < count; ++i) {
    if (result->wCodes[i] != code) continue;
    // The code already stands at this place or a better one, so it is not moved down and no
    // duplicate is made.
    if (i <= place) return;
    for (int32_t j = i; j > place; --j) {
      result->wCodes[j] = result->wCodes[j - 1];
      result->wDistances[j] = result->wDistances[j - 1];
    }
    result->wCodes[place] = code;
    if (place == 0) result->wDistances[0] = Below4(result->wDistances[1]);
    return;
  }
  // With ten entries the move starts from index 8, so the tenth is dropped and nothing is written
  // to index 10. An empty list gives -1 and moves nothing.
  const int32_t lastMoved = count - 1 == 9 ? 8 : count - 1;
  for (int32_t j = lastMoved; j >= place; --j) {
    result->wCodes[j + 1] = result->wCodes[j];
    result->wSecond[j + 1] = result->wSecond[j];
    result->wDistances[j + 1] = result->wDistances[j];
  }
  const int32_t grown = count < 10 ? count + 1 : 10;
  result->wCount = static_cast<uint16_t>(grown);
  result->wCodes[place] = code;
  // The new entry takes its distance from the one it pushed back: inserting before 52 gives 48,
  // before 3 gives 0. Appended at the end it has no follower, and its distance slot is left as it
  // was.
  if (place + 1 < grown) result->wDistances[place] = Below4(result->wDistances[place + 1]);
}

}  // namespace cjkcore
