#include "engine/glossary/storage/serial_records_storage.h"

#include "platform/files/testing/file_environment_doubles.h"
#include "engine/foundation/memory/owning_pointers.h"
#include "engine/foundation/strings/string_classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TVO::BaseString<wchar_t> SerialFolder() {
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
    CSerialRecordsStorage storage(SerialFolder(), L"six", threaded);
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
    CSerialRecordsStorage storage(SerialFolder(), L"blocks", threaded);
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
  CSerialRecordsStorage storage(SerialFolder(), L"empty", false);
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
    CSerialRecordsStorage storage(SerialFolder(), L"many", true);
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
  auto storage = std::make_unique<CSerialRecordsStorage>(SerialFolder(), L"undone", true);
  storage->AddRecordDelayed("abc", 3);
  storage.reset();
}

TEST(CSerialRecordsStorage, AWriterThreadFailureSurfacesAtTheNextHandOverAndNotFromTheDestructor) {
  CFaultyFileEnvironment faulty(FileEnvironment());
  CScopedFileEnvironment scope(faulty);
  auto storage = std::make_unique<CSerialRecordsStorage>(SerialFolder(), L"full", true);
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

constexpr uint32_t kBuffer = CThreadedRecordsBufferExchange::kHandOverSize;

std::string Pattern(size_t n, unsigned seed) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    out[i] = static_cast<char>((i * 7 + i / 251 + seed) & 0xFF);
  }
  return out;
}

// The bytes of the files in folder whose names start with prefix, in name
// order (the parts of a series follow each other so).
std::string FilesBytes(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (std::string(entry->d_name).rfind(prefix, 0) == 0) {
        names.push_back(entry->d_name);
      }
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  std::string bytes;
  for (const std::string& name : names) {
    std::ifstream in(folder + name, std::ios::binary);
    bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return bytes;
}

// Every way in of the delayed operations, in one sequence: short records
// that fill the buffers and one that goes on into the next buffer, records
// and blocks longer than a buffer (stored without a copy), blocks in order
// that cross a buffer's end, a shared block, an index-ordered block, and
// empty records, the last ones alone in a buffer after a hand-over.
// Returns the records in the order they must come back.
std::vector<std::string> AddEveryKindOfRecord(CSerialRecordsStorage& storage) {
  std::vector<std::string> records;
  auto add = [&](const std::string& r) {
    storage.AddRecordDelayed(r.data(), static_cast<uint32_t>(r.size()));
    records.push_back(r);
  };
  auto addBlock = [&](const std::string& block, const std::vector<uint32_t>& offsets) {
    storage.AddSortedRecordsDelayed(block.data(), static_cast<uint32_t>(block.size()), offsets);
    for (size_t i = 0; i < offsets.size(); ++i) {
      const size_t end = i + 1 < offsets.size() ? offsets[i + 1] : block.size();
      records.push_back(block.substr(offsets[i], end - offsets[i]));
    }
  };
  add("abc");
  add("");
  add(Pattern(1000, 1));
  add(Pattern(kBuffer - 100, 2));  // goes on into the second buffer
  add(Pattern(2 * kBuffer + 17, 3));
  add("de");
  addBlock(Pattern(700000, 4), {0, 10, 400000});
  addBlock(Pattern(700000, 5), {0, 350000});  // crosses into the next buffer
  addBlock(Pattern(kBuffer, 6), {0, kBuffer / 2});
  const std::string shared = Pattern(kBuffer + 3, 7);
  storage.AddSortedRecordsDelayed(CBufferPointer(shared.data(), shared.size()), {0, 5});
  records.push_back(shared.substr(0, 5));
  records.push_back(shared.substr(5));
  // A, B, C at 0, 2, 5 stored as C, A, B.
  storage.AddRecordsByIndicesOrderDelayed("AABBBC", 6, {2, 0, 1}, {0, 2, 5});
  records.insert(records.end(), {"C", "AA", "BBB"});
  add(Pattern(kBuffer - 3, 8));
  add("xyz");  // fills the buffer exactly: it is handed over
  add("");
  add("");
  return records;
}

TEST(CSerialRecordsStorage, StoresTheSameFilesWithAndWithoutTheWriterThread) {
  const std::wstring wideFolder = SerialFolder().c_str();
  const std::string folder(wideFolder.begin(), wideFolder.end());
  for (bool threaded : {false, true}) {
    SCOPED_TRACE(threaded);
    const std::string title = threaded ? "everyT" : "everyU";
    CSerialRecordsStorage storage(SerialFolder(),
                                  TVO::BaseString<wchar_t>(std::wstring(title.begin(), title.end()).c_str()), threaded);
    EXPECT_EQ(storage.HasWriterThread(), threaded);
    const std::vector<std::string> records = AddEveryKindOfRecord(storage);
    storage.SetEndOfRecords();

    ASSERT_EQ(storage.GetTotalNumRecords(), static_cast<int32_t>(records.size()));
    std::string plain;
    std::string offsets;
    for (const std::string& r : records) {
      for (int k = 0; k < 8; ++k) {
        offsets.push_back(static_cast<char>(plain.size() >> (8 * k)));
      }
      plain += r;
    }
    EXPECT_EQ(storage.GetTotalBytes(), plain.size());
    // The offsets file holds each record's start, 64-bit little-endian.
    EXPECT_TRUE(FilesBytes(folder, "Offsets_" + title + "_") == offsets);
    // The record series holds the records one after another, masked with a
    // 4-byte value by file offset.
    const std::string stored = FilesBytes(folder, "SLFS_" + title + "_");
    ASSERT_EQ(stored.size(), plain.size());
    size_t unmasked = 0;
    while (unmasked < plain.size() &&
           (stored[unmasked] ^ plain[unmasked]) == (stored[unmasked % 4] ^ plain[unmasked % 4])) {
      ++unmasked;
    }
    EXPECT_EQ(unmasked, plain.size());
    for (int32_t i = 0; i < storage.GetTotalNumRecords(); ++i) {
      EXPECT_TRUE(Record(storage, i) == records[static_cast<size_t>(i)]) << i;
    }
  }
}

TEST(CSerialRecordsStorage, AFailureToStoreALongRecordIsRaisedAtOnceAndAgainAtTheEnd) {
  CFaultyFileEnvironment faulty(FileEnvironment());
  CScopedFileEnvironment scope(faulty);
  auto storage = std::make_unique<CSerialRecordsStorage>(SerialFolder(), L"fulllong", true);
  faulty.NoSpaceAfter(0);
  const std::string record(kBuffer, 'r');
  auto codeOf = [](auto operation) {
    try {
      operation();
    } catch (int thrown) {
      return thrown;
    }
    return 0;
  };
  EXPECT_EQ(codeOf([&] { storage->AddRecordDelayed(record.data(), kBuffer); }), SerialRecordsCodes::kWritingFailed);
  // Stopped: nothing more is stored, and every call says why.
  EXPECT_EQ(codeOf([&] { storage->AddRecordDelayed("d", 1); }), SerialRecordsCodes::kWritingFailed);
  EXPECT_EQ(codeOf([&] { storage->SetEndOfRecords(); }), SerialRecordsCodes::kWritingFailed);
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
