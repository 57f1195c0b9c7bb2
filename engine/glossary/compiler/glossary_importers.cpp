// Importing the inputs of the glossary compiler: source files record by
// record, compiled glossaries in four passes (properties, embedded files,
// definitions, word records).

#include "engine/foundation/files/file_streams.h"
#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/threads/crash_guard.h"
#include "platform/files/byte_order.h"
#include "engine/glossary/blocks/blocks_list_allocator.h"
#include "engine/glossary/compiler/lookup_glossary_builder.h"
#include "engine/glossary/compiler/imported_links.h"
#include "engine/glossary/compiler/sorted_array_find.h"
#include "engine/glossary/tvd/buffered_section_reader.h"

#include <algorithm>
#include <climits>

namespace {

[[noreturn]] void ThrowBadAlternateLength() {
  throw new BWString(GlossaryBuilderMessages::kBadAlternateLength);
}

SCommonStringPointer View(const TVO::BaseString<char>& text) {
  return SCommonStringPointer(text.data(), static_cast<int32_t>(text.size()));
}

// The text up to its first zero byte.
void CutAtZero(TVO::BaseString<char>& text) {
  const size_t zero = text.find('\0');
  if (zero != TVO::BaseString<char>::npos) {
    text.resize(zero);
  }
}

}  // namespace

// Each form is one length byte followed by that many bytes, up to the end of the block: 02 'a' 'b'
// 01 'c' gives "ab" and "c". A zero length byte gives an empty form, and an empty block gives no
// forms.
void GetShortRecordAlternatesVector(const SCommonStringPointer& block, MBAlternatesVector& out) {
  TVO_CRASH_GUARD(guard, L"CFRH::GetSRAV()");
  out.clear();
  if (block.text == nullptr || block.length <= 0) {
    return;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(block.text);
  const uint32_t size = static_cast<uint32_t>(block.length);
  for (uint32_t at = 0; at < size;) {
    const uint32_t length = bytes[at];
    ++at;
    // The position is never above size here, so the subtraction cannot wrap. Forms already added
    // stay in out when this throws.
    if (length > size - at) {
      ThrowBadAlternateLength();
    }
    out.emplace_back(reinterpret_cast<const char*>(bytes + at), length);
    at += length;
  }
}

// The long layout starts with a 4-byte big-endian count, and each form has a 4-byte big-endian
// length before its bytes. Bytes after the last counted form are ignored.
void GetLongRecordAlternatesVector(const SCommonStringPointer& block, MBAlternatesVector& out) {
  TVO_CRASH_GUARD(guard, L"CFRH::GetLRAV()");
  out.clear();
  if (block.text == nullptr || block.length <= 0) {
    return;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(block.text);
  const uint32_t size = static_cast<uint32_t>(block.length);
  if (size < 4) {
    ThrowBadAlternateLength();
  }
  const uint32_t count = GetBeU32(bytes);
  uint32_t at = 4;
  // Every form takes at least its 4-byte length, so the block bounds the
  // count before anything is reserved.
  if (count > (size - at) / 4) {
    ThrowBadAlternateLength();
  }
  out.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    // The check on the count is not enough, as earlier forms may use up the room: in a 12-byte
    // block with count 2, a first form of 4 bytes ends at 12 and leaves nothing for the second
    // length.
    if (size - at < 4) {
      ThrowBadAlternateLength();
    }
    const uint32_t length = GetBeU32(bytes + at);
    at += 4;
    if (length > size - at) {
      ThrowBadAlternateLength();
    }
    out.emplace_back(reinterpret_cast<const char*>(bytes + at), length);
    at += length;
  }
}

// ---- Embedded-file fetchers ----

int64_t CLookupFileFetcher::GetFileSize() const {
  return static_cast<int64_t>(m_reader.GetFileSizeByIndex(m_index));
}

void CLookupFileFetcher::GetFileBuffer(CBufferPointer& buffer) const {
  m_reader.GetFileBufferByIndex(m_index, buffer);
}

// Parks the data at the end of the scratch file and keeps its position and size, so the caller's
// buffer is not needed afterwards.
CCompressedGlossFileFetcher::CCompressedGlossFileFetcher(CBufferedScratchFile& file, const unsigned char* data,
                                                         uint32_t length)
    : m_file(file), m_size(static_cast<int32_t>(std::min<uint32_t>(length, INT32_MAX))) {
  // Taken before the write, which moves the file position on. The seek is needed because
  // GetFileBuffer leaves the position wherever it last read.
  m_position = static_cast<uint64_t>(m_file.SeekToEnd());
  m_file.WriteBytesThrow(data, m_size);
}

void CCompressedGlossFileFetcher::GetFileBuffer(CBufferPointer& buffer) const {
  buffer.Clear();
  if (m_size == 0) {
    return;
  }
  m_file.SetPosition(static_cast<long long>(m_position));
  unsigned char* bytes = buffer.Allocate(static_cast<unsigned long>(m_size));
  if (m_file.ReadBytes(bytes, m_size) != m_size) {
    buffer.Clear();
    auto* text = new BWString();
    text->Format(DefinitionFetcherMessages::kFailedRead, 9);
    throw text;
  }
}

// ---- Source files ----

CCompressedFileRecordsHandler::CCompressedFileRecordsHandler(CLookupGlossaryBuilder& front,
                                                             CCompressedDefinitionsBank* bank,
                                                             CStackBasedProgressReport& progress)
    : m_front(front),
      m_writer(*front.GetWriter()),
      m_temporary(front.GetTemporaryFile()),
      m_progress(progress),
      m_bank(bank) {}

// Every property goes on to the writer, but the case flag of the glossary type is also kept here
// for GetWordCaseSensitivity. It affects just the words handled after this record.
bool CCompressedFileRecordsHandler::HandleGlossaryProperty(int id, const unsigned char* data, uint32_t length) {
  if (id == kPropGlossaryType && length >= 1 && length <= 4) {
    m_caseSensitive = (CCommonLookupBuilder::ReadLong(data, length, 0) & kGlossaryTypeCaseSensitive) != 0;
  }
  m_writer.SetGlossaryProperty(id, data, length);
  return true;
}

// Types 7 to 9 are case-sensitive whatever the glossary says, and type 1 follows the glossary. For
// type 11, bit 0 of the flags reverses the glossary's setting: flags 1 gives false in a
// case-sensitive glossary and true in any other. The remaining types give false.
bool CCompressedFileRecordsHandler::GetWordCaseSensitivity(int wordType, int flags) const {
  if (wordType >= 7 && wordType <= 9) {
    return true;
  }
  const bool flagBit = (flags & 1) != 0;
  if (m_caseSensitive) {
    return wordType == 1 || (wordType == 11 && !flagBit);
  }
  return wordType == 11 && flagBit;
}

bool CCompressedFileRecordsHandler::HandleWord(int wordType, int flags, const SCommonStringPointer& term,
                                               const SCommonStringPointer& definition,
                                               const SCommonStringPointer& alternates) {
  TVO_CRASH_GUARD(guard, L"CFRH::Word=\"%.*S\"", static_cast<int>(std::max(term.length, 0)), term.text);
  const bool caseSensitive = GetWordCaseSensitivity(wordType, flags);
  const bool longForm = wordType == 11;
  if (wordType == 1 || (wordType >= 7 && wordType <= 10)) {
    GetShortRecordAlternatesVector(alternates, m_alternates);
  } else if (longForm) {
    GetLongRecordAlternatesVector(alternates, m_alternates);
  } else {
    // The vector is reused from word to word, so without this the previous word's forms would be
    // attached to this one.
    m_alternates.clear();
  }
  CCompressedDefinitionFetcher* fetcher = m_bank->TakeObject();
  try {
    fetcher->SetRawDefinition(m_bank, &m_temporary, definition, longForm, m_writer.GetDefinitionMBGuide());
  } catch (...) {
    // The writer has not been given the fetcher yet, so it has to be released here.
    fetcher->Release();
    throw;
  }
  // The writer owns the fetcher from here on, also when the term yields no
  // entry (it then releases it and warns).
  m_writer.AddTerm(caseSensitive, term, fetcher, &m_alternates);
  m_progress.SetLocalProgress(m_writer.GetNumberOfWordEntries());
  ++m_definitions;
  return true;
}

// Uses the same case rule as HandleWord, so that a deletion names the term with the case setting
// that adding it would use.
bool CCompressedFileRecordsHandler::HandleDeletedWord(int wordType, int flags, const SCommonStringPointer& term) {
  m_writer.DeleteTerm(term, GetWordCaseSensitivity(wordType, flags));
  return true;
}

bool CCompressedFileRecordsHandler::HandleFile(const SCommonStringPointer& name, const unsigned char* data,
                                               uint32_t length) {
  auto* fetcher = new CCompressedGlossFileFetcher(m_temporary, data, length);
  m_writer.EmbedFile(TVO::BaseString<char>(name.text, static_cast<size_t>(std::max(name.length, 0))), fetcher);
  ++m_files;
  return true;
}

bool CCompressedFileRecordsHandler::HandleDeletedFile(const SCommonStringPointer& name) {
  m_writer.DeleteEmbeddedFile(TVO::BaseString<char>(name.text, static_cast<size_t>(std::max(name.length, 0))));
  return true;
}

// Records after an end record belong to the writer's next session.
bool CCompressedFileRecordsHandler::HandleGlossaryEndRecord() {
  m_writer.SetNextSession();
  return true;
}

void CLookupGlossaryBuilder::BuildFromCompressedFile(CTVGFileInterpreter& reader, CCompressedDefinitionsBank* bank) {
  TVO_CRASH_GUARD(guard, L"LGB::BuildFC()");
  CCompressedFileRecordsHandler handler(*this, bank, m_progress);
  reader.Read(handler);
  // Worked out after Read, when the counts are complete: 20 bytes a definition, 24 a file and 32
  // once. 1000 definitions and 2 files give 20000 + 32 + 48 = 20080.
  const uint64_t need = uint64_t(handler.GetCountedNumberOfDefinitions()) * 20 + 32 +
                        uint64_t(handler.GetCountedNumberOfFiles()) * 24;
  m_writer->AddRequestedMemorySizes(need, need);
}

// ---- Compiled glossaries ----

void CLookupGlossaryBuilder::SetGlossaryProperties(const CTVDFileInterpreter& reader) {
  TVO_CRASH_GUARD(guard, L"LGB::SetGPs()");
  CBufferPointer value;
  // The position in the reader serves as the property id for the writer.
  for (int i = 0; i < reader.GetNumberOfGlossaryProperties(); ++i) {
    reader.GetGlossaryPropertyBufferByIndex(i, value);
    m_writer->SetGlossaryProperty(i, value.Get(), value.GetLength());
  }
}

// Gives the writer a fetcher for each file instead of the contents; a null name becomes an empty
// one.
void CLookupGlossaryBuilder::ImportEmbeddedFiles(const CTVDFileInterpreter& reader) {
  TVO_CRASH_GUARD(guard, L"LGB::ImpFiles()");
  const uint32_t count = reader.GetNumberOfEmbeddedFiles();
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = reader.GetFileNameByIndex(static_cast<int>(i));
    m_writer->EmbedFile(TVO::BaseString<char>(name != nullptr ? name : ""),
                        new CLookupFileFetcher(reader, static_cast<int>(i)));
  }
}

// Turns the definitions table record by record into fetchers and fills the map from old offsets to
// new indices that the word pass looks up. Entries are added by rising offset, the order that the
// search in FindConnection relies on.
void CLookupGlossaryBuilder::ImportDefinitions(CTVDFileInterpreter& reader, COldToNewDefinitionVector& map,
                                               CLookupDefinitionsBank* bank) {
  TVO_CRASH_GUARD(guard, L"LGB::ImpDef()");
  uint64_t size = 0;
  bool longForm = false;
  reader.SetDefinitionsTableFilePointer(size, longForm);
  m_progress.SetDivisionExtent(static_cast<int>(static_cast<uint32_t>(size)));
  CBlocksListAllocator allocator(0x100000);
  CMemorySectionPointer record;
  uint64_t count = 0;
  for (uint64_t offset = 0; offset < size;) {
    uint32_t recordSize = 0;
    uint64_t sourceOffset = 0;
    reader.ReadDefinition(allocator, record, size - offset, recordSize, sourceOffset);
    // A record of size 0 would leave the offset where it is and repeat the loop for ever.
    if (recordSize == 0) {
      auto* text = new BWString();
      text->Format(GlossaryBuilderMessages::kEmptyDefinitionRecord, static_cast<unsigned long long>(offset));
      throw text;
    }
    CLookupDefinitionFetcher* fetcher = bank->TakeObject();
    try {
      fetcher->SetRawDefinition(bank, reader, m_temporary.get(),
                                SCommonStringPointer(reinterpret_cast<const char*>(record.Get()),
                                                     static_cast<int32_t>(record.GetLength())),
                                longForm);
    } catch (...) {
      fetcher->Release();
      throw;
    }
    const int index = m_writer->AddDefinition(fetcher, -1);
    // The key is where the record starts in the old table, so it is stored before the advance:
    // records of 30 and 50 bytes are entered under 0 and 30.
    map.push_back({offset, sourceOffset, index});
    m_progress.SetLocalProgress(static_cast<int>(static_cast<uint32_t>(offset)));
    offset += recordSize;
    ++count;
    // Once parked the record's piece is freed, and the allocator rewinds.
    record.Clear();
  }
  const uint64_t need = count * 20 + 32;
  m_writer->AddRequestedMemorySizes(need, need);
}

namespace {

// The search needs the map sorted by old offset. It reports a miss with the end pointer, which
// becomes null here.
const SOldToNewDefinitionConnection* FindConnection(const COldToNewDefinitionVector& map, uint64_t offset) {
  const SOldToNewDefinitionConnection* found = SortedArrayFindLinearGuess(
      map.data(), static_cast<int64_t>(map.size()), offset, SOldDefinitionOffsetKeyExtractor());
  return found == map.data() + map.size() ? nullptr : found;
}

}  // namespace

// Reads the whole words table into memory and builds each entry directly through the word pointers
// builder. Links in the records are offsets into the old tables: those to definitions are
// translated through the map, those between words by ResolveImportedLinks.
void CLookupGlossaryBuilder::ImportSourcesUseMemory(CTVDFileInterpreter& reader, const COldToNewDefinitionVector& map) {
  TVO_CRASH_GUARD(guard, L"LGB::ImpSrcsUseMem()");
  CBufferPointer words;
  if (!reader.ReadWordsTable(words)) {
    throw new BString(GlossaryBuilderMessages::kFailedWordsTable);
  }
  // The length is passed to BufferReader64 as an int below.
  if (words.GetLength() > static_cast<uint32_t>(INT_MAX)) {
    throw new BString(GlossaryBuilderMessages::kFailedWordsTable);
  }
  std::vector<uint64_t> offsets;
  CExpressionWordsMatchVector pairs;
  reader.ReadWordOffsets(words, offsets, pairs);
  // The record loop runs by rising offset and carries the pair cursor along from record to record,
  // so the pairs must be in the same order.
  pairs.SortByWordOffsets();

  IWordPointersBuilder& strategy = *m_writer->GetWordPointersBuilder();
  // Read before the loop adds anything, because entries already present shift the numbers of the
  // imported ones. With 500 present, the record with count 3 becomes entry 503.
  const SImportedEntryNumbers entries{offsets, static_cast<uint32_t>(strategy.GetNumberOfWordEntries())};
  const uint32_t width = reader.GetLookupOffsetSizes().WordRecordOffsetSize;
  // The top bit of an offset of this width: 4 bytes give 0x80000000. A width outside 1 to 8 gives
  // 0, as the shift would be out of range.
  const uint64_t markBit = width >= 1 && width <= 8 ? uint64_t{1} << (8 * width - 1) : 0;
  CBlocksListAllocator& allocator = m_writer->GetSourceBuffersAllocator();

  BufferReader64 memory(words.Get(), static_cast<int>(words.GetLength()));
  const uint64_t end = words.GetLength();
  TVO::BaseString<char> term;
  std::vector<uint64_t> expressionWords, expressions, definitions;
  std::vector<uint32_t> expressionNumbers, definitionIndices;
  CExpWordsPosition positions;
  size_t pair = 0;
  uint32_t count = 0;
  uint64_t size = 0;
  bool caseSensitive = false;
  for (uint64_t offset = 0;
       reader.ReadSource(memory, end, offset, false, term, caseSensitive, size, expressionWords, expressions,
                         definitions);
       offset += size) {
    // Going on with size 0 would read the same record again without end.
    if (size == 0) {
      break;
    }
    CutAtZero(term);
    uint8_t recordFlags = caseSensitive ? 0x20 : 0x40;

    ResolveImportedLinks(entries, markBit, offset, expressionWords, expressions, pairs, pair, positions,
                         expressionNumbers);

    definitionIndices.clear();
    bool mainTerm = false;
    for (uint64_t definitionOffset : definitions) {
      const SOldToNewDefinitionConnection* connection = FindConnection(map, definitionOffset);
      // A definition missing from the map costs the word just that link; the word itself is still
      // imported.
      if (connection == nullptr) {
        TVO::BaseString<wchar_t> text;
        text.Format(GlossaryBuilderMessages::kMissingDefinition, term.c_str(),
                    static_cast<unsigned long long>(definitionOffset));
        Warn(kCompilerWarningMissingDefinition, text);
        continue;
      }
      definitionIndices.push_back(static_cast<uint32_t>(connection->newDefinitionIndex));
      // The map holds the offset of the word each definition came from. When that is this record,
      // the definition gets the entry's new number as its source, and the word counts as a main
      // term.
      if (connection->sourceWordOffset == offset) {
        m_writer->SetDefinitionSourceIndex(connection->newDefinitionIndex, static_cast<int>(count + entries.base));
        mainTerm = true;
      }
    }

    const bool expression = !expressionWords.empty();
    // An expression is hashed over its full length, a single word over the extent that
    // GetBaseWordExtent returns.
    int hashedExtent = static_cast<int>(term.size());
    if (expression) {
      recordFlags |= 0x02;
    } else {
      hashedExtent = GetBaseWordExtent(m_writer->GetTermMBGuide(), term.data(), term.data() + term.size(), '$');
    }
    const size_t e = expressionNumbers.size();
    const size_t d = definitionIndices.size();
    // Four bytes for each link and four more for each list that is not empty: 2 expressions and 1
    // definition give 4 * (2 + 1 + 1 + 1) = 20, and no links at all give 0.
    const int reserve = static_cast<int>(4 * (e + (e > 0 ? 1 : 0) + d + (d > 0 ? 1 : 0)));
    SSourceLinks* entry = strategy.FindDeleteAddEntry(m_writer->GetCurrentSessionIndex(), recordFlags, mainTerm, true,
                                                      View(term), hashedExtent,
                                                      positions.empty() ? nullptr : &positions, reserve);
    if (entry != nullptr) {
      if (e > 0) {
        entry->AddExpressions(allocator, static_cast<uint32_t>(e), expressionNumbers.data());
      }
      if (d > 0) {
        entry->AddDefinitions(allocator, static_cast<uint32_t>(d), definitionIndices.data());
      }
      // The links have to be in the entry before it is written, and the entry must not be used
      // after DisposeWord.
      strategy.WriteWordEntry(*entry);
      strategy.DisposeWord(entry);
    }
    // Counts records, also those that gave no entry, because the source index above is worked out
    // from the record's place in the table.
    ++count;
    if (count % 100 == 0) {
      m_progress.SetLocalProgress(static_cast<int>(count));
    }
  }
}

// Adds each word through the writer, once for each definition it links to, instead of building
// entries itself. The links between words are not carried over. A record without a known
// definition adds nothing.
void CLookupGlossaryBuilder::ImportSourcesLowMemory(CTVDFileInterpreter& reader, const COldToNewDefinitionVector& map) {
  TVO_CRASH_GUARD(guard, L"LGB::ImpSrcsLowMem()");
  uint64_t sectionOffset = 0, sectionSize = 0;
  reader.GetWordsTableLocation(sectionOffset, sectionSize);
  // The records are read one after another from the file through a window
  // of their own, never the whole section at once.
  BLLFileReader file(reader.GetFilePath());
  CBufferedSectionReader words(file, sectionOffset, sectionSize, 1u << 20);
  TVO::BaseString<char> term;
  std::vector<uint64_t> expressionWords, expressions, definitions;
  uint32_t count = 0;
  uint64_t size = 0;
  bool caseSensitive = false;
  // With the conjugation marks ('/' before marked words), so that the
  // writer splits the term as it was first given.
  for (uint64_t offset = 0; reader.ReadSource(words, sectionSize, offset, true, term, caseSensitive, size,
                                              expressionWords, expressions, definitions);
       offset += size) {
    if (size == 0) {
      break;
    }
    CutAtZero(term);
    for (uint64_t definitionOffset : definitions) {
      const SOldToNewDefinitionConnection* connection = FindConnection(map, definitionOffset);
      if (connection == nullptr) {
        TVO::BaseString<wchar_t> text;
        text.Format(GlossaryBuilderMessages::kMissingDefinition, term.c_str(),
                    static_cast<unsigned long long>(definitionOffset));
        Warn(kCompilerWarningMissingDefinition, text);
        continue;
      }
      // The last argument is true when the definition came from this very record.
      m_writer->AddAlternateFormToDefinition(caseSensitive, View(term), connection->newDefinitionIndex,
                                             connection->sourceWordOffset == offset);
    }
    ++count;
    if (count % 100 == 0) {
      m_progress.SetLocalProgress(static_cast<int>(count));
    }
  }
}

// The definitions must be imported before the words, because both word passes look up their links
// in the map that ImportDefinitions fills.
void CLookupGlossaryBuilder::BuildFromLookupFile(CTVDFileInterpreter& reader, OperationMode mode,
                                                 CLookupDefinitionsBank* bank) {
  TVO_CRASH_GUARD(guard, L"LGB::BuildFL()");
  reader.PrepareForGlossaryExtraction(false);
  SetGlossaryProperties(reader);
  ImportEmbeddedFiles(reader);
  m_progress.SetDivisionExtent(10);
  COldToNewDefinitionVector map;
  {
    CAutoProgressDivision division(m_progress, 4);
    // A negative count would turn into a huge size_t.
    map.reserve(static_cast<size_t>(std::max(reader.GetNumDefinitions(), 0)));
    ImportDefinitions(reader, map, bank);
  }
  {
    CAutoProgressDivision division(m_progress, 6);
    // The extent is in words, as both import methods report the number of records done.
    m_progress.SetDivisionExtent(static_cast<int>(reader.GetNumberOfWordEntries()));
    uint64_t offset = 0, size = 0;
    reader.GetWordsTableLocation(offset, size);
    // Adds nothing to the first figure and twice the words table to the second: a table of 3 MB
    // asks for 6 MB.
    m_writer->AddRequestedMemorySizes(0, 2 * size);
    if (mode == kInMemory) {
      ImportSourcesUseMemory(reader, map);
    } else {
      ImportSourcesLowMemory(reader, map);
    }
  }
}
