/*
 * Drives the glossary map through its public calls on real glossary files written to temporary
 * paths, and checks answers, logged codes, the entry's counters and whether the file is still on
 * disk. Most tests start from a fresh SMap and install a file under the fixture's URI; the last
 * one builds maps without a server to check remote placement. Entries handed out by a lookup carry
 * a reference, so the tests release each one: a forgotten release would keep a deleted glossary's
 * file alive and spoil the checks on the disk.
 */
#include "engine/server/content/lookup_files_reference.h"

#include "engine/foundation/log/log_system.h"
#include "engine/glossary/search/search_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace search_test;

namespace {

using NString = TVO::BaseString<char>;

// The map answers with plain int, so the cast turns these codes with the top bit set into the
// negative values it returns.
constexpr int kMissingEntry = static_cast<int>(0x80BB003Eu);
constexpr int kNotAccessible = static_cast<int>(0xC0BB0023u);
// The glossary's own refusal of a context.
constexpr int kRefused = static_cast<int>(0xC0BB0033u);
// The answer when an entry of the same URI stays in the map; the file offered is then not taken.
constexpr int kDuplicateURI = static_cast<int>(0x80BB0031u);
// The URI the German fixture carries. WriteGlossary leaves it alone, so all files it writes share
// this URI and differ only in path and version.
constexpr char kURI[] = "test!de-en!auth";

bool Exists(const std::string& path) {
  return std::filesystem::exists(path);
}

// A glossary file of the German fixture with the given version id.
std::string WriteGlossary(const std::string& name, int versionId) {
  STVDFixture fixture = GermanFixture();
  // The version is stored as one raw byte, not as a digit: 3 becomes the character of value 3.
  // Values must therefore fit a char.
  fixture.properties[kPropVersionId] = std::string(1, static_cast<char>(versionId));
  fixture.terms.push_back(Term("Haus", {"house"}));
  return WriteFixture(fixture, name);
}

// Counts the saves the map asks its server for.
class CCountingServer : public IContentMapServer {
public:
  void SaveContentMap() override { ++saves; }
  int saves = 0;
};

// A context that refuses every glossary.
class CRefusingContext : public CSimpleTransContext {
public:
  bool IsGlossaryAccessible(const NString&, const TVO::BaseString<wchar_t>&) override { return false; }
};

SLookupFilesSettings FolderSettings(const std::string& folder) {
  SLookupFilesSettings settings;
  settings.glossariesFolder = WideFromUtf8(folder);
  // One MiB (1 << 20 = 1048576 bytes) for each entry, so that an installed glossary takes cache
  // bytes the tests can see; the maximum stays at its default of 0.
  settings.initialCacheSizePerGlossary = 1 << 20;
  return settings;
}

// A map with its server and a context that accepts. The server is declared before the map because
// the map is built with its address, and members are destroyed in reverse order, so the pointer
// stays valid until the map is gone.
struct SMap {
  CCountingServer server;
  CLookupFilesReference map{&server, nullptr, FolderSettings(TempPath("map_folder"))};
  CSimpleTransContext context;

  // Installs the file with the counter; the answer of the map.
  int Install(const std::string& path, uint32_t counter = 1) {
    // With a counter above 0 the caller gets no reference, so the pointer can be dropped here. A
    // counter of 0 would hand one over and lose it; such entries must be created on the map
    // directly.
    CLookupFileAttributes* entry = nullptr;
    return map.CreateLookupFileReference(&context, WideFromUtf8(path), counter, entry);
  }
};

TEST(LookupFilesReference, LooksUpWithAndWithoutLoggingTheMissingURI) {
  SMap m;
  ASSERT_EQ(m.Install(WriteGlossary("map_lookup.tvd", 3)), 0);
  struct Case {
    const char* uri;
    bool log;
    bool found;
    bool logged;
  };
  // Only a missing URI together with the flag gives a message: a found entry logs nothing even
  // with the flag set, and a missing one stays silent without it.
  const Case cases[] = {
      {kURI, true, true, false},
      {"absent!x!y", false, false, false},
      {"absent!x!y", true, false, true},
  };
  for (const Case& c : cases) {
    // A new collector for each case, so a message of one case can't satisfy the next.
    CReportedMessages reported;
    SCommonDictionaryAttributes copy;
    CLookupFileAttributes* entry = m.map.GetLookupFileAttributes(c.uri, c.log, &copy);
    EXPECT_EQ(entry != nullptr, c.found) << c.uri;
    EXPECT_EQ(reported.Find(kMissingEntry) != nullptr, c.logged) << c.uri << " " << c.log;
    if (entry != nullptr) {
      EXPECT_EQ(std::string(copy.GlossaryURI.c_str()), kURI);
      entry->DereferenceObject(nullptr);
    }
  }
  TVO::BaseString<wchar_t> path;
  EXPECT_EQ(m.map.URItoTVDPath("absent!x!y", path), kMissingEntry);
  EXPECT_EQ(m.map.URItoTVDPath(kURI, path), 0);
  EXPECT_EQ(Utf8FromWide(path), TempPath("map_lookup.tvd"));
}

// The counter goes 1, 2, 1, 0. Leaving the map and leaving the disk are separate steps: the first
// comes with the last user, the second with the last reference, here the search's.
TEST(LookupFilesReference, TwoUsersThenTwoDeletionsAndTheFileGoesWithTheLastSearch) {
  SMap m;
  const std::string path = WriteGlossary("map_users.tvd", 3);
  ASSERT_EQ(m.Install(path), 0);
  EXPECT_EQ(m.map.IncrementInstallationCounter(kURI), 0);
  EXPECT_EQ(m.map.IncrementInstallationCounter("absent!x!y"), kMissingEntry);

  CGlossarySearch search;
  ASSERT_EQ(m.map.InitGlossaryLookup(search, kURI, &m.context), 0);

  EXPECT_EQ(m.map.DeleteGlossaryForCurrentUser(kURI, &m.context), 0);
  // The lookup's own reference must be released before the last deletion, or the file would
  // outlive the search's Detach below.
  CLookupFileAttributes* entry = m.map.GetLookupFileAttributes(kURI, false);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->GetInstallationCounter(), 1);
  entry->DereferenceObject(nullptr);
  EXPECT_TRUE(Exists(path));

  EXPECT_EQ(m.map.DeleteGlossaryForCurrentUser(kURI, &m.context), 0);
  EXPECT_EQ(m.map.GetLookupFileAttributes(kURI, false), nullptr);
  EXPECT_TRUE(Exists(path)) << "the search still holds the glossary";
  search.Detach();
  EXPECT_FALSE(Exists(path));

  CReportedMessages reported;
  // A deletion of an absent URI answers the positive 1, while the negative code appears only in
  // the log.
  EXPECT_EQ(m.map.DeleteGlossaryForCurrentUser(kURI, &m.context), 1);
  EXPECT_NE(reported.Find(kMissingEntry), nullptr);
  // One more user, two deletions: each change saved the content map.
  EXPECT_EQ(m.server.saves, 3);
}

TEST(LookupFilesReference, ARefusedAttachLeavesNoReference) {
  SMap m;
  const std::string path = WriteGlossary("map_refused.tvd", 3);
  ASSERT_EQ(m.Install(path), 0);
  CRefusingContext refusing;
  EXPECT_FALSE(m.map.CanAttachGlossary(kURI, &refusing));
  CGlossarySearch search;
  EXPECT_EQ(m.map.InitGlossaryLookup(search, kURI, &refusing), kRefused);
  // An absent URI has its own code, different from the refusal of a context by an installed
  // glossary.
  EXPECT_EQ(m.map.InitGlossaryLookup(search, "absent!x!y", &m.context), kNotAccessible);
  // Had the refusal kept a reference, the file would outlive the last user.
  EXPECT_EQ(m.map.DeleteGlossaryForCurrentUser(kURI, &m.context), 0);
  EXPECT_FALSE(Exists(path));
}

TEST(LookupFilesReference, EveryAttachFromEveryThreadCountsOneLookupAndReleasingTheCachesFreesTheBudget) {
  SMap m;
  ASSERT_EQ(m.Install(WriteGlossary("map_counted.tvd", 3)), 0);
  ASSERT_GT(m.map.GetAllocatedCacheSize(), 0u);
  // A refused attach is no lookup.
  CRefusingContext refusing;
  CGlossarySearch refused;
  EXPECT_EQ(m.map.InitGlossaryLookup(refused, kURI, &refusing), kRefused);
  EXPECT_EQ(m.map.GetTotalPopularityCount(), 0u);

  constexpr int kThreads = 4;
  constexpr int kAttaches = 400;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      CSimpleTransContext context;
      for (int i = 0; i < kAttaches; ++i) {
        // A new search for each pass, so that every pass is an attach of its own and adds one to
        // the counts.
        CGlossarySearch search;
        if (m.map.InitGlossaryLookup(search, kURI, &context) != 0) ++failures;
      }
    });
  }
  // The totals are final only after the join: 4 threads with 400 attaches each give 1600.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(m.map.GetTotalPopularityCount(), uint32_t{kThreads * kAttaches});
  EXPECT_EQ(m.map.GetLookupsSinceRedistribution(), uint32_t{kThreads * kAttaches});

  // The answer is the number of caches that held tables, 1 for the single entry and 0 on the
  // second call, when its replacement is still empty.
  EXPECT_EQ(m.map.FreeDynamicCache(), 1);
  EXPECT_EQ(m.map.GetAllocatedCacheSize(), 0u);
  EXPECT_EQ(m.map.FreeDynamicCache(), 0) << "nothing is left to release";
  // Lookups go on, reading the tables from the file; the count goes on too.
  CGlossarySearch after;
  EXPECT_EQ(m.map.InitGlossaryLookup(after, kURI, &m.context), 0);
  // Releasing the caches doesn't reset the popularity, so one more attach gives 1601.
  EXPECT_EQ(m.map.GetTotalPopularityCount(), uint32_t{kThreads * kAttaches + 1});
}

TEST(LookupFilesReference, ADuplicateURIKeepsTheInstalledEntryUnlessItIsOlder) {
  struct Case {
    const char* name;
    int installed;
    int added;
    int answer;
    bool replaced;
  };
  // Only a strictly higher version replaces the entry: 5 over 4 does, while 5 over 5 and 4 over 5
  // leave the first file in place.
  const Case cases[] = {
      {"higher", 5, 4, kDuplicateURI, false},
      {"equal", 5, 5, kDuplicateURI, false},
      {"lower", 4, 5, 0, true},
  };
  for (const Case& c : cases) {
    SMap m;
    const std::string first = WriteGlossary(std::string("map_dup_a_") + c.name + ".tvd", c.installed);
    const std::string second = WriteGlossary(std::string("map_dup_b_") + c.name + ".tvd", c.added);
    ASSERT_EQ(m.Install(first), 0) << c.name;
    EXPECT_EQ(m.Install(second), c.answer) << c.name;
    TVO::BaseString<wchar_t> path;
    ASSERT_EQ(m.map.URItoTVDPath(kURI, path), 0);
    EXPECT_EQ(Utf8FromWide(path), c.replaced ? second : first) << c.name;
    // A replacement takes the old entry's place under the URI, so the count stays at 1 either way.
    EXPECT_EQ(m.map.GetNumberOfEntries(), 1u) << c.name;
  }
}

TEST(LookupFilesReference, AnEntryWithCounterZeroServesOnlyItsCaller) {
  SMap m;
  CLookupFileAttributes* entry = nullptr;
  // Counter 0 keeps the entry out of the map, and the reference received here is the caller's to
  // release.
  ASSERT_EQ(m.map.CreateLookupFileReference(&m.context, WideFromUtf8(WriteGlossary("map_private.tvd", 3)), 0, entry), 0);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(m.map.GetNumberOfEntries(), 0u);
  entry->DereferenceObject(nullptr);
}

TEST(LookupFilesReference, TheSameFolderWithOrWithoutItsSeparatorChangesNothing) {
  struct Case {
    std::string folder;
    bool stillValid;
  };
  const std::string folder = TempPath("map_folder");
  // The comparison is on text after a separator is added where none ends the path. The first two
  // cases both give the folder the map already has; the doubled separator names the same directory
  // but is another text, so the entry's location is marked as no longer valid.
  const Case cases[] = {
      {folder, true},
      {folder + "/", true},
      {folder + "//", false},
      {TempPath("elsewhere"), false},
  };
  for (const Case& c : cases) {
    SMap m;
    ASSERT_EQ(m.Install(WriteGlossary("map_moved.tvd", 3)), 0);
    m.map.SetGlossariesFolder(WideFromUtf8(c.folder));
    CLookupFileAttributes* entry = m.map.GetLookupFileAttributes(kURI, false);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->IsFileLocationUpdated(), c.stillValid) << c.folder;
    entry->DereferenceObject(nullptr);
    EXPECT_EQ(Utf8FromWide(m.map.GetGlossariesFolder()).back(), '/');
  }
}

TEST(LookupFilesReference, DumpsTheEntriesBetweenTheRules) {
  SMap m;
  const std::string empty = "\nTVD files in map:\n----------------\n----------------\n\n";
  EXPECT_EQ(Utf8FromWide(m.map.Dump(&m.context)), empty);
  const std::string path = WriteGlossary("map_dump.tvd", 3);
  ASSERT_EQ(m.Install(path), 0);
  EXPECT_EQ(Utf8FromWide(m.map.Dump(&m.context)),
            "\nTVD files in map:\n----------------\n" + std::string(kURI) + " : " + path + "\n----------------\n\n");
  // This drops the map's references without counting users down, so the entry's counter is still 1
  // and its file is kept.
  m.map.DeleteAllEntries();
  EXPECT_EQ(Utf8FromWide(m.map.Dump(&m.context)), empty);
  EXPECT_TRUE(Exists(path)) << "deleting the map's entries keeps the installed files";
}

}  // namespace

// Glossaries served from remote file servers: each entry gets the index of
// the server its file is placed on, the largest file first on the server
// with most room left; a map without servers leaves every entry unplaced.
TEST(LookupFilesReference, RemoteServersGiveEachEntryItsServerIndex) {
  char host[256] = {};
  // One byte is held back so that the zeroed array still ends the name if it is cut short.
  ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
  const std::string configuration = TempPath("map_servers.txt");
  {
    // The inner block closes the stream, so the whole text is on disk before a map reads it.
    std::ofstream out(configuration, std::ios::binary);
    out << "Clients: " << host << "\nServer: 127.0.0.1 1M\nServer: 127.0.0.2 1M\nServer: 127.0.0.3 1K\n";
  }
  // Three glossaries of distinct URIs, the second the largest.
  std::vector<std::string> paths;
  for (int i = 0; i < 3; ++i) {
    STVDFixture fixture = GermanFixture();
    // Distinct URIs are needed, since files sharing one would be refused as duplicates.
    fixture.properties[kPropURI] = "test!de-en!remote" + std::to_string(i);
    // The term counts are 20, 400 and 22, which makes the file sizes rank second, third, first.
    for (int t = 0; t < (i == 1 ? 400 : 20 + i); ++t) {
      fixture.terms.push_back(Term("Haus" + std::to_string(t), {"house"}));
    }
    paths.push_back(WriteFixture(fixture, "map_remote" + std::to_string(i) + ".tvd"));
  }
  auto placement = [&paths](const SLookupFilesSettings& settings) {
    CLookupFilesReference map(nullptr, nullptr, settings);
    CSimpleTransContext context;
    for (const std::string& path : paths) {
      CLookupFileAttributes* entry = nullptr;
      EXPECT_EQ(map.CreateLookupFileReference(&context, WideFromUtf8(path), 1, entry), 0);
    }
    // Called after all three entries exist, because placing the largest first depends on every
    // size.
    map.UpdateFileServerIndices();
    std::vector<int> indices;
    for (int i = 0; i < 3; ++i) {
      const std::string uri = "test!de-en!remote" + std::to_string(i);
      CLookupFileAttributes* entry = map.GetLookupFileAttributes(uri.c_str(), false);
      // ASSERT_NE returns without a value and can't be used in a lambda that answers a vector,
      // hence the null checks that follow. A missing entry gives -2, distinct from the -1 of an
      // unplaced one.
      EXPECT_NE(entry, nullptr);
      indices.push_back(entry != nullptr ? entry->GetFileServerIndex() : -2);
      if (entry != nullptr) entry->DereferenceObject(nullptr);
    }
    return indices;
  };
  SLookupFilesSettings remote = FolderSettings(TempPath("map_folder"));
  remote.remoteConfigurationPath = WideFromUtf8(configuration);
  remote.remoteGlossariesFolder = L"/remote/glossaries/";
  // The largest to the first server, the next to the second (then the one
  // with most room), the smallest to the second again; the small third
  // server gets none.
  const std::uintmax_t sizes[] = {std::filesystem::file_size(paths[0]), std::filesystem::file_size(paths[1]),
                                  std::filesystem::file_size(paths[2])};
  // The placement expected below rests on this order of sizes, so the test stops if the fixture no
  // longer yields it.
  ASSERT_GT(sizes[1], sizes[2]);
  ASSERT_GT(sizes[2], sizes[0]);
  // In URI order: glossary 1 goes to server 0 and glossary 2 to server 1. Server 1 has then lost
  // less of its 1M than server 0, so glossary 0 joins it.
  EXPECT_EQ(placement(remote), (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(placement(FolderSettings(TempPath("map_folder"))), (std::vector<int>{-1, -1, -1}));
}
