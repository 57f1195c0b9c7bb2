/*
 * Turns argv into values in the caller's variables, and gives the tools common failure messages
 * and whole-file reading and writing. The declaring methods append records that point at the
 * caller's variables; Parse walks argv, finds the record of each option, stores through SetValue,
 * and hands the remaining words to the positionals in the order of declaration. Help is built from
 * the same records, with the default texts taken at declaration, so a variable must hold its
 * default before it is declared and must outlive Parse. Records remember that an option was seen,
 * so a parser serves one command line.
 */
#include "tools/common/args.h"

#include "platform/files/atomic_file.h"
#include "platform/files/file_environment.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ToolArgs {

const char* ProjectVersion() { return TVO_PROJECT_VERSION; }

namespace {

// The whole text has to be a base-10 number: for "5x" the scan stops at the x and the call fails.
// value is written only on success.
bool ParseWhole(const std::string& text, int64_t& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtoll reports overflow through errno but never clears it, so an error left by an earlier
  // call would make a good number fail.
  errno = 0;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  value = parsed;
  return true;
}

// strtod accepts "nan" and "inf", so isfinite has to refuse them; a NaN would also slip through
// the range test in SetValue, where both comparisons with it are false.
bool ParseDecimal(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double parsed = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

// %g gives up to six significant digits without trailing zeros: 0.5 stays "0.5", and 1234567
// becomes "1.23457e+06". The result is only shown, never parsed back.
std::string FormatDecimal(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// Wraps text to width columns, every line after the first indented by indent.
std::string Wrap(const std::string& text, size_t indent, size_t first, size_t width = 79) {
  // first is the column the caller has already reached: a help text that follows a 24-column head
  // passes 24, so its first line breaks at the same width as the others.
  std::string out;
  size_t column = first;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\n') {
      out += '\n';
      out.append(indent, ' ');
      column = indent;
      ++i;
      continue;
    }
    size_t end = text.find_first_of(" \n", i);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(i, end - i);
    // The 1 is the blank before the word. At column 74 with width 79, a four-letter word ends at
    // 79 and stays, and a five-letter word would reach 80 and moves down. A word too long for any
    // line is not broken; at the start of a line it simply runs over.
    if (column > indent && column + 1 + word.size() > width) {
      out += '\n';
      out.append(indent, ' ');
      column = indent;
    } else if (column > indent && !out.empty() && out.back() != '\n' && out.back() != ' ') {
      // Looking at the last character makes a run of blanks come out as one: the empty word
      // between two blanks adds the separator, and the next word finds it there.
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    // One blank is consumed, because the separator is added above when it is needed. A line break
    // is left in place for the branch at the top of the loop.
    i = end < text.size() && text[end] == ' ' ? end + 1 : end;
  }
  return out;
}

}  // namespace

CParser::CParser(std::string program, std::string summary)
    : m_program(std::move(program)), m_summary(std::move(summary)) {}

// Fills in what all kinds share; the declaring method then adds the target pointer and the limits
// of its own kind.
CParser::SOption CParser::MakeOption(EKind kind, const std::string& name, char shortName, const std::string& valueName,
                                     const std::string& help, const std::string& defaultText) {
  SOption o;
  o.kind = kind;
  o.name = name;
  o.shortName = shortName;
  o.valueName = valueName;
  o.help = help;
  o.defaultText = defaultText;
  return o;
}

void CParser::Add(SOption option) { m_options.push_back(std::move(option)); }

void CParser::Flag(const std::string& name, char shortName, bool* out, const std::string& help) {
  SOption o = MakeOption(EKind::flag, name, shortName, "", help, "");
  o.flag = out;
  Add(std::move(o));
}

void CParser::Text(const std::string& name, char shortName, const std::string& valueName, std::string* out,
                   const std::string& help, const std::string& defaultText) {
  // A defaultText that is not empty changes only what the help shows, never *out.
  SOption o = MakeOption(EKind::text, name, shortName, valueName, help, defaultText.empty() ? *out : defaultText);
  o.text = out;
  Add(std::move(o));
}

// The limits apply to values from the command line; the default in *out is not checked against
// them.
void CParser::Integer(const std::string& name, char shortName, const std::string& valueName, int64_t* out,
                      int64_t min, int64_t max, const std::string& help) {
  SOption o = MakeOption(EKind::integer, name, shortName, valueName, help, std::to_string(*out));
  o.integer = out;
  o.intMin = min;
  o.intMax = max;
  Add(std::move(o));
}

void CParser::Decimal(const std::string& name, char shortName, const std::string& valueName, double* out,
                      double min, double max, const std::string& help) {
  SOption o = MakeOption(EKind::decimal, name, shortName, valueName, help, FormatDecimal(*out));
  o.decimal = out;
  o.decMin = min;
  o.decMax = max;
  Add(std::move(o));
}

void CParser::Choice(const std::string& name, char shortName, const std::vector<std::string>& choices,
                     std::string* out, const std::string& help) {
  std::string valueName;
  // The joined list, such as "fast|slow", serves twice: as the value name in the help and in the
  // message that refuses another word.
  for (const auto& c : choices) valueName += (valueName.empty() ? "" : "|") + c;
  SOption o = MakeOption(EKind::choice, name, shortName, valueName, help, *out);
  o.text = out;
  o.choices = choices;
  Add(std::move(o));
}

// Parse prints the text returned by set after the option and its value, as in "--name value:
// text", so it should read as the end of such a line.
void CParser::Custom(const std::string& name, char shortName, const std::string& valueName,
                     std::function<std::string(const std::string&)> set, const std::string& help,
                     const std::string& defaultText, bool repeatable) {
  SOption o = MakeOption(EKind::custom, name, shortName, valueName, help, defaultText);
  o.custom = std::move(set);
  o.repeatable = repeatable;
  Add(std::move(o));
}

void CParser::Positional(const std::string& name, std::string* out, const std::string& help) {
  // One of out and rest is set and the other is null; Parse and Help tell the two sorts of
  // positional apart by rest.
  m_positionals.push_back({name, help, out, nullptr, false, 0});
}

void CParser::OptionalPositional(const std::string& name, std::string* out, const std::string& help) {
  m_positionals.push_back({name, help, out, nullptr, true, 0});
}

void CParser::Rest(const std::string& name, std::vector<std::string>* out, size_t minCount,
                   const std::string& help) {
  m_positionals.push_back({name, help, nullptr, out, minCount == 0, minCount});
}

void CParser::Epilog(const std::string& text) { m_epilog = text; }

// The pointer leads into m_options, so it holds only until another option is declared, which may
// move the vector's elements.
CParser::SOption* CParser::Find(const std::string& name) {
  for (auto& o : m_options)
    if (o.name == name) return &o;
  return nullptr;
}

// A shortName of 0 means that the option has no short form, so 0 must not match the first such
// option.
CParser::SOption* CParser::FindShort(char shortName) {
  for (auto& o : m_options)
    if (shortName != 0 && o.shortName == shortName) return &o;
  return nullptr;
}

// Returns "" on success, or the end of a message that Parse completes: "--count 0: is outside
// 1..100". The built-in kinds write to the target only after the value has passed, and both limits
// are allowed values.
std::string CParser::SetValue(SOption& o, const std::string& value) {
  switch (o.kind) {
    case EKind::flag:
      *o.flag = true;
      return "";
    case EKind::text:
      *o.text = value;
      return "";
    case EKind::integer: {
      int64_t v = 0;
      if (!ParseWhole(value, v)) return "is not a whole number";
      if (v < o.intMin || v > o.intMax)
        return "is outside " + std::to_string(o.intMin) + ".." + std::to_string(o.intMax);
      *o.integer = v;
      return "";
    }
    case EKind::decimal: {
      double v = 0;
      if (!ParseDecimal(value, v)) return "is not a number";
      if (v < o.decMin || v > o.decMax) return "is outside " + FormatDecimal(o.decMin) + ".." + FormatDecimal(o.decMax);
      *o.decimal = v;
      return "";
    }
    case EKind::choice:
      for (const auto& c : o.choices)
        if (c == value) {
          *o.text = value;
          return "";
        }
      return "is not one of " + o.valueName;
    case EKind::custom:
      // The caller's function both checks and stores the value; no target pointer is involved
      // here.
      return o.custom(value);
  }
  return "";
}

int CParser::UsageError(const std::string& message) const {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", m_program.c_str(), message.c_str(),
               m_program.c_str());
  return kExitUsage;
}

// Options are stored as they are met, positionals only after the whole line has been read. After a
// usage error, variables of options given before the mistake may therefore already be changed.
std::optional<int> CParser::Parse(int argc, char** argv, int first) {
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
    // With "-" and the empty word taken out here, an argument that goes on has at least two
    // characters, which arg[1] below relies on. A negative number as a positional needs "--"
    // before it, since "-5" is read as a short option.
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name;
    std::string value;
    bool hasValue = false;
    SOption* option = nullptr;
    if (arg.rfind("--", 0) == 0) {
      name = arg.substr(2);
      // Only the first "=" splits, so "--output=a=b" gives the value "a=b". hasValue tells
      // "--output=", an empty value, from "--output", which takes the next argument.
      const size_t eq = name.find('=');
      if (eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
        hasValue = true;
      }
      option = Find(name);
      // The lookup comes first, so a tool that declares its own "help" or "version" option
      // replaces the built-in one.
      if (!option && name == "help") {
        std::fputs(Help().c_str(), stdout);
        return kExitOk;
      }
      if (!option && name == "version") {
        std::printf("%s %s\n", m_program.c_str(), ProjectVersion());
        return kExitOk;
      }
      name = "--" + name;
    } else {
      name = arg.substr(0, 2);
      option = FindShort(arg[1]);
      if (!option && arg == "-h") {
        std::fputs(Help().c_str(), stdout);
        return kExitOk;
      }
      // Whatever follows the letter is its value: "-ox.txt" gives "x.txt". Short flags can't be
      // bundled, as "-qv" is refused as -q with a value.
      if (arg.size() > 2) {
        value = arg.substr(2);
        hasValue = true;
      }
    }
    if (!option) return UsageError("unknown option " + name);
    if (option->kind == EKind::flag) {
      if (hasValue) return UsageError("option " + name + " takes no value");
    } else if (!hasValue) {
      if (i + 1 >= argc) return UsageError("option " + name + " needs a value (" + option->valueName + ")");
      // The next argument is taken whatever it looks like, so "-n -5" passes "-5" on to the range
      // check instead of reading it as an option.
      value = argv[++i];
    }
    // A repeated flag is let through, since setting true twice changes nothing.
    if (option->seen && !option->repeatable && option->kind != EKind::flag)
      return UsageError("option " + name + " is given twice");
    option->seen = true;
    const std::string problem = SetValue(*option, value);
    if (!problem.empty()) return UsageError(name + " " + value + ": " + problem);
  }
  size_t next = 0;
  for (const auto& p : m_positionals) {
    if (p.rest) {
      // next never passes positional.size(), so the unsigned subtraction can't wrap.
      if (positional.size() - next < p.minCount) return UsageError("missing " + p.name);
      // This takes everything to the end and leaves the loop, so a positional declared after Rest
      // would never be filled.
      p.rest->assign(positional.begin() + static_cast<std::ptrdiff_t>(next), positional.end());
      next = positional.size();
      break;
    }
    if (next >= positional.size()) {
      if (!p.optional) return UsageError("missing " + p.name);
      // An optional positional that is not given leaves the caller's variable as it was.
      continue;
    }
    *p.out = positional[next++];
  }
  if (next < positional.size()) return UsageError("unexpected argument '" + positional[next] + "'");
  return std::nullopt;
}

std::string CParser::Help() const {
  std::string usage = "usage: " + m_program;
  if (!m_options.empty()) usage += " [options]";
  for (const auto& p : m_positionals) {
    std::string shown = p.rest ? p.name + "..." : p.name;
    usage += " " + (p.optional ? "[" + shown + "]" : shown);
  }
  std::string out = usage + "\n" + Wrap(m_summary, 0, 0) + "\n";
  if (!m_positionals.empty()) {
    out += "\narguments:\n";
    for (const auto& p : m_positionals) {
      std::string head = "  " + p.name;
      // A head of 24 characters or more would leave no gap before the help, so the help then
      // starts on the next line, at the same column.
      if (head.size() < 24) head.resize(24, ' ');
      else head += "\n" + std::string(24, ' ');
      out += head + Wrap(p.help, 24, 24) + "\n";
    }
  }
  out += "\noptions:\n";
  auto line = [&out](const std::string& head, const std::string& help) {
    std::string shown = head;
    if (shown.size() < 24) shown.resize(24, ' ');
    else shown += "\n" + std::string(24, ' ');
    out += shown + Wrap(help, 24, 24) + "\n";
  };
  for (const auto& o : m_options) {
    std::string head = "  ";
    // The four blanks are as wide as "-x, ", which keeps the long names in one column.
    head += o.shortName ? std::string("-") + o.shortName + ", " : "    ";
    head += "--" + o.name;
    if (o.kind != EKind::flag) head += " " + o.valueName;
    std::string help = o.help;
    if (o.kind != EKind::flag && !o.defaultText.empty()) help += " (default: " + o.defaultText + ")";
    line(head, help);
  }
  line("  -h, --help", "print this help and exit");
  line("      --version", "print the version and exit");
  // The epilog is not wrapped: its line breaks are the caller's, and only a missing last one is
  // added.
  if (!m_epilog.empty()) out += "\n" + m_epilog + (m_epilog.back() == '\n' ? "" : "\n");
  return out;
}

int CommandLevel(int argc, char** argv, const std::string& program, const std::string& summary,
                 const std::string& commandNames, const std::string& commands) {
  CParser args(program, summary);
  std::string word;
  std::vector<std::string> rest;
  args.Positional("COMMAND", &word, commandNames);
  // Declared for the usage line alone; Parse below sees at most one word, so rest stays empty.
  args.Rest("ARGUMENTS", &rest, 0, "the command's own arguments");
  args.Epilog(commands);
  // Only the command word is this parser's; what follows is the command's.
  if (const auto status = args.Parse(argc > 2 ? 2 : argc, argv)) return *status;
  return args.UsageError("unknown command '" + word + "'");
}

int Fail(const std::string& program, const std::string& what, int error) {
  std::fprintf(stderr, "%s: %s: %s\n", program.c_str(), what.c_str(), std::strerror(error));
  return kExitFailure;
}

int Fail(const std::string& program, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", program.c_str(), message.c_str());
  return kExitFailure;
}

// bytes is emptied first and filled as the data arrives, so after a failed read it can hold part
// of the input; it is complete only when the result is true.
bool ReadInput(const std::string& path, std::string& bytes, std::string& error) {
  bytes.clear();
  if (path == "-") {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n < 0) {
        // A signal interrupted the call before any data came, so the read is tried again.
        if (errno == EINTR) continue;
        error = std::string("standard input: ") + std::strerror(errno);
        return false;
      }
      if (n == 0) return true;
      bytes.append(buffer, static_cast<size_t>(n));
    }
  }
  IFileEnvironment& env = FileEnvironment();
  SFileInfo info;
  // Stat returns the error number itself, while the failures of Open and Read below are taken from
  // errno.
  if (const int e = env.Stat(path, info)) {
    error = path + ": " + std::strerror(e);
    return false;
  }
  if (info.isFolder) {
    error = path + ": " + std::strerror(EISDIR);
    return false;
  }
  std::unique_ptr<IFile> file = env.Open(path, "rb", 0);
  if (!file) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  char buffer[65536];
  for (;;) {
    const int64_t n = file->Read(buffer, sizeof buffer);
    if (n < 0) {
      error = path + ": " + std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  file->Close();
  return true;
}

namespace {

// write may take fewer bytes than it is offered, as pipes often do, so the loop goes on from done
// until everything is out.
bool WriteAll(int fd, const std::string& bytes, const std::string& name, std::string& error) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = name + ": " + std::strerror(errno);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool WriteOutput(const std::string& path, const std::string& bytes, std::string& error) {
  if (path == "-") return WriteAll(STDOUT_FILENO, bytes, "standard output", error);
  // A device or a pipe (/dev/null, a FIFO, /dev/stdout) is written into:
  // renaming a file over it would put a regular file in its place.
  struct stat info {};
  // stat follows symbolic links, so a link to a device is written into as well. A missing path or
  // a folder goes on to ReplaceFileAtomically.
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    // O_CREAT is not needed because the path was just found to exist. Opening a FIFO this way
    // waits until some process has it open for reading.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      error = path + ": " + std::strerror(errno);
      return false;
    }
    const bool written = WriteAll(fd, bytes, path, error);
    // The descriptor is closed in either case, but a close error is reported only after a good
    // write, so that it doesn't replace the first cause.
    if (::close(fd) != 0 && written) {
      error = path + ": " + std::strerror(errno);
      return false;
    }
    return written;
  }
  std::string text;
  if (!ReplaceFileAtomically(path, bytes.data(), bytes.size(), &text)) {
    error = text.empty() ? path + ": cannot write" : text;
    return false;
  }
  return true;
}

}  // namespace ToolArgs
