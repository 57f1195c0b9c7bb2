/*
 * Runs --line through the tool's command line on two sample glossaries, en-de for the lookup and
 * de-en for the cross translations. Each test builds the glossaries it needs from the descriptions
 * in samples, then compares the XML, the readable form, the messages and the exit status. The
 * expected texts are exact, so a change to a sample or to the printed layout shows here.
 */
#include "tools/lookup/lookup_test_support.h"
#include "tools/lookup/lookup_tool.h"
#include "tools/lookup/sample_description.h"

#include "engine/foundation/strings/code_page.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

std::string Build(const std::string& name) {
  std::ifstream in("samples/" + name + ".txt");
  STVDFixture fixture;
  std::string error;
  EXPECT_TRUE(ReadSampleDescription(in, fixture, error, "samples")) << error;
  // The path is the same for each call with the same name in one process, so a second build writes
  // to the first one's file.
  const std::string path = testing::TempDir() + "line_" + std::to_string(getpid()) + "_" + name + ".tvd";
  TVO::BaseString<wchar_t> wide;
  ConvertTextFormat(path.data(), static_cast<uint32_t>(path.size()), kUtf8CodePage, wide);
  EXPECT_TRUE(WriteTVDFixtureFile(wide, BuildTVDFixture(fixture)));
  return path;
}

using lookup_test::SRun;

SRun RunLine(std::vector<std::string> arguments) { return lookup_test::RunTool(std::move(arguments)); }

TEST(LineLookup, ExpressionAroundTheClickAsXMLAndText) {
  const std::string glossary = Build("en-de");
  // Counted from 0, character 8 is the "c" of "care".
  SRun run = RunLine({glossary, "--line", "he took care of it", "--click", "8"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Only the start is compared, which shows that the expression comes before the single word
  // "care".
  EXPECT_EQ(run.out.rfind("<?xml version='1.0' encoding='UTF-8'?>\n<tvo:Glossary xmlns:tvo="
                          "'urn:schemas-talvero-com:tvo' tvo:URI='sample!en-de!demo'>\n<tvo:Terms>\n\n  "
                          "<tvo:Term tvo:TermText='take care of' >",
                          0),
            0u)
      << run.out;
  EXPECT_NE(run.out.find("<tvo:Definition tvo:POS='noun' >\n    <tvo:Meaning>\n     Sorge"), std::string::npos);
  // The parser returns null for text that is not well-formed, and XML_PARSE_NONET keeps it off the
  // network. The document is freed even when the check fails, as xmlFreeDoc accepts null.
  xmlDocPtr doc = xmlReadMemory(run.out.data(), static_cast<int>(run.out.size()), "r.xml", nullptr, XML_PARSE_NONET);
  EXPECT_NE(doc, nullptr);
  xmlFreeDoc(doc);

  run = RunLine({"--text", glossary, "--line", "he took care of it", "--click", "8"});
  // The inflected "took care of" is answered by the term "take care of", and the hook keeps the
  // line's own words and positions.
  EXPECT_EQ(run.out,
            "take care of  <- \"took care of\" 3-14\n  - sich kümmern um\n"
            "care  <- \"care\" 8-11\n  - pflegen [POS verb]\n  - Sorge [POS noun]\n");
  // The whole line as the word; a miss answered by a longer term.
  run = RunLine({"--text", "--whole", glossary, "--line", "houseboat", "--click", "3"});
  EXPECT_EQ(run.out, "houseboat  <- \"houseboat\" 0-8\n  - Hausboot [POS noun]\n");
  run = RunLine({"--text", glossary, "--line", "a house boat", "--click", "9"});
  // The term found is longer than the word clicked, yet the hook still covers just "boat",
  // characters 8 to 11.
  EXPECT_EQ(run.out, "houseboat  <- \"boat\" 8-11\n  - Hausboot [POS noun]\n");
}

TEST(LineLookup, CrossTranslationsSummaryAndErrors) {
  const std::string glossary = Build("en-de");
  const std::string cross = Build("de-en");
  SRun run = RunLine({"--text", "--cross", cross, glossary, "--line", "my house", "--click", "4"});
  // The last line is the way back: "Haus" from the definition is looked up in de-en and its
  // translations are joined by "; ".
  EXPECT_EQ(run.out, "house  <- \"house\" 3-7\n  - Haus (Gebäude); Heim [POS noun]\n      Haus: house; home\n")
      << run.err;
  run = RunLine({"--cross", cross, glossary, "--line", "my house", "--click", "4"});
  EXPECT_NE(run.out.find("tvo:CrossURI='sample!de-en!demo'"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("<tvo:Cross tvo:TermText='Haus' >"), std::string::npos) << run.out;

  run = RunLine({glossary, "--line", "zebra", "--click", "0"});
  EXPECT_EQ(run.status, 3);
  // A miss in XML form leaves the output empty, so a script never reads a message as XML.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "tvo-lookup: nothing found\n");
  run = RunLine({"--text", glossary, "--line", "zebra", "--click", "0"});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out, "nothing found\n");
  // These three are usage errors: a click that is no number, a word beside --line, and a second
  // mode.
  EXPECT_EQ(RunLine({glossary, "--line", "x", "--click", "z"}).status, 2);
  EXPECT_EQ(RunLine({glossary, "word", "--line", "x", "--click", "0"}).status, 2);
  EXPECT_EQ(RunLine({glossary, "--line", "x", "--letters"}).status, 2);
  // The main glossary is good here, so the failure and its message belong to the cross glossary.
  run = RunLine({"--cross", glossary + ".missing", glossary, "--line", "my house", "--click", "4"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(".missing: No such file or directory"), std::string::npos) << run.err;
}

}  // namespace
