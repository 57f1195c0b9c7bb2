#include "engine/glossary/compiler/serial_records_sort.h"

#include "engine/foundation/strings/code_page.h"
#include "platform/files/testing/file_environment_doubles.h"
#include "engine/foundation/files/temporary_storage.h"
#include "engine/foundation/io/stream_interfaces.h"
#include "engine/foundation/strings/string_classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <random>
#include <string>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// The compiler's scratch files now in the engine's temporary folder.
std::vector<std::string> ScratchFiles() {
  std::vector<std::string> names;
  const std::string folder = BytesFromWide(TemporaryStorage::Get()->GetTemporaryFolder());
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.rfind("SLFS_", 0) == 0 || name.rfind("Offsets", 0) == 0) {
        names.push_back(name);
      }
    }
    closedir(dir);
  }
  return names;
}

class SortTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    static const std::string folder = [] {
      std::string pattern = testing::TempDir() + "sortXXXXXX";
      EXPECT_NE(mkdtemp(pattern.data()), nullptr);
      return pattern;
    }();
    TemporaryStorage::SetTemporaryFolder(WString(std::wstring(folder.begin(), folder.end()).c_str()));
    ASSERT_TRUE(TemporaryStorage::Get()->IsReady());
  }
  void SetUp() override { ASSERT_TRUE(ScratchFiles().empty()); }
  void TearDown() override { EXPECT_TRUE(ScratchFiles().empty()) << "scratch files left behind"; }
};

// A Unicode form record: an entry number, the characters, then a 32-bit
// zero (all little-endian, as on the machines this runs on).
std::string Form(const std::u32string& text, uint32_t entryNumber = 7) {
  std::string record(reinterpret_cast<const char*>(&entryNumber), 4);
  record.append(reinterpret_cast<const char*>(text.data()), text.size() * 4);
  record.append(4, '\0');
  return record;
}

SerialRecordsStoragePtr Store(const std::vector<std::string>& records, const wchar_t* title = L"sorttest") {
  SerialRecordsStoragePtr storage = CreateSortStorage(WString(title));
  for (const std::string& r : records) {
    storage->AddRecordDelayed(r.data(), static_cast<uint32_t>(r.size()));
  }
  storage->SetEndOfRecords();
  return storage;
}

std::vector<std::string> ReadAll(CSerialRecordsStorage& storage) {
  std::vector<std::string> out;
  CReadAheadSerialRecords reader(100, &storage, 0, storage.GetTotalNumRecords());
  const void* record = nullptr;
  unsigned length = 0;
  while (reader.ReadNextRecord(&record, length)) {
    out.emplace_back(static_cast<const char*>(record), length);
  }
  EXPECT_EQ(record, nullptr);
  return out;
}

class CountingReport : public CStackBasedProgressReport {
public:
  ~CountingReport() = default;

protected:
  void SetGlobalProgress(double) override {}
};

// Records per load of a storage of equal records under a budget, as the
// storage measures it.
int RecordsPerLoad(uint32_t recordBytes, uint32_t budget) {
  SerialRecordsStoragePtr probe = Store(std::vector<std::string>(200, std::string(recordBytes, 'x')));
  CBufferPointer load;
  std::vector<uint32_t> offsets;
  probe->GetRecords(0, budget, load, offsets);
  return static_cast<int>(offsets.size());
}

// Forms of 2 to 5 characters over a small alphabet, so that many repeat
// and many are prefixes of others; each record is padded to 24 bytes.
std::vector<std::string> RandomForms(int n, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::string> forms;
  for (int i = 0; i < n; ++i) {
    std::u32string text;
    const int length = 1 + static_cast<int>(random() % 4);
    for (int k = 0; k < length; ++k) {
      text.push_back(static_cast<char32_t>(U'a' + random() % 3));
    }
    // Some characters lie above U+FFFF: they sort by their low 16 bits
    // (U+1F600 as 0xF600, U+10000 as 0, right after the form's end).
    if (random() % 8 == 0) {
      text.back() = random() % 2 == 0 ? U'\U0001F600' : U'\U00010000';
    }
    std::string record = Form(text, random());
    record.resize(28, '\x7f');  // bytes after the terminator play no part
    forms.push_back(record);
  }
  return forms;
}

bool FormLess(const std::string& a, const std::string& b) {
  return CompareUnicodeWordRecords(reinterpret_cast<const unsigned char*>(a.data()),
                                   reinterpret_cast<const unsigned char*>(b.data())) < 0;
}

// The forms of records, without their entry numbers.
std::vector<std::string> Forms(std::vector<std::string> records) {
  for (std::string& r : records) {
    size_t end = 4;
    while (end + 4 <= r.size() && r.compare(end, 4, std::string(4, '\0')) != 0) {
      end += 4;
    }
    r = r.substr(4, end - 4);
  }
  return records;
}

TEST_F(SortTest, UnicodeFormsComeOutInCodePointOrderWhateverTheNumberOfRuns) {
  constexpr uint32_t kBudget = 15 * 64;  // 64-byte merge readers
  const int perLoad = RecordsPerLoad(28, kBudget);
  ASSERT_GT(perLoad, 1);
  struct Case {
    int records;
    int runs;
    int passes;
  };
  const Case cases[] = {
      {0, 0, 0},                         // empty: a new empty storage
      {1, 1, 0},                         // one record
      {perLoad, 1, 0},                   // one run, no merge
      {15 * perLoad, 15, 1},             // one group of 15
      {16 * perLoad, 16, 2},             // two runs merged, then 15
      {15 * 15 * perLoad + 3, 226, 3},  // three passes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    std::vector<std::string> forms = RandomForms(c.records, static_cast<unsigned>(c.records));
    SerialRecordsStoragePtr storage = Store(forms);
    // The sort hands back a new storage and lets the input go (a freed
    // storage's address may be reused, so it is watched, not compared).
    const std::weak_ptr<CSerialRecordsStorage> input = storage;
    int comparisons = 0;
    CountingReport report;
    const SSortStatistics stats =
        SortSerialRecords(storage, SUnicodeWordsComparePredicate(comparisons, report), static_cast<int>(kBudget));
    ASSERT_TRUE(storage);
    EXPECT_TRUE(input.expired());
    EXPECT_EQ(stats.runs, c.runs);
    EXPECT_EQ(stats.passes, c.passes);
    EXPECT_EQ(storage->GetFileTitle(), WString(L"sorttest"));
    EXPECT_EQ(comparisons > 0, c.records > 1);
    std::stable_sort(forms.begin(), forms.end(), FormLess);
    const std::vector<std::string> sorted = ReadAll(*storage);
    ASSERT_EQ(sorted.size(), forms.size());
    // Equal forms lie together; the order of their entry numbers is free.
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), FormLess));
    EXPECT_TRUE(Forms(sorted) == Forms(forms));
    std::vector<std::string> a = sorted, b = forms;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_TRUE(a == b);
    // Only the result's files are left.
    EXPECT_LE(ScratchFiles().size(), 2u);
  }
}

// The sort takes two forms whose keys are equal for one form when the keys
// hold both whole. Forms ending just before, at and after the keys' 16
// bytes, units of one, two and three bytes in the keys (and the code's
// edges), and units 0 from characters above U+FFFF must still come out in
// the predicate's order.
TEST_F(SortTest, UnicodeFormsEndingAroundTheKeysLengthAreOrderedByTheirWholeForm) {
  const char32_t rare[] = {U'\U00010000', U'\U00010062', U'\u007D', U'\u007E', U'\u00E9',
                           U'\u807D',     U'\u807E',     U'\uFFFF', U'\u0001', U'\u4E2D'};
  std::mt19937 random(5);
  std::vector<std::string> forms;
  for (int i = 0; i < 4000; ++i) {
    // 4 to 7 characters of which any may take two or three key bytes, or
    // 13 to 17 that begin alike, so that many keys are equal.
    const bool longForm = random() % 2 == 0;
    std::u32string text(longForm ? 13 + random() % 5 : 4 + random() % 4, U'a');
    for (size_t k = longForm ? 11 : 0; k < text.size(); ++k) {
      const unsigned pick = random() % 24;
      text[k] = pick < std::size(rare) ? rare[pick] : U'a' + pick % 2;
    }
    forms.push_back(Form(text, static_cast<uint32_t>(i)));
  }
  SerialRecordsStoragePtr storage = Store(forms);
  int comparisons = 0;
  CountingReport report;
  const SSortStatistics stats = SortSerialRecords(storage, SUnicodeWordsComparePredicate(comparisons, report), 15 * 256);
  EXPECT_GE(stats.passes, 2);
  std::vector<std::string> sorted = ReadAll(*storage);
  // U+10062 sorts as 'b': equal forms may hold different characters.
  EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), FormLess));
  std::sort(sorted.begin(), sorted.end());
  std::sort(forms.begin(), forms.end());
  EXPECT_TRUE(sorted == forms);
}

// Loads of many thousand records are dealt into bins by their keys' first
// eight bytes before the bins are sorted: forms whose first bytes spread
// widely, all agree, or differ only in the eighth must still come out in
// the predicate's order, each record once.
TEST_F(SortTest, LargeLoadsComeOutInOrderHoweverTheirLeadingKeyBytesSpread) {
  std::mt19937 random(11);
  auto withPrefix = [&random](const std::u32string& prefix, bool lastVaries) {
    std::vector<std::string> forms;
    for (int i = 0; i < 40000; ++i) {
      std::u32string text = prefix;
      if (lastVaries) {
        text.back() = static_cast<char32_t>(U'a' + random() % 26);
      }
      for (unsigned k = random() % 4; k > 0; --k) {
        text.push_back(static_cast<char32_t>(U'a' + random() % 3));
      }
      forms.push_back(Form(text, static_cast<uint32_t>(i)));
    }
    return forms;
  };
  const std::vector<std::string> cases[] = {
      RandomForms(40000, 11),              // first bytes spread, many repeats
      withPrefix(U"abcabcab", false),      // first eight bytes all equal
      withPrefix(U"abcabcab", true),       // only the eighth differs
  };
  for (const std::vector<std::string>& forms : cases) {
    SerialRecordsStoragePtr storage = Store(forms);
    int comparisons = 0;
    CountingReport report;
    const SSortStatistics stats =
        SortSerialRecords(storage, SUnicodeWordsComparePredicate(comparisons, report), 15 * 64 * 1024);
    EXPECT_GE(stats.runs, 2);
    std::vector<std::string> sorted = ReadAll(*storage);
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), FormLess));
    std::vector<std::string> expected = forms;
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_TRUE(sorted == expected);
  }
}

TEST_F(SortTest, ARecordLargerThanTheBufferIsARunOfItsOwnAndIsMergedWhole) {
  std::vector<std::string> forms = RandomForms(300, 7);
  std::u32string huge(700, U'b');
  forms.insert(forms.begin() + 150, Form(huge));
  forms.insert(forms.begin() + 10, Form(std::u32string(400, U'a')));
  SerialRecordsStoragePtr storage = Store(forms);
  int comparisons = 0;
  CountingReport report;
  const SSortStatistics stats = SortSerialRecords(storage, SUnicodeWordsComparePredicate(comparisons, report), 15 * 64);
  EXPECT_GE(stats.passes, 1);
  std::stable_sort(forms.begin(), forms.end(), FormLess);
  EXPECT_TRUE(Forms(ReadAll(*storage)) == Forms(forms));
}

// Keys: a 32-bit group at offset 0, then a 32-bit number at offset 4;
// records carry a payload after them.
struct SGroupNumberExtractor {
  struct SortIndex {
    uint32_t group = 0;
    int32_t number = 0;
  };
  SortIndex ExtractSortIndex(const void* record, unsigned length) const {
    EXPECT_GE(length, 8u);
    SortIndex key;
    memcpy(&key.group, record, 4);
    memcpy(&key.number, static_cast<const char*>(record) + 4, 4);
    return key;
  }
  bool operator()(const SortIndex& a, const SortIndex& b) const {
    return a.group != b.group ? a.group < b.group : a.number < b.number;
  }
};

std::string Keyed(uint32_t group, int32_t number, size_t payload) {
  std::string record(8 + payload, static_cast<char>('a' + number % 26));
  memcpy(record.data(), &group, 4);
  memcpy(record.data() + 4, &number, 4);
  return record;
}

TEST_F(SortTest, ExtractedKeysOrderRecordsAcrossRunsAndPasses) {
  std::mt19937 random(3);
  std::vector<std::string> records;
  for (int i = 0; i < 5000; ++i) {
    // Few groups, so that most records differ only in their number.
    records.push_back(Keyed(random() % 4 + (random() % 50 == 0 ? 0x80000000u : 0u), i, random() % 40));
  }
  std::shuffle(records.begin(), records.end(), random);
  SerialRecordsStoragePtr storage = Store(records, L"keyed");
  SGroupNumberExtractor extractor;
  const SSortStatistics stats = SortSerialRecordsExtractIndices(storage, extractor, 15 * 128);
  EXPECT_GE(stats.passes, 2);
  std::sort(records.begin(), records.end(), [&](const std::string& a, const std::string& b) {
    return extractor(extractor.ExtractSortIndex(a.data(), 8), extractor.ExtractSortIndex(b.data(), 8));
  });
  EXPECT_TRUE(ReadAll(*storage) == records);
  EXPECT_EQ(storage->GetFileTitle(), WString(L"keyed"));
}

TEST_F(SortTest, AFullDiskLeavesNoScratchFileAndAnEmptyPointer) {
  // Fails in run formation, in the first pass and in the last pass.
  std::vector<std::string> records;
  for (int i = 0; i < 3000; ++i) {
    records.push_back(Keyed(static_cast<uint32_t>((i * 7919) % 1000), i, 12));
  }
  const uint64_t total = records.size() * 20;
  for (const uint64_t room : {total / 2, total + total / 2, 2 * total + total / 2}) {
    SCOPED_TRACE(room);
    SerialRecordsStoragePtr storage = Store(records, L"full");
    CFaultyFileEnvironment faulty(SystemFileEnvironment());
    CScopedFileEnvironment scope(faulty);
    faulty.NoSpaceAfter(room);
    SGroupNumberExtractor extractor;
    bool failed = false;
    try {
      SortSerialRecordsExtractIndices(storage, extractor, 15 * 256);
    } catch (const CWriteFailureException&) {
      failed = true;
    }
    EXPECT_TRUE(failed);
    EXPECT_FALSE(storage);
    EXPECT_TRUE(ScratchFiles().empty());
  }
}

class SweepTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "sweepXXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern + "/";
  }
  void TearDown() override {
    for (const char* name : {"SLFS_live_1.tmp", "Offsets_dead_1.tmp", "LkpBdr_fresh.tmp", "keep_old.tmp",
                             "SLFS_link.tmp", "LkpGlsBdr_dead.tmp", "Lookup_1a2b.tmp", "Lookup_1a2b.tmp.Xy12Ab",
                             "Lookup_glossary.tvd", "Lookup_1a2b.tmp.tvd", "Lookup_live.tmp", "Lookup_c3.tmp"}) {
      unlink((folder_ + name).c_str());
    }
    rmdir(folder_.c_str());
  }
  void Make(const char* name, bool old) const {
    const std::string path = folder_ + name;
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fputs("scratch", file);
    fclose(file);
    if (old) {
      const timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
      ASSERT_EQ(utimes(path.c_str(), times), 0);
    }
  }
  bool Exists(const char* name) const { return access((folder_ + name).c_str(), F_OK) == 0; }
  std::string folder_;
};

TEST_F(SweepTest, DeadInstallationOutputsGoButNoGlossaryOfASimilarName) {
  struct SCase {
    const char* name;
    bool held;
    bool swept;
  };
  const SCase cases[] = {
      {"Lookup_1a2b.tmp", false, true},          // an output a dead installation left
      {"Lookup_1a2b.tmp.Xy12Ab", false, true},   // the file it was being written to
      {"Lookup_c3.tmp", true, false},            // a live installation's, held open
      {"Lookup_glossary.tvd", false, false},     // a glossary of that name
      {"Lookup_1a2b.tmp.tvd", false, false},
      {"Lookup_live.tmp", false, false},         // no hexadecimal number
  };
  std::vector<int> held;
  for (const SCase& c : cases) {
    Make(c.name, true);
    if (c.held) held.push_back(open((folder_ + c.name).c_str(), O_RDONLY));
  }
  EXPECT_EQ(SweepDeadBuildFiles(WString(std::wstring(folder_.begin(), folder_.end()).c_str())), 2);
  for (int descriptor : held) close(descriptor);
  for (const SCase& c : cases) {
    EXPECT_EQ(Exists(c.name), !c.swept) << c.name;
  }
}

TEST_F(SweepTest, OnlyOldClosedScratchFilesOfThisUserGo) {
  Make("SLFS_live_1.tmp", true);
  const int live = open((folder_ + "SLFS_live_1.tmp").c_str(), O_RDONLY);  // a live build holds it
  ASSERT_GE(live, 0);
  Make("Offsets_dead_1.tmp", true);
  Make("LkpGlsBdr_dead.tmp", true);
  Make("LkpBdr_fresh.tmp", false);
  Make("keep_old.tmp", true);
  ASSERT_EQ(symlink((folder_ + "keep_old.tmp").c_str(), (folder_ + "SLFS_link.tmp").c_str()), 0);
  EXPECT_EQ(SweepDeadBuildFiles(WString(std::wstring(folder_.begin(), folder_.end()).c_str())), 2);
  close(live);
  EXPECT_TRUE(Exists("SLFS_live_1.tmp"));
  EXPECT_FALSE(Exists("Offsets_dead_1.tmp"));
  EXPECT_FALSE(Exists("LkpGlsBdr_dead.tmp"));
  EXPECT_TRUE(Exists("LkpBdr_fresh.tmp"));
  EXPECT_TRUE(Exists("keep_old.tmp"));
  EXPECT_TRUE(Exists("SLFS_link.tmp"));
}

// The sweep goes through the file environment, and a folder whose name is
// not ASCII is swept like any other.
TEST(SweepInEnvironment, SweepsAFolderWithANonAsciiName) {
  CMemoryFileEnvironment memory;
  CScopedFileEnvironment scope(memory);
  const std::string folder = "/tmp/Gl\xc3\xb6ssar \xe8\xaf\x8d/";
  ASSERT_EQ(memory.MakeFolder("/tmp", 0700), 0);
  ASSERT_EQ(memory.MakeFolder(folder, 0700), 0);
  const int64_t old = 1000000000;
  for (const char* name : {"Offsets_dead_1.tmp", "LkpBdr_dead.tmp", "LkpGlsBdr_fresh.tmp", "keep_old.tmp"}) {
    ASSERT_NE(memory.Open(folder + name, "wb", 0600), nullptr);
    const bool fresh = std::string(name).find("fresh") != std::string::npos;
    ASSERT_EQ(memory.SetTimes(folder + name, fresh ? nullptr : &old, fresh ? nullptr : &old), 0);
  }
  EXPECT_EQ(SweepDeadBuildFiles(WString(L"/tmp/Gl\u00f6ssar \u8bcd")), 2);
  std::vector<std::string> names;
  ASSERT_EQ(memory.ListFolder(folder, names), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"LkpGlsBdr_fresh.tmp", "keep_old.tmp"}));
}

}  // namespace
