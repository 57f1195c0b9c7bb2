#include "tools/compile/compile_tool.h"

#include "engine/foundation/files/bfile.h"
#include "engine/foundation/memory/progress_report.h"
#include "engine/foundation/strings/utf8_codec.h"
#include "engine/glossary/compiler/installation_report.h"
#include "engine/glossary/compiler/lookup_glossary_builder.h"
#include "engine/glossary/source/input_file_analysis.h"
#include "engine/linguistics/corrections/phonetic/metaphone.h"
#include "engine/services/signature/stamp_key_setting.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace {

int Usage(std::ostream& err) {
  err << "usage: tvo-compile [--mode auto|memory|low|estimate] [--phonetic-data FILE] [--stamp-key KEYFILE]\n"
         "                   INPUT... -o OUT.tvd\n"
         "INPUT: the full glossary first, then its updates (.tvg source files or .tvd compiled glossaries).\n"
         "KEYFILE: the public key that checks the phonetic data file, as hexadecimal text.\n";
  return 2;
}

class CQuietProgress : public CStackBasedProgressReport {
public:
  ~CQuietProgress() = default;

protected:
  void SetGlobalProgress(double) override {}
};

std::string Utf8(const std::wstring& text) {
  std::string out;
  const int length = Wide2UTF8Len(text.c_str());
  out.resize(static_cast<size_t>(length) + 1);
  Wide2UTF8(text.c_str(), out.data(), length + 1);
  out.resize(static_cast<size_t>(length));
  return out;
}

std::string Hex(int32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
  return text;
}

// The glossary log hands every message to the tool's listener.
struct SLogReference {
  CBuilderLogReport* log;
  ~SLogReference() { log->Release(); }
};

}  // namespace

int RunCompileTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  std::string mode = "auto", phoneticData, stampKeyFile, output;
  std::vector<std::string> inputs;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    if (arg == "--mode" && hasValue) {
      mode = arguments[++i];
    } else if (arg == "--phonetic-data" && hasValue) {
      phoneticData = arguments[++i];
    } else if (arg == "--stamp-key" && hasValue) {
      stampKeyFile = arguments[++i];
    } else if (arg == "-o" && hasValue) {
      output = arguments[++i];
    } else if (arg.rfind("-", 0) == 0 && arg.size() > 1) {
      return Usage(err);
    } else {
      inputs.push_back(arg);
    }
  }
  CLookupGlossaryBuilder::OperationMode operationMode = CLookupGlossaryBuilder::kAutomatic;
  if (mode == "memory") {
    operationMode = CLookupGlossaryBuilder::kInMemory;
  } else if (mode == "low") {
    operationMode = CLookupGlossaryBuilder::kLowMemory;
  } else if (mode == "estimate") {
    operationMode = CLookupGlossaryBuilder::kMemoryCalculation;
  } else if (mode != "auto") {
    return Usage(err);
  }
  if (inputs.empty() || output.empty()) {
    return Usage(err);
  }

  if (!stampKeyFile.empty()) {
    std::ifstream file(stampKeyFile, std::ios::binary);
    std::string key((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r' || key.back() == ' ')) {
      key.pop_back();
    }
    if (!file.good() && !file.eof()) {
      err << "tvo-compile: cannot read the key file " << stampKeyFile << "\n";
      return 1;
    }
    if (key.empty() || !TVO::SetStampPublicKey(key)) {
      err << "tvo-compile: " << stampKeyFile << " does not hold a public key\n";
      return 1;
    }
  }

  const InstallationMessageListener listener = [&err](int32_t code, const TVO::BaseString<wchar_t>& text) {
    err << "tvo-compile: " << Hex(code) << " " << Utf8(text) << "\n";
  };

  if (!phoneticData.empty()) {
    std::wstring path;
    if (!Utf8ToWideText(phoneticData, path)) {
      err << "tvo-compile: the phonetic data path is not UTF-8\n";
      return 1;
    }
    const int32_t result = RunInstallationStep(
        [&] { CMetaphone::Get().SetDataFilePath(TVO::BaseString<wchar_t>(path.c_str())); }, listener);
    if (result != 0) {
      return 1;
    }
  }

  std::wstring target;
  if (!Utf8ToWideText(output, target)) {
    err << "tvo-compile: the output path is not UTF-8\n";
    return 1;
  }
  CQuietProgress progress;
  SLogReference log{new CBuilderLogReport(listener)};
  int32_t result = 0;
  std::unique_ptr<CLookupGlossaryBuilder> builder;
  result = RunInstallationStep(
      [&] {
        builder = std::make_unique<CLookupGlossaryBuilder>(TVO::BaseString<wchar_t>(target.c_str()), log.log,
                                                           progress);
      },
      listener);
  for (size_t i = 0; result == 0 && i < inputs.size(); ++i) {
    std::wstring path;
    if (!Utf8ToWideText(inputs[i], path)) {
      err << "tvo-compile: the input path " << inputs[i] << " is not UTF-8\n";
      return 1;
    }
    const TVO::BaseString<wchar_t> widePath(path.c_str());
    SInputFileBasicProperties properties;
    bool glossary = false;
    result = RunInstallationStep(
        [&] { glossary = AnalyzeInputFile(properties, widePath, &progress, log.log, nullptr); }, listener);
    if (result != 0) {
      break;
    }
    if (!glossary) {
      properties.InputFileType = SInputFileBasicProperties::kNotGlossary;
    }
    properties.FilePath = widePath;
    result = MapAddInputFileResult(builder->AddInputFile(properties), widePath, listener);
  }
  if (result == 0) {
    result = RunInstallationStep(
        [&] {
          if (operationMode == CLookupGlossaryBuilder::kAutomatic) {
            builder->Build();
          } else {
            builder->Build(operationMode);
          }
        },
        listener);
  }
  // A single current compiled glossary is copied even by an estimate.
  uint64_t minimal = 0, recommended = 0;
  bool estimated = false;
  if (result == 0 && operationMode == CLookupGlossaryBuilder::kMemoryCalculation && builder->GetWriter() != nullptr) {
    builder->GetWriter()->GetRequestedMemorySizes(minimal, recommended);
    estimated = true;
  }
  if (builder) {
    const int32_t closed = RunInstallationStep([&] { builder->Close(); }, listener);
    if (result == 0) {
      result = closed;
    }
    builder.reset();
  }
  if (result != 0) {
    err << "tvo-compile: failed with " << Hex(result) << "\n";
    return 1;
  }
  if (estimated) {
    out << "memory needed to compile: " << minimal << " bytes at least, " << recommended
        << " bytes recommended (no file written)\n";
    return 0;
  }
  out << output << ": compiled from " << inputs.size() << (inputs.size() == 1 ? " input" : " inputs");
  if (log.log->GetWarningCount() > 0) {
    out << ", " << log.log->GetWarningCount() << (log.log->GetWarningCount() == 1 ? " warning" : " warnings");
  }
  out << "\n";
  return 0;
}
