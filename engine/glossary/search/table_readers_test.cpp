#include "engine/glossary/search/table_readers.h"

#include "platform/files/testing/file_environment_doubles.h"
#include "engine/foundation/files/file_streams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kSectionOffset = 4100;
constexpr uint64_t kSectionSize = 30000;

unsigned char ByteAt(uint64_t position) {
  return static_cast<unsigned char>(position * 7 + position / 251);
}

void WriteFile(const std::string& path, size_t size) {
  std::vector<unsigned char> bytes(size);
  for (size_t i = 0; i < size; ++i) {
    bytes[i] = ByteAt(i);
  }
  std::unique_ptr<IFile> file = FileEnvironment().Open(path, "wb", 0600);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->Write(bytes.data(), bytes.size()), static_cast<int64_t>(bytes.size()));
  ASSERT_EQ(file->Close(), 0);
}

}  // namespace

// Reads through the file window give the section's bytes whatever their
// place: inside one window, across its end, clipped at the section's end,
// larger than the window, before and after a window elsewhere.
TEST(FileTableReader, ReadsGiveTheSectionsBytes) {
  CMemoryFileEnvironment memory;
  CScopedFileEnvironment scope(memory);
  WriteFile("/g.tvd", 40000);
  BLLFile file;
  ASSERT_EQ(file.Open(L"/g.tvd", BLLFile::read), BLLFile::success);
  file.EnableExpectedFilePosition(true);
  CServingTimes times;
  CLookupFileTableReader reader(&file, kSectionOffset, kSectionSize);
  reader.SetServingTimes(&times);
  struct SCase {
    uint64_t offset;
    unsigned count;
    unsigned expected;
  };
  const SCase cases[] = {
      {0, 4, 4},          {4, 4, 4},          {8185, 20, 20},     {29990, 100, 10}, {30000, 1, 0},
      {100, 9000, 9000},  {12000, 1, 1},      {3, 1, 1},          {0, 0, 0},        {29999, 1, 1},
      {8000, 8192, 8192}, {16000, 8191, 8191}, {UINT64_MAX, 4, 0},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.offset);
    std::vector<unsigned char> buffer(c.count + 1, 0xEE);
    ASSERT_EQ(reader.Read(c.offset, buffer.data(), c.count, kReadWordRecord), c.expected);
    for (unsigned i = 0; i < c.expected; ++i) {
      ASSERT_EQ(buffer[i], ByteAt(kSectionOffset + c.offset + i)) << i;
    }
    EXPECT_EQ(buffer[c.expected], 0xEE);
  }
  // Small neighbouring reads cost one call to the file between them.
  const int64_t before = times.GetStream(IServingTimes::kStreamFileRead).count;
  unsigned char bytes[8];
  ASSERT_EQ(reader.Read(26000, bytes, 4, kReadHashRange), 4u);
  ASSERT_EQ(reader.Read(26004, bytes, 4, kReadHashRange), 4u);
  ASSERT_EQ(reader.Read(26100, bytes, 8, kReadHashRange), 8u);
  EXPECT_EQ(times.GetStream(IServingTimes::kStreamFileRead).count, before + 1);
  EXPECT_EQ(times.GetFileRead(kReadHashRange).count, 3);
  EXPECT_STREQ(GetFileReadCallerName(kReadHashRange), "Get Range From Hash Table");
}

// A file cut after it was opened: reads past the cut come back short, as
// without the window, never with stale or foreign bytes.
TEST(FileTableReader, ACutFileGivesShortReads) {
  CMemoryFileEnvironment memory;
  CScopedFileEnvironment scope(memory);
  WriteFile("/g.tvd", 40000);
  BLLFile file;
  ASSERT_EQ(file.Open(L"/g.tvd", BLLFile::read), BLLFile::success);
  CLookupFileTableReader reader(&file, kSectionOffset, kSectionSize);
  WriteFile("/g.tvd", kSectionOffset + 10000);
  unsigned char bytes[64];
  EXPECT_EQ(reader.Read(9990, bytes, 64, kReadDefinition), 10u);
  for (unsigned i = 0; i < 10; ++i) {
    EXPECT_EQ(bytes[i], ByteAt(kSectionOffset + 9990 + i));
  }
  EXPECT_EQ(reader.Read(10000, bytes, 4, kReadDefinition), 0u);
  EXPECT_EQ(reader.Read(20000, bytes, 4, kReadDefinition), 0u);
}

// A positioned read leaves the file's position where it was.
TEST(FileTableReader, ReadAtKeepsThePosition) {
  CMemoryFileEnvironment memory;
  CScopedFileEnvironment scope(memory);
  WriteFile("/g.tvd", 1000);
  BLLFile file;
  ASSERT_EQ(file.Open(L"/g.tvd", BLLFile::read), BLLFile::success);
  file.EnableExpectedFilePosition(true);
  ASSERT_TRUE(file.SetPosition(10));
  unsigned char bytes[4];
  ASSERT_EQ(file.ReadAt(500, bytes, 4), 4);
  EXPECT_EQ(bytes[0], ByteAt(500));
  EXPECT_EQ(file.ReadAt(998, bytes, 4), 2);
  EXPECT_EQ(file.ReadAt(-1, bytes, 4), -1);
  EXPECT_EQ(file.GetPosition(), 10);
  ASSERT_EQ(file.Read(bytes, 1), 1);
  EXPECT_EQ(bytes[0], ByteAt(10));
}
