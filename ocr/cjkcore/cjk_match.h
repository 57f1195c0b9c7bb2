#pragma once

// Matching steps the CJK recognizers share: the distance of a character to a
// quantised template, the nearest node of the pre-classifier map, the sorted
// short list of the best templates and the reordering of a result's
// candidates.

#include "ocr/cjkcore/cjk_template_file.h"
#include "ocr/shared/cjk_records.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cjkcore {

inline constexpr uint16_t kListEnd = 0xFFFF;

// (sum over the 64 features of |f - deq[template byte]|) >> 6; at most 65535.
uint16_t TemplateDistance(const int16_t* features, const uint8_t* templateBytes, const int16_t* dequantise);

// The count templates' bytes (64 each) through dequantise: 64 values a
// template, for the matching below; empty when the memory is not there.
std::vector<int16_t> DequantiseTemplates(const uint8_t* templateBytes, int32_t count, const int16_t* dequantise);

// Dequantises the view's count templates into store and points the view's
// values at them, each template's first half on one cache line (left null
// when the memory is not there).
void HoldTemplateValues(STemplateFile* view, int32_t count, std::vector<int16_t>* store);

// What TemplateDistance gives, over a template of dequantised values.
uint16_t ValueDistance(const int16_t* features, const int16_t* values);

// The plain L1 distance of two 64-value vectors (at most 64 x 65535).
uint32_t L1Distance64(const int16_t* a, const int16_t* b);

// Templates in [from, to) have add on their distance.
struct SPenalty {
  uint32_t from = 0, to = 0;
  uint32_t add = 0;
};

// A short list held by InsertShortList.
struct SShortList {
  uint16_t* entries = nullptr;
  uint16_t* distances = nullptr;
  int32_t* count = nullptr;
  int32_t capacity = 0;
};

// The templates of a recognizer as the distance needs them: the bytes and
// the table, and their dequantised values when held (else null).
struct STemplates {
  const uint8_t* bytes = nullptr;
  const int16_t* dequantise = nullptr;
  const int16_t* values = nullptr;

  static STemplates Of(const STemplateFile& file) { return {file.templates, file.dequantise, file.values}; }
  // TemplateDistance of template t.
  uint16_t Distance(const int16_t* features, uint32_t t) const;
  // TemplateDistance of each of the count listed templates, into out.
  void Distances(const int16_t* features, const uint16_t* listed, size_t count, uint16_t* out) const;
  // For each listed template in turn: TemplateDistance plus the penalty of
  // the first range holding it, at most 0xFFFF, into out and, with the
  // template, into the short list. Once the list is full, a template whose
  // first 32 features already put it at or past the list's last distance is
  // summed no further: out then holds that lower bound, which still keeps it
  // out of this list or any shorter one made again from out.
  void DistancesIntoShortList(const int16_t* features, const uint16_t* listed, size_t count, const SPenalty* penalties,
                              int32_t penaltyCount, uint16_t* out, const SShortList& list) const;
};

// The ways the value distances can be summed, for the tests to hold each to
// the reference; Best is the one the processor runs fastest.
enum class EDistancePath { kPortable, kSse2, kAvx2 };
bool DistancePathRuns(EDistancePath path);
EDistancePath BestDistancePath();
void ValueDistancesBy(EDistancePath path, const int16_t* features, const int16_t* values, const uint16_t* listed,
                      size_t count, uint16_t* out);
uint32_t L1Distance64By(EDistancePath path, const int16_t* a, const int16_t* b);
void ShortListBy(EDistancePath path, const int16_t* features, const int16_t* values, const uint16_t* listed,
                 size_t count, const SPenalty* penalties, int32_t penaltyCount, uint16_t* out, const SShortList& list);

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
