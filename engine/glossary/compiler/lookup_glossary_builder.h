#pragma once
// The glossary compiler's front end. CLookupGlossaryBuilder compiles a chain
// of inputs, one full glossary followed by any number of updates, each a
// glossary source file (TVG) or a compiled glossary (TVD), into one compiled
// glossary at a target path. It checks the chain as inputs are queued,
// builds in memory first and falls back to the low-memory build and then to
// a memory estimate when memory runs out, feeds every input into the writer
// (CCommonLookupBuilder) through the importers below, and copies a chain
// that is a single current compiled glossary instead of compiling it.
//
// Failures are thrown as the readers and the writer throw them: heap
// BString* / BWString* messages, integer codes, COutOfMemoryException (the
// last one of an automatic build carries the memory figures) and
// CWriteFailureException. Whatever the failure, no output is left at the
// target path.

#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/memory/progress_report.h"
#include "engine/foundation/strings/base_string.h"
#include "engine/glossary/attributes/glossary_attributes.h"
#include "engine/glossary/compiler/compiler_scratch_file.h"
#include "engine/glossary/compiler/tvd_writer.h"
#include "engine/glossary/compiler/word_entries.h"
#include "engine/glossary/fetchers/definition_fetchers.h"
#include "engine/glossary/source/tvg_file_interpreter.h"
#include "engine/glossary/storage/masked_temporary_file.h"
#include "engine/glossary/tvd/glossary_log.h"
#include "engine/glossary/tvd/tvd_file_interpreter.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace GlossaryBuilderMessages {
inline constexpr const wchar_t kUnknownFile[] = L"Unknown file to build from: \"%ls\"";
inline constexpr const wchar_t kNoTemporaryFolder[] = L"The temporary folder is not usable";
inline constexpr const char kFailedWordsTable[] = "Failed to read words table";
inline constexpr const wchar_t kBadAlternateLength[] = L"Bad alternate form length";
inline constexpr const wchar_t kSwitchingToLowMemory[] = L"Memory allocation failed. Switching to low memory algorithm.";
// A definition record that claims no bytes would never end the walk.
inline constexpr const wchar_t kEmptyDefinitionRecord[] = L"Empty definition record at offset %llu";
// Followed by the input's path: a word record names a definition that the
// definitions section does not hold.
inline constexpr const wchar_t kMissingDefinition[] =
    L"Word \"%hs\" names a definition at offset %llu that the glossary does not hold; the link is skipped";
}  // namespace GlossaryBuilderMessages

// The glossary-log number of the warning that the in-memory build ran out of
// memory.
inline constexpr int32_t kCompilerWarningSwitchingToLowMemory = 9002;

// One definition of a compiled input: its offset there, the offset of the
// word record that owns it, and its index in the writer.
struct SOldToNewDefinitionConnection {
  uint64_t oldDefinitionOffset = 0;
  uint64_t sourceWordOffset = 0;
  int32_t newDefinitionIndex = -1;
};
// Filled in increasing old-offset order, hence sorted by it.
class COldToNewDefinitionVector : public std::vector<SOldToNewDefinitionConnection> {};

// The alternate forms of a source-file word record. Short form: entries of
// one length byte and that many bytes up to the block's end. Long form: a
// count (u32 BE), then per form a length (u32 BE) and its bytes. Any entry,
// count or length that runs past the block throws a heap BWString*
// "Bad alternate form length".
void GetShortRecordAlternatesVector(const SCommonStringPointer& block, MBAlternatesVector& out);
void GetLongRecordAlternatesVector(const SCommonStringPointer& block, MBAlternatesVector& out);

// The embedded file of a compiled input, read from it when written.
class CLookupFileFetcher : public IExternalFileFetcher {
public:
  CLookupFileFetcher(const CTVDFileInterpreter& reader, int index) : m_reader(reader), m_index(index) {}
  int64_t GetFileSize() const override;
  void GetFileBuffer(CBufferPointer& buffer) const override;

private:
  const CTVDFileInterpreter& m_reader;
  int m_index;
};

// The embedded file of a source file, parked in the scratch file at once.
class CCompressedGlossFileFetcher : public IExternalFileFetcher {
public:
  CCompressedGlossFileFetcher(CBufferedScratchFile& file, const unsigned char* data, uint32_t length);
  int64_t GetFileSize() const override { return m_size; }
  void GetFileBuffer(CBufferPointer& buffer) const override;

private:
  CBufferedScratchFile& m_file;
  uint64_t m_position = 0;
  int32_t m_size = 0;
};

// Keep-alive wrappers: an input's reader and its definitions bank.
class CLookupGlossWrapper : public IGeneralObjectWrapper {
public:
  CLookupGlossWrapper(std::unique_ptr<CTVDFileInterpreter> reader, std::unique_ptr<CLookupDefinitionsBank> bank)
      : m_reader(std::move(reader)), m_bank(std::move(bank)) {}
  void Release() override { delete this; }

private:
  ~CLookupGlossWrapper() override = default;
  std::unique_ptr<CTVDFileInterpreter> m_reader;
  std::unique_ptr<CLookupDefinitionsBank> m_bank;
};

class CCompressedGlossWrapper : public IGeneralObjectWrapper {
public:
  CCompressedGlossWrapper(std::unique_ptr<CTVGFileInterpreter> reader,
                          std::unique_ptr<CCompressedDefinitionsBank> bank)
      : m_reader(std::move(reader)), m_bank(std::move(bank)) {}
  void Release() override { delete this; }

private:
  ~CCompressedGlossWrapper() override = default;
  std::unique_ptr<CTVGFileInterpreter> m_reader;
  std::unique_ptr<CCompressedDefinitionsBank> m_bank;
};

class CLookupGlossaryBuilder;

// Feeds the records of one source file into the writer.
class CCompressedFileRecordsHandler : public IGlossaryRecordsHandler {
public:
  CCompressedFileRecordsHandler(CLookupGlossaryBuilder& front, CCompressedDefinitionsBank* bank,
                                CStackBasedProgressReport& progress);
  bool HandleGlossaryProperty(int id, const unsigned char* data, uint32_t length) override;
  bool HandleWord(int wordType, int flags, const SCommonStringPointer& term, const SCommonStringPointer& definition,
                  const SCommonStringPointer& alternates) override;
  bool HandleDeletedWord(int wordType, int flags, const SCommonStringPointer& term) override;
  bool HandleFile(const SCommonStringPointer& name, const unsigned char* data, uint32_t length) override;
  bool HandleDeletedFile(const SCommonStringPointer& name) override;
  bool HandleGlossaryEndRecord() override;

  int32_t GetCountedNumberOfDefinitions() const { return m_definitions; }
  int32_t GetCountedNumberOfFiles() const { return m_files; }
  // Types 7 to 9 always; in a case-sensitive glossary type 1, and type 11
  // unless flag bit 0 is set; otherwise only type 11 with bit 0 set.
  bool GetWordCaseSensitivity(int wordType, int flags) const;

private:
  CLookupGlossaryBuilder& m_front;
  CCommonLookupBuilder& m_writer;
  bool m_caseSensitive = false;
  CBufferedScratchFile& m_temporary;
  CStackBasedProgressReport& m_progress;
  CCompressedDefinitionsBank* m_bank;
  int32_t m_definitions = 0;
  int32_t m_files = 0;
  MBAlternatesVector m_alternates;
};

class CLookupGlossaryBuilder {
public:
  enum OperationMode : int32_t {
    kAutomatic = 0,
    kInMemory = 1,
    kLowMemory = 2,
    kMemoryCalculation = 3,
  };

  // Creates the masked scratch file (a heap BWString* when it cannot be).
  // The log may be null; log and progress are not owned.
  CLookupGlossaryBuilder(const TVO::BaseString<wchar_t>& targetPath, IGlossaryLog* log,
                         CStackBasedProgressReport& progress);
  virtual ~CLookupGlossaryBuilder();
  CLookupGlossaryBuilder(const CLookupGlossaryBuilder&) = delete;
  CLookupGlossaryBuilder& operator=(const CLookupGlossaryBuilder&) = delete;

  // 0 queued; 1 another glossary; 2 an update first; 3 versions do not
  // continue; 4 not a glossary. Refused inputs leave the queue unchanged.
  int32_t AddInputFile(const SInputFileBasicProperties& input);
  // In memory, then low memory, then the memory estimate.
  void Build();
  void Build(OperationMode mode);
  // Releases the writer and every input so that the target can be moved.
  void Close();

  // Starts a build attempt: a fresh scratch file and a writer of the mode,
  // told what the last queued input announces; returns the announced number
  // of word entries. Build calls it; the fuzz targets feed the writer
  // themselves.
  int CreateWriter(OperationMode mode);
  // Importers, one per input kind.
  void BuildFromFile(const SInputFileBasicProperties& input, OperationMode mode);
  void BuildFromCompressedFile(CTVGFileInterpreter& reader, CCompressedDefinitionsBank* bank);
  void BuildFromLookupFile(CTVDFileInterpreter& reader, OperationMode mode, CLookupDefinitionsBank* bank);
  void SetGlossaryProperties(const CTVDFileInterpreter& reader);
  void ImportEmbeddedFiles(const CTVDFileInterpreter& reader);
  void ImportDefinitions(CTVDFileInterpreter& reader, COldToNewDefinitionVector& map, CLookupDefinitionsBank* bank);
  void ImportSourcesUseMemory(CTVDFileInterpreter& reader, const COldToNewDefinitionVector& map);
  void ImportSourcesLowMemory(CTVDFileInterpreter& reader, const COldToNewDefinitionVector& map);
  // Copies source to target in 1 MiB blocks with the source's modification
  // time; nothing when both name the same file. A source or target that
  // cannot be opened throws the integer 0xC0BB001D or a
  // CWriteFailureException; a failed copy removes the target.
  void CopyFileByPath(const TVO::BaseString<wchar_t>& source, const TVO::BaseString<wchar_t>& target) const;

  const std::vector<SInputFileBasicProperties>& GetInputs() const { return m_inputs; }
  CCommonLookupBuilder* GetWriter() const { return m_writer.get(); }
  CBufferedScratchFile& GetTemporaryFile() const { return *m_temporary; }
  IGlossaryLog* GetGlossaryLog() const { return m_log; }
  CStackBasedProgressReport& GetProgressReport() const { return m_progress; }
  const TVO::BaseString<wchar_t>& GetTargetPath() const { return m_target; }

  // Test seam: called with every writer right after it was made (lowered
  // limits, injected failures).
  void SetWriterHookForTesting(void (*hook)(CCommonLookupBuilder&, void*), void* context) {
    m_writerHook = hook;
    m_writerHookContext = context;
  }

private:
  void CreateTemporaryFile();
  void Warn(int32_t code, const TVO::BaseString<wchar_t>& text) const;
  void RemoveTarget() const;

  std::vector<SInputFileBasicProperties> m_inputs;
  std::unique_ptr<CCommonLookupBuilder> m_writer;
  std::unique_ptr<CBufferedScratchFile> m_temporary;
  IGlossaryLog* m_log;
  CStackBasedProgressReport& m_progress;
  int32_t m_expectedDefinitions = 0;
  TVO::BaseString<wchar_t> m_target;
  TVO::BaseString<wchar_t> m_targetBaseName;
  std::unique_ptr<CGeneralObjectWrapperVector> m_keepAlive;
  void (*m_writerHook)(CCommonLookupBuilder&, void*) = nullptr;
  void* m_writerHookContext = nullptr;
};
