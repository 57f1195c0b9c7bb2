// One thread installs, reinstalls and deletes a glossary while four look
// words up in it: every lookup finds the old glossary's words, the new
// one's, or (after a deletion) none, and nothing races.

#include "engine/server/content/glossary_installation.h"

#include "engine/foundation/files/testing/scratch_folder_fixture.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/search_context.h"
#include "engine/glossary/source/tvg_test_support.h"
#include "engine/linguistics/corrections/phonetic/metaphone.h"
#include "engine/server/content/lookup_files_reference.h"
#include "engine/services/signature/stamp_key_setting.h"
#include "engine/services/signature/test_keys.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using NString = TVO::BaseString<char>;
// Both glossaries are written with this one URI, so installing the second replaces the first
// instead of adding another, and the readers can ask for the same name throughout.
constexpr char kURI[] = "urn:install:threads";

class InstallationThreads : public ScratchFolderTest {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(TVO::SetStampPublicKey(TVO::TestKeys::kTestOnlyPublicKey));
    CMetaphone::Get().Terminate();
    ASSERT_EQ(CMetaphone::Get().SetDataFilePath(W(TVO_TEST_METAPHONE_DAT)), 0);
  }

  // The file name differs from call to call but the URI does not; version and words are what set
  // one glossary apart from the other.
  std::string WriteSource(const std::string& name, int version, const std::vector<std::string>& words) const {
    TVGWriter::CTVGRecordBuffer r;
    TVGTest::WordListInformation(r, "Threads", kURI, static_cast<uint32_t>(version));
    for (const std::string& word : words) r.LongWord(0, word, "the " + word);
    r.EndOfRecords();
    TVGTest::WriteFile(P(name), r.Bytes());
    return P(name);
  }
};

// Stands in for a user who agrees to every replacement: it sets reinstall whatever the version
// relation is, and each callback returns 0 so that the installation goes on.
class CReinstalling : public IBGlossaryInstallationController {
public:
  int InitProgressBar(int) override { return 0; }
  int AcceptGlossaryBeforeInstallation(IBGlossaryInformationProvider*, GlossaryVersionRelation, int,
                                       bool& reinstall) override {
    reinstall = true;
    return 0;
  }
  int NotifyProgress(int) override { return 0; }
  int TerminateInstallation(int) override { return 0; }
};

TEST_F(InstallationThreads, LookupsFindTheOldOrTheNewGlossaryWhileItIsReplacedAndDeleted) {
  MakeFolder("glossaries");
  // "cat" is only in version 1, "owl" only in version 2 and "dog" in both. A whole glossary
  // therefore answers cat and dog, or owl and dog; cat with owl, or either one without dog, counts
  // as mixed.
  const std::string cats = WriteSource("animals.tvg", 1, {"cat", "dog"});
  const std::string owls = WriteSource("birds.tvg", 2, {"owl", "dog"});
  SLookupFilesSettings settings;
  settings.glossariesFolder = W(P("glossaries/"));
  CLookupFilesReference map(nullptr, nullptr, settings);
  CSimpleTransContext context;
  ASSERT_TRUE(map.RestoreContentMap(&context));

  std::atomic<bool> done{false};
  std::atomic<int> lookups{0};
  std::atomic<int> mixed{0};
  std::vector<std::thread> readers;
  // Each reader has a context and a search object of its own, so the map and the atomic counters
  // are what the threads share.
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      CSimpleTransContext own;
      while (!done.load()) {
        CGlossarySearch search;
        // A non-zero result is expected between a deletion and the next installation; the reader
        // tries again without counting a lookup.
        if (map.InitGlossaryLookup(search, kURI, &own) != 0) continue;
        const bool cat = search.DoesTermExist(WString(L"cat"));
        const bool owl = search.DoesTermExist(WString(L"owl"));
        const bool dog = search.DoesTermExist(WString(L"dog"));
        // One glossary or the other, whole; a lookup whose file went
        // finds nothing.
        if ((cat && owl) || ((cat || owl) && !dog)) ++mixed;
        search.Detach();
        ++lookups;
      }
    });
  }
  auto install = [&](const std::string& path, IBGlossaryInstallationController* controller) {
    NString uri;
    WString title, headers, installed;
    bool online = false, update = false;
    return map.InstallGlossary(&context, W(path), uri, title, headers, installed, online, update, 0, controller);
  };
  CReinstalling reinstalling;
  // A round goes from nothing to version 1, up to 2, back down to 1 and to nothing again. These
  // checks are EXPECT because an ASSERT would return with the readers still joinable, and
  // destroying a joinable std::thread ends the process.
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(install(cats, nullptr), 0);
    EXPECT_EQ(install(owls, &reinstalling), 0) << "under a path of its own";
    EXPECT_EQ(install(cats, &reinstalling), 0);
    EXPECT_EQ(map.DeleteGlossaryForCurrentUser(kURI, &context), 0);
  }
  done = true;
  // The readers hold references to the locals of this test, so they must finish before it returns.
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(mixed.load(), 0);
  // Without one completed lookup, the zero above would prove nothing.
  EXPECT_GT(lookups.load(), 0);
  std::vector<std::string> names;
  FileEnvironment().ListFolder(P("glossaries/"), names);
  EXPECT_EQ(names, std::vector<std::string>{"tvdmpers.dat"}) << "the last deletion leaves no glossary file";
}

}  // namespace
