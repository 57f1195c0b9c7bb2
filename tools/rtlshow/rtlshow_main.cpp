// tvo-rtlshow: shows right-to-left reordering, the paragraph bidirectional
// algorithm and ParseLine on text given as UTF-8.

#include "tools/common/args.h"
#include "tools/rtlshow/rtl_show.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <string>

namespace {

constexpr char kProgram[] = "tvo-rtlshow";

constexpr char kCommands[] =
    "commands (each has its own --help):\n"
    "  reorder  converts TEXT to a right-to-left charset, reorders it for display\n"
    "           and prints the visual text and the input offset of each byte\n"
    "  bidi     prints the paragraph in visual order by the bidirectional\n"
    "           algorithm and the logical index of each shown character\n"
    "  parse    prints the ranges of TEXT that patterns find around a byte\n"
    "\n"
    "exit status: 0 done, 1 the text could not be converted or reordered, 2 a\n"
    "wrong command line.\n";

// Turns a result into the exit status. A failed write of the output counts as a failure too, not
// just a failed conversion.
int Print(const rtlshow::SShown& shown) {
  if (!shown.ok) return ToolArgs::Fail(kProgram, shown.error);
  std::string error;
  return ToolArgs::WriteOutput("-", shown.text, error) ? ToolArgs::kExitOk : ToolArgs::Fail(kProgram, error);
}

// Any word but "rtl" means left-to-right, so this relies on the Choice options to admit no other
// spelling.
e_dir Direction(const std::string& word) { return word == "rtl" ? DIR_RTL : DIR_LTR; }

// A one-character option value.
std::function<std::string(const std::string&)> OneCharacter(char* out) {
  // The returned text is the complaint, and an empty one accepts the value. out is captured as a
  // pointer, so its target must outlive the parsing. The size is in bytes: a letter that takes two
  // bytes in UTF-8 is refused.
  return [out](const std::string& value) -> std::string {
    if (value.size() != 1) return "is not one character";
    *out = value[0];
    return "";
  };
}

// Options are bound to local variables first, args.Parse fills them, and only then are the
// direction words turned into the request. The engine call is qualified because this function has
// the same name.
int Reorder(int argc, char** argv) {
  ToolArgs::CParser args(std::string(kProgram) + " reorder",
                         "Converts TEXT (UTF-8) to the charset of a markup letter, reorders it for display and "
                         "prints the visual text and the input offset of each output byte.");
  rtlshow::SReorderRequest request;
  // These words decide the defaults of the command: they overwrite request.base and
  // request.display after parsing, so changing the defaults in SReorderRequest alone would have no
  // effect here.
  std::string base = "rtl";
  std::string display = "ltr";
  args.Custom("charset", 'c', "LETTER", OneCharacter(&request.charsetLetter),
              "the charset by its markup letter: L Hebrew (1255), M Arabic (1256)", "L");
  args.Choice("base", 'b', {"rtl", "ltr"}, &base, "the text's base direction");
  args.Choice("display", 'd', {"rtl", "ltr"}, &display, "the direction of the display");
  args.Flag("markup", 'm', &request.markup, "treat tags and entities as markup");
  args.Flag("term", 't', &request.term, "reorder as a glossary term (slashes, $tokens$); not with --markup");
  args.Positional("TEXT", &request.utf8, "the text, UTF-8");
  // A status means the command ends here with that exit code. The 2 skips the program name and the
  // command word.
  if (const auto status = args.Parse(argc, argv, 2)) return *status;
  // rtlshow::Reorder tests term first and would silently ignore markup.
  if (request.markup && request.term) return args.UsageError("--markup and --term cannot go together");
  request.base = Direction(base);
  request.display = Direction(display);
  return Print(rtlshow::Reorder(request));
}

int Bidi(int argc, char** argv) {
  ToolArgs::CParser args(std::string(kProgram) + " bidi",
                         "Prints TEXT (UTF-8) in visual order by the bidirectional algorithm and the logical "
                         "index of each shown character.");
  std::string direction = "auto";
  std::string text;
  args.Choice("dir", 'd', {"rtl", "ltr", "auto"}, &direction,
              "the paragraph direction; auto takes that of its first strong character");
  args.Positional("TEXT", &text, "the paragraph, UTF-8");
  if (const auto status = args.Parse(argc, argv, 2)) return *status;
  // The library takes a number: rtl is 1, ltr is 0, and auto becomes -1, which asks for detection.
  return Print(rtlshow::Bidi(text, direction == "rtl" ? 1 : direction == "ltr" ? 0 : -1));
}

// Collects the position, the options and the free arguments, then builds the request from them.
// The range of the count and the position's place in the text are left for rtlshow::Parse to
// judge.
int Parse(int argc, char** argv) {
  ToolArgs::CParser args(std::string(kProgram) + " parse",
                         "Prints the ranges of TEXT (UTF-8) that the patterns find around byte BYTE; without "
                         "patterns, the delimited segment.");
  rtlshow::SParseRequest request;
  // Needed because 0 is both the default position and a valid offset, so the value alone can't
  // tell whether --pos was given.
  bool havePosition = false;
  // A 64-bit copy because the Integer option writes through an int64_t pointer; it starts from the
  // request's default of 4.
  int64_t count = request.count;
  std::vector<std::string> rest;
  args.Custom(
      "pos", 'p', "BYTE",
      [&](const std::string& value) -> std::string {
        char* end = nullptr;
        const long parsed = std::strtol(value.c_str(), &end, 10);
        // The test for an empty value is needed: strtol stops at once on "", where *end is already
        // 0. "12x" stops at the x and is refused. The limits make the cast to int lossless and
        // also catch the extreme value strtol gives on overflow.
        if (value.empty() || *end != 0 || parsed < -1000000 || parsed > 1000000)
          return "is not a byte offset (-1000000..1000000)";
        request.position = static_cast<int>(parsed);
        havePosition = true;
        return "";
      },
      "the byte offset in TEXT to parse around (required)");
  args.Custom("insert", 'i', "CHAR", OneCharacter(&request.insert), "a character inserted at BYTE first",
              "none");
  args.Text("delims", 0, "default|SET", &request.delimiters,
            "the delimiters: default for the default set, else the characters of SET", "none");
  // Wider than the 1 to 64 that rtlshow::Parse accepts, so a count such as 100 gets its error from
  // there. The limits still fit the cast to int below.
  args.Integer("count", 'n', "N", &count, -1000000, 1000000, "how many ranges to find");
  args.Rest("TEXT [PATTERN...]", &rest, 1, "the text, then the patterns to find");
  if (const auto status = args.Parse(argc, argv, 2)) return *status;
  if (!havePosition) return args.UsageError("missing --pos");
  request.count = static_cast<int>(count);
  // The first free argument is the text and the others are patterns: "abc def" "[a-z]+" gives one
  // pattern. The minimum of 1 passed to Rest is what makes rest[0] valid; with the text alone the
  // pattern list stays empty.
  request.utf8 = rest[0];
  request.patterns.assign(rest.begin() + 1, rest.end());
  return Print(rtlshow::Parse(request));
}

}  // namespace

// argc is tested before argv[1] is read. A missing or unknown command word, and options given
// before one, fall through to CommandLevel.
int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "reorder") == 0) return Reorder(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "bidi") == 0) return Bidi(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "parse") == 0) return Parse(argc, argv);
  return ToolArgs::CommandLevel(argc, argv, kProgram,
                                "Shows how the engine reorders right-to-left text and parses a line.",
                                "reorder, bidi or parse", kCommands);
}
