#pragma once
// Opens one compiled glossary file, checks its header and section table and
// gives access to what the header holds. Files that cannot be a sound
// glossary are refused at open, so that later reads can rely on the section
// extents lying inside the file and on a usable pointer width.

#include "engine/foundation/files/file_streams.h"
#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/strings/multibyte_guide.h"
#include "engine/glossary/attributes/glossary_attributes.h"
#include "engine/glossary/tvd/glossary_log.h"
#include "engine/glossary/tvd/section_table.h"
#include "engine/glossary/tvd/tvd_format.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CStackBasedProgressReport;
class CBlocksListAllocator;
class CMemorySectionPointer;
class CBufferedSectionReader;

// Thrown texts (heap BString*) of the header check.
namespace TVDReaderMessages {
inline constexpr const char kFailedStamp[] = "Failed to read file stamp";
inline constexpr const char kInvalidStamp[] = "Invalid file stamp";
inline constexpr const char kFailedHeader1[] = "Failed to read header (1)";
inline constexpr const char kFailedHeader2[] = "Failed to read file header (2)";
inline constexpr const char kFailedHeader3[] = "Failed to read file header (3)";
inline constexpr const char kFailedHeader4[] = "Failed to read file header (4)";
inline constexpr const char kFailedHeader5[] = "Failed to read file header (5)";
inline constexpr const char kFailedHeader6[] = "Failed to read file header (6)";
inline constexpr const char kInvalidBpp[] = "Invalid #bpp";
// Bytes per pointer 0 leaves the pointer tables without an entry width.
inline constexpr const char kInvalidBppZero[] = "Invalid #bpp (0)";
// Long records hold 4-byte pointers (8 when a section outgrows them).
inline constexpr const char kInvalidBppLongRecords[] = "Invalid #bpp for long records";
// A key would run into the compiler version at offset 50.
inline constexpr const char kInvalidKeyLength[] = "Invalid public key length";
// Followed by the section number.
inline constexpr const char kSectionOutsideFile[] = "lies outside the file";
inline constexpr const char kFailedIndex[] = "Failed to read index";
inline constexpr const char kFailedFilesIndex[] = "Failed to read files index (4)";
inline constexpr const char kFailedEmbeddedFile[] = "Failed to read embedded file";
// Wide texts (heap BWString* or the log).
inline constexpr const wchar_t kInvalidPropertyOffset[] = L"Invalid glossary property offset";
inline constexpr const wchar_t kNoLogForWarnings[] = L"Error: no log for warnings";
inline constexpr const wchar_t kFailedPropertyEntry[] = L"Failed to read glossary property entry number %d";
}  // namespace TVDReaderMessages

// A word of an expression record of an old (short-record) file: the
// expression record's position and the word record's position, both inside
// the words section.
struct SExpWordOffsetsMatch {
  uint64_t expressionOffset = 0;
  uint64_t wordOffset = 0;
};
// Orders by word position; pairs with equal word positions are equivalent.
struct SWordOffsetsComparisonPredicateForEWMV {
  bool operator()(const SExpWordOffsetsMatch& a, const SExpWordOffsetsMatch& b) const {
    return a.wordOffset < b.wordOffset;
  }
};
class CExpressionWordsMatchVector : public std::vector<SExpWordOffsetsMatch> {
public:
  void SortByWordOffsets();
};

// A file link inside a raw definition text: the marker's position, the
// position just after its index, and the embedded-file index.
struct SDefFileIndexLinkLocation {
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t index = 0;
};

namespace TVDReaderMessages {
inline constexpr const char kFailedFileIndex[] = "Failed to parse file index";
inline constexpr const char kFailedWordsTable[] = "Failed to read words table";
}  // namespace TVDReaderMessages

// One embedded file: where its bytes lie inside section 8, and its name.
struct SEmbeddedFileRecord {
  uint64_t offset = 0;
  uint64_t size = 0;
  char name[TVDFormat::kEmbeddedFileNameLength + 1] = {};
};

class CTVDFileInterpreter : public CGlossarySectionsPointer {
public:
  // Opens the file and reads the header and section table. Throws a heap
  // BWString* when the file cannot be opened and a heap BString* when it is
  // not a sound compiled glossary.
  CTVDFileInterpreter(const WString& path, CStackBasedProgressReport* progress);
  ~CTVDFileInterpreter() override;
  CTVDFileInterpreter(const CTVDFileInterpreter&) = delete;
  CTVDFileInterpreter& operator=(const CTVDFileInterpreter&) = delete;

  const WString& GetFilePath() const { return m_path; }
  uint32_t GetNumberOfWordEntries() const { return m_wordEntries; }
  uint32_t GetCompilerVersion() const { return m_compilerVersion; }
  uint32_t GetNumberOfBytesPerPointer() const { return m_bytesPerPointer; }
  const SLookupOffsetSizes& GetLookupOffsetSizes() const { return m_widths; }
  const CBufferPointer& GetPublicKey() const { return m_publicKey; }
  // The header fields the reader itself has no use for, for the dump tool.
  uint32_t GetFileStamp() const { return m_stamp; }
  uint32_t GetDateVersion() const { return m_dateVersion; }
  // The version text of the phonetic rules that made the words sequence's
  // keys; empty when the header records none.
  const std::string& GetPhoneticRules() const { return m_phoneticRules; }
  uint64_t GetFileSize() const { return m_fileSize; }

  const CWinCSMultiByteGuide& GetDefinitionMBGuide() const { return m_definitionGuide; }
  bool IsCaseSensitiveGlossary() const { return m_caseSensitive; }
  bool IsUtf8Glossary() const { return m_utf8; }
  bool GetReverseRTLFlag() const { return m_reverseRTL; }
  char GetSourceCharsetLetter() const { return m_sourceCharsetLetter; }

  // Not owned; may be null. Without a log a damaged property offset throws.
  void SetGlossaryLog(IGlossaryLog* log) { m_log = log; }

  // Properties: section 0 holds one offset into section 1 per property id.
  // Throws kFailedIndex on a short read.
  void ReadGlossaryPropertyOffsets();
  int GetNumberOfGlossaryProperties() const { return static_cast<int>(m_propertyOffsets.size()); }
  // The raw bytes of one property; empty when absent. A property whose
  // extent does not lie inside section 1 is absent and reported to the log
  // (warning 7001). Throws a heap BWString* on a short read.
  void GetGlossaryPropertyBufferByIndex(int id, CBufferPointer& out) const;
  // A property of 1 to 4 bytes as a big-endian integer; otherwise the default.
  int GetIntProp(int id, int defaultValue) const;
  void ReadRawAttributes(SCommonDictionaryAttributes& attributes) const;
  void SetCharsets();
  void SetTypeFlags();
  void SetReverseRTLFlag();

  // Embedded files. ReadEmbeddedFileOffsets throws kFailedFilesIndex on a
  // short read, GetFileBufferByIndex kFailedEmbeddedFile.
  void ReadEmbeddedFileOffsets();
  uint32_t GetNumberOfEmbeddedFiles() const { return static_cast<uint32_t>(m_embeddedFiles.size()); }
  const char* GetFileNameByIndex(int index) const;
  uint64_t GetFileSizeByIndex(int index) const;
  void GetFileBufferByIndex(int index, CBufferPointer& out) const;

  // Section 2 as bytes-per-pointer-wide values; empty when unreadable.
  void ReadHashTableOffsets(std::vector<uint32_t>& offsets) const;
  // True when the whole section was read; otherwise an empty buffer.
  bool ReadSectionToBuffer(int section, CBufferPointer& out) const;
  // Section 10 (UTF-16 little-endian units); empty when unreadable.
  void ReadSourceCharacters(WString& out) const;

  // Unscrambles (or scrambles) length bytes whose run starts at start.
  static void Decode(const void* source, void* destination, uint64_t length, uint64_t start) {
    CTVDScramble::Decode(source, destination, length, start);
  }

  // ---- Words ----
  // Section 12 for long records, else section 3.
  void GetWordsTableLocation(uint64_t& offset, uint64_t& size) const;
  // The whole words section in memory (empty for an empty section); false
  // when it could not be read whole.
  bool ReadWordsTable(CBufferPointer& out) const;
  // Walks the words section held in memory: the position of every record,
  // and for short records every word of an expression record as a match
  // pair. Throws the record readers' messages on a damaged record.
  void ReadWordOffsets(const CBufferPointer& words, std::vector<uint64_t>& offsets,
                       CExpressionWordsMatchVector& matches) const;
  // One word record at position (inside the reader's positions) before
  // end: its term (expression words joined, '/' before marked words when
  // markExpressionWords), case flag, size and offset lists. False at or
  // beyond end.
  bool ReadSource(BPositionBasedReader64& reader, uint64_t end, uint64_t position, bool markExpressionWords,
                  TVO::BaseString<char>& term, bool& caseSensitive, uint64_t& size,
                  std::vector<uint64_t>& expressionWords, std::vector<uint64_t>& expressions,
                  std::vector<uint64_t>& definitions) const;
  // The same at an offset inside the words section, with marks.
  bool ReadSource(uint64_t offset, TVO::BaseString<char>& term, bool& caseSensitive,
                  std::vector<uint64_t>& definitions, uint32_t& expressionCount) const;

  // ---- Definitions ----
  // Positions the file at section 13 (long records) or 4.
  void SetDefinitionsTableFilePointer(uint64_t& size, bool& longForm);
  // The definition record at the file's position (long block, or short
  // text) into the memory section; bytesLeft bounds it.
  void ReadDefinition(CBlocksListAllocator& allocator, CMemorySectionPointer& out, uint64_t bytesLeft,
                      uint32_t& recordSize, uint64_t& sourceOffset);
  // The definition whose offset is the index-th definition offset: the long
  // record's block or the short record's text.
  bool ReadLongDefinition(int index, CBufferPointer& out);
  bool ReadShortDefinition(int index, CBufferPointer& out);

  // One pass over the words section: for every definition offset the
  // absolute positions of the word records that list it.
  void BuildReverseLinksMap();
  void FillDefinitionOffsetsVector();
  int GetNumDefinitions() const { return static_cast<int>(m_definitionOffsets.size()); }
  int GetDefinitionIndex() const { return m_definitionIndex; }
  void SetDefinitionIndex(int index) { m_definitionIndex = index; }
  const std::map<uint64_t, std::vector<uint64_t>>& GetReverseLinks() const { return m_reverseLinks; }

  // The definition at the cursor with its term, the other terms that list
  // it and the term's case flag; advances the cursor. False (all outputs
  // emptied) when the cursor is past the last definition.
  bool ReadTerm(TVO::BaseString<char>& term, bool& caseSensitive, std::vector<TVO::BaseString<char>>& otherTerms,
                CBufferPointer& definition, bool& longForm);

  // The file links (0x1e and a bytes-per-pointer index) of a raw definition
  // text up to the separator 0x14, whose position goes to endOfText (-1
  // when there is none). Throws kFailedFileIndex for a cut index.
  void MarkDefinitionBinaryData(const CBufferPointer& text, std::vector<SDefFileIndexLinkLocation>& links,
                                int& endOfText) const;

  // Everything a whole-file import needs, in order.
  void PrepareForGlossaryExtraction(bool withDefinitions);

private:
  void ReadFileHeader();
  // The readers of ReadTerm over the words and the definitions sections.
  CBufferedSectionReader& WordsReader();
  CBufferedSectionReader& DefinitionsReader();
  bool ReadDefinitionAt(int index, bool longForm, CBufferPointer& out, uint64_t& sourceOffset,
                        TVO::BaseString<char>& prefix);
  uint32_t ReadHeaderField(uint64_t offset, int width, const char* failure);
  // Reads size bytes at offset inside a section; false on a short read.
  bool ReadInSection(uint32_t section, uint64_t offset, void* buffer, uint64_t size) const;
  // The property's bytes or nothing, without the log's involvement.
  bool PropertyBytes(int id, CBufferPointer& out) const;

  WString m_path;
  std::unique_ptr<BLLFileReader> m_file;
  CBufferPointer m_publicKey;
  IGlossaryLog* m_log = nullptr;
  CStackBasedProgressReport* m_progress = nullptr;
  uint32_t m_stamp = 0;
  uint32_t m_dateVersion = 0;
  std::string m_phoneticRules;
  uint32_t m_compilerVersion = 0;
  uint32_t m_bytesPerPointer = 0;
  uint32_t m_wordEntries = 0;
  uint64_t m_fileSize = 0;
  SLookupOffsetSizes m_widths;
  std::vector<uint32_t> m_propertyOffsets;
  std::vector<SEmbeddedFileRecord> m_embeddedFiles;
  CWinCSMultiByteGuide m_definitionGuide{1};
  bool m_reverseRTL = false;
  bool m_caseSensitive = false;
  bool m_utf8 = false;
  char m_sourceCharsetLetter = 0;
  std::map<uint64_t, std::vector<uint64_t>> m_reverseLinks;
  std::vector<uint64_t> m_definitionOffsets;
  int m_definitionIndex = 0;
  std::unique_ptr<CBufferedSectionReader> m_wordsReader;
  std::unique_ptr<CBufferedSectionReader> m_definitionsReader;
};
