/*
 * Runs RunLex inside the test process: each case passes an argument list, captures both streams as
 * strings and checks the exit status and parts of the text. The success tests are tables whose
 * expected lines are searched for as substrings, so the order of lines and additional output go
 * unchecked. The refusal test tells status 2, for a command line that is turned down, from status
 * 1, for input that cannot be used. The segmentation test first writes two glossary files to the
 * temporary folder, runs the tool against them and removes them at its end.
 */
#include "tools/lex/lex.h"
#include "tools/lookup/sample_description.h"

#include "engine/foundation/strings/code_page.h"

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

// Each call gets fresh streams, so a run's text never mixes with that of an earlier one.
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
  // Positions count characters from 0 and ranges include both ends. In "Ask John's sister" the
  // word runs from 4 to 9, so click 6 lies at 6 - 4 = 2 within it, and the neighbours 2 and 11 are
  // the k of "Ask" and the first s of "sister". In the composite case the ligature at 1 becomes
  // two letters, so the y moves from 2 to 3; the map's fourth number, 4, is the end of the base
  // form.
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
    // EXPECT rather than ASSERT lets the remaining lines and cases run after a mismatch, and the
    // whole output is shown with it.
    for (const std::string& line : c.lines) {
      EXPECT_NE(run.out.find(line), std::string::npos) << line << " in\n" << run.out;
    }
  }
}

TEST(LexTool, RefusesBadArgumentsAndReportsNoMatch) {
  EXPECT_EQ(Lex({}).status, 2);
  EXPECT_EQ(Lex({"--lang", "x", "--click", "0", "a"}).status, 2);
  EXPECT_EQ(Lex({"--lang", "0", "a"}).status, 2);
  // Detection and clicking are separate modes, so arguments of both together are a usage error.
  EXPECT_EQ(Lex({"--lang", "0", "--detect", "a", "--click", "0"}).status, 2);
  // The byte 0xFF cannot occur in UTF-8. The command line itself is well formed, hence status 1
  // and not 2.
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

  // The process id keeps test processes that run at the same time from sharing the file.
  const std::string file = testing::TempDir() + "lex_expressions_" + std::to_string(getpid()) + ".txt";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the tool reads it.
  std::ofstream(file) << "[0-9]+\n[a-z]+\n";
  // Click 5 is the 2 of "123", which spans 4 to 6, so the digits expression has to supply the
  // word.
  const SRun digits = Lex({"--lang", "0", "--click", "5", "--expressions", file, "abc 123"});
  EXPECT_NE(digits.out.find("word: 123\n"), std::string::npos) << digits.out;
  // Neither expression matches capitals. No match still exits with 0, and the exact comparison
  // below shows that nothing but the result code is printed.
  const SRun none = Lex({"--lang", "0", "--click", "1", "--expressions", file, "ABC"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "result: 0x40BB006A\n");
  std::remove(file.c_str());
}

// A compiled glossary from a sample description's text.
std::string SampleGlossary(const std::string& name, const std::string& description) {
  std::istringstream in(description);
  STVDFixture fixture;
  std::string error;
  // An ASSERT cannot be used in a function that returns a value, so a failure here is recorded and
  // the path is returned all the same.
  EXPECT_TRUE(ReadSampleDescription(in, fixture, error)) << error;
  // The name keeps the glossaries of one process apart, the process id those of different
  // processes.
  const std::string path = testing::TempDir() + "lex_" + std::to_string(getpid()) + "_" + name + ".tvd";
  TVO::BaseString<wchar_t> wide;
  // The fixture writer takes a wide path, so the UTF-8 path is converted first.
  ConvertTextFormat(path.data(), static_cast<uint32_t>(path.size()), kUtf8CodePage, wide);
  EXPECT_TRUE(WriteTVDFixtureFile(wide, BuildTVDFixture(fixture)));
  return path;
}

// Unspaced lines are segmented against the glossary; a Japanese line is
// shown in its canonical form with the map back to the clicked line.
TEST(LexTool, SegmentsAgainstAGlossary) {
  const std::string chinese = SampleGlossary("zh", "property source-language 10\nproperty charset U\n"
                                                   "term 中华 = China\nterm 中华人民共和国 = PRC\nterm 人民 = people\n"
                                                   "term 人民共和国 = people's republic\n");
  const std::string japanese =
      SampleGlossary("ja", "property source-language 8\nproperty charset U\nterm ガイド = guide\n");
  struct SCase {
    std::vector<std::string> args;
    std::vector<std::string> lines;
  };
  // In the Chinese line of seven characters, click 2 falls in three of the glossary's terms: 0 to
  // 6, 2 to 3 and 2 to 6. The Japanese line has five half-width characters, its voicing marks
  // being separate, and three canonical ones. The map 0 2 3 5 gives where each canonical character
  // starts, then the end: click 4 lies between 3 and 5, so it becomes canonical click 2, while the
  // term's range 0 to 4 counts in the clicked line.
  const SCase cases[] = {
      {{"--glossary", chinese, "--lang", "zhs", "--click", "2", "中华人民共和国"},
       {"  中华人民共和国\torigins -994\tfrom 0\tto 6\t", "  人民\torigins -994\tfrom 2\tto 3\t",
        "  人民共和国\torigins -994\tfrom 2\tto 6\t"}},
      {{"-g", japanese, "--lang", "8", "--click", "4", "ｶﾞｲﾄﾞ"},
       {"canonical: ガイド\n", "canonical click: 2\n", "map: 0 2 3 5\n", "  ガイド\torigins 8\tfrom 0\tto 4\t"}},
  };
  for (const SCase& c : cases) {
    const SRun run = Lex(c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    for (const std::string& line : c.lines) {
      EXPECT_NE(run.out.find(line), std::string::npos) << line << " in\n" << run.out;
    }
  }
  // Without a glossary nothing is segmented.
  const SRun plain = Lex({"--lang", "zhs", "--click", "2", "中华人民共和国"});
  // The tab limits the search to a printed term: the same two characters also occur inside the
  // clicked line, where another character follows them.
  EXPECT_EQ(plain.out.find("人民\t"), std::string::npos) << plain.out;
  EXPECT_EQ(Lex({"--glossary", chinese, "--detect", "x"}).status, 2);
  const SRun missing = Lex({"--glossary", "/nonexistent.tvd", "--lang", "zhs", "--click", "0", "中"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("/nonexistent.tvd: No such file or directory"), std::string::npos) << missing.err;
  std::remove(chinese.c_str());
  std::remove(japanese.c_str());
}

}  // namespace
