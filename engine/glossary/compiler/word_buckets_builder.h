#pragma once
// Arranges the in-memory strategy's stored word entries bucket by bucket
// (hash modulo the bucket count, both unsigned 32-bit), each bucket sorted so
// that entries with the same folded term lie together, equal terms next to
// each other, and earlier entries before later ones: counting, placing, then
// sorting each bucket alone.

#include "engine/foundation/memory/progress_report.h"
#include "engine/glossary/tvd/similar_characters.h"
#include "engine/glossary/compiler/growing_region.h"
#include "engine/glossary/compiler/word_entries.h"

#include <cstdint>
#include <cstring>
#include <vector>

class CWordsBucketLocator {
public:
  void IncreaseNumEntries() { ++m_entries; }
  int GetNumEntries() const { return m_entries; }
  void SetNextEntryLocation(int location) { m_next = location; }
  int GetAndIncreaseEntryLocation() { return m_next++; }

private:
  int m_entries = 0;
  int m_next = 0;
};

// The sort key of one stored entry, read in place from its record.
struct SBaseWordEntryIndex {
  SBaseWordEntryIndex() = default;
  explicit SBaseWordEntryIndex(const struct SSourceLinks& entry) { Set(entry); }
  void Set(const struct SSourceLinks& entry);

  const char* term = nullptr;
  int termLength = 0;
  int32_t entryNumber = -1;
  int wordCount = 0;
  const unsigned char* words = nullptr;  // u32 LE each, bit 31 the mark
  uint8_t entryFlags = 0;
};

class CBaseHashAnsiBucketComparePredicate {
public:
  explicit CBaseHashAnsiBucketComparePredicate(const CSimilarCharactersMatch* folding) : m_folding(folding) {}
  // True when a comes before b: fewer words, folded term, exact bytes,
  // conjugation marks, entry number.
  bool operator()(const SBaseWordEntryIndex& a, const SBaseWordEntryIndex& b) const;

private:
  const CSimilarCharactersMatch* m_folding;
  mutable std::vector<unsigned char> m_left;
  mutable std::vector<unsigned char> m_right;
};

// A bucket's entry with the first eight bytes of its term folded byte by
// byte, packed big-endian and ending at the first byte that folds to zero:
// what the comparison of two plain-folding entries looks at first.
struct SWordEntryForBucketSort {
  uint32_t offset = 0xFFFFFFFFu;
  uint64_t basicPrefix = 0;
  SBaseWordEntryIndex key;
};

// The same order as CBaseHashAnsiBucketComparePredicate, with two shortcuts:
// plain-folding entries whose prefixes differ are ordered by them, and
// entries with the same term bytes (equal under every folding) go straight
// to their conjugation marks and entry numbers. Buckets hold many entries of
// the same term.
class CFastHashAnsiBucketComparePredicate {
public:
  explicit CFastHashAnsiBucketComparePredicate(const CSimilarCharactersMatch* folding) : m_base(folding) {}
  bool operator()(const SWordEntryForBucketSort& a, const SWordEntryForBucketSort& b) const {
    if (a.key.wordCount != b.key.wordCount) {
      return a.key.wordCount < b.key.wordCount;
    }
    if ((a.key.entryFlags & b.key.entryFlags & kEntryPlainFolding) != 0 && a.basicPrefix != b.basicPrefix) {
      return a.basicPrefix < b.basicPrefix;
    }
    const int leftLength = a.key.term != nullptr ? a.key.termLength : 0;
    const int rightLength = b.key.term != nullptr ? b.key.termLength : 0;
    if (leftLength == rightLength &&
        (leftLength == 0 || memcmp(a.key.term, b.key.term, static_cast<size_t>(leftLength)) == 0)) {
      const int marks = a.key.wordCount > 0 ? CompareExpressionWordConjSigns(a.key.wordCount, a.key.words,
                                                                             b.key.wordCount, b.key.words)
                                            : 0;
      return marks != 0 ? marks < 0 : a.key.entryNumber < b.key.entryNumber;
    }
    return m_base(a.key, b.key);
  }
  // Fills the prefix of an entry whose key is set.
  static void SetPrefix(const CSimilarCharactersMatch& folding, SWordEntryForBucketSort& entry);

private:
  CBaseHashAnsiBucketComparePredicate m_base;
};

class CWordBucketsBuilder {
public:
  CWordBucketsBuilder(CRecordsRegionStore* entries, const CSimilarCharactersMatch* folding,
                      CStackBasedProgressReport& progress);

  void SetNumberOfBuckets(int count);
  // Every record offset of the entry store, bucket by bucket, each sorted.
  void SortWordOffsets(CEntryOffsetsVector& output);

private:
  void CalculateBucketSizes();
  void CalculateBucketEntryIndicesStartLocation();
  void PositionWordOffsetsByBuckets(CEntryOffsetsVector& output);
  void SortOffsetsInEachBucket(CEntryOffsetsVector& output);
  // Sorts the buckets from first to before end, whose entries begin at start.
  void SortBuckets(CEntryOffsetsVector& output, size_t firstBucket, size_t endBucket, size_t start) const;
  uint32_t BucketOf(uint32_t offset) const;

  std::vector<CWordsBucketLocator> m_locators;
  CRecordsRegionStore* m_entries;
  const CSimilarCharactersMatch* m_folding;
  CStackBasedProgressReport& m_progress;
};
