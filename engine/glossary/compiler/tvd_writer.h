#pragma once
// CCommonLookupBuilder writes one compiled glossary (TVD) file. The compiler
// front end and the words-to-glossary index builder create it for an output
// path, feed it input after input (attributes, glossary properties, terms
// with their definitions and alternate forms, deletions, embedded files,
// then SetNextSession), and call Complete, which lays out and writes every
// section. The builder keeps the entry bookkeeping (terms, definitions,
// deletions, the inputs' order) and the layout of the sections in the file;
// the sections it keeps apart from the word entries lay out and write
// themselves (tvd_sections.h), into the output file (lookup_output_file.h);
// the word entries belong to the word-entry strategy of its operation mode.
//
// The file is built beside the output path under a temporary name and moved
// over the output only when Complete has written all of it: a builder that
// fails or is destroyed early leaves no output behind (and an existing file
// at the path untouched).
//
// Failures are thrown: heap BWString* / BString* messages, COutOfMemoryException
// and CWriteFailureException by value.

#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/io/read_ahead_readers.h"
#include "engine/foundation/memory/objects_bank.h"
#include "engine/foundation/memory/progress_report.h"
#include "engine/foundation/strings/base_string.h"
#include "engine/foundation/strings/multibyte_guide.h"
#include "engine/glossary/attributes/glossary_attributes.h"
#include "engine/glossary/blocks/blocks_list_allocator.h"
#include "engine/glossary/compiler/lookup_builder_messages.h"
#include "engine/glossary/compiler/lookup_output_file.h"
#include "engine/glossary/compiler/tvd_sections.h"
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
  CLongDefinitionsSection m_definitionsSection{m_definitions, m_files};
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
