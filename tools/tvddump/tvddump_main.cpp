// tvo-tvddump [--section N] FILE
// Prints the header, section table and every section of a compiled glossary.

#include "tools/tvddump/tvd_dump.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Usage() {
  fprintf(stderr,
          "usage: tvo-tvddump [--section N] FILE\n"
          "  --section N  print only section N (0 to 63)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  tvddump::SDumpOptions options;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--section") == 0 && i + 1 < argc) {
      char* end = nullptr;
      const long section = strtol(argv[++i], &end, 10);
      if (*end != 0 || end == argv[i] || section < 0 || section > 63) {
        fprintf(stderr, "tvo-tvddump: the section is a number from 0 to 63\n");
        return 2;
      }
      options.section = static_cast<int>(section);
    } else if (argv[i][0] == '-' || path != nullptr) {
      return Usage();
    } else {
      path = argv[i];
    }
  }
  if (path == nullptr) {
    return Usage();
  }
  std::string out, error;
  const int result = tvddump::DumpTVDFile(path, options, out, error);
  fputs(out.c_str(), stdout);
  if (result != 0) {
    fprintf(stderr, "tvo-tvddump: %s: %s\n", path, error.c_str());
  }
  return result;
}
