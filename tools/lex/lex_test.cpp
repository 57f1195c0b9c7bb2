#include "tools/lex/lex.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

struct SRun {
  int status;
  std::string out;
  std::string err;
};

SRun Lex(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = RunLex(args, out, err);
  return {status, out.str(), err.str()};
}

TEST(LexTool, PrintsWhatEachModeFinds) {
  struct SCase {
    std::vector<std::string> args;
    std::vector<std::string> lines;  // each must appear in the output
  };
  const SCase cases[] = {
      {{"--lang", "0", "--click", "6", "Ask John's sister"},
       {"word: John's\n", "word click: 2\n", "neighbours: 2 11\n", "selection: 4 9\n",
        "  John\torigins 0\tfrom 4\tto 7\tmask 0x21\n", "  John's\torigins -999\tfrom 4\tto 9\tmask 0x0\n"}},
      {{"--lang", "0", "--click", "2", "--small", "e-mail"}, {"word: e-mail\n"}},
      {{"--lang", "en", "--click", "6", "Ask John's sister"}, {"word: John's\n", "selection: 4 9\n"}},
      {{"-l", "English", "-c", "2", "--small", "e-mail"}, {"word: e-mail\n"}},
      {{"--lang", "0", "--click", "0", "--whole", "  two words "}, {"word: two words\n", "word click: -3\n"}},
      {{"--composite", "x\xEF\xAC\x81y", "--click", "2"}, {"base: xFIy\n", "map: 0 1 3 4\n", "base click: 3\n", "back: 2\n"}},
      {{"--detect", "слово"}, {"languages: 4\n", "  7\tRussian\n"}},
      {{"--detect", "the house is here", "--common-words", "../../engine/linguistics/morphology/data/common_words.txt"},
       {"languages: 1\n", "  0\tEnglish\n"}},
  };
  for (const SCase& c : cases) {
    const SRun run = Lex(c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    for (const std::string& line : c.lines) {
      EXPECT_NE(run.out.find(line), std::string::npos) << line << " in\n" << run.out;
    }
  }
}

TEST(LexTool, RefusesBadArgumentsAndReportsNoMatch) {
  EXPECT_EQ(Lex({}).status, 2);
  EXPECT_EQ(Lex({"--lang", "x", "--click", "0", "a"}).status, 2);
  EXPECT_EQ(Lex({"--lang", "0", "a"}).status, 2);
  EXPECT_EQ(Lex({"--lang", "0", "--detect", "a", "--click", "0"}).status, 2);
  EXPECT_EQ(Lex({"--lang", "0", "--click", "0", "\xFF"}).status, 1);
  EXPECT_EQ(Lex({"--detect", "a", "--common-words", "/nonexistent"}).status, 1);
  EXPECT_EQ(Lex({"--lang", "0", "--click", "0", "--expressions", "/nonexistent", "a"}).status, 1);
  EXPECT_EQ(Lex({"--lang", "klingon", "--click", "0", "a"}).status, 2);
  EXPECT_EQ(Lex({"--lang", "69", "--click", "0", "a"}).status, 2);
  EXPECT_EQ(Lex({"--bogus"}).status, 2);
  EXPECT_EQ(Lex({"--help"}).status, 0);
  // A folder is named with its cause, never read as an empty list.
  const SRun folder = Lex({"--lang", "0", "--click", "0", "--expressions", testing::TempDir(), "a"});
  EXPECT_EQ(folder.status, 1);
  EXPECT_NE(folder.err.find("Is a directory"), std::string::npos) << folder.err;
  const SRun words = Lex({"--detect", "a", "--common-words", testing::TempDir()});
  EXPECT_EQ(words.status, 1);
  EXPECT_NE(words.err.find("Is a directory"), std::string::npos) << words.err;

  const std::string file = testing::TempDir() + "lex_expressions_" + std::to_string(getpid()) + ".txt";
  std::ofstream(file) << "[0-9]+\n[a-z]+\n";
  const SRun digits = Lex({"--lang", "0", "--click", "5", "--expressions", file, "abc 123"});
  EXPECT_NE(digits.out.find("word: 123\n"), std::string::npos) << digits.out;
  const SRun none = Lex({"--lang", "0", "--click", "1", "--expressions", file, "ABC"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "result: 0x40BB006A\n");
  std::remove(file.c_str());
}

}  // namespace
