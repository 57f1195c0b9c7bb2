#include "engine/server/content/lookup_files_reference.h"

#include "engine/foundation/log/log_system.h"
#include "engine/glossary/search/search_test_support.h"
#include "engine/server/stats/serving_times.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace cache_distribution_test {

using namespace search_test;

constexpr int kStarted = static_cast<int>(0x40BB004Eu);
constexpr int kFinished = static_cast<int>(0x40BB004Fu);
constexpr int kAllocationFailed = static_cast<int>(0xC0BB0057u);

std::string URI(int i) {
  return "test!de-en!cache" + std::to_string(i);
}

// A glossary of several tables of distinct sizes, the same for every URI.
std::string WriteCachedGlossary(int i) {
  STVDFixture fixture = GermanFixture();
  fixture.properties[kPropURI] = URI(i);
  for (int t = 0; t < 40; ++t) {
    fixture.terms.push_back(Term("Haus" + std::to_string(t), {"house " + std::to_string(t)}));
  }
  return WriteFixture(fixture, "cache_glossary" + std::to_string(i) + ".tvd");
}

// The sizes a cache of the fixture glossary can take: the bytes of its
// non-empty tables added up in caching order.
std::vector<uint64_t> CacheSteps() {
  CLookupFilesReference map(nullptr, nullptr, SLookupFilesSettings{});
  CSimpleTransContext context;
  CLookupFileAttributes* entry = nullptr;
  EXPECT_EQ(map.CreateLookupFileReference(&context, WideFromUtf8(WriteCachedGlossary(0)), 1, entry), 0);
  CAutoGlossaryFileObjectReference held(map.GetLookupFileAttributes(URI(0).c_str(), false));
  std::vector<uint64_t> steps;
  CTablesCache* cache = held.Get() != nullptr ? held.Get()->GetCachedTables() : nullptr;
  if (cache == nullptr) {
    return steps;
  }
  uint64_t sum = 0;
  for (int table : cache->GetPriorityOrder()) {
    uint64_t offset = 0;
    uint64_t size = 0;
    cache->GetTableLocation(static_cast<uint32_t>(table), offset, size);
    if (size != 0) {
      sum += size;
      steps.push_back(sum);
    }
  }
  cache->Release();
  return steps;
}

// A map of n copies of the fixture glossary (each with its own URI) with
// the given budgets, and the serving times it resets.
struct SCachedMap {
  SCachedMap(int n, uint64_t initial, uint64_t maximum, const std::wstring& remoteConfiguration = {})
      : map(nullptr, &times, Settings(initial, maximum, remoteConfiguration)) {
    for (int i = 0; i < n; ++i) {
      CLookupFileAttributes* entry = nullptr;
      EXPECT_EQ(map.CreateLookupFileReference(&context, WideFromUtf8(WriteCachedGlossary(i)), 1, entry), 0);
    }
  }
  static SLookupFilesSettings Settings(uint64_t initial, uint64_t maximum, const std::wstring& remote) {
    SLookupFilesSettings settings;
    settings.glossariesFolder = WideFromUtf8(TempPath("cache_folder"));
    settings.initialCacheSizePerGlossary = initial;
    settings.maxCacheSize = maximum;
    settings.remoteConfigurationPath = remote.c_str();
    return settings;
  }
  // Attaches a search to glossary i and finds one of its words.
  bool LookUp(int i) {
    CGlossarySearch search;
    return map.InitGlossaryLookup(search, URI(i).c_str(), &context) == 0 && search.DoesTermExist(L"Haus7");
  }
  uint64_t CacheSize(int i) {
    CAutoGlossaryFileObjectReference entry(map.GetLookupFileAttributes(URI(i).c_str(), false));
    CTablesCache* cache = entry.Get() != nullptr ? entry.Get()->GetCachedTables() : nullptr;
    const uint64_t size = cache != nullptr ? cache->GetCacheSize() : UINT64_MAX;
    if (cache != nullptr) cache->Release();
    return size;
  }
  std::vector<uint64_t> CacheSizes(int n) {
    std::vector<uint64_t> sizes;
    for (int i = 0; i < n; ++i) sizes.push_back(CacheSize(i));
    return sizes;
  }

  CServingTimes times;
  CLookupFilesReference map;
  CSimpleTransContext context;
};

// A file-server configuration that serves this host's glossaries.
std::wstring RemoteServers() {
  char host[256] = {};
  EXPECT_EQ(gethostname(host, sizeof(host) - 1), 0);
  const std::string path = TempPath("cache_servers.txt");
  std::ofstream(path, std::ios::binary) << "Clients: " << host << "\nServer: 127.0.0.1 1M\n";
  return std::wstring(WideFromUtf8(path).c_str());
}

// Each case: the budgets in the cache steps s of one glossary (s[0] its
// first table, s.back() all of it), the lookups per glossary, and what the
// decision and the run leave.
TEST(TableCacheDistribution, SharesTheSpareBudgetByPopularityOnlyWhenItShould) {
  const std::vector<uint64_t> s = CacheSteps();
  ASSERT_GE(s.size(), 3u);
  ASSERT_GE(s[1] - s[0], 2u);
  struct Case {
    const char* name;
    int glossaries;
    std::function<uint64_t()> initial;
    std::function<uint64_t()> maximum;
    std::vector<int> lookups;
    bool remote;
    int changed;
    std::vector<uint64_t> sizes;
    bool ran;  // the lookups counter restarted
  };
  const uint64_t all = s.back();
  const Case cases[] = {
      {"fewer lookups than glossaries", 3, [&] { return s[0]; }, [&] { return 3 * s[0] + all; }, {1, 1, 0}, false,
       0, {s[0], s[0], s[0]}, false},
      {"initial sizes fill the budget", 2, [&] { return s[0]; }, [&] { return 2 * s[0]; }, {5, 5}, false, 0,
       {s[0], s[0]}, false},
      {"initial sizes above the budget", 2, [&] { return s[0]; }, [&] { return s[0]; }, {5, 5}, false, 0,
       {s[0], s[0]}, false},
      // The one looked up gets its initial size and all the spare one: the
      // whole glossary; the others keep their initial size.
      {"all lookups on one glossary", 3, [&] { return s[0]; }, [&] { return 3 * s[0] + (all - s[0]); }, {4, 0, 0},
       false, 1, {all, s[0], s[0]}, true},
      // Half the spare each: more than they hold, short of the next table.
      {"a share between the cache and its next table", 2, [&] { return s[0]; },
       [&] { return 2 * s[0] + (s[1] - s[0]); }, {1, 1}, false, 0, {s[0], s[0]}, true},
      {"no initial size", 2, [] { return uint64_t{0}; }, [&] { return 2 * all; }, {1, 1}, false, 2, {all, all},
       true},
      {"remote file servers", 2, [&] { return s[0]; }, [&] { return 2 * all; }, {4, 0}, true, 0, {s[0], s[0]},
       false},
  };
  for (const Case& c : cases) {
    SCachedMap m(c.glossaries, c.initial(), c.maximum(), c.remote ? RemoteServers() : std::wstring());
    for (size_t i = 0; i < c.lookups.size(); ++i) {
      for (int k = 0; k < c.lookups[i]; ++k) ASSERT_TRUE(m.LookUp(static_cast<int>(i))) << c.name;
    }
    m.times.RecordRequestTime(1, 5000);
    CReportedMessages reported;
    EXPECT_EQ(m.map.RedistributeCacheIfNecessary(), c.changed) << c.name;
    EXPECT_EQ(m.CacheSizes(c.glossaries), c.sizes) << c.name;
    uint64_t allocated = 0;
    for (uint64_t size : c.sizes) allocated += size;
    EXPECT_EQ(m.map.GetAllocatedCacheSize(), allocated) << c.name;
    EXPECT_EQ(m.map.GetLookupsSinceRedistribution() == 0, c.ran) << c.name;
    EXPECT_EQ(reported.Find(kStarted) != nullptr, c.changed > 0) << c.name;
    EXPECT_EQ(reported.Find(kFinished) != nullptr, c.changed > 0) << c.name;
    // Rebuilding at least half of the caches (rounded down) restarts the
    // serving times.
    EXPECT_EQ(m.times.GetTotalNumberOfRequests() == 0, c.changed > 0 && c.changed >= c.glossaries / 2) << c.name;
    // Lookups go on from the new caches and are counted again.
    EXPECT_TRUE(m.LookUp(0)) << c.name;
  }
}

// Popularities keep the whole history: a glossary whose share falls below
// what it holds is cut back to the tables that fit.
TEST(TableCacheDistribution, AGlossaryWhoseShareFallsBelowItsCacheShrinks) {
  const std::vector<uint64_t> s = CacheSteps();
  ASSERT_GE(s.size(), 3u);
  const uint64_t all = s.back();
  SCachedMap m(2, 0, all);
  ASSERT_TRUE(m.LookUp(0));
  ASSERT_TRUE(m.LookUp(0));
  EXPECT_EQ(m.map.RedistributeCacheIfNecessary(), 1);
  EXPECT_EQ(m.CacheSizes(2), (std::vector<uint64_t>{all, 0}));
  for (int k = 0; k < 6; ++k) ASSERT_TRUE(m.LookUp(1));
  // Shares 2/8 and 6/8 of the whole: each cache holds the steps that fit.
  auto fitting = [&s](uint64_t share) {
    uint64_t held = 0;
    for (uint64_t step : s) held = step <= share ? step : held;
    return held;
  };
  EXPECT_EQ(m.map.RedistributeCacheIfNecessary(), 2);
  EXPECT_EQ(m.CacheSizes(2), (std::vector<uint64_t>{fitting(all * 2 / 8), fitting(all * 6 / 8)}));
  EXPECT_EQ(m.map.GetAllocatedCacheSize(), fitting(all * 2 / 8) + fitting(all * 6 / 8));
}

// A cache that cannot get its memory releases every glossary's cached
// tables and switches the sharing out off; lookups then read the files.
TEST(TableCacheDistribution, AnAllocationFailureReleasesEveryCacheAndStopsCaching) {
  const std::vector<uint64_t> s = CacheSteps();
  ASSERT_GE(s.size(), 2u);
  SCachedMap m(3, s[0], 3 * s.back());
  m.map.SetTablesCacheFactoryForTesting([](const CLookupFileAttributes& glossary, const CTablesCache& old,
                                           uint32_t popularity, uint64_t& budget, bool& filled, int& result) {
    CTablesCache* cache = new CTablesCache(old, *glossary.GetCachePriorities(), &glossary, popularity, budget,
                                           filled, result);
    if (glossary.GlossaryURI == URI(1).c_str()) filled = false;
    return cache;
  });
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(m.LookUp(i));
  CReportedMessages reported;
  // The first glossary got its larger cache before the second failed:
  // then all three held tables and are released.
  EXPECT_EQ(m.map.RedistributeCacheIfNecessary(), 3);
  EXPECT_NE(reported.Find(kAllocationFailed), nullptr);
  EXPECT_EQ(reported.Find(kFinished), nullptr);
  EXPECT_FALSE(m.map.IsDynamicCaching());
  EXPECT_EQ(m.CacheSizes(3), (std::vector<uint64_t>{0, 0, 0}));
  EXPECT_EQ(m.map.GetAllocatedCacheSize(), 0u);
  EXPECT_NE(m.map.GetLookupsSinceRedistribution(), 0u) << "an ended run does not restart the count";
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(m.LookUp(i));
  EXPECT_EQ(m.map.RedistributeCacheIfNecessary(), 0) << "caching stays off";
}

// Requests attach and read while caches are rebuilt and released under
// them: every lookup finds its word from whichever cache it attached to.
TEST(TableCacheDistribution, RequestsReadOnWhileARunSwapsTheirCaches) {
  const std::vector<uint64_t> s = CacheSteps();
  ASSERT_GE(s.size(), 2u);
  constexpr int kGlossaries = 2;
  SCachedMap m(kGlossaries, 0, kGlossaries * s.back());
  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&m, &done, &failures, t] {
      CSimpleTransContext context;
      for (int k = 0; !done.load(); ++k) {
        CGlossarySearch search;
        const std::string uri = URI((t + k) % kGlossaries);
        if (m.map.InitGlossaryLookup(search, uri.c_str(), &context) != 0 || !search.DoesTermExist(L"Haus7")) {
          ++failures;
        }
      }
    });
  }
  int rebuilt = 0;
  for (int round = 0; round < 20; ++round) {
    while (m.map.GetLookupsSinceRedistribution() < kGlossaries) std::this_thread::yield();
    rebuilt += m.map.RedistributeCacheIfNecessary();
    m.map.FreeDynamicCache();
  }
  done = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_GT(rebuilt, 0);
  EXPECT_GT(m.map.GetTotalPopularityCount(), 0u);
}

}  // namespace cache_distribution_test
