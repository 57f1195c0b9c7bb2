#include "tools/lookup/lookup_test_support.h"
#include "tools/lookup/lookup_tool.h"
#include "tools/lookup/sample_description.h"

#include "engine/foundation/strings/code_page.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

std::string TempPath(const std::string& name) {
  return testing::TempDir() + "lookup_" + std::to_string(getpid()) + "_" + name;
}

std::string BuildSample() {
  std::ifstream in("samples/de-en.txt");
  STVDFixture fixture;
  std::string error;
  EXPECT_TRUE(ReadSampleDescription(in, fixture, error)) << error;
  const std::string path = TempPath("de-en.tvd");
  TVO::BaseString<wchar_t> wide;
  ConvertTextFormat(path.data(), static_cast<uint32_t>(path.size()), 65001, wide);
  EXPECT_TRUE(WriteTVDFixtureFile(wide, BuildTVDFixture(fixture)));
  return path;
}

using lookup_test::RunTool;
using lookup_test::SRun;

TEST(LookupTool, PrintsTermsAndDefinitions) {
  const std::string glossary = BuildSample();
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
  std::ofstream(list) << "Tuer\r\n\noel\n";
  SRun run = RunTool({glossary, "--words", list});
  EXPECT_EQ(run.out, "Tuer:\n  Tür\n    door\noel:\n  Öl\n    oil\n");
  const std::string notGlossary = TempPath("text.tvd");
  std::ofstream(notGlossary) << std::string(200, 'x');
  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {TempPath("missing.tvd"), "0xC0BB0025: Failed to open glossary file"},
      {notGlossary, "0xC0BB0026: Error in glossary file format in"},
  };
  for (const Case& c : cases) {
    run = RunTool({c.path, "word"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  EXPECT_EQ(RunTool({glossary}).status, 1);
  EXPECT_EQ(RunTool({"--bogus", glossary, "x"}).status, 1);
}

TEST(SampleDescription, ReportsTheBadLine) {
  std::istringstream in("property title x\nterm without equals\n");
  STVDFixture fixture;
  std::string error;
  EXPECT_FALSE(ReadSampleDescription(in, fixture, error));
  EXPECT_EQ(error, "line 2: a term needs ' = ' before its definitions");
}

}  // namespace
