/*
 * Keeps running totals instead of entries: each call to FindDeleteAddEntry raises two sums and the
 * entry counter, then builds the term in the one scratch entry it returns. The expected size is
 * held apart from those sums, and sorting only marks the definitions as deleted.
 */
#include "engine/glossary/compiler/memory_estimate_strategy.h"

#include "engine/glossary/compiler/tvd_writer.h"

#include <algorithm>

namespace {
constexpr uint64_t kExpectedSizeCeiling = 1ull << 30;
}

CSourcesMemoryCalculation::CSourcesMemoryCalculation(CCommonLookupBuilder& writer) : m_writer(writer) {}

void CSourcesMemoryCalculation::ExpectNumberOfWordEntries(int count) {
  // Clamped before the cast, because a negative count would become a huge unsigned value and give
  // the ceiling instead of 0.
  const uint64_t size = 120 * static_cast<uint64_t>(std::max(count, 0));
  m_expected = size < kExpectedSizeCeiling ? size : kExpectedSizeCeiling;
}

SSourceLinks* CSourcesMemoryCalculation::FindDeleteAddEntry(int inputIndex, uint8_t recordFlags, bool, bool,
                                                            const SCommonStringPointer& term, int hashedExtent,
                                                            CExpWordsPosition* words, int) {
  const uint64_t length = static_cast<uint64_t>(std::max(term.length, 0));
  const uint64_t positions = words != nullptr ? words->size() : 0;
  m_first += 8;
  m_second += 8 * length + 8 + length + 4 * positions + 19 + (positions > 0 ? 4 : 0) + 8;
  // Every call rebuilds the same entry, so a pointer kept from an earlier call now shows the
  // newest term.
  m_scratch.Build(m_writer.GetSourceBuffersAllocator(), 8, 8, term.text, term.length,
                  static_cast<uint32_t>(std::max(hashedExtent, 0)), words, static_cast<uint32_t>(inputIndex),
                  recordFlags);
  m_scratch.entryNumber = static_cast<uint32_t>(m_entryCounter++);
  return &m_scratch;
}

void CSourcesMemoryCalculation::SortWordRecords(CWordOffsetsVector&, CBucketOffsetsVector& bucketOffsets,
                                                CDefinitionLinksVec& definitions) {
  bucketOffsets.push_back(0);
  for (SDefinitionLinks& link : definitions) {
    link.deleted = 1;
    link.sourceIndex = -1;
  }
}
