/*
 * Checks the lookup tool through its command line and the description reader on its own. Each
 * LookupTool test first compiles samples/de-en.txt into a glossary with the reader and the fixture
 * writer, then hands arguments to RunTool and compares the status, output and errors in the SRun
 * it gets back. The expected texts therefore depend on the sample file, the reader and the writer
 * as much as on the tool. The SampleDescription tests feed descriptions from strings and look at
 * the error text or the fixture's properties.
 */
#include "tools/lookup/lookup_test_support.h"
#include "tools/lookup/lookup_tool.h"
#include "tools/lookup/sample_description.h"

#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/attributes/glossary_attributes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

// The process id keeps test processes that run at the same time from overwriting each other's
// files. Within one process the same name gives the same path, so a later test replaces the file
// of an earlier one.
std::string TempPath(const std::string& name) {
  return testing::TempDir() + "lookup_" + std::to_string(getpid()) + "_" + name;
}

std::string BuildSample() {
  // The path is relative, so the tests must run in the folder that holds samples.
  std::ifstream in("samples/de-en.txt");
  STVDFixture fixture;
  std::string error;
  // EXPECT rather than ASSERT, because the ASSERT macros work only in functions that return void.
  EXPECT_TRUE(ReadSampleDescription(in, fixture, error)) << error;
  const std::string path = TempPath("de-en.tvd");
  TVO::BaseString<wchar_t> wide;
  ConvertTextFormat(path.data(), static_cast<uint32_t>(path.size()), kUtf8CodePage, wide);
  EXPECT_TRUE(WriteTVDFixtureFile(wide, BuildTVDFixture(fixture)));
  return path;
}

using lookup_test::RunTool;
using lookup_test::SRun;

TEST(LookupTool, PrintsTermsAndDefinitions) {
  const std::string glossary = BuildSample();
  // STRASSE and Baer differ from the stored Straße and Bär in case and spelling, and the heading
  // repeats the word as it was asked. Schloss prints as two terms with a definition each, Katze as
  // one term with two. The missing Einhorn does not spoil status 0.
  const SRun run = RunTool({glossary, "STRASSE", "Baer", "new york", "Schloss", "Katze", "Einhorn"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "STRASSE:\n  Straße\n    street\n    road\n"
            "Baer:\n  Bär\n    bear\n"
            "new york:\n  New York\n    New York City\n"
            "Schloss:\n  Schloss\n    castle\n  Schloss\n    lock\n"
            "Katze:\n  Katze\n    cat\n    picture of a cat\n"
            "Einhorn: not found\n");
}

TEST(LookupTool, XmlAndRecords) {
  const std::string glossary = BuildSample();
  SRun run = RunTool({"--xml", glossary, "katze", "haus"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("<tvo:TvWord tvo:TermText='cat' tvo:URI='sample!de-en!demo' tvo:BoostURI='1'>cat"
                         "</tvo:TvWord>"),
            std::string::npos)
      << run.out;
  // The definition has markup of its own, which must arrive escaped so that it stays text inside
  // the XML.
  EXPECT_NE(run.out.find("&lt;b&gt;home&lt;/b&gt;"), std::string::npos) << run.out;
  run = RunTool({"--records", glossary, "Bank"});
  EXPECT_NE(run.out.find("word record 0x"), std::string::npos);
  // Case-sensitive, a source word, and the next record has the same folded term.
  EXPECT_NE(run.out.find("flags 0x2c"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("definition 0x"), std::string::npos);
}

TEST(LookupTool, WordListAndBadGlossaries) {
  const std::string glossary = BuildSample();
  const std::string list = TempPath("words.txt");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // tool reads it. The carriage return after Tuer and the empty line must both leave no trace in
  // the output.
  std::ofstream(list) << "Tuer\r\n\noel\n";
  SRun run = RunTool({glossary, "--words", list});
  EXPECT_EQ(run.out, "Tuer:\n  Tür\n    door\noel:\n  Öl\n    oil\n");
  const std::string notGlossary = TempPath("text.tvd");
  std::ofstream(notGlossary) << std::string(200, 'x');
  // The sample cut inside its sections.
  std::ifstream whole(glossary, std::ios::binary);
  // The extra parentheses around the first iterator keep the compiler from taking this line for a
  // function declaration.
  const std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
  const std::string cut = TempPath("cut.tvd");
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  struct Case {
    std::string path;
    std::string message;
  };
  // The first two paths fail with a system error, the last two because of their content. For the
  // cut file the code after 0x is left open.
  const Case cases[] = {
      {TempPath("missing.tvd"), "missing.tvd: No such file or directory"},
      {testing::TempDir(), ": Is a directory"},
      {notGlossary, "text.tvd: not a usable compiled glossary: 0xC0BB0026: Error in glossary file format in"},
      {cut, "cut.tvd: not a usable compiled glossary: 0x"},
  };
  for (const Case& c : cases) {
    run = RunTool({c.path, "word"});
    EXPECT_EQ(run.status, 1) << c.path;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << c.path;
  }
  // An unreadable word list is a failure, status 1, while the command-line mistakes below give
  // status 2.
  run = RunTool({glossary, "--words", TempPath("no_list.txt")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("no_list.txt: No such file or directory"), std::string::npos) << run.err;
  EXPECT_EQ(RunTool({glossary}).status, 2);
  EXPECT_EQ(RunTool({}).status, 2);
  EXPECT_EQ(RunTool({"--bogus", glossary, "x"}).status, 2);
  EXPECT_EQ(RunTool({"--cache-budget", "-1", glossary, "x"}).status, 2);
  EXPECT_EQ(RunTool({"--cache-budget", "lots", glossary, "x"}).status, 2);
}

// 0 when a word was answered, 3 when none was; a term that has no
// definition of its own (York stands only in New York) answers nothing.
TEST(LookupTool, ExitStatusSaysWhetherAnythingWasFound) {
  const std::string glossary = BuildSample();
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string out;
  };
  // One hit is enough for status 0: York with Baer gives 0, Einhorn with new gives 3.
  const Case cases[] = {
      {{"Baer"}, 0, "Baer:\n  Bär\n    bear\n"},
      {{"Einhorn"}, 3, "Einhorn: not found\n"},
      {{"York"}, 3, "York: not found\n"},
      {{"York", "Baer"}, 0, "York: not found\nBaer:\n  Bär\n    bear\n"},
      {{"Einhorn", "new"}, 3, "Einhorn: not found\nnew: not found\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {glossary};
    arguments.insert(arguments.end(), c.words.begin(), c.words.end());
    const SRun run = RunTool(arguments);
    EXPECT_EQ(run.status, c.status) << c.words[0];
    EXPECT_EQ(run.out, c.out);
    // With the records shown, a term without a definition stays out too.
    arguments.insert(arguments.begin(), "--records");
    EXPECT_EQ(RunTool(arguments).status, c.status) << c.words[0];
  }
  EXPECT_EQ(RunTool({"--records", glossary, "York"}).out, "York: not found\n");
}

// Every cache budget gives the same answers: nothing held, part of the
// sections, all of them.
TEST(LookupTool, AnswersDoNotDependOnTheCacheBudget) {
  const std::string glossary = BuildSample();
  const std::vector<std::string> words = {"STRASSE", "Baer", "new york", "Schloss", "Katze", "Bank", "York"};
  // The run with budget 0 is the reference. The loop below overwrites only arguments[1], the
  // budget's value.
  std::vector<std::string> arguments = {"--cache-budget", "0", glossary};
  arguments.insert(arguments.end(), words.begin(), words.end());
  const SRun want = RunTool(arguments);
  EXPECT_EQ(want.status, 0);
  // The last budget is the largest signed 64-bit number, so arithmetic on it is tried at its edge.
  for (const char* budget : {"100", "1000", "9223372036854775807"}) {
    arguments[1] = budget;
    EXPECT_EQ(RunTool(arguments).out, want.out) << budget;
  }
}

TEST(SampleDescription, ReportsTheBadLine) {
  std::istringstream in("property title x\nterm without equals\n");
  STVDFixture fixture;
  std::string error;
  EXPECT_FALSE(ReadSampleDescription(in, fixture, error));
  EXPECT_EQ(error, "line 2: a term needs ' = ' before its definitions");
}

// The type flags the header lines promise: decimal or hexadecimal, four
// bytes of the glossary's type property; other values name the line.
TEST(SampleDescription, TypeFlagsAreAFourByteNumber) {
  struct SCase {
    const char* value;
    const char* bytes;  // null: refused
  };
  // 0xFFFFFFFF is the largest value that fits four bytes and 0x100000000 the first that does not.
  // The empty value checks that a missing number is refused rather than read as 0.
  for (const SCase& c : {SCase{"4", "\x00\x00\x00\x04"}, SCase{"0x4000", "\x00\x00\x40\x00"},
                         SCase{"0xFFFFFFFF", "\xFF\xFF\xFF\xFF"}, SCase{"0x100000000", nullptr},
                         SCase{"-1", nullptr}, SCase{"four", nullptr}, SCase{"", nullptr}}) {
    std::istringstream in(std::string("property title x\nproperty type ") + c.value + "\n");
    STVDFixture fixture;
    std::string error;
    const bool read = ReadSampleDescription(in, fixture, error);
    if (c.bytes == nullptr) {
      EXPECT_FALSE(read) << c.value;
      EXPECT_EQ(error, "line 2: the type flags are a number from 0 to 0xFFFFFFFF") << c.value;
    } else {
      ASSERT_TRUE(read) << c.value << ": " << error;
      // The length is given because the expected bytes contain zeros, at which a plain C string
      // would end.
      EXPECT_EQ(fixture.properties[kPropGlossaryType], std::string(c.bytes, 4)) << c.value;
    }
  }
}

}  // namespace
