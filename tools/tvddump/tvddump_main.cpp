// tvo-tvddump [--section N] FILE
// tvo-tvddump [--properties] [--terms] [--extract FOLDER] FILE
// Prints the header, section table and every section of a compiled glossary;
// or, with the second form, its properties and its definitions as the
// readers see them.

#include "platform/files/file_environment.h"
#include "tools/common/args.h"
#include "tools/common/data_paths.h"
#include "tools/tvddump/content_dump.h"
#include "tools/tvddump/tvd_dump.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

// Parses, rejects option combinations that do not fit, checks the input file and the target
// folder, and only then runs one of the two dumps. The dump goes to standard output and a failure
// message to standard error.
int main(int argc, char** argv) {
  tvddump::SDumpOptions options;
  tvddump::SContentOptions content;
  std::string path;
  ToolArgs::CParser args("tvo-tvddump",
                         "Prints the header, the section table and every section of a compiled glossary; with "
                         "--properties or --terms, what its readers see instead.");
  args.Custom(
      "section", 0, "N",
      [&](const std::string& value) -> std::string {
        // An empty value needs its own test because strtol leaves end on the terminating NUL
        // there, just as after a good number. A value such as 12x stops at the x, and a number too
        // large for long is clamped and so fails the upper bound.
        char* end = nullptr;
        const long section = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || section < 0 || section > 63) return "is not a section (0 to 63)";
        options.section = static_cast<int>(section);
        return "";
      },
      "print only section N, 0 to 63", "every section");
  args.Flag("properties", 0, &content.properties, "print the properties, raw and readable");
  args.Flag("terms", 0, &content.terms,
            "print every definition with its terms, text, term properties and markup events");
  args.Text("extract", 0, "FOLDER", &content.extractFolder,
            "with --properties: write the embedded property files into FOLDER, which must exist; a file already "
            "there is left alone",
            "none");
  args.Positional("FILE", &path, "the compiled glossary (.tvd)");
  args.Epilog("--section goes with neither --properties nor --terms.\n"
              "\n"
              "exit status: 0 dumped (damaged records are reported inside the dump), 1 the\n"
              "file cannot be read as a compiled glossary or a property file could not be\n"
              "extracted, 2 bad usage.");
  if (const auto status = args.Parse(argc, argv)) {
    return *status;
  }
  // The word none counts as no folder, so a folder of that name has to be given as ./none. This
  // comes before the checks below, which take an empty string to mean that nothing is to be
  // extracted.
  if (content.extractFolder == "none") {
    content.extractFolder.clear();
  }
  const bool contentDump = content.properties || content.terms;
  if (!content.extractFolder.empty() && !content.properties) {
    return args.UsageError("--extract goes with --properties");
  }
  // The section stays at -1 unless the option was given, so 0 counts as a real choice.
  if (contentDump && options.section >= 0) {
    return args.UsageError("--section goes with neither --properties nor --terms");
  }
  std::string out, error;
  if (!ToolArgs::CheckDataFile(path, error)) {
    return ToolArgs::Fail("tvo-tvddump", error);
  }
  if (!content.extractFolder.empty()) {
    // The folder must be there to take the files: a dump that could write
    // none of them is a failure, not a dump with notes in it.
    SFileInfo info;
    int cause = FileEnvironment().Stat(content.extractFolder, info);
    if (cause == 0 && !info.isFolder) cause = ENOTDIR;
    // Access leaves its reason in errno, whereas Stat returns it. The earlier causes are tested
    // first so that a missing folder or a plain file keeps its own message.
    if (cause == 0 && FileEnvironment().Access(content.extractFolder, W_OK) != 0) cause = errno;
    if (cause != 0) return ToolArgs::Fail("tvo-tvddump", content.extractFolder, cause);
  }
  // Stays 0 for the section dump, which extracts nothing.
  size_t unwritten = 0;
  const int result = contentDump ? tvddump::DumpGlossaryContent(path, content, out, error, &unwritten)
                                 : tvddump::DumpTVDFile(path, options, out, error);
  // Printed before the result is examined, so text gathered before a failure still reaches the
  // user.
  fputs(out.c_str(), stdout);
  if (result != 0) {
    fprintf(stderr, "tvo-tvddump: %s: %s\n", path.c_str(), error.c_str());
    return result;
  }
  // The dump counts as successful even when files were refused, so the exit status has to be
  // raised here.
  if (unwritten > 0) {
    return ToolArgs::Fail("tvo-tvddump", std::to_string(unwritten) + " property files could not be written into " +
                                             content.extractFolder + " (see the dump)");
  }
  return 0;
}
