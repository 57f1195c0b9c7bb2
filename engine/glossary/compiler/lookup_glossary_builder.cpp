/*
 * Compiles a checked chain of glossary inputs into one compiled glossary, or copies the input when
 * it is a single compiled one that needs no recompiling. Each compiling attempt starts with a
 * fresh scratch file and a fresh writer, feeds the inputs to the writer in queue order and then
 * lets the writer complete the result. Readers and definition banks stay on a keep-alive list
 * because the writer holds fetchers that come from them, so the writer is released before the
 * list. In an automatic build, running out of memory leads on to the next mode, while other
 * failures go straight to the caller.
 */
#include "engine/glossary/compiler/lookup_glossary_builder.h"

#include "platform/files/atomic_file.h"
#include "engine/foundation/files/bfile.h"
#include "engine/foundation/files/file_streams.h"
#include "engine/foundation/files/temporary_storage.h"
#include "engine/foundation/files/unicode_services.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/path_helpers.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/glossary/compiler/installation_report.h"

#include <algorithm>

namespace {

constexpr int kCopyBlock = 1 << 20;

// The cast matters to callers: a handler for int does not catch a thrown enumeration value.
[[noreturn]] void ThrowFailedToRead() {
  throw static_cast<int>(InstallationCodes::kFailedToReadFile);
}

}  // namespace

// The base name is extracted first because the scratch file's name is built from it.
CLookupGlossaryBuilder::CLookupGlossaryBuilder(const TVO::BaseString<wchar_t>& targetPath, IGlossaryLog* log,
                                               CStackBasedProgressReport& progress)
    : m_log(log), m_progress(progress), m_target(targetPath) {
  ExtractBaseFilePart(m_target, m_targetBaseName);
  CreateTemporaryFile();
  m_keepAlive = std::make_unique<CGeneralObjectWrapperVector>();
}

CLookupGlossaryBuilder::~CLookupGlossaryBuilder() {
  // The writer gives its definition fetchers back to the banks that the
  // keep-alive list holds, so it goes first.
  m_writer.reset();
  m_keepAlive.reset();
  // Embedded-file fetchers keep a reference to the scratch file, so it is released last.
  m_temporary.reset();
}

void CLookupGlossaryBuilder::CreateTemporaryFile() {
  // A fresh file per build attempt: what an earlier attempt parked is of no
  // use to the next one and would only make the file grow.
  m_temporary.reset();
  TemporaryStorage* storage = TemporaryStorage::Get();
  if (!storage->IsReady()) {
    throw new BWString(GlossaryBuilderMessages::kNoTemporaryFolder);
  }
  m_temporary = storage->CreateScratchFile(
      "LkpGlsBdr", m_targetBaseName.c_str(), ".tmp", [](const TVO::BaseString<wchar_t>& path) {
        // The file is created exclusively: a name in use is drawn again.
        std::unique_ptr<CBufferedScratchFile> file;
        if (UnicodeServices::FileExists(path)) {
          // An empty pointer with EEXIST is how this callback reports a taken name, as opposed to
          // a folder that cannot be written.
          errno = EEXIST;
        } else {
          file = std::make_unique<CBufferedScratchFile>(path);
        }
        return file;
      });
  if (!m_temporary) {
    throw new BWString(GlossaryBuilderMessages::kNoTemporaryFolder);
  }
}

void CLookupGlossaryBuilder::Warn(int32_t code, const TVO::BaseString<wchar_t>& text) const {
  if (m_log == nullptr) {
    return;
  }
  BSTRKeeper bstr(AllocateBSTR(text));
  m_log->AddWarning(code, bstr.Get());
}

// Checks run from type to glossary to version, so an input of another glossary gives 1 even when
// its versions would fit. With 0 to 1 and 1 to 2 queued, the next input must start at version 2;
// one from 1 to 3 gives 3.
int32_t CLookupGlossaryBuilder::AddInputFile(const SInputFileBasicProperties& input) {
  TVO_CRASH_GUARD(guard, L"LGB::AddF file=\"%ls\"", input.FilePath.c_str());
  if (input.InputFileType == SInputFileBasicProperties::kNotGlossary) {
    return 4;
  }
  if (m_inputs.empty()) {
    if (input.FromVersionID != 0) {
      return 2;
    }
  } else {
    const SInputFileBasicProperties& last = m_inputs.back();
    if (last.GlossaryURI != input.GlossaryURI) {
      return 1;
    }
    if (last.ToVersionID != input.FromVersionID) {
      return 3;
    }
  }
  m_inputs.push_back(input);
  return 0;
}

void CLookupGlossaryBuilder::Build() {
  try {
    Build(kInMemory);
    return;
  } catch (const COutOfMemoryException&) {
    Warn(kCompilerWarningSwitchingToLowMemory, TVO::BaseString<wchar_t>(GlossaryBuilderMessages::kSwitchingToLowMemory));
  }
  // Kept outside the handlers so that the estimate runs after the low-memory failure has been
  // handled, and that failure can still be thrown if no figures are found.
  COutOfMemoryException lowMemoryFailure;
  try {
    Build(kLowMemory);
    return;
  } catch (const COutOfMemoryException& failure) {
    lowMemoryFailure = failure;
  }
  Build(kMemoryCalculation);
  if (m_writer) {
    uint64_t minimal = 0, recommended = 0;
    m_writer->GetRequestedMemorySizes(minimal, recommended);
    // The constructor takes the recommended size first, the reverse of the order in which the
    // writer hands the two out.
    throw COutOfMemoryException(recommended, minimal);
  }
  // Without a writer there is nothing to ask for figures, as after the copy route in Build(mode),
  // which closes the writer and makes no new one.
  throw lowMemoryFailure;
}

void CLookupGlossaryBuilder::Build(OperationMode mode) {
  TVO_CRASH_GUARD(guard, L"LGB::Build mode=%d", static_cast<int>(mode));
  m_writer.reset();
  m_keepAlive->FreeAll();
  // No endless recursion: Build() calls back here only with the three explicit modes.
  if (mode == kAutomatic) {
    Build();
    return;
  }
  // Copying is enough only for a lone compiled input without short record forms. With such forms,
  // or with an update behind it, the glossary goes through the writer.
  if (m_inputs.size() == 1 && m_inputs.back().InputFileType == SInputFileBasicProperties::kCompiledGlossary &&
      !m_inputs.back().ShortRecordForms) {
    Close();
    CopyFileByPath(m_inputs.back().FilePath, m_target);
    return;
  }

  const int expectedWordEntries = CreateWriter(mode);
  m_progress.SetDivisionExtent(100);
  {
    // Importing takes 40 of the 100 progress units and completing the other 60. The block ends
    // this division before the next one begins.
    CAutoProgressDivision division(m_progress, 40);
    m_progress.SetDivisionExtent(expectedWordEntries);
    // Queue order is essential, since an update deletes and replaces what earlier inputs brought
    // in. Each input is a session of its own in the writer.
    for (const SInputFileBasicProperties& input : m_inputs) {
      m_writer->SetDictionaryAttributes(input);
      BuildFromFile(input, mode);
      m_writer->SetNextSession();
    }
  }
  // The writer reads the parked definitions back from here on.
  m_temporary->Flush();
  {
    CAutoProgressDivision division(m_progress, 60);
    m_writer->Complete();
  }
  // The memory estimate only counts: its writer never puts a file at the
  // target, so a glossary already installed there stays as it was.
}

int CLookupGlossaryBuilder::CreateWriter(OperationMode mode) {
  m_writer.reset();
  m_keepAlive->FreeAll();
  CreateTemporaryFile();
  // The writer has its own mode constants, so the modes are mapped by name; whatever is neither
  // in-memory nor the estimate becomes low memory.
  int writerMode = CCommonLookupBuilder::kLowMemory;
  if (mode == kInMemory) {
    writerMode = CCommonLookupBuilder::kInMemory;
  } else if (mode == kMemoryCalculation) {
    writerMode = CCommonLookupBuilder::kMemoryCalculation;
  }
  m_writer = std::make_unique<CCommonLookupBuilder>(m_target, m_progress, writerMode);
  // The hook runs before any expected sizes are announced, so limits it lowers already apply to
  // them.
  if (m_writerHook != nullptr) {
    m_writerHook(*m_writer, m_writerHookContext);
  }
  m_writer->SetGlossaryLog(m_log);
  m_expectedDefinitions = 0;
  int expectedWordEntries = 0;
  if (!m_inputs.empty()) {
    // Only the last input's totals and key count; nothing is summed over the chain. Totals are
    // capped to fit an int: 3,000,000,000 announced entries become 2,147,483,647.
    const SInputFileBasicProperties& last = m_inputs.back();
    expectedWordEntries = static_cast<int>(std::min<uint32_t>(last.NumberOfWordEntries, INT32_MAX));
    m_writer->ExpectNumberOfWordEntries(expectedWordEntries);
    m_expectedDefinitions = static_cast<int32_t>(std::min<uint32_t>(last.NumberOfTerms, INT32_MAX));
    m_writer->ExpectNumberOfDefinitions(m_expectedDefinitions);
    // The length is passed along because a binary key may contain zero bytes.
    m_writer->SetPublicKey(TVO::BaseString<char>(reinterpret_cast<const char*>(last.PublicKey.Get()),
                                                 last.PublicKey.GetLength()));
  }
  return expectedWordEntries;
}

void CLookupGlossaryBuilder::BuildFromFile(const SInputFileBasicProperties& input, OperationMode mode) {
  TVO_CRASH_GUARD(guard, L"LGB::BuildFF file=\"%ls\" uri=%hs from_v=%d to_v=%d", input.FilePath.c_str(),
                  input.GlossaryURI.c_str(), static_cast<int>(input.FromVersionID), static_cast<int>(input.ToVersionID));
  // The expected number of definitions sizes the bank's blocks, capped at 65,536 below: 1,200
  // definitions give 1,200, and 200,000 give 65,536.
  const uint32_t blockSize = static_cast<uint32_t>(std::max(m_expectedDefinitions, 0));
  if (input.InputFileType == SInputFileBasicProperties::kSourceGlossary) {
    auto reader = std::make_unique<CTVGFileInterpreter>(input.FilePath);
    reader->SetGlossaryLog(m_log);
    auto bank = std::make_unique<CCompressedDefinitionsBank>(std::min<uint32_t>(blockSize, 1u << 16));
    // The reference and the bank pointer are taken before ownership moves into the wrapper; they
    // stay valid because the objects themselves do not move.
    CTVGFileInterpreter& readerRef = *reader;
    CCompressedDefinitionsBank* bankPointer = bank.get();
    // The list owns reader and bank before the import starts, so they survive this function for
    // the writer's later use and are still released if the import throws.
    m_keepAlive->push_back(new CCompressedGlossWrapper(std::move(reader), std::move(bank)));
    BuildFromCompressedFile(readerRef, bankPointer);
    return;
  }
  if (input.InputFileType == SInputFileBasicProperties::kCompiledGlossary) {
    auto reader = std::make_unique<CTVDFileInterpreter>(input.FilePath, &m_progress);
    reader->SetGlossaryLog(m_log);
    auto bank = std::make_unique<CLookupDefinitionsBank>(std::min<uint32_t>(blockSize, 1u << 16));
    CTVDFileInterpreter& readerRef = *reader;
    CLookupDefinitionsBank* bankPointer = bank.get();
    m_keepAlive->push_back(new CLookupGlossWrapper(std::move(reader), std::move(bank)));
    BuildFromLookupFile(readerRef, mode, bankPointer);
    return;
  }
  auto* text = new BWString();
  text->Format(GlossaryBuilderMessages::kUnknownFile, input.FilePath.c_str());
  throw text;
}

void CLookupGlossaryBuilder::CopyFileByPath(const TVO::BaseString<wchar_t>& source,
                                            const TVO::BaseString<wchar_t>& target) const {
  TVO_CRASH_GUARD(guard, L"LGB::Copy src=\"%ls\" tgt=\"%ls\"", source.c_str(), target.c_str());
  if (BFile::SimilarFileNames(source, target)) {
    return;
  }
  BLLFile input;
  if (input.Open(source.c_str(), BLLFile::read) != BLLFile::success) {
    ThrowFailedToRead();
  }
  // The copy is made beside the target and takes its place only when
  // whole, so a failed copy leaves nothing at the target, and a target that
  // is the source under another name is read in full before it is replaced.
  std::string targetPath;
  if (!NarrowFilePath(target, targetPath)) {
    throw CWriteFailureException(BWriter::file, target.c_str());
  }
  CAtomicFileWriter output(targetPath);
  if (!output.Open()) {
    throw CWriteFailureException(BWriter::file, target.c_str());
  }
  // The end position gives the size, so the file must be wound back to 0 before reading.
  const long long size = input.SetEndPosition();
  if (size < 0 || !input.SetPosition(0)) {
    ThrowFailedToRead();
  }
  m_progress.SetDivisionExtent(static_cast<int>(static_cast<uint32_t>(size)));
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kCopyBlock]);
  for (long long remaining = size; remaining > 0;) {
    const int want = static_cast<int>(std::min<long long>(remaining, kCopyBlock));
    // A short read is a failure, so a source that shrinks during the copy never passes as
    // complete. A file of 2.5 MiB takes three reads, of 1, 1 and 0.5 MiB.
    if (input.Read(buffer.get(), static_cast<unsigned>(want)) != want) {
      ThrowFailedToRead();
    }
    if (!output.Write(buffer.get(), static_cast<size_t>(want))) {
      throw CWriteFailureException(BWriter::file, target.c_str());
    }
    m_progress.AdvanceProgress(want);
    remaining -= want;
  }
  // Closed before the commit, which may replace this same file under another name.
  input.Close();
  if (!output.Commit()) {
    throw CWriteFailureException(BWriter::file, target.c_str());
  }
  // Set by path, so it has to follow the commit; earlier it would reach whatever file the target
  // still was.
  BFile::CopyFileModificationTime(source, target);
}

// The queued inputs and the scratch file stay, so another build can follow.
void CLookupGlossaryBuilder::Close() {
  TVO_CRASH_GUARD(guard, L"LGB::Close()");
  m_writer.reset();
  if (m_keepAlive) {
    m_keepAlive->FreeAll();
  }
}
