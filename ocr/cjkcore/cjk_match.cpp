#include "ocr/cjkcore/cjk_match.h"

#include "ocr/cjkcore/cjk_features.h"

#include <cstdlib>

namespace cjkcore {

namespace {

uint16_t Below4(uint16_t distance) { return distance >= 4 ? static_cast<uint16_t>(distance - 4) : 0; }

}  // namespace

uint16_t TemplateDistance(const int16_t* features, const uint8_t* templateBytes, const int16_t* dequantise) {
  uint32_t sum = 0;
  for (int k = 0; k < kFeatures; ++k)
    sum += static_cast<uint32_t>(std::abs(static_cast<int32_t>(features[k]) - dequantise[templateBytes[k]]));
  return static_cast<uint16_t>(sum >> 6);
}

int32_t NearestVector(const int16_t* vectors, int32_t count, int32_t dims, const int16_t* x, uint32_t* best,
                      uint32_t* second) {
  int32_t index = -1;
  uint32_t bestSum = UINT32_MAX, secondSum = UINT32_MAX;
  for (int32_t n = 0; n < count; ++n) {
    const int16_t* v = vectors + static_cast<size_t>(n) * dims;
    uint32_t sum = 0;
    // A partial sum that reaches the second best can change neither.
    for (int32_t k = 0; k < dims && sum < secondSum; ++k)
      sum += static_cast<uint32_t>(std::abs(static_cast<int32_t>(x[k]) - v[k]));
    if (sum < bestSum) {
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
  int32_t at = *count;
  while (at > 0 && distances[at - 1] > distance) --at;
  if (at >= capacity) return;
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
  const int32_t count = result->wCount > 10 ? 10 : result->wCount;
  if (place < 0 || place > count || place >= 10) return;
  for (int32_t i = 0; i < count; ++i) {
    if (result->wCodes[i] != code) continue;
    if (i <= place) return;
    for (int32_t j = i; j > place; --j) {
      result->wCodes[j] = result->wCodes[j - 1];
      result->wDistances[j] = result->wDistances[j - 1];
    }
    result->wCodes[place] = code;
    if (place == 0) result->wDistances[0] = Below4(result->wDistances[1]);
    return;
  }
  const int32_t lastMoved = count - 1 == 9 ? 8 : count - 1;
  for (int32_t j = lastMoved; j >= place; --j) {
    result->wCodes[j + 1] = result->wCodes[j];
    result->wSecond[j + 1] = result->wSecond[j];
    result->wDistances[j + 1] = result->wDistances[j];
  }
  const int32_t grown = count < 10 ? count + 1 : 10;
  result->wCount = static_cast<uint16_t>(grown);
  result->wCodes[place] = code;
  if (place + 1 < grown) result->wDistances[place] = Below4(result->wDistances[place + 1]);
}

}  // namespace cjkcore
