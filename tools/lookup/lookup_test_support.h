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
  std::ostringstream out;
  std::ostringstream err;
  const int status = RunLookupTool(arguments, out, err);
  return {status, out.str(), err.str()};
}

}  // namespace lookup_test
