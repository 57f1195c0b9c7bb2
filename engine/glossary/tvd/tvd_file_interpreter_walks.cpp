// The walks of CTVDFileInterpreter over word and definition records, the
// reverse links from definitions to the words that list them, and ReadTerm.
#include "engine/foundation/memory/progress_report.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/threads/crash_guard.h"
#include "platform/files/byte_order.h"
#include "engine/glossary/tvd/buffered_section_reader.h"
#include "engine/glossary/tvd/position_based_section_reader.h"
#include "engine/glossary/tvd/record_forms.h"
#include "engine/glossary/tvd/tvd_file_interpreter.h"

#include <algorithm>
#include <climits>

namespace {

// A words section up to this size is held whole by the reader of ReadTerm;
// a larger one is read in small pieces, as its records are met at random.
constexpr uint64_t kWholeWordsSection = 256ull << 20;
constexpr uint32_t kRandomChunk = 4096;
// Definitions are met in ascending order: read ahead generously.
constexpr uint32_t kSequentialChunk = 256u << 10;

// The smallest word record of each form, which bounds how many records a
// section can hold.
constexpr uint64_t kSmallestLongWordRecord = 9;
constexpr uint64_t kSmallestShortWordRecord = 3;

// The word's own flags come before the glossary's setting: 0x20 gives true and 0x40 gives false
// even in a case-sensitive glossary. A word with neither bit follows the glossary, and if both are
// set, 0x20 wins because it is tested first.
bool CaseSensitiveTerm(uint8_t flags, bool glossaryCaseSensitive) {
  return (flags & TVDFormat::kWordCaseSensitive) != 0 ||
         (glossaryCaseSensitive && (flags & TVDFormat::kWordCaseInsensitive) == 0);
}

// Progress in int steps for a section of any size.
struct SProgressScale {
  // The added 1 keeps the divisor above zero for an empty section and the scaled size within int.
  // A section of 3,000,000,000 bytes gives 3,000,000,000 / INT_MAX + 1 = 2, so progress runs from
  // 0 to 1,500,000,000.
  explicit SProgressScale(uint64_t size) : divisor(size / INT_MAX + 1) {}
  int operator()(uint64_t position) const { return static_cast<int>(position / divisor); }
  uint64_t divisor;
};

}  // namespace

// The sort is stable, so matches that the predicate holds equal stay in the order ReadWordOffsets
// appended them, which is ascending record position.
void CExpressionWordsMatchVector::SortByWordOffsets() {
  std::stable_sort(begin(), end(), SWordOffsetsComparisonPredicateForEWMV());
}

// The compiler version alone decides which of the two word sections is meant. Every walk over
// words gets its bounds here, so the section and the record form chosen by HasShortRecords stay in
// step.
void CTVDFileInterpreter::GetWordsTableLocation(uint64_t& offset, uint64_t& size) const {
  GetTableLocation(TVDFormat::HasShortRecords(m_compilerVersion) ? kShortWordRecordsTable : kLongWordRecordsTable,
                   offset, size);
}

bool CTVDFileInterpreter::ReadWordsTable(CBufferPointer& out) const {
  uint64_t offset = 0, size = 0;
  GetWordsTableLocation(offset, size);
  TVO_CRASH_GUARD(guard, L"LFI::RWT ofs=%lld s=%lld", static_cast<long long>(offset), static_cast<long long>(size));
  out.Clear();
  // An empty section counts as success and leaves the buffer cleared; false can come only from the
  // section read itself.
  if (size == 0) {
    return true;
  }
  const uint32_t section = TVDFormat::HasShortRecords(m_compilerVersion) ? kShortWordRecordsTable
                                                                          : kLongWordRecordsTable;
  return ReadSectionToBuffer(static_cast<int>(section), out);
}

// Finds where each word record starts by walking the section from its first byte, since a record's
// start is known only from the size of the one before. Offsets count from the start of the buffer.
// Matches are filled for short records only and pair a record's position with the offset of each
// word its expression uses; for long records they stay empty.
void CTVDFileInterpreter::ReadWordOffsets(const CBufferPointer& words, std::vector<uint64_t>& offsets,
                                          CExpressionWordsMatchVector& matches) const {
  TVO_CRASH_GUARD(guard, L"LFI::RWOfs()");
  offsets.clear();
  matches.clear();
  const uint64_t size = words.GetLength();
  const bool shortRecords = TVDFormat::HasShortRecords(m_compilerVersion);
  // The header's count is a claim; the section bounds what it can hold.
  const uint64_t canHold = size / (shortRecords ? kSmallestShortWordRecord : kSmallestLongWordRecord) + 1;
  // This only sizes the allocation; the walk decides the real count. If the header claims
  // 4,000,000,000 entries but a long section has 900 bytes, 900 / 9 + 1 = 101 places are reserved.
  offsets.reserve(static_cast<size_t>(std::min<uint64_t>(m_wordEntries, canHold)));
  BufferReader64 reader(words.Get(), static_cast<int>(words.GetLength()));
  if (shortRecords) {
    STVDShortWordRecord record(m_bytesPerPointer);
    // The top bit of a short pointer is a mark and not part of the offset. With 4-byte pointers
    // the bit is 0x80000000, so a stored 0x80000010 refers to the word at 0x10.
    const uint64_t markBit = uint64_t{1} << (m_bytesPerPointer * 8 - 1);
    // The loop advances only by the size each record reports, so a record read must return more
    // than zero for the walk to end.
    for (uint64_t position = 0; position < size;) {
      offsets.push_back(position);
      reader.SetPosition(static_cast<long long>(position));
      const uint64_t consumed = record.Read(reader);
      for (uint32_t word : record.expressionWords) {
        matches.push_back({position, word & ~markBit});
      }
      position += consumed;
    }
    return;
  }
  uint8_t flags = 0;
  TermTextArray text(0);
  std::vector<uint64_t> expressionWords, expressions, definitions;
  for (uint64_t position = 0; position < size;) {
    offsets.push_back(position);
    reader.SetPosition(static_cast<long long>(position));
    // The bytes left in the section are passed as the record's limit. The decoded fields are
    // scratch here; only the returned size is used.
    position += LongWordRecord_Read(reader, m_widths, size - position, flags, text, expressionWords, expressions,
                                    definitions);
  }
}

// Reads the word record at a section-relative position and builds its term, following expression
// words through the same reader. That reader must therefore cover the whole words section, with
// end as its size. On success, size is the length of this record; on false no output has been
// changed.
bool CTVDFileInterpreter::ReadSource(BPositionBasedReader64& reader, uint64_t end, uint64_t position,
                                     bool markExpressionWords, TVO::BaseString<char>& term, bool& caseSensitive,
                                     uint64_t& size, std::vector<uint64_t>& expressionWords,
                                     std::vector<uint64_t>& expressions, std::vector<uint64_t>& definitions) const {
  TVO_CRASH_GUARD(guard, L"LFI::RSrc1 ofs=0x%llX", static_cast<unsigned long long>(position));
  // The second test keeps the conversion to the reader's signed position from turning negative.
  if (position >= end || position > static_cast<uint64_t>(LLONG_MAX)) {
    return false;
  }
  // The reader's positions count from the section's start, as the offsets
  // of expression words do.
  constexpr uint64_t base = 0;
  reader.SetPosition(static_cast<long long>(position));
  uint8_t flags = 0;
  CBufferPointer text;
  if (TVDFormat::HasShortRecords(m_compilerVersion)) {
    uint32_t count = 0, rest = 0;
    ShortWordRecord_ReadHeaderAndTextSection(m_bytesPerPointer, reader, flags, text, expressionWords, count, &rest);
    ShortWordRecord_ReadDefinitionOffsets(reader, m_bytesPerPointer, count, definitions);
    // Short records yield no expression list, and callers reuse this vector between words, so an
    // earlier result has to be cleared.
    expressions.clear();
    // The count in rest leaves out one byte of the record, so a rest of 20 means a record of 21
    // bytes. Widening before the addition keeps the largest 32-bit value from wrapping to 0.
    size = 1 + uint64_t{rest};
    ShortWordRecord_GetTerm(reader, text, expressionWords, base, m_bytesPerPointer, markExpressionWords, term);
    if (m_reverseRTL) {
      ReverseTerm(term, m_sourceCharsetLetter);
    }
  } else {
    size = LongWordRecord_Read(reader, m_widths, end - position, flags, text, expressionWords, expressions,
                               definitions);
    LongWordRecord_GetTerm(reader, text, expressionWords, base, end, m_widths, markExpressionWords, term);
  }
  caseSensitive = CaseSensitiveTerm(flags, m_caseSensitive);
  return true;
}

// Looks up a single word through a reader of its own, because this method is const and WordsReader
// may have to create the shared one. The expression count is 0 for short records and is left
// untouched when the offset is out of range.
bool CTVDFileInterpreter::ReadSource(uint64_t offset, TVO::BaseString<char>& term, bool& caseSensitive,
                                     std::vector<uint64_t>& definitions, uint32_t& expressionCount) const {
  TVO_CRASH_GUARD(guard, L"LFI::RSrc2 ofs=0x%llX", static_cast<unsigned long long>(offset));
  uint64_t sectionOffset = 0, sectionSize = 0;
  GetWordsTableLocation(sectionOffset, sectionSize);
  CPositionBasedSectionReader reader(*m_file, sectionOffset, sectionSize);
  uint64_t size = 0;
  std::vector<uint64_t> words, expressions;
  if (!ReadSource(reader, sectionSize, offset, true, term, caseSensitive, size, words, expressions, definitions)) {
    return false;
  }
  expressionCount = static_cast<uint32_t>(expressions.size());
  return true;
}

// Places the file at the first definition record for a run of ReadDefinition calls. Those read
// from wherever the file stands, so code that moves it in between must put it back.
void CTVDFileInterpreter::SetDefinitionsTableFilePointer(uint64_t& size, bool& longForm) {
  longForm = !TVDFormat::HasShortRecords(m_compilerVersion);
  uint64_t offset = 0;
  GetTableLocation(longForm ? kLongDefinitionRecordsTable : kShortDefinitionRecordsTable, offset, size);
  m_file->SetPosition(static_cast<long long>(offset));
}

// Reads one definition at the file's current position and reports its size, so that the caller can
// keep count of the bytes left. Only the long form uses bytesLeft as a limit. The text is
// allocated through the caller's allocator.
void CTVDFileInterpreter::ReadDefinition(CBlocksListAllocator& allocator, CMemorySectionPointer& out,
                                         uint64_t bytesLeft, uint32_t& recordSize, uint64_t& sourceOffset) {
  const long long at = static_cast<long long>(m_file->GetPosition());
  uint8_t flags = 0;
  if (!TVDFormat::HasShortRecords(m_compilerVersion)) {
    TVO_CRASH_GUARD(guard, L"LFI::RLDAS fdo=%d", static_cast<int>(at));
    const uint64_t consumed = LongTransRec_Read(*m_file, bytesLeft, m_widths, flags, sourceOffset, &allocator, out);
    recordSize = static_cast<uint32_t>(consumed);
    return;
  }
  TVO_CRASH_GUARD(guard, L"LFI::RSDAS() gdo=%d", static_cast<int>(at));
  TVO::BaseString<char> prefix;
  uint64_t source = 0;
  ShortTransRec_Read(m_bytesPerPointer, *m_file, flags, source, &allocator, out, prefix);
  sourceOffset = static_cast<uint32_t>(source);
  // The short reader's result is not used for the size, so it is worked out from the text and the
  // prefix. The prefix is read only for its length and then dropped.
  recordSize = static_cast<uint32_t>(
      ShortTransRec_GetSize(m_bytesPerPointer, out.GetLength(), static_cast<uint32_t>(prefix.size())));
}

// The reader is created on first use and then shared by BuildReverseLinksMap and ReadTerm. Its
// position is whatever the last user left, so set it before each read.
CBufferedSectionReader& CTVDFileInterpreter::WordsReader() {
  if (!m_wordsReader) {
    uint64_t offset = 0, size = 0;
    GetWordsTableLocation(offset, size);
    // A section of 100 MiB gets one chunk of its full size, while one of 300 MiB is read 4096
    // bytes at a time. The cast fits because the size is at most 256 MiB on that branch.
    const uint32_t chunk = size <= kWholeWordsSection ? static_cast<uint32_t>(size) : kRandomChunk;
    m_wordsReader = std::make_unique<CBufferedSectionReader>(*m_file, offset, size, chunk);
  }
  return *m_wordsReader;
}

CBufferedSectionReader& CTVDFileInterpreter::DefinitionsReader() {
  if (!m_definitionsReader) {
    uint64_t offset = 0, size = 0;
    GetTableLocation(TVDFormat::HasShortRecords(m_compilerVersion) ? kShortDefinitionRecordsTable
                                                                   : kLongDefinitionRecordsTable,
                     offset, size);
    m_definitionsReader = std::make_unique<CBufferedSectionReader>(*m_file, offset, size, kSequentialChunk);
  }
  return *m_definitionsReader;
}

// The index counts entries of m_definitionOffsets, not records in the file, and false means it
// lies outside them. The longForm argument must agree with the compiler version, because
// DefinitionsReader picks its section by version whatever is passed. The prefix stays empty for
// long records.
bool CTVDFileInterpreter::ReadDefinitionAt(int index, bool longForm, CBufferPointer& out, uint64_t& sourceOffset,
                                           TVO::BaseString<char>& prefix) {
  out.Clear();
  prefix.clear();
  if (index < 0 || static_cast<size_t>(index) >= m_definitionOffsets.size()) {
    return false;
  }
  CBufferedSectionReader& reader = DefinitionsReader();
  const uint64_t sectionSize = reader.GetSectionSize();
  const uint64_t offset = m_definitionOffsets[static_cast<size_t>(index)];
  // These offsets were taken from word records, so nothing has yet held them against the
  // definitions section. Without this test, offset 120 in a section of 100 bytes would make the
  // subtraction below wrap to a huge limit.
  if (offset >= sectionSize) {
    TVDRecordDetail::Fail(longForm ? TVDRecordMessages::T11 : TVDRecordMessages::T1);
  }
  reader.SetPosition(static_cast<long long>(offset));
  uint8_t flags = 0;
  if (longForm) {
    LongTransRec_Read(reader, sectionSize - offset, m_widths, flags, sourceOffset,
                      static_cast<CBufferPointer::DummyAllocator*>(nullptr), out);
  } else {
    ShortTransRec_Read(m_bytesPerPointer, reader, flags, sourceOffset,
                       static_cast<CBufferPointer::DummyAllocator*>(nullptr), out, prefix);
  }
  return true;
}

bool CTVDFileInterpreter::ReadLongDefinition(int index, CBufferPointer& out) {
  uint64_t source = 0;
  TVO::BaseString<char> prefix;
  return ReadDefinitionAt(index, true, out, source, prefix);
}

bool CTVDFileInterpreter::ReadShortDefinition(int index, CBufferPointer& out) {
  uint64_t source = 0;
  TVO::BaseString<char> prefix;
  return ReadDefinitionAt(index, false, out, source, prefix);
}

// Turns the words' lists of definitions around, so that each definition offset leads to the words
// listing it. Keys count from the definitions section, but values are file positions: with words
// starting at 364, a word at 50 that lists definitions 0 and 200 adds 414 under both. Each list is
// in ascending order because the walk follows the section.
void CTVDFileInterpreter::BuildReverseLinksMap() {
  m_reverseLinks.clear();
  uint64_t sectionOffset = 0, size = 0;
  GetWordsTableLocation(sectionOffset, size);
  const SProgressScale scale(size);
  if (m_progress != nullptr) {
    m_progress->SetDivisionExtent(scale(size));
  }
  CBufferedSectionReader& reader = WordsReader();
  const bool shortRecords = TVDFormat::HasShortRecords(m_compilerVersion);
  STVDShortWordRecord shortRecord(m_bytesPerPointer);
  uint8_t flags = 0;
  TermTextArray text(0);
  std::vector<uint64_t> expressionWords, expressions, definitions;
  for (uint64_t position = 0; position < size;) {
    reader.SetPosition(static_cast<long long>(position));
    uint64_t consumed = 0;
    if (shortRecords) {
      consumed = shortRecord.Read(reader);
      definitions.assign(shortRecord.definitionOffsets.begin(), shortRecord.definitionOffsets.end());
    } else {
      consumed = LongWordRecord_Read(reader, m_widths, size - position, flags, text, expressionWords, expressions,
                                     definitions);
    }
    for (uint64_t definition : definitions) {
      m_reverseLinks[definition].push_back(sectionOffset + position);
    }
    position += consumed;
    if (m_progress != nullptr) {
      m_progress->SetLocalProgress(scale(position));
    }
  }
}

// Needs the map from BuildReverseLinksMap. A definition shared by several words gets one entry,
// and one that no word lists gets none, so ReadTerm does not visit it.
void CTVDFileInterpreter::FillDefinitionOffsetsVector() {
  m_definitionOffsets.clear();
  m_definitionOffsets.reserve(m_reverseLinks.size());
  for (const auto& link : m_reverseLinks) {
    m_definitionOffsets.push_back(link.first);
  }
}

// Returns one definition per call with the words that link to it, and false once m_definitionIndex
// is past the last entry. PrepareForGlossaryExtraction must have run with definitions, or there
// are no offsets to step through.
bool CTVDFileInterpreter::ReadTerm(TVO::BaseString<char>& term, bool& caseSensitive,
                                   std::vector<TVO::BaseString<char>>& otherTerms, CBufferPointer& definition,
                                   bool& longForm) {
  term.clear();
  otherTerms.clear();
  definition.Clear();
  caseSensitive = false;
  longForm = !TVDFormat::HasShortRecords(m_compilerVersion);
  if (m_definitionIndex < 0 || static_cast<size_t>(m_definitionIndex) >= m_definitionOffsets.size()) {
    return false;
  }
  uint64_t sourceOffset = 0;
  TVO::BaseString<char> prefix;
  ReadDefinitionAt(m_definitionIndex, longForm, definition, sourceOffset, prefix);
  CBufferedSectionReader& words = WordsReader();
  const uint64_t sectionOffset = words.GetSectionOffset();
  const uint64_t sectionSize = words.GetSectionSize();
  // The reverse links hold file positions; the reader counts from the section.
  const uint64_t sourcePosition = sectionOffset + sourceOffset;
  const auto links = m_reverseLinks.find(m_definitionOffsets[static_cast<size_t>(m_definitionIndex)]);
  static const std::vector<uint64_t> kNone;
  const std::vector<uint64_t>& positions = links == m_reverseLinks.end() ? kNone : links->second;
  TVO::BaseString<char> linked;
  bool linkedCase = false;
  uint64_t size = 0;
  std::vector<uint64_t> expressionWords, expressions, definitions;
  if (longForm) {
    bool found = false;
    for (uint64_t position : positions) {
      ReadSource(words, sectionSize, position - sectionOffset, true, linked, linkedCase, size, expressionWords, expressions,
                 definitions);
      // The word the definition names as its source becomes the main term, and the rest become
      // other terms. With words at 364, a source offset of 136 and links 414, 500 and 620, the
      // term is the word at 500. The flag sends a repeated link to the same word to the other
      // terms.
      if (!found && position == sourcePosition) {
        found = true;
        term = linked;
        caseSensitive = linkedCase;
      } else {
        otherTerms.push_back(linked);
      }
    }
  } else {
    // A short definition can carry its term as a prefix, which then takes precedence over the
    // linked words. It comes without word flags, so the glossary's case setting applies.
    term = prefix;
    if (m_reverseRTL) {
      ReverseTerm(term, m_sourceCharsetLetter);
    }
    caseSensitive = m_caseSensitive;
    for (uint64_t position : positions) {
      // ReadSource reverses short terms itself when the flag is set.
      ReadSource(words, sectionSize, position - sectionOffset, true, linked, linkedCase, size, expressionWords, expressions,
                 definitions);
      // With a prefix present, every linked word goes to the other terms, the source word
      // included.
      if (term.empty() && position == sourcePosition) {
        term = linked;
        caseSensitive = linkedCase;
      } else {
        otherTerms.push_back(linked);
      }
    }
    // With neither a prefix nor a usable source word, the first linked word is promoted and
    // removed from the others, so it is not reported twice.
    if (term.empty() && !otherTerms.empty()) {
      term = otherTerms.front();
      otherTerms.erase(otherTerms.begin());
    }
  }
  // Reached only when the whole term has been read, so an exception above leaves the index on the
  // same definition.
  ++m_definitionIndex;
  return true;
}

// Scans a definition text up to its first 0x14 byte, whose position goes to endOfText, or -1 if
// there is none. Each embedded-file link on the way is recorded as the position of its marker, the
// position just after its index, and the index.
void CTVDFileInterpreter::MarkDefinitionBinaryData(const CBufferPointer& text,
                                                   std::vector<SDefFileIndexLinkLocation>& links,
                                                   int& endOfText) const {
  links.clear();
  endOfText = -1;
  const unsigned char* bytes = text.Get();
  const uint32_t length = text.GetLength();
  const uint32_t width = m_bytesPerPointer;
  for (uint32_t i = 0; i < length; ++i) {
    if (bytes[i] == 0x14) {
      endOfText = static_cast<int>(i);
      return;
    }
    if (bytes[i] != TVDFormat::kEmbeddedFileLinkByte) {
      continue;
    }
    // A marker needs a full index behind it. In a text of 12 bytes with 4-byte pointers, a marker
    // at 10 has one byte left and is refused. The error is thrown as a pointer, so handlers must
    // catch BString*.
    if (length - i - 1 < width) {
      throw new BString(TVDReaderMessages::kFailedFileIndex);
    }
    const uint32_t index = static_cast<uint32_t>(GetBeN(bytes + i + 1, static_cast<int>(width)));
    links.push_back({i, i + 1 + width, index});
    // Skipping the index keeps its bytes from being taken for a marker or the end of the text. A
    // marker at 10 with 4-byte pointers moves i to 14, and the loop goes on at 15.
    i += width;
  }
}

// The map must be built before the offsets vector, which is copied from its keys. Without
// definitions both steps are skipped, sparing a walk over all word records.
void CTVDFileInterpreter::PrepareForGlossaryExtraction(bool withDefinitions) {
  ReadGlossaryPropertyOffsets();
  if (withDefinitions) {
    BuildReverseLinksMap();
    FillDefinitionOffsetsVector();
  }
  ReadEmbeddedFileOffsets();
  SetReverseRTLFlag();
  SetTypeFlags();
  SetCharsets();
}
