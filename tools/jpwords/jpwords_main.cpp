// jpwords: makes the Japanese word lists of the scanner's phrase cutter,
// jpWord1.bin to jpWord8.bin (UTF-8, one word a line, list k holding the
// words of k characters), from an SKK dictionary such as SKK-JISYO.L.

#include "tools/common/args.h"
#include "tools/jpwords/skk_words.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {
constexpr char kProgram[] = "tvo-jpwords";
}  // namespace

// Checks the target folder, reads and sorts the whole dictionary in memory, and only then writes
// the eight lists.
int main(int argc, char** argv) {
  std::string input, outDir;
  ToolArgs::CParser args(kProgram,
                         "Makes the Japanese word lists jpWord1.bin to jpWord8.bin of the scanner's phrase cutter "
                         "from an SKK dictionary (EUC-JP): the readings and candidates of its okuri-nasi entries, "
                         "annotations removed, of 1 to 8 characters and without ASCII, one word a line in UTF-8, "
                         "list k holding the words of k characters.");
  args.Positional("DICTIONARY", &input, "the SKK dictionary, such as /usr/share/skk/SKK-JISYO.L; - reads standard input");
  args.Text("out", 'o', "DIR", &outDir, "the folder the eight lists are written to (required; it must exist)");
  args.Epilog("A summary (entries, words per list, malformed lines skipped) goes to standard error.");
  if (const auto status = args.Parse(argc, argv)) return *status;
  // The parser accepts a command line without this option, so its absence is caught here.
  if (outDir.empty()) return args.UsageError("--out is required");
  struct stat info {};
  // Checked before the dictionary is read, so a wrong folder is reported without first consuming
  // standard input.
  if (::stat(outDir.c_str(), &info) != 0) return ToolArgs::Fail(kProgram, outDir, errno);
  // The stat call succeeded, so errno says nothing useful and the cause is given explicitly.
  if (!S_ISDIR(info.st_mode)) return ToolArgs::Fail(kProgram, outDir, ENOTDIR);

  std::string bytes, error;
  if (!ToolArgs::ReadInput(input, bytes, error)) return ToolArgs::Fail(kProgram, error);
  jpwords::SSkkWords words;
  if (!jpwords::ReadSkkDictionary(bytes, words, error)) return ToolArgs::Fail(kProgram, error);
  // Input without the section marker yields no entries; stopping here keeps existing lists from
  // being replaced by empty ones.
  if (words.entries == 0) return ToolArgs::Fail(kProgram, input + ": no okuri-nasi entries");
  std::string summary;
  // Lists without words are written too, as empty files. A failed write ends the run and leaves
  // the lists before it in place.
  for (size_t k = 1; k <= jpwords::kLongestWord; ++k) {
    const std::string path = outDir + "/jpWord" + std::to_string(k) + ".bin";
    if (!ToolArgs::WriteOutput(path, jpwords::ListText(words.byLength[k - 1]), error))
      return ToolArgs::Fail(kProgram, error);
    // The sizes are collected in list order, so the k-th number of the summary belongs to jpWord
    // k.
    summary += " " + std::to_string(words.byLength[k - 1].size());
  }
  std::fprintf(stderr, "%s: %zu entries; words of 1 to 8 characters:%s; %zu malformed lines skipped\n", kProgram,
               words.entries, summary.c_str(), words.malformed);
  return ToolArgs::kExitOk;
}
