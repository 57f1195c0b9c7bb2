/*
 * Reads two parts of a compiled glossary: the index of definition offsets and the files stored
 * inside it. The index reader locates an offset by interpolation search, then steps to
 * neighbouring entries so that a caller can browse from one definition to the next or back. The
 * extractor loads one record with ReadFileEntry, and its other calls work on the members filled
 * there: DispatchFile gets a target path from the search context, DispatchFileToPath decides
 * whether the file has to be written, and ReadFileToBuffer supplies the bytes.
 */
#include "engine/glossary/search/embedded_files.h"

#include "engine/foundation/files/bfile.h"
#include "platform/files/atomic_file.h"
#include "engine/foundation/files/file_times.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/path_helpers.h"
#include "platform/files/byte_order.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/table_readers.h"

#include <cmath>
#include <cstring>

namespace {

}  // namespace

// ---- Translations index -----------------------------------------------------

CTVDTranslationsIndexTableReader::CTVDTranslationsIndexTableReader(CGlossarySearch* search) {
  m_reader = search->CreateTableReader(kTranslationOffsetsTable);
  // Without a reader the size stays 0, so a search for a nonzero offset ends as not found.
  if (m_reader != nullptr) {
    m_tableSize = m_reader->GetSize();
  }
  const uint32_t w = search->GetLookupOffsetSizes().DefinitionOffsetSize;
  m_width = w == 8 ? 8 : 4;
  m_definitionsSize = static_cast<uint32_t>(search->GetLongDefinitionsTableSize());
}

CTVDTranslationsIndexTableReader::~CTVDTranslationsIndexTableReader() {
  delete m_reader;
}

// position counts bytes, not entries: with a width of 4, entry 3 is at 12. After a short read
// offset is left as it was.
int32_t CTVDTranslationsIndexTableReader::GetTranslationPointerByOffset(uint64_t position, uint64_t& offset) const {
  if (m_reader == nullptr) {
    return ReportLog(GlossarySearchCodes::kCorrupt, L"GTPBO-1");
  }
  unsigned char bytes[8];
  if (m_reader->Read(position, bytes, m_width, kReadTranslationIndex) < m_width) {
    return ReportLog(GlossarySearchCodes::kCorrupt, L"GTPBO-2");
  }
  offset = GetBeN(bytes, m_width);
  return 0;
}

// Interpolation search over ascending offsets. The target is sought strictly between lowIndex and
// lowIndex + span - 1; at the start the upper bound is one past the last entry and has the
// definitions table's size as its value. With 10 entries, a size of 1000 and target 300, span is
// 11 and the first probe is entry 3. If that holds 260, the bounds become 3 and 10, and entry 4 is
// probed next.
int32_t CTVDTranslationsIndexTableReader::FindIndexOfTranslationPointer(uint64_t target, uint64_t& position) const {
  position = 0;
  if (target == 0) {
    return 0;
  }
  uint64_t lowIndex = 0;
  uint64_t lowValue = 0;
  uint64_t highValue = static_cast<uint32_t>(m_definitionsSize);
  uint64_t span = m_tableSize / m_width + 1;
  for (;;) {
    // Equal bounds would divide by zero: the target is not in the index.
    if (span <= 2 || highValue == lowValue) {
      return ReportLog(GlossarySearchCodes::kNoTranslationIndex, static_cast<int>(target));
    }
    const double estimate = static_cast<double>(span - 1) * (static_cast<double>(target) - static_cast<double>(lowValue)) /
                            (static_cast<double>(highValue) - static_cast<double>(lowValue));
    double rounded = std::trunc(estimate + 0.5);
    uint64_t k = 1;
    // Keeps the probe strictly between the bounds, so each pass shrinks span and the loop ends
    // even when the offsets are spread very unevenly.
    if (rounded >= static_cast<double>(span - 2)) {
      k = span - 2;
    } else if (rounded > 1) {
      k = static_cast<uint64_t>(rounded);
    }
    const uint64_t probe = lowIndex + k;
    position = probe * m_width;
    uint64_t value = 0;
    const int32_t result = GetTranslationPointerByOffset(position, value);
    if (result != 0) {
      return result;
    }
    if (value == target) {
      return 0;
    }
    if (value < target) {
      span -= k;
      lowIndex = probe;
      lowValue = value;
    } else {
      span = k + 1;
      highValue = value;
    }
  }
}

// Appends to out without clearing it. Next starts from the entry of last, Previous from that of
// first; n counts for these two directions, while First and Last give one entry.
int32_t CTVDTranslationsIndexTableReader::GetTranslationPointers(BrowseDirection direction, uint64_t first,
                                                                 uint64_t last, int32_t n, DWordVector& out) const {
  uint64_t position = 0;
  if (direction == kBrowseNext || direction == kBrowsePrevious) {
    const int32_t result = FindIndexOfTranslationPointer(direction == kBrowseNext ? last : first, position);
    if (result != 0) {
      return result;
    }
  } else if (direction == kBrowseLast) {
    position = m_tableSize >= m_width ? m_tableSize - m_width : 0;
  }
  int64_t count = direction == kBrowseFirst || direction == kBrowseLast ? 1 : n;
  bool stepFirst = true;
  // The start is moved back by the whole count and the entries are then read forwards, so they
  // come out ascending. At position 12 with width 4 and n = 2, bytes 4 and 8 are read. From the
  // first entry it wraps to the table's end.
  if (direction == kBrowsePrevious) {
    if (position == 0) {
      position = m_tableSize;
    }
    count = std::min<int64_t>(count, static_cast<int64_t>(position / m_width));
    position -= static_cast<uint64_t>(count) * m_width;
    stepFirst = false;
  }
  for (int64_t step = 0; step < count; ++step) {
    if (direction == kBrowseNext || direction == kBrowsePrevious) {
      if (step > 0 || stepFirst) {
        position += m_width;
      }
      // Going past the end wraps to the first entry on the first step, but ends the list on a
      // later one.
      if (position >= m_tableSize) {
        if (step != 0) {
          break;
        }
        position = 0;
      }
    }
    uint64_t value = 0;
    // An entry that cannot be read is left out, and the browse goes on.
    if (GetTranslationPointerByOffset(position, value) == 0) {
      out.push_back(static_cast<uint32_t>(value));
    }
  }
  return 0;
}

// ---- Embedded files ---------------------------------------------------------

CTVDEmbeddedFileExtractor::CTVDEmbeddedFileExtractor(CGlossarySearch* search) : m_search(search) {
  m_records = search->CreateTableReader(kEmbeddedFileRecordsTable);
  m_data = search->CreateTableReader(kEmbeddedFileDataTable);
  const uint32_t w = search->GetLookupOffsetSizes().EmbeddedFileOffsetSize;
  m_width = w == 8 ? 8 : 4;
}

CTVDEmbeddedFileExtractor::~CTVDEmbeddedFileExtractor() {
  delete m_records;
  delete m_data;
}

// Clears m_valid before anything else, so a failed read does not leave the previous entry marked
// as valid.
bool CTVDEmbeddedFileExtractor::ReadFileEntry(int32_t entry) {
  m_valid = false;
  if (m_records == nullptr || entry < 0) {
    return false;
  }
  // A record is an offset and a size of m_width bytes each, then 15 name bytes: 23 bytes at width
  // 4, so entry 2 starts at byte 46.
  const uint32_t recordSize = 2 * static_cast<uint32_t>(m_width) + 15;
  unsigned char bytes[2 * 8 + 15];
  if (m_records->Read(uint64_t{static_cast<uint32_t>(entry)} * recordSize, bytes, recordSize, kReadEmbeddedFile) <
      recordSize) {
    return false;
  }
  m_fileOffset = GetBeN(bytes, static_cast<uint32_t>(m_width));
  m_fileSize = GetBeN(bytes + m_width, static_cast<uint32_t>(m_width));
  std::memcpy(m_name, bytes + 2 * m_width, 15);
  // A name that fills all 15 bytes has no terminator of its own, and DispatchFile calls strlen on
  // it.
  m_name[15] = 0;
  m_entry = entry;
  m_valid = true;
  return true;
}

bool CTVDEmbeddedFileExtractor::EntryInsideData() const {
  if (m_data == nullptr || m_fileSize > UINT32_MAX) {
    return false;
  }
  const uint64_t sectionSize = m_data->GetSize();
  // Subtracting after the first test avoids the wrap that offset + size could have. In a section
  // of 100 bytes, offset 90 with size 20 fails because 20 exceeds 10.
  return m_fileOffset <= sectionSize && m_fileSize <= sectionSize - m_fileOffset;
}

bool CTVDEmbeddedFileExtractor::ReadFileToBuffer(CBufferPointer& out) {
  // The offset and size come from the file: checked against section 8
  // before anything is allocated.
  if (!EntryInsideData()) {
    return false;
  }
  out.Clear();
  if (m_fileSize == 0) {
    return true;
  }
  try {
    out.Allocate(static_cast<unsigned long>(m_fileSize));
  } catch (...) {
    out.Clear();
    return false;
  }
  if (m_data->Read(m_fileOffset, out.Get(), static_cast<unsigned>(m_fileSize), kReadEmbeddedFile) != m_fileSize) {
    out.Clear();
    return false;
  }
  return true;
}

bool CTVDEmbeddedFileExtractor::DispatchFile(TVO::BaseString<wchar_t>& link) {
  TVO::BaseString<wchar_t> name;
  ConvertTextFormat(m_name, static_cast<uint32_t>(std::strlen(m_name)), kUtf8CodePage, name);
  IBSTransContext* context = m_search->GetContext();
  if (context == nullptr) {
    return false;
  }
  // A name from the file becomes part of a path: only a plain file name.
  if (!IsSafeFileName(name)) {
    return false;
  }
  TVO::BaseString<wchar_t> unique;
  TVO::BaseString<wchar_t> target;
  if (!context->CreateUniqueFileName(name, L"", m_search->GlossaryURI, IBSInternalFileCallback::kExtractedEmbeddedFile,
                                     m_entry, unique, target, link)) {
    return false;
  }
  // With no target path there is nothing to write, and link alone is the result.
  if (target.empty()) {
    return true;
  }
  return DispatchFileToPath(target);
}

bool CTVDEmbeddedFileExtractor::DispatchFileToPath(const TVO::BaseString<wchar_t>& path) {
  std::string narrow;
  if (!NarrowFilePath(path, narrow)) {
    return false;
  }
  BFileTime existing;
  // A copy at least as new as the glossary is kept; equal times count as up to date.
  if (BFile::GetFileModificationTime(path, existing) && !(existing.GetTime() < m_search->FileTime)) {
    return true;
  }
  CBufferPointer bytes;
  if (!ReadFileToBuffer(bytes)) {
    return false;
  }
  // Replaced atomically, so that a reader never sees half a file and a
  // failure or a crash leaves the old one.
  if (!ReplaceFileAtomically(narrow, bytes.Get(), bytes.GetLength(), nullptr, 0644)) {
    return false;
  }
  return true;
}
