/*
 * Builds packed word entries, edits them in place and turns them into records. Build lays out a
 * new entry and SetPointers derives each pointer and count from its flags byte, so the bytes are
 * the truth and the fields a view that must be set again after a change. AddDefinitions,
 * AddExpressions and MergeWith grow an entry through GrowList, which may move it and so leaves
 * earlier pointers into it stale. Once definitions and word offsets are settled, counts are taken,
 * by way of the digest or the links, and WriteLongWordRecord uses them to write big-endian bytes.
 * The remaining functions split text into words, measure them and decode their Unicode form.
 */
#include "engine/glossary/compiler/word_entries.h"

#include "engine/foundation/memory/owning_pointers.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/threads/crash_guard.h"
#include "platform/files/byte_order.h"
#include "engine/glossary/compiler/word_pointers_builder.h"
#include "engine/glossary/tvd/tvd_format.h"

#include <algorithm>
#include <cstring>

namespace {

void PutLe32(unsigned char* p, uint32_t v) { PutLeU32(p, v); }

// Puts value as a width-byte big-endian number; the position after it.
unsigned char* PutBe(unsigned char* out, uint64_t value, uint32_t width) {
  // Starts with the highest of the width bytes: 0x012345 at width 3 gives 01 23 45. Bits above the
  // width are dropped without notice, so the caller picks a width that holds the value; it must
  // not exceed 8.
  for (uint32_t i = width; i > 0; --i) {
    *out++ = static_cast<unsigned char>(value >> (8 * (i - 1)));
  }
  return out;
}

}  // namespace

bool CExpWordsPosition::HasWord(uint32_t entryNumber, size_t n) const {
  // n may be larger than the vector; the search then covers the whole of it.
  const size_t limit = std::min(n, size());
  for (size_t i = 0; i < limit; ++i) {
    if ((*this)[i].entryNumber == entryNumber) {
      return true;
    }
  }
  return false;
}

int FindIndexInContainer(const CCompilerDefinitionTexts& list, const TVO::BaseString<char>& text) {
  int index = 0;
  for (const auto& item : list) {
    if (item == text) {
      return index;
    }
    ++index;
  }
  return -1;
}

// Only the header size and the entry buffer are taken from the stored block. suffixSize,
// unicodeForm, hash and entryNumber keep their defaults, so GetUnicodeLength gives 0, and a later
// growth carries no suffix along, until the caller sets suffixSize.
SSourceLinks::SSourceLinks(const CMemorySectionPointer& stored, int header) {
  allocation = stored;
  headerSize = header;
  SetPointers(allocation.Get() + header);
}

// Sizes the whole block first, fills the entry buffer, then reads it back through SetPointers.
// With the term "cat", no words, a header of 8 and a suffix of 16, the entry takes 6 + 3 + 5 = 14
// bytes, the block 38, and the Unicode form starts at offset 14 of the entry. hash and entryNumber
// are not touched.
void SSourceLinks::Build(CBlocksListAllocator& allocator, int header, int suffix, const char* text, int textLength,
                         uint32_t extent, const CExpWordsPosition* words, uint32_t input, uint8_t flags) {
  numDefinitions = 0;
  numExpressions = 0;
  numWords = 0;
  headerSize = header;
  suffixSize = suffix;
  // The term ends at its first zero byte.
  uint32_t length = 0;
  if (text != nullptr) {
    // A negative length counts as 0. Cutting at the first zero matters because SetBasePointers
    // finds the length again with strlen, and the two must agree for the fields behind the term to
    // be found.
    const void* zero = memchr(text, 0, static_cast<size_t>(std::max(textLength, 0)));
    length = zero != nullptr ? static_cast<uint32_t>(static_cast<const char*>(zero) - text)
                             : static_cast<uint32_t>(std::max(textLength, 0));
  }
  // Has to match GetInternalBufferSize. A term that is given but empty still takes 5 bytes, its
  // zero and the extent, and an empty word list still takes its 4-byte count.
  const uint64_t size = 6 + (text != nullptr ? uint64_t{length} + 5 : 0) +
                        (words != nullptr ? 4 + 4 * uint64_t{words->size()} : 0);
  const uint64_t total = static_cast<uint64_t>(header) + size + static_cast<uint64_t>(suffix);
  // The allocator takes a signed 32-bit size. The sum is made in 64 bits so that it cannot wrap
  // before this test, and the margin below the maximum leaves room for the 8 spare bytes GrowList
  // asks for.
  if (total > 0x7FFFFFF0ull) {
    throw COutOfMemoryException();
  }
  allocation.Clear();
  unsigned char* base = allocation.Allocate(&allocator, static_cast<int32_t>(total));
  memset(base, 0, static_cast<size_t>(total));
  unsigned char* buffer = base + header;
  uint8_t entry = 0;
  size_t p = 6;
  if (text != nullptr) {
    memcpy(buffer + p, text, length);
    p += length;
    buffer[p++] = 0;
    PutLe32(buffer + p, extent);
    p += 4;
    entry |= kEntryHasTerm;
  }
  if (words != nullptr) {
    PutLe32(buffer + p, static_cast<uint32_t>(words->size()));
    p += 4;
    for (const SExpWordPosition& word : *words) {
      // The mark shares the number's 32 bits, so entry numbers in an expression must stay below
      // 0x80000000.
      PutLe32(buffer + p, word.entryNumber | (word.marked != 0 ? kWordMarkBit : 0));
      p += 4;
    }
    entry |= kEntryHasWords;
  }
  PutLe32(buffer, input);
  buffer[4] = flags;
  buffer[5] = entry;
  // Must come after the flags byte is stored, since that byte decides which fields are looked for.
  SetPointers(buffer);
  unicodeForm = suffix > 0 ? buffer + size : nullptr;
}

// Takes no ownership: the buffer has to outlive the pointers set here. List pointers and counts
// are left as they were, so after this call alone they may still describe an earlier entry.
void SSourceLinks::SetBasePointers(unsigned char* buffer) {
  inputIndex = buffer;
  recordFlags = buffer + 4;
  entryFlags = buffer + 5;
  if ((buffer[5] & kEntryHasTerm) != 0) {
    term.text = reinterpret_cast<const char*>(buffer + 6);
    term.length = static_cast<int32_t>(strlen(term.text));
    hashedExtent = buffer + 6 + term.length + 1;
  } else {
    term = SCommonStringPointer();
    hashedExtent = nullptr;
  }
  setFlag = 1;
}

// Walks the buffer from front to back, because each list starts where the previous one ends and no
// offsets are stored. Words and expressions share one place, and the words flag wins when both are
// set.
void SSourceLinks::SetPointers(unsigned char* buffer) {
  SetBasePointers(buffer);
  unsigned char* p = hashedExtent != nullptr ? hashedExtent + 4 : buffer + 6;
  wordPositions = nullptr;
  numWords = 0;
  expressions = nullptr;
  numExpressions = 0;
  definitions = nullptr;
  numDefinitions = 0;
  const uint8_t flags = buffer[5];
  if ((flags & kEntryHasWords) != 0) {
    numWords = static_cast<int>(GetLeU32(p));
    wordPositions = p + 4;
    p += 4 + 4 * static_cast<size_t>(numWords);
  } else if ((flags & kEntryHasExpressions) != 0) {
    numExpressions = GetLeU32(p);
    expressions = p + 4;
    p += 4 + 4 * static_cast<size_t>(numExpressions);
  }
  if ((flags & kEntryHasDefinitions) != 0) {
    numDefinitions = GetLeU32(p);
    definitions = p + 4;
  }
}

// Asks whether a list's pointer is set, not whether its count is above zero, because a list that
// is present but empty still occupies its count field. A term of 3 bytes with two definitions
// gives 6 + 8 + 12 = 26.
uint32_t SSourceLinks::GetInternalBufferSize() const {
  uint32_t size = 6;
  if (hashedExtent != nullptr) {
    size += static_cast<uint32_t>(term.length) + 5;
  }
  if (wordPositions != nullptr) {
    size += 4 + 4 * static_cast<uint32_t>(numWords);
  }
  if (expressions != nullptr) {
    size += 4 + 4 * numExpressions;
  }
  if (definitions != nullptr) {
    size += 4 + 4 * numDefinitions;
  }
  return size;
}

void SSourceLinks::Reset() {
  setFlag = 0;
  hash = 0;
  inputIndex = recordFlags = entryFlags = hashedExtent = nullptr;
  term = SCommonStringPointer();
  definitions = wordPositions = expressions = nullptr;
  numDefinitions = numExpressions = 0;
  numWords = 0;
  entryNumber = 0;
  headerSize = suffixSize = 0;
  unicodeForm = nullptr;
  allocation.Clear();
}

uint32_t SSourceLinks::GetInputIndex() const { return GetLeU32(inputIndex); }
uint32_t SSourceLinks::GetHashedExtent() const { return hashedExtent != nullptr ? GetLeU32(hashedExtent) : 0; }
// The indexed getters check no bounds: i must be below the matching count, and the list must be
// present.
uint32_t SSourceLinks::GetDefinition(uint32_t i) const { return GetLeU32(definitions + 4 * size_t{i}); }
uint32_t SSourceLinks::GetWord(uint32_t i) const { return GetLeU32(wordPositions + 4 * size_t{i}); }
uint32_t SSourceLinks::GetExpression(uint32_t i) const { return GetLeU32(expressions + 4 * size_t{i}); }
wchar_t SSourceLinks::GetUnicodeCharacter(uint32_t i) const {
  return static_cast<wchar_t>(GetLeU32(unicodeForm + 4 * size_t{i}));
}

// Opens a gap for the new values, moves what lies behind it, and updates or creates the list's
// count. With a 3-byte term and one definition the entry has 22 bytes; two first expressions need
// 12 more, go in at 14, and push the definition list up to 26.
unsigned char* SSourceLinks::GrowList(CBlocksListAllocator& allocator, bool expressionList, uint32_t count,
                                      const uint32_t* values) {
  // Adding nothing must not create an empty list, which would set a flag and take 4 bytes.
  if (count == 0) {
    return allocation.Get() != nullptr ? allocation.Get() + allocation.GetLength() : nullptr;
  }
  const uint32_t oldSize = GetInternalBufferSize();
  const uint32_t listCount = expressionList ? numExpressions : numDefinitions;
  const bool present = expressionList ? expressions != nullptr : definitions != nullptr;
  // Where the new bytes go, relative to the entry buffer, and where the
  // list's count lies.
  uint32_t countAt = 0;
  uint32_t insertAt = 0;
  // Expressions lie directly behind the term and definitions come last. So the expression count is
  // found from the front and the definition count backwards from the end: with 26 bytes and two
  // definitions it is at 26 - 8 - 4 = 14, and new ones go in at 26.
  if (expressionList) {
    const uint32_t afterTerm = 6 + (hashedExtent != nullptr ? static_cast<uint32_t>(term.length) + 5 : 0);
    countAt = afterTerm;
    insertAt = present ? afterTerm + 4 + 4 * listCount : afterTerm;
  } else {
    countAt = present ? oldSize - 4 * listCount - 4 : oldSize;
    insertAt = oldSize;
  }
  // A list that does not exist yet also needs 4 bytes for its count.
  const uint64_t grow = 4 * uint64_t{count} + (present ? 0 : 4);
  const uint64_t needed = static_cast<uint64_t>(headerSize) + oldSize + grow + static_cast<uint64_t>(suffixSize);
  if (needed > 0x7FFFFFF0ull) {
    throw COutOfMemoryException();
  }
  unsigned char* start = GetAllocationStart();
  // An entry set over a bare buffer, or over another allocation than the one held here, must not
  // be grown where it lies. It is first copied with its header and suffix.
  const bool owned = allocation.Get() != nullptr && allocation.Get() == start;
  if (!owned) {
    CMemorySectionPointer copy;
    unsigned char* fresh = copy.Allocate(&allocator, static_cast<int32_t>(needed + 8));
    memcpy(fresh, start, static_cast<size_t>(headerSize) + oldSize + static_cast<size_t>(suffixSize));
    allocation = copy;
  } else if (static_cast<uint64_t>(allocation.GetLength()) < needed) {
    allocation.ReallocateIfNecessary(&allocator, static_cast<int32_t>(needed + 8));
  }
  // Computed only now, as either branch above may have moved the block.
  unsigned char* buffer = allocation.Get() + headerSize;
  // The regions overlap, so memcpy would not do. This has to run before the new values are
  // written, or they would overwrite the definitions or the suffix behind the gap. An existing
  // count lies before the gap and stays in place.
  memmove(buffer + insertAt + grow, buffer + insertAt, oldSize - insertAt + static_cast<size_t>(suffixSize));
  unsigned char* out = buffer + insertAt;
  if (!present) {
    PutLe32(out, count);
    out += 4;
  } else {
    PutLe32(buffer + countAt, listCount + count);
  }
  for (uint32_t i = 0; i < count; ++i) {
    PutLe32(out + 4 * size_t{i}, values[i]);
  }
  // The flag must be set before SetPointers runs, or a list that was just created would not be
  // seen.
  buffer[5] = static_cast<unsigned char>(buffer[5] | (expressionList ? kEntryHasExpressions : kEntryHasDefinitions));
  SetPointers(buffer);
  const uint32_t newSize = GetInternalBufferSize();
  // SetPointers knows nothing of the suffix, so its new place is set here.
  unicodeForm = suffixSize > 0 ? buffer + newSize : nullptr;
  return buffer + newSize + suffixSize;
}

unsigned char* SSourceLinks::AddDefinitions(CBlocksListAllocator& allocator, uint32_t count, const uint32_t* indices) {
  TVO_CRASH_GUARD(guard, L"SSL::AddDef numdef=%u", count);
  return GrowList(allocator, false, count, indices);
}

unsigned char* SSourceLinks::AddExpressions(CBlocksListAllocator& allocator, uint32_t count, const uint32_t* numbers) {
  TVO_CRASH_GUARD(guard, L"SSL::AddExp numexp=%u", count);
  return GrowList(allocator, true, count, numbers);
}

// Values are first copied into a plain array because the growing code takes native integers, while
// the other entry holds unaligned little-endian bytes. Duplicates are kept, and the other entry is
// not changed.
void SSourceLinks::MergeWith(CBlocksListAllocator& allocator, const SSourceLinks& other) {
  std::vector<uint32_t> values;
  values.reserve(std::max(other.numExpressions, other.numDefinitions));
  for (uint32_t i = 0; i < other.numExpressions; ++i) {
    values.push_back(other.GetExpression(i));
  }
  AddExpressions(allocator, static_cast<uint32_t>(values.size()), values.data());
  values.clear();
  for (uint32_t i = 0; i < other.numDefinitions; ++i) {
    values.push_back(other.GetDefinition(i));
  }
  AddDefinitions(allocator, static_cast<uint32_t>(values.size()), values.data());
}

uint32_t SSourceLinks::GetNumberOfValidDefinitions(const CDefinitionLinksVec& links) const {
  uint32_t count = 0;
  for (uint32_t i = 0; i < numDefinitions; ++i) {
    if (!links.IsDeleted(GetDefinition(i))) {
      ++count;
    }
  }
  return count;
}

// Must run again after definitions are added or deleted, because the digest is a snapshot. The
// bitmap is rounded up to whole 64-bit words: 65 definitions take two, and definition 70 would be
// bit 6 of word 1. Assigning zeros clears the bits of an earlier build.
void CDefinitionsDigest::Build(const CDefinitionLinksVec& definitions) {
  m_count = static_cast<uint32_t>(definitions.size());
  m_live.assign((size_t{m_count} + 63) / 64, 0);
  m_sources.resize(m_count);
  for (uint32_t i = 0; i < m_count; ++i) {
    const SDefinitionLinks& link = definitions[i];
    m_sources[i] = link.sourceIndex;
    if (link.deleted == 0) {
      m_live[i >> 6] |= uint64_t{1} << (i & 63u);
    }
  }
}

// A deleted definition does not make the entry a source, even if it names this entry. The result
// depends on entryNumber, which is a field of the view and not part of the entry buffer, so it
// must be set before.
bool SSourceLinks::IsSourceForATranslation(const CDefinitionLinksVec& links) const {
  for (uint32_t i = 0; i < numDefinitions; ++i) {
    const uint32_t index = GetDefinition(i);
    if (!links.IsDeleted(index) && links[index].sourceIndex == static_cast<int32_t>(entryNumber)) {
      return true;
    }
  }
  return false;
}

// Rewrites the list in place; its length does not change, so all pointers stay valid. Expressions
// 5, 2, 9 with offsets 300, none, 100 become 2, 9, 5.
void SSourceLinks::SortExpressionIndicesByWordOffsets(const std::vector<uint64_t>& wordOffsets) {
  if (numExpressions < 2) {
    return;
  }
  std::vector<SIndexAndOffset> pairs(numExpressions);
  for (uint32_t i = 0; i < numExpressions; ++i) {
    const uint32_t number = GetExpression(i);
    pairs[i].index = number;
    // A number outside the table gets -1, which is also what kNoOffset becomes as a signed value,
    // so both kinds sort to the front.
    pairs[i].offset = number < wordOffsets.size() ? static_cast<int64_t>(wordOffsets[number]) : -1;
  }
  // A stable sort keeps entries with equal offsets, such as all those without a record, in their
  // list order, so the output is repeatable.
  std::stable_sort(pairs.begin(), pairs.end());
  for (uint32_t i = 0; i < numExpressions; ++i) {
    PutLe32(expressions + 4 * size_t{i}, pairs[i].index);
  }
}

uint32_t SSourceLinks::GetNumberOfValidDefinitions(const CDefinitionsDigest& digest) const {
  uint32_t count = 0;
  for (uint32_t i = 0; i < numDefinitions; ++i) {
    count += digest.IsLive(GetDefinition(i)) ? 1 : 0;
  }
  return count;
}

bool SSourceLinks::IsSourceForATranslation(const CDefinitionsDigest& digest) const {
  for (uint32_t i = 0; i < numDefinitions; ++i) {
    const uint32_t index = GetDefinition(i);
    // IsLive has to be asked first: it also rejects an index past the end, while SourceOf reads
    // without a check.
    if (digest.IsLive(index) && digest.SourceOf(index) == static_cast<int32_t>(entryNumber)) {
      return true;
    }
  }
  return false;
}

// An entry with word positions writes its words in place of an expression list, so its expression
// count is 0 and the strategy is not asked. A negative answer from the strategy counts as 0.
SLongWordRecordCounts SSourceLinks::GetLongWordRecordCounts(const IWordPointersBuilder& strategy,
                                                            const CDefinitionsDigest& digest) const {
  SLongWordRecordCounts counts;
  counts.liveDefinitions = GetNumberOfValidDefinitions(digest);
  counts.validExpressions =
      wordPositions != nullptr ? 0 : static_cast<uint32_t>(std::max(strategy.GetNumberOfValidExpressions(this), 0));
  counts.source = IsSourceForATranslation(digest);
  return counts;
}

uint64_t SSourceLinks::GetLongWordRecordLength(const SLongWordRecordCounts& counts,
                                               const SLookupOffsetSizes& widths) const {
  // The 9 is the flags byte and two 4-byte counts, one for the words or expressions and one for
  // the definitions. A term adds its bytes and a length field. With word offsets of 3 bytes and
  // definition offsets of 4, a 3-byte term with two expressions and one live definition takes 9 +
  // 6 + 4 + 3 + 4 = 26.
  uint64_t length = 9 +
                    uint64_t{widths.WordRecordOffsetSize} *
                        (uint64_t{counts.validExpressions} + static_cast<uint64_t>(numWords)) +
                    uint64_t{widths.DefinitionOffsetSize} * counts.liveDefinitions;
  if (wordPositions == nullptr) {
    length += static_cast<uint64_t>(term.length) + 4;
  }
  return length;
}

uint64_t SSourceLinks::GetLongWordRecordLength(const IWordPointersBuilder& strategy,
                                               const CDefinitionLinksVec& links,
                                               const SLookupOffsetSizes& widths) const {
  // The source mark stays false here, as it changes only a flag and not the length.
  SLongWordRecordCounts counts;
  counts.liveDefinitions = GetNumberOfValidDefinitions(links);
  counts.validExpressions =
      wordPositions != nullptr ? 0 : static_cast<uint32_t>(std::max(strategy.GetNumberOfValidExpressions(this), 0));
  return GetLongWordRecordLength(counts, widths);
}

uint64_t SSourceLinks::WriteLongWordRecord(BWriter& writer, const IWordPointersBuilder& strategy,
                                           const std::vector<uint64_t>& wordOffsets,
                                           const CDefinitionLinksVec& links, const SLookupOffsetSizes& widths) const {
  SLongWordRecordCounts counts;
  counts.liveDefinitions = GetNumberOfValidDefinitions(links);
  // Unlike the counting from the digest, this does not set the number to 0 for an entry with
  // words; the writer reads it only for entries without them.
  counts.validExpressions = static_cast<uint32_t>(std::max(strategy.GetNumberOfValidExpressions(this), 0));
  counts.source = IsSourceForATranslation(links);
  return WriteLongWordRecord(
      writer, counts, [&links](uint32_t index) { return !links.IsDeleted(index); }, wordOffsets, links, widths);
}

// The digest only answers which definitions are live. Their offsets still come from links, so both
// must describe the same definitions.
uint64_t SSourceLinks::WriteLongWordRecord(BWriter& writer, const SLongWordRecordCounts& counts,
                                           const CDefinitionsDigest& digest,
                                           const std::vector<uint64_t>& wordOffsets,
                                           const CDefinitionLinksVec& links, const SLookupOffsetSizes& widths) const {
  return WriteLongWordRecord(
      writer, counts, [&digest](uint32_t index) { return digest.IsLive(index); }, wordOffsets, links, widths);
}

// Writes the flags byte, then either the word count and word offsets or the term and its
// expression offsets, and last the definition count and offsets. Numbers are big-endian here,
// unlike those in the entry buffer. Offsets must be final before the call, since they are copied
// into the record.
template <class IsLive>
uint64_t SSourceLinks::WriteLongWordRecord(BWriter& writer, const SLongWordRecordCounts& counts,
                                           const IsLive& isLive, const std::vector<uint64_t>& wordOffsets,
                                           const CDefinitionLinksVec& links, const SLookupOffsetSizes& widths) const {
  uint8_t flags = *recordFlags;
  // The flag for no definitions is set only on entries without words; an expression with no live
  // definitions does not get it.
  if (wordPositions != nullptr) {
    flags |= TVDFormat::kWordExpression;
  } else if (counts.liveDefinitions == 0) {
    flags |= TVDFormat::kWordNoDefinitions;
  }
  if (counts.source) {
    flags |= TVDFormat::kWordSource;
  }
  const uint32_t ww = widths.WordRecordOffsetSize;
  const uint32_t dw = widths.DefinitionOffsetSize;
  // The top bit of a word offset carries the mark, which leaves 8 * ww - 1 bits for the offset. At
  // a width of 3 the mark is 0x800000 and the largest offset 0x7FFFFF.
  const uint64_t markBit = uint64_t{1} << (8 * ww - 1);
  auto offsetOf = [&](uint32_t number) { return number < wordOffsets.size() ? wordOffsets[number] : kNoOffset; };
  // The exact size first: expressions without a record are counted among
  // the valid ones but not written.
  size_t size = 1 + 4 + 4 + size_t{dw} * counts.liveDefinitions;
  if (wordPositions != nullptr) {
    size += size_t{ww} * static_cast<size_t>(numWords);
  } else {
    size += static_cast<size_t>(term.length) + 4;
    for (uint32_t i = 0; i < numExpressions; ++i) {
      size += offsetOf(GetExpression(i)) != kNoOffset ? ww : 0;
    }
  }
  // One buffer per thread serves every record; the cursor never passes the
  // size counted above.
  thread_local std::vector<unsigned char> record;
  // The buffer only grows, so it may be longer than this record and hold bytes of an earlier one.
  // The write at the end must therefore use the counted size, not the vector's.
  if (record.size() < size) {
    record.resize(size);
  }
  unsigned char* cursor = record.data();
  *cursor++ = flags;
  if (wordPositions != nullptr) {
    cursor = PutBe(cursor, static_cast<uint32_t>(numWords), 4);
    for (int i = 0; i < numWords; ++i) {
      const uint32_t word = GetWord(static_cast<uint32_t>(i));
      // The mark bit is removed before the table lookup, or the number would be out of range. A
      // word without a record is still written, so that positions keep matching the term: at a
      // width of 3 it becomes 0x7FFFFF, or 0xFFFFFF when marked.
      uint64_t offset = offsetOf(word & ~kWordMarkBit) & (markBit - 1);
      if ((word & kWordMarkBit) != 0) {
        offset |= markBit;
      }
      cursor = PutBe(cursor, offset, ww);
    }
  } else {
    cursor = PutBe(cursor, static_cast<uint32_t>(term.length), 4);
    TVDFormat::Scramble(term.text, cursor, static_cast<size_t>(term.length), 0);
    cursor += term.length;
    cursor = PutBe(cursor, counts.validExpressions, 4);
    for (uint32_t i = 0; i < numExpressions; ++i) {
      const uint64_t offset = offsetOf(GetExpression(i));
      if (offset != kNoOffset) {
        cursor = PutBe(cursor, offset, ww);
      }
    }
  }
  cursor = PutBe(cursor, counts.liveDefinitions, 4);
  // The counts come from the same definitions; the cap only keeps the
  // cursor inside the buffer.
  uint32_t written = 0;
  for (uint32_t i = 0; i < numDefinitions && written < counts.liveDefinitions; ++i) {
    const uint32_t index = GetDefinition(i);
    if (isLive(index)) {
      cursor = PutBe(cursor, links[index].offset, dw);
      ++written;
    }
  }
  writer.WriteBytesThrow(record.data(), static_cast<int>(size));
  return size;
}

// Only bit 31 of each number is compared, so different words with the same marks give 0. The
// bucket sort then falls back to the entry number. Returning early on different counts also keeps
// the loop inside both arrays.
int CompareExpressionWordConjSigns(int count1, const unsigned char* words1, int count2, const unsigned char* words2) {
  if (count1 != count2) {
    return count1 - count2;
  }
  for (int i = 0; i < count1; ++i) {
    const bool first = (GetLeU32(words1 + 4 * static_cast<size_t>(i)) & kWordMarkBit) != 0;
    const bool second = (GetLeU32(words2 + 4 * static_cast<size_t>(i)) & kWordMarkBit) != 0;
    if (first != second) {
      return first ? 1 : -1;
    }
  }
  return 0;
}

// Delimiters are tested only at the start of a character, so a trailing byte of a multi-byte
// character that equals a delimiter does not split the word. The caller passes the returned
// position back in to get the next word; an empty word means the end was reached.
const char* GetTokenExtents(const char* position, const char* end, const IDelimitersMap<char>& delimiters,
                            const CWinCSMultiByteGuide& guide, SCommonStringPointer& word) {
  while (position < end && delimiters.IsDelimiter(*position)) {
    ++position;
  }
  const char* start = position;
  while (position < end && !delimiters.IsDelimiter(*position)) {
    // At least one byte is taken, so the loop moves on even if the guide gives 0. A character cut
    // off by the end is taken as far as it goes, which keeps the position from passing end.
    const int length = std::max(guide.InlineGetByteSequenceLength(static_cast<unsigned char>(*position)), 1);
    position = end - position < length ? end : position + length;
  }
  word = SCommonStringPointer(start, static_cast<int32_t>(position - start));
  return position;
}

// Counts bytes, not characters. With the marker '$', "ab$cd$e" gives 3. In "ab$c$d$ef" the first
// pair is left out and the third marker stays open, so the result is 2 + 1 + 3 = 6.
int GetBaseWordExtent(const CWinCSMultiByteGuide& guide, const char* start, const char* end, char marker) {
  int count = 0;
  const char* open = nullptr;
  const char* p = start;
  while (p < end && *p != 0) {
    if (*p == marker) {
      // Markers pair up from left to right: the first opens a part, the next closes it, and
      // neither is counted. The marker is looked for at character starts only.
      open = open == nullptr ? p : nullptr;
      ++p;
      continue;
    }
    int length = std::max(guide.InlineGetByteSequenceLength(static_cast<unsigned char>(*p)), 1);
    if (end - p < length) {
      length = static_cast<int>(end - p);
    }
    if (open == nullptr) {
      count += length;
    }
    p += length;
  }
  // Bytes after an open marker were held back while a closing one could still follow. They are
  // added here, the marker included.
  if (open != nullptr) {
    count += static_cast<int>(p - open);
  }
  return count;
}

namespace {

// Decodes text when it is well-formed UTF-8 (shortest forms, no surrogates,
// nothing above U+10FFFF); false, with form unspecified, for anything else.
bool DecodeWellFormedUtf8(const unsigned char* text, size_t length, TVO::BaseString<wchar_t>& form) {
  form.clear();
  size_t i = 0;
  while (i < length) {
    const uint32_t lead = text[i];
    if (lead < 0x80) {
      form.push_back(static_cast<wchar_t>(lead));
      ++i;
      continue;
    }
    size_t extra = 0;
    uint32_t value = 0;
    uint32_t least = 0;
    // Each branch takes the payload bits of the first byte and notes the smallest value that needs
    // this length. 0xC0 and 0xC1 are left out because they could only begin overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      value = lead & 0x1Fu;
      least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      value = lead & 0x0Fu;
      least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      value = lead & 0x07u;
      least = 0x10000;
    } else {
      return false;
    }
    // The bytes left include the first one, so they must number more than extra; this keeps the
    // loop below from reading past the end.
    if (length - i <= extra) {
      return false;
    }
    for (size_t k = 1; k <= extra; ++k) {
      const uint32_t next = text[i + k];
      if ((next & 0xC0u) != 0x80u) {
        return false;
      }
      // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      value = (value << 6) | (next & 0x3Fu);
    }
    // Catches what the byte patterns let through: E0 80 80 gives 0, below 0x800; ED A0 80 gives
    // the surrogate 0xD800; F4 90 80 80 gives 0x110000, above the limit.
    if (value < least || value > 0x10FFFFu || (value >= 0xD800u && value <= 0xDFFFu)) {
      return false;
    }
    // One element is stored per code point and no surrogate pairs are made, so wchar_t must be 32
    // bits wide, as the entry's Unicode form also expects.
    form.push_back(static_cast<wchar_t>(value));
    i += extra + 1;
  }
  return true;
}

}  // namespace

// A failed direct decoding may leave part of the text in form; the converter is then given the
// whole text again, from its start. Null text and other code pages go straight to the converter.
bool MakeUnicodeForm(const char* text, uint32_t length, uint32_t codePage, TVO::BaseString<wchar_t>& form) {
  if (codePage == kUtf8CodePage && text != nullptr &&
      DecodeWellFormedUtf8(reinterpret_cast<const unsigned char*>(text), length, form)) {
    return true;
  }
  return AllocatePWString(text, length, codePage, form);
}
