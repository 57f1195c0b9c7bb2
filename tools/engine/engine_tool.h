#pragma once
// tvo-engine: tells whether an engine configuration starts, and runs request
// files through the engine's C interface.

#include <iosfwd>

int RunEngineTool(int argc, char** argv, std::ostream& out, std::ostream& err);
