// The low-memory strategy writes the same glossary as the in-memory one for
// the same stream of terms, and leaves no scratch file behind, whatever
// fails.
#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/compiler/compiler_test_seams.h"
#include "engine/glossary/compiler/compiler_test_support.h"
#include "engine/glossary/compiler/in_memory_strategy.h"
#include "engine/glossary/compiler/low_memory_strategy.h"
#include "engine/glossary/compiler/word_entry_sort.h"

#include "engine/foundation/files/temporary_storage.h"
#include "platform/files/testing/file_environment_doubles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <algorithm>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace compiler_test;

using Script = std::function<void(CCommonLookupBuilder&)>;

// The compiler's scratch files in the engine's temporary folder.
std::vector<std::string> ScratchFiles() {
  std::vector<std::string> names;
  const WString& folder = TemporaryStorage::Get()->GetTemporaryFolder();
  const std::string path(folder.c_str(), folder.c_str() + folder.size());
  if (DIR* dir = opendir(path.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != ".." && name.rfind("FolderLock_", 0) != 0) {
        names.push_back(name);
      }
    }
    closedir(dir);
  }
  return names;
}

class LowMemoryTest : public CompilerTest {
protected:
  static void SetUpTestSuite() {
    CompilerTest::SetUpTestSuite();
    // A temporary folder of this process's own, so that the checks for
    // leftovers see no other test's files.
    static const std::string folder = [] {
      std::string pattern = testing::TempDir() + "lowmemXXXXXX";
      EXPECT_NE(mkdtemp(pattern.data()), nullptr);
      return pattern;
    }();
    TemporaryStorage::SetTemporaryFolder(WideFromBytes(folder));
    ASSERT_TRUE(TemporaryStorage::Get()->IsReady());
  }
  void SetUp() override {
    CompilerTest::SetUp();
    ASSERT_TRUE(ScratchFiles().empty());
  }
  void TearDown() override {
    EXPECT_TRUE(ScratchFiles().empty()) << "scratch files left behind: " << ScratchFiles().front();
    CompilerTest::TearDown();
  }

  // The file a script writes in a mode.
  std::string Build(const Script& script, int mode, const std::string& name) {
    auto builder = NewBuilder(name, mode);
    script(*builder);
    builder->Complete();
    builder.reset();
    return Get(name);
  }
};

void Western(CCommonLookupBuilder& builder, int language = -1) {
  SCommonDictionaryAttributes attributes;
  attributes.SourceCodePage = 1252;
  attributes.SourceWinCharset = 0;
  attributes.SourceLanguageIndex = language;
  builder.SetDictionaryAttributes(attributes);
}

int Add(CCommonLookupBuilder& builder, const std::string& term, const std::string& definition,
        bool caseSensitive = false, const MBAlternatesVector* alternates = nullptr) {
  return builder.AddTerm(caseSensitive, Term(term), new CMemoryDefinition(definition), alternates);
}

// Words, alternate forms, expressions with marks and identifiers, pairs
// that differ in case or fold alike, repeated terms.
void Mixed(CCommonLookupBuilder& builder) {
  Western(builder, 0);
  builder.ExpectNumberOfWordEntries(40);
  MBAlternatesVector alternates;
  alternates.push_back("colour");
  alternates.push_back("colours");
  Add(builder, "color", "couleur", false, &alternates);
  Add(builder, "to /go", "aller");
  Add(builder, "/go", "va");
  Add(builder, "go on", "continuer");
  Add(builder, "bank$2$", "rive");
  Add(builder, "river bank$2$", "berge");
  Add(builder, "Paris", "capitale", true);
  Add(builder, "paris", "paris (pari)");
  Add(builder, "PARIS", "PARIS");
  Add(builder, "cafe", "caf\xe9");
  Add(builder, "caf\xe9", "coffee");
  Add(builder, "e-mail", "courriel");
  Add(builder, "cat", "chat");
  Add(builder, "cat", "matou");
  Add(builder, "the cat in the hat", "le chat chapeaut\xe9");
  Add(builder, "a  b", "two spaces");
}

// An update chain: a main term given again, deletions of a word and of an
// expression, an expression word left without expressions.
void Updates(CCommonLookupBuilder& builder) {
  Western(builder, 0);
  Add(builder, "house", "maison");
  Add(builder, "big house", "grande maison");
  Add(builder, "green house", "serre");
  Add(builder, "tree", "arbre");
  Add(builder, "red tree", "arbre rouge");
  Add(builder, "dog", "chien");
  builder.SetNextSession();
  Add(builder, "house", "demeure");
  builder.DeleteTerm(Term("tree"), false);
  builder.DeleteTerm(Term("green house"), false);
  Add(builder, "cat", "chat");
  builder.SetNextSession();
  builder.DeleteTerm(Term("red tree"), false);
  Add(builder, "dog", "toutou");
}

// A UTF-8 glossary with characters above U+FFFF and case pairs.
void Utf8(CCommonLookupBuilder& builder) {
  SCommonDictionaryAttributes attributes;
  attributes.SourceCodePage = kUtf8CodePage;
  attributes.SourceWinCharset = 253;
  builder.SetDictionaryAttributes(attributes);
  Add(builder, "\xf0\x9f\x98\x80", "grin");
  Add(builder, "\xf0\x9f\x98\x80 face", "grinning face");
  Add(builder, "\xf0\x90\x80\x80", "linear b");
  Add(builder, "\xc3\x89t\xc3\xa9", "summer", true);
  Add(builder, "\xc3\xa9t\xc3\xa9", "summer");
  Add(builder, "stra\xc3\x9f" "e", "street");
}

// Many generated terms, so that the sorts run over many runs and passes
// when the buffers are small.
void Many(CCommonLookupBuilder& builder) {
  Western(builder, 0);
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
  };
  static const char* const kSyllables[] = {"ka", "lo", "mir", "ten", "sa", "bru", "ve", "do", "rin", "ach"};
  for (int i = 0; i < 3000; ++i) {
    std::string term;
    const int words = next() % 5 == 0 ? 2 : 1;
    for (int w = 0; w < words; ++w) {
      if (w > 0) {
        term += ' ';
      }
      for (int s = 0, n = 1 + next() % 3; s < n; ++s) {
        term += kSyllables[next() % 10];
      }
    }
    if (next() % 7 == 0) {
      term[0] = static_cast<char>(term[0] - 'a' + 'A');
    }
    Add(builder, term, "definition " + std::to_string(i), next() % 11 == 0);
    if (i == 1500) {
      builder.SetNextSession();
    }
    if (i > 1500 && next() % 13 == 0) {
      builder.DeleteTerm(Term(term), false);
    }
  }
}

// Every headword of a dictd index (word, tab, offset, tab, length) with its
// offset and length as the definition.
Script DictdIndex(const std::string& path) {
  return [path](CCommonLookupBuilder& builder) {
    SCommonDictionaryAttributes attributes;
    attributes.SourceCodePage = kUtf8CodePage;
    attributes.SourceWinCharset = 253;
    attributes.SourceLanguageIndex = 0;
    builder.SetDictionaryAttributes(attributes);
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      const size_t tab = line.find('\t');
      if (tab == std::string::npos || tab == 0 || line.rfind("00-database", 0) == 0 ||
          line.rfind("00database", 0) == 0) {
        continue;
      }
      Add(builder, line.substr(0, tab), line.substr(tab + 1));
    }
  };
}

TEST_F(LowMemoryTest, WritesTheSameBytesAsTheInMemoryStrategy) {
  struct Case {
    const char* name;
    Script script;
    int bufferBytes;  // 0: the real 15 MiB
  };
  const std::string engFra = "/usr/share/dictd/freedict-eng-fra.index";
  std::vector<Case> cases = {
      {"empty", [](CCommonLookupBuilder&) {}, 0},
      {"mixed", Mixed, 0},
      {"mixed, small buffers", Mixed, 15 * 64},
      {"updates", Updates, 0},
      {"updates, small buffers", Updates, 15 * 48},
      {"utf-8", Utf8, 15 * 64},
      {"many, small buffers", Many, 15 * 256},
  };
  if (FILE* probe = fopen(engFra.c_str(), "r")) {
    fclose(probe);
    cases.push_back({"eng-fra", DictdIndex(engFra), 0});
    cases.push_back({"eng-fra, small buffers", DictdIndex(engFra), 15 * 4096});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = c.bufferBytes > 0 ? CSerialSourcesManipulator::SetBufferBytesForTesting(c.bufferBytes)
                                         : CSerialSourcesManipulator::BufferBytes();
    const std::string inMemory = Build(c.script, CCommonLookupBuilder::kInMemory, "mode0.tvd");
    const std::string lowMemory = Build(c.script, CCommonLookupBuilder::kLowMemory, "mode1.tvd");
    CSerialSourcesManipulator::SetBufferBytesForTesting(before);
    ASSERT_FALSE(inMemory.empty());
    EXPECT_TRUE(inMemory == lowMemory) << "sizes " << inMemory.size() << " and " << lowMemory.size();
    EXPECT_EQ(ReadDefinitions(P("mode1.tvd")), ReadDefinitions(P("mode0.tvd")));
    EXPECT_TRUE(ScratchFiles().empty());
  }
}

// Builds Many in mode 1 with small buffers while the disk fills up after
// room bytes; true when the build failed.
bool BuildsWithRoom(LowMemoryTest& test, uint64_t room, std::string& failure) {
  (void)test;
  CFaultyFileEnvironment faulty(SystemFileEnvironment());
  CScopedFileEnvironment scope(faulty);
  faulty.NoSpaceAfter(room);
  try {
    CSilentProgress progress;
    CRecordingGlossaryLog log;
    CCommonLookupBuilder builder(WideFromBytes(testing::TempDir() + "full.tvd"), progress, CCommonLookupBuilder::kLowMemory);
    builder.SetGlossaryLog(&log);
    Many(builder);
    builder.Complete();
    return false;
  } catch (const CWriteFailureException&) {
    failure = "write failure";
  } catch (BWString* text) {
    failure = std::string(text->c_str(), text->c_str() + text->size());
    delete text;
  } catch (BString* text) {
    failure = text->c_str();
    delete text;
  }
  return true;
}

TEST_F(LowMemoryTest, AFullDiskAnywhereLeavesNeitherOutputNorScratchFiles) {
  const int before = CSerialSourcesManipulator::SetBufferBytesForTesting(15 * 256);
  // The whole build writes between 1.6 and 1.8 MB: from the first stored entries
  // through run formation, the merge passes, the rewrites and the final
  // file; the last room is enough.
  int failures = 0;
  for (const uint64_t room : {0ull, 50000ull, 150000ull, 300000ull, 450000ull, 600000ull, 800000ull, 1000000ull,
                              1200000ull, 1400000ull, 1600000ull, 4000000ull}) {
    SCOPED_TRACE(room);
    std::string failure;
    const bool failed = BuildsWithRoom(*this, room, failure);
    if (failed) {
      EXPECT_FALSE(failure.empty());
      ++failures;
    }
    EXPECT_TRUE(ScratchFiles().empty());
    const std::string out = testing::TempDir() + "full.tvd";
    FILE* file = fopen(out.c_str(), "rb");
    EXPECT_EQ(file != nullptr, !failed);
    if (file != nullptr) {
      fclose(file);
      remove(out.c_str());
    }
  }
  EXPECT_EQ(failures, 11);
  CSerialSourcesManipulator::SetBufferBytesForTesting(before);
}

TEST_F(LowMemoryTest, OutOfMemoryInTheLowMemoryBuildLeavesNothingBehind) {
  CScopedStrategyAllocationFailures failing(1u << CCommonLookupBuilder::kLowMemory);
  auto builder = NewBuilder("oom.tvd", CCommonLookupBuilder::kLowMemory);
  Mixed(*builder);
  EXPECT_THROW(builder->Complete(), COutOfMemoryException);
  builder.reset();
  EXPECT_FALSE(Exists("oom.tvd"));
}

TEST_F(LowMemoryTest, DeadBuildsFilesAreSweptAtTheNextBuildButALiveBuildsAreNot) {
  const WString& folder = TemporaryStorage::Get()->GetTemporaryFolder();
  const std::string path = std::string(folder.c_str(), folder.c_str() + folder.size()) + "/";
  for (const char* name : {"SLFS_dead_0001_0001.tmp", "Offsets_dead_1.tmp", "LkpBdr_dead_1.tmp"}) {
    FILE* file = fopen((path + name).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fclose(file);
    const int64_t old = 1000000000;
    ASSERT_EQ(FileEnvironment().SetTimes(path + name, &old, &old), 0);
  }
  // A live build holds its storages open meanwhile.
  auto live = NewBuilder("live.tvd", CCommonLookupBuilder::kLowMemory);
  Mixed(*live);
  const std::vector<std::string> liveFiles = ScratchFiles();
  EXPECT_GE(liveFiles.size(), 3u);
  // Old as they may be, they are open.
  for (const std::string& name : liveFiles) {
    const int64_t old = 1000000000;
    ASSERT_EQ(FileEnvironment().SetTimes(path + name, &old, &old), 0);
  }
  auto next = NewBuilder("next.tvd", CCommonLookupBuilder::kLowMemory);
  for (const char* name : {"SLFS_dead_0001_0001.tmp", "Offsets_dead_1.tmp", "LkpBdr_dead_1.tmp"}) {
    EXPECT_NE(access((path + name).c_str(), F_OK), 0) << name;
  }
  for (const std::string& name : liveFiles) {
    EXPECT_EQ(access((path + name).c_str(), F_OK), 0) << name;
  }
  live->Complete();
  next->Complete();
  live.reset();
  next.reset();
  EXPECT_TRUE(Exists("live.tvd"));
}

// A stored entry: header (hash, number), input 0, record flags, entry
// flags (term, added, plain folding; words for an expression), the term,
// its extent, then the word numbers of an expression.
std::string StoredEntry(uint32_t hash, uint32_t number, const std::string& term, int words, bool plain = true) {
  std::string r;
  auto put32 = [&r](uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      r.push_back(static_cast<char>(v >> (8 * i)));
    }
  };
  put32(hash);
  put32(number);
  put32(0);
  r.push_back(static_cast<char>(words > 0 ? 0x22 : 0x20));
  r.push_back(static_cast<char>(kEntryHasTerm | kEntryAdded | (plain ? kEntryPlainFolding : 0) |
                                (words > 0 ? kEntryHasWords : 0)));
  r += term;
  r.push_back('\0');
  put32(static_cast<uint32_t>(term.size()));
  if (words > 0) {
    put32(static_cast<uint32_t>(words));
    for (int i = 0; i < words; ++i) {
      put32(static_cast<uint32_t>(i));
    }
  }
  return r;
}

TEST_F(LowMemoryTest, WordEntriesSortIntoBucketsThenWordsFoldedTermTermAndEntryNumber) {
  CSimilarCharactersMatch folding;
  folding.SetInputType(0, -1);
  constexpr int kBuckets = 3;
  struct SEntry {
    uint32_t hash;
    std::string term;
    int words;
  };
  // The hashes put every entry in bucket 1 but the last two (bucket 0 and,
  // with the top bit set, bucket 2: 0x80000000 mod 3, unsigned).
  const std::vector<SEntry> kinds = {{1, "cat", 0}, {4, "Cat", 0},  {7, "big cat", 2}, {10, "ant", 0},
                                     {1, "cat", 0}, {3, "zebra", 0}, {0x80000000u, "yak", 0}};
  std::vector<std::string> records;
  std::vector<uint32_t> numbers(kinds.size() * 300);
  for (uint32_t i = 0; i < numbers.size(); ++i) {
    numbers[i] = i;
  }
  std::mt19937 random(11);
  std::shuffle(numbers.begin(), numbers.end(), random);
  for (size_t i = 0; i < numbers.size(); ++i) {
    const SEntry& kind = kinds[i % kinds.size()];
    records.push_back(StoredEntry(kind.hash, numbers[i], kind.term, kind.words));
  }
  SerialRecordsStoragePtr storage = CreateSortStorage(WString(L"entries"));
  for (const std::string& r : records) {
    storage->AddRecordDelayed(r.data(), static_cast<uint32_t>(r.size()));
  }
  storage->SetEndOfRecords();
  CHashAnsiWordEntryIndexExtractor extractor(kBuckets, &folding);
  const SSortStatistics stats = SortSerialRecordsExtractIndices(storage, extractor, 15 * 64);
  EXPECT_GE(stats.passes, 2);
  // Read back: bucket, then single words before the expression, then "ant"
  // < "Cat" < "cat" (folded alike, then exact bytes), each term's entries
  // in entry-number order.
  std::vector<std::pair<std::string, uint32_t>> order;
  CReadAheadSerialRecords reader(1000, storage.get(), 0, storage->GetTotalNumRecords());
  const void* record = nullptr;
  unsigned length = 0;
  while (reader.ReadNextRecord(&record, length)) {
    const auto* bytes = static_cast<const unsigned char*>(record);
    order.emplace_back(std::string(reinterpret_cast<const char*>(bytes + 14)), GetLeU32(bytes + 4));
  }
  ASSERT_EQ(order.size(), records.size());
  const std::vector<std::string> expectedTerms = {"zebra", "ant", "Cat", "cat", "big cat", "yak"};
  std::vector<std::string> terms;
  for (size_t i = 0; i < order.size(); ++i) {
    if (terms.empty() || terms.back() != order[i].first) {
      terms.push_back(order[i].first);
    } else {
      EXPECT_LT(order[i - 1].second, order[i].second) << order[i].first;
    }
  }
  EXPECT_EQ(terms, expectedTerms);
}

// The sort's keys settle most comparisons without the records: it must
// give exactly the order of the in-memory bucket builder's predicate. Terms
// around the keys' length, letters that fold alike (case, accents; in UTF-8
// through multi-byte replacements, so some entries are not plain-folded),
// expressions, a word count above 255, few buckets; entry numbers rising
// (the order a compile adds them) and shuffled; loads small enough for many
// runs.
TEST_F(LowMemoryTest, WordEntrySortKeysGiveTheBucketBuildersOrder) {
  struct Case {
    uint8_t charset;
    std::vector<std::string> letters;
    bool shuffled;
  };
  const Case cases[] = {
      {0, {"a", "A", "b", "B", "\xE9", "\xC9", "\xE8", "e"}, false},
      {0, {"a", "A", "b", "B", "\xE9", "\xC9", "\xE8", "e"}, true},
      {253, {"a", "A", "e", "E", "\xC3\xA9", "\xC3\x89", "\xC3\x9F", "s"}, false},
      {253, {"a", "A", "e", "E", "\xC3\xA9", "\xC3\x89", "\xC3\x9F", "s"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "charset " << int{c.charset} << (c.shuffled ? ", shuffled" : ", rising"));
    CSimilarCharactersMatch folding;
    folding.SetInputType(c.charset, -1);
    constexpr int kBuckets = 3;
    std::mt19937 random(c.charset + (c.shuffled ? 1u : 0u));
    std::vector<uint32_t> numbers(3000);
    for (uint32_t i = 0; i < numbers.size(); ++i) {
      numbers[i] = i;
    }
    if (c.shuffled) {
      std::shuffle(numbers.begin(), numbers.end(), random);
    }
    std::vector<std::string> records;
    for (const uint32_t number : numbers) {
      // 8 to 13 letters mostly, so that terms end on both sides of the keys'
      // eleven folded bytes; few letters, so that many terms repeat.
      std::string term;
      const int length = random() % 4 == 0 ? static_cast<int>(random() % 8) : 8 + static_cast<int>(random() % 6);
      for (int i = 0; i < length; ++i) {
        const size_t pick = i < 6 ? random() % 2 : (random() % 3 == 0 ? random() % c.letters.size() : i % 2);
        term += c.letters[pick];
      }
      const int words = random() % 10 == 0 ? 1 + static_cast<int>(random() % 2) : (random() % 200 == 0 ? 300 : 0);
      std::vector<unsigned char> folded(term.size() * 4 + 4);
      bool plain = true;
      folding.TranslateSimilarCharacters(reinterpret_cast<const unsigned char*>(term.data()),
                                         static_cast<int>(term.size()), folded.data(), plain);
      const uint32_t hash = random() % 2 == 0 ? 1u : static_cast<uint32_t>(random() % 5) | (random() % 2) << 31;
      records.push_back(StoredEntry(hash, number, term, words, plain));
    }
    std::vector<std::string> expected = records;
    CBaseHashAnsiBucketComparePredicate inBucket(&folding);
    auto key = [](const std::string& r) {
      SSourceLinks links;
      SetWordEntryPointers(links, r.data());
      return SBaseWordEntryIndex(links);
    };
    std::sort(expected.begin(), expected.end(), [&](const std::string& a, const std::string& b) {
      const uint32_t bucketA = GetLeU32(reinterpret_cast<const unsigned char*>(a.data())) % kBuckets;
      const uint32_t bucketB = GetLeU32(reinterpret_cast<const unsigned char*>(b.data())) % kBuckets;
      return bucketA != bucketB ? bucketA < bucketB : inBucket(key(a), key(b));
    });
    SerialRecordsStoragePtr storage = CreateSortStorage(WString(L"entries"));
    for (const std::string& r : records) {
      storage->AddRecordDelayed(r.data(), static_cast<uint32_t>(r.size()));
    }
    storage->SetEndOfRecords();
    CHashAnsiWordEntryIndexExtractor extractor(kBuckets, &folding);
    const SSortStatistics stats = SortSerialRecordsExtractIndices(storage, extractor, 15 * 256);
    EXPECT_GE(stats.passes, 2);
    std::vector<std::string> sorted;
    CReadAheadSerialRecords reader(1000, storage.get(), 0, storage->GetTotalNumRecords());
    const void* record = nullptr;
    unsigned length = 0;
    while (reader.ReadNextRecord(&record, length)) {
      sorted.emplace_back(static_cast<const char*>(record), length);
    }
    ASSERT_EQ(sorted.size(), expected.size());
    for (size_t i = 0; i < sorted.size(); ++i) {
      ASSERT_EQ(sorted[i], expected[i]) << "at " << i;
    }
  }
}

// Each case runs in a fresh process (the temporary folder is chosen once
// per process): a missing folder, a file where the folder should be, and a
// link in place of the scratch folder. The system's temporary folder and
// the current folder, which serve when the configured one does not, are
// unusable too.
TEST(LowMemoryTemporaryFolder, AnUnusableFolderGivesAClearMessageAndNoOutput) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string pattern = testing::TempDir() + "unusableXXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string base = pattern + "/";
  FILE* file = fopen((base + "plain").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  fclose(file);
  ASSERT_EQ(mkdir((base + "linked").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((base + "elsewhere").c_str(), 0700), 0);
  const std::string scratch = "BuilderTemp-" + std::to_string(geteuid());
  ASSERT_EQ(symlink((base + "elsewhere").c_str(), (base + "linked/" + scratch).c_str()), 0);
  ASSERT_EQ(mkdir((base + "current").c_str(), 0700), 0);
  file = fopen((base + "current/" + scratch).c_str(), "wb");
  ASSERT_NE(file, nullptr);
  fclose(file);
  for (const std::string& folder : {base + "missing/deeper", base + "plain", base + "linked"}) {
    SCOPED_TRACE(folder);
    const std::string output = base + "out.tvd";
    EXPECT_EXIT(
        {
          TemporaryStorage::SetTemporaryFolder(WideFromBytes(folder));
          setenv("TEMP", folder.c_str(), 1);
          if (chdir((base + "current").c_str()) != 0) {
            _exit(3);
          }
          CSilentProgress progress;
          try {
            CCommonLookupBuilder builder(WideFromBytes(output), progress, CCommonLookupBuilder::kLowMemory);
            builder.Complete();
          } catch (BWString* text) {
            fprintf(stderr, "%ls\n", text->c_str());
            delete text;
            _exit(access(output.c_str(), F_OK) == 0 ? 2 : 0);
          }
          _exit(1);
        },
        testing::ExitedWithCode(0), "[Tt]emporary");
  }
  EXPECT_NE(access((base + "out.tvd").c_str(), F_OK), 0);
  DIR* elsewhere = opendir((base + "elsewhere").c_str());
  ASSERT_NE(elsewhere, nullptr);
  int entries = 0;
  while (const dirent* entry = readdir(elsewhere)) {
    entries += entry->d_name[0] == '.' ? 0 : 1;
  }
  closedir(elsewhere);
  EXPECT_EQ(entries, 0);
}

}  // namespace
