/*
 * Checks the fixture writer by building images in memory, flattening them and reading fields back
 * at known positions, so that tests relying on those images can trust their layout. Expected
 * numbers are mostly spelled out by hand instead of being taken from the writer. The section
 * extents in the image are absolute, while the offsets stored inside tables and in wordRecords
 * count from the start of their section. The last test covers the recording log, a COM-style test
 * double.
 */
#include "engine/glossary/testing/tvd_fixture_writer.h"
#include "platform/files/testing/file_environment_doubles.h"
#include "platform/files/byte_order.h"

#include "engine/glossary/testing/recording_glossary_log.h"
#include "engine/services/compression/compression_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace {

// Reads big-endian at an absolute file position, so a section-relative offset needs its section's
// offset added first.
uint32_t U32(const std::vector<uint8_t>& file, uint64_t at) {
  return GetBeU32(file.data() + at);
}

}  // namespace

// The size is 364 for header and section table (108 + 16 entries of 16 bytes), 8 for the offsets
// of one bucket and its end, and 4 for the words sequence index.
TEST(TVDFixtureWriter, AnEmptyGlossaryIs376Bytes) {
  const STVDFixtureImage image = BuildTVDFixture(STVDFixture());
  const auto file = image.Flatten();
  ASSERT_EQ(file.size(), 376u);
  EXPECT_EQ(U32(file, 0), TVDFormat::kStamp64);
  EXPECT_EQ(U32(file, 50), TVDFormat::kCompilerVersion);
  EXPECT_EQ(file[100], 4);  // little-endian bytes per pointer
  EXPECT_EQ(U32(file, 104), 16u);
  EXPECT_EQ(image.SectionOffset(kHashBucketsTable), 364u);
  EXPECT_EQ(image.SectionSize(kHashBucketsTable), 8u);
  EXPECT_EQ(image.SectionSize(kWordsSequenceIndexTable), 4u);
  EXPECT_EQ(U32(file, 372), 1u);
  // Empty sections keep the offset at which they would begin.
  EXPECT_EQ(image.SectionOffset(kLongWordRecordsTable), 372u);
  EXPECT_EQ(image.SectionOffset(kMaxTermLengthsTable), 376u);
}

// The file has the image's whole size, a trailing hole included, in any
// file environment (this one has no descriptors).
TEST(TVDFixtureWriter, WritesTheWholeImageIncludingATrailingHole) {
  STVDFixtureImage image = BuildTVDFixture(MakeSampleFixture());
  // No chunk covers these 9 bytes, so a writer that stopped after the last chunk would leave the
  // file short.
  image.fileSize += 9;
  CMemoryFileEnvironment memory;
  CScopedFileEnvironment scope(memory);
  ASSERT_TRUE(WriteTVDFixtureFile(L"/sample.tvd", image));
  std::unique_ptr<IFileMap> map;
  ASSERT_EQ(memory.MapFile("/sample.tvd", map), 0);
  const std::vector<uint8_t> written(map->Data(), map->Data() + map->Size());
  EXPECT_EQ(written, image.Flatten());
  // Guards the end() - 9 below, which needs at least that many bytes.
  ASSERT_GT(written.size(), 9u);
  EXPECT_EQ(std::count(written.end() - 9, written.end(), 0), 9);
}

TEST(TVDFixtureWriter, GivesAbsentPropertiesTheNextValuesOffset) {
  STVDFixture fixture;
  fixture.properties[5] = "abc";
  const STVDFixtureImage image = BuildTVDFixture(fixture);
  const auto file = image.Flatten();
  EXPECT_EQ(image.SectionSize(kPropertyIndexTable), 24u);
  // Ids 0 to 4 are absent and take the offset of the next value, that of id 5, which itself starts
  // at 0. Six 4-byte offsets make the 24 bytes.
  for (int id = 0; id <= 5; ++id) {
    EXPECT_EQ(U32(file, image.SectionOffset(kPropertyIndexTable) + 4 * id), 0u);
  }
  EXPECT_EQ(image.SectionSize(kPropertyDataTable), 3u);
}

TEST(TVDFixtureWriter, GroupsRecordsByBucketWithEqualFoldedTermsAdjacent) {
  STVDFixture fixture;
  fixture.fold = [](const std::string& text) {
    std::string folded = text;
    // The unsigned char parameter matters: tolower is undefined for negative char values.
    std::transform(folded.begin(), folded.end(), folded.begin(), [](unsigned char c) { return std::tolower(c); });
    return folded;
  };
  for (const char* word : {"Apple", "pear", "plum", "apple", "fig"}) {
    fixture.terms.push_back({word, TVDFormat::kWordCaseInsensitive, {{"x", "", std::nullopt}}});
  }
  fixture.wordEntries = 60;  // B = 4
  const STVDFixtureImage image = BuildTVDFixture(fixture);
  const auto file = image.Flatten();
  ASSERT_EQ(image.buckets, 4u);
  const uint64_t buckets = image.SectionOffset(kHashBucketsTable);
  const uint64_t words = image.SectionOffset(kLongWordRecordsTable);
  for (const char* word : {"Apple", "pear", "plum", "apple", "fig"}) {
    const std::string folded = fixture.fold(word);
    // The bucket comes from the CRC of the folded text, whereas wordRecords is keyed by the text
    // as given.
    const uint32_t bucket =
        GetZL()->crc32(0, reinterpret_cast<const unsigned char*>(folded.data()), static_cast<unsigned>(folded.size())) % 4;
    const uint64_t at = image.wordRecords.at(word);
    EXPECT_GE(at, U32(file, buckets + 4 * bucket)) << word;
    EXPECT_LT(at, U32(file, buckets + 4 * (bucket + 1))) << word;
  }
  // Either spelling may come first, so the pair is ordered by offset before its flags are checked.
  const uint64_t first = std::min(image.wordRecords.at("Apple"), image.wordRecords.at("apple"));
  const uint64_t second = std::max(image.wordRecords.at("Apple"), image.wordRecords.at("apple"));
  EXPECT_EQ(second - first, 13u + 5u + 4u);  // adjacent
  // The mask keeps both neighbour flags, so equality also shows that the opposite one is clear.
  EXPECT_EQ(file[words + first] & 0x18, TVDFormat::kWordNextSameFolded);
  EXPECT_EQ(file[words + second] & 0x18, TVDFormat::kWordPreviousSameFolded);
  // Entry 4, one past the last of the 4 buckets, holds the end of the records; this lets bucket +
  // 1 bound every bucket above.
  EXPECT_EQ(U32(file, buckets + 16), image.SectionSize(kLongWordRecordsTable));
}

TEST(TVDFixtureWriter, WritesThirtyTwoBitTablesForOldStamps) {
  STVDFixture fixture;
  fixture.stamp = TVDFormat::kStamp32Old;
  const STVDFixtureImage image = BuildTVDFixture(fixture);
  const auto file = image.Flatten();
  // Entries here take 8 bytes, a 4-byte offset and then a 4-byte size, so 16 of them end at 236.
  EXPECT_EQ(image.SectionOffset(kPropertyIndexTable), 108u + 128u);
  EXPECT_EQ(U32(file, 108 + 8 * kHashBucketsTable), 236u);
  EXPECT_EQ(U32(file, 108 + 8 * kHashBucketsTable + 4), 8u);
}

TEST(CRecordingGlossaryLog, KeepsWarningsWithTheirCountedTextsAndCountsReferences) {
  CRecordingGlossaryLog log;
  IGlossaryLog* sink = &log;
  void* found = nullptr;
  EXPECT_EQ(sink->QueryInterface(IGlossaryLog::kInterfaceId, &found), 0);
  EXPECT_EQ(found, sink);
  // The successful query added a reference to the initial one; the failed query below must add
  // none, or Release would not return 1.
  EXPECT_EQ(log.References(), 2u);
  EXPECT_LT(sink->QueryInterface(0x12345678u, &found), 0);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(sink->Release(), 1u);

  // The text is taken by its stored length, embedded zeros included.
  const wchar_t text[] = L"bad\0offset";
  // The count of 10 is 3 + 1 + 6 characters; reading up to the first zero would keep only "bad".
  BSTRKeeper counted(SysAllocStringLen(text, 10));
  sink->AddWarning(kGlossaryWarningInvalidPropertyOffset, counted.Get());
  sink->AddInformation(L"read");
  ASSERT_EQ(log.Warnings().size(), 1u);
  EXPECT_EQ(log.Warnings()[0].code, 7001);
  EXPECT_EQ(log.Warnings()[0].text, std::wstring(text, 10));
  EXPECT_EQ(log.Information(), std::vector<std::wstring>{L"read"});
}
