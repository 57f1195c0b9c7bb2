#pragma once
// The word-entry strategy interface of the compiled-glossary writer. The
// writer turns every term it is given into word entries through a strategy
// and, when the glossary is complete, lets the strategy group the entries
// into hash buckets, merge duplicates, drop deleted entries, lay out and
// write the word records, collect the source characters and write the
// alphabetical words sequence. One strategy exists per writer, chosen by
// the writer's operation mode: in memory, serial on disk (low memory), or a
// dry run that only adds up the memory a build would need.
//
// The writer calls, in order: ExpectNumberOfWordEntries; per term
// FindDeleteAddEntry, then WriteWordEntry for the entries to keep and
// DisposeWord for every entry returned; at completion SortWordRecords,
// SetWordEntryOffsets (again whenever a pointer width widened),
// SortWordsAlphabetically, WriteWordRecords, GetSourceLetters,
// WriteWordsSequence.

#include "engine/foundation/io/stream_interfaces.h"
#include "engine/foundation/strings/base_string.h"
#include "engine/glossary/compiler/growing_region.h"
#include "engine/glossary/fetchers/definition_fetchers.h"
#include "engine/glossary/tvd/glossary_log.h"
#include "engine/glossary/tvd/words_sequence_tables.h"

#include <cstdint>
#include <vector>

struct SSourceLinks;
class CExpWordsPosition;

// One definition of the glossary being written.
// 24 bytes: the two narrow fields share one 8-byte slot.
struct SDefinitionLinks {
  int32_t sourceIndex = -1;      // entry number of its source word, -1 when none
  uint8_t deleted = 0;
  uint64_t offset = ~uint64_t{0};  // of its record in the definitions section; all ones when none
  IGlossDefinitionParser* parser = nullptr;  // released with the vector
};

// The writer's definitions, indexed by definition index. Releases every
// parser when destroyed.
class CDefinitionLinksVec : public std::vector<SDefinitionLinks, CLargePageAllocator<SDefinitionLinks>> {
public:
  CDefinitionLinksVec() = default;
  CDefinitionLinksVec(const CDefinitionLinksVec&) = delete;
  CDefinitionLinksVec& operator=(const CDefinitionLinksVec&) = delete;
  ~CDefinitionLinksVec();
  bool IsDeleted(uint32_t index) const { return index >= size() || (*this)[index].deleted != 0; }
};

// Indexed by entry number: the offset of the entry's word record (all ones
// without a record). And one element per hash bucket plus the end.
using CWordOffsetsVector = std::vector<uint64_t>;
using CBucketOffsetsVector = std::vector<uint64_t>;

class IWordPointersBuilder {
public:
  // The number of entries the inputs announce; may throw
  // COutOfMemoryException when they cannot be held.
  virtual void ExpectNumberOfWordEntries(int count) = 0;
  // Entries created so far (every FindDeleteAddEntry call counts).
  virtual int GetNumberOfWordEntries() const = 0;
  virtual void SetGlossaryLog(IGlossaryLog* log) = 0;
  virtual ~IWordPointersBuilder() = default;

  // Creates and numbers an entry. hashedExtent: the leading term bytes that
  // are hashed (the whole expression text for an expression); words: the
  // expression's word positions, null for a single word; reserve: spare
  // bytes to keep for links added later. Returns the entry when adding, null
  // when recording a deletion (add false).
  virtual SSourceLinks* FindDeleteAddEntry(int inputIndex, uint8_t recordFlags, bool mainTerm, bool add,
                                           const SCommonStringPointer& term, int hashedExtent,
                                           CExpWordsPosition* words, int reserve) = 0;
  // Takes back an entry that FindDeleteAddEntry returned.
  virtual void DisposeWord(SSourceLinks* entry) = 0;
  // Keeps the entry (its links as they are now).
  virtual void WriteWordEntry(SSourceLinks& entry) = 0;

  // Sizes both vectors, sorts the entries into buckets and marks what
  // updates deleted (definitions included).
  virtual void SortWordRecords(CWordOffsetsVector& wordOffsets, CBucketOffsetsVector& bucketOffsets,
                               CDefinitionLinksVec& definitions) = 0;
  // Lays out the word records with the writer's current pointer widths;
  // returns the size of the word-records section.
  virtual uint64_t SetWordEntryOffsets(CWordOffsetsVector& wordOffsets, CBucketOffsetsVector& bucketOffsets,
                                       const CDefinitionLinksVec& definitions) = 0;
  // Entries of the entry's expression list that were not deleted.
  virtual int GetNumberOfValidExpressions(const SSourceLinks* entry) const = 0;
  virtual void WriteWordRecords(BWriter& writer, const CWordOffsetsVector& wordOffsets,
                                const CDefinitionLinksVec& definitions) = 0;
  virtual void SortWordsAlphabetically() = 0;
  virtual void GetSourceLetters(TVO::BaseString<wchar_t>& letters) = 0;
  // Writes the words sequence and fills its index and maximum lengths;
  // returns the bytes written.
  virtual uint64_t WriteWordsSequence(BWriter& writer, CWordsSequenceIndex& index,
                                      CWordsSequenceMaxLengths& maxLengths) = 0;
};
