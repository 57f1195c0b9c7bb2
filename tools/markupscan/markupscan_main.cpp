// tvo-markupscan: shows how the engine scans definition markup: every tag
// with its byte positions, the charset runs and the file links.

#include "tools/common/args.h"
#include "tools/markupscan/markup_scan.h"

#include <cstdint>
#include <string>

namespace {

constexpr char kProgram[] = "tvo-markupscan";
// Wide scanning turns each UTF-8 byte into at most one four-byte character, so 256 MiB grows to 1
// GiB at most, which still fits the int byte counts of ScanReport.
constexpr size_t kMaxMarkup = 256u * 1024 * 1024;

}  // namespace

int main(int argc, char** argv) {
  ToolArgs::CParser args(kProgram,
                         "Shows how the engine scans the definition markup in FILE: every tag with its byte "
                         "positions, the charset runs and the file links.");
  markupscan::SScanOptions options;
  int64_t charset = 0;
  std::string path;
  args.Flag("wide", 'w', &options.wide,
            "read FILE as UTF-8 and scan it as wide text (positions then count four bytes a character)");
  args.Integer("charset", 'c', "N", &charset, 0, 255,
               "Windows charset id in force at the start of narrow text");
  args.Positional("FILE", &path, "the markup, at most 256 MiB; - reads standard input");
  args.Epilog("exit status: 0 done, 1 FILE could not be read, 2 a wrong command line.");
  if (const auto status = args.Parse(argc, argv)) return *status;
  // The parser takes an int64_t, hence the detour through charset; its range 0 to 255 makes the
  // cast lossless.
  options.charset = static_cast<unsigned char>(charset);

  std::string markup;
  std::string error;
  if (!ToolArgs::ReadInput(path, markup, error)) return ToolArgs::Fail(kProgram, error);
  // The limit is checked after the whole input is read, because standard input has no size to ask
  // for beforehand. Exactly 256 MiB still passes.
  if (markup.size() > kMaxMarkup) return ToolArgs::Fail(kProgram, path + " is larger than 256 MiB");
  // The report is complete before it is written, so a failed read prints none of it.
  if (!ToolArgs::WriteOutput("-", markupscan::ScanReport(markup, options), error))
    return ToolArgs::Fail(kProgram, error);
  return ToolArgs::kExitOk;
}
