// tvo-codetables: builds the character code tables as C++ sources, prints
// one of them, or checks them all against iconv.
#include "tools/codetables/code_tables_build.h"
#include "tools/common/args.h"

#include <cstdio>
#include <iostream>
#include <sstream>

namespace {

constexpr const char* kProgram = "tvo-codetables";

// Prints the rule classes of a check; false when a difference is unexplained.
bool Report(const codetables::STable& t, const codetables::SCheck& check, std::ostream& out) {
  // A table without a code page has nothing to be compared with, so it counts as good and prints
  // no line.
  if (t.codePage.empty()) return true;
  out << t.name << " against iconv " << t.codePage << ":";
  for (const auto& [rule, count] : check.classes) out << " " << rule << " " << count << ";";
  out << "\n";
  // The differences go to standard error whatever out is, so they stay apart from a line that dump
  // collects in a string.
  for (const auto& line : check.unexplained) std::cerr << kProgram << ": " << line << "\n";
  return check.unexplained.empty();
}

}  // namespace

int main(int argc, char** argv) {
  codetables::SSources sources;
  std::string command, argument, output;
  ToolArgs::CParser args(kProgram,
                         "Builds the character code tables of the recognition entry and of the scanner's GB2312 "
                         "and Big5 converters from the glibc charmaps and the Unihan variants, checks every entry "
                         "against iconv, and prints a table.");
  args.Text("charmaps", 0, "DIR", &sources.charmapDir, "folder of the glibc charmaps (package locales)");
  args.Text("unihan", 0, "FILE", &sources.unihanVariants,
            "Unihan_Variants.txt, plain or .bz2 (package unicode-data)");
  // The last argument is only the wording the help shows as the default; without the option,
  // acceptedList keeps the value it had before parsing.
  args.Text("accepted", 0, "FILE", &sources.acceptedList,
            "the accepted differences from iconv, one a line: TABLE KEY VALUE reason", "none");
  args.Text("output", 'o', "FILE", &output, "entry, scanner: the C++ source to write; - is standard output", "-");
  args.Positional("COMMAND", &command,
                  "entry (the recognition entry's tables), scanner (the GB2312 and Big5 converters' tables), "
                  "check (compare both with iconv) or dump (print TABLE)");
  args.OptionalPositional("TABLE", &argument, "dump: the table's name, for example Tab_b5Ptr or Uni2GbInfo");
  args.Epilog(
      "entry and scanner check their tables against iconv first and write nothing when a difference falls in no "
      "rule.\nExit status: 0 done, 1 a source is unreadable or a table differs from iconv, 2 usage.");
  // Parse returns a value whenever the run is over, and after --help that value is 0, so the test
  // is for a value being present and not for a nonzero status.
  if (const auto status = args.Parse(argc, argv)) return *status;
  // The parser takes any word as COMMAND. The code below relies on this check: its last choice
  // treats whatever is not "entry" as "scanner".
  if (command != "entry" && command != "scanner" && command != "check" && command != "dump")
    return args.UsageError("unknown command '" + command + "'");
  // The two sides differ when the arguments do not fit the command: "dump" alone gives true and
  // false, "check X" gives false and true.
  if ((command == "dump") != !argument.empty())
    return args.UsageError(command == "dump" ? "dump needs a TABLE" : "only dump takes a TABLE");

  std::vector<codetables::STable> tables;
  try {
    // The two conditions overlap: entry and scanner each build one set, while check and dump pass
    // both tests and get the two sets in one list.
    if (command != "scanner") tables = codetables::BuildEntryTables(sources);
    if (command != "entry") {
      auto more = codetables::BuildScannerTables(sources);
      tables.insert(tables.end(), more.begin(), more.end());
    }
    if (command == "dump") {
      for (const auto& t : tables) {
        if (t.name != argument) continue;
        std::map<uint16_t, uint32_t> counts;
        char buf[64];
        for (size_t i = 0; i < t.values.size(); ++i) {
          // A key takes two hex digits per byte, so with keyBytes 2 the key 0xA1 prints as 0x00A1.
          // An entry whose key is 0 shows "-" instead.
          if (t.keys[i]) std::snprintf(buf, sizeof buf, "%zu\t0x%0*X\t0x%04X\n", i, int(t.keyBytes * 2), t.keys[i], t.values[i]);
          else std::snprintf(buf, sizeof buf, "%zu\t-\t0x%04X\n", i, t.values[i]);
          std::cout << buf;
        }
        uint32_t pua = 0, zero = 0;
        for (uint16_t v : t.values) {
          pua += v >= 0xE000 && v <= 0xF8FF;
          zero += v == 0;
        }
        std::cout << "# " << t.name << ": " << t.values.size() << " entries, " << pua << " in the Private Use Area, "
                  << zero << " zero\n";
        const auto check = codetables::CrossCheck(t, sources.acceptedList);
        std::ostringstream line;
        // Report writes nothing for a table without a code page, which would leave a bare "# " in
        // the dump.
        if (!t.codePage.empty()) {
          Report(t, check, line);
          std::cout << "# " << line.str();
        }
        return ToolArgs::kExitOk;
      }
      return ToolArgs::Fail(kProgram, "no table named '" + argument + "'");
    }
    bool good = true;
    // Report stands to the left of && so that it runs for every table; with good first, the
    // reports would stop after the first bad table. They go to standard error, which keeps them
    // out of a source written to standard output.
    for (const auto& t : tables) good = Report(t, codetables::CrossCheck(t, sources.acceptedList), std::cerr) && good;
    if (!good) return ToolArgs::Fail(kProgram, "the tables differ from iconv where no rule explains it");
    if (command == "check") return ToolArgs::kExitOk;
    // Only entry and scanner get this far, and tables then holds just the set of that command.
    const std::string source = command == "entry"
                                   ? codetables::WriteSource(tables, "ocrkit", "ocr/codetables/code_tables.h")
                                   : codetables::WriteSource(tables, "codeconv", "scanner/codeconv/code_tables.h");
    std::string error;
    if (!ToolArgs::WriteOutput(output, source, error)) return ToolArgs::Fail(kProgram, error);
  } catch (const std::exception& e) {
    return ToolArgs::Fail(kProgram, e.what());
  }
  return ToolArgs::kExitOk;
}
