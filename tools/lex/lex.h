#pragma once
// tvo-lex: shows the clicked word of a line with its neighbours and search
// terms, the base form of a composite line with its index map, and the
// languages detected in a text.

#include <ostream>
#include <string>
#include <vector>

// Runs the tool on its arguments (without the program name); returns the
// exit status. Results go to out, usage and errors to err.
int RunLex(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
