#include "engine/glossary/search/words_page_reads.h"

#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/table_readers.h"

#include <algorithm>
#include <cstring>

namespace {

// The hash table is held whole up to this size (a few hundred kilobytes
// for the largest dictionaries).
constexpr uint64_t kMostHashTableBytes = 64u << 20;
// The bucket bytes one batch holds at most.
constexpr uint64_t kBatchBytes = 4u << 20;
// Buckets this close are read in one read: copying the bytes between them
// costs less than another call to the file.
constexpr uint64_t kJoinGap = 4096;
// GetWordRecords reads larger buckets record by record; they are left to it.
constexpr uint64_t kLargestHeldBucket = 1u << 20;
// When the buckets to read make up this share of the words table or more,
// the table is held whole (up to kMostWordsTableBytes): the records of
// expressions name the records of their words, which lie anywhere in it.
constexpr uint64_t kWholeTableShare = 8;
constexpr uint64_t kMostWordsTableBytes = 256u << 20;

}  // namespace

// Ranges of a section held in memory; reads inside one are served from it,
// any other read goes to the section's reader.
class CWordsPageReads::CHeldRanges : public BRandomAccessReader64 {
public:
  CHeldRanges(BRandomAccessReader64* base, int category) : m_base(base), m_category(category) {}

  void Clear() {
    m_ranges.clear();
    m_used = 0;
  }
  // Reads [start, start + size) of the section and holds it; nothing is
  // held when the read comes short.
  void Hold(uint64_t start, uint64_t size) {
    if (size == 0 || size > UINT32_MAX) {
      return;
    }
    if (m_used + size > m_capacity) {
      const size_t capacity = std::max<size_t>(m_used + size, 2 * m_capacity);
      std::unique_ptr<unsigned char[]> grown(new unsigned char[capacity]);
      if (m_used != 0) {
        std::memcpy(grown.get(), m_bytes.get(), m_used);
      }
      m_bytes = std::move(grown);
      m_capacity = capacity;
    }
    const unsigned want = static_cast<unsigned>(size);
    if (m_base->Read(start, m_bytes.get() + m_used, want, m_category) != want) {
      return;
    }
    m_ranges.push_back({start, size, m_used});
    m_used += size;
  }

  unsigned Read(uint64_t offset, void* buffer, unsigned count, int category) override {
    // Ranges are held in ascending order: the last one starting at or
    // before the offset is the only one that can hold it.
    auto after = std::upper_bound(m_ranges.begin(), m_ranges.end(), offset,
                                  [](uint64_t at, const SRange& range) { return at < range.start; });
    if (after != m_ranges.begin()) {
      const SRange& range = *(after - 1);
      const uint64_t into = offset - range.start;
      if (into <= range.size && count <= range.size - into) {
        if (count != 0) {
          std::memcpy(buffer, m_bytes.get() + range.at + into, count);
        }
        return count;
      }
    }
    return m_base->Read(offset, buffer, count, category);
  }
  uint64_t GetSize() const override { return m_base->GetSize(); }

private:
  struct SRange {
    uint64_t start;
    uint64_t size;
    size_t at;
  };
  BRandomAccessReader64* m_base;
  int m_category;
  std::vector<SRange> m_ranges;
  std::unique_ptr<unsigned char[]> m_bytes;
  size_t m_capacity = 0;
  size_t m_used = 0;
};

CWordsPageReads::CWordsPageReads(CGlossarySearch& search)
    : m_search(search), m_hashReader(search.m_hashReader), m_wordsReader(search.m_wordsReader) {
  if (m_hashReader == nullptr || m_wordsReader == nullptr) {
    return;
  }
  m_hashTable = std::make_unique<CHeldRanges>(m_hashReader, kReadHashRange);
  const uint64_t hashSize = m_hashReader->GetSize();
  if (hashSize <= kMostHashTableBytes) {
    m_hashTable->Hold(0, hashSize);
  }
  m_wordsTable = std::make_unique<CHeldRanges>(m_wordsReader, kReadWordRecord);
  search.m_hashReader = m_hashTable.get();
  search.m_wordsReader = m_wordsTable.get();
}

CWordsPageReads::~CWordsPageReads() {
  m_search.m_hashReader = m_hashReader;
  m_search.m_wordsReader = m_wordsReader;
}

size_t CWordsPageReads::HoldBatch(const std::vector<SWordBucket>& buckets, size_t first) {
  m_wordsTable->Clear();
  const uint64_t tableSize = m_wordsReader->GetSize();
  uint64_t held = 0;
  uint64_t rangeStart = 0;
  uint64_t rangeEnd = 0;
  size_t at = first;
  for (; at < buckets.size(); ++at) {
    const SWordBucket& bucket = buckets[at];
    // Empty, damaged and large buckets are left to the lookup.
    if (bucket.size == 0 || bucket.size > kLargestHeldBucket || bucket.start > tableSize ||
        bucket.size > tableSize - bucket.start) {
      continue;
    }
    const uint64_t end = bucket.start + bucket.size;
    if (rangeEnd != 0 && bucket.start <= rangeEnd + kJoinGap) {
      const uint64_t joined = std::max(rangeEnd, end);
      if (held + (joined - rangeStart) > kBatchBytes && at > first) {
        break;
      }
      rangeEnd = joined;
      continue;
    }
    if (rangeEnd != 0) {
      held += rangeEnd - rangeStart;
      m_wordsTable->Hold(rangeStart, rangeEnd - rangeStart);
      rangeEnd = 0;
    }
    if (held + bucket.size > kBatchBytes && at > first) {
      break;
    }
    rangeStart = bucket.start;
    rangeEnd = end;
  }
  if (rangeEnd != 0) {
    m_wordsTable->Hold(rangeStart, rangeEnd - rangeStart);
  }
  return at;
}

void CWordsPageReads::LookUp(const std::vector<WString>& words, size_t first, size_t last, const OnWord& onWord) {
  last = std::min(last, words.size());
  if (first >= last) {
    return;
  }
  if (m_wordsTable == nullptr || !m_search.m_attached || m_search.m_folding == nullptr) {
    for (size_t i = first; i < last; ++i) {
      SWordBucket unknown;
      unknown.word = i;
      onWord(unknown);
    }
    return;
  }
  std::vector<SWordBucket> buckets;
  buckets.reserve(last - first);
  for (size_t i = first; i < last; ++i) {
    SWordBucket& bucket = buckets.emplace_back();
    bucket.word = i;
    bucket.bucketKnown = true;
    // A word whose bucket cannot be found is handed on last with the
    // failure.
    bucket.result = m_search.GetWordBucket(words[i], bucket.start, bucket.size);
    if (bucket.result != 0) {
      bucket.start = UINT64_MAX;
      bucket.size = 0;
    }
  }
  std::stable_sort(buckets.begin(), buckets.end(),
                   [](const SWordBucket& a, const SWordBucket& b) { return a.start < b.start; });
  uint64_t wanted = 0;
  for (const SWordBucket& bucket : buckets) {
    wanted += bucket.size;
  }
  const uint64_t tableSize = m_wordsReader->GetSize();
  if (tableSize <= kMostWordsTableBytes && wanted >= tableSize / kWholeTableShare) {
    m_wordsTable->Clear();
    m_wordsTable->Hold(0, tableSize);
    for (const SWordBucket& bucket : buckets) {
      onWord(bucket);
    }
    m_wordsTable->Clear();
    return;
  }
  for (size_t at = 0; at < buckets.size();) {
    const size_t end = HoldBatch(buckets, at);
    for (; at < end; ++at) {
      onWord(buckets[at]);
    }
  }
  m_wordsTable->Clear();
}
