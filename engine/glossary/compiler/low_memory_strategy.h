#pragma once
// The low-memory word-entry strategy (operation mode 1). It makes the same
// sections from the same entries as the in-memory strategy, but every entry
// is appended as one record to a disk-backed record storage, and every later
// step is a sequential scan from one storage into the next or an external
// merge sort. Memory beyond the storages: a few 15 MiB buffers, the
// deleted-entries bitmap and the writer's two offset vectors.
//
// Records of the entry storage: the entry header (hash, entry number; u32
// LE each) and the entry buffer; readers ignore whatever follows the entry
// buffer (a deletion stores its whole allocation). Records of the Unicode
// storage: one Unicode form, 32-bit little-endian characters and a zero.
//
// Every storage is titled with the output file's base name and lives in the
// engine's temporary folder; its files are deleted when the last pointer to
// it goes, so a failure anywhere (thrown through) leaves none behind.

#include "engine/foundation/io/memory_streams.h"
#include "engine/glossary/compiler/serial_records_sort.h"
#include "engine/glossary/compiler/word_entries.h"
#include "engine/glossary/compiler/word_entry_maker.h"
#include "engine/glossary/compiler/word_pointers_builder.h"
#include "engine/glossary/tvd/similar_characters.h"
#include "engine/linguistics/corrections/phonetic/metaphone.h"

#include <cstdint>
#include <memory>
#include <vector>

class CCommonLookupBuilder;

// Copies a stored entry (header and entry buffer) into the entry's own
// allocation, grown only when too short, and reads the copy.
void SetInternalBufferAndPointers(CBlocksListAllocator* allocator, SSourceLinks& entry, const void* record,
                                  unsigned length);

class CSerialSourcesManipulator : public CWordEntryStrategyBase {
public:
  // Throws a heap BWString* when the phonetic key service is not working,
  // and what the storages throw when the temporary folder is not usable.
  explicit CSerialSourcesManipulator(CCommonLookupBuilder& writer);
  ~CSerialSourcesManipulator() override;

  void ExpectNumberOfWordEntries(int count) override;
  void WriteWordEntry(SSourceLinks& entry) override;
  void SortWordRecords(CWordOffsetsVector& wordOffsets, CBucketOffsetsVector& bucketOffsets,
                       CDefinitionLinksVec& definitions) override;
  uint64_t SetWordEntryOffsets(CWordOffsetsVector& wordOffsets, CBucketOffsetsVector& bucketOffsets,
                               const CDefinitionLinksVec& definitions) override;
  int GetNumberOfValidExpressions(const SSourceLinks* entry) const override;
  void WriteWordRecords(BWriter& writer, const CWordOffsetsVector& wordOffsets,
                        const CDefinitionLinksVec& definitions) override;
  void SortWordsAlphabetically() override;
  void GetSourceLetters(TVO::BaseString<wchar_t>& letters) override;
  uint64_t WriteWordsSequence(BWriter& writer, CWordsSequenceIndex& index,
                              CWordsSequenceMaxLengths& maxLengths) override;

  // Sorts the entry storage into hash order over the given bucket count.
  void SortWordsForLookup(int buckets);
  void MarkDeletedDefinitions(CDefinitionLinksVec& definitions);
  // Each rewrites the entry storage without the entries it deletes; the
  // count deleted.
  int FillDeletedEntriesBuffer(const CDefinitionLinksVec& definitions);
  int FillDeletedExpressionWordEntriesBuffer(const CDefinitionLinksVec& definitions);
  // Appends the entry's Unicode form with its terminator.
  static void StoreUnicodeWordEntry(CSerialRecordsStorage* storage, const SSourceLinks* entry);

  // Read-ahead of every scan and the sorts' budget: 15 MiB. Tests lower it
  // to drive multi-run sorts with small inputs; returns the one before.
  static int SetBufferBytesForTesting(int bytes);
  static int BufferBytes();

private:
  void StoreDeletion(const unsigned char* record, uint32_t length) override;
  // Ends the records added so far (the appenders' blocks included).
  void EndRecords();
  // One scan that keeps the records keep() accepts; those it refuses are
  // marked deleted. The count refused.
  template <class Keep>
  int RewriteEntries(const wchar_t* passName, int steps, Keep keep);

  SerialRecordsStoragePtr m_entries;
  SerialRecordsStoragePtr m_unicode;
  // The merged records of the last SetWordEntryOffsets.
  SerialRecordsStoragePtr m_merged;
  std::unique_ptr<CBlockedRecordsAppender> m_entryAppender;
  std::unique_ptr<CBlockedRecordsAppender> m_unicodeAppender;
  std::vector<unsigned char> m_scratch;
};
