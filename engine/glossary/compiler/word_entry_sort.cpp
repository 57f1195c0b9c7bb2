#include "engine/glossary/compiler/word_entry_sort.h"

#include "engine/glossary/compiler/in_memory_strategy.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/utils/byte_order.h"

CHashAnsiWordEntryIndexExtractor::CHashAnsiWordEntryIndexExtractor(int buckets,
                                                                   const CSimilarCharactersMatch* folding)
    : m_buckets(buckets > 0 ? static_cast<uint32_t>(buckets) : 1u), m_predicate(folding) {}

SHashAnsiSortIndex CHashAnsiWordEntryIndexExtractor::ExtractSortIndex(const void* record, unsigned length) const {
  // The shortest stored entry: header, input index and both flag bytes.
  if (length < 8 + 6) {
    throw new BWString(L"Bug: a stored word entry shorter than its header");
  }
  SHashAnsiSortIndex key;
  key.record = static_cast<const unsigned char*>(record);
  key.bucket = GetLeU32(key.record) % m_buckets;
  return key;
}

const SBaseWordEntryIndex& CHashAnsiWordEntryIndexExtractor::Entry(const unsigned char* record,
                                                                   SBaseWordEntryIndex& key) const {
  SetWordEntryPointers(m_scratch, record);
  key.Set(m_scratch);
  return key;
}
