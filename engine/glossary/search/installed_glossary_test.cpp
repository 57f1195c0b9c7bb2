/*
 * Tests the installed glossary object and its table cache against small files written into a
 * temporary folder. One part feeds hand-made headers to the input check, another builds section
 * tables over known bytes and reads them back through the cache, and a last part follows reference
 * counts to see when the glossary file is deleted. The fixtures keep the file content and the
 * section table in step, so that an expected byte can be computed from a section number and an
 * offset. A cache is built on a glossary object that the test holds beside it, and both are
 * reference counted: tests give them up with Release and DereferenceObject, not with delete.
 */
#include "engine/glossary/search/installed_glossary.h"
#include "engine/glossary/search/search_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

using namespace search_test;

namespace {

// The stream is a temporary that is destroyed at the end of the statement, so the bytes are
// flushed and the file closed before the path goes back to the caller.
std::string WriteBytes(const std::string& name, const std::string& bytes) {
  const std::string path = TempPath(name);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  return path;
}

// Tests by opening for reading, so a file that is there but cannot be opened counts as missing.
bool Exists(const std::string& path) {
  return std::ifstream(path).good();
}

// Starts from zero bytes and sets just three fields: the stamp at 0, the version at 50 and one
// byte at 100. A size below the usual 108 gives a cut header, in which the fields that no longer
// fit are left out.
std::string Header(uint32_t stamp, uint32_t version, uint8_t bpp, size_t size = 108) {
  std::string h(size, '\0');
  auto put = [&h](size_t at, uint32_t v) {
    for (int i = 0; i < 4 && at + static_cast<size_t>(i) < h.size(); ++i) {
      // Big-endian, highest byte first: 0x12340006 is stored as 12 34 00 06. The loop condition
      // drops the bytes that would fall behind the end of a short header.
      h[at + static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
    }
  };
  put(0, stamp);
  put(50, version);
  // A header of 60 bytes still holds the version in bytes 50 to 53 but has no byte 100.
  if (h.size() > 100) {
    h[100] = static_cast<char>(bpp);
  }
  return h;
}

// Builds a glossary object with an empty section table and no cache budget, so the outcome depends
// on the header in the file alone. The object is given up through its reference count after the
// check.
int Check(const std::string& path, bool tolerant) {
  SCommonDictionaryAttributes a;
  a.FilePath = WideFromUtf8(path);
  uint64_t budget = 0;
  bool filled = false;
  int result = 0;
  auto* g = new CLookupFileAttributes(a, CGlossarySectionsPointer(), nullptr, nullptr, nullptr, 1, budget, false, L"",
                                      L"", L"", filled, result, true);
  const int check = g->CheckInputFile(tolerant);
  g->DereferenceObject(nullptr);
  return check;
}

TEST(InstalledGlossary, CheckInputFile) {
  // The codes are above the largest int, so the casts turn them into the negative values that
  // CheckInputFile returns as int.
  constexpr int kOpen = static_cast<int>(0xC0BB0025u);
  constexpr int kFormat = static_cast<int>(0xC0BB0026u);
  constexpr int kOld = static_cast<int>(0xC0BB0027u);
  constexpr int kFuture = static_cast<int>(0xC0BB0028u);
  struct Case {
    std::string name;
    std::string bytes;
    int strict;
    int tolerant;
  };
  // Version 6000 is accepted, 6001 is too new and 5099 too old. Tolerant checking lets these
  // versions, the older stamps and the value 8 at byte 100 pass, but not an unknown stamp or a cut
  // header. 0xFFFFFFFF together with the stamp ending in 05 has to come out as old, although as an
  // unsigned number it is above 6000. The three-byte case passes its length explicitly because its
  // last byte is zero.
  const Case cases[] = {
      {"ok", Header(0x12340006, 6000, 4), 0, 0},
      {"future", Header(0x12340006, 6001, 4), kFuture, 0},
      {"old_version", Header(0x12340006, 5099, 4), kOld, 0},
      {"minus_one", Header(0x12340005, 0xFFFFFFFFu, 4), kOld, 0},
      {"old_stamp", Header(0x12340003, 6000, 4), kOld, 0},
      {"bad_stamp", Header(0x12340007, 6000, 4), kFormat, kFormat},
      {"bpp8", Header(0x12340006, 6000, 8), kFormat, 0},
      {"short60", Header(0x12340006, 6000, 4, 60), kFormat, kFormat},
      {"three", std::string("\x12\x34\x00", 3), kFormat, kFormat},
  };
  for (const Case& c : cases) {
    const std::string path = WriteBytes("check_" + c.name, c.bytes);
    EXPECT_EQ(Check(path, false), c.strict) << c.name;
    EXPECT_EQ(Check(path, true), c.tolerant) << c.name;
  }
  // A file that cannot be opened has its own code, distinct from the one for a bad format.
  EXPECT_EQ(Check(TempPath("no_such_file"), false), kOpen);
}

// A file of three sections of 10, 20 and 30 bytes.
struct SSections {
  std::string path;
  CGlossarySectionsPointer sections;
  // Lays the sections end to end and fills each with its own letter. Sizes 10, 20 and 30 give the
  // offsets 0, 10 and 30 and the letters a, b and c, so a byte read back tells which section it
  // came from.
  explicit SSections(const std::string& name, std::initializer_list<uint64_t> sizes) {
    std::string bytes;
    sections.SetNumberOfTables(static_cast<int>(sizes.size()));
    uint32_t i = 0;
    for (uint64_t size : sizes) {
      // Has to come before the section's bytes are appended, because the current length is the
      // offset at which the section starts.
      sections.SetTableLocation(i, bytes.size(), size);
      for (uint64_t k = 0; k < size; ++k) {
        bytes.push_back(static_cast<char>('a' + i));
      }
      ++i;
    }
    path = WriteBytes(name, bytes);
  }
};

// Holds one reference to a glossary object for the length of a test, so that the caches built on
// it have a file to read from. The file need not exist when the object is made.
struct SGlossaryFor {
  CLookupFileAttributes* glossary;
  explicit SGlossaryFor(const std::string& path) {
    SCommonDictionaryAttributes a;
    a.FilePath = WideFromUtf8(path);
    uint64_t budget = 0;
    bool filled = false;
    int result = 0;
    glossary = new CLookupFileAttributes(a, CGlossarySectionsPointer(), nullptr, nullptr, nullptr, 1, budget, false,
                                         L"", L"", L"", filled, result, true);
  }
  ~SGlossaryFor() { glossary->DereferenceObject(nullptr); }
};

// With a budget of 35 the sections of 10 and 20 bytes fit and the one of 30 does not.
TEST(TablesCache, FillsByPriorityWithinBudget) {
  SSections file("cache_sizes", {10, 20, 30});
  SGlossaryFor owner(file.path);
  std::vector<CachePriority> tryAll(3, kCacheTry);
  uint64_t budget = 35;
  bool filled = false;
  int result = -1;
  auto* cache = new CTablesCache(file.sections, tryAll, owner.glossary, 0, budget, filled, result);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(filled);
  // The budget goes in as a limit and comes back as the amount used: 35 in, 10 + 20 = 30 out.
  EXPECT_EQ(budget, 30u);
  EXPECT_EQ(cache->GetCacheSize(), 30u);
  // The next step would add the section left out: 30 + 30 = 60.
  EXPECT_EQ(cache->GetNextStepCacheSize(), 60u);
  EXPECT_FALSE(cache->IsCompletelyCached());
  std::unique_ptr<BRandomAccessReader64> reader(cache->CreateTableReader(1));
  ASSERT_NE(reader, nullptr);
  char bytes[30] = {};
  // Section 1 has 20 bytes, so a read of 20 bytes at offset 15 is cut to the 5 that remain.
  EXPECT_EQ(reader->Read(15, bytes, 20, 0), 5u);
  EXPECT_EQ(bytes[0], 'b');
  // An offset behind the end gives zero bytes.
  EXPECT_EQ(reader->Read(21, bytes, 1, 0), 0u);
  // A section that is not cached has no reader, and the caller gets null.
  EXPECT_EQ(cache->CreateTableReader(2), nullptr);
  // Three more references need four releases.
  cache->AddRef();
  cache->AddRef();
  cache->AddRef();
  // A new cache starts with one reference. Three AddRef calls make it 4, and Release returns the
  // number left: 3, 2, 1 and 0.
  EXPECT_EQ(cache->Release(), 3);
  EXPECT_EQ(cache->Release(), 2);
  EXPECT_EQ(cache->Release(), 1);
  EXPECT_EQ(cache->Release(), 0);
}

TEST(TablesCache, StopsAtTheFirstSectionThatDoesNotFit) {
  SSections file("cache_stop", {5, 100, 0});
  SGlossaryFor owner(file.path);
  const std::vector<CachePriority> priorities = {kCacheNone, kCacheAlways, kCacheTry};
  uint64_t budget = 50;
  bool filled = false;
  int result = -1;
  // Section 1 heads the order through kCacheAlways, but its 100 bytes exceed the budget of 50, and
  // nothing is cached after it.
  auto* cache = new CTablesCache(file.sections, priorities, owner.glossary, 0, budget, filled, result);
  EXPECT_EQ(cache->GetCacheSize(), 0u);
  EXPECT_EQ(cache->GetPriorityOrder()[0], 1);
  cache->Release();
  // Everything fits: the empty section counts as dealt with.
  budget = 1000;
  // The budget had to be set again before this call, since the first constructor wrote its own
  // result into it.
  cache = new CTablesCache(file.sections, priorities, owner.glossary, 0, budget, filled, result);
  EXPECT_TRUE(cache->IsCompletelyCached());
  EXPECT_EQ(cache->FreeDynamicCache(), 2);
  EXPECT_FALSE(cache->IsCompletelyCached());
  cache->Release();
}

TEST(TablesCache, ShortReadLeavesSectionUncached) {
  SSections file("cache_cut", {10, 20});
  // A copy of the table is changed, so the file keeps its 30 bytes while the table claims 50.
  CGlossarySectionsPointer claimed = file.sections;
  claimed.SetTableLocation(1, 10, 40);  // the file ends 20 bytes earlier
  SGlossaryFor owner(file.path);
  uint64_t budget = 1000;
  bool filled = false;
  int result = -1;
  // An empty priority list leaves the sections eligible for caching. The budget of 1000 covers all
  // 50 claimed bytes, so what keeps section 1 out is the short read and not the limit.
  auto* cache = new CTablesCache(claimed, {}, owner.glossary, 0, budget, filled, result);
  EXPECT_EQ(cache->GetCacheSize(), 10u);
  EXPECT_EQ(cache->CreateTableReader(1), nullptr);
  EXPECT_FALSE(cache->IsCompletelyCached());
  cache->Release();
}

TEST(TablesCache, ZeroBudgetOpensNothing) {
  // The path names no file. A result of 0 therefore shows that the constructor did not need the
  // file when it had no budget.
  SGlossaryFor owner(TempPath("not_there"));
  CGlossarySectionsPointer sections;
  sections.SetNumberOfTables(2);
  sections.SetTableLocation(0, 0, 10);
  uint64_t budget = 0;
  bool filled = false;
  int result = -1;
  auto* cache = new CTablesCache(sections, {}, owner.glossary, 0, budget, filled, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(cache->GetNumberOfCachedTables(), 0);
  cache->Release();
}

// A file whose bytes differ at every offset within a block's reach: byte k
// of the file is a function of k.
std::string PatternBytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t k = 0; k < size; ++k) {
    // The term k * 7 alone repeats after 256 bytes, and a read displaced by 256 would go
    // unnoticed. With k / 251 added, byte 0 is 0 while byte 256 is 1793 & 0xFF = 1.
    bytes[k] = static_cast<char>((k * 7 + k / 251) & 0xFF);
  }
  return bytes;
}

// Sections of 10 bytes, two and a half blocks, and 30 bytes, over the
// pattern.
struct SPatternFile {
  // Multiplied before it is divided, since 5 / 2 on its own would be cut to 2 and the half block
  // lost.
  static constexpr uint64_t kLarge = CTablesCache::kBlockSize * 5 / 2;
  // Must stay declared before path: members are initialized in the order of their declaration, and
  // the initializer of path writes these bytes to the file.
  std::string bytes = PatternBytes(10 + kLarge + 30);
  std::string path;
  CGlossarySectionsPointer sections;
  explicit SPatternFile(const std::string& name) : path(WriteBytes(name, bytes)) {
    sections.SetNumberOfTables(3);
    sections.SetTableLocation(0, 0, 10);
    sections.SetTableLocation(1, 10, kLarge);
    sections.SetTableLocation(2, 10 + kLarge, 30);
  }
  // Gives what a correct reader returns, including the cut at the section's end: section 2 at
  // offset 25 for 10 bytes yields the last 5 of its 30.
  std::string Expected(uint64_t section, uint64_t offset, uint64_t count) const {
    uint64_t at = 0;
    uint64_t size = 0;
    sections.GetTableLocation(static_cast<uint32_t>(section), at, size);
    // The comparison keeps the unsigned subtraction from wrapping. An offset behind the section
    // yields an empty string, but substr throws once the position lies behind the end of the whole
    // file.
    return bytes.substr(at + offset, std::min(count, size > offset ? size - offset : 0));
  }
};

// A cache of every section, read on demand.
CTablesCache* OnDemandCache(const CGlossarySectionsPointer& sections, const SGlossaryFor& owner) {
  // No limit and no priorities, so nothing is left out for lack of budget. The caller gets the
  // cache's one reference and has to release it.
  uint64_t budget = UINT64_MAX;
  bool filled = false;
  int result = -1;
  auto* cache = new CTablesCache(sections, {}, owner.glossary, 0, budget, filled, result, ESectionReading::onDemand);
  EXPECT_EQ(result, 0);
  return cache;
}

std::string ReadAll(BRandomAccessReader64& reader, uint64_t offset, unsigned count) {
  std::string out(count, '\0');
  // Shrinks the string to the count that Read returned, so a short read shows up as a shorter
  // string and not as trailing zeros.
  out.resize(reader.Read(offset, out.data(), count, 0));
  return out;
}

TEST(TablesCache, OnDemandChoosesLikeAtOpenAndReadsNothingYet) {
  SPatternFile file("cache_plan");
  SGlossaryFor owner(file.path);
  // Both ways of reading must select the same sections under a budget of 100: those of 10 and 30
  // bytes, 40 together, but not the large one.
  std::vector<CachePriority> tryAll(3, kCacheTry);
  for (const ESectionReading reading : {ESectionReading::atOpen, ESectionReading::onDemand}) {
    uint64_t budget = 100;
    bool filled = false;
    int result = -1;
    auto* cache = new CTablesCache(file.sections, tryAll, owner.glossary, 0, budget, filled, result, reading);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(filled);
    EXPECT_EQ(budget, 40u);
    EXPECT_EQ(cache->GetCacheSize(), 40u);
    EXPECT_EQ(cache->GetNumberOfCachedTables(), 2);
    // The planned size is 40 either way. What differs is the amount already read from the file.
    EXPECT_EQ(cache->GetBytesRead(), reading == ESectionReading::atOpen ? 40u : 0u);
    EXPECT_EQ(cache->CreateTableReader(1), nullptr);
    std::unique_ptr<BRandomAccessReader64> reader(cache->CreateTableReader(2));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetSize(), 30u);
    EXPECT_EQ(ReadAll(*reader, 25, 10), file.Expected(2, 25, 10));
    cache->Release();
  }
}

TEST(TablesCache, OnDemandReadsTheBlocksAReadTouches) {
  SPatternFile file("cache_blocks");
  SGlossaryFor owner(file.path);
  auto* cache = OnDemandCache(file.sections, owner);
  EXPECT_TRUE(cache->IsCompletelyCached());
  EXPECT_EQ(cache->GetBytesRead(), 0u);
  std::unique_ptr<BRandomAccessReader64> large(cache->CreateTableReader(1));
  ASSERT_NE(large, nullptr);
  constexpr uint64_t kBlock = CTablesCache::kBlockSize;
  struct Case {
    const char* what;
    uint64_t offset;
    unsigned count;
    uint64_t readAfter;  // bytes the cache has read once the case is done
  };
  // The cases share one cache and run in this order, so readAfter accumulates. Reading 8 bytes
  // from kBlock - 3 takes 3 from the first block and 5 from the second, which brings the second
  // one in. The last block is half a block long, so the total ends at kLarge and not at three
  // blocks.
  const Case cases[] = {
      {"inside the first block", 100, 50, kBlock},
      {"the first block again", 0, 16, kBlock},
      {"across the first boundary", kBlock - 3, 8, 2 * kBlock},
      {"the short last block, past the end", SPatternFile::kLarge - 5, 20, SPatternFile::kLarge},
      {"at the end", SPatternFile::kLarge, 4, SPatternFile::kLarge},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadAll(*large, c.offset, c.count), file.Expected(1, c.offset, c.count)) << c.what;
    EXPECT_EQ(cache->GetBytesRead(), c.readAfter) << c.what;
  }
  EXPECT_EQ(ReadAll(*large, 0, static_cast<unsigned>(SPatternFile::kLarge)), file.Expected(1, 0, SPatternFile::kLarge));
  // Freeing returns the number of sections given up, sets the count of bytes read back to zero and
  // stops new readers from being made.
  EXPECT_EQ(cache->FreeDynamicCache(), 3);
  EXPECT_EQ(cache->GetBytesRead(), 0u);
  EXPECT_EQ(cache->CreateTableReader(1), nullptr);
  // The reader goes before the cache it was made from.
  large.reset();
  cache->Release();
}

TEST(TablesCache, OnDemandReadsOfACutFileGiveTheBytesThatAreThere) {
  SPatternFile file("cache_cut_on_demand");
  SGlossaryFor owner(file.path);
  CGlossarySectionsPointer claimed = file.sections;
  // The file ends half a block before the section claims to.
  claimed.SetTableLocation(1, 10, SPatternFile::kLarge + 30 + CTablesCache::kBlockSize / 2);
  auto* cache = OnDemandCache(claimed, owner);
  std::unique_ptr<BRandomAccessReader64> reader(cache->CreateTableReader(1));
  ASSERT_NE(reader, nullptr);
  // Counts from the start of section 1: the bytes of the file that really exist for it, half a
  // block fewer than claimed.
  const uint64_t there = SPatternFile::kLarge + 30;
  // Asks for 100 bytes, of which 10 are left, namely the last ten of the file.
  EXPECT_EQ(ReadAll(*reader, there - 10, 100), file.bytes.substr(10 + there - 10));
  // This offset lies inside the claimed section but behind the end of the file, and gives an empty
  // result.
  EXPECT_EQ(ReadAll(*reader, there + 5, 10), "");
  // The whole blocks before the cut were read and kept.
  EXPECT_EQ(ReadAll(*reader, 3, 5), file.Expected(1, 3, 5));
  reader.reset();
  cache->Release();
}

TEST(TablesCache, OnDemandServesThreadsAtOnce) {
  SPatternFile file("cache_threads");
  SGlossaryFor owner(file.path);
  auto* cache = OnDemandCache(file.sections, owner);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The index t is captured by value because the loop changes it while the thread may still be
    // starting. Each thread has its own reader, and what they share is the cache.
    threads.emplace_back([&, t] {
      std::unique_ptr<BRandomAccessReader64> reader(cache->CreateTableReader(1));
      // Threads start at 0, 997, 1994 and 2991 and advance by 4093, so they ask for the same
      // blocks at about the same time.
      for (uint64_t offset = static_cast<uint64_t>(t) * 997; offset < SPatternFile::kLarge; offset += 4093) {
        if (ReadAll(*reader, offset, 300) != file.Expected(1, offset, 300)) {
          ++wrong;
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrong, 0);
  // A block that several threads wanted at once has to be counted once, or the sum would exceed
  // the section.
  EXPECT_EQ(cache->GetBytesRead(), SPatternFile::kLarge);
  cache->Release();
}

// The caller owns the one reference returned. The counter decides whether the file may be deleted
// with the last reference, as the next test shows.
CLookupFileAttributes* Installed(const std::string& path, uint32_t counter) {
  SCommonDictionaryAttributes a;
  a.FilePath = WideFromUtf8(path);
  uint64_t budget = 0;
  bool filled = false;
  int result = 0;
  return new CLookupFileAttributes(a, CGlossarySectionsPointer(), nullptr, nullptr, nullptr, counter, budget, false,
                                   L"", L"", L"", filled, result, true);
}

TEST(InstalledGlossary, FileGoesOnlyWhenUninstalledOrMarked) {
  // Made with counter 0 (a tool, a record read as 0): the file stays.
  const std::string kept = WriteBytes("delete_kept", "x");
  Installed(kept, 0)->DereferenceObject(nullptr);
  EXPECT_TRUE(Exists(kept));

  const std::string uninstalled = WriteBytes("delete_uninstalled", "x");
  CLookupFileAttributes* g = Installed(uninstalled, 1);
  EXPECT_EQ(g->DecrementInstallationCounter(), 0);
  // The counter stops at 0 and does not turn negative.
  EXPECT_EQ(g->DecrementInstallationCounter(), 0);
  // With a second reference the first release returns 1 and leaves the file alone, although the
  // counter is already 0.
  g->AddObjectReference(nullptr);
  EXPECT_EQ(g->DereferenceObject(nullptr), 1);
  EXPECT_TRUE(Exists(uninstalled));
  EXPECT_EQ(g->DereferenceObject(nullptr), 0);
  EXPECT_FALSE(Exists(uninstalled));

  const std::string marked = WriteBytes("delete_marked", "x");
  g = Installed(marked, 3);
  // The mark is enough by itself: the counter is still 3 when the file goes.
  g->MarkGlossaryFileForDeletion(nullptr);
  {
    // The holder takes over the only reference. Releasing it twice, and once more through the
    // destructor, must count as one release.
    CAutoGlossaryFileObjectReference holder(g);
    holder.ReleaseObject();
    holder.ReleaseObject();
  }
  EXPECT_FALSE(Exists(marked));
}

// Without any recorded time the average is 0 and not a division by zero. Then (3 + 4) / 2 has to
// keep its half.
TEST(InstalledGlossary, AverageLookupTime) {
  CLookupFileAttributes* g = Installed(TempPath("timing"), 1);
  EXPECT_EQ(g->GetAverageLookupTime(), 0.0L);
  g->RecordLookupTime(3);
  g->RecordLookupTime(4);
  EXPECT_EQ(g->GetAverageLookupTime(), 3.5L);
  g->DereferenceObject(nullptr);
}

}  // namespace
