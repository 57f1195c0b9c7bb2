/*
 * Checks two dumpers, the raw section dump and the readers' view of properties and definitions,
 * against stored samples and golden texts. A sample starts as a fixture in memory, is flattened
 * and compared with its stored .tvd; the dump tests then read that stored file and compare the
 * output with the stored text. When regenerating, the tests write the stored files before
 * comparing, and the sample test must run first because the later ones dump the .tvd files it
 * writes. The damage, extraction and long-text tests work in the temporary folder.
 */
#include "tools/tvddump/content_dump.h"
#include "tools/tvddump/tvd_dump.h"

#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/testing/tvd_fixture_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

// Relative, so the tests must run from the folder that holds samples/.
const std::string kSamples = "samples/";

std::string ReadAll(const std::string& path) {
  // A file that cannot be opened gives an empty string, so a missing golden file shows up as a
  // mismatch in the caller.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

STVDFixture ShortRecordFixture() {
  STVDFixture f = MakeSampleFixture();
  // Version and pointer width change together: the sample's own version with 2-byte pointers is
  // refused, as the damaged-header test shows.
  f.compilerVersion = 5000;
  f.bytesPerPointer = 2;
  f.terms[0].definitions[0].prefix = "to";
  return f;
}

STVDFixture Extents32Fixture() {
  STVDFixture f = MakeSampleFixture();
  f.stamp = TVDFormat::kStamp32;
  return f;
}

// The sample with markup that the readers turn into events (a charset run,
// an embedded-file link in an attribute, an oversized image, a word link),
// a block of term properties and a glossary icon among the properties.
STVDFixture LinksFixture() {
  STVDFixture f = MakeSampleFixture();
  f.properties[11] = "GIF89a";
  STVDFixtureTerm picture;
  picture.text = "picture";
  STVDFixtureDefinition d;
  // The length is given because the four NULs after \x1e would otherwise end the string at byte
  // 36. It must be recounted, now 101, whenever the markup changes.
  d.text = std::string("<charset c=L>\xE0\xE1</charset> <img src=\x1e\0\0\0\0 width=2000>"
                       " <a href=\"tvword://take\" title=\"to take\">take</a>",
                       101);
  // Eleven bytes, counted by hand for the same reason: the third one is a NUL. The block opens
  // with 0x14, the lead byte that TermPropertiesOf also writes.
  d.properties = std::string("\x14\x03\x00\x07\x1A\x05hello", 11);
  picture.definitions.push_back(d);
  f.terms.push_back(picture);
  return f;
}

// The name leads to the stored files, so sample_links stands for samples/sample_links.tvd and
// samples/sample_links.txt; the function builds a fresh fixture on each call.
struct SGolden {
  const char* name;
  STVDFixture (*make)();
};

const SGolden kGoldens[] = {
    {"sample", MakeSampleFixture},
    {"sample_short", ShortRecordFixture},
    {"sample_ext32", Extents32Fixture},
    {"sample_links", LinksFixture},
};

// The variable's presence is what counts, so an empty value regenerates too.
bool Regenerating() { return getenv("TVO_REGENERATE_SAMPLES") != nullptr; }

}  // namespace

TEST(TVDDump, SamplesAreWhatTheFixtureWriterMakes) {
  for (const SGolden& golden : kGoldens) {
    const std::string path = kSamples + golden.name + ".tvd";
    const STVDFixtureImage image = BuildTVDFixture(golden.make());
    if (Regenerating()) {
      ASSERT_TRUE(WriteTVDFixtureFile(WideFromBytes(path), image));
    }
    const auto bytes = image.Flatten();
    EXPECT_EQ(ReadAll(path), std::string(bytes.begin(), bytes.end())) << path;
  }
}

TEST(TVDDump, MatchesTheGoldenOutputs) {
  for (const SGolden& golden : kGoldens) {
    std::string out, error;
    ASSERT_EQ(tvddump::DumpTVDFile(kSamples + golden.name + ".tvd", {}, out, error), 0) << error;
    const std::string goldenPath = kSamples + golden.name + ".txt";
    if (Regenerating()) {
      // The temporary stream is closed at the end of this statement, so the golden file is
      // complete when it is read back below.
      std::ofstream(goldenPath, std::ios::binary) << out;
    }
    EXPECT_EQ(out, ReadAll(goldenPath)) << goldenPath;
  }
}

TEST(TVDDump, LimitsTheOutputToOneSection) {
  std::string out, error;
  tvddump::SDumpOptions options;
  options.section = 14;
  ASSERT_EQ(tvddump::DumpTVDFile(kSamples + "sample.tvd", options, out, error), 0);
  EXPECT_EQ(out.find("header"), std::string::npos);
  EXPECT_NE(out.find("section 14 words-sequence index"), std::string::npos);
  EXPECT_EQ(out.find("section 15"), std::string::npos);
}

TEST(TVDDump, RefusesBadHeadersAndReportsDamagedRecords) {
  const std::string folder = testing::TempDir() + "tvddump_" + std::to_string(getpid()) + "_";
  struct Case {
    const char* what;
    uint64_t position;
    std::vector<uint8_t> bytes;
    std::string error;
  };
  const STVDFixtureImage sample = BuildTVDFixture(MakeSampleFixture());
  // Positions are file offsets and the messages must match exactly. The byte orders differ: {2, 0,
  // 0, 0} at 100 is read as 2, little-endian, while {0, 0, 1, 0} at 104 is read as 256,
  // big-endian. The last case lands in the section table, which starts at 108 with 16 bytes per
  // entry: entry 15 begins at 348, and the patch goes 8 bytes into it, at 356.
  const std::vector<Case> cases = {
      {"source-file stamp", 0, {0x12, 0x34, 0, 2}, "Invalid file stamp"},
      {"bytes per pointer in big-endian order", 100, {0, 0, 0, 4}, "Invalid #bpp"},
      {"bytes per pointer 0", 100, {0, 0, 0, 0}, "Invalid #bpp (0)"},
      {"long records with 2-byte pointers", 100, {2, 0, 0, 0}, "Invalid #bpp for long records (2)"},
      {"too many sections", 104, {0, 0, 1, 0}, "Invalid number of sections in file header: 256 (at most 64)"},
      {"section past the end", 108 + 16 * 15 + 8, {0, 0, 0, 0, 0, 0, 1, 0}, "Section 15 lies outside the file"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that one patch cannot hide behind the error of an earlier
    // one.
    STVDFixtureImage image = sample;
    image.Patch(c.position, c.bytes);
    const std::string path = folder + "damaged.tvd";
    ASSERT_TRUE(WriteTVDFixtureFile(WideFromBytes(path), image));
    std::string out, error;
    EXPECT_EQ(tvddump::DumpTVDFile(path, {}, out, error), 1) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
  std::string out, error;
  EXPECT_EQ(tvddump::DumpTVDFile(folder + "none.tvd", {}, out, error), 1);
  EXPECT_NE(error.find("Failed to open file"), std::string::npos) << error;

  // A word count that runs past its record is reported in the dump.
  STVDFixtureImage image = sample;
  image.Patch(image.WordRecordPosition("take") + 1, {0x7F, 0, 0, 0});
  const std::string path = folder + "damaged.tvd";
  ASSERT_TRUE(WriteTVDFixtureFile(WideFromBytes(path), image));
  tvddump::SDumpOptions options;
  options.section = 12;
  // The header and section table are intact, so the call succeeds and the damage shows up as a
  // line marked with an exclamation mark.
  ASSERT_EQ(tvddump::DumpTVDFile(path, options, out, error), 0);
  EXPECT_NE(out.find("! Failed to read word record (19)"), std::string::npos) << out;
}

TEST(TVDDump, ListsPropertiesAndDefinitionsAsTheReadersSeeThem) {
  tvddump::SContentOptions options;
  options.properties = true;
  options.terms = true;
  for (const char* name : {"sample", "sample_short", "sample_links"}) {
    std::string out, error;
    ASSERT_EQ(tvddump::DumpGlossaryContent(kSamples + name + ".tvd", options, out, error), 0) << error;
    const std::string goldenPath = kSamples + name + ".content.txt";
    if (Regenerating()) {
      std::ofstream(goldenPath, std::ios::binary) << out;
    }
    EXPECT_EQ(out, ReadAll(goldenPath)) << goldenPath;
  }
}

TEST(TVDDump, WritesPropertyFilesIntoTheFolderButNeverOverAFile) {
  const std::string folder = testing::TempDir() + "tvddump_extract_" + std::to_string(getpid());
  ASSERT_EQ(system(("mkdir -p " + folder).c_str()), 0);
  tvddump::SContentOptions options;
  options.properties = true;
  options.extractFolder = folder;
  std::string out, error;
  // Starts at a value the dump would not produce, so the check for 0 proves that the count was
  // set.
  size_t unwritten = 7;
  ASSERT_EQ(tvddump::DumpGlossaryContent(kSamples + "sample_links.tvd", options, out, error, &unwritten), 0) << error;
  EXPECT_EQ(unwritten, 0u);
  EXPECT_EQ(ReadAll(folder + "/property11.gif"), "GIF89a");
  EXPECT_NE(out.find("property11.gif"), std::string::npos) << out;
  out.clear();
  // The second run meets the file of the first. The dump itself still returns 0; the refusal shows
  // in the text and in the count.
  ASSERT_EQ(tvddump::DumpGlossaryContent(kSamples + "sample_links.tvd", options, out, error, &unwritten), 0) << error;
  EXPECT_NE(out.find("! could not write " + folder + "/property11.gif"), std::string::npos) << out;
  EXPECT_EQ(unwritten, 1u);  // the caller learns it, not only the reader of the dump
  // Without this, a later run that gets the same process id would find the file and fail its first
  // extraction.
  std::remove((folder + "/property11.gif").c_str());
}

TEST(TVDDump, PrintsLongTextsWhole) {
  STVDFixture f;
  STVDFixtureTerm term;
  term.text = "long";
  STVDFixtureDefinition d;
  d.text = std::string(3000, 'x');
  term.definitions.push_back(d);
  f.terms.push_back(term);
  const std::string path = testing::TempDir() + "tvddump_long_" + std::to_string(getpid()) + ".tvd";
  ASSERT_TRUE(WriteTVDFixtureFile(WideFromBytes(path), BuildTVDFixture(f)));
  tvddump::SContentOptions content;
  content.terms = true;
  std::string out, error;
  ASSERT_EQ(tvddump::DumpGlossaryContent(path, content, out, error), 0) << error;
  // The quotes on both sides prove that neither end of the text was cut.
  EXPECT_NE(out.find("\"" + std::string(3000, 'x') + "\""), std::string::npos);
  out.clear();
  tvddump::SDumpOptions options;
  options.section = 13;
  ASSERT_EQ(tvddump::DumpTVDFile(path, options, out, error), 0) << error;
  EXPECT_NE(out.find(std::string(3000, 'x')), std::string::npos);
}
