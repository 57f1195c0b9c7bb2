#pragma once
// Sort keys of stored word entries for the external merge sort: the hash
// bucket (hash modulo the bucket count, unsigned), then the in-bucket order
// of the bucket builder (word count, folded term, exact term, conjugation
// marks, entry number). A stored entry is the 8-byte header (hash, entry
// number; u32 LE each) followed by its entry buffer.

#include "engine/glossary/compiler/word_buckets_builder.h"
#include "engine/glossary/compiler/word_entries.h"
#include "engine/glossary/search/similar_characters.h"

#include <cstdint>
#include <vector>

// The bucket, a prefix of the in-bucket order and the stored entry itself:
// 16 bytes a key, so that a 15 MiB run of short entries keeps its keys in a
// few MiB. The prefix is the word count (at most 255) and the first three
// bytes of the folded term; it orders two entries wherever it differs, and
// entries with equal buckets and prefixes are read again when compared.
struct SHashAnsiSortIndex {
  uint32_t bucket = 0xFFFFFFFFu;
  uint32_t prefix = 0;
  const unsigned char* record = nullptr;
};

class CHashAnsiWordEntryIndexExtractor {
public:
  using SortIndex = SHashAnsiSortIndex;

  CHashAnsiWordEntryIndexExtractor(int buckets, const CSimilarCharactersMatch* folding);
  // The key of a stored entry; its pointers point into the record.
  SortIndex ExtractSortIndex(const void* record, unsigned length) const;
  bool operator()(const SortIndex& a, const SortIndex& b) const {
    if (a.bucket != b.bucket) {
      return a.bucket < b.bucket;
    }
    if (a.prefix != b.prefix) {
      return a.prefix < b.prefix;
    }
    return m_predicate(Entry(a.record, m_left), Entry(b.record, m_right));
  }

private:
  // The in-bucket key of a stored entry (pointers into the record).
  const SBaseWordEntryIndex& Entry(const unsigned char* record, SBaseWordEntryIndex& key) const;

  uint32_t m_buckets;
  const CSimilarCharactersMatch* m_folding;
  // False when the folding maps the terminator elsewhere than to 0: the
  // prefixes then stay 0.
  bool m_prefixes;
  CBaseHashAnsiBucketComparePredicate m_predicate;
  mutable SBaseWordEntryIndex m_left;
  mutable SBaseWordEntryIndex m_right;
  mutable std::vector<unsigned char> m_whole;
};
