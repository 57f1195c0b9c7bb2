#pragma once
// The dry-run word-entry strategy (operation mode 2): counts what a build
// would need instead of storing anything, so that the compiler can report
// the memory a glossary needs when neither real build succeeded.

#include "engine/glossary/compiler/word_entries.h"
#include "engine/glossary/compiler/word_pointers_builder.h"

#include <cstdint>

class CCommonLookupBuilder;

class CSourcesMemoryCalculation : public IWordPointersBuilder {
public:
  explicit CSourcesMemoryCalculation(CCommonLookupBuilder& writer);
  ~CSourcesMemoryCalculation() override = default;

  // Expected size = 120 x count, at most 2^30; replaces the previous value.
  void ExpectNumberOfWordEntries(int count) override;
  int GetNumberOfWordEntries() const override { return m_entryCounter; }
  void SetGlossaryLog(IGlossaryLog*) override {}
  // Counts the entry and returns the one scratch entry, deletions included.
  SSourceLinks* FindDeleteAddEntry(int inputIndex, uint8_t recordFlags, bool mainTerm, bool add,
                                   const SCommonStringPointer& term, int hashedExtent, CExpWordsPosition* words,
                                   int reserve) override;
  void DisposeWord(SSourceLinks*) override {}
  void WriteWordEntry(SSourceLinks&) override {}
  // One bucket offset 0; every definition deleted, without source.
  void SortWordRecords(CWordOffsetsVector& wordOffsets, CBucketOffsetsVector& bucketOffsets,
                       CDefinitionLinksVec& definitions) override;
  uint64_t SetWordEntryOffsets(CWordOffsetsVector&, CBucketOffsetsVector&, const CDefinitionLinksVec&) override {
    return 0;
  }
  int GetNumberOfValidExpressions(const SSourceLinks*) const override { return 0; }
  void WriteWordRecords(BWriter&, const CWordOffsetsVector&, const CDefinitionLinksVec&) override {}
  void SortWordsAlphabetically() override {}
  void GetSourceLetters(TVO::BaseString<wchar_t>&) override {}
  uint64_t WriteWordsSequence(BWriter&, CWordsSequenceIndex&, CWordsSequenceMaxLengths&) override { return 0; }

  void GetRequestedMemorySizes(uint64_t& first, uint64_t& second, uint64_t& expected) const {
    first = m_first;
    second = m_second;
    expected = m_expected;
  }

private:
  uint64_t m_first = 0;
  uint64_t m_second = 0;
  uint64_t m_expected = 0;
  int m_entryCounter = 0;
  CCommonLookupBuilder& m_writer;
  SSourceLinks m_scratch;
};
