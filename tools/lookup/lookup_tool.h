#pragma once
// tvo-lookup: looks words up in a compiled glossary and prints the terms
// found with their definitions, or runs one of its walking modes.

#include <ostream>

// The whole tool, printing to out and err (its --help and command-line
// mistakes go to the standard streams). Exit status: 0 something found, 1
// failure, 2 usage, 3 nothing found (ToolArgs::kExit*).
int RunLookupTool(int argc, char** argv, std::ostream& out, std::ostream& err);
