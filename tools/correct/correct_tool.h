#pragma once
// tvo-correct: the spelling corrections that compiled glossaries offer for
// words they lack.

#include <ostream>

int RunCorrectTool(int argc, char** argv, std::ostream& out, std::ostream& err);
