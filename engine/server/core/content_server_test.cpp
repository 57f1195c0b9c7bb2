/*
 * Runs the content server through whole start and stop cycles on throwaway folders and checks what
 * it returns, logs and leaves on disk. Most tests follow the same path: make a folder, write the
 * input files, build a configuration tree that points at them, then start the server and compare
 * its parts and the reported codes. The input files and settings have to be in place before the
 * start, because the start-up sequence is what reads them. The request counters and the click
 * range are tested on a server that was never started.
 */
#include "engine/server/core/content_server.h"

#include "engine/foundation/languages/language_tables.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/w2u/content_map.h"
#include "engine/glossary/search/glossary_classifications.h"
#include "engine/registry/accessors/dom_config.h"
#include "engine/registry/server_reg.h"
#include "engine/server/content/glossary_text_maps.h"
#include "engine/server/core/host.h"
#include "engine/server/core/trans_context.h"
#include "engine/server/stats/serving_times.h"
#include "engine/server/testing/log_lines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace Codes = ContentServerCodes;

// The old folder is removed first, so a content map left by an earlier run or by an earlier pass
// of a loop cannot be taken over. The returned path ends with a slash, and callers append file
// names to it directly.
std::string Folder(const std::string& name) {
  const std::string path = testing::TempDir() + "/content_server_" + name + "/";
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path + "glossaries");
  return path;
}

// A configuration over the folder: its glossaries folder, and the optional
// files the caller names (relative to the folder).
class CConfiguration {
public:
  // With optionalFiles the tree names a classifications file and a better-names file but does not
  // create them. A test that wants them to load writes them into the folder itself, and one that
  // does not sees the failure codes.
  explicit CConfiguration(const std::string& folder, bool optionalFiles = true) {
    BDomCSConfig config(m_root->create(10006, BDomCSConfig::kElementId, nullptr, 0), false);
    config.SetGlossariesFolder((folder + "glossaries/").c_str());
    config.SetInitialVersion("8.0.1");
    if (optionalFiles) {
      config.NewTermIndexing()->SetGlossariesOrderFile((folder + "classifications.txt").c_str());
      config.NewWebServices()->NewSearchEnginePatches()->SetBetterDictionaryNamesFilePath(
          (folder + "better_names.txt").c_str());
    }
  }
  // The accessors above work on nodes of this tree, so the configuration object has to outlive
  // every use of Node(), including the start.
  ~CConfiguration() { m_root->Release(); }
  void SetInitialVersion(const char* version) {
    BDomCSConfig config(Node(), false);
    config.SetInitialVersion(version);
  }
  void SetSharedFolder() {
    BDomCSConfig config(Node(), false);
    config.NewGlossaryFilesManagement()->SetSharedGlossFolder(true);
  }
  IBServerReg* Node() const { return m_root->open(10006, BDomCSConfig::kElementId); }

private:
  // Initialised before the constructor body runs, which creates the configuration element under
  // this root.
  IBServerReg* m_root = GetSR()->new_node();
};

// The member order matters: the context is built from the server's parameters and the host's
// address, so both must be declared before it. Members are destroyed in reverse, so the context
// goes first and the server goes before the host it borrows.
struct SServer {
  BSimpleHost host;
  BContentServer server;
  CDefaultTransContext context{server.GetParameters(), &host};
  int Start(const CConfiguration& configuration) { return server.InitCS(configuration.Node(), &host, &context); }
};

}  // namespace

// Walks one server through start, refused second start, stop, repeated stop and a new start, which
// shows that a stopped server object can be used again.
TEST(ContentServer, StartsRefusesASecondStartAndStopsOnce) {
  const std::string folder = Folder("start");
  CConfiguration configuration(folder, false);
  SServer s;
  // Created before the start so that the messages of the start-up sequence are collected.
  CReportedMessages reported;
  ASSERT_EQ(s.Start(configuration), 0);
  for (int code : {Codes::kInitializing, Codes::kInitializingMap, Codes::kInitializingIndex, Codes::kInitialized}) {
    EXPECT_NE(reported.Find(code), nullptr) << std::hex << code;
  }
  EXPECT_TRUE(s.server.IsInitialized());
  ASSERT_NE(s.server.GetLookupFilesReference(), nullptr);
  EXPECT_NE(s.server.GetGlossaryIndependentLookup(), nullptr);
  EXPECT_NE(s.server.GetServingTimes(), nullptr);
  // No templates folder, no file server: no templates, an empty MIME map.
  EXPECT_EQ(s.server.GetDisplayTemplatesMap(), nullptr);
  ASSERT_NE(s.server.GetMimeTypesMap(), nullptr);
  EXPECT_EQ(s.server.GetMimeTypesMap()->size(), 0u);
  // With no MIME file configured the step reports neither success nor failure, unlike a file that
  // is named but cannot be read.
  EXPECT_EQ(reported.Find(Codes::kMimeTypesDone), nullptr);
  EXPECT_EQ(reported.Find(Codes::kMimeTypesFailed), nullptr);
  // The first start wrote the content map of the (empty) folder.
  EXPECT_TRUE(std::filesystem::exists(folder + "glossaries/tvdmpers.dat"));

  // The address is kept to show that the refused start below did not rebuild the map: the same
  // object must still be there afterwards.
  CLookupFilesReference* map = s.server.GetLookupFilesReference();
  EXPECT_EQ(s.Start(configuration), Codes::kAlreadyInitialized);
  EXPECT_EQ(s.server.GetLookupFilesReference(), map);
  EXPECT_TRUE(s.server.IsInitialized());

  EXPECT_EQ(s.server.DeleteCS(), 0);
  EXPECT_FALSE(s.server.IsInitialized());
  EXPECT_EQ(s.server.GetLookupFilesReference(), nullptr);
  // Stopping a server that is already stopped also answers 0, so callers need not check the state
  // first.
  EXPECT_EQ(s.server.DeleteCS(), 0);
  // Started again, the server takes the content map it wrote over.
  EXPECT_EQ(s.Start(configuration), 0);
}

TEST(ContentServer, ADamagedContentMapIsRebuiltByAFolderScanAndSavedAgain) {
  const std::string folder = Folder("unrestorable");
  const std::string mapFile = folder + "glossaries/tvdmpers.dat";
  // The stream is a temporary that closes at the end of this statement, so the text is on disk
  // before the start reads the folder.
  std::ofstream(mapFile) << "not a content map";
  CConfiguration configuration(folder, false);
  SServer s;
  CReportedMessages reported;
  ASSERT_EQ(s.Start(configuration), 0);
  EXPECT_TRUE(s.server.IsInitialized());
  // The start succeeds despite the damaged file, so the way the map was taken over is the evidence
  // that it was rebuilt from the folder.
  EXPECT_EQ(s.server.GetLookupFilesReference()->GetLastTakeOver(), EContentMapTakeOver::scan);
  // The scan's map replaced the damaged file, so the next start takes it over.
  EXPECT_NE(std::filesystem::file_size(mapFile), std::string("not a content map").size());
  s.server.DeleteCS();
  ASSERT_EQ(s.Start(configuration), 0);
  EXPECT_EQ(s.server.GetLookupFilesReference()->GetLastTakeOver(), EContentMapTakeOver::contentMap);
}

TEST(ContentServer, ASharedFolderWhoseLockCannotBeTakenStopsTheStart) {
  const std::string folder = Folder("unlockable");
  // A folder where the lock file should be: it can be neither created nor locked.
  std::filesystem::create_directories(folder + "glossaries/cslock.dat");
  CConfiguration configuration(folder, false);
  // Without this setting the start would not need the lock file, and the folder standing in its
  // place would not stop it.
  configuration.SetSharedFolder();
  SServer s;
  CReportedMessages reported;
  // The map step's code is both returned by the start and logged, and the final step is never
  // reached.
  EXPECT_EQ(s.Start(configuration), Codes::kMapFailed);
  EXPECT_FALSE(s.server.IsInitialized());
  EXPECT_NE(reported.Find(Codes::kMapFailed), nullptr);
  EXPECT_EQ(reported.Find(Codes::kInitialized), nullptr);
}

// The words-to-glossary index works under the map's own lock: on a shared
// folder an exclusive lock raises the change counter while held, a lock
// that finds another process's change rebuilds the map, and a vanished lock
// file refuses every lock.
TEST(ContentServer, TheIndexLocksTheSharedFolderThroughTheMap) {
  const std::string folder = Folder("index_lock");
  const std::string lockFile = folder + "glossaries/cslock.dat";
  // Reads the first four bytes of the lock file, lowest byte first, so 7, 0, 0, 0 gives 7. A
  // missing or shorter file leaves zeros in the unread bytes.
  auto counter = [&lockFile] {
    unsigned char bytes[4] = {};
    std::ifstream(lockFile, std::ios::binary).read(reinterpret_cast<char*>(bytes), 4);
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;
  };
  CConfiguration configuration(folder, false);
  configuration.SetSharedFolder();
  SServer s;
  ASSERT_EQ(s.Start(configuration), 0);
  IContentMap* map = s.server.GetIndexContentMap();
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(counter(), 0);
  {
    // Each lock lives in its own block, because the protector holds it until it is destroyed. The
    // counter is read inside the block, while the exclusive lock is still held.
    std::unique_ptr<IContentMapProtector> lock = map->Protect(IContentMap::kExclusive);
    EXPECT_TRUE(lock->IsLocked());
    EXPECT_FALSE(lock->HasBeenRebuilt());
    EXPECT_EQ(counter(), 1);
  }
  {
    std::unique_ptr<IContentMapProtector> lock = map->Protect(IContentMap::kShared);
    EXPECT_TRUE(lock->IsLocked());
    // The exclusive lock above was taken through the same map, so its own change must not count as
    // one that calls for a rebuild.
    EXPECT_FALSE(lock->HasBeenRebuilt());
  }
  // Another process's write lock moved the counter on.
  {
    const unsigned char seven[4] = {7, 0, 0, 0};
    // Opening with the in flag as well keeps the file from being truncated, so the four bytes are
    // overwritten in place, as a second process would do it.
    std::ofstream(lockFile, std::ios::binary | std::ios::in).write(reinterpret_cast<const char*>(seven), 4);
  }
  {
    std::unique_ptr<IContentMapProtector> lock = map->Protect(IContentMap::kShared);
    EXPECT_TRUE(lock->IsLocked());
    EXPECT_TRUE(lock->HasBeenRebuilt());
  }
  std::filesystem::remove(lockFile);
  // A refused lock still gives a protector object, and callers have to ask IsLocked() before they
  // rely on it.
  EXPECT_FALSE(map->Protect(IContentMap::kShared)->IsLocked());
  EXPECT_FALSE(map->Protect(IContentMap::kExclusive)->IsLocked());
}

TEST(ContentServer, AnUnsharedFolderNeedsNoLockForTheIndex) {
  const std::string folder = Folder("index_unshared");
  CConfiguration configuration(folder, false);
  SServer s;
  ASSERT_EQ(s.Start(configuration), 0);
  std::unique_ptr<IContentMapProtector> lock = s.server.GetIndexContentMap()->Protect(IContentMap::kExclusive);
  // On an unshared folder the protector reports itself as locked although no lock file is made, so
  // the index can use the same calls for both kinds of folder.
  EXPECT_TRUE(lock->IsLocked());
  EXPECT_FALSE(lock->HasBeenRebuilt());
  EXPECT_FALSE(std::filesystem::exists(folder + "glossaries/cslock.dat"));
}

// Each case starts on a folder without a content map, so the take-over depends on the version
// alone. Version 7.5 counts as an upgrade yet is still scanned, while 4.0 goes its own way.
TEST(ContentServer, TheConfiguredInitialVersionDecidesHowTheMapIsTakenOver) {
  constexpr int kUpgradeDetected = static_cast<int>(0xC0BB0040u);
  struct Case {
    const char* version;
    bool upgrade;
    EContentMapTakeOver takeOver;
  };
  const Case cases[] = {
      {"8.0.1", false, EContentMapTakeOver::scan},
      {"7.5", true, EContentMapTakeOver::scan},
      {"4.0", true, EContentMapTakeOver::version4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // The name is the same for each case, so this call also clears away the map the previous case
    // saved. Otherwise the next start could find it and not scan.
    const std::string folder = Folder("version");
    CConfiguration configuration(folder, false);
    // Replaces the 8.0.1 that the constructor wrote.
    configuration.SetInitialVersion(c.version);
    SServer s;
    CReportedMessages reported;
    ASSERT_EQ(s.Start(configuration), 0);
    const CLookupFilesReference* map = s.server.GetLookupFilesReference();
    EXPECT_EQ(map->IsUpgradeInProgress(), c.upgrade);
    EXPECT_EQ(reported.Find(kUpgradeDetected) != nullptr, c.upgrade);
    EXPECT_EQ(map->GetLastTakeOver(), c.takeOver);
  }
}

TEST(ContentServer, MissingOptionalFilesAreLoggedAndLeaveTheirMapsEmpty) {
  const std::string folder = Folder("optional");
  CConfiguration configuration(folder);
  SServer s;
  CReportedMessages reported;
  ASSERT_EQ(s.Start(configuration), 0);
  EXPECT_NE(reported.Find(Codes::kClassificationsFailed), nullptr);
  EXPECT_EQ(reported.Find(Codes::kClassificationsDone), nullptr);
  // Find gives the message text, or null when the code was not reported. The text must name the
  // file that could not be read.
  const TVO::BaseString<wchar_t>* better = reported.Find(Codes::kBetterNamesFailed);
  ASSERT_NE(better, nullptr);
  EXPECT_NE(Utf8FromWide(std::wstring_view(better->data(), better->size())).find("better_names.txt"),
            std::string::npos);
  EXPECT_EQ(reported.Find(Codes::kBetterNamesDone), nullptr);
  // The failed files do not stop the start, and the maps exist with no entries, so they can be
  // asked without a null check.
  EXPECT_EQ(s.server.GetGlossaryClassificationsMap()->GetNumberOfClassifiedGlossaries(), 0);
  EXPECT_EQ(s.server.GetBetterDictionaryNamesMap()->size(), 0u);
}

TEST(ContentServer, AutomaticGroupGlossariesThatAreNotInstalledAreLoggedAndDropped) {
  const std::string folder = Folder("automatic");
  // Only the first glossary is put in the AUTO group. Neither is installed, since the glossaries
  // folder is empty.
  std::ofstream(folder + "classifications.txt") << "TVO!missing,fr,1,AUTO,1\nTVO!other,de,1\n";
  std::ofstream(folder + "better_names.txt") << "TVO!missing\tMissing\n";
  CConfiguration configuration(folder);
  // The group name has to match the one in the classifications file, or no glossary would be
  // looked up for the automatic map.
  BDomCSConfig(configuration.Node(), false).SetAutoGlossGroup("AUTO");
  SServer s;
  CReportedMessages reported;
  ASSERT_EQ(s.Start(configuration), 0);
  EXPECT_NE(reported.Find(Codes::kClassificationsDone), nullptr);
  EXPECT_NE(reported.Find(Codes::kBetterNamesDone), nullptr);
  EXPECT_NE(reported.Find(static_cast<int>(0x80BB003Eu)), nullptr);
  EXPECT_NE(reported.Find(Codes::kAutoGlossaryMissing), nullptr);
  EXPECT_NE(reported.Find(Codes::kAutoGlossaryMapDone), nullptr);
  EXPECT_TRUE(s.server.GetAutoGlossaryMap().empty());
  // The group leaves the glossary's levels.
  EXPECT_EQ(s.server.GetGlossaryClassificationsMap()->GetGlossaryClassification("TVO!missing")->groups.count("AUTO"),
            0u);
}

// Four threads of 2000 requests must add up to exactly 8000 while a fifth thread resets the
// measurements, so a reset may not touch the total.
TEST(ContentServer, CountsRequestsFromEveryThreadWhileMeasurementsAreReset) {
  BContentServer server;
  constexpr int kThreads = 4;
  constexpr int kEach = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&server] {
      for (int i = 0; i < kEach; ++i) server.CountRequest();
    });
  }
  threads.emplace_back([&server] {
    for (int i = 0; i < 100; ++i) server.ResetServerMeasurements();
  });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(server.GetNumberOfRequests(), kThreads * kEach);
  // With the threads joined, this reset gives the statistics counter a known start: the next
  // request makes it 1 and the total 8001.
  server.ResetServerMeasurements();
  EXPECT_EQ(server.CountRequest(), kThreads * kEach + 1);
  EXPECT_EQ(server.GetNumberOfRequestsForStatistics(), 1);
  EXPECT_GT(server.GetServerStatStartTime(), 0);
}

// The line has 11 characters, at 0 to 10, so 11 is already outside. A click at 7 falls in the
// second word, whose range is 6 to 10 with the last character included.
TEST(ContentServer, DefaultLookupRangeRefusesAClickOutsideTheLine) {
  BContentServer server;
  int start = -1;
  int end = -1;
  EXPECT_EQ(server.GetDefaultLookupRange(L"hello world", 11, &start, &end), Codes::kInvalidClickPoint);
  EXPECT_EQ(server.GetDefaultLookupRange(L"hello world", -1, &start, &end), Codes::kInvalidClickPoint);
  EXPECT_EQ(server.GetDefaultLookupRange(L"hello world", 7, &start, &end), 0);
  EXPECT_EQ(start, 6);
  EXPECT_EQ(end, 10);
}

TEST(ContentServer, TheStartLogsItsStepsInOrder) {
  const std::string folder = Folder("steps");
  std::ofstream(folder + "classifications.txt") << "TVO!a,fr,1\n";
  std::ofstream(folder + "better_names.txt") << "TVO!a\tA\n";
  std::ofstream(folder + "mime.types") << "text/xsl xsl\n";
  CConfiguration configuration(folder);
  BDomCSConfig config(configuration.Node(), false);
  config.SetAutoGlossGroup("AUTO");
  config.NewWebServices()->NewFileServer()->SetMimeTypesFileName((folder + "mime.types").c_str());
  // This file is never written, so the start has to log the common-words failure and go on to the
  // later steps.
  config.NewTextLanguageDetection()->SetCommonWordsForLanguagesFilePath((folder + "no_common_words.txt").c_str());
  SServer s;
  CLogLines log;
  ASSERT_EQ(s.Start(configuration), 0);
  const std::vector<int> steps = {Codes::kInitializing,      Codes::kInitializingMap,     Codes::kInitializingIndex,
                                  Codes::kMimeTypesDone,     Codes::kClassificationsDone, Codes::kAutoGlossaryMapDone,
                                  Codes::kCommonWordsFailed, Codes::kBetterNamesDone,     Codes::kInitialized};
  const std::vector<int> failures = {Codes::kMapFailed, Codes::kMimeTypesFailed, Codes::kClassificationsFailed,
                                     Codes::kCommonWordsDone, Codes::kBetterNamesFailed};
  // The codes that must not appear are watched too, so an unexpected one would turn up in the list
  // and break the comparison with steps.
  std::vector<int> watched = steps;
  watched.insert(watched.end(), failures.begin(), failures.end());
  EXPECT_EQ(log.Codes(watched), steps);
  EXPECT_NE(log.Find(L"no_common_words.txt"), L"");

  // A second start is refused, logged, and changes nothing.
  EXPECT_EQ(s.Start(configuration), Codes::kAlreadyInitialized);
  EXPECT_NE(log.Find(L"CS Objects already initialized."), L"");
  // The refused start ends before its first step is logged, so that code is still there once.
  EXPECT_EQ(log.Count(Codes::kInitializing), 1);
}
