/*
 * Reads and writes a glossary's section extents as big-endian numbers, keeps a running total of
 * the sizes and derives pointer widths from them. Both extent readers first take the count, which
 * sizes and clears the table, and then fill the entries in file order. The width calculation and
 * the bounds check look only at the entries held, so the table has to be read or filled before
 * them.
 */
#include "engine/glossary/tvd/section_table.h"
#include "platform/files/byte_order.h"

#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/glossary/tvd/tvd_format.h"

#include <string>

namespace {

// Throws a pointer, so a handler has to catch BString* and not a BString reference.
[[noreturn]] void Fail(const char* text) { throw new BString(text); }

// width may be at most 8, the size of the buffer; the callers pass 4 or 8.
uint64_t ReadBE(BReader& reader, int width, const char* failure) {
  unsigned char bytes[8];
  if (reader.ReadBytes(bytes, width) != width) {
    Fail(failure);
  }
  return GetBeN(bytes, width);
}

}  // namespace

void CGlossarySectionsPointer::SetNumberOfTables(int n) { m_entries.resize(n > 0 ? static_cast<size_t>(n) : 0); }

void CGlossarySectionsPointer::GetTableLocation(uint32_t index, uint64_t& offset, uint64_t& size) const {
  if (index >= m_entries.size()) {
    offset = 0;
    size = 0;
    return;
  }
  offset = m_entries[index].offset;
  size = m_entries[index].size;
}

void CGlossarySectionsPointer::SetTableLocation(uint32_t index, uint64_t offset, uint64_t size) {
  if (index >= m_entries.size()) {
    return;
  }
  m_entries[index].offset = offset;
  m_entries[index].size = size;
  m_total += size;
}

void CGlossarySectionsPointer::ReadNumberOfTables(BReader& reader) {
  const uint64_t count = ReadBE(reader, 4, kFailedSectionCount);
  // The count comes from the file: bound it before the table is sized by it.
  if (count > TVDFormat::kMaxSectionCount) {
    const std::string text = std::string(kTooManySections) + ": " + std::to_string(count) + " (at most " +
                             std::to_string(TVDFormat::kMaxSectionCount) + ")";
    throw new BString(text.c_str());
  }
  m_entries.assign(static_cast<size_t>(count), STVDTableEntry());
  // Entries and total both restart from zero, so one object can read several tables in turn
  // without adding up old sizes.
  m_total = 0;
}

void CGlossarySectionsPointer::ReadSectionExtents64(BReader& reader) {
  ReadNumberOfTables(reader);
  for (auto& entry : m_entries) {
    entry.offset = ReadBE(reader, 8, kFailedSectionOffset);
    entry.size = ReadBE(reader, 8, kFailedSectionSize);
    // Added only once both numbers are in, so after a short read the total covers just the
    // complete entries.
    m_total += entry.size;
  }
}

void CGlossarySectionsPointer::ReadSectionExtents32(BReader& reader) {
  ReadNumberOfTables(reader);
  for (auto& entry : m_entries) {
    entry.offset = ReadBE(reader, 4, kFailedSectionOffset);
    entry.size = ReadBE(reader, 4, kFailedSectionSize);
    m_total += entry.size;
  }
}

void CGlossarySectionsPointer::WriteSectionExtents64(BWriter& writer) const {
  for (const auto& entry : m_entries) {
    unsigned char bytes[8];
    QWordToEightBytesBE(entry.offset, bytes);
    if (writer.WriteBytes(bytes, 8) != 8) {
      Fail(kFailedWriteSectionOffset);
    }
    QWordToEightBytesBE(entry.size, bytes);
    if (writer.WriteBytes(bytes, 8) != 8) {
      Fail(kFailedWriteSectionSize);
    }
  }
}

void CGlossarySectionsPointer::SetHugeOffsetSizeIfNecessary(uint32_t index, uint64_t threshold,
                                                            uint32_t& width) const {
  // Otherwise width keeps the caller's value, so it must be set before the call.
  if (index < m_entries.size() && m_entries[index].size >= threshold) {
    width = 8;
  }
}

void CGlossarySectionsPointer::CalculateOffsetSizes(uint32_t bytesPerPointer, SLookupOffsetSizes& sizes) const {
  // Overwrites all four widths, so it has to come before the widening. With 2 bytes per pointer
  // and only section 12 at its threshold, the widths end as 8, 2, 2, 2.
  sizes.SetBytesPerPointer(bytesPerPointer);
  SetHugeOffsetSizeIfNecessary(kLongWordRecordsTable, TVDFormat::kWordRecordsWideThreshold,
                               sizes.WordRecordOffsetSize);
  SetHugeOffsetSizeIfNecessary(kLongDefinitionRecordsTable, TVDFormat::kOtherSectionsWideThreshold,
                               sizes.DefinitionOffsetSize);
  SetHugeOffsetSizeIfNecessary(kEmbeddedFileDataTable, TVDFormat::kOtherSectionsWideThreshold,
                               sizes.EmbeddedFileOffsetSize);
  SetHugeOffsetSizeIfNecessary(kWordsSequenceTable, TVDFormat::kOtherSectionsWideThreshold,
                               sizes.WordsSequenceOffsetSize);
}

// 36 bytes at offset 364 fit a file of 400 bytes, but in one of 399 only 35 are left. The offset
// is tested first, so the subtraction cannot drop below zero. An empty section may start exactly
// at the end of the file.
bool CGlossarySectionsPointer::CheckExtentsInsideFile(uint64_t fileSize, uint32_t* badIndex) const {
  for (uint32_t i = 0; i < m_entries.size(); ++i) {
    const STVDTableEntry& entry = m_entries[i];
    // offset + size without wrapping: compare the size with what is left.
    if (entry.offset > fileSize || entry.size > fileSize - entry.offset) {
      if (badIndex != nullptr) {
        *badIndex = i;
      }
      return false;
    }
  }
  return true;
}
