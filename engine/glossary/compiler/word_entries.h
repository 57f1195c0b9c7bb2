#pragma once
// Word entries of the glossary compiler. Every term, every word of a
// multi-word term and every multi-word term itself becomes one entry while a
// glossary is compiled: an SSourceLinks view over a small entry buffer that
// holds the entry's term, flags, the entry numbers of the expressions it
// belongs to (or of the words it is made of) and the indices of its
// definitions. The word-entry strategies store the buffers, merge equal terms
// and write each surviving entry as a long word record.
//
// An entry lives in one allocation from the writer's block allocator:
//   header (the strategy's: hash u32 LE, entry number u32 LE)
//   entry buffer (all integers little-endian):
//     0  input index (u32)
//     4  record flags byte (0x20 or 0x40, 0x02 for an expression)
//     5  entry flags byte (kEntry* below)
//     6  with kEntryHasTerm: the term bytes, a zero byte, the hashed extent (u32)
//        with kEntryHasWords: n, then n word entry numbers (bit 31: marked)
//        else with kEntryHasExpressions: e, then e expression entry numbers
//        with kEntryHasDefinitions: d, then d definition indices
//   suffix: the Unicode form (32-bit characters and a zero), then spare bytes
// Allocations are not aligned: every multi-byte value is read and written
// byte by byte.

#include "engine/foundation/io/stream_interfaces.h"
#include "engine/foundation/strings/base_string.h"
#include "engine/foundation/strings/multibyte_guide.h"
#include "engine/glossary/blocks/blocks_list_allocator.h"
#include "engine/glossary/tvd/section_table.h"

#include <cstdint>
#include <list>
#include <vector>

class IWordPointersBuilder;
class CDefinitionLinksVec;

// Entry flags byte.
inline constexpr uint8_t kEntryHasWords = 0x01;        // an expression with its word positions
inline constexpr uint8_t kEntryHasDefinitions = 0x02;  // carries definition indices
inline constexpr uint8_t kEntryHasExpressions = 0x04;  // carries an expression list
inline constexpr uint8_t kEntryHasTerm = 0x08;
inline constexpr uint8_t kEntryMainTerm = 0x10;
inline constexpr uint8_t kEntryAdded = 0x20;        // clear for a deletion record
inline constexpr uint8_t kEntryPlainFolding = 0x40;  // the folding replaced no multi-byte sequence

// Bit 31 of a word entry number inside an expression: the word is marked
// ('/' before it in the term).
inline constexpr uint32_t kWordMarkBit = 0x80000000u;
// Word offsets and definition offsets of entries without a record.
inline constexpr uint64_t kNoOffset = ~uint64_t{0};

// One word of an expression.
struct SExpWordPosition {
  SCommonStringPointer word;
  uint8_t marked = 0;  // 0 or 1
  struct SSourceLinks* entry = nullptr;
  uint32_t entryNumber = 0xFFFFFFFFu;
};

// The words of an expression, in term order.
class CExpWordsPosition : public std::vector<SExpWordPosition> {
public:
  CExpWordsPosition() { reserve(20); }
  virtual ~CExpWordsPosition() = default;
  // True when one of the first n positions has that entry number.
  bool HasWord(uint32_t entryNumber, size_t n) const;
};

// The alternate forms of a term, in the term's code page.
class MBAlternatesVector : public std::vector<TVO::BaseString<char>> {};
// Definition texts.
class CCompilerDefinitionTexts : public std::list<TVO::BaseString<char>> {};
// The position of the first equal string in the list, or -1.
int FindIndexInContainer(const CCompilerDefinitionTexts& list, const TVO::BaseString<char>& text);

// An entry number with an offset, ordered by offset (signed).
struct SIndexAndOffset {
  uint32_t index = 0;
  int64_t offset = 0;
  bool operator<(const SIndexAndOffset& other) const { return offset < other.offset; }
};

// What word records need from the definitions, packed small so that the
// walks over all entries stay in cache: which definitions are live (a
// bitmap) and the source entry of each. Built once the deletions are known.
class CDefinitionsDigest {
public:
  void Build(const CDefinitionLinksVec& definitions);
  bool IsLive(uint32_t index) const {
    return index < m_count && ((m_live[index >> 6] >> (index & 63u)) & 1u) != 0;
  }
  // Valid for a live index.
  int32_t SourceOf(uint32_t index) const { return m_sources[index]; }

private:
  uint32_t m_count = 0;
  std::vector<uint64_t> m_live;
  std::vector<int32_t> m_sources;
};

// What a long word record counts: its live definitions, the expressions
// the strategy keeps, and whether a live definition names the entry as its
// source.
struct SLongWordRecordCounts {
  uint32_t liveDefinitions = 0;
  uint32_t validExpressions = 0;
  bool source = false;
};

struct SSourceLinks {
  SSourceLinks() = default;
  // An entry set over the entry buffer of a stored allocation (header of
  // headerSize bytes first); shares the allocation.
  SSourceLinks(const CMemorySectionPointer& allocation, int headerSize);
  SSourceLinks(const SSourceLinks&) = delete;
  SSourceLinks& operator=(const SSourceLinks&) = delete;
  virtual ~SSourceLinks() = default;

  // Allocates header + entry buffer + suffix bytes and fills the entry
  // buffer: the term (cut at a zero byte inside it, zero-filled) with its
  // hashed extent when termLength > 0 or term is given, the word positions
  // when words is not null. The entry flags get kEntryHasWords and
  // kEntryHasTerm as they apply; the header and suffix are left to the
  // caller. Throws COutOfMemoryException.
  void Build(CBlocksListAllocator& allocator, int headerSize, int suffixSize, const char* term, int termLength,
             uint32_t hashedExtent, const CExpWordsPosition* words, uint32_t inputIndex, uint8_t recordFlags);
  // Appends definition indices / expression entry numbers, growing the
  // allocation (or copying it first when the entry did not own it). The
  // suffix moves up behind the grown buffer. Return the allocation's end.
  unsigned char* AddDefinitions(CBlocksListAllocator& allocator, uint32_t count, const uint32_t* indices);
  unsigned char* AddExpressions(CBlocksListAllocator& allocator, uint32_t count, const uint32_t* numbers);
  // Appends the other entry's expression list and then its definitions.
  void MergeWith(CBlocksListAllocator& allocator, const SSourceLinks& other);

  // Reads an entry buffer (not owned) and sets every pointer and count.
  void SetPointers(unsigned char* buffer);
  // Input index, flags and term only.
  void SetBasePointers(unsigned char* buffer);
  // 6, plus L + 5 with a term, plus 4 + 4 x count per present list.
  uint32_t GetInternalBufferSize() const;
  // Empties the entry for reuse (the bank calls it).
  void Reset();

  uint32_t GetNumberOfValidDefinitions(const CDefinitionLinksVec& definitions) const;
  bool IsSourceForATranslation(const CDefinitionLinksVec& definitions) const;
  // The same from the digest.
  uint32_t GetNumberOfValidDefinitions(const CDefinitionsDigest& digest) const;
  bool IsSourceForATranslation(const CDefinitionsDigest& digest) const;
  SLongWordRecordCounts GetLongWordRecordCounts(const IWordPointersBuilder& strategy,
                                                const CDefinitionsDigest& digest) const;
  // The record length for those counts (what GetLongWordRecordLength gives).
  uint64_t GetLongWordRecordLength(const SLongWordRecordCounts& counts, const SLookupOffsetSizes& widths) const;
  // Orders the expression list by the expressions' word offsets (signed, so
  // an expression without a record comes first).
  void SortExpressionIndicesByWordOffsets(const std::vector<uint64_t>& wordOffsets);
  uint64_t GetLongWordRecordLength(const IWordPointersBuilder& strategy, const CDefinitionLinksVec& definitions,
                                   const SLookupOffsetSizes& widths) const;
  // Writes the long word record; the bytes written. Write failures throw.
  uint64_t WriteLongWordRecord(BWriter& writer, const IWordPointersBuilder& strategy,
                               const std::vector<uint64_t>& wordOffsets, const CDefinitionLinksVec& definitions,
                               const SLookupOffsetSizes& widths) const;
  // The same with the counts known and the live definitions from the digest.
  uint64_t WriteLongWordRecord(BWriter& writer, const SLongWordRecordCounts& counts, const CDefinitionsDigest& digest,
                               const std::vector<uint64_t>& wordOffsets, const CDefinitionLinksVec& definitions,
                               const SLookupOffsetSizes& widths) const;

  // Field access (the buffer's integers are little-endian).
  bool IsSet() const { return setFlag != 0; }
  unsigned char* GetEntryBuffer() const { return inputIndex; }
  unsigned char* GetAllocationStart() const { return inputIndex - headerSize; }
  uint32_t GetInputIndex() const;
  uint8_t GetRecordFlags() const { return *recordFlags; }
  void SetRecordFlags(uint8_t flags) { *recordFlags = flags; }
  uint8_t GetEntryFlags() const { return *entryFlags; }
  void SetEntryFlags(uint8_t flags) { *entryFlags = flags; }
  uint32_t GetHashedExtent() const;
  uint32_t GetDefinition(uint32_t i) const;
  uint32_t GetWord(uint32_t i) const;  // with kWordMarkBit
  uint32_t GetExpression(uint32_t i) const;
  // The Unicode form's characters (unaligned; copy them out).
  uint32_t GetUnicodeLength() const { return suffixSize >= 4 ? static_cast<uint32_t>(suffixSize / 4 - 1) : 0; }
  wchar_t GetUnicodeCharacter(uint32_t i) const;

  int setFlag = 0;
  uint32_t hash = 0;
  unsigned char* inputIndex = nullptr;  // the entry buffer's start
  unsigned char* recordFlags = nullptr;
  unsigned char* entryFlags = nullptr;
  unsigned char* hashedExtent = nullptr;
  SCommonStringPointer term;
  unsigned char* definitions = nullptr;
  uint32_t numDefinitions = 0;
  unsigned char* wordPositions = nullptr;
  int numWords = 0;
  unsigned char* expressions = nullptr;
  uint32_t numExpressions = 0;
  uint32_t entryNumber = 0;
  int headerSize = 0;
  int suffixSize = 0;  // the Unicode form's bytes, terminator included
  unsigned char* unicodeForm = nullptr;
  CMemorySectionPointer allocation;

private:
  template <class IsLive>
  uint64_t WriteLongWordRecord(BWriter& writer, const SLongWordRecordCounts& counts, const IsLive& isLive,
                               const std::vector<uint64_t>& wordOffsets, const CDefinitionLinksVec& definitions,
                               const SLookupOffsetSizes& widths) const;
  unsigned char* GrowList(CBlocksListAllocator& allocator, bool expressionsList, uint32_t count,
                          const uint32_t* values);
};

// Compares the conjugation-mark patterns of two expressions: the count
// difference, else +1/-1 at the first word whose mark differs (+1 when only
// the first is marked), else 0. words point at u32 LE entry numbers.
int CompareExpressionWordConjSigns(int count1, const unsigned char* words1, int count2, const unsigned char* words2);

// The next word from position before end: delimiters are skipped, then whole
// characters (lengths from the guide) up to a delimiter or the end. word
// gets the stretch (empty when only delimiters were left); returns the
// position after it.
const char* GetTokenExtents(const char* position, const char* end, const IDelimitersMap<char>& delimiters,
                            const CWinCSMultiByteGuide& guide, SCommonStringPointer& word);

// The length of the word without identifier parts enclosed in marker bytes;
// an unmatched marker counts with everything after it. Stops at a zero byte.
int GetBaseWordExtent(const CWinCSMultiByteGuide& guide, const char* start, const char* end, char marker = '$');

// An entry's Unicode form: the text converted from the code page, as
// AllocatePWString converts it (same result, same return value). Well-formed
// UTF-8 is decoded here directly; everything else goes to the converter.
bool MakeUnicodeForm(const char* text, uint32_t length, uint32_t codePage, TVO::BaseString<wchar_t>& form);
