// Runs every reader of compiled glossary records over fuzzed bytes: the
// section table, long and short word records (walked as a section, terms
// built from it), long and short definition records into both kinds of
// target, and the two words-sequence tables. The first byte picks the
// pointer widths and the table form; the rest is the data.
#include "engine/foundation/io/memory_streams.h"
#include "engine/glossary/blocks/blocks_list_allocator.h"
#include "engine/glossary/tvd/record_forms.h"
#include "engine/glossary/tvd/section_table.h"
#include "engine/glossary/tvd/words_sequence_tables.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// Caps each record walk, so a run stays short even where the bytes keep yielding tiny records.
constexpr int kMaxRecords = 4096;

// Returns true when f finishes and false when it throws a BString pointer or
// COutOfMemoryException, which callers take as the end of a walk. The thrown BString is owned by
// the catcher, hence the delete. Any other exception type passes through and ends the run.
template <class F>
bool Guarded(F f) {
  try {
    f();
    return true;
  } catch (BString* e) {
    delete e;
  } catch (const COutOfMemoryException&) {
  }
  return false;
}

void SectionTable(const uint8_t* data, int size, bool extents32) {
  CGlossarySectionsPointer table;
  BufferReader reader(data, size);
  // A whole file: the count stands at offset 104.
  if (size > 104 && data[0] == 0x12 && data[1] == 0x34) reader.SetPosition(104);
  // The result is ignored on purpose: the extent check and the width calculation below run even on
  // a table whose reading broke off.
  Guarded([&] { extents32 ? table.ReadSectionExtents32(reader) : table.ReadSectionExtents64(reader); });
  table.CheckExtentsInsideFile(static_cast<uint64_t>(size));
  SLookupOffsetSizes widths;
  table.CalculateOffsetSizes(4, widths);
}

void LongWords(const uint8_t* data, int size, const SLookupOffsetSizes& widths) {
  BufferReader64 reader(data, size);
  uint64_t at = 0;
  for (int n = 0; n < kMaxRecords && at < static_cast<uint64_t>(size); ++n) {
    uint64_t consumed = 0;
    STVDLongWordRecord record;
    if (!Guarded([&] {
          // The record's start is set anew each round from the summed consumed counts, because
          // GetTerm works on the same reader and may leave it elsewhere. A count of zero ends the
          // walk, as it would read the same record again.
          reader.SetPosition(static_cast<long long>(at));
          consumed = record.Read(reader, static_cast<uint64_t>(size) - at, widths);
          TVO::BaseString<char> term;
          record.GetTerm(reader, 0, static_cast<uint64_t>(size), widths, true, term);
        }) ||
        consumed == 0) {
      return;
    }
    at += consumed;
  }
}

void LongDefinitions(const uint8_t* data, int size, const SLookupOffsetSizes& widths) {
  CBlocksListAllocator allocator(1024);
  // Two passes over the same bytes, each with a fresh reader: first into a CBufferPointer with a
  // null allocator, then into a CMemorySectionPointer fed by the shared allocator, which is
  // declared outside the loop and so outlives those blocks.
  for (int target = 0; target < 2; ++target) {
    BufferReader reader(data, size);
    uint64_t at = 0;
    for (int n = 0; n < kMaxRecords && at < static_cast<uint64_t>(size); ++n) {
      uint64_t consumed = 0;
      if (!Guarded([&] {
            uint8_t flags = 0;
            uint64_t source = 0;
            if (target == 0) {
              CBufferPointer block;
              consumed = LongTransRec_Read(reader, static_cast<uint64_t>(size) - at, widths, flags, source,
                                           static_cast<CBufferPointer::DummyAllocator*>(nullptr), block);
            } else {
              CMemorySectionPointer block;
              consumed = LongTransRec_Read(reader, static_cast<uint64_t>(size) - at, widths, flags, source,
                                           &allocator, block);
            }
          })) {
        break;
      }
      at += consumed;
    }
  }
}

void ShortRecords(const uint8_t* data, int size, uint32_t w) {
  BufferReader64 reader(data, size);
  for (int n = 0; n < kMaxRecords; ++n) {
    const int64_t at = reader.GetPosition();
    STVDShortWordRecord record(w);
    if (!Guarded([&] {
          record.Read(reader);
          // Saved before GetTerm moves the reader, then restored, so the next record starts right
          // after this one. The walk stops unless that position lies beyond the record's start.
          const int64_t next = reader.GetPosition();
          TVO::BaseString<char> term;
          record.GetTerm(reader, 0, term);
          reader.SetPosition(next);
        }) ||
        reader.GetPosition() <= at) {
      break;
    }
  }
  // The short definitions start again at the first byte; only a throw or the record cap ends this
  // loop.
  BufferReader definitions(data, size);
  for (int n = 0; n < kMaxRecords; ++n) {
    STVDShortTranslationRecord record(w);
    if (!Guarded([&] { record.Read(definitions); })) break;
  }
}

void Tables(const uint8_t* data, int size) {
  for (uint32_t width : {4u, 8u}) {
    CWordsSequenceIndex index;
    index.ReadTable(data, static_cast<uint32_t>(size), width);
  }
  CWordsSequenceMaxLengths lengths;
  lengths.ReadTable(data, static_cast<uint32_t>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Without a first byte there is no mode to read, and the 64 KiB limit keeps the casts to int in
  // range.
  if (size < 1 || size > (1u << 16)) return 0;
  // For example, mode 0x46 gives word offsets of 4 bytes, definition offsets of 8, a short width
  // of 2 and 32-bit extents.
  const uint8_t mode = data[0];
  const uint8_t* bytes = data + 1;
  const int length = static_cast<int>(size - 1);
  SLookupOffsetSizes widths;
  widths.WordRecordOffsetSize = (mode & 1) != 0 ? 8 : 4;
  widths.DefinitionOffsetSize = (mode & 2) != 0 ? 8 : 4;
  widths.EmbeddedFileOffsetSize = widths.WordsSequenceOffsetSize = 4;
  // Now and then a width that long records refuse.
  if ((mode & 0x30) == 0x30) widths.WordRecordOffsetSize = 3;
  // Bits 2 and 3 give a width from 1 to 4: 0x0C shifts to 3 and yields 4.
  const uint32_t shortWidth = 1 + ((mode >> 2) & 3);
  SectionTable(bytes, length, (mode & 0x40) != 0);
  LongWords(bytes, length, widths);
  LongDefinitions(bytes, length, widths);
  ShortRecords(bytes, length, shortWidth);
  Tables(bytes, length);
  return 0;
}
