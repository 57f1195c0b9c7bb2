/*
 * Runs the walking modes through the tool's whole command line and compares the exit status and
 * the printed text. The glossary is built once in a process from samples/de-en.txt and then shared
 * by the tests, so the expected words, letters and counts follow that description. The path is
 * relative, so the tests have to start in the folder that holds samples.
 */
#include "tools/lookup/lookup_test_support.h"
#include "tools/lookup/lookup_tool.h"
#include "tools/lookup/sample_description.h"

#include "engine/foundation/strings/code_page.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

// The process id keeps test processes that run side by side from writing over each other's files.
// Within one process the names have to differ.
std::string BrowseTempPath(const std::string& name) {
  return testing::TempDir() + "browse_" + std::to_string(getpid()) + "_" + name;
}

const std::string& Sample() {
  // The lambda runs on the first call only, and later calls return the same path. EXPECT does not
  // end it, so the path comes back even after a failed build.
  static const std::string path = [] {
    std::ifstream in("samples/de-en.txt");
    STVDFixture fixture;
    std::string error;
    EXPECT_TRUE(ReadSampleDescription(in, fixture, error)) << error;
    const std::string p = BrowseTempPath("de-en.tvd");
    TVO::BaseString<wchar_t> wide;
    ConvertTextFormat(p.data(), static_cast<uint32_t>(p.size()), kUtf8CodePage, wide);
    EXPECT_TRUE(WriteTVDFixtureFile(wide, BuildTVDFixture(fixture)));
    return p;
  }();
  return path;
}

using lookup_test::RunTool;
using lookup_test::SRun;

TEST(LookupToolWalks, CompletesPagesAndLetters) {
  EXPECT_EQ(RunTool({Sample(), "--complete", "ha"}).out, "Haus\n");
  // The lower-case "s" is answered by a capitalised word, and the limit of 1 leaves just the first
  // one.
  EXPECT_EQ(RunTool({Sample(), "--complete", "s", "--max", "1"}).out, "Schloss\n");
  EXPECT_EQ(RunTool({Sample(), "--letters"}).out, "BHKNST\n");
  const SRun page = RunTool({Sample(), "--page", "S", "1", "1"});
  EXPECT_EQ(page.status, 0);
  EXPECT_NE(page.out.find("<tvo:IndexLocation tvo:Letter=\"S\" tvo:CurrentPageNumber=\"1\" tvo:NumberOfPages=\"2\"/>"),
            std::string::npos)
      << page.out;
}

TEST(LookupToolWalks, BrowsesAnalysesAndDumps) {
  const SRun browse = RunTool({Sample(), "--browse", "first"});
  EXPECT_EQ(browse.status, 0);
  // Searching backwards from position 0 can match only at the start, so this is a test for a
  // prefix.
  EXPECT_EQ(browse.out.rfind("first 0 last 0\n", 0), 0u) << browse.out;
  EXPECT_NE(browse.out.find("tvo:TermText='Straße'"), std::string::npos);
  const SRun context = RunTool({Sample(), "--context", "Haus Katze"});
  EXPECT_NE(context.out.find("tvo:TermText='2'"), std::string::npos) << context.out;
  // Punctuation is a piece of its own, not the end of the analysis.
  const SRun punctuated = RunTool({Sample(), "--context", "Haus, Katze."});
  EXPECT_EQ(punctuated.status, 0) << punctuated.err;
  EXPECT_NE(punctuated.out.find("tvo:TermText='3'"), std::string::npos) << punctuated.out;
  // Only the output is compared here. The same call stands among the cases of status 3 below, so a
  // printed value does not mean that something was found.
  EXPECT_EQ(RunTool({Sample(), "--pos", "Einhorn"}).out, "0x08000000\n");
  const SRun dump = RunTool({Sample(), "--dump"});
  EXPECT_EQ(dump.out.rfind("Straße\tstreet\n", 0), 0u) << dump.out;
}

TEST(LookupToolWalks, ExtractsFilesToTheGivenPath) {
  const std::string out = BrowseTempPath("picture.bin");
  const SRun run = RunTool({Sample(), "--extract", "0", out});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "8 bytes, extension '.png'\n");
  // Binary mode matters because the bytes hold CR and LF, which have to come back unchanged.
  std::ifstream file(out, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, std::string("\x89PNG\r\n\x1a\n", 8));
  // No such file in the glossary: nothing found, and nothing written.
  const std::string other = BrowseTempPath("other.bin");
  EXPECT_EQ(RunTool({Sample(), "--extract", "5", other}).status, 3);
  EXPECT_EQ(RunTool({Sample(), "--property", "1", other}).status, 3);
  EXPECT_FALSE(std::ifstream(other).good());
  // A folder or a path in a missing folder cannot take the file.
  for (const std::string& bad : {testing::TempDir(), BrowseTempPath("no_folder/picture.bin")}) {
    // Index 0 does exist, as shown above, so the status of 1 comes from the output path alone. The
    // message has to name that path.
    const SRun failed = RunTool({Sample(), "--extract", "0", bad});
    EXPECT_EQ(failed.status, 1) << bad;
    EXPECT_NE(failed.err.find(bad), std::string::npos) << failed.err;
  }
}

// 3 when a walk finds nothing, so that a script can tell.
TEST(LookupToolWalks, NothingFoundIsStatusThree) {
  const std::vector<std::vector<std::string>> cases = {
      {Sample(), "--complete", "zz"},
      {Sample(), "--pos", "Einhorn"},
      {Sample(), "--context", "Einhorn"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunTool(c).status, 3) << c[1];
  }
  // The counterparts that find something, so that a tool answering 3 to every call would not pass.
  EXPECT_EQ(RunTool({Sample(), "--complete", "ha"}).status, 0);
  EXPECT_EQ(RunTool({Sample(), "--pos", "Haus"}).status, 0);
}

TEST(LookupToolWalks, UsageErrors) {
  // In order: a missing argument, a page argument that is no number, an unknown direction, two
  // modes, no glossary, a negative file number let through by "--", too few and too many
  // arguments, an argument for a mode that takes none, and a word list beside a mode.
  const std::vector<std::vector<std::string>> cases = {
      {Sample(), "--complete"},          {Sample(), "--page", "a", "x", "3"},
      {Sample(), "--browse", "sideways"}, {Sample(), "--letters", "--dump"},
      {"--letters"},                      {Sample(), "--extract", "--", "-1", "out"},
      {Sample(), "--page", "S", "1"},     {Sample(), "--browse", "next", "3"},
      {Sample(), "--letters", "x"},       {Sample(), "--complete", "ha", "--words", "list"},
  };
  for (const auto& c : cases) {
    // The size is printed rather than c[1], because the case with "--letters" alone has no second
    // element.
    EXPECT_EQ(RunTool(c).status, 2) << c.size();
  }
}

}  // namespace
