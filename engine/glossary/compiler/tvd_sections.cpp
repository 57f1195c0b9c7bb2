/*
 * Serialises the embedded files, glossary properties, pairs and long definitions of a compiled
 * glossary as big-endian tables and raw bytes. Sizes and offsets are worked out in a first pass
 * and the bytes follow in a second, so both passes must walk the same items in the same order and
 * skip the same deleted ones. File indices have to be calculated before definitions are written,
 * because links in the text are replaced by them. Definitions are parsed afresh in each pass
 * instead of being held in memory, and a mismatch between passes throws.
 */
#include "engine/glossary/compiler/tvd_sections.h"

#include "engine/glossary/compiler/lookup_builder_messages.h"
#include "engine/glossary/compiler/section_writing.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/glossary/tvd/tvd_format.h"

#include <algorithm>
#include <cstring>

using namespace TvdSectionWriting;

namespace {

constexpr uint32_t kPropertyCopyPiece = 1000;

// The definition's text, its links to embedded files and its properties, as
// its parser gives them (nothing without a parser).
void ReadDefinition(const SDefinitionLinks& link, TVO::BaseString<char>& text, CEmbeddedFilesLocation& links,
                    CBufferPointer& properties) {
  // Callers reuse these three buffers for every definition, so without the clearing a link that
  // has no parser would repeat the previous definition's content.
  text.clear();
  links.clear();
  properties.Clear();
  if (link.parser != nullptr) {
    link.parser->GetDefinition(text, links, properties);
  }
}

}  // namespace

// The size is computed, not counted: at width 4 each record takes 3 * 4 = 12 bytes.
uint64_t CLookupPairsTable::Write(BWriter& writer) const {
  for (const SPairsRecord& record : *this) {
    for (uint32_t value : record.values) {
      WriteBe(writer, value, static_cast<uint32_t>(m_width));
    }
  }
  return size() * 3 * static_cast<uint64_t>(m_width);
}

CEmbeddedFilesMap::~CEmbeddedFilesMap() {
  for (auto& item : *this) {
    delete item.second;
  }
}

// Deleted files use up no number: with a live, b deleted and c live, they get 0, -1 and 1. Run it
// again after any file is added or marked deleted, since links and records rely on the numbering
// matching the order of live files.
void CEmbeddedFilesMap::CalculateIndices() {
  int32_t index = 0;
  for (auto& item : *this) {
    item.second->index = item.second->deleted != 0 ? -1 : index++;
  }
}

uint64_t CEmbeddedFilesMap::GetTotalFilesSize() const {
  uint64_t total = 0;
  for (const auto& item : *this) {
    if (item.second->deleted == 0 && item.second->fetcher != nullptr) {
      // A negative size counts as 0 here and in WriteFileRecords, which keeps the total equal to
      // the end of the last file's range.
      total += static_cast<uint64_t>(std::max<int64_t>(item.second->fetcher->GetFileSize(), 0));
    }
  }
  return total;
}

uint32_t CEmbeddedFilesMap::GetNumberOfLiveFiles() const {
  uint32_t count = 0;
  for (const auto& item : *this) {
    count += item.second->deleted == 0 ? 1 : 0;
  }
  return count;
}

int32_t CEmbeddedFilesMap::GetLiveIndex(const TVO::BaseString<char>& name) const {
  const auto it = find(name);
  return it == end() || it->second->deleted != 0 ? -1 : it->second->index;
}

uint64_t CEmbeddedFilesMap::WriteFiles(BWriter& writer) const {
  uint64_t total = 0;
  for (const auto& item : *this) {
    if (item.second->deleted != 0) {
      continue;
    }
    CBufferPointer bytes;
    int64_t size = 0;
    if (item.second->fetcher != nullptr) {
      size = item.second->fetcher->GetFileSize();
      item.second->fetcher->GetFileBuffer(bytes);
    }
    // WriteFileRecords derives offsets from GetFileSize alone, so a buffer of another length would
    // shift every later file away from its record. A file without a fetcher passes with 0 bytes.
    if (size < 0 || static_cast<uint64_t>(bytes.GetLength()) != static_cast<uint64_t>(size)) {
      ThrowFormattedText(LookupBuilderMessages::kFileSizeMismatch, item.first.c_str(),
                   static_cast<unsigned long long>(bytes.GetLength()), static_cast<long long>(size));
    }
    WriteAll(writer, bytes.Get(), bytes.GetLength());
    total += bytes.GetLength();
  }
  return total;
}

uint64_t CEmbeddedFilesMap::WriteFileRecords(BWriter& writer, uint32_t width) const {
  uint64_t offset = 0;
  uint64_t written = 0;
  for (const auto& item : *this) {
    if (item.second->deleted != 0) {
      continue;
    }
    const uint64_t size =
        item.second->fetcher != nullptr ? static_cast<uint64_t>(std::max<int64_t>(item.second->fetcher->GetFileSize(), 0))
                                        : 0;
    // Offsets count from the start of the file data: live files of 10 and 20 bytes get offsets 0
    // and 10.
    WriteBe(writer, offset, width);
    WriteBe(writer, size, width);
    // Shorter names are padded with zeros and longer ones cut, so a name that fills the field has
    // no terminating zero.
    unsigned char name[TVDFormat::kEmbeddedFileNameLength] = {};
    memcpy(name, item.first.data(), std::min<size_t>(item.first.size(), sizeof name));
    writer.WriteBytesThrow(name, sizeof name);
    offset += size;
    written += 2 * uint64_t{width} + sizeof name;
  }
  return written;
}

void CEmbeddedFilesMap::PlaceLinksInDefinition(const TVO::BaseString<char>& text, const CEmbeddedFilesLocation& links,
                                               uint32_t width, TVO::BaseString<char>& out) const {
  if (links.empty()) {
    out = text;
    return;
  }
  out.clear();
  out.reserve(text.size() + 5 * links.size());
  size_t position = 0;
  for (const SDefFileLinkLocation& link : links) {
    // Clamping start to the end of the previous link, and stop to start, keeps ranges that
    // overlap, run backwards or pass the end of the text from copying anything twice or reading
    // outside it.
    const size_t start = std::clamp<size_t>(static_cast<size_t>(std::max(link.start, 0)), position, text.size());
    const size_t stop = std::clamp<size_t>(static_cast<size_t>(std::max(link.end, 0)), start, text.size());
    out.append(text, position, start - position);
    const int32_t index = GetLiveIndex(link.fileName);
    if (index >= 0) {
      // One marker byte plus an index of up to 8 bytes, so width must not exceed 8.
      unsigned char bytes[9];
      bytes[0] = TVDFormat::kEmbeddedFileLinkByte;
      PutBeN(bytes + 1, static_cast<uint32_t>(index), static_cast<int>(width));
      out.append(reinterpret_cast<const char*>(bytes), 1 + width);
    }
    position = stop;
  }
  out.append(text, position, TVO::BaseString<char>::npos);
}

// Repeats the clamping of PlaceLinksInDefinition without building the text. For 6 characters with
// a link over 2 to 4, a live file gives 6 - 2 + 5 = 9 and a deleted one 4. The two agree only once
// CalculateIndices has numbered the live files.
uint64_t CEmbeddedFilesMap::GetPlacedLength(uint64_t textLength, const CEmbeddedFilesLocation& links) const {
  uint64_t length = textLength;
  uint64_t position = 0;
  for (const SDefFileLinkLocation& link : links) {
    const uint64_t start = std::clamp<uint64_t>(static_cast<uint64_t>(std::max(link.start, 0)), position, textLength);
    const uint64_t stop = std::clamp<uint64_t>(static_cast<uint64_t>(std::max(link.end, 0)), start, textLength);
    length -= stop - start;
    const auto it = find(link.fileName);
    if (it != end() && it->second->deleted == 0) {
      length += 5;
    }
    position = stop;
  }
  return length;
}

void CGlossPropsMap::CalculateOffsetsAndSizes() {
  m_indexSize = 0;
  m_dataSize = 0;
  if (empty()) {
    return;
  }
  for (const auto& item : *this) {
    m_dataSize += static_cast<uint64_t>(std::max<int64_t>(item.second.length, 0));
  }
  // The index has a slot for each id from 0 to the highest, present or not: ids 2 and 5 need 6
  // slots, 24 bytes at width 4.
  m_indexSize = static_cast<uint64_t>(m_width) * (static_cast<uint64_t>(rbegin()->first) + 1);
}

uint64_t CGlossPropsMap::WritePropsIndex(BWriter& writer) const {
  uint64_t running = 0;
  int next = 0;
  uint64_t written = 0;
  for (const auto& item : *this) {
    // Missing ids are filled with the offset of the next property present, so they span no data.
    // With id 2 of length 10 and then id 5, slots 0 to 2 hold 0 and slots 3 to 5 hold 10.
    for (; next <= item.first; ++next) {
      WriteBe(writer, running & 0xFFFFFFFFu, static_cast<uint32_t>(m_width));
      written += static_cast<uint64_t>(m_width);
    }
    running += static_cast<uint64_t>(std::max<int64_t>(item.second.length, 0));
  }
  return written;
}

uint64_t CGlossPropsMap::WritePropsData(BWriter& writer, CEncryptedTemporaryFile& values) const {
  uint64_t written = 0;
  unsigned char piece[kPropertyCopyPiece];
  for (const auto& item : *this) {
    int64_t left = std::max<int64_t>(item.second.length, 0);
    if (left == 0) {
      continue;
    }
    // Values are copied in id order, the order WritePropsIndex assumes, wherever they lie in the
    // temporary file.
    values.SetPosition(item.second.offset);
    while (left > 0) {
      const int want = static_cast<int>(std::min<int64_t>(left, kPropertyCopyPiece));
      if (values.ReadBytes(piece, want) != want) {
        throw new BString(LookupBuilderMessages::kFailedTemporaryRead);
      }
      writer.WriteBytesThrow(piece, want);
      left -= want;
      written += static_cast<uint64_t>(want);
    }
  }
  return written;
}

// ---- CLongDefinitionsSection ------------------------------------------------

uint64_t CLongDefinitionsSection::Layout(uint32_t wordRecordOffsetSize, uint64_t formatLimit) {
  TVO_CRASH_GUARD(guard, L"CLB::CLDO defs=%d", static_cast<int>(m_definitions.size()));
  uint64_t running = 0;
  TVO::BaseString<char> text;
  CEmbeddedFilesLocation links;
  CBufferPointer properties;
  for (size_t i = 0; i < m_definitions.size(); ++i) {
    SDefinitionLinks& link = m_definitions[i];
    if (link.deleted != 0) {
      // Overwrites any offset left by an earlier layout; WriteOffsets also skips this value.
      link.offset = kNoOffset;
      continue;
    }
    ReadDefinition(link, text, links, properties);
    const uint64_t length = m_files.GetPlacedLength(text.size(), links);
    // A length equal to the limit is refused too.
    if (length >= formatLimit || properties.GetLength() >= formatLimit) {
      ThrowFormattedText(LookupBuilderMessages::kDefinitionTooLarge, static_cast<int>(i));
    }
    link.offset = running;
    // The 9 is a leading byte, a 4-byte text length and a 4-byte property length. With 4-byte word
    // offsets, 100 bytes of text and 20 of properties, a record takes 9 + 4 + 100 + 20 = 133
    // bytes.
    running += 9 + uint64_t{wordRecordOffsetSize} + length + properties.GetLength();
  }
  return running;
}

uint64_t CLongDefinitionsSection::Write(BWriter& output, const CWordOffsetsVector& wordOffsets,
                                       uint32_t wordRecordOffsetSize, uint64_t formatLimit) const {
  uint64_t running = 0;
  TVO::BaseString<char> text;
  TVO::BaseString<char> placed;
  CEmbeddedFilesLocation links;
  CBufferPointer properties;
  std::vector<unsigned char> scrambled;
  for (size_t i = 0; i < m_definitions.size(); ++i) {
    const SDefinitionLinks& link = m_definitions[i];
    if (link.deleted != 0) {
      continue;
    }
    ReadDefinition(link, text, links, properties);
    // Width 4 must stay in step with the 5 bytes per link that GetPlacedLength counts.
    m_files.PlaceLinksInDefinition(text, links, 4, placed);
    // A record whose length has changed since Layout shifts running, so the mismatch shows at the
    // next live definition and the message carries that one's index.
    if (running != link.offset || placed.size() >= formatLimit) {
      ThrowFormattedText(LookupBuilderMessages::kDefinitionChanged, static_cast<int>(i));
    }
    const uint64_t length = placed.size();
    const uint32_t propertyLength = properties.GetLength();
    unsigned char head[1 + 8 + 4];
    head[0] = 0;
    // The cast turns a negative index into a huge one, so it fails the range test and kNoOffset is
    // written, cut to the offset width.
    const uint64_t source = static_cast<size_t>(link.sourceIndex) < wordOffsets.size()
                                ? wordOffsets[static_cast<size_t>(link.sourceIndex)]
                                : kNoOffset;
    PutBeN(head + 1, source, static_cast<int>(wordRecordOffsetSize));
    PutBeU32(head + 1 + wordRecordOffsetSize, static_cast<uint32_t>(length));
    output.WriteBytesThrow(head, static_cast<int>(5 + wordRecordOffsetSize));
    // One buffer serves both parts in turn, so it is sized for the larger.
    scrambled.resize(std::max<size_t>(placed.size(), propertyLength));
    TVDFormat::Scramble(placed.data(), scrambled.data(), placed.size(), 0);
    WriteAll(output, scrambled.data(), placed.size());
    unsigned char count[4];
    PutBeU32(count, propertyLength);
    output.WriteBytesThrow(count, 4);
    // Passing the text's length, where the text itself passed 0, treats the properties as
    // following on from the text; reading them back needs the same starting value.
    TVDFormat::Scramble(properties.Get(), scrambled.data(), propertyLength, length);
    WriteAll(output, scrambled.data(), propertyLength);
    running += 9 + uint64_t{wordRecordOffsetSize} + length + propertyLength;
  }
  return running;
}

uint64_t CLongDefinitionsSection::WriteOffsets(BWriter& output, uint32_t definitionOffsetSize) const {
  uint64_t written = 0;
  for (const SDefinitionLinks& link : m_definitions) {
    // The table is packed: if definition 1 of 0, 1 and 2 is deleted, it has two entries and the
    // second belongs to definition 2. Layout must have run first to set the offsets.
    if (link.deleted == 0 && link.offset != kNoOffset) {
      WriteBe(output, link.offset, definitionOffsetSize);
      written += definitionOffsetSize;
    }
  }
  return written;
}
