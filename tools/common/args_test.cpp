/*
 * Checks the command-line parser and the file helpers by what a tool would see: the returned
 * status, the variables written and the captured output. The option tests bind a new parser to a
 * new SParsed with MakeParser and feed it through ParseWords, because both the variables and the
 * parser's record of seen options last beyond one run. The file tests work on real paths and a
 * real FIFO, so they need a POSIX system.
 */
#include "tools/common/args.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Runs a parser over words as if they were argv[1..].
std::optional<int> ParseWords(ToolArgs::CParser& parser, std::vector<std::string> words) {
  // The pointers lead into program and the by-value copy words, which both live until Parse
  // returns. No null pointer ends the list, as Parse goes by the count alone.
  std::vector<char*> argv;
  std::string program = "tvo-test";
  argv.push_back(program.data());
  for (auto& w : words) argv.push_back(w.data());
  return parser.Parse(static_cast<int>(argv.size()), argv.data());
}

// The initial values are the defaults that the help test looks for, such as "(default: 10)", so
// the two must change together.
struct SParsed {
  bool quiet = false;
  int64_t count = 10;
  double noise = 0.5;
  std::string mode = "fast";
  std::string out = "a.out";
  std::string file;
  std::string extra;
};

// The parser keeps pointers into p, not into itself: it can be returned by value, but p has to
// stay in place as long as the parser is used.
ToolArgs::CParser MakeParser(SParsed& p) {
  ToolArgs::CParser parser("tvo-test", "Tests the parser.");
  parser.Flag("quiet", 'q', &p.quiet, "say nothing");
  parser.Integer("count", 'n', "N", &p.count, 1, 100, "how many");
  parser.Decimal("noise", 0, "SIGMA", &p.noise, 0, 1, "how much noise");
  parser.Choice("mode", 0, {"fast", "slow"}, &p.mode, "how to go");
  parser.Text("output", 'o', "FILE", &p.out, "where to write");
  parser.Positional("FILE", &p.file, "the input");
  parser.OptionalPositional("EXTRA", &p.extra, "more");
  return parser;
}

TEST(ToolArgs, ParsesEveryKindOfOptionInEveryForm) {
  SParsed p;
  auto parser = MakeParser(p);
  // Covers a flag, a value after "=", one in the next argument and one attached to its letter; the
  // lone "-" must arrive as a positional.
  EXPECT_EQ(ParseWords(parser, {"-q", "--count=7", "--noise", "0.25", "--mode", "slow", "-ox.txt", "in", "-"}),
            std::nullopt);
  EXPECT_TRUE(p.quiet);
  EXPECT_EQ(p.count, 7);
  EXPECT_DOUBLE_EQ(p.noise, 0.25);
  EXPECT_EQ(p.mode, "slow");
  EXPECT_EQ(p.out, "x.txt");
  EXPECT_EQ(p.file, "in");
  EXPECT_EQ(p.extra, "-");
}

TEST(ToolArgs, RefusesMistakesWithTheUsageStatus) {
  // Every line except the empty one supplies FILE, so the status comes from the marked mistake and
  // not from a missing argument.
  const std::vector<std::vector<std::string>> cases = {
      {},                               // the required argument is missing
      {"a", "b", "c"},                  // one too many
      {"--bogus", "a"},                 // unknown option
      {"-n", "0", "a"},                 // below the range
      {"-n", "5x", "a"},                // not a number
      {"--noise", "nan", "a"},          // not finite
      {"--mode", "medium", "a"},        // not a choice
      {"a", "--count"},                 // value missing at the end
      {"--quiet=yes", "a"},             // a flag with a value
      {"-o", "x", "-o", "y", "a"},      // given twice
  };
  for (const auto& words : cases) {
    SParsed p;
    auto parser = MakeParser(p);
    testing::internal::CaptureStderr();
    const auto status = ParseWords(parser, words);
    // Fetching the text also ends the capture. GoogleTest allows one capture of a stream at a
    // time, so this has to happen before the next round starts another.
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, ToolArgs::kExitUsage) << testing::PrintToString(words);
    EXPECT_NE(err.find("tvo-test: "), std::string::npos) << err;
    EXPECT_NE(err.find("--help"), std::string::npos) << err;
  }
}

TEST(ToolArgs, HelpAndVersionGoToStandardOutputWithSuccess) {
  SParsed p;
  auto parser = MakeParser(p);
  testing::internal::CaptureStdout();
  EXPECT_EQ(ParseWords(parser, {"--help"}), ToolArgs::kExitOk);
  const std::string help = testing::internal::GetCapturedStdout();
  // rfind with position 0 can match only at the start, so this tests that the help begins with the
  // usage line.
  EXPECT_EQ(help.rfind("usage: tvo-test [options] FILE [EXTRA]\n", 0), 0u) << help;
  for (const char* shown : {"--count N", "(default: 10)", "(default: 0.5)", "--mode fast|slow", "(default: fast)",
                            "(default: a.out)", "--version"})
    EXPECT_NE(help.find(shown), std::string::npos) << shown << "\n" << help;

  SParsed q;
  auto second = MakeParser(q);
  testing::internal::CaptureStdout();
  EXPECT_EQ(ParseWords(second, {"--version"}), ToolArgs::kExitOk);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("tvo-test ") + ToolArgs::ProjectVersion() + "\n");
}

TEST(ToolArgs, DoubleDashEndsTheOptions) {
  SParsed p;
  auto parser = MakeParser(p);
  EXPECT_EQ(ParseWords(parser, {"--", "-q"}), std::nullopt);
  EXPECT_FALSE(p.quiet);
  EXPECT_EQ(p.file, "-q");
}

TEST(ToolArgs, RestTakesWhatIsLeftAndCountsIt) {
  std::vector<std::string> files;
  ToolArgs::CParser parser("tvo-test", "x");
  parser.Rest("FILE", &files, 2, "inputs");
  testing::internal::CaptureStderr();
  EXPECT_EQ(ParseWords(parser, {"one"}), ToolArgs::kExitUsage);
  // Called to end the capture; the text itself is not examined.
  testing::internal::GetCapturedStderr();
  ToolArgs::CParser again("tvo-test", "x");
  again.Rest("FILE", &files, 2, "inputs");
  // The failed attempt above returned before it assigned anything, so files holds only what this
  // parser puts there.
  EXPECT_EQ(ParseWords(again, {"one", "two", "three"}), std::nullopt);
  EXPECT_EQ(files, (std::vector<std::string>{"one", "two", "three"}));
}

TEST(ToolArgs, ReadInputNamesTheFileAndTheCause) {
  std::string bytes, error;
  EXPECT_FALSE(ToolArgs::ReadInput("/nonexistent/x.txt", bytes, error));
  // The cause is the wording of strerror, so the exact comparison depends on the system's messages
  // being in English.
  EXPECT_EQ(error, "/nonexistent/x.txt: No such file or directory");
  EXPECT_FALSE(ToolArgs::ReadInput("/", bytes, error));
  EXPECT_EQ(error, "/: Is a directory");
  EXPECT_FALSE(ToolArgs::WriteOutput("/nonexistent/out.txt", "x", error));
  EXPECT_NE(error.find("/nonexistent/out.txt"), std::string::npos) << error;
}

// A device or a pipe named as the output (/dev/null, a FIFO) is written
// into: replacing it with a regular file would break it for everyone.
TEST(ToolArgs, WriteOutputWritesIntoAPipeRatherThanReplacingIt) {
  // The process id keeps test runs going on at the same time from sharing a FIFO; a leftover of
  // the same name is removed before mkfifo, which fails on an existing path.
  const std::string fifo = testing::TempDir() + "tool_args_fifo_" + std::to_string(::getpid());
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reader has to be open first, or WriteOutput would wait in its own open for one. O_NONBLOCK
  // keeps this open from waiting for a writer in the same thread.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string error;
  EXPECT_TRUE(ToolArgs::WriteOutput(fifo, "through the pipe", error)) << error;
  char got[64] = {};
  // "through the pipe" is 16 bytes long. They stay in the pipe after the writer has closed it
  // because the reader is still open, and the zero-filled buffer ends the string for the next
  // check.
  EXPECT_EQ(::read(reader, got, sizeof got), 16);
  EXPECT_STREQ(got, "through the pipe");
  struct stat info {};
  // lstat looks at the path itself, so the check holds only if the FIFO is still there and nothing
  // was renamed over it.
  ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  ::close(reader);
  ::unlink(fifo.c_str());
}

}  // namespace
