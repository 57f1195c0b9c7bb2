#pragma once
// Sort keys of stored word entries for the external merge sort: the hash
// bucket (hash modulo the bucket count, unsigned), then the in-bucket order
// of the bucket builder (word count, folded term, exact term, conjugation
// marks, entry number). A stored entry is the 8-byte header (hash, entry
// number; u32 LE each) followed by its entry buffer.

#include "engine/glossary/compiler/word_buckets_builder.h"
#include "engine/glossary/compiler/word_entries.h"
#include "engine/glossary/tvd/similar_characters.h"

#include <cstdint>
#include <cstring>
#include <vector>

// The bucket, a prefix of the in-bucket order and the entry's place in its
// load: 24 bytes a key. The prefix orders two entries wherever it differs;
// entries with equal prefixes are read again when compared, unless both are
// short.
//
// high: bucket (32 bits), word count (8 bits, 255 for 255 and more), the
// folded term's first three bytes; low: its next eight bytes. Bytes after
// the folded term's end are 0. A short entry is a plain-folded entry
// without words whose folded term fits the prefix and whose exact bytes
// each have at most one smaller byte folding alike: cases then holds, first
// byte in the top bit, whether each exact byte is the greater of its two,
// and orders two short entries with the same folded term as their exact
// bytes do. Two short entries with equal keys differ only in their entry
// numbers.
struct SHashAnsiSortIndex {
  uint64_t high = ~uint64_t{0};
  uint64_t low = 0;
  uint32_t index = 0;
  uint16_t cases = 0;
  uint8_t isShort = 0;
};

class CHashAnsiWordEntryIndexExtractor {
public:
  using SortIndex = SHashAnsiSortIndex;
  static constexpr bool kComparesWithRecords = true;
  // The bucket, word count and first folded bytes: they order two keys
  // wherever they differ.
  static uint64_t MajorKey(const SortIndex& key) { return key.high; }

  CHashAnsiWordEntryIndexExtractor(int buckets, const CSimilarCharactersMatch* folding);
  // The key of a stored entry.
  SortIndex ExtractSortIndex(const void* record, unsigned length) const;
  // True when a's entry comes before b's; recordA() and recordB() give the
  // stored entries when the keys leave the order open.
  template <class RecordA, class RecordB>
  bool Less(const SortIndex& a, const SortIndex& b, RecordA recordA, RecordB recordB) const {
    if (a.high != b.high) {
      return a.high < b.high;
    }
    if (a.low != b.low) {
      return a.low < b.low;
    }
    if ((a.isShort & b.isShort) != 0) {
      if (a.cases != b.cases) {
        return a.cases < b.cases;
      }
      // Within a load whose entry numbers rise, the records' places give
      // the order of their numbers.
      if (m_loadRising) {
        return a.index < b.index;
      }
      return Number(recordA()) < Number(recordB());
    }
    return m_predicate(Entry(static_cast<const unsigned char*>(recordA()), m_left),
                       Entry(static_cast<const unsigned char*>(recordB()), m_right));
  }

  // Run formation announces each load before its keys are extracted, and
  // the end of the loads before the merges.
  void BeginLoad() const {
    m_inLoad = true;
    m_loadRising = true;
    m_previous = INT32_MIN;
    m_first = true;
  }
  void EndLoads() const {
    m_inLoad = false;
    m_loadRising = false;
  }

private:
  static int32_t Number(const void* record) {
    int32_t number = 0;
    memcpy(&number, static_cast<const unsigned char*>(record) + 4, 4);
    return number;
  }
  // The prefix of an entry folded byte by byte, which may be short; that
  // of an entry whose folding replaces multi-byte sequences.
  void PlainKey(SHashAnsiSortIndex& key, const unsigned char* record, uint8_t flags) const;
  void FoldedKey(SHashAnsiSortIndex& key, const unsigned char* record) const;
  // The in-bucket key of a stored entry (pointers into the record).
  const SBaseWordEntryIndex& Entry(const unsigned char* record, SBaseWordEntryIndex& key) const;

  uint32_t m_buckets;
  const CSimilarCharactersMatch* m_folding;
  // False when the folding maps the terminator elsewhere than to 0 or
  // another byte to 0: the keys then hold only the bucket and word count.
  bool m_prefixes;
  // Per byte: how many smaller bytes fold alike.
  uint8_t m_rank[256];
  CBaseHashAnsiBucketComparePredicate m_predicate;
  mutable SBaseWordEntryIndex m_left;
  mutable SBaseWordEntryIndex m_right;
  mutable std::vector<unsigned char> m_whole;
  mutable bool m_inLoad = false;
  mutable bool m_loadRising = false;
  mutable bool m_first = true;
  mutable int32_t m_previous = 0;
};
