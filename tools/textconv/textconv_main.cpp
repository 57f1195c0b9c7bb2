// tvo-textconv: converts text between the engine's code pages and shows the
// engine's case rule.

#include "tools/common/args.h"
#include "tools/textconv/text_converter.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace {

constexpr char kProgram[] = "tvo-textconv";

// Reads a code page option: its number or its name.
std::function<std::string(const std::string&)> CodePageOption(std::optional<uint32_t>& page) {
  // The lambda keeps a reference to the caller's variable, so that variable must outlive the
  // parser that holds the option. An empty string means the value was accepted; any other string
  // is the complaint. A rejected value leaves page empty, not at its former setting.
  return [&page](const std::string& value) -> std::string {
    page = textconv::ParseCodePage(value);
    return page ? "" : "is not a code page this tool knows (see --list)";
  };
}

int List() {
  std::string out;
  for (const textconv::SCodePageInfo& info : textconv::ListCodePages()) {
    // Fields are separated by tabs, and the notes come last, so the number and the name stay in
    // the first two columns whether or not a note follows.
    out += std::to_string(info.codePage) + "\t" + info.name +
           (info.codePage == 0 ? "\t(the default code page)" : "") +
           (info.available ? "" : "\t(not available on this machine)") + "\n";
  }
  std::string error;
  return ToolArgs::WriteOutput("-", out, error) ? ToolArgs::kExitOk : ToolArgs::Fail(kProgram, error);
}

}  // namespace

int main(int argc, char** argv) {
  ToolArgs::CParser args(kProgram,
                         "Converts INPUT from one of the engine's code pages to another, or shows the engine's "
                         "case rule on it.");
  // Both pages start filled and are dereferenced without a test below. That holds as long as a
  // rejected --from or --to, which empties its variable, makes Parse return a status.
  std::optional<uint32_t> from = textconv::ParseCodePage("UTF-8");
  std::optional<uint32_t> to = from;
  std::string inputPath = "-";
  std::string outputPath = "-";
  bool caseRule = false;
  bool hex = false;
  bool lenient = false;
  bool list = false;
  args.Custom("from", 'f', "CP", CodePageOption(from), "the input's code page: its number (1252) or name (CP1252)",
              "UTF-8");
  args.Custom("to", 't', "CP", CodePageOption(to), "the output's code page, a number or a name", "UTF-8");
  args.Text("output", 'o', "OUTPUT", &outputPath,
            "where to write the result, replaced whole once it is complete; - is standard output");
  args.Flag("case", 0, &caseRule, "write every line with its upper- and lower-cased forms by the engine's case rule");
  args.Flag("hex", 0, &hex, "write the resulting bytes as two-digit hexadecimal numbers, 16 to a line");
  args.Flag("lenient", 0, &lenient,
            "accept a lossy conversion: bytes that do not decode are dropped and characters the target lacks "
            "become \"?\"; without it such a conversion fails and writes nothing");
  args.Flag("list", 'l', &list, "list the code pages with their numbers and names, and exit");
  args.OptionalPositional("INPUT", &inputPath, "the text to convert; - or none reads standard input");
  args.Epilog(
      "exit status: 0 done, 1 a file could not be read or written or the\n"
      "conversion would lose characters, 2 a wrong command line.");
  if (const auto status = args.Parse(argc, argv)) return *status;
  if (list) return List();

  std::string input;
  std::string error;
  if (!ToolArgs::ReadInput(inputPath, input, error)) return ToolArgs::Fail(kProgram, error);
  // The whole result is built in memory, and loss is reported by two flags, apart from error. This
  // lets the choice between failing and accepting the loss be made before any output is written.
  const textconv::SConversion result =
      caseRule ? textconv::ShowCaseRule(input, *from, *to) : textconv::ConvertText(input, *from, *to);
  if (!result.error.empty()) return ToolArgs::Fail(kProgram, result.error);
  if (result.undecodableInput) {
    std::fprintf(stderr, "%s: the input holds bytes that are not valid in code page %u%s\n", kProgram, *from,
                 lenient ? "; they were dropped" : "");
  }
  if (result.unmappableOutput) {
    std::fprintf(stderr, "%s: some characters have no form in code page %u%s\n", kProgram, *to,
                 lenient ? "; they became \"?\"" : "");
  }
  // The test comes after both messages, so an input with both kinds of loss has each one named
  // before the run fails.
  if ((result.undecodableInput || result.unmappableOutput) && !lenient)
    return ToolArgs::Fail(kProgram, "nothing written; use --lenient to accept the loss");

  // The dump is made from the converted bytes, so it shows the text as encoded in the target code
  // page, not the input.
  const std::string bytes = hex ? textconv::HexDump(result.output) : result.output;
  if (!ToolArgs::WriteOutput(outputPath, bytes, error)) return ToolArgs::Fail(kProgram, error);
  return ToolArgs::kExitOk;
}
