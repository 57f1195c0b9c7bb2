#pragma once

// The command line of every tvo- tool: options declared once with their
// help text and default, then parsed. --help prints the usage on standard
// output and --version the tool's version; both end the run with status 0.
// A mistake (an unknown option, a missing or malformed value, too few or too
// many arguments) prints one line naming it and a pointer to --help on
// standard error, and ends the run with kExitUsage.
//
//   ToolArgs::CParser args("tvo-example", "Does one thing to FILE.");
//   bool quiet = false;
//   int64_t count = 10;
//   std::string file;
//   args.Flag("quiet", 'q', &quiet, "print nothing but errors");
//   args.Integer("count", 'n', "N", &count, 1, 1000, "how many to do");
//   args.Positional("FILE", &file, "the input; - reads standard input");
//   if (const auto status = args.Parse(argc, argv)) return *status;
//
// Tools with commands (tvo-w2u build|find) parse the command word as the
// first positional argument, then hand the rest to the command's own parser
// with Parse(argc, argv, first).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ToolArgs {

// Exit statuses shared by the tools (tools/common/README.md).
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;   // the work failed: a file, the system, bad data
constexpr int kExitUsage = 2;     // the command line was wrong
constexpr int kExitNotFound = 3;  // a lookup or search ran and found nothing

// The version every tool prints for --version: the project's version as the
// build knows it.
const char* ProjectVersion();

class CParser {
public:
  // summary: what the tool does, one or two sentences, printed under the
  // usage line.
  CParser(std::string program, std::string summary);

  // An option without a value; sets *out to true when given.
  void Flag(const std::string& name, char shortName, bool* out, const std::string& help);
  // An option with a text value. *out holds the default on entry; the help
  // shows it unless it is empty or defaultText says otherwise.
  void Text(const std::string& name, char shortName, const std::string& valueName, std::string* out,
            const std::string& help, const std::string& defaultText = "");
  // A whole number in [min, max]; the default is *out.
  void Integer(const std::string& name, char shortName, const std::string& valueName, int64_t* out,
               int64_t min, int64_t max, const std::string& help);
  // A decimal number in [min, max]; the default is *out.
  void Decimal(const std::string& name, char shortName, const std::string& valueName, double* out,
               double min, double max, const std::string& help);
  // One of a list of words; *out holds the default word on entry.
  void Choice(const std::string& name, char shortName, const std::vector<std::string>& choices,
              std::string* out, const std::string& help);
  // An option handled by the caller: set returns an error text, or "" when
  // the value is good. Repeatable when repeatable is true.
  void Custom(const std::string& name, char shortName, const std::string& valueName,
              std::function<std::string(const std::string&)> set, const std::string& help,
              const std::string& defaultText = "", bool repeatable = false);

  // Positional arguments, in order. Required ones come before optional ones;
  // Rest takes every argument left (at least minCount).
  void Positional(const std::string& name, std::string* out, const std::string& help);
  void OptionalPositional(const std::string& name, std::string* out, const std::string& help);
  void Rest(const std::string& name, std::vector<std::string>* out, size_t minCount,
            const std::string& help);

  // Text printed after the options: commands, exit statuses, examples.
  void Epilog(const std::string& text);

  // Parses argv[first..argc). Returns an exit status when the run is over
  // (--help, --version, or a mistake already reported), nothing when the
  // tool should go on. "--" ends the options; "-" alone is a positional
  // argument (standard input or output).
  std::optional<int> Parse(int argc, char** argv, int first = 1);

  // The usage text --help prints.
  std::string Help() const;

  // Reports a command-line mistake found after parsing (two options that
  // cannot go together): "program: message" and the --help pointer on
  // standard error; returns kExitUsage.
  int UsageError(const std::string& message) const;

private:
  enum class EKind { flag, text, integer, decimal, choice, custom };
  struct SOption {
    EKind kind = EKind::flag;
    std::string name;
    char shortName = 0;
    std::string valueName;
    std::string help;
    std::string defaultText;
    bool repeatable = false;
    bool seen = false;
    bool* flag = nullptr;
    std::string* text = nullptr;
    int64_t* integer = nullptr;
    int64_t intMin = 0, intMax = 0;
    double* decimal = nullptr;
    double decMin = 0, decMax = 0;
    std::vector<std::string> choices;
    std::function<std::string(const std::string&)> custom;
  };
  struct SPositional {
    std::string name;
    std::string help;
    std::string* out = nullptr;
    std::vector<std::string>* rest = nullptr;
    bool optional = false;
    size_t minCount = 0;
  };

  SOption* Find(const std::string& name);
  SOption* FindShort(char shortName);
  std::string SetValue(SOption& option, const std::string& value);
  static SOption MakeOption(EKind kind, const std::string& name, char shortName, const std::string& valueName,
                            const std::string& help, const std::string& defaultText);
  void Add(SOption option);

  std::string m_program;
  std::string m_summary;
  std::string m_epilog;
  std::vector<SOption> m_options;
  std::vector<SPositional> m_positionals;
};

// The top level of a tool with commands, for a command line that named no
// command the tool has: --help and --version as usual, a missing or unknown
// command a usage error. commandNames goes in the usage ("build or list"),
// commands (each command with its arguments) after the options.
int CommandLevel(int argc, char** argv, const std::string& program, const std::string& summary,
                 const std::string& commandNames, const std::string& commands);

// "program: what: cause" on standard error, where cause is strerror(error);
// returns kExitFailure. For a failure tied to a file: Fail("tvo-x", path, errno).
int Fail(const std::string& program, const std::string& what, int error);
// "program: message" on standard error; returns kExitFailure.
int Fail(const std::string& program, const std::string& message);

// Reads a whole input file through the file environment; "-" reads
// standard input. A folder, a missing or unreadable file fail with the
// path and the cause in error ("x.txt: No such file or directory").
bool ReadInput(const std::string& path, std::string& bytes, std::string& error);

// Writes bytes to path atomically (a temporary file beside it, synced, then
// renamed over it); "-" writes standard output, and a device or a pipe
// (/dev/null, a FIFO) is written into, never replaced. Fails with the path
// and the cause in error.
bool WriteOutput(const std::string& path, const std::string& bytes, std::string& error);

}  // namespace ToolArgs
