#pragma once
// The in-memory word-entry strategy (operation mode 0): every entry, record
// and Unicode form in three contiguous stores addressed by 32-bit offsets,
// deletions as a bitmap, buckets by counting and placement. Glossaries whose
// announced entries would need more than the fixed memory budget are
// refused with COutOfMemoryException, after which the front end builds
// with the low-memory strategy.

#include "engine/foundation/io/memory_streams.h"
#include "engine/glossary/compiler/growing_region.h"
#include "engine/glossary/compiler/word_buckets_builder.h"
#include "engine/glossary/compiler/word_entries.h"
#include "engine/glossary/compiler/word_entry_maker.h"
#include "engine/glossary/compiler/word_pointers_builder.h"
#include "engine/glossary/storage/serial_records_storage.h"
#include "engine/linguistics/corrections/phonetic/metaphone.h"

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <vector>

class CCommonLookupBuilder;


// Reads the hash and entry number of a stored entry's header and points the
// entry at the entry buffer behind it (header 8, no Unicode form).
void SetWordEntryPointers(SSourceLinks& entry, const void* stored);
// Points the entry's Unicode form at the bytes behind its entry buffer.
void SetEnhancedWordEntryPointers(SSourceLinks& entry, const void* allocation);
// Copies the bytes between begin and end without identifier parts (marker
// to marker); an unclosed identifier is copied with its marker. Zero
// terminated; returns the bytes before the zero.
int RemoveIDsFromString(const CWinCSMultiByteGuide& guide, const char* begin, const char* end, char marker,
                        char* output);
int my_strcmp(const char* a, const char* b);

class CSourcesIndicesManipulator : public CWordEntryStrategyBase {
public:
  // Throws a heap BWString* (kMetaphoneNotInitialized) when the phonetic
  // key service is not working.
  explicit CSourcesIndicesManipulator(CCommonLookupBuilder& writer);
  ~CSourcesIndicesManipulator() override;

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

  // How many entries a build may announce before the memory check refuses.
  static constexpr double kBytesPerAnnouncedEntry = 120.0;

private:
  // The words sequence section and its two tables, and the letters of the
  // Unicode forms.
  struct SWordsSequence {
    std::vector<unsigned char> bytes;
    CWordsSequenceIndex index;
    CWordsSequenceMaxLengths maxLengths;
    TVO::BaseString<wchar_t> letters;
  };

  // The Unicode forms' offsets in the order of the words sequence. Throws
  // COutOfMemoryException.
  CEntryOffsetsVector SortFormsAlphabetically() const;
  // Needs the deletions marked; the terms' code page and language as the
  // writer gives them.
  SWordsSequence MakeWordsSequence(const CEntryOffsetsVector& alphabetical, uint32_t codePage, int language) const;
  // Starts sorting the forms, and once the deletions are known making the
  // words sequence, each on a thread of its own while the word records are
  // laid out and written (or, when no thread can be started, when first
  // asked for).
  void StartAlphabeticalSort();
  void StartWordsSequence();
  SWordsSequence& GetWordsSequence();

  void StoreDeletion(const unsigned char* record, uint32_t length) override;
  void MarkDeletedDefinitions(CDefinitionLinksVec& definitions);
  int FillDeletedEntriesBuffer(const CDefinitionLinksVec& definitions);
  int FillDeletedExpressionWordEntriesBuffer(const CDefinitionLinksVec& definitions);
  bool AllDefinitionsDeleted(const SSourceLinks& entry, const CDefinitionLinksVec& definitions) const;
  // Merges the stored entries at the run's offsets into first (its
  // expression list, then its definitions, each followed by theirs in run
  // order, as MergeWith one after the other would) and writes the record,
  // header included, to merged. False when the run adds nothing.
  bool MergeRun(const SSourceLinks& first, const std::vector<uint32_t>& run, bool source,
                CBlocksListAllocator& allocator, std::vector<unsigned char>& merged) const;

  std::unique_ptr<CRecordsRegionStore> m_entries;
  // The merged records of the last SetWordEntryOffsets.
  std::unique_ptr<CRecordsRegionStore> m_records;
  // Where each word record lies, in bucket order: a merged record in
  // m_records, else its entry in m_entries.
  struct SRecordPlace {
    uint32_t offset;
    bool merged;
    SLongWordRecordCounts counts;
  };
  std::vector<SRecordPlace> m_recordOrder;
  // Per written entry with definitions: its entry number (u32 LE), then its
  // Unicode form as 32-bit characters (LE) and a zero.
  std::unique_ptr<CRecordsRegionStore> m_unicode;
  std::unique_ptr<CWordBucketsBuilder> m_buckets;
  // The definitions as the last SetWordEntryOffsets saw them.
  CDefinitionsDigest m_digest;
  CEntryOffsetsVector m_bucketOrder;
  std::optional<SWordsSequence> m_sequence;
  // Last, so that their threads have ended before what they read goes.
  std::shared_future<CEntryOffsetsVector> m_alphabetical;
  std::future<SWordsSequence> m_sequenceMaking;
};
