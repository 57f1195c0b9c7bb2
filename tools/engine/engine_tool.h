#pragma once
// tvo-engine: tells whether an engine configuration starts, runs request
// files through the engine's C interface, and shows what a start takes over
// of the installed glossaries.

#include <iosfwd>
#include <string>

struct TVSInitParams;

int RunEngineTool(int argc, char** argv, std::ostream& out, std::ostream& err);

// Reads the configuration file into params: kExitOk, or the exit status
// once the failure is told (a file's on standard error, the engine's
// refusal of a value on out).
int ReadEngineParameters(const std::string& path, TVSInitParams& params, std::ostream& out);

// The map command: the map of installed glossaries taken over as a start
// takes it over (scan: built from the glossary files of the folder, nothing
// written), printed on out.
int RunEngineMap(const std::string& configurationPath, bool scan, std::ostream& out);
