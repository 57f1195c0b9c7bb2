#pragma once
// The section table of a compiled glossary (CGlossarySectionsPointer) and the
// four pointer widths that follow from it (SLookupOffsetSizes). The file
// reader derives from the table; installed glossaries, table caches and
// search objects keep copies of it.

#include "engine/foundation/io/stream_interfaces.h"

#include <cstdint>
#include <vector>

// Section numbers.
enum TableType : int32_t {
  kPropertyIndexTable = 0,
  kPropertyDataTable = 1,
  kHashBucketsTable = 2,
  kShortWordRecordsTable = 3,
  kShortDefinitionRecordsTable = 4,
  kTranslationOffsetsTable = 5,
  kPairsTable = 6,
  kReservedTable = 7,
  kEmbeddedFileDataTable = 8,
  kEmbeddedFileRecordsTable = 9,
  kSourceCharactersTable = 10,
  kWordsSequenceTable = 11,
  kLongWordRecordsTable = 12,
  kLongDefinitionRecordsTable = 13,
  kWordsSequenceIndexTable = 14,
  kMaxTermLengthsTable = 15,
};

struct STVDTableEntry {
  uint64_t offset = 0;  // absolute file offset of the section's first byte
  uint64_t size = 0;
};

// Widths in bytes of the offsets that records hold.
struct SLookupOffsetSizes {
  uint32_t WordRecordOffsetSize = 0;     // into section 12
  uint32_t DefinitionOffsetSize = 0;     // into section 13
  uint32_t EmbeddedFileOffsetSize = 0;   // offsets and sizes of section 9
  uint32_t WordsSequenceOffsetSize = 0;  // into section 11

  void SetBytesPerPointer(uint32_t n) {
    WordRecordOffsetSize = DefinitionOffsetSize = EmbeddedFileOffsetSize = WordsSequenceOffsetSize = n;
  }
};

// Thrown texts (heap BString*).
inline constexpr const char kFailedSectionCount[] = "Failed to read file header (7)";
inline constexpr const char kFailedSectionOffset[] = "Failed to read file header (8)";
inline constexpr const char kFailedSectionSize[] = "Failed to read file header (9)";
inline constexpr const char kFailedWriteSectionOffset[] = "Failed to write file header (8)";
inline constexpr const char kFailedWriteSectionSize[] = "Failed to write file header (9)";
// A count above TVDFormat::kMaxSectionCount; refused before the table grows.
inline constexpr const char kTooManySections[] = "Invalid number of sections in file header";

class CGlossarySectionsPointer {
public:
  CGlossarySectionsPointer() = default;
  CGlossarySectionsPointer(const CGlossarySectionsPointer&) = default;
  CGlossarySectionsPointer& operator=(const CGlossarySectionsPointer&) = default;
  virtual ~CGlossarySectionsPointer() = default;

  uint32_t GetNumberOfTables() const { return static_cast<uint32_t>(m_entries.size()); }
  // Added entries are zero; the total is unchanged.
  void SetNumberOfTables(int n);
  // Zeros for an index at or beyond the count.
  void GetTableLocation(uint32_t index, uint64_t& offset, uint64_t& size) const;
  // Ignored for an index at or beyond the count; otherwise adds size to the total.
  void SetTableLocation(uint32_t index, uint64_t offset, uint64_t size);
  uint64_t GetTotalTablesSize() const { return m_total; }

  // The reader stands at the count (offset 104). Each throws a heap BString*
  // on a short read; the table keeps what was read so far.
  void ReadNumberOfTables(BReader& reader);
  void ReadSectionExtents64(BReader& reader);
  void ReadSectionExtents32(BReader& reader);
  // Every entry as u64 offset, u64 size (not the count); throws a heap
  // BString* on a short write.
  void WriteSectionExtents64(BWriter& writer) const;

  // Sets width to 8 when the section exists and is at least threshold bytes.
  void SetHugeOffsetSizeIfNecessary(uint32_t index, uint64_t threshold, uint32_t& width) const;
  void CalculateOffsetSizes(uint32_t bytesPerPointer, SLookupOffsetSizes& sizes) const;

  // True when every section lies inside a file of fileSize bytes without
  // its end wrapping around; otherwise false with the first bad section.
  bool CheckExtentsInsideFile(uint64_t fileSize, uint32_t* badIndex = nullptr) const;

private:
  std::vector<STVDTableEntry> m_entries;
  uint64_t m_total = 0;
};
