#pragma once
// CCommonLookupBuilder writes one compiled glossary (TVD) file. The compiler
// front end and the words-to-glossary index builder create it for an output
// path, feed it input after input (attributes, glossary properties, terms
// with their definitions and alternate forms, deletions, embedded files,
// then SetNextSession), and call Complete, which lays out and writes every
// section. The builder owns the definitions, the embedded files, the
// properties and the section layout; the word entries belong to the
// word-entry strategy of its operation mode.
//
// The file is built beside the output path under a temporary name and moved
// over the output only when Complete has written all of it: a builder that
// fails or is destroyed early leaves no output behind (and an existing file
// at the path untouched).
//
// Failures are thrown: heap BWString* / BString* messages, COutOfMemoryException
// and CWriteFailureException by value.

#include "platform/files/atomic_file.h"
#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/io/read_ahead_readers.h"
#include "engine/foundation/memory/objects_bank.h"
#include "engine/foundation/memory/progress_report.h"
#include "engine/foundation/strings/base_string.h"
#include "engine/foundation/strings/multibyte_guide.h"
#include "engine/glossary/attributes/glossary_attributes.h"
#include "engine/glossary/blocks/blocks_list_allocator.h"
#include "engine/glossary/compiler/word_entries.h"
#include "engine/glossary/compiler/word_pointers_builder.h"
#include "engine/glossary/fetchers/definition_fetchers.h"
#include "engine/glossary/tvd/similar_characters.h"
#include "engine/glossary/storage/masked_temporary_file.h"
#include "engine/glossary/tvd/glossary_log.h"
#include "engine/glossary/tvd/section_table.h"
#include "engine/glossary/tvd/words_sequence_tables.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// Warnings the writer gives through the glossary log.
inline constexpr int32_t kCompilerWarningTermWithoutEntry = 9010;    // the term and its definition are lost
inline constexpr int32_t kCompilerWarningEmbeddedNameClash = 9011;   // two names equal in their first 15 bytes
inline constexpr int32_t kCompilerWarningMissingDefinition = 9012;   // an input's definition could not be found

namespace LookupBuilderMessages {
inline constexpr const wchar_t kInvalidOperationMode[] = L"Invalid glossary compiler operation mode: %d";
inline constexpr const wchar_t kLowMemoryUnavailable[] =
    L"The low-memory glossary compiler (operation mode 1) is not available in this build";
inline constexpr const wchar_t kPublicKeyTooLong[] =
    L"Public key of %u bytes is longer than the 37 bytes a compiled glossary can hold";
inline constexpr const wchar_t kNoTemporaryFile[] = L"Failed to create a temporary file for the glossary compiler";
inline constexpr const wchar_t kFailedOutput[] = L"Failed to create compiled glossary \"%ls\": %hs";
inline constexpr const wchar_t kFailedCommit[] = L"Failed to complete compiled glossary \"%ls\": %hs";
inline constexpr const wchar_t kWordRecordsTooLarge[] =
    L"The word records reach 4 GiB, more than a compiled glossary can address";
inline constexpr const wchar_t kPropertiesTooLarge[] =
    L"The glossary properties reach 4 GiB, more than a compiled glossary can address";
inline constexpr const wchar_t kDefinitionTooLarge[] =
    L"Definition %d is 4 GiB or longer, more than a compiled glossary can hold";
inline constexpr const wchar_t kDefinitionChanged[] = L"Definition %d changed between its layout and its writing";
inline constexpr const wchar_t kFileSizeMismatch[] = L"Embedded file \"%hs\" delivered %llu bytes instead of %lld";
inline constexpr const wchar_t kTermWithoutEntry[] = L"The term \"%ls\" yields no word entry; its definition is left out";
inline constexpr const wchar_t kEmbeddedNameClash[] =
    L"Embedded files \"%ls\" and \"%ls\" share their first 15 bytes and look alike in the glossary";
inline constexpr const char kFailedTemporaryRead[] = "Failed to read from temporary file";
}  // namespace LookupBuilderMessages

// Fetches an embedded file's bytes when the writer writes them.
class IExternalFileFetcher {
public:
  virtual ~IExternalFileFetcher() = default;
  virtual int64_t GetFileSize() const = 0;
  // The file's bytes, exactly GetFileSize of them.
  virtual void GetFileBuffer(CBufferPointer& buffer) const = 0;
};

// One embedded file; owns its fetcher.
class SFileLink {
public:
  explicit SFileLink(IExternalFileFetcher* fetcher = nullptr) : fetcher(fetcher) {}
  SFileLink(const SFileLink&) = delete;
  SFileLink& operator=(const SFileLink&) = delete;
  virtual ~SFileLink() { delete fetcher; }

  int32_t index = -1;
  IExternalFileFetcher* fetcher = nullptr;
  uint8_t deleted = 0;
};

// Embedded files by name (ordered by byte value); owns the links.
class CEmbeddedFilesMap : public std::map<TVO::BaseString<char>, SFileLink*> {
public:
  CEmbeddedFilesMap() = default;
  CEmbeddedFilesMap(const CEmbeddedFilesMap&) = delete;
  CEmbeddedFilesMap& operator=(const CEmbeddedFilesMap&) = delete;
  ~CEmbeddedFilesMap();

  // Numbers the live files 0, 1, ... in name order; deleted ones get -1.
  void CalculateIndices();
  uint64_t GetTotalFilesSize() const;
  uint32_t GetNumberOfLiveFiles() const;
  // The live file's index, or -1 when the name is absent or deleted.
  int32_t GetLiveIndex(const TVO::BaseString<char>& name) const;
  // Bytes of every live file in name order; their total.
  uint64_t WriteFiles(BWriter& writer) const;
  // (offset, size, 15 name bytes) per live file; the bytes written.
  uint64_t WriteFileRecords(BWriter& writer, uint32_t width) const;
  // The text with each link's stretch replaced by 0x1E and the file's index
  // (width bytes, big-endian), or dropped when the file is absent or deleted.
  void PlaceLinksInDefinition(const TVO::BaseString<char>& text, const CEmbeddedFilesLocation& links,
                              uint32_t width, TVO::BaseString<char>& out) const;
  // The length PlaceLinksInDefinition gives (index width 4).
  uint64_t GetPlacedLength(uint64_t textLength, const CEmbeddedFilesLocation& links) const;
};

struct SGlossPropLink {
  int64_t offset = -1;  // in the builder's temporary file
  int64_t length = -1;
};

// Glossary properties by id, their values parked in a temporary file.
class CGlossPropsMap : public std::map<int, SGlossPropLink> {
public:
  void CalculateOffsetsAndSizes();
  void GetTableSizes(uint64_t& indexSize, uint64_t& dataSize) const {
    indexSize = m_indexSize;
    dataSize = m_dataSize;
  }
  uint64_t WritePropsIndex(BWriter& writer) const;
  uint64_t WritePropsData(BWriter& writer, CEncryptedTemporaryFile& values) const;

private:
  uint64_t m_indexSize = 0;
  uint64_t m_dataSize = 0;
  int m_width = 4;
};

struct SPairsRecord {
  uint32_t values[3] = {0, 0, 0};
  bool operator<(const SPairsRecord& other) const {
    return values[0] != other.values[0] ? values[0] < other.values[0] : values[1] < other.values[1];
  }
};

// The pairs section: defined, never filled.
class CLookupPairsTable : public std::vector<SPairsRecord> {
public:
  explicit CLookupPairsTable(int width = 4) : m_width(width) {}
  uint64_t Write(BWriter& writer) const;

private:
  int m_width;
};

// Reusable entry objects.
class CSourceLinksBank : public ObjectsBank<SSourceLinks> {
public:
  explicit CSourceLinksBank(uint32_t blockSize = 100) : ObjectsBank(blockSize) {}
};

// The entries collected for one term.
class CSourcesAndIndices : public std::vector<SSourceLinks*> {
public:
  explicit CSourcesAndIndices(IWordPointersBuilder& strategy) : m_strategy(strategy) {}
  SSourceLinks* FindSource(uint32_t entryNumber) const;
  // Appends the entry, or hands it to DisposeWord when one with the same
  // entry number is there already.
  void AddUniqueOrDispose(SSourceLinks* entry);

private:
  IWordPointersBuilder& m_strategy;
};

// Objects the front end keeps alive until the writer has completed.
class IGeneralObjectWrapper {
public:
  virtual void Release() = 0;

protected:
  virtual ~IGeneralObjectWrapper() = default;
};

class CGeneralObjectWrapperVector : public std::vector<IGeneralObjectWrapper*> {
public:
  CGeneralObjectWrapperVector() = default;
  CGeneralObjectWrapperVector(const CGeneralObjectWrapperVector&) = delete;
  CGeneralObjectWrapperVector& operator=(const CGeneralObjectWrapperVector&) = delete;
  ~CGeneralObjectWrapperVector() { FreeAll(); }
  void FreeAll();
};

// Thresholds at which pointer widths widen and the format's 4 GiB limits.
// Tests lower them to drive the widening without huge files.
struct SLookupBuilderLimits {
  uint64_t wordRecordsWide = 0x80000000ull;  // Ww becomes 8
  uint64_t otherWide = 0x100000000ull;       // Wd, Wf, Ws become 8
  uint64_t formatLimit = 0x100000000ull;     // sections 1 and 12, one definition's text or properties
};

// The output: a buffered writer over a file that takes the output's place
// only when committed.
class CLookupOutputFile : public BWriter, public BPositionManipulator64 {
public:
  CLookupOutputFile(const TVO::BaseString<wchar_t>& path, int capacity);
  // A writer with a buffer of its own into the same file from a position on:
  // a section written on another thread while the file's writer writes what
  // comes before it. Flushed by FlushThrow; a failure of either fails both.
  CLookupOutputFile(CLookupOutputFile& file, uint64_t position, int capacity);
  ~CLookupOutputFile() override;
  CLookupOutputFile(const CLookupOutputFile&) = delete;
  CLookupOutputFile& operator=(const CLookupOutputFile&) = delete;

  int WriteBytes(const void* data, int count) override;
  WriterType GetWriterType() const override { return file; }
  const wchar_t* GetWriterID() const override { return m_path.c_str(); }
  // Writes what is buffered first.
  void SetPosition(long long position) override;
  int64_t GetPosition() override { return m_position + m_used; }
  // Writes what is buffered; throws CWriteFailureException.
  void FlushThrow();
  // Writes the rest, syncs and moves the file over the output; throws.
  void Commit();
  // Removes the unfinished file.
  void Abandon();

private:
  bool Flush();
  bool WriteOut(const void* data, size_t count);

  TVO::BaseString<wchar_t> m_path;
  // The file and the lock that its writers take around every call on it;
  // the file's own writer owns both.
  std::unique_ptr<CAtomicFileWriter> m_ownFile;
  std::mutex m_ownLock;
  CAtomicFileWriter* m_file;
  std::mutex* m_lock;
  std::vector<unsigned char> m_buffer;
  size_t m_used = 0;
  uint64_t m_position = 0;  // of the buffer's first byte
  // The span written since the system was last asked to start writing it
  // to the disk (empty when both are equal).
  uint64_t m_pendingFrom = 0;
  uint64_t m_pendingTo = 0;
  bool m_failed = false;
};

class CCommonLookupBuilder;

// Makes the low-memory word-entry strategy of operation mode 1. Until that
// strategy exists, low_memory_placeholder.cpp defines it to refuse with
// LookupBuilderMessages::kLowMemoryUnavailable.
std::unique_ptr<IWordPointersBuilder> CreateSerialSourcesManipulator(CCommonLookupBuilder& writer);

class CCommonLookupBuilder {
public:
  enum OperationMode : int32_t {
    kInMemory = 0,
    kLowMemory = 1,
    kMemoryCalculation = 2,
  };

  // Refuses a mode other than 0 to 2 before any file is made; a strategy
  // that cannot start (the phonetic keys not working, the low-memory
  // strategy missing) leaves no file either. progress is not owned.
  CCommonLookupBuilder(const TVO::BaseString<wchar_t>& outputPath, CStackBasedProgressReport& progress,
                       int mode);
  // Deletes the output unless Complete finished.
  virtual ~CCommonLookupBuilder();
  CCommonLookupBuilder(const CCommonLookupBuilder&) = delete;
  CCommonLookupBuilder& operator=(const CCommonLookupBuilder&) = delete;

  void SetGlossaryLog(IGlossaryLog* log);
  void SetDictionaryAttributes(const SCommonDictionaryAttributes& attributes);
  // Refuses a key longer than 37 bytes.
  void SetPublicKey(const TVO::BaseString<char>& key);
  void ExpectNumberOfWordEntries(int count);
  void ExpectNumberOfDefinitions(int count);
  void SetGlossaryProperty(int id, const void* bytes, uint32_t length);
  // Adds the term and its alternate forms with one new definition (the
  // parser, owned from now on); the definition index, or -1 when the term
  // yields no entry (the parser is then released and a warning logged).
  int AddTerm(bool caseSensitive, const SCommonStringPointer& term, IGlossDefinitionParser* parser,
              const MBAlternatesVector* alternates);
  void AddAlternateFormToDefinition(bool caseSensitive, const SCommonStringPointer& form, int definitionIndex,
                                    bool mainTerm);
  void DeleteTerm(const SCommonStringPointer& term, bool caseSensitive);
  int AddDefinition(IGlossDefinitionParser* parser, int sourceIndex);
  void SetDefinitionSourceIndex(int definitionIndex, int entryNumber);
  // Takes the fetcher; replaces (and destroys) a link stored under the name.
  SFileLink* EmbedFile(const TVO::BaseString<char>& name, IExternalFileFetcher* fetcher);
  void DeleteEmbeddedFile(const TVO::BaseString<char>& name);
  void SetNextSession() { ++m_inputIndex; }
  void Complete();

  // Memory figures of the dry run.
  void GetRequestedMemorySizes(uint64_t& physical, uint64_t& virtualMemory) const;
  void AddRequestedMemorySizes(uint64_t physical, uint64_t virtualMemory);

  // Services of the strategies.
  int GetNumberOfWordEntries() const { return m_strategy->GetNumberOfWordEntries(); }
  const CWinCSMultiByteGuide& GetTermMBGuide() const { return m_termGuide; }
  const CWinCSMultiByteGuide& GetDefinitionMBGuide() const { return m_definitionGuide; }
  IWordPointersBuilder* GetWordPointersBuilder() const { return m_strategy.get(); }
  int GetCurrentSessionIndex() const { return m_inputIndex; }
  CBlocksListAllocator& GetSourceBuffersAllocator() { return m_allocator; }
  SSourceLinks* CreateSourceEntry() { return m_bank.TakeObject(); }
  void ReleaseSource(SSourceLinks* entry) { m_bank.ReleaseObject(entry); }
  bool IsCaseSensitiveDictionary() const { return m_caseSensitive; }
  bool HasWordsToDelete() const { return m_hasWordsToDelete; }
  bool UsesIdentifiers() const { return m_identifiers; }
  const SLookupOffsetSizes& GetLookupOffsetSizes() const { return m_widths; }
  const CSimilarCharactersMatch& GetSimilarCharactersMatch() const { return m_folding; }
  CStackBasedProgressReport& GetProgressReport() const { return m_progress; }
  int GetSourceLanguageIndex() const { return m_sourceLanguage; }
  int GetCodePage() const { return m_codePage; }
  // The code page the terms are decoded with (1252 while none is set).
  uint32_t GetTermCodePage() const { return m_codePage < 0 ? 1252u : static_cast<uint32_t>(m_codePage); }
  IGlossaryLog* GetGlossaryLog() const { return m_log; }
  uint32_t GetTypeFlags() const { return m_typeFlags; }
  const CDefinitionLinksVec& GetDefinitions() const { return m_definitions; }
  const TVO::BaseString<wchar_t>& GetOutputPath() const { return m_outputPath; }

  // Test seam: lowered thresholds drive the pointer widths and the limits.
  void SetLimitsForTesting(const SLookupBuilderLimits& limits) { m_limits = limits; }
  const SLookupBuilderLimits& GetLimits() const { return m_limits; }
  // The section sizes of the file written (after Complete).
  uint64_t GetSectionSize(int section) const { return m_sectionSizes[section]; }

  static int Encode(const void* input, void* output, int length, uint64_t start);
  static int GetTargetCompilerVersion() { return 6000; }
  static uint32_t ReadLong(const void* bytes, uint32_t length, uint32_t defaultValue);

private:
  void AddDeleteWords(const SCommonStringPointer& term, uint8_t recordFlags, bool mainTerm, bool add,
                      CSourcesAndIndices* collection);
  void AttachDefinition(CSourcesAndIndices& collection, uint32_t definitionIndex);
  void RebuildDelimiters();
  void UpdateRequestedMemorySizes();
  void WriteFileHeader();
  void DeleteDefinitionsWithoutSources();
  void PrepareWordRecords();
  void CalculateOffsets();
  // With the word records' offsets of the width given.
  uint64_t CalculateLongDefinitionOffsets(uint32_t wordRecordOffsetSize);
  uint64_t WriteLongDefinitions(BWriter& output) const;
  uint64_t WriteTranslationOffsets();
  void WriteFullIndexTable();
  void WarnEmbeddedNameClashes();
  void Warn(int32_t code, const TVO::BaseString<wchar_t>& text) const;
  void ReserveDefinitions(int64_t count);

  TVO::BaseString<wchar_t> m_outputPath;
  TVO::BaseString<wchar_t> m_outputBaseName;
  std::unique_ptr<CEncryptedTemporaryFile> m_temporary;
  std::unique_ptr<CLookupOutputFile> m_output;
  CBlocksListAllocator m_allocator{0x100000};
  CSourceLinksBank m_bank{100};
  std::unique_ptr<IWordPointersBuilder> m_strategy;
  class CSourcesMemoryCalculation* m_memoryCalculation = nullptr;
  CDefinitionLinksVec m_definitions;
  CEmbeddedFilesMap m_files;
  CGlossPropsMap m_properties;
  CLookupPairsTable m_pairs{4};
  CSimilarCharactersMatch m_folding;
  CWordOffsetsVector m_wordOffsets;
  CBucketOffsetsVector m_bucketOffsets;
  std::unique_ptr<CWordDelimitersMap> m_delimiters;
  CWinCSMultiByteGuide m_termGuide{1};
  CWinCSMultiByteGuide m_definitionGuide{1};
  uint64_t m_requestedPhysical = 0;
  uint64_t m_requestedVirtual = 0;
  uint64_t m_requestedDefinitions = 0;
  int m_inputIndex = 0;
  int m_buckets = 0;
  int m_sourceLanguage = -1;
  uint32_t m_versionStamp = 0;
  uint32_t m_typeFlags = 0;
  int m_codePage = -1;
  SLookupOffsetSizes m_widths;
  TVO::BaseString<char> m_publicKey;
  bool m_caseSensitive = false;
  bool m_utf8 = false;
  bool m_keepOutput = false;
  bool m_hasWordsToDelete = false;
  bool m_conjugationMarks = true;
  bool m_identifiers = true;
  bool m_noSplitting = false;
  CStackBasedProgressReport& m_progress;
  uint64_t m_sectionSizes[16] = {};
  IGlossaryLog* m_log = nullptr;
  SLookupBuilderLimits m_limits;
  CWordsSequenceIndex m_sequenceIndex;
  CWordsSequenceMaxLengths m_sequenceMaxLengths;
};
