/*
 * Checks the section table against hand-built byte images and, in the last test, against a sparse
 * file of more than 6 GiB. The helpers build big-endian tables in either width for the readers to
 * decode, and failures are compared by the text of the thrown message. The width and bounds tests
 * fill their tables by hand, since those results depend only on the entries. The last test joins
 * the steps: extents give widths, and the widths are then needed to read the records.
 */
#include "engine/glossary/tvd/section_table.h"

#include "engine/foundation/files/file_streams.h"
#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/glossary/testing/tvd_fixture_writer.h"
#include "engine/glossary/tvd/position_based_section_reader.h"
#include "engine/glossary/tvd/record_forms.h"
#include "engine/glossary/tvd/tvd_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::vector<uint8_t> BE(uint64_t value, int width) {
  std::vector<uint8_t> out;
  // Counts down so that the highest byte comes first: 400 in two bytes gives 0x01, 0x90.
  for (int i = width; i-- > 0;) {
    out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
  return out;
}

// count is written as given and not taken from entries, so the caller has to keep the two in step.
// It takes 4 bytes in both forms; width applies only to offsets and sizes.
std::vector<uint8_t> Table(uint32_t count, const std::vector<std::pair<uint64_t, uint64_t>>& entries, int width) {
  std::vector<uint8_t> out = BE(count, 4);
  for (const auto& [offset, size] : entries) {
    for (uint8_t b : BE(offset, width)) out.push_back(b);
    for (uint8_t b : BE(size, width)) out.push_back(b);
  }
  return out;
}

using tvd_test::Thrown;

}  // namespace

TEST(CGlossarySectionsPointer, ReadsBothExtentFormsAndWritesTheLongOne) {
  const auto bytes64 = Table(2, {{364, 10}, {374, 0x100000000ull}}, 8);
  CGlossarySectionsPointer table;
  BufferReader reader64(bytes64.data(), static_cast<int>(bytes64.size()));
  table.ReadSectionExtents64(reader64);
  uint64_t offset = 0, size = 0;
  table.GetTableLocation(1, offset, size);
  EXPECT_EQ(offset, 374u);
  EXPECT_EQ(size, 0x100000000ull);
  // 10 + 0x100000000, a total that a 32-bit sum would cut down to 10.
  EXPECT_EQ(table.GetTotalTablesSize(), 0x10000000Aull);

  // 32-bit extents whose sizes add up beyond 4 GiB keep the full total.
  const auto bytes32 = Table(3, {{236, 0xFFFFFFF0u}, {0, 0xFFFFFFF0u}, {0, 0x20}}, 4);
  // The same table object is read again on purpose: the totals below hold only if the second read
  // drops the earlier entries and their sizes.
  BufferReader reader32(bytes32.data(), static_cast<int>(bytes32.size()));
  table.ReadSectionExtents32(reader32);
  EXPECT_EQ(table.GetNumberOfTables(), 3u);
  // The sum is 0x200000000, exactly 8 GiB, although each size fits in 32 bits.
  EXPECT_EQ(table.GetTotalTablesSize(), 2ull * 0xFFFFFFF0u + 0x20);

  CGlossarySectionsPointer sixteen;
  sixteen.SetNumberOfTables(16);
  sixteen.SetTableLocation(3, 400, 5);
  CDynamicBufferWriter writer;
  sixteen.WriteSectionExtents64(writer);
  // 16 entries of 16 bytes; the count is not part of the output.
  ASSERT_EQ(writer.GetPosition(), 256u);
  // Entry 3 starts at byte 3 * 16 = 48. Its offset 400 is 0x190, hence the bytes 1 and 0x90 at the
  // end of the first eight.
  EXPECT_EQ(std::vector<uint8_t>(writer.GetBuffer() + 48, writer.GetBuffer() + 64),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 1, 0x90, 0, 0, 0, 0, 0, 0, 0, 5}));
}

TEST(CGlossarySectionsPointer, IgnoresLocationsBeyondTheCount) {
  CGlossarySectionsPointer table;
  table.SetNumberOfTables(2);
  table.SetTableLocation(1, 10, 20);
  // Index 2 is the first one beyond a count of 2. Had it been accepted, the total would be 60.
  table.SetTableLocation(2, 30, 40);
  EXPECT_EQ(table.GetTotalTablesSize(), 20u);
  // Start at 1 so that the zeros expected below must have been written by the call.
  uint64_t offset = 1, size = 1;
  table.GetTableLocation(5, offset, size);
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(size, 0u);
}

TEST(CGlossarySectionsPointer, ReportsShortTablesAndRefusesHugeCounts) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool extents64;
    std::string message;
  };
  // The inputs stop inside the count, after 7 of the 8 offset bytes, and after 2 of the 4 size
  // bytes. The last two hold nothing but a count: 65 is the first value refused, and 0xFFFFFFFF
  // shows that a huge count is turned down by its value and not by a short read.
  const std::vector<Case> cases = {
      {{0, 0, 0}, true, "Failed to read file header (7)"},
      {{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}, true, "Failed to read file header (8)"},
      {{0, 0, 0, 1, 0, 0, 1, 0x6C, 0, 0}, false, "Failed to read file header (9)"},
      {{0, 0, 0, 65}, true, "Invalid number of sections in file header: 65 (at most 64)"},
      {{0xFF, 0xFF, 0xFF, 0xFF}, false, "Invalid number of sections in file header: 4294967295 (at most 64)"},
  };
  for (const Case& c : cases) {
    // A new table for each case, so no entries are carried over from a read that threw.
    CGlossarySectionsPointer table;
    BufferReader reader(c.bytes.data(), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(Thrown([&] { c.extents64 ? table.ReadSectionExtents64(reader) : table.ReadSectionExtents32(reader); }),
              c.message);
  }
}

TEST(CGlossarySectionsPointer, WidensPointersAtTheirThresholds) {
  struct Case {
    uint64_t words, definitions, files, sequence;
    uint32_t bytesPerPointer;
    SLookupOffsetSizes expected;
  };
  // The first two rows sit on either side of the limits: word records widen at 0x80000000 bytes,
  // the other sections at 0x100000000. The last two rows show that a width of 8 stays 8 and that
  // sections below their threshold keep even a width of 2.
  const Case cases[] = {
      {0x7FFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 4, {4, 4, 4, 4}},
      {0x80000000, 0x100000000, 0, 0, 4, {8, 8, 4, 4}},
      {0, 0, 0x100000000, 0x100000000, 4, {4, 4, 8, 8}},
      {0, 0, 0, 0, 8, {8, 8, 8, 8}},
      {0x80000000, 0, 0, 0, 2, {8, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    CGlossarySectionsPointer table;
    // The count must cover section 13, the highest number used here, because locations beyond the
    // count are ignored and the sizes would be lost.
    table.SetNumberOfTables(16);
    table.SetTableLocation(kLongWordRecordsTable, 0, c.words);
    table.SetTableLocation(kLongDefinitionRecordsTable, 0, c.definitions);
    table.SetTableLocation(kEmbeddedFileDataTable, 0, c.files);
    table.SetTableLocation(kWordsSequenceTable, 0, c.sequence);
    SLookupOffsetSizes sizes;
    table.CalculateOffsetSizes(c.bytesPerPointer, sizes);
    EXPECT_EQ(sizes.WordRecordOffsetSize, c.expected.WordRecordOffsetSize) << c.words;
    EXPECT_EQ(sizes.DefinitionOffsetSize, c.expected.DefinitionOffsetSize) << c.definitions;
    EXPECT_EQ(sizes.EmbeddedFileOffsetSize, c.expected.EmbeddedFileOffsetSize);
    EXPECT_EQ(sizes.WordsSequenceOffsetSize, c.expected.WordsSequenceOffsetSize);
  }
  // Without sections every width stays at the bytes per pointer.
  CGlossarySectionsPointer none;
  // An empty table has no section that could reach a threshold, so even the odd width 3 comes
  // through unchanged.
  SLookupOffsetSizes sizes;
  none.CalculateOffsetSizes(3, sizes);
  EXPECT_EQ(sizes.WordRecordOffsetSize, 3u);
  EXPECT_EQ(sizes.WordsSequenceOffsetSize, 3u);
}

TEST(CGlossarySectionsPointer, ChecksThatEveryExtentLiesInsideTheFile) {
  CGlossarySectionsPointer table;
  table.SetNumberOfTables(3);
  table.SetTableLocation(0, 364, 36);
  // An empty section that starts right at the end of a 400-byte file still counts as inside.
  table.SetTableLocation(1, 400, 0);
  EXPECT_TRUE(table.CheckExtentsInsideFile(400));
  // 99 is no valid index here, so a value of 0 afterwards must come from the check.
  uint32_t bad = 99;
  // Section 0 ends at 364 + 36 = 400, one byte too far. Section 1 is outside as well, but the
  // first bad one is reported.
  EXPECT_FALSE(table.CheckExtentsInsideFile(399, &bad));
  EXPECT_EQ(bad, 0u);
  // An end that wraps around 2^64 is outside too.
  table.SetTableLocation(2, 0xFFFFFFFFFFFFFFF0ull, 0x20);
  // Section 2 starts 16 bytes below 2^64 and is 32 bytes long, so a plain sum would wrap to 16 and
  // seem to fit. Only 15 bytes are left up to the file size of 2^64 - 1.
  EXPECT_FALSE(table.CheckExtentsInsideFile(~0ull, &bad));
  EXPECT_EQ(bad, 2u);
}

// Sparse files reach the 2 GiB and 4 GiB thresholds: the records of such a
// file are laid out with 8-byte pointers and read back through a section
// reader at file offsets beyond 4 GiB.
TEST(CGlossarySectionsPointer, ReadsWidenedRecordsFromASparseFileBeyondFourGiB) {
  STVDFixture fixture;
  fixture.terms = {{"take", TVDFormat::kWordCaseInsensitive, {{"nehmen", "", std::nullopt}}},
                   {"take /off", TVDFormat::kWordCaseInsensitive, {{"abheben", "p", std::nullopt}}}};
  // Both sections are padded to exactly the size at which their pointers widen.
  fixture.minimumSectionSizes[kLongWordRecordsTable] = TVDFormat::kWordRecordsWideThreshold;
  fixture.minimumSectionSizes[kLongDefinitionRecordsTable] = TVDFormat::kOtherSectionsWideThreshold;
  const STVDFixtureImage image = BuildTVDFixture(fixture);
  // The process id keeps test runs going on at the same time from sharing one file.
  const std::string path = testing::TempDir() + "sparse_" + std::to_string(getpid()) + ".tvd";
  const TVO::BaseString<wchar_t> widePath(std::wstring(path.begin(), path.end()).c_str());
  ASSERT_TRUE(WriteTVDFixtureFile(widePath, image));
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The two minimum sizes alone add up to 0x80000000 + 0x100000000. st_size gives the length of
  // the file, not the disk blocks in use, so the holes count.
  EXPECT_GT(static_cast<uint64_t>(info.st_size), 0x180000000ull);

  {
    BLLFileReader file(widePath);
    // The extents reader begins with the section count, so the file has to stand there first.
    file.SetPosition(TVDFormat::kOffsetSectionCount);
    CGlossarySectionsPointer table;
    table.ReadSectionExtents64(file);
    EXPECT_TRUE(table.CheckExtentsInsideFile(static_cast<uint64_t>(file.GetSize())));
    SLookupOffsetSizes widths;
    table.CalculateOffsetSizes(4, widths);
    EXPECT_EQ(widths.WordRecordOffsetSize, 8u);
    EXPECT_EQ(widths.DefinitionOffsetSize, 8u);

    uint64_t wordsOffset = 0, wordsSize = 0, definitionsOffset = 0, definitionsSize = 0;
    table.GetTableLocation(kLongWordRecordsTable, wordsOffset, wordsSize);
    table.GetTableLocation(kLongDefinitionRecordsTable, definitionsOffset, definitionsSize);
    EXPECT_GT(definitionsOffset, 0x80000000ull);
    CPositionBasedSectionReader words(file, wordsOffset, wordsSize);
    // This position counts from the start of the section, not of the file, as do those of the
    // definition records. The key has no slash, while the term read back below does.
    const uint64_t at = image.wordRecords.at("take off");
    words.SetPosition(static_cast<long long>(at));
    STVDLongWordRecord expression;
    // The second argument is what remains of the section from the record's start.
    expression.Read(words, wordsSize - at, widths);
    TVO::BaseString<char> term;
    expression.GetTerm(words, 0, wordsSize, widths, true, term);
    EXPECT_EQ(term, "take /off");

    CPositionBasedSectionReader definitions(file, definitionsOffset, definitionsSize);
    definitions.SetPosition(static_cast<long long>(image.definitionRecords[1]));
    STVDLongTranslationRecord record;
    record.Read(definitions, definitionsSize - image.definitionRecords[1], widths);
    // The translation points back to its term by the term's position within section 12.
    EXPECT_EQ(record.sourceOffset, at);
    // The text is taken from 4 bytes into the block; 7 is the length of the expected word.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record.block.Get()) + 4, 7), "abheben");

    // The translation offsets lie beyond 4 GiB in the file, 8 bytes each.
    uint64_t indexOffset = 0, indexSize = 0;
    table.GetTableLocation(kTranslationOffsetsTable, indexOffset, indexSize);
    EXPECT_GT(indexOffset, 0x100000000ull);
    CPositionBasedSectionReader index(file, indexOffset, indexSize);
    std::vector<uint64_t> offsets;
    ReadOffsets64(index, static_cast<uint32_t>(indexSize / 8), offsets);
    // One offset per translation, in the order of the fixture's terms; the first record starts at
    // 0.
    EXPECT_EQ(offsets, (std::vector<uint64_t>{0, image.definitionRecords[1]}));
  }
  // Comes after the inner scope, so the file reader has been destroyed by then.
  unlink(path.c_str());
}
