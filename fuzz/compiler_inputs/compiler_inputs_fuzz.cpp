// Whole compilations of fuzzed inputs in memory mode. The first byte chooses
// the input (even: the rest is a decompressed source-file record stream;
// odd: the rest is a compiled glossary file). Each input either compiles
// into a file that the compiled-glossary reader reads through, or fails
// with one of the compiler's errors; anything else aborts.
// Every file it makes stays in memory (fuzz/memory_files.h).
#include "engine/foundation/memory/owning_pointers.h"
#include "engine/foundation/memory/progress_report.h"
#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/io/stream_interfaces.h"
#include "engine/foundation/files/temporary_storage.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/strings/thrown_text.h"
#include "engine/glossary/compiler/lookup_glossary_builder.h"
#include "engine/linguistics/corrections/phonetic/metaphone.h"
#include "engine/services/signature/stamp_key_setting.h"
#include "engine/services/signature/test_keys.h"
#include "fuzz/memory_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <sanitizer/lsan_interface.h>
#include <unistd.h>

namespace {

class CQuietProgress : public CStackBasedProgressReport {
protected:
  void SetGlobalProgress(double) override {}
};

// The files of a run live in an in-memory file environment: the input,
// the output and the builders' scratch folder. The phonetic data is read
// from the disk first, before that environment is put in place.
const std::string& Folder() {
  static const std::string folder = [] {
    TVO::SetStampPublicKey(TVO::TestKeys::kTestOnlyPublicKey);
    try {
      CMetaphone::Get().SetDataFilePath(WideFromBytes(TVO_TEST_METAPHONE_DAT));
    } catch (...) {
      (void)TakeThrownText();
    }
    if (FuzzMemoryFiles().MakeFolder("/tvo_compiler_fuzz", 0700) != 0) std::abort();
    // The builders' scratch files go to a folder of this run's own. Every
    // builder first sweeps its scratch folder for files of dead builds, and
    // that sweep looks at the disk itself: the name is one no disk folder
    // is expected to have.
    TemporaryStorage::SetTemporaryFolder(WideFromBytes("/tvo_compiler_fuzz"));
    // The scratch folder's lock stays open for the run, a stdio stream over
    // a memory file; the sanitizer keeps its own record of such a stream
    // where the leak check does not look, so the file it holds would pass
    // for a leak.
    __lsan_disable();
    TemporaryStorage::Get();
    __lsan_enable();
    return std::string("/tvo_compiler_fuzz/");
  }();
  return folder;
}

template <typename F>
bool Clearly(F&& body) {
  try {
    body();
    return true;
  } catch (int) {
  } catch (const COutOfMemoryException&) {
  } catch (const CWriteFailureException&) {
  } catch (...) {
    (void)TakeThrownText();
  }
  return false;
}

// The compiled file must read through: properties, files, every definition.
void CheckOutput(const std::string& path) {
  CQuietProgress progress;
  try {
    CTVDFileInterpreter reader(WideFromBytes(path), &progress);
    reader.PrepareForGlossaryExtraction(true);
    CBufferPointer value;
    for (int id = 0; id < reader.GetNumberOfGlossaryProperties(); ++id) {
      reader.GetGlossaryPropertyBufferByIndex(id, value);
    }
    for (uint32_t i = 0; i < reader.GetNumberOfEmbeddedFiles(); ++i) {
      reader.GetFileBufferByIndex(static_cast<int>(i), value);
    }
    TVO::BaseString<char> term;
    std::vector<TVO::BaseString<char>> others;
    bool caseSensitive = false, longForm = false;
    while (reader.ReadTerm(term, caseSensitive, others, value, longForm)) {
    }
  } catch (...) {
    std::fprintf(stderr, "compiled file refused: %ls\n", TakeThrownText().c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  const std::string& folder = Folder();
  const std::string input = folder + "in.tvd";
  const std::string output = folder + "out.tvd";
  FuzzMemoryFiles().Remove(output);
  const uint8_t* body = data + 1;
  const int length = static_cast<int>(size - 1);
  CQuietProgress progress;
  bool compiled = false;
  if ((data[0] & 1) == 0) {
    CCompressedDefinitionsBank bank;
    CTVGFileInterpreter reader(std::make_unique<BufferReader>(body, length), CBufferPointer(), false);
    CLookupGlossaryBuilder builder(WideFromBytes(output), nullptr, progress);
    compiled = Clearly([&] {
      builder.CreateWriter(CLookupGlossaryBuilder::kInMemory);
      builder.BuildFromCompressedFile(reader, &bank);
      builder.GetTemporaryFile().Flush();
      builder.GetWriter()->SetNextSession();
      builder.GetWriter()->Complete();
    });
    builder.Close();
  } else {
    {
      std::unique_ptr<IFile> file = FuzzMemoryFiles().Open(input, "wb", 0644);
      if (!file || file->Write(body, static_cast<size_t>(length)) != length) std::abort();
    }
    CLookupDefinitionsBank bank;
    std::unique_ptr<CTVDFileInterpreter> reader;
    if (!Clearly([&] { reader = std::make_unique<CTVDFileInterpreter>(WideFromBytes(input), &progress); })) {
      return 0;
    }
    CLookupGlossaryBuilder builder(WideFromBytes(output), nullptr, progress);
    compiled = Clearly([&] {
      builder.CreateWriter(CLookupGlossaryBuilder::kInMemory);
      builder.BuildFromLookupFile(*reader, CLookupGlossaryBuilder::kInMemory, &bank);
      builder.GetTemporaryFile().Flush();
      builder.GetWriter()->SetNextSession();
      builder.GetWriter()->Complete();
    });
    builder.Close();
  }
  if (compiled) {
    CheckOutput(output);
  } else if (FuzzMemoryFiles().Access(output, F_OK) == 0) {
    std::fprintf(stderr, "a failed compilation left its output\n");
    std::abort();
  }
  return 0;
}
