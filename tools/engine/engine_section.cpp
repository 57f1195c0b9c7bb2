// tvo-engine section: the section of a long text around a click that a
// free-text translation would send, as the engine's facade selects it.

#include "tools/engine/engine_tool.h"

#include "engine/foundation/strings/code_page.h"
#include "engine/server/core/engine_seams.h"
#include "engine/server/core/host.h"
#include "engine/server/doctrans/document_translation.h"
#include "tools/common/args.h"

#include <ostream>
#include <string>

namespace {

constexpr char kSectionProgram[] = "tvo-engine section";

}  // namespace

// Parsing starts at argv[first], past the program name and the command word; RunEngineTool passes
// 2. The return value is the process's exit status.
int RunEngineSection(int argc, char** argv, int first, std::ostream& out, std::ostream& err) {
  std::string file, text;
  int64_t limit = 0, click = 0;
  ToolArgs::CParser args(kSectionProgram,
                         "Selects the section of TEXT (or of the file's text) around the clicked character that "
                         "fits the limit, as a free-text translation narrows a text longer than the service's "
                         "maximum source length: whole sentences around the click, else the clicked line, else a "
                         "word on each side. Prints the section's first and last character and its text.");
  args.Integer("limit", 0, "N", &limit, 1, INT32_MAX, "the most characters the section may hold; required");
  args.Integer("click", 0, "K", &click, INT32_MIN, INT32_MAX,
               "the clicked character, in code points from 0 (outside the text counts as 0)");
  args.Text("file", 0, "F", &file, "read the text from the file F (UTF-8) instead of TEXT; - reads standard input",
            "TEXT");
  args.OptionalPositional("TEXT", &text, "the text (UTF-8)");
  args.Epilog("exit status: 0 printed (also when the text fits whole), 1 the file cannot be read, 2 bad usage.");
  if (const auto status = args.Parse(argc, argv, first)) return *status;
  // The option's range starts at 1, so a limit still at 0 means that it was not given.
  if (limit == 0) return args.UsageError("--limit is required");
  // The two tests are equal when both sources are missing and when both are given, so one
  // comparison refuses both cases. An empty TEXT counts as not given.
  if (file.empty() == text.empty()) return args.UsageError("give either --file F or TEXT");
  std::string bytes = text, error;
  if (!file.empty() && !ToolArgs::ReadInput(file, bytes, error)) return ToolArgs::Fail(kSectionProgram, error);
  BWString wide;
  if (!EngineWideText(bytes, wide)) {
    err << kSectionProgram << ": " << (file.empty() ? std::string("TEXT") : file) << " is not UTF-8 text\n";
    return ToolArgs::kExitFailure;
  }
  // Both ends are inclusive: 5 characters start as 0-4, and an empty file as 0 and -1, which the
  // length formula below turns into 0 characters.
  int from = 0, to = static_cast<int>(wide.size()) - 1;
  // The facade's section selection, without starting a server: the host's
  // document translation it hands the call to.
  IDocumentTranslationReference* reference = EngineSeams::Host().GetDocumentReference();
  // The range goes in as the whole text and is printed whatever the call returns; the result only
  // decides how the line is labelled.
  const bool chosen = reference->SelectLengthLimitedTextSection(
      wide.c_str(), static_cast<int32_t>(wide.size()), static_cast<int32_t>(click), static_cast<int32_t>(limit),
      &from, &to);
  out << "length: " << wide.size() << " characters, limit " << limit << "\n";
  out << (chosen ? "section: " : "whole text (it fits): ") << from << "-" << to << " (" << (to - from + 1)
      << " characters)\n";
  // The end is inclusive, hence the + 1: 3-7 is 5 characters. The view points into wide, which has
  // to stay unchanged until the text is printed.
  const std::wstring_view section(wide.data() + from, static_cast<size_t>(to - from + 1));
  out << Utf8FromWide(section) << "\n";
  return ToolArgs::kExitOk;
}
