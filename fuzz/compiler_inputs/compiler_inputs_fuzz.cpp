// Whole compilations of fuzzed inputs in memory mode. The first byte chooses
// the input (even: the rest is a decompressed source-file record stream;
// odd: the rest is a compiled glossary file). Each input either compiles
// into a file that the compiled-glossary reader reads through, or fails
// with one of the compiler's errors; anything else aborts.
#include "engine/foundation/memory/owning_pointers.h"
#include "engine/foundation/memory/progress_report.h"
#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/io/stream_interfaces.h"
#include "engine/foundation/files/temporary_storage.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/glossary/compiler/lookup_glossary_builder.h"
#include "engine/linguistics/corrections/phonetic/metaphone.h"
#include "engine/services/signature/stamp_key_setting.h"
#include "engine/services/signature/test_keys.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

class CQuietProgress : public CStackBasedProgressReport {
protected:
  void SetGlobalProgress(double) override {}
};

WString Wide(const std::string& text) { return WString(std::wstring(text.begin(), text.end()).c_str()); }

const std::string& Folder() {
  static const std::string folder = [] {
    TVO::SetStampPublicKey(TVO::TestKeys::kTestOnlyPublicKey);
    try {
      CMetaphone::Get().SetDataFilePath(Wide(TVO_TEST_METAPHONE_DAT));
    } catch (BWString* error) {
      delete error;
    }
    std::string pattern = "/tmp/tvo_compiler_fuzz_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    // The builders' scratch files go to a folder of this run's own. Every
    // builder first sweeps its scratch folder for files of dead builds and,
    // when it finds any, lists every open file of every process; in the
    // shared scratch folder other processes' builds made that the most of
    // an input's time.
    TemporaryStorage::SetTemporaryFolder(Wide(pattern));
    // Plain buffers: the clean-up runs after the strings are gone.
    static char made[64];
    std::snprintf(made, sizeof made, "%s", pattern.c_str());
    std::atexit([] {
      char path[128];
      std::snprintf(path, sizeof path, "%s/in.tvd", made);
      std::remove(path);
      std::snprintf(path, sizeof path, "%s/out.tvd", made);
      std::remove(path);
      std::snprintf(path, sizeof path, "%s/BuilderTemp-%u", made, static_cast<unsigned>(geteuid()));
      rmdir(path);
      rmdir(made);
    });
    return pattern + "/";
  }();
  return folder;
}

template <typename F>
bool Clearly(F&& body) {
  try {
    body();
    return true;
  } catch (BString* error) {
    delete error;
  } catch (BWString* error) {
    delete error;
  } catch (int) {
  } catch (const COutOfMemoryException&) {
  } catch (const CWriteFailureException&) {
  }
  return false;
}

// The compiled file must read through: properties, files, every definition.
void CheckOutput(const std::string& path) {
  CQuietProgress progress;
  try {
    CTVDFileInterpreter reader(Wide(path), &progress);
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
  } catch (BString* error) {
    std::fprintf(stderr, "compiled file refused: %s\n", error->c_str());
    std::abort();
  } catch (BWString* error) {
    std::fprintf(stderr, "compiled file refused: %ls\n", error->c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  const std::string& folder = Folder();
  const std::string input = folder + "in.tvd";
  const std::string output = folder + "out.tvd";
  std::remove(output.c_str());
  const uint8_t* body = data + 1;
  const int length = static_cast<int>(size - 1);
  CQuietProgress progress;
  bool compiled = false;
  if ((data[0] & 1) == 0) {
    CCompressedDefinitionsBank bank;
    CTVGFileInterpreter reader(std::make_unique<BufferReader>(body, length), CBufferPointer(), false);
    CLookupGlossaryBuilder builder(Wide(output), nullptr, progress);
    compiled = Clearly([&] {
      builder.CreateWriter(CLookupGlossaryBuilder::kInMemory);
      builder.BuildFromCompressedFile(reader, &bank);
      builder.GetTemporaryFile().Flush();
      builder.GetWriter()->SetNextSession();
      builder.GetWriter()->Complete();
    });
    builder.Close();
  } else {
    FILE* file = std::fopen(input.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (length > 0 && std::fwrite(body, 1, static_cast<size_t>(length), file) != static_cast<size_t>(length)) std::abort();
    std::fclose(file);
    CLookupDefinitionsBank bank;
    std::unique_ptr<CTVDFileInterpreter> reader;
    if (!Clearly([&] { reader = std::make_unique<CTVDFileInterpreter>(Wide(input), &progress); })) {
      return 0;
    }
    CLookupGlossaryBuilder builder(Wide(output), nullptr, progress);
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
  } else if (access(output.c_str(), F_OK) == 0) {
    std::fprintf(stderr, "a failed compilation left its output\n");
    std::abort();
  }
  return 0;
}
