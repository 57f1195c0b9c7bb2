#pragma once
// The word records of many words at once, for the words pages: looking the
// words up one by one reads a hash entry and a bucket each, every read a
// system call that copies a whole read window. Here the hash buckets table
// is read whole, then the words' buckets in ascending order, neighbouring
// buckets in one read, a batch of bounded size at a time; the lookups run
// over those bytes and find what GetWordRecords finds.

#include "engine/foundation/strings/base_string.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class BRandomAccessReader64;
class CGlossarySearch;

class CWordsPageReads {
public:
  using WString = TVO::BaseString<wchar_t>;
  // A word to look up: its index and, when bucketKnown, GetWordBucket's
  // result and extent for it.
  struct SWordBucket {
    uint64_t start = 0;
    uint64_t size = 0;
    size_t word = 0;
    int result = 0;
    bool bucketKnown = false;
  };
  // Looks the word up; records read there hold readers of this object and
  // are not kept past the call.
  using OnWord = std::function<void(const SWordBucket&)>;

  // While the object lives, the search's lookups go through the bytes it
  // holds (and through the file for anything else).
  explicit CWordsPageReads(CGlossarySearch& search);
  ~CWordsPageReads();
  CWordsPageReads(const CWordsPageReads&) = delete;
  CWordsPageReads& operator=(const CWordsPageReads&) = delete;

  // Reads the buckets of words[first, last) ahead and calls onWord for
  // each of them, in the order their buckets lie in the words table (not
  // the words' order).
  void LookUp(const std::vector<WString>& words, size_t first, size_t last, const OnWord& onWord);

private:
  class CHeldRanges;
  // Holds the buckets from first on, as many as one batch takes; the end
  // of the batch.
  size_t HoldBatch(const std::vector<SWordBucket>& buckets, size_t first);

  CGlossarySearch& m_search;
  BRandomAccessReader64* m_hashReader;
  BRandomAccessReader64* m_wordsReader;
  std::unique_ptr<CHeldRanges> m_hashTable;
  std::unique_ptr<CHeldRanges> m_wordsTable;
};
