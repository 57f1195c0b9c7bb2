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

#include <ostream>

// argv as main receives it.
int RunCompileTool(int argc, char** argv, std::ostream& out, std::ostream& err);
