#include "engine/glossary/compiler/word_entry_sort.h"

#include "engine/glossary/compiler/in_memory_strategy.h"
#include "engine/foundation/strings/string_classes.h"

CHashAnsiWordEntryIndexExtractor::CHashAnsiWordEntryIndexExtractor(int buckets,
                                                                   const CSimilarCharactersMatch* folding)
    : m_buckets(buckets > 0 ? static_cast<uint32_t>(buckets) : 1u), m_predicate(folding) {}

SHashAnsiSortIndex CHashAnsiWordEntryIndexExtractor::ExtractSortIndex(const void* record, unsigned length) const {
  // The shortest stored entry: header, input index and both flag bytes.
  if (length < 8 + 6) {
    throw new BWString(L"Bug: a stored word entry shorter than its header");
  }
  SetWordEntryPointers(m_scratch, record);
  SHashAnsiSortIndex key;
  key.bucket = m_scratch.hash % m_buckets;
  key.entry.Set(m_scratch);
  return key;
}
