// tvo-tvddump [--section N] FILE
// tvo-tvddump [--properties] [--terms] [--extract FOLDER] FILE
// Prints the header, section table and every section of a compiled glossary;
// or, with the second form, its properties and its definitions as the
// readers see them.

#include "tools/tvddump/content_dump.h"
#include "tools/tvddump/tvd_dump.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Usage() {
  fprintf(stderr,
          "usage: tvo-tvddump [--section N] FILE\n"
          "       tvo-tvddump [--properties] [--terms] [--extract FOLDER] FILE\n"
          "  --section N        print only section N (0 to 63)\n"
          "  --properties       the properties, raw and readable\n"
          "  --terms            every definition with its terms, text, term properties and markup events\n"
          "  --extract FOLDER   write the property files into FOLDER (with --properties)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  tvddump::SDumpOptions options;
  tvddump::SContentOptions content;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--properties") == 0) {
      content.properties = true;
    } else if (strcmp(argv[i], "--terms") == 0) {
      content.terms = true;
    } else if (strcmp(argv[i], "--extract") == 0 && i + 1 < argc) {
      content.extractFolder = argv[++i];
    } else if (strcmp(argv[i], "--section") == 0 && i + 1 < argc) {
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
  const bool contentDump = content.properties || content.terms;
  if ((!content.extractFolder.empty() && !content.properties) || (contentDump && options.section >= 0)) {
    return Usage();
  }
  std::string out, error;
  const int result = contentDump ? tvddump::DumpGlossaryContent(path, content, out, error)
                                 : tvddump::DumpTVDFile(path, options, out, error);
  fputs(out.c_str(), stdout);
  if (result != 0) {
    fprintf(stderr, "tvo-tvddump: %s: %s\n", path, error.c_str());
  }
  return result;
}
