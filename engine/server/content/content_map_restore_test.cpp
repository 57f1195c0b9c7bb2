#include "engine/foundation/files/temporary_storage.h"
#include "engine/server/content/files_reference_protector.h"
#include "engine/server/content/lookup_files_reference.h"

#include "engine/glossary/search/search_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace restore_test {

using NString = TVO::BaseString<char>;
namespace fs = std::filesystem;

std::string SharedFolder(const std::string& name) {
  const std::string folder = search_test::TempPath(name) + "/";
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// A fixture glossary of its own URI in the folder; typeFlags 0x08 makes it
// an online glossary.
void PutGlossary(const std::string& folder, const std::string& name, const std::string& uri, int typeFlags = 0) {
  STVDFixture fixture = search_test::GermanFixture();
  fixture.properties[kPropURI] = uri;
  fixture.properties[kPropGlossaryType] = std::string{'\0', static_cast<char>(typeFlags)};
  fixture.terms.push_back(search_test::Term("Haus", {"house"}));
  ASSERT_TRUE(WriteTVDFixtureFile(WideFromUtf8(folder + name), BuildTVDFixture(fixture)));
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void PutBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// An empty version: the configuration names none.
SLookupFilesSettings SharedSettings(const std::string& folder, const wchar_t* version = L"8.0.1") {
  SLookupFilesSettings settings;
  settings.glossariesFolder = WideFromUtf8(folder);
  settings.sharedFolder = true;
  settings.initialVersion = BLicVersion(version);
  settings.initialVersionConfigured = *version != L'\0';
  return settings;
}

std::vector<NString> URIs(std::initializer_list<const char*> uris) {
  return std::vector<NString>(uris.begin(), uris.end());
}

const std::string kZero(4, '\0');

// A shared folder holding the glossaries test!a!x and test!b!x.
std::string FolderOfTwo(const std::string& name) {
  const std::string folder = SharedFolder(name);
  PutGlossary(folder, "a.tvd", "test!a!x");
  PutGlossary(folder, "b.tvd", "test!b!x");
  return folder;
}

TEST(ContentMapRestore, AFirstStartInAnEmptySharedFolderScansSavesAndLeavesTheCounterAtZero) {
  const std::string folder = FolderOfTwo("restore_first");
  CSimpleTransContext context;
  {
    CLookupFilesReference map(nullptr, nullptr, SharedSettings(folder));
    ASSERT_TRUE(map.RestoreContentMap(&context));
    EXPECT_EQ(map.GetLastTakeOver(), EContentMapTakeOver::scan);
    EXPECT_EQ(map.GetInstalledURIs(), URIs({"test!a!x", "test!b!x"}));
    EXPECT_EQ(Bytes(folder + "cslock.dat"), kZero);
    EXPECT_TRUE(fs::exists(folder + "tvdmpers.dat"));
    EXPECT_FALSE(map.IsUpgradeInProgress());
  }
  // The next start takes the saved map over without opening a glossary.
  CLookupFilesReference again(nullptr, nullptr, SharedSettings(folder));
  ASSERT_TRUE(again.RestoreContentMap(&context));
  EXPECT_EQ(again.GetLastTakeOver(), EContentMapTakeOver::contentMap);
  EXPECT_EQ(again.GetGlossaryFilesRead(), 0u);
  EXPECT_EQ(again.GetInstalledURIs(), URIs({"test!a!x", "test!b!x"}));
  EXPECT_EQ(Bytes(folder + "cslock.dat"), kZero);
}

// The phonetic rules that made a glossary's keys are in its file's header,
// not in the content map: a scanned entry has them from the file, a
// taken-over one reads them from its file when first asked (the nearest
// words are refused when they differ from the loaded rules).
TEST(ContentMapRestore, PhoneticRulesComeFromTheGlossaryFileEitherWay) {
  const std::string folder = SharedFolder("restore_rules");
  STVDFixture fixture = search_test::GermanFixture();
  fixture.properties[kPropURI] = "test!rules!x";
  fixture.phoneticRules = "en-2";
  fixture.terms.push_back(search_test::Term("Haus", {"house"}));
  ASSERT_TRUE(WriteTVDFixtureFile(WideFromUtf8(folder + "r.tvd"), BuildTVDFixture(fixture)));
  CSimpleTransContext context;
  int reads = 0;
  const auto fromFile = [&reads] {
    ++reads;
    return std::string("en-2");
  };
  {
    CLookupFilesReference map(nullptr, nullptr, SharedSettings(folder));
    ASSERT_TRUE(map.RestoreContentMap(&context));
    ASSERT_EQ(map.GetLastTakeOver(), EContentMapTakeOver::scan);
    CLookupFileAttributes* entry = map.GetLookupFileAttributes(NString("test!rules!x"), false);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetPhoneticRules(fromFile), "en-2");
    EXPECT_EQ(reads, 0) << "the scan read the header";
    entry->DereferenceObject(nullptr);
  }
  CLookupFilesReference again(nullptr, nullptr, SharedSettings(folder));
  ASSERT_TRUE(again.RestoreContentMap(&context));
  ASSERT_EQ(again.GetLastTakeOver(), EContentMapTakeOver::contentMap);
  CLookupFileAttributes* entry = again.GetLookupFileAttributes(NString("test!rules!x"), false);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->GetPhoneticRules(fromFile), "en-2");
  EXPECT_EQ(entry->GetPhoneticRules(fromFile), "en-2");
  EXPECT_EQ(reads, 1) << "read from the file once";
  entry->DereferenceObject(nullptr);
}

TEST(ContentMapRestore, TheInitialVersionDecidesHowTheMapIsTakenOver) {
  struct Case {
    const wchar_t* version;
    EContentMapTakeOver takeOver;
    uint64_t filesRead;
    bool upgrade;
  };
  const Case cases[] = {
      {L"8.0.1", EContentMapTakeOver::contentMap, 0, false},
      {L"9.2", EContentMapTakeOver::contentMap, 0, false},
      // Before 8.0.1 every record is read again from its file.
      {L"7.5", EContentMapTakeOver::contentMap, 2, true},
      {L"8.0", EContentMapTakeOver::contentMap, 2, true},
      // No configured version: the content map shows the layout, and no
      // glossary is dropped for want of a version-4 counter file.
      {L"", EContentMapTakeOver::contentMap, 0, false},
  };
  for (const Case& c : cases) {
    const std::string folder = FolderOfTwo("restore_version");
    CSimpleTransContext context;
    {
      CLookupFilesReference first(nullptr, nullptr, SharedSettings(folder));
      ASSERT_TRUE(first.RestoreContentMap(&context));
    }
    CLookupFilesReference map(nullptr, nullptr, SharedSettings(folder, c.version));
    ASSERT_TRUE(map.RestoreContentMap(&context));
    SCOPED_TRACE(Utf8FromWide(search_test::WString(c.version)));
    EXPECT_EQ(map.GetLastTakeOver(), c.takeOver);
    EXPECT_EQ(map.GetGlossaryFilesRead(), c.filesRead);
    EXPECT_EQ(map.IsUpgradeInProgress(), c.upgrade);
    EXPECT_EQ(map.GetInstalledURIs(), URIs({"test!a!x", "test!b!x"}));
  }
}

// Without a content map, a configuration that names no version is read as
// the version-4 layout: only glossaries with a counter file are installed.
TEST(ContentMapRestore, NoConfiguredVersionAndNoContentMapIsTheVersion4Layout) {
  const std::string folder = FolderOfTwo("restore_no_version");
  PutBytes(folder + "a.dat", std::string(4, '\1'));
  CSimpleTransContext context;
  CLookupFilesReference map(nullptr, nullptr, SharedSettings(folder, L""));
  ASSERT_TRUE(map.RestoreContentMap(&context));
  EXPECT_EQ(map.GetLastTakeOver(), EContentMapTakeOver::version4);
  EXPECT_EQ(map.GetInstalledURIs(), URIs({"test!a!x"}));
}

// A folder that cannot be read gives no map to start on, in either layout,
// and nothing is saved into it: a start must not take an empty map for
// the glossaries it could not see.
TEST(ContentMapRestore, AFolderThatCannotBeReadStopsTheTakeOver) {
  const std::string missing = search_test::TempPath("restore_missing") + "/";
  fs::remove_all(missing);
  for (const wchar_t* version : {L"8.0.1", L"4.0"}) {
    SLookupFilesSettings settings;
    settings.glossariesFolder = WideFromUtf8(missing);
    settings.initialVersion = BLicVersion(version);
    CSimpleTransContext context;
    CLookupFilesReference map(nullptr, nullptr, settings);
    EXPECT_FALSE(map.RestoreContentMap(&context)) << Utf8FromWide(search_test::WString(version));
    EXPECT_FALSE(fs::exists(missing)) << Utf8FromWide(search_test::WString(version));
  }
}

// The version-4 layout: a ".dat" file of 4 bytes per user beside each
// glossary. Its users go into the entry and only then is it deleted; a
// glossary without one is not installed; online glossaries are dropped.
TEST(ContentMapRestore, TheVersion4LayoutBecomesInstallationCounters) {
  const std::string folder = SharedFolder("restore_v4");
  PutGlossary(folder, "two.tvd", "test!two!x");
  PutBytes(folder + "two.dat", std::string(8, 'x'));
  PutGlossary(folder, "none.tvd", "test!none!x");
  PutGlossary(folder, "zero.tvd", "test!zero!x");
  PutBytes(folder + "zero.dat", "");
  PutGlossary(folder, "online.tvd", "test!online!x", 0x08);
  PutBytes(folder + "online.dat", std::string(4, 'x'));
  // A damaged glossary keeps its users' record for a later start.
  PutBytes(folder + "broken.tvd", "not a glossary");
  PutBytes(folder + "broken.dat", std::string(4, 'x'));

  CSimpleTransContext context;
  CLookupFilesReference map(nullptr, nullptr, SharedSettings(folder, L"4.2"));
  ASSERT_TRUE(map.RestoreContentMap(&context));
  EXPECT_EQ(map.GetLastTakeOver(), EContentMapTakeOver::version4);
  EXPECT_FALSE(map.IsLayoutAfterVersion4());
  ASSERT_EQ(map.GetInstalledURIs(), URIs({"test!two!x"}));
  CLookupFileAttributes* two = map.GetLookupFileAttributes("test!two!x", false);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->GetInstallationCounter(), 2);
  two->DereferenceObject(nullptr);
  EXPECT_FALSE(fs::exists(folder + "two.dat"));
  EXPECT_FALSE(fs::exists(folder + "zero.dat"));
  EXPECT_FALSE(fs::exists(folder + "online.dat"));
  EXPECT_TRUE(fs::exists(folder + "broken.dat"));
  EXPECT_TRUE(fs::exists(folder + "online.tvd"));
  EXPECT_TRUE(fs::exists(folder + "tvdmpers.dat"));
}

TEST(ContentMapRestore, ALockFileThatCannotBeLockedStopsTheStart) {
  const std::string folder = SharedFolder("restore_nolock");
  fs::create_directories(folder + "cslock.dat");
  CSimpleTransContext context;
  CLookupFilesReference map(nullptr, nullptr, SharedSettings(folder));
  EXPECT_FALSE(map.RestoreContentMap(&context));
  EXPECT_EQ(map.GetLockFile(), nullptr);

  // A folder that is not shared needs no lock file.
  SLookupFilesSettings single = SharedSettings(folder);
  single.sharedFolder = false;
  CLookupFilesReference alone(nullptr, nullptr, single);
  ASSERT_TRUE(alone.RestoreContentMap(&context));
  CFilesReferenceProtector protector(alone, &context, CFilesReferenceProtector::kRead);
  EXPECT_TRUE(protector.IsLocked());
}

// Two maps on one folder stand for two processes: each has its own lock
// file object, and flock locks of separate opens exclude each other.
TEST(ContentMapRestore, AWriterTellsTheOtherMapWhichRebuildsAtItsNextLock) {
  const std::string folder = SharedFolder("restore_two");
  PutGlossary(folder, "a.tvd", "test!a!x");
  CSimpleTransContext context;
  CLookupFilesReference a(nullptr, nullptr, SharedSettings(folder));
  ASSERT_TRUE(a.RestoreContentMap(&context));
  CLookupFilesReference b(nullptr, nullptr, SharedSettings(folder));
  ASSERT_TRUE(b.RestoreContentMap(&context));
  {
    CFilesReferenceProtector reading(b, &context, CFilesReferenceProtector::kRead);
    EXPECT_TRUE(reading.IsLocked());
    EXPECT_FALSE(reading.HasBeenRebuilt());
  }
  {
    CFilesReferenceProtector writing(a, &context, CFilesReferenceProtector::kWrite);
    ASSERT_TRUE(writing.IsLocked());
    // Raised at once: a writer that dies now still tells the others.
    EXPECT_EQ(Bytes(folder + "cslock.dat"), std::string("\x01\0\0\0", 4));
    PutGlossary(folder, "b.tvd", "test!b!x");
    CLookupFileAttributes* entry = nullptr;
    ASSERT_EQ(a.CreateLookupFileReference(&context, WideFromUtf8(folder + "b.tvd"), 1, entry), 0);
    ASSERT_EQ(a.WriteContentMapToFile(), 0);
  }
  EXPECT_EQ(Bytes(folder + "cslock.dat"), std::string("\x01\0\0\0", 4));
  {
    CFilesReferenceProtector reading(b, &context, CFilesReferenceProtector::kRead);
    EXPECT_TRUE(reading.IsLocked());
    EXPECT_TRUE(reading.HasBeenRebuilt());
    EXPECT_EQ(b.GetInstalledURIs(), URIs({"test!a!x", "test!b!x"}));
  }
  {
    // The writer's own next lock sees no change.
    CFilesReferenceProtector reading(a, &context, CFilesReferenceProtector::kRead);
    EXPECT_FALSE(reading.HasBeenRebuilt());
  }
  // A lock file that vanished fails every lock; callers log 0xC0BB0034.
  fs::remove(folder + "cslock.dat");
  CFilesReferenceProtector gone(b, &context, CFilesReferenceProtector::kRead);
  EXPECT_FALSE(gone.IsLocked());
}

}  // namespace restore_test
