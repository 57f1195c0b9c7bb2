#pragma once
// Builds a word entry the way both word-entry strategies store it, so that
// the in-memory and the low-memory build write the same glossary: the
// hashed text (identifiers removed from expressions), its folded form and
// CRC-32, the Unicode form after the entry, the entry's flags and its 8-byte
// header (hash, entry number).

#include "engine/foundation/strings/string_classes.h"
#include "engine/glossary/compiler/word_entries.h"
#include "engine/glossary/compiler/word_pointers_builder.h"
#include "engine/glossary/tvd/similar_characters.h"

#include <cstdint>
#include <vector>

class CCommonLookupBuilder;
class CMetaphone;

inline constexpr const wchar_t kMetaphoneNotInitialized[] = L"Metaphones engine not initialized";

// Buffers one strategy reuses from entry to entry.
struct SWordEntryScratch {
  std::vector<unsigned char> withoutIds;
  std::vector<unsigned char> folded;
  TVO::BaseString<wchar_t> form;
};

// The new entry, from the writer's source allocator (released again when
// building it throws).
SSourceLinks* MakeWordEntry(CCommonLookupBuilder& writer, const CSimilarCharactersMatch& folding,
                            SWordEntryScratch& scratch, uint32_t entryNumber, int inputIndex, uint8_t recordFlags,
                            bool mainTerm, bool add, const SCommonStringPointer& term, int hashedExtent,
                            CExpWordsPosition* words, int reserve);

// What both word-entry strategies share: the writer and its folding, the
// numbering and making of entries, the bits of deleted entries, and whether
// the inputs update or delete. Each strategy keeps deletion records its own
// way (StoreDeletion).
class CWordEntryStrategyBase : public IWordPointersBuilder {
public:
  int GetNumberOfWordEntries() const final { return m_entryCounter; }
  void SetGlossaryLog(IGlossaryLog* log) final { m_log = log; }
  SSourceLinks* FindDeleteAddEntry(int inputIndex, uint8_t recordFlags, bool mainTerm, bool add,
                                   const SCommonStringPointer& term, int hashedExtent, CExpWordsPosition* words,
                                   int reserve) final;
  void DisposeWord(SSourceLinks* entry) final;

protected:
  // Throws a heap BWString* (kMetaphoneNotInitialized) when the phonetic
  // key service is not working.
  explicit CWordEntryStrategyBase(CCommonLookupBuilder& writer);

  // Keeps the record of a deletion (the entry's header and buffer).
  virtual void StoreDeletion(const unsigned char* record, uint32_t length) = 0;

  bool IsDeleted(uint32_t entryNumber) const;
  void SetDeleted(uint32_t entryNumber);

  CCommonLookupBuilder& m_writer;
  CMetaphone& m_metaphone;
  const CSimilarCharactersMatch& m_folding;
  IGlossaryLog* m_log = nullptr;
  // An input after the first gave a main term: the update passes run.
  bool m_update = false;
  // A deletion was recorded: the deletion passes run.
  bool m_hasDeletions = false;
  int m_entryCounter = 0;
  // One bit per entry number, sized by the strategy once all are made.
  std::vector<uint8_t> m_deleted;
  SWordEntryScratch m_entryScratch;
};
