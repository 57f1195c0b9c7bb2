/*
 * Builds small compiled glossaries with the fixture writer, puts them in temporary files and
 * checks what CTVDFileInterpreter reads back from them. Most tests open the file through
 * OpenForWalks; WalkAll then flattens a complete ReadTerm pass into lines that can be compared at
 * once. The walks need preparation first: PrepareForGlossaryExtraction before ReadTerm, and
 * BuildReverseLinksMap followed by FillDefinitionOffsetsVector before definitions are read by
 * index. Where record offsets matter, the expected values come from the fixture image, because
 * word records lie in bucket order and not in the order the terms were given.
 */
#include "engine/foundation/memory/progress_report.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/glossary/testing/tvd_fixture_writer.h"
#include "engine/glossary/tvd/tvd_file_interpreter.h"
#include "engine/glossary/tvd/tvd_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

using tvd_test::BufferBytes;
using tvd_test::Thrown;

// The process id in the path keeps test processes that run side by side out of each other's files;
// within one process the caller's name has to tell the files apart. The write is checked with
// EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
std::unique_ptr<CTVDFileInterpreter> OpenForWalks(const STVDFixtureImage& image, const std::string& name) {
  const std::string path = testing::TempDir() + "tvdwalk_" + std::to_string(getpid()) + "_" + name;
  EXPECT_TRUE(WriteTVDFixtureFile(WideFromBytes(path), image));
  return std::make_unique<CTVDFileInterpreter>(WideFromBytes(path), nullptr);
}

STVDFixtureDefinition Definition(const std::string& text, const std::string& properties = "") {
  STVDFixtureDefinition d;
  d.text = text;
  d.properties = properties;
  return d;
}

STVDFixtureTerm Term(const std::string& text, uint8_t caseFlag, std::vector<STVDFixtureDefinition> definitions) {
  STVDFixtureTerm t;
  t.text = text;
  t.caseFlag = caseFlag;
  t.definitions = std::move(definitions);
  return t;
}

// Every definition through ReadTerm as "term [case] | others | definition".
std::vector<std::string> WalkAll(CTVDFileInterpreter& reader) {
  // Has to run before the first ReadTerm, so a reader is prepared and walked to its end in one
  // call of this helper.
  reader.PrepareForGlossaryExtraction(true);
  std::vector<std::string> out;
  TVO::BaseString<char> term;
  // Starts as true so that a first ReadTerm that failed to set it would show up as an unexpected "
  // [cs]".
  bool caseSensitive = true;
  std::vector<TVO::BaseString<char>> others;
  CBufferPointer definition;
  bool longForm = false;
  while (reader.ReadTerm(term, caseSensitive, others, definition, longForm)) {
    std::string line = std::string(term.c_str()) + (caseSensitive ? " [cs]" : "") + " |";
    // Other terms come in file order, which follows the buckets: sorted here.
    std::vector<std::string> sorted;
    for (const auto& other : others) {
      sorted.push_back(other.c_str());
    }
    std::sort(sorted.begin(), sorted.end());
    for (const auto& other : sorted) {
      line += " " + other;
    }
    std::string text = BufferBytes(definition);
    // Both forms are brought to the same text here, which lets one expected list serve files with
    // long and with short records.
    if (longForm) {
      // The block's text and property block without their lengths.
      const uint32_t length = static_cast<uint32_t>(static_cast<unsigned char>(text[3]));
      // A long block is a four-byte length, the text, another four-byte length and the properties.
      // For "eins" with properties "\x14P" the length is 4, so substr(4, 4) gives "eins" and
      // substr(12) gives "\x14P". Only the lowest length byte is read above, so fixture texts must
      // stay shorter than 256 bytes.
      text = text.substr(4, length) + text.substr(8 + length);
    }
    out.push_back(line + " | " + text);
  }
  // After the last definition every output is emptied.
  EXPECT_EQ(std::string(term.c_str()), "");
  EXPECT_TRUE(others.empty());
  EXPECT_EQ(definition.GetLength(), 0u);
  // A further call after the end has to report the end again and not start the walk over.
  EXPECT_FALSE(reader.ReadTerm(term, caseSensitive, others, definition, longForm));
  return out;
}

TEST(CTVDFileInterpreterWalks, ReadTermGivesEachDefinitionWithItsTermAndTheOtherWordsThatListIt) {
  STVDFixture f;
  STVDFixtureDefinition shared = Definition("geteilt");
  // The definition stays stored under "one" while "two" and "off" link to it as well. The walk
  // must give it once, with those two as other words, and not again when it comes to the terms
  // that share it.
  shared.alsoListedBy = {"two", "off"};
  f.terms = {Term("one", TVDFormat::kWordCaseInsensitive, {Definition("eins", "\x14P"), shared}),
             Term("Two", TVDFormat::kWordCaseSensitive, {Definition("zwei")}),
             Term("two", 0, {Definition("zwo")}),
             Term("take /off", 0, {Definition("abheben")})};
  for (uint32_t version : {TVDFormat::kCompilerVersion, TVDFormat::kLastShortRecordsVersion}) {
    SCOPED_TRACE(version);
    f.compilerVersion = version;
    auto reader = OpenForWalks(BuildTVDFixture(f), "terms.tvd");
    // Definitions come in the order of their offsets, which is the order
    // the writer laid them out; the glossary is not case-sensitive, so a
    // record without a case flag is not either. Short definitions hold
    // their text and properties as one.
    const std::vector<std::string> expected = {
        "one | | eins\x14P", "one | off two | geteilt", "Two [cs] | | zwei", "two | | zwo", "take /off | | abheben",
    };
    EXPECT_EQ(WalkAll(*reader), expected);
  }
}

TEST(CTVDFileInterpreterWalks, ReadTermFallsBackToThePrefixOrTheFirstLinkedWordInOldFiles) {
  STVDFixture f;
  f.compilerVersion = TVDFormat::kLastShortRecordsVersion;
  // Each definition names "elsewhere" as its source, a record that does not list it.
  STVDFixtureDefinition withPrefix = Definition("mit");
  // A prefix that is not empty becomes the term itself, which moves the listing word "first" to
  // the other words.
  withPrefix.prefix = "Vorsilbe";
  withPrefix.sourceWord = "elsewhere";
  STVDFixtureDefinition emptyPrefix = Definition("leer");
  // An empty prefix must count like a missing one: the term then comes from the linked words, here
  // "first" and "second".
  emptyPrefix.prefix = "";
  emptyPrefix.sourceWord = "elsewhere";
  emptyPrefix.alsoListedBy = {"second"};
  STVDFixtureDefinition noPrefix = Definition("ohne");
  noPrefix.sourceWord = "elsewhere";
  // "second" has no definition of its own, so it appears in the walk only through the definition
  // it shares with "first".
  f.terms = {Term("first", 0, {withPrefix, emptyPrefix, noPrefix}), Term("second", 0, {}),
             Term("elsewhere", 0, {Definition("dort")})};
  const STVDFixtureImage image = BuildTVDFixture(f);
  auto reader = OpenForWalks(image, "fallback.tvd");
  // Without a prefix the first linked word in file order becomes the term.
  const bool firstFirst = image.wordRecords.at("first") < image.wordRecords.at("second");
  const std::vector<std::string> expected = {"Vorsilbe | first | mit",
                                             firstFirst ? "first | second | leer" : "second | first | leer",
                                             "first | | ohne", "elsewhere | | dort"};
  EXPECT_EQ(WalkAll(*reader), expected);
}

TEST(CTVDFileInterpreterWalks, ReadWordOffsetsListsRecordsAndPairsExpressionWordsOfOldFiles) {
  STVDFixture f;
  f.compilerVersion = TVDFormat::kLastShortRecordsVersion;
  f.bytesPerPointer = 2;
  f.terms = {Term("a", 0, {Definition("x")}), Term("b", 0, {Definition("y")}),
             Term("a /b", 0, {Definition("z")})};
  const STVDFixtureImage image = BuildTVDFixture(f);
  auto reader = OpenForWalks(image, "pairs.tvd");
  CBufferPointer words;
  ASSERT_TRUE(reader->ReadWordsTable(words));
  EXPECT_EQ(words.GetLength(), image.SectionSize(kShortWordRecordsTable));
  std::vector<uint64_t> offsets;
  CExpressionWordsMatchVector matches;
  reader->ReadWordOffsets(words, offsets, matches);
  // The image keys the expression as "a b", without the slash, although ReadSource below returns
  // it as "a /b".
  std::vector<uint64_t> expectedOffsets = {image.wordRecords.at("a"), image.wordRecords.at("b"),
                                           image.wordRecords.at("a b")};
  // The offsets are expected in ascending order, as a pass over the section from front to back
  // meets them.
  std::sort(expectedOffsets.begin(), expectedOffsets.end());
  EXPECT_EQ(offsets, expectedOffsets);
  const uint64_t expression = image.wordRecords.at("a b");
  // One pair for each word of the expression: "a" and "b" both point to the record of "a b", while
  // the two single words yield no pairs of their own.
  ASSERT_EQ(matches.size(), 2u);
  // Sorting removes the dependence on the order in which the pairs were found, so the checks below
  // can use the lower and the higher word offset.
  matches.SortByWordOffsets();
  const uint64_t a = image.wordRecords.at("a");
  const uint64_t b = image.wordRecords.at("b");
  EXPECT_EQ(matches[0].expressionOffset, expression);
  EXPECT_EQ(matches[1].expressionOffset, expression);
  EXPECT_EQ(matches[0].wordOffset, std::min(a, b));  // the mark bit of b is cleared
  EXPECT_EQ(matches[1].wordOffset, std::max(a, b));

  // ReadSource: the expression with its mark, and nothing at the end.
  TVO::BaseString<char> term;
  bool caseSensitive = true;
  std::vector<uint64_t> definitions;
  uint32_t expressions = 9;
  ASSERT_TRUE(reader->ReadSource(expression, term, caseSensitive, definitions, expressions));
  EXPECT_EQ(std::string(term.c_str()), "a /b");
  EXPECT_EQ(definitions.size(), 1u);
  // The section length is the first offset after the last record. It has to end the walk with
  // false and not with a thrown error.
  EXPECT_FALSE(reader->ReadSource(words.GetLength(), term, caseSensitive, definitions, expressions));
}

TEST(CTVDFileInterpreterWalks, ReadWordOffsetsReservesWhatTheSectionHoldsNotWhatTheHeaderClaims) {
  STVDFixture f;
  f.terms = {Term("a", 0, {Definition("x")})};
  STVDFixtureImage image = BuildTVDFixture(f);
  // The header now claims 4294967295 word entries while the section still holds one record.
  // Reserving eight bytes for each claimed entry would ask for about 32 GiB.
  image.Patch(TVDFormat::kOffsetWordEntries, {0xFF, 0xFF, 0xFF, 0xFF});
  auto reader = OpenForWalks(image, "claim.tvd");
  EXPECT_EQ(reader->GetNumberOfWordEntries(), 0xFFFFFFFFu);
  CBufferPointer words;
  ASSERT_TRUE(reader->ReadWordsTable(words));
  std::vector<uint64_t> offsets;
  CExpressionWordsMatchVector matches;
  reader->ReadWordOffsets(words, offsets, matches);
  EXPECT_EQ(offsets.size(), 1u);
  // The size alone would not reveal an oversized reservation, so the capacity is checked too; the
  // bound leaves room for the vector's usual growth.
  EXPECT_LT(offsets.capacity(), 100u);
}

TEST(CTVDFileInterpreterWalks, ReadsDefinitionsByIndexAndRefusesDamagedRecords) {
  STVDFixture f;
  f.terms = {Term("a", 0, {Definition("first"), Definition("second")})};
  STVDFixtureImage image = BuildTVDFixture(f);
  auto reader = OpenForWalks(image, "byindex.tvd");
  // The reverse links are built before the offsets vector is filled; the index passed to
  // ReadLongDefinition counts definitions in that vector.
  reader->BuildReverseLinksMap();
  reader->FillDefinitionOffsetsVector();
  ASSERT_EQ(reader->GetNumDefinitions(), 2);
  CBufferPointer block;
  ASSERT_TRUE(reader->ReadLongDefinition(1, block));
  // Four length bytes, six of text and four for an empty property block make 14. The explicit size
  // is needed because the string would otherwise end at its first zero byte.
  EXPECT_EQ(BufferBytes(block), std::string("\0\0\0\x06second\0\0\0\0", 14));
  // With two definitions the valid indexes are 0 and 1. An index outside them returns false,
  // whereas a damaged record throws.
  EXPECT_FALSE(reader->ReadLongDefinition(2, block));
  EXPECT_FALSE(reader->ReadLongDefinition(-1, block));

  // A text length that passes the section's end.
  image.Patch(image.SectionOffset(kLongDefinitionRecordsTable) + image.definitionRecords[1] + 5,
              {0x00, 0x01, 0x00, 0x00});
  auto damaged = OpenForWalks(image, "damaged.tvd");
  damaged->BuildReverseLinksMap();
  damaged->FillDefinitionOffsetsVector();
  EXPECT_EQ(Thrown([&] { damaged->ReadLongDefinition(1, block); }), "Failed to read translation record (15)");
}

TEST(CTVDFileInterpreterWalks, MarkDefinitionBinaryDataFindsFileLinksUpToTheSeparator) {
  STVDFixture f;
  f.terms = {Term("a", 0, {Definition("x")})};
  auto reader = OpenForWalks(BuildTVDFixture(f), "mark.tvd");
  const struct {
    const char* name;
    std::string text;
    std::vector<std::vector<uint32_t>> links;
    int end;
    const char* thrown;
  } cases[] = {
      {"plain text", "no links", {}, -1, ""},
      {"two links", std::string("a\x1e\0\0\0\x07 b\x1e\0\0\x01\0", 14), {{1, 6, 7}, {8, 13, 256}}, -1, ""},
      {"separator stops", std::string("a\x14\x1e\0\0\0\x01", 7), {}, 1, ""},
      {"index bytes are not markers", std::string("\x1e\0\0\0\x14z\x14", 7), {{0, 5, 0x14}}, 6, ""},
      {"cut index", std::string("a\x1e\0\0", 4), {}, -1, "Failed to parse file index"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SDefFileIndexLinkLocation> links;
    // No case expects 99, so a call that left the output untouched would fail; a text without a
    // separator has to give -1.
    int end = 99;
    const std::string thrown = Thrown([&] {
      reader->MarkDefinitionBinaryData(CBufferPointer(c.text.data(), static_cast<unsigned long>(c.text.size())),
                                       links, end);
    });
    EXPECT_EQ(thrown, c.thrown);
    // The outputs are compared only after a normal return; for a throw the message is the whole
    // expectation.
    if (thrown.empty()) {
      std::vector<std::vector<uint32_t>> got;
      for (const auto& link : links) {
        got.push_back({link.start, link.end, link.index});
      }
      EXPECT_EQ(got, c.links);
      EXPECT_EQ(end, c.end);
    }
  }
}

// Keeps the values passed to SetGlobalProgress in the order of their arrival, so that a test can
// check their number, order and range.
class CRecordingProgress : public CStackBasedProgressReport {
public:
  std::vector<double> values;

protected:
  void SetGlobalProgress(double progress) override { values.push_back(progress); }
};

TEST(CTVDFileInterpreterWalks, BuildReverseLinksMapReportsProgressPerRecordUpToTheSectionSize) {
  STVDFixture f;
  f.terms = {Term("a", 0, {Definition("x")}), Term("bb", 0, {Definition("y")}), Term("ccc", 0, {Definition("z")})};
  const STVDFixtureImage image = BuildTVDFixture(f);
  // The path is built here because OpenForWalks passes a null progress report to the reader.
  const std::string path = testing::TempDir() + "tvdwalk_" + std::to_string(getpid()) + "_progress.tvd";
  ASSERT_TRUE(WriteTVDFixtureFile(WideFromBytes(path), image));
  // Declared before the reader, which is given its address, so that it is destroyed after the
  // reader.
  CRecordingProgress progress;
  CTVDFileInterpreter reader(WideFromBytes(path), &progress);
  reader.BuildReverseLinksMap();
  ASSERT_EQ(progress.values.size(), 3u);  // one report per record
  EXPECT_TRUE(std::is_sorted(progress.values.begin(), progress.values.end()));
  // The first value is already above zero, so a record is reported once it has been passed and not
  // when it is begun.
  EXPECT_GT(progress.values.front(), 0.0);
  // Progress is measured in bytes of the word records section, so the last value is its size and
  // not 1 or 100.
  EXPECT_EQ(progress.values.back(), static_cast<double>(image.SectionSize(kLongWordRecordsTable)));
  EXPECT_EQ(reader.GetReverseLinks().size(), 3u);
}

}  // namespace
