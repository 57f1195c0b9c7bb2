// tvo-markupscan [--wide | --charset N] FILE
// Shows how the engine scans definition markup: every tag with its byte
// positions, the charset runs and the file links.

#include "tools/markupscan/markup_scan.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

int Usage() {
  fprintf(stderr,
          "usage: tvo-markupscan [--wide | --charset N] FILE\n"
          "  --charset N  Windows charset id in force at the start of narrow text (default 0)\n"
          "  --wide       read FILE as UTF-8 and scan it as wide text\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  markupscan::SScanOptions options;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--wide") == 0) {
      options.wide = true;
    } else if (strcmp(argv[i], "--charset") == 0 && i + 1 < argc) {
      char* end = nullptr;
      const long charset = strtol(argv[++i], &end, 10);
      if (*end != 0 || charset < 0 || charset > 255) {
        fprintf(stderr, "tvo-markupscan: the charset is a number from 0 to 255\n");
        return 2;
      }
      options.charset = static_cast<unsigned char>(charset);
    } else if (argv[i][0] == '-' || path != nullptr) {
      return Usage();
    } else {
      path = argv[i];
    }
  }
  if (path == nullptr) {
    return Usage();
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fprintf(stderr, "tvo-markupscan: cannot read %s\n", path);
    return 1;
  }
  const std::string markup(std::istreambuf_iterator<char>(in), {});
  if (markup.size() > 256u * 1024 * 1024) {
    fprintf(stderr, "tvo-markupscan: %s is larger than 256 MiB\n", path);
    return 1;
  }
  fputs(markupscan::ScanReport(markup, options).c_str(), stdout);
  return 0;
}
