#pragma once
// tvo-compile: compiles glossary source files and compiled glossaries, one
// full glossary followed by its updates, into one compiled glossary.
//
//   tvo-compile [--mode auto|memory|low|estimate] [--phonetic-data FILE]
//               [--stamp-key KEYFILE] INPUT... -o OUT.tvd
//
// The phonetic data and its key default to the files of the build or
// installation (tools/common/data_paths.h). Refused inputs, the compiler's
// warnings and failures are printed with the result codes an installation
// gives them. Exit status: 0 compiled, 1 a refusal or failure, 2 bad usage.

#include "engine/glossary/compiler/installation_report.h"
#include "engine/glossary/compiler/lookup_glossary_builder.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

struct SCompileOutcome {
  int32_t result = 0;  // the installation code of a failed compilation
  uint32_t warnings = 0;
  bool estimated = false;  // an estimate ran: the sizes are set, no file written
  uint64_t minimal = 0;
  uint64_t recommended = 0;
};

// Hands the compiler its phonetic data file, checked against the stamp key
// in force; refusals go to listener. False with the cause in error.
bool UseCompilerPhoneticData(const std::string& path, const InstallationMessageListener& listener,
                             std::string& error);

// Compiles inputs (the full glossary first, then its updates: .tvg or .tvd)
// into output, replaced whole or not at all. Refusals, warnings and failures
// go to listener; false with "output: failed with CODE" (outcome.result set)
// or a path that is not UTF-8 in error.
bool CompileGlossary(const std::vector<std::string>& inputs, const std::string& output,
                     CLookupGlossaryBuilder::OperationMode mode, const InstallationMessageListener& listener,
                     SCompileOutcome& outcome, std::string& error);

// argv as main receives it.
int RunCompileTool(int argc, char** argv, std::ostream& out, std::ostream& err);
