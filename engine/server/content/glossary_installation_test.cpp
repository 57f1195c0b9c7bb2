// Installing glossary files into the map: what each kind of input answers
// and leaves behind, and that a reinstall that fails at any file step
// leaves the installed glossary whole for the next start.

#include "engine/server/content/glossary_installation.h"

#include "engine/foundation/files/testing/scratch_folder_fixture.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/installed_glossary.h"
#include "engine/glossary/search/search_context.h"
#include "engine/glossary/source/tvg_test_support.h"
#include "engine/linguistics/corrections/phonetic/metaphone.h"
#include "engine/server/content/lookup_files_reference.h"
#include "engine/server/testing/log_lines.h"
#include "engine/services/signature/stamp_key_setting.h"
#include "engine/services/signature/test_keys.h"
#include "platform/files/testing/file_environment_doubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <csignal>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using NString = TVO::BaseString<char>;
using TVGWriter::CTVGRecordBuffer;

constexpr char kURI[] = "urn:install:animals";

// Records what the installation told it; answers as set.
class CRecordingController : public IBGlossaryInstallationController {
public:
  int InitProgressBar(int total) override {
    total_ = total;
    ++bars;
    last = -1;
    return 0;
  }
  int AcceptGlossaryBeforeInstallation(IBGlossaryInformationProvider* provider, GlossaryVersionRelation relation,
                                       int installations, bool& reinstallFlag) override {
    relations.push_back(relation);
    users.push_back(installations);
    title = provider->GetTitle();
    reinstallFlag = reinstall;
    return refuse;
  }
  int NotifyProgress(int progress) override {
    EXPECT_GE(progress, 0);
    EXPECT_LE(progress, total_);
    last = progress;
    ++reports;
    if (onProgress) onProgress(progress);
    if (stopAt > 0 && progress >= stopAt) {
      return stopCode;
    }
    return 0;
  }
  int TerminateInstallation(int result) override {
    ++terminations;
    final = result;
    return 0;
  }

  int refuse = 0;
  bool reinstall = false;
  int stopAt = 0;
  int stopCode = 0;
  std::function<void(int)> onProgress;
  std::vector<int> relations;
  std::vector<int> users;
  WString title;
  int last = -1;
  int bars = 0;
  int reports = 0;
  int terminations = 0;
  int final = 1;

private:
  int total_ = 0;
};

struct SInstalled {
  int result = 1;
  NString uri;
  WString title;
  WString headerXML;
  WString path;
  bool online = false;
  bool update = false;
};

struct SSource {
  std::string uri = kURI;
  int version = 1;
  int fromVersion = 0;
  uint32_t typeFlags = 0x8000;
  uint32_t minClientVersion = 0;
  std::vector<std::string> words = {"cat", "dog"};
};

class GlossaryInstallation : public ScratchFolderTest {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(TVO::SetStampPublicKey(TVO::TestKeys::kTestOnlyPublicKey));
    CMetaphone::Get().Terminate();
    ASSERT_EQ(CMetaphone::Get().SetDataFilePath(W(TVO_TEST_METAPHONE_DAT)), 0);
  }
  void SetUp() override {
    ScratchFolderTest::SetUp();
    MakeFolder("glossaries");
    MakeFolder("inputs");
    map_ = NewMap();
  }
  void TearDown() override {
    map_.reset();
    ScratchFolderTest::TearDown();
  }

  std::string Folder() const { return P("glossaries/"); }

  std::unique_ptr<CLookupFilesReference> NewSharedMap() const { return NewMap(true); }
  std::unique_ptr<CLookupFilesReference> NewMap(bool shared = false) const {
    SLookupFilesSettings settings;
    settings.sharedFolder = shared;
    settings.glossariesFolder = W(Folder());
    settings.initialCacheSizePerGlossary = 1 << 20;
    auto map = std::make_unique<CLookupFilesReference>(nullptr, nullptr, settings);
    CSimpleTransContext context;
    EXPECT_TRUE(map->RestoreContentMap(&context));
    return map;
  }

  // A signed glossary source in the inputs folder.
  std::string WriteSource(const std::string& name, const SSource& source) const {
    CTVGRecordBuffer r;
    if (source.fromVersion != 0) {
      r.FromVersion(static_cast<uint32_t>(source.fromVersion));
    }
    r.Property(kPropTitle, "Animals");
    r.NumberProperty(kPropSourceLanguage, 0);
    r.NumberProperty(kPropTargetLanguage, 6);
    r.NumberProperty(kPropGlossaryType, source.typeFlags);
    r.Property(kPropSourceCharset, "U");
    r.Property(kPropTargetCharset, "U");
    r.NumberProperty(kPropVersionId, static_cast<uint32_t>(source.version));
    if (source.minClientVersion != 0) {
      r.NumberProperty(kPropMinClientVersion, source.minClientVersion);
    }
    r.Property(kPropURI, source.uri);
    r.EndOfInformation();
    for (const std::string& word : source.words) {
      r.LongWord(0, word, "the " + word);
    }
    r.EndOfRecords();
    const std::string path = P("inputs/" + name);
    TVGTest::WriteFile(path, r.Bytes());
    return path;
  }

  SInstalled Install(CLookupFilesReference& map, const std::string& path, IBGlossaryInstallationController* controller) {
    SInstalled out;
    CSimpleTransContext context;
    out.result = map.InstallGlossary(&context, W(path), out.uri, out.title, out.headerXML, out.path, out.online,
                                     out.update, 0, controller);
    return out;
  }
  SInstalled Install(const std::string& path, IBGlossaryInstallationController* controller) {
    return Install(*map_, path, controller);
  }

  // The names in the glossaries folder, sorted.
  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    FileEnvironment().ListFolder(Folder(), names);
    std::sort(names.begin(), names.end());
    return names;
  }

  // Which of the test glossaries' words a search of the installed glossary
  // finds, or "<none>" when it cannot attach.
  static std::string Words(CLookupFilesReference& map, const std::string& uri = kURI) {
    CSimpleTransContext context;
    CGlossarySearch search;
    if (map.InitGlossaryLookup(search, uri.c_str(), &context) != 0) {
      return "<none>";
    }
    std::string text;
    for (const char* word : {"cat", "dog", "emu", "lynx", "owl"}) {
      if (search.DoesTermExist(WString(std::wstring(word, word + std::char_traits<char>::length(word)).c_str()))) {
        text += (text.empty() ? "" : " ") + std::string(word);
      }
    }
    search.Detach();
    return text;
  }

  static int Users(CLookupFilesReference& map, const std::string& uri = kURI) {
    CLookupFileAttributes* entry = map.GetLookupFileAttributes(uri.c_str(), false);
    if (entry == nullptr) {
      return 0;
    }
    const int users = entry->GetInstallationCounter();
    entry->DereferenceObject(nullptr);
    return users;
  }

  std::unique_ptr<CLookupFilesReference> map_;
};

TEST_F(GlossaryInstallation, ANewSourceIsCompiledIntoTheFolderTheMapAndTheSavedMap) {
  CRecordingController controller;
  const SInstalled installed = Install(WriteSource("animals.tvg", {}), &controller);
  ASSERT_EQ(installed.result, 0);
  EXPECT_EQ(std::string(installed.uri.c_str()), kURI);
  EXPECT_TRUE(installed.title == WString(L"Animals"));
  EXPECT_TRUE(installed.path == W(Folder() + "animals.tvd"));
  EXPECT_NE(installed.headerXML.find(L"Animals"), WString::npos);
  EXPECT_EQ(controller.relations, std::vector<int>{kGlossaryNotInstalled});
  EXPECT_EQ(controller.users, std::vector<int>{0});
  EXPECT_EQ(controller.terminations, 1);
  EXPECT_EQ(controller.final, 0);
  EXPECT_GT(controller.reports, 0);
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"animals.tvd", "tvdmpers.dat"}));
  EXPECT_EQ(Words(*map_), "cat dog");
  EXPECT_EQ(Users(*map_), 1);
  // The next start takes it over from the saved map.
  const auto restarted = NewMap();
  EXPECT_EQ(Words(*restarted), "cat dog");
}

TEST_F(GlossaryInstallation, TheSameVersionAddsAUserAReinstallRebuildsInPlaceAndAnUpdateGoesOverItsBase) {
  const std::string source = WriteSource("animals.tvg", {});
  ASSERT_EQ(Install(source, nullptr).result, 0);
  const std::string first = Get("glossaries/animals.tvd");

  CRecordingController again;
  const SInstalled second = Install(source, &again);
  ASSERT_EQ(second.result, 0);
  EXPECT_EQ(again.relations, std::vector<int>{kGlossarySameVersion});
  EXPECT_EQ(again.users, std::vector<int>{1});
  EXPECT_EQ(Users(*map_), 2);
  EXPECT_TRUE(Get("glossaries/animals.tvd") == first) << "nothing was built";

  CRecordingController reinstall;
  reinstall.reinstall = true;
  const SInstalled rebuilt = Install(WriteSource("animals.tvg", {.words = {"cat", "dog", "owl"}}), &reinstall);
  ASSERT_EQ(rebuilt.result, 0);
  EXPECT_TRUE(rebuilt.path == W(Folder() + "animals.tvd"));
  EXPECT_EQ(Users(*map_), 2) << "a reinstall keeps the users";
  EXPECT_EQ(Words(*map_), "cat dog owl");

  CRecordingController updating;
  const SInstalled updated =
      Install(WriteSource("animals-2.tvg", {.version = 2, .fromVersion = 1, .words = {"lynx"}}), &updating);
  ASSERT_EQ(updated.result, 0);
  EXPECT_TRUE(updated.update);
  EXPECT_EQ(updating.relations, std::vector<int>{kGlossaryNewer});
  EXPECT_TRUE(updated.path == W(Folder() + "animals.tvd")) << "an update keeps the installed path";
  EXPECT_EQ(Words(*map_), "cat dog lynx owl");
  EXPECT_EQ(Users(*map_), 3);
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"animals.tvd", "tvdmpers.dat"}));
  EXPECT_EQ(Words(*NewMap()), "cat dog lynx owl");
}

TEST_F(GlossaryInstallation, RefusedInputsAnswerTheirCodeAndLeaveTheFolderAsItWas) {
  const std::string truncated = WriteSource("truncated.tvg", {});
  {
    const std::string bytes = Get("inputs/truncated.tvg");
    Put("inputs/truncated.tvg", bytes.substr(0, bytes.size() / 2));
  }
  Put("inputs/notes.txt", "just some text, no glossary at all");
  MakeFolder("inputs/folder.tvg");
  struct Case {
    const char* name;
    std::string path;
    int code;
    int stopAt = 0;
    int refuse = 0;
  };
  const std::vector<Case> cases = {
      {"an update without its base", WriteSource("update.tvg", {.version = 2, .fromVersion = 1}),
       InstallCodes::kNoBase},
      {"a newer engine needed", WriteSource("future.tvg", {.minClientVersion = 8002}), InstallCodes::kClientTooOld},
      {"not a glossary", P("inputs/notes.txt"), InstallationCodes::kUnidentifiedFile},
      {"a folder", P("inputs/folder.tvg"), InstallationCodes::kUnidentifiedFile},
      {"a URL", "http://example.org/animals.tvg", InstallationCodes::kUnidentifiedFile},
      {"a missing file", P("inputs/missing.tvg"), InstallationCodes::kUnidentifiedFile},
      {"a truncated source", truncated, InstallationCodes::kGeneralFailure},
      {"the controller refuses", WriteSource("refused.tvg", {}), InstallCodes::kAborted, 0, InstallCodes::kAborted},
      {"the controller stops the progress", WriteSource("stopped.tvg", {}), static_cast<int>(0xC0BB0016u), 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLogLines log;
    CRecordingController controller;
    controller.refuse = c.refuse;
    controller.stopAt = c.stopAt;
    controller.stopCode = c.code;
    EXPECT_EQ(Install(c.path, &controller).result, c.code);
    EXPECT_EQ(controller.terminations, 1);
    EXPECT_EQ(controller.final, c.code);
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"tvdmpers.dat"});
    EXPECT_EQ(map_->GetNumberOfEntries(), 0u);
    if (c.code == InstallCodes::kClientTooOld) {
      bool named = false;
      for (const auto& [code, text] : log.Lines()) {
        named = named || (code == InstallCodes::kClientTooOld && text.find(L"8.0.2") != std::wstring::npos);
      }
      EXPECT_TRUE(named);
    }
  }
}

TEST_F(GlossaryInstallation, AnOnlineGlossaryIsDescribedAndLeavesNoFileBehind) {
  const SInstalled online = Install(WriteSource("online.tvg", {.typeFlags = 0x8008}), nullptr);
  ASSERT_EQ(online.result, 0);
  EXPECT_TRUE(online.online);
  EXPECT_TRUE(online.title == WString(L"Animals"));
  EXPECT_FALSE(online.path.empty());
  EXPECT_EQ(map_->GetNumberOfEntries(), 0u);
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"tvdmpers.dat"});
}

TEST_F(GlossaryInstallation, AnotherGlossaryWithAnInstalledOnesBaseNameGetsAPathOfItsOwn) {
  ASSERT_EQ(Install(WriteSource("animals.tvg", {}), nullptr).result, 0);
  MakeFolder("inputs/other");
  const std::string other = P("inputs/other/animals.tvg");
  {
    SSource source;
    source.uri = "urn:install:other";
    source.words = {"emu"};
    const std::string written = WriteSource("other-source.tvg", source);
    Put("inputs/other/animals.tvg", Get("inputs/other-source.tvg"));
    (void)written;
  }
  const SInstalled second = Install(other, nullptr);
  ASSERT_EQ(second.result, 0);
  EXPECT_TRUE(second.path == W(Folder() + "animals_1.tvd"));
  EXPECT_EQ(Words(*map_), "cat dog");
  EXPECT_EQ(Words(*map_, "urn:install:other"), "emu");
}

// The same version over a glossary whose header names an older compiler
// than 5100 is another version: such a file is not to be trusted as the
// same. Its header is patched, keeping its time, so that it still counts
// as the file that was installed.
TEST_F(GlossaryInstallation, AGlossaryOfACompilerOlderThan5100IsAnotherVersion) {
  const std::string source = WriteSource("animals.tvg", {});
  struct SCase {
    uint32_t compiler;
    int relation;
  };
  for (const SCase c : {SCase{6000, kGlossarySameVersion}, SCase{5100, kGlossarySameVersion},
                        SCase{5099, kGlossaryOtherVersion}, SCase{0, kGlossaryOtherVersion}}) {
    SCOPED_TRACE(c.compiler);
    map_.reset();
    BFile::RemoveDirectoryTree(W(Folder()), true);
    MakeFolder("glossaries");
    map_ = NewMap();
    ASSERT_EQ(Install(source, nullptr).result, 0);
    const std::string path = Folder() + "animals.tvd";
    const int64_t modified = Modified("glossaries/animals.tvd");
    {
      std::unique_ptr<IFile> file = FileEnvironment().Open(path, "r+b", 0);
      ASSERT_NE(file, nullptr);
      const unsigned char bytes[4] = {static_cast<unsigned char>(c.compiler >> 24),
                                      static_cast<unsigned char>(c.compiler >> 16),
                                      static_cast<unsigned char>(c.compiler >> 8),
                                      static_cast<unsigned char>(c.compiler)};
      ASSERT_EQ(file->WriteAt(50, bytes, sizeof bytes), 4);
    }
    ASSERT_EQ(FileEnvironment().SetTimes(path, &modified, &modified), 0);
    CRecordingController again;
    Install(source, &again);
    EXPECT_EQ(again.relations, std::vector<int>{c.relation});
  }
}

// The sweep of files that dead installations left unlisted spares one that
// an installation of this process is placing: here a second installation
// runs while the first has renamed its glossary to a path of its own and
// not yet saved the map.
TEST_F(GlossaryInstallation, AGlossaryBeingPlacedIsNotSweptByAnotherInstallation) {
  ASSERT_EQ(Install(WriteSource("animals.tvg", {}), nullptr).result, 0);
  const std::string beasts = WriteSource("beasts.tvg", {.version = 2, .words = {"cat", "dog", "owl"}});
  const std::string emus = WriteSource("emus.tvg", {.uri = "urn:install:emus", .words = {"emu"}});
  bool nested = false;
  SInstalled during;
  map_->SetInstallationStepHookForTesting([&](const char* step) {
    if (!nested && std::string(step) == "renamed") {
      nested = true;
      EXPECT_TRUE(Exists("glossaries/beasts.tvd.installing"));
      during = Install(emus, nullptr);
    }
  });
  CRecordingController reinstall;
  reinstall.reinstall = true;
  ASSERT_EQ(Install(beasts, &reinstall).result, 0);
  ASSERT_TRUE(nested);
  EXPECT_EQ(during.result, 0);
  EXPECT_EQ(Words(*map_), "cat dog owl");
  EXPECT_EQ(Words(*map_, "urn:install:emus"), "emu");
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"beasts.tvd", "emus.tvd", "tvdmpers.dat"}));
}

// Two engines on one shared folder: one installs while the other's
// installation compiles, so the second starts over once, from the map the
// first saved, and both glossaries end up installed in both.
TEST_F(GlossaryInstallation, AnInstallationStartsOverWhenAnotherEngineChangedTheMapMeanwhile) {
  map_ = NewSharedMap();
  const auto other = NewSharedMap();
  const std::string emus = WriteSource("emus.tvg", {.uri = "urn:install:emus", .words = {"emu"}});
  const std::string animals = WriteSource("animals.tvg", {});
  CRecordingController controller;
  bool interrupted = false;
  controller.onProgress = [&](int progress) {
    if (progress > 300 && !interrupted) {
      interrupted = true;
      EXPECT_EQ(Install(*other, emus, nullptr).result, 0);
    }
  };
  const SInstalled installed = Install(*map_, animals, &controller);
  EXPECT_EQ(installed.result, 0);
  EXPECT_TRUE(interrupted);
  EXPECT_EQ(controller.relations.size(), 2u) << "asked again when it started over";
  EXPECT_EQ(controller.bars, 2) << "and shown the progress from the start";
  EXPECT_EQ(controller.terminations, 1);
  EXPECT_EQ(Words(*map_), "cat dog");
  EXPECT_EQ(Words(*map_, "urn:install:emus"), "emu");
  // The other engine sees the new glossary at its next lock.
  { CFilesReferenceProtector reading(*other, nullptr, CFilesReferenceProtector::kRead); }
  EXPECT_EQ(Words(*other), "cat dog");
  EXPECT_EQ(Words(*NewSharedMap()), "cat dog");
}

TEST_F(GlossaryInstallation, AnInstallationGivesUpAfterThreeRoundsOfOtherEnginesChanges) {
  map_ = NewSharedMap();
  const auto other = NewSharedMap();
  const std::string emus = WriteSource("emus.tvg", {.uri = "urn:install:emus", .words = {"emu"}});
  CRecordingController controller;
  int rounds = 0;
  controller.onProgress = [&](int progress) {
    // Once in each round: the other engine adds one more user of its own.
    if (progress > 300 && rounds < controller.bars) {
      rounds = controller.bars;
      EXPECT_EQ(Install(*other, emus, nullptr).result, 0);
    }
  };
  EXPECT_EQ(Install(*map_, WriteSource("animals.tvg", {}), &controller).result, kContentDirectoryLockFailed);
  EXPECT_EQ(controller.relations.size(), 3u);
  EXPECT_EQ(controller.final, kContentDirectoryLockFailed);
  EXPECT_EQ(Words(*NewSharedMap()), "<none>");
  EXPECT_EQ(Users(*NewSharedMap(), "urn:install:emus"), 3);
}

// One reinstall of an installed glossary, failing at every file step in
// turn: the running map and the next start find the old glossary or the
// new one, never neither, and the folder holds nothing else.
class ReinstallFaults : public GlossaryInstallation {
protected:
  // writes: every write of the reinstall in turn; else a full disk, a
  // failed rename or a failed sync.
  void Sweep(const std::string& replacementName, bool writesInTurn) {
    MakeFolder("inputs/v2");
    const std::string v1 = WriteSource("animals.tvg", {});
    const std::string replacement = WriteSource("v2/" + replacementName, {.version = 2, .words = {"cat", "dog", "owl"}});
    ASSERT_EQ(Install(v1, nullptr).result, 0);
    // Each case starts from a copy of this state, times included, so the
    // start takes it over from the saved map.
    const std::vector<std::string> installed = FolderNames();
    std::vector<std::pair<std::string, int64_t>> saved;
    for (const std::string& name : installed) {
      SFileInfo info;
      ASSERT_EQ(FileEnvironment().Stat(Folder() + name, info), 0);
      saved.emplace_back(Get("glossaries/" + name), info.modified);
    }
    auto restore = [&] {
      map_.reset();
      BFile::RemoveDirectoryTree(W(Folder()), true);
      MakeFolder("glossaries");
      for (size_t i = 0; i < installed.size(); ++i) {
        Put("glossaries/" + installed[i], saved[i].first);
        FileEnvironment().SetTimes(Folder() + installed[i], nullptr, &saved[i].second);
      }
      map_ = NewMap();
    };

    struct SFault {
      std::string name;
      std::function<void(CFaultyFileEnvironment&)> arm;
    };
    // Every write of one reinstall in turn, counted on a clean one.
    int writes = 0;
    {
      restore();
      CFaultyFileEnvironment counting(SystemFileEnvironment());
      CScopedFileEnvironment scope(counting);
      CRecordingController controller;
      controller.reinstall = true;
      ASSERT_EQ(Install(replacement, &controller).result, 0);
      writes = counting.Writes();
    }
    ASSERT_GT(writes, 2);
    std::vector<SFault> faults;
    for (int n = 1; writesInTurn && n <= writes; ++n) {
      faults.push_back({"write " + std::to_string(n) + " fails", [n](CFaultyFileEnvironment& f) { f.FailWrite(n); }});
    }
    for (uint64_t bytes : {0ull, 1500ull}) {
      if (writesInTurn) break;
      faults.push_back({"the disk is full after " + std::to_string(bytes) + " bytes",
                        [bytes](CFaultyFileEnvironment& f) { f.NoSpaceAfter(bytes); }});
    }
    for (int n = 1; !writesInTurn && n <= 3; ++n) {
      faults.push_back({"rename " + std::to_string(n) + " fails", [n](CFaultyFileEnvironment& f) { f.FailRename(n); }});
    }
    for (int n = 1; !writesInTurn && n <= 4; ++n) {
      faults.push_back({"sync " + std::to_string(n) + " fails", [n](CFaultyFileEnvironment& f) { f.FailSync(n); }});
    }
    int failed = 0;
    int succeeded = 0;
    for (const SFault& fault : faults) {
      SCOPED_TRACE(fault.name);
      restore();
      int result = 0;
      {
        CFaultyFileEnvironment faulty(SystemFileEnvironment());
        CScopedFileEnvironment scope(faulty);
        fault.arm(faulty);
        CRecordingController controller;
        controller.reinstall = true;
        result = Install(replacement, &controller).result;
        EXPECT_EQ(controller.terminations, 1);
        EXPECT_EQ(controller.final, result);
      }
      (result == 0 ? succeeded : failed) += 1;
      EXPECT_EQ(Words(*map_), result == 0 ? "cat dog owl" : "cat dog");
      map_.reset();
      const auto restarted = NewMap();
      const std::string words = Words(*restarted);
      EXPECT_TRUE(words == "cat dog" || words == "cat dog owl") << words;
      if (result == 0) {
        EXPECT_EQ(words, "cat dog owl");
      }
      EXPECT_EQ(restarted->GetNumberOfEntries(), 1u);
      const std::vector<std::string> names = FolderNames();
      ASSERT_EQ(names.size(), 2u) << ::testing::PrintToString(names);
      EXPECT_EQ(names.back(), "tvdmpers.dat");
    }
    EXPECT_GT(failed, 0);
    // Every write is needed under a path of its own; the folder sync after
    // the rename is not under the installed path.
    EXPECT_TRUE(writesInTurn || succeeded > 0);
  }
};

TEST_F(ReinstallFaults, UnderTheInstalledPathAFailedWriteLosesNothing) {
  Sweep("animals.tvg", true);
}

TEST_F(ReinstallFaults, UnderTheInstalledPathAFullDiskOrAFailedRenameOrSyncLosesNothing) {
  Sweep("animals.tvg", false);
}

TEST_F(ReinstallFaults, UnderAPathOfItsOwnAFailedWriteLosesNothing) {
  Sweep("beasts.tvg", true);
}

TEST_F(ReinstallFaults, UnderAPathOfItsOwnAFullDiskOrAFailedRenameOrSyncLosesNothing) {
  Sweep("beasts.tvg", false);
}

// The process killed at each step of one reinstall into a shared folder:
// a fresh start finds the old glossary or the new one, once, and removes a
// glossary renamed to a path of its own that the content map does not list
// yet; the next installation sweeps what else the dead one left.
class ReinstallKills : public GlossaryInstallation {
protected:
  static bool IsListed(CLookupFilesReference& map, const std::string& path) {
    for (const NString& uri : map.GetInstalledURIs()) {
      TVO::BaseString<wchar_t> installed;
      if (map.URItoTVDPath(uri, installed) == 0 && installed == W(path)) return true;
    }
    return false;
  }
  // ownPath: the replacement goes under a path of its own.
  void Kill(bool ownPath) {
    MakeFolder("inputs/v2");
    const std::string v1 = WriteSource("animals.tvg", {});
    const std::string v2 = WriteSource("v2/animals.tvg", {.version = 2, .words = {"cat", "dog", "owl"}});
    const std::string other = WriteSource("v2/beasts.tvg", {.version = 2, .words = {"cat", "dog", "owl"}});
    struct SCase {
      const char* what;
      std::string replacement;
      const char* step;  // null: killed while compiling
      // The glossary files the folder holds after the next installation.
      std::vector<std::string> files;
    };
    const std::vector<std::string> two = {"animals.tvd", "emus.tvd"};
    // Killed once the content map listed it, a glossary under a path of
    // its own is the one served and stays; the old file was not yet
    // handed to its last holder for deletion.
    const std::vector<std::string> saved = {"animals.tvd", "beasts.tvd", "emus.tvd"};
    const std::vector<SCase> cases = {
        {"while compiling", v2, nullptr, two},
        {"holding the write lock", v2, "locked", two},
        {"right after the rename", v2, "renamed", two},
        {"before the content map is saved", v2, "swapped", two},
        {"holding the write lock for a path of its own", other, "locked", two},
        {"after the rename to a path of its own", other, "renamed", two},
        {"before saving a path of its own", other, "swapped", two},
        {"after saving a path of its own", other, "saved", saved},
    };
    for (const SCase& c : cases) {
      if ((c.replacement == other) != ownPath) continue;
      SCOPED_TRACE(c.what + std::string(" ") + c.replacement);
      map_.reset();
      BFile::RemoveDirectoryTree(W(Folder()), true);
      MakeFolder("glossaries");
      map_ = NewSharedMap();
      ASSERT_EQ(Install(*map_, v1, nullptr).result, 0);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        CRecordingController controller;
        controller.reinstall = true;
        if (c.step == nullptr) {
          controller.onProgress = [](int progress) {
            if (progress > 300) raise(SIGKILL);
          };
        } else {
          const std::string step = c.step;
          map_->SetInstallationStepHookForTesting([step](const char* now) {
            if (step == now) raise(SIGKILL);
          });
        }
        Install(*map_, c.replacement, &controller);
        _exit(3);  // not killed: the step was never reached
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
      map_.reset();
      {
        const auto restarted = NewSharedMap();
        const std::string words = Words(*restarted);
        EXPECT_TRUE(words == "cat dog" || words == "cat dog owl") << words;
        EXPECT_EQ(restarted->GetNumberOfEntries(), 1u);
        // The start keeps the replacement under its own path only when it
        // is listed, and leaves no marker.
        const std::vector<std::string> names = FolderNames();
        EXPECT_EQ(std::count(names.begin(), names.end(), "beasts.tvd") == 1,
                  IsListed(*restarted, Folder() + "beasts.tvd"));
        for (const std::string& name : names) EXPECT_EQ(name.find(".installing"), std::string::npos) << name;
      }
      // What the dead installation left is an hour old by the next one.
      for (const std::string& name : FolderNames()) {
        if (name.rfind("Lookup_", 0) == 0) {
          const int64_t old = time(nullptr) - 3600;
          FileEnvironment().SetTimes(Folder() + name, &old, &old);
        }
      }
      map_ = NewSharedMap();
      ASSERT_EQ(Install(WriteSource("v2/emus.tvg", {.uri = "urn:install:emus", .words = {"emu"}}), nullptr).result, 0);
      std::vector<std::string> names = FolderNames();
      names.erase(std::remove_if(names.begin(), names.end(),
                                 [](const std::string& n) { return n == "cslock.dat" || n == "tvdmpers.dat"; }),
                  names.end());
      EXPECT_EQ(names, c.files);
      EXPECT_EQ(Words(*map_, "urn:install:emus"), "emu");
    }
  }
};

TEST_F(ReinstallKills, UnderTheInstalledPathNothingIsLost) {
  Kill(false);
}

TEST_F(ReinstallKills, UnderAPathOfItsOwnNothingIsLost) {
  Kill(true);
}

}  // namespace
