// tvo-domdump FILE: prints every typed field of a registry file (XML against
// the embedded names schema, or the binary form) through the accessor
// member table. Passwords and keys are printed as "(hidden)".
#include "engine/registry/accessors/dom_walk.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tvo-domdump FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "tvo-domdump: cannot open %s\n", argv[1]);
    return 1;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string error;
  std::string dump = DumpDomFile(bytes.str(), &error);
  if (dump.empty()) {
    std::fprintf(stderr, "tvo-domdump: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::fwrite(dump.data(), 1, dump.size(), stdout);
  return 0;
}
