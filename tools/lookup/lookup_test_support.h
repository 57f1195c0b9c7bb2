#pragma once
// Test helpers: tvo-lookup run in the test's process, with its exit status
// and what it printed.

#include "tools/lookup/lookup_tool.h"

#include <sstream>
#include <string>
#include <vector>

namespace lookup_test {

struct SRun {
  int status;
  std::string out;
  std::string err;
};

inline SRun RunTool(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  std::string program = "tvo-lookup";
  argv.push_back(program.data());
  for (std::string& a : arguments) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  std::ostringstream out;
  std::ostringstream err;
  const int status = RunLookupTool(static_cast<int>(argv.size()) - 1, argv.data(), out, err);
  return {status, out.str(), err.str()};
}

}  // namespace lookup_test
