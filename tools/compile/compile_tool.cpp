/*
 * Compiles glossary inputs into one output glossary and reports the result. RunCompileTool parses
 * the options, checks that the inputs can be read, puts the stamp key in force, hands over the
 * phonetic data and then calls CompileGlossary. That function drives one builder: it is
 * constructed, given the inputs in order, built and closed, and the steps yield result codes. Zero
 * means go on; the first other code is kept and ends up in SCompileOutcome. The compiler's
 * messages reach the error stream through the listener made in RunCompileTool.
 */
#include "tools/compile/compile_tool.h"

#include "engine/foundation/files/bfile.h"
#include "engine/foundation/memory/progress_report.h"
#include "engine/foundation/strings/utf8_codec.h"
#include "engine/glossary/compiler/installation_report.h"
#include "engine/glossary/compiler/lookup_glossary_builder.h"
#include "engine/glossary/source/input_file_analysis.h"
#include "engine/linguistics/corrections/phonetic/metaphone.h"
#include "tools/common/args.h"
#include "tools/common/data_paths.h"
#include "tools/common/stamp_key_file.h"

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr char kProgram[] = "tvo-compile";

// Takes the progress calls and shows nothing, since the tool prints no progress.
class CQuietProgress : public CStackBasedProgressReport {
public:
  ~CQuietProgress() = default;

protected:
  void SetGlobalProgress(double) override {}
};

std::string Utf8(const std::wstring& text) {
  std::string out;
  const int length = Wide2UTF8Len(text.c_str());
  // Room for a terminating zero, which the second resize cuts off again.
  out.resize(static_cast<size_t>(length) + 1);
  Wide2UTF8(text.c_str(), out.data(), length + 1);
  out.resize(static_cast<size_t>(length));
  return out;
}

std::string Hex(int32_t code) {
  char text[16];
  // The cast makes a negative code print as its bit pattern: -1 gives 0xFFFFFFFF. That is ten
  // characters, well within text.
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
  return text;
}

// The glossary log hands every message to the tool's listener.
struct SLogReference {
  // Given back with Release when the scope ends, so the early return in CompileGlossary's input
  // loop needs no cleanup of its own.
  CBuilderLogReport* log;
  ~SLogReference() { log->Release(); }
};

bool IsValidUtf8Path(const std::string& path) {
  std::wstring wide;
  return Utf8ToWideText(path, wide);
}

}  // namespace

bool UseCompilerPhoneticData(const std::string& path, const InstallationMessageListener& listener,
                             std::string& error) {
  std::wstring wide;
  if (!Utf8ToWideText(path, wide)) {
    error = "the phonetic data path is not UTF-8";
    return false;
  }
  const int32_t result = RunInstallationStep(
      [&] { CMetaphone::Get().SetDataFilePath(TVO::BaseString<wchar_t>(wide.c_str())); }, listener);
  if (result != 0) {
    error = path + ": refused with " + Hex(result);
    return false;
  }
  return true;
}

bool CompileGlossary(const std::vector<std::string>& inputs, const std::string& output,
                     CLookupGlossaryBuilder::OperationMode mode, const InstallationMessageListener& listener,
                     SCompileOutcome& outcome, std::string& error) {
  // A reused outcome loses its old figures, and result stays 0 for a path that is not UTF-8, which
  // is how RunCompileTool tells that case from a compiler failure.
  outcome = SCompileOutcome();
  std::wstring target;
  if (!Utf8ToWideText(output, target)) {
    error = "the output path is not UTF-8";
    return false;
  }
  CQuietProgress progress;
  // progress and log are declared before builder, so they are destroyed after it, on an early
  // return too.
  SLogReference log{new CBuilderLogReport(listener)};
  int32_t result = 0;
  std::unique_ptr<CLookupGlossaryBuilder> builder;
  result = RunInstallationStep(
      [&] {
        // builder stays null when the constructor throws, hence the test before Close.
        builder = std::make_unique<CLookupGlossaryBuilder>(TVO::BaseString<wchar_t>(target.c_str()), log.log,
                                                           progress);
      },
      listener);
  for (size_t i = 0; result == 0 && i < inputs.size(); ++i) {
    std::wstring path;
    if (!Utf8ToWideText(inputs[i], path)) {
      error = "the input path " + inputs[i] + " is not UTF-8";
      return false;
    }
    const TVO::BaseString<wchar_t> widePath(path.c_str());
    SInputFileBasicProperties properties;
    bool glossary = false;
    result = RunInstallationStep(
        [&] { glossary = AnalyzeInputFile(properties, widePath, &progress, log.log, nullptr); }, listener);
    if (result != 0) {
      break;
    }
    // An input that is no glossary is still passed on, marked as such, so that the answer for it
    // comes from AddInputFile and MapAddInputFileResult as for the others.
    if (!glossary) {
      properties.InputFileType = SInputFileBasicProperties::kNotGlossary;
    }
    properties.FilePath = widePath;
    result = MapAddInputFileResult(builder->AddInputFile(properties), widePath, listener);
  }
  if (result == 0) {
    result = RunInstallationStep(
        [&] {
          if (mode == CLookupGlossaryBuilder::kAutomatic) {
            builder->Build();
          } else {
            builder->Build(mode);
          }
        },
        listener);
  }
  // A single current compiled glossary is copied even by an estimate.
  if (result == 0 && mode == CLookupGlossaryBuilder::kMemoryCalculation && builder->GetWriter() != nullptr) {
    // The sizes come from the builder's writer and have to be read before Close and reset below.
    builder->GetWriter()->GetRequestedMemorySizes(outcome.minimal, outcome.recommended);
    outcome.estimated = true;
  }
  if (builder) {
    // Close runs after a failed step too, but its code counts just when nothing failed earlier, so
    // the first cause is the one reported.
    const int32_t closed = RunInstallationStep([&] { builder->Close(); }, listener);
    if (result == 0) {
      result = closed;
    }
    builder.reset();
  }
  outcome.warnings = static_cast<uint32_t>(log.log->GetWarningCount());
  outcome.result = result;
  if (result != 0) {
    error = output + ": failed with " + Hex(result);
    return false;
  }
  return true;
}

int RunCompileTool(int argc, char** argv, std::ostream& out, std::ostream& err) {
  std::string mode = "auto", phoneticData, stampKeyFile, output;
  std::vector<std::string> inputs;
  ToolArgs::CParser args(kProgram,
                         "Compiles glossary source files and compiled glossaries, one full glossary followed by its "
                         "updates, into one compiled glossary.");
  args.Choice("mode", 0, {"auto", "memory", "low", "estimate"}, &mode,
              "how to compile: auto picks by the memory at hand; memory builds in memory; low keeps the tables "
              "on disk; estimate only prints the memory the compilation needs and writes no file");
  args.Text("output", 'o', "OUT.tvd", &output, "the compiled glossary to write (required); replaced whole or not at all");
  args.Text("phonetic-data", 0, "FILE", &phoneticData, "the phonetic data file the compiler needs",
            ToolArgs::DescribeDataPlaces(ToolArgs::kPhoneticDataName));
  args.Text("stamp-key", 0, "KEYFILE",
            &stampKeyFile, "the public key that checks the phonetic data file, as hexadecimal text",
            ToolArgs::DescribeDataPlaces(ToolArgs::kStampKeyName) + ", else the built-in project key");
  args.Rest("INPUT", &inputs, 1, "the full glossary first, then its updates: .tvg source files or .tvd compiled glossaries");
  args.Epilog(
      "Refused inputs, the compiler's warnings and failures are printed on standard\n"
      "error with the result codes an installation gives them.\n"
      "\n"
      "exit status: 0 compiled (or estimated), 1 an input was refused or the\n"
      "compilation failed, 2 bad usage.");
  if (const auto status = args.Parse(argc, argv)) {
    return *status;
  }
  if (output.empty()) {
    return args.UsageError("missing -o OUT.tvd");
  }
  CLookupGlossaryBuilder::OperationMode operationMode = CLookupGlossaryBuilder::kAutomatic;
  if (mode == "memory") {
    operationMode = CLookupGlossaryBuilder::kInMemory;
  } else if (mode == "low") {
    operationMode = CLookupGlossaryBuilder::kLowMemory;
  } else if (mode == "estimate") {
    operationMode = CLookupGlossaryBuilder::kMemoryCalculation;
  }

  std::string error, keyUsed;
  // Unreadable inputs end the run here, before the compiler is set up, with the file's own cause
  // in the message.
  for (const std::string& input : inputs) {
    if (!ToolArgs::CheckDataFile(input, error)) {
      err << kProgram << ": " << error << "\n";
      return ToolArgs::kExitFailure;
    }
  }
  // The key has to be in force before UseCompilerPhoneticData below, which has the data checked
  // against it. On success phoneticData holds the path found when none was given.
  if (!ToolArgs::UseStampKeyOrDefault(stampKeyFile, keyUsed, error) ||
      !ToolArgs::ResolveDataFile(phoneticData, ToolArgs::kPhoneticDataName, phoneticData, error)) {
    err << kProgram << ": " << error << "\n";
    return ToolArgs::kExitFailure;
  }

  const InstallationMessageListener listener = [&err](int32_t code, const TVO::BaseString<wchar_t>& text) {
    err << "tvo-compile: " << Hex(code) << " " << Utf8(text) << "\n";
  };

  // Refusals were told by the listener; a path that is not UTF-8 was not.
  if (!UseCompilerPhoneticData(phoneticData, listener, error)) {
    // UseCompilerPhoneticData sets error in both cases, so the path is tested again to tell them
    // apart. When the listener has spoken and no key file was used, the added line says which key
    // the data was checked against.
    if (!IsValidUtf8Path(phoneticData)) {
      err << "tvo-compile: " << error << "\n";
    } else if (keyUsed.empty()) {
      err << "tvo-compile: " << phoneticData << " was checked against the built-in project key\n";
    }
    return 1;
  }
  SCompileOutcome outcome;
  if (!CompileGlossary(inputs, output, operationMode, listener, outcome, error)) {
    // A code means the compiler failed; with result 0 the cause is a path that is not UTF-8,
    // worded in error.
    err << "tvo-compile: " << (outcome.result != 0 ? "failed with " + Hex(outcome.result) : error) << "\n";
    return 1;
  }
  // estimated stays false when an estimate had no writer to ask, and the run then ends with the
  // line for a written glossary.
  if (outcome.estimated) {
    out << "memory needed to compile: " << outcome.minimal << " bytes at least, " << outcome.recommended
        << " bytes recommended (no file written)\n";
    return 0;
  }
  out << output << ": compiled from " << inputs.size() << (inputs.size() == 1 ? " input" : " inputs");
  if (outcome.warnings > 0) {
    out << ", " << outcome.warnings << (outcome.warnings == 1 ? " warning" : " warnings");
  }
  out << "\n";
  return 0;
}
