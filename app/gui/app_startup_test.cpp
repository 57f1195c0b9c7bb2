/*
 * Runs the startup functions against defaults and resources held in memory and against real
 * folders under the test's temporary directory. The launch tests call the same function twice,
 * since a second launch must keep what the first one made and must retry what failed. Modes are
 * read with stat directly, so they are checked as the system holds them.
 */
#include "app/gui/app_startup.h"

#include "app/core/testing/map_resources.h"
#include "app/core/translator.h"
#include "platform/files/file_environment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

namespace talvero {
namespace {

// Each language carries a number, and the test below recognises "fr" by its 1.
const char kStartupLanguages[] =
    "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>en</key><integer>0</integer>"
    "<key>fr</key><integer>1</integer></dict></plist>";

// "contextual" is written first but has the higher order, so finding "services" at index 0 shows
// that the list is sorted by order and not by its place in the file.
const char kStartupActivations[] =
    "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
    "<key>contextual</key><dict><key>order</key><integer>2</integer><key>disable</key><true/></dict>"
    "<key>services</key><dict><key>order</key><integer>1</integer><key>disable</key><true/>"
    "<key>char</key><integer>0</integer></dict></dict></plist>";

struct SStartupCase {
  const char* name;
  bool maxResultsBefore;  // "MaxResults" 7 set before the launch
  int64_t expectedMaxResults;
};

TEST(FirstRun, MakesMissingSettingsAndKeepsThoseAlreadyThere) {
  const SStartupCase cases[] = {{"first launch", false, 4}, {"MaxResults 7 already set", true, 7}};
  for (const SStartupCase& item : cases) {
    SCOPED_TRACE(item.name);
    platform::CMemoryDefaults defaults;
    CMapResources resources;
    resources.texts["Languages.plist"] = kStartupLanguages;
    // Set before the launch, so the 7 must survive; in the other case the key is absent and
    // becomes 4.
    if (item.maxResultsBefore) defaults.Set(kMaxResultsKey, platform::CPlistValue::Integer(7));
    resources.texts["Activations.plist"] = kStartupActivations;
    const std::string services = ::testing::TempDir() + "/startup-services.plist";
    InitializePreferences(defaults, resources, {"fr"}, services);
    EXPECT_EQ(defaults.GetInteger(kMaxResultsKey), item.expectedMaxResults);
    EXPECT_TRUE(defaults.GetBool(kInitializedKey));
    // The activations restored and brought up to date: the services entry
    // lost its old "disable", the contextual one kept it.
    ASSERT_NE(defaults.Get("Activations"), nullptr);
    const auto& activations = defaults.Get("Activations")->Items();
    ASSERT_EQ(activations.size(), 2u);
    EXPECT_EQ(activations[0].Find("name")->Text(), "services");
    EXPECT_EQ(activations[0].Find("disable"), nullptr);
    EXPECT_NE(activations[1].Find("disable"), nullptr);
    SFileInfo status;
    // The status file at the given path is written in the course of the launch.
    EXPECT_EQ(FileEnvironment().Stat(services, status), 0);
    ASSERT_NE(defaults.Get(kLanguagesKey), nullptr);
    const auto& languages = defaults.Get(kLanguagesKey)->Items();
    ASSERT_EQ(languages.size(), 2u);
    EXPECT_EQ(languages[0].Find(kLanguageValue)->IntegerValue(), 1);  // the input language first, on
    EXPECT_TRUE(languages[0].Find(kLanguageOn)->BooleanValue());

    // A second launch leaves what the first made.
    const platform::CPlistValue before = *defaults.Get(kLanguagesKey);
    // A different input language: were the list built again, "en" would come first and the
    // comparison would fail.
    InitializePreferences(defaults, resources, {"en"}, services);
    EXPECT_EQ(*defaults.Get(kLanguagesKey), before);
    EXPECT_EQ(defaults.GetInteger(kMaxResultsKey), item.expectedMaxResults);
  }
}

TEST(BackgroundColor, IsStoredAsRrggbbaaAndDamagedValuesAreIgnored) {
  struct SCase {
    const char* stored;
    std::optional<SBackgroundColor> color;
  };
  // The damaged values fail at different checks: "#ffeedd" by its length, "ffeedd80a" has nine
  // characters but no '#', and "#ffeedg80" has a character that is no digit. Upper-case digits are
  // read, though they are never written.
  const SCase cases[] = {
      {"#ffeedd80", SBackgroundColor{0xff, 0xee, 0xdd, 0x80}},
      {"#FFEEDD80", SBackgroundColor{0xff, 0xee, 0xdd, 0x80}},
      {"#000000ff", SBackgroundColor{0, 0, 0, 255}},
      {"#ffeedd", std::nullopt},
      {"ffeedd80a", std::nullopt},
      {"#ffeedg80", std::nullopt},
      {"", std::nullopt},
  };
  for (const SCase& item : cases) EXPECT_EQ(ParseBackgroundColor(item.stored), item.color) << item.stored;
  EXPECT_EQ(FormatBackgroundColor({0xff, 0xee, 0xdd, 0x80}), "#ffeedd80");
  // Values below 16 need the leading zero: the text is "#01020304", and without padding it would
  // be too short to parse.
  EXPECT_EQ(ParseBackgroundColor(FormatBackgroundColor({1, 2, 3, 4})), (SBackgroundColor{1, 2, 3, 4}));
}

std::string StartupScratch(const std::string& name) {
  const std::string path = ::testing::TempDir() + "/startup-" + name;
  return path;
}

TEST(SupportFolders, AreGroupSharedNeverWorldWritableAndGetThePhoneticData) {
  // Neither "talvero" nor the folder above it is made here, so the call has to make the parents as
  // well.
  const std::string shared = StartupScratch("shared") + "/talvero";
  const std::string data = StartupScratch("resources") + "/metaphone.dat";
  ASSERT_EQ(FileEnvironment().MakeFolder(StartupScratch("resources"), 0700), 0);
  std::ofstream(data) << "phonetic";
  // This umask would cut 02775 down to 02755, so the test passes only if the mode is set
  // explicitly afterwards. The old umask comes back before the first assertion, so that a failure
  // cannot leave it changed for other tests.
  const mode_t before = umask(022);
  std::string error;
  const bool made = CreateSupportFolders(shared, data, error);
  umask(before);
  ASSERT_TRUE(made) << error;
  for (const std::string& folder : {shared, GlossariesFolder(shared), GlossariesFolder(shared) + "/PermanentFiles"}) {
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0) << folder;
    // 07777 drops the file type bits but keeps the set-group-ID bit, by which new files take the
    // folder's group.
    EXPECT_EQ(info.st_mode & 07777, kSharedFolderMode) << folder;
  }
  struct stat copy {};
  ASSERT_EQ(stat((GlossariesFolder(shared) + "/metaphone.dat").c_str(), &copy), 0);
  // 0002 is the write permission of others.
  EXPECT_EQ(copy.st_mode & 0002, 0u);
  std::ifstream in(GlossariesFolder(shared) + "/metaphone.dat");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "phonetic");
  // Made already: a later launch changes nothing and succeeds.
  EXPECT_TRUE(CreateSupportFolders(shared, data, error)) << error;
}

TEST(SupportFolders, AFailureIsReportedAndTriedAgainAtTheNextLaunch) {
  const std::string shared = StartupScratch("blocked");
  // The temporary stream closes at the end of the statement, so the file exists when the call
  // finds it in the folder's place.
  std::ofstream(shared) << "a file where the folder goes";
  std::string error;
  // The empty data path leaves out the copying, so only the folders can fail.
  EXPECT_FALSE(CreateSupportFolders(shared, "", error));
  EXPECT_NE(error.find(shared), std::string::npos) << error;
  ASSERT_EQ(FileEnvironment().Remove(shared), 0);
  error.clear();
  // The same call succeeds once the file is gone, as no earlier failure is remembered.
  EXPECT_TRUE(CreateSupportFolders(shared, "", error)) << error;
}

}  // namespace
}  // namespace talvero
