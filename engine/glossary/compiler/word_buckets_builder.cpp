/*
 * Puts the offsets of the stored word entries into bucket order, sorted within each bucket. One
 * pass over the records counts the entries per bucket, running totals turn the counts into start
 * positions, and a second pass drops each offset into its bucket's range. A few threads then sort
 * separate runs of buckets in the same output vector. SortWordOffsets runs these steps in the
 * order they need; SetNumberOfBuckets has to come first, because the number of locators decides
 * which bucket a record belongs to.
 */
#include "engine/glossary/compiler/word_buckets_builder.h"

#include "engine/foundation/threads/crash_guard.h"
#include "engine/foundation/threads/parallel_parts.h"
#include "platform/files/byte_order.h"
#include "engine/glossary/compiler/in_memory_strategy.h"
#include "engine/glossary/compiler/word_entries.h"

#include <algorithm>
#include <cstring>

namespace {

// Threads that sort the buckets, the calling one included.
constexpr size_t kMostSortThreads = 3;

}  // namespace

void SBaseWordEntryIndex::Set(const SSourceLinks& entry) {
  term = entry.term.text;
  termLength = entry.term.length;
  entryNumber = static_cast<int32_t>(entry.entryNumber);
  wordCount = entry.numWords;
  words = entry.wordPositions;
  entryFlags = entry.entryFlags != nullptr ? *entry.entryFlags : 0;
}

// Orders by word count, folded text, exact text, the conjugation marks of expressions and last the
// entry number. That final tie-break leaves no two entries equal, so std::sort, which isn't
// stable, still gives the same result each time.
bool CBaseHashAnsiBucketComparePredicate::operator()(const SBaseWordEntryIndex& a, const SBaseWordEntryIndex& b) const {
  if (a.wordCount != b.wordCount) {
    return a.wordCount < b.wordCount;
  }
  const char* left = a.term != nullptr ? a.term : "";
  const char* right = b.term != nullptr ? b.term : "";
  int difference = 0;
  // The short cut applies only when both entries are plain. It has to rank them just as the full
  // folding below does, or mixed comparisons would contradict each other and std::sort would lose
  // its guarantees.
  if ((a.entryFlags & kEntryPlainFolding) != 0 && (b.entryFlags & kEntryPlainFolding) != 0) {
    difference = m_folding->StringCompareIgnoreCaseBasic(left, right);
  } else {
    auto fold = [this](const char* text, int length, std::vector<unsigned char>& out) {
      // Room for the text and its terminator, which are folded together. Afterwards the buffer is
      // cut to the folded length and closed with a zero for my_strcmp.
      out.resize(static_cast<size_t>(length) + 1);
      bool plain = true;
      const int folded = m_folding->TranslateSimilarCharacters(reinterpret_cast<const unsigned char*>(text), length + 1,
                                                               out.data(), plain);
      out.resize(static_cast<size_t>(folded));
      out.push_back(0);
    };
    // Each comparison that gets here overwrites m_left and m_right, so threads must not share one
    // predicate object.
    fold(left, a.termLength, m_left);
    fold(right, b.termLength, m_right);
    difference = my_strcmp(reinterpret_cast<const char*>(m_left.data()), reinterpret_cast<const char*>(m_right.data()));
  }
  if (difference == 0) {
    // Terms that fold alike are ordered by their exact bytes, which puts "Paris" before "paris".
    difference = my_strcmp(left, right);
  }
  if (difference == 0 && a.wordCount > 0) {
    difference = CompareExpressionWordConjSigns(a.wordCount, a.words, b.wordCount, b.words);
  }
  if (difference != 0) {
    return difference < 0;
  }
  return a.entryNumber < b.entryNumber;
}

void CFastHashAnsiBucketComparePredicate::SetPrefix(const CSimilarCharactersMatch& folding,
                                                    SWordEntryForBucketSort& entry) {
  const char* term = entry.key.term != nullptr ? entry.key.term : "";
  // The comparison stops at the terminator only when it folds to zero.
  uint64_t packed = 0;
  size_t i = 0;
  // Up to eight folded bytes are packed with the first one highest, so comparing two prefixes as
  // numbers ranks them like the bytes. If zero folded to something else, the loop could run past
  // the terminator; the prefix then stays 0.
  if (folding.GetFoldedByte(0) == 0) {
    for (; i < 8; ++i) {
      const uint8_t folded = folding.GetFoldedByte(static_cast<unsigned char>(term[i]));
      if (folded == 0) {
        break;
      }
      packed = (packed << 8) | folded;
    }
  }
  // Moves a short prefix to the top: two bytes 0x61 0x62 become 0x6162000000000000. The case i ==
  // 0 is kept apart because shifting a 64-bit value by 64 is undefined.
  entry.basicPrefix = i == 0 ? 0 : packed << (8 * (8 - i));
}

CWordBucketsBuilder::CWordBucketsBuilder(CRecordsRegionStore* entries, const CSimilarCharactersMatch* folding,
                                         CStackBasedProgressReport& progress)
    : m_entries(entries), m_folding(folding), m_progress(progress) {}

void CWordBucketsBuilder::SetNumberOfBuckets(int count) {
  m_locators.assign(static_cast<size_t>(std::max(count, 0)), CWordsBucketLocator());
}

uint32_t CWordBucketsBuilder::BucketOf(uint32_t offset) const {
  // The bucket is the record's first four bytes, read little-endian, modulo the number of buckets.
  // With no buckets this would divide by zero, so both callers return early in that case.
  return GetLeU32(m_entries->GetRecordByOffset(offset)) % static_cast<uint32_t>(m_locators.size());
}

void CWordBucketsBuilder::CalculateBucketSizes() {
  if (m_locators.empty()) {
    return;
  }
  for (uint32_t offset : m_entries->GetRecordOffsets()) {
    // Adds to the counts already held, so the locators must be fresh from SetNumberOfBuckets
    // before each sort.
    m_locators[BucketOf(offset)].IncreaseNumEntries();
  }
}

// Counts of 2, 0 and 3 give the starts 0, 2 and 2; an empty bucket shares its start with the next
// one.
void CWordBucketsBuilder::CalculateBucketEntryIndicesStartLocation() {
  int total = 0;
  for (CWordsBucketLocator& locator : m_locators) {
    locator.SetNextEntryLocation(total);
    total += locator.GetNumEntries();
  }
}

void CWordBucketsBuilder::PositionWordOffsetsByBuckets(CEntryOffsetsVector& output) {
  if (m_locators.empty()) {
    return;
  }
  output.resize(m_entries->GetRecordOffsets().size());
  for (uint32_t offset : m_entries->GetRecordOffsets()) {
    // Moves the bucket's position on by one, so after this pass the locators no longer hold the
    // starts. The sorting below works them out again from the counts.
    output[static_cast<size_t>(m_locators[BucketOf(offset)].GetAndIncreaseEntryLocation())] = offset;
  }
}

void CWordBucketsBuilder::SortBuckets(CEntryOffsetsVector& output, size_t firstBucket, size_t endBucket,
                                      size_t start) const {
  int largest = 0;
  for (size_t bucket = firstBucket; bucket < endBucket; ++bucket) {
    largest = std::max(largest, m_locators[bucket].GetNumEntries());
  }
  // Sized once for the largest bucket of the run and reused. Scratch and predicate are local, so
  // parallel calls share neither.
  std::vector<SWordEntryForBucketSort> scratch(static_cast<size_t>(largest));
  const CFastHashAnsiBucketComparePredicate predicate(m_folding);
  for (size_t bucket = firstBucket; bucket < endBucket; ++bucket) {
    const size_t count = static_cast<size_t>(m_locators[bucket].GetNumEntries());
    if (count > 1) {
      for (size_t i = 0; i < count; ++i) {
        // The entries of a bucket lie all over the store: ask for the next
        // ones early.
        if (i + 4 < count) {
          __builtin_prefetch(m_entries->GetRecordByOffset(output[start + i + 4]));
        }
        SSourceLinks entry;
        SetWordEntryPointers(entry, m_entries->GetRecordByOffset(output[start + i]));
        scratch[i].offset = output[start + i];
        scratch[i].key.Set(entry);
        CFastHashAnsiBucketComparePredicate::SetPrefix(*m_folding, scratch[i]);
      }
      std::sort(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(count), predicate);
      for (size_t i = 0; i < count; ++i) {
        output[start + i] = scratch[i].offset;
      }
    }
    // Runs for skipped buckets too; a bucket with one entry still takes up its place in output.
    start += count;
  }
}

void CWordBucketsBuilder::SortOffsetsInEachBucket(CEntryOffsetsVector& output) {
  TVO_CRASH_GUARD(guard, L"WBsB::SortOIEB()");
  // Each bucket is sorted alone, so a few threads take a run of buckets
  // each, about as many entries each.
  const size_t parts = std::min(GetParallelPartCount(kMostSortThreads), std::max<size_t>(m_locators.size(), 1));
  // Boundaries default to the end, so a part that gets no bucket has an empty range. With bucket
  // sizes 4, 1 and 4 and three parts, the cuts aim at 3 and 6: part 1 starts at bucket 1, position
  // 4, no bucket starts at 6 or later, and part 2 stays empty.
  std::vector<size_t> firstBuckets(parts + 1, m_locators.size());
  std::vector<size_t> starts(parts + 1, output.size());
  firstBuckets[0] = 0;
  starts[0] = 0;
  size_t part = 1;
  size_t start = 0;
  for (size_t bucket = 0; bucket < m_locators.size() && part < parts; ++bucket) {
    if (start >= output.size() * part / parts) {
      firstBuckets[part] = bucket;
      starts[part] = start;
      ++part;
    }
    start += static_cast<size_t>(m_locators[bucket].GetNumEntries());
  }
  m_progress.SetDivisionExtent(static_cast<int>(m_locators.size() / 10));
  // The parts write to ranges of output that don't overlap, so no lock is needed.
  RunParallelParts(parts, [&](size_t index) {
    SortBuckets(output, firstBuckets[index], firstBuckets[index + 1], starts[index]);
  });
  // Progress is reported by the calling thread after the parts have run, one step for every ten
  // buckets.
  for (size_t step = 0; step < m_locators.size() / 10; ++step) {
    m_progress.AdvanceProgress(1);
  }
}

void CWordBucketsBuilder::SortWordOffsets(CEntryOffsetsVector& output) {
  TVO_CRASH_GUARD(guard, L"WBsB::Sort()");
  output.clear();
  // The three divisions below, 5, 8 and 87, add up to this extent.
  m_progress.SetDivisionExtent(100);
  {
    CAutoProgressDivision division(m_progress, 5);
    CalculateBucketSizes();
  }
  CalculateBucketEntryIndicesStartLocation();
  {
    CAutoProgressDivision division(m_progress, 8);
    PositionWordOffsetsByBuckets(output);
  }
  CAutoProgressDivision division(m_progress, 87);
  SortOffsetsInEachBucket(output);
}
