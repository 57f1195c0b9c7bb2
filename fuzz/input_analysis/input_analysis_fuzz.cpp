// The first look the compiler takes at an offered file (AnalyzeInputFile):
//  byte 0, bits 0-1  0: the rest is the whole file, as offered (a compiled
//                    glossary, a source file that will not verify, or
//                    anything else); 1: the rest is a source file's record
//                    stream, compressed and signed with the test key here;
//                    2: the rest is a source file's stored stream, signed;
//                    3: as 0
//          bits 2-3  the source file's version (0, 1, 2; 3 reads as 2)
//          bit 4     every property listed as a named text as well
//          bit 5     with a glossary log and the trust answer asked for
//          bit 6     with a progress report
// The analysis either says what the file is or throws one of the readers'
// errors; a signed source file is always taken for one.
#include "engine/foundation/memory/owning_pointers.h"
#include "engine/foundation/memory/progress_report.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/glossary/source/input_file_analysis.h"
#include "fuzz/memory_files.h"
#include "fuzz/tvg_signed/signed_source_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

class CQuietProgress : public CStackBasedProgressReport {
protected:
  void SetGlobalProgress(double) override {}
};

class CCountingLog : public IGlossaryLog {
public:
  int warnings = 0;
  int32_t QueryInterface(uint32_t, void** out) override {
    if (out != nullptr) *out = nullptr;
    return -1;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  void AddWarning(int32_t, BSTR) override { ++warnings; }
  void AddInformation(const wchar_t*) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 16384) return 0;
  FuzzSourceFiles::PrepareSignedSourceFiles();
  const int form = data[0] & 3;
  const int version = (data[0] >> 2 & 3) == 3 ? 2 : data[0] >> 2 & 3;
  const bool signedFile = form == 1 || form == 2;
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string path = "/offered";
  if (signedFile) {
    if (!FuzzSourceFiles::WriteSignedSourceFile(path, version, form == 1 ? FuzzSourceFiles::Gzip(body) : std::string(body),
                                                0)) {
      std::abort();
    }
  } else {
    std::unique_ptr<IFile> file = FuzzMemoryFiles().Open(path, "wb", 0644);
    if (!file || file->Write(body.data(), body.size()) != static_cast<int64_t>(body.size())) std::abort();
  }

  SInputFileBasicProperties properties;
  GlossaryPropertiesVector list;
  CCountingLog log;
  CQuietProgress progress;
  bool trusted = true;
  const bool withLog = (data[0] & 32) != 0;
  bool glossary = false;
  std::string thrown;
  try {
    glossary = AnalyzeInputFile(properties, WString(L"/offered"), (data[0] & 64) != 0 ? &progress : nullptr,
                                withLog ? &log : nullptr, (data[0] & 16) != 0 ? &list : nullptr,
                                withLog ? &trusted : nullptr);
  } catch (BString* error) {
    thrown = error->c_str();
    delete error;
  } catch (BWString* error) {
    thrown = "(wide)";
    delete error;
  } catch (const COutOfMemoryException&) {
    thrown = "out of memory";
  }
  if (!thrown.empty()) {
    // A signed file verifies, so the check is never what refused it.
    if (signedFile && thrown == TVGReaderMessages::kVerificationFailure) std::abort();
    return 0;
  }
  if (signedFile && (!glossary || properties.InputFileType != SInputFileBasicProperties::kSourceGlossary)) {
    std::fprintf(stderr, "a signed source file was not taken for one\n");
    std::abort();
  }
  if (!glossary && properties.InputFileType != SInputFileBasicProperties::kNotGlossary) std::abort();
  if (glossary && properties.FileSize != static_cast<uint64_t>(body.size()) && !signedFile) std::abort();
  return 0;
}
