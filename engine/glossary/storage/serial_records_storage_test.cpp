#include "engine/glossary/storage/serial_records_storage.h"

#include "engine/foundation/files/file_environment.h"
#include "engine/foundation/memory/owning_pointers.h"
#include "engine/foundation/strings/string_classes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TVO::BaseString<wchar_t> Folder() {
  const std::string folder = testing::TempDir() + "serial_" + std::to_string(getpid()) + "/";
  mkdir(folder.c_str(), 0700);
  return TVO::BaseString<wchar_t>(std::wstring(folder.begin(), folder.end()).c_str());
}

std::string Str(const CBufferPointer& b) {
  return b.GetLength() == 0 ? std::string() : std::string(reinterpret_cast<const char*>(b.Get()), b.GetLength());
}

std::string Record(CSerialRecordsStorage& storage, int32_t index) {
  CBufferPointer record("stale", 5);
  storage.GetRecord(index, record);
  return Str(record);
}

// The six records of 3, 5, 7, 2, 4 and 6 bytes.
const std::vector<std::string> kSix = {"aaa", "bbbbb", "ccccccc", "dd", "eeee", "ffffff"};

void AddSix(CSerialRecordsStorage& storage, bool delayed) {
  for (const std::string& r : kSix) {
    if (delayed) {
      storage.AddRecordDelayed(r.data(), static_cast<uint32_t>(r.size()));
    } else {
      storage.AddRecord(r.data(), static_cast<uint32_t>(r.size()));
    }
  }
  storage.SetEndOfRecords();
}

TEST(CSerialRecordsStorage, GivesRecordsAndOffsetsBackOneByOneAndInChunks) {
  for (bool threaded : {false, true}) {
    SCOPED_TRACE(threaded);
    CSerialRecordsStorage storage(Folder(), L"six", threaded);
    EXPECT_EQ(storage.HasWriterThread(), threaded);
    AddSix(storage, true);
    ASSERT_EQ(storage.GetTotalNumRecords(), 6);
    EXPECT_EQ(storage.GetTotalBytes(), 27u);
    int32_t count = 6;
    const int64_t* offsets = storage.ReadOffsets(0, count);
    ASSERT_EQ(count, 6);
    EXPECT_EQ(std::vector<int64_t>(offsets, offsets + 6), (std::vector<int64_t>{0, 3, 8, 15, 17, 21}));
    for (int32_t i = 0; i < 6; ++i) {
      EXPECT_EQ(Record(storage, i), kSix[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(Record(storage, 6), "");
    EXPECT_EQ(Record(storage, -1), "");

    const struct {
      int32_t first;
      uint32_t budget;
      std::string bytes;
      std::vector<uint32_t> offsets;
    } cases[] = {
        {0, 9, "aaabbbbb", {0, 3}},            // five offsets estimated, two records fit
        {1, 1, "bbbbb", {0}},                  // one record even beyond the budget
        {4, 1, "eeeeffffff", {0, 4}},          // the end reached: all that was read
        {0, 1000, "aaabbbbbcccccccddeeeeffffff", {0, 3, 8, 15, 17, 21}},
        {6, 10, "", {}},
        {-1, 10, "", {}},
    };
    for (const auto& c : cases) {
      CBufferPointer chunk("stale", 5);
      std::vector<uint32_t> chunkOffsets = {99};
      storage.GetRecords(c.first, c.budget, chunk, chunkOffsets);
      EXPECT_EQ(Str(chunk), c.bytes) << c.first << " " << c.budget;
      EXPECT_EQ(chunkOffsets, c.offsets) << c.first << " " << c.budget;
    }
    // Adding after reading still appends after the last record.
    storage.AddRecord("g", 1);
    EXPECT_EQ(Record(storage, 6), "g");
    EXPECT_EQ(Record(storage, 5), "ffffff");
  }
}

TEST(CSerialRecordsStorage, StoresBlocksInOrderOrByIndices) {
  for (bool threaded : {false, true}) {
    SCOPED_TRACE(threaded);
    CSerialRecordsStorage storage(Folder(), L"blocks", threaded);
    storage.AddRecordDelayed("0123456789", 10);
    storage.AddSortedRecordsDelayed(CBufferPointer("xyzw", 4), {0, 1});
    storage.SetEndOfRecords();
    // A, B, C at 0, 2, 5 stored as C, A, B.
    storage.AddRecordsByIndicesOrder("AABBBC", 6, {2, 0, 1}, {0, 2, 5});
    ASSERT_EQ(storage.GetTotalNumRecords(), 6);
    int32_t count = 6;
    const int64_t* offsets = storage.ReadOffsets(0, count);
    EXPECT_EQ(std::vector<int64_t>(offsets, offsets + count), (std::vector<int64_t>{0, 10, 11, 14, 15, 17}));
    const std::vector<std::string> expected = {"0123456789", "x", "yzw", "C", "AA", "BBB"};
    for (int32_t i = 0; i < 6; ++i) {
      EXPECT_EQ(Record(storage, i), expected[static_cast<size_t>(i)]);
    }
  }
}

TEST(CSerialRecordsStorage, AnEmptyStorageAndEmptyRecordsGiveEmptyChunks) {
  CSerialRecordsStorage storage(Folder(), L"empty", false);
  CBufferPointer chunk("stale", 5);
  std::vector<uint32_t> offsets = {1};
  storage.GetRecords(0, 100, chunk, offsets);
  EXPECT_EQ(chunk.GetLength(), 0u);
  EXPECT_TRUE(offsets.empty());
  // Records that are all empty: an average of 0.
  for (int i = 0; i < 5; ++i) {
    storage.AddRecord("", 0);
  }
  storage.GetRecords(1, 100, chunk, offsets);
  EXPECT_EQ(chunk.GetLength(), 0u);
  EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 0, 0, 0}));
}

TEST(CSerialRecordsStorage, TheWriterThreadStoresEverythingBeforeTheEndAndOnDestruction) {
  // Many records across several hand-overs, then the end.
  {
    CSerialRecordsStorage storage(Folder(), L"many", true);
    ASSERT_TRUE(storage.HasWriterThread());
    const std::string record(1000, 'r');
    for (int i = 0; i < 3000; ++i) {
      storage.AddRecordDelayed(record.data(), static_cast<uint32_t>(i % 1000));
    }
    storage.SetEndOfRecords();
    EXPECT_EQ(storage.GetTotalNumRecords(), 3000);
    EXPECT_EQ(Record(storage, 2999).size(), 999u);
  }
  // Destroyed without SetEndOfRecords: the records still reach the files
  // before they are deleted, and nothing is raised.
  auto storage = std::make_unique<CSerialRecordsStorage>(Folder(), L"undone", true);
  storage->AddRecordDelayed("abc", 3);
  storage.reset();
}

TEST(CSerialRecordsStorage, AWriterThreadFailureSurfacesAtTheNextHandOverAndNotFromTheDestructor) {
  CFaultyFileEnvironment faulty(FileEnvironment());
  CScopedFileEnvironment scope(faulty);
  auto storage = std::make_unique<CSerialRecordsStorage>(Folder(), L"full", true);
  faulty.NoSpaceAfter(0);
  const std::string record(700000, 'r');
  // Two records fill the first buffer and hand it over; the writer fails on it.
  storage->AddRecordDelayed(record.data(), static_cast<uint32_t>(record.size()));
  storage->AddRecordDelayed(record.data(), static_cast<uint32_t>(record.size()));
  int code = 0;
  try {
    for (int i = 0; i < 4; ++i) {
      storage->AddRecordDelayed(record.data(), static_cast<uint32_t>(record.size()));
    }
  } catch (int thrown) {
    code = thrown;
  }
  EXPECT_EQ(code, SerialRecordsCodes::kWritingFailed);
  storage.reset();  // raises nothing
}

TEST(CSerialRecordsMemoryStorage, AppendsWholeRecordsOrRefusesThem) {
  CSerialRecordsMemoryStorage memory;
  EXPECT_THROW(memory.Reserve(100000, 30000), COutOfMemoryException);
  memory.Reserve(10, 4);
  EXPECT_EQ(memory.AddRecord("abc", 3), 3u);
  EXPECT_EQ(memory.AddRecord("", 0), 0u);
  EXPECT_EQ(memory.AddRecord("defg", 4), 4u);
  EXPECT_EQ(memory.GetRecordOffsets(), (std::vector<uint32_t>{0, 3, 3}));
  EXPECT_EQ(memory.GetBlockSize(), 7u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory.GetRecordByOffset(3)), 4), "defg");
  // A record that cannot be held is refused whole: nothing is appended.
  EXPECT_THROW(memory.AddRecord("x", UINT32_MAX), COutOfMemoryException);
  EXPECT_EQ(memory.GetRecordOffsets().size(), 3u);
  EXPECT_EQ(memory.GetBlockSize(), 7u);
}

}  // namespace
