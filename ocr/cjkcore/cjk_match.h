#pragma once

// Matching steps the CJK recognizers share: the distance of a character to a
// quantised template, the nearest node of the pre-classifier map, the sorted
// short list of the best templates and the reordering of a result's
// candidates.

#include "ocr/shared/cjk_records.h"

#include <cstdint>

namespace cjkcore {

inline constexpr uint16_t kListEnd = 0xFFFF;

// (sum over the 64 features of |f - deq[template byte]|) >> 6; at most 65535.
uint16_t TemplateDistance(const int16_t* features, const uint8_t* templateBytes, const int16_t* dequantise);

// Index of the vector nearest (L1) to x among count vectors of dims i16
// values, the first on ties; its distance in *best and, when there is one,
// the distance of the second nearest in *second (else UINT32_MAX).
int32_t NearestVector(const int16_t* vectors, int32_t count, int32_t dims, const int16_t* x, uint32_t* best,
                      uint32_t* second);

// Inserts (entry, distance) into a short list of at most capacity pairs held
// in ascending distance, *count of them: behind every pair whose distance is
// not larger; once the list is full only when it lands inside, dropping the
// last.
void InsertShortList(uint16_t* entries, uint16_t* distances, int32_t* count, int32_t capacity, uint16_t entry,
                     uint16_t distance);

// Moves or inserts code at place of the result. A code present after the
// place moves up to it (codes and distances between move down one) and, at
// place 0, ranks 4 ahead of the old first; a code at or before the place
// stays. An absent code is inserted there (the tenth falls off) with a
// distance 4 below the entry it displaces. A place outside the list changes
// nothing.
void InsertCandidate(_RECOGRESULT* result, uint16_t code, int16_t place);

}  // namespace cjkcore
