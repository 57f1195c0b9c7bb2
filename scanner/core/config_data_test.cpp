/*
 * Exercises the settings class on real files in a scratch folder, with a map standing in for the
 * process environment. Since the constructor loads and may write, each test prepares its file and
 * environment before creating the object. Since the destructor writes too, tests that inspect the
 * final file or the messages close the object's block first. Expected values come from tables of
 * cases or from a stored first-start file.
 */
#include "scanner/core/config_data.h"

#include "platform/files/file_environment.h"
#include "engine/foundation/files/testing/scratch_folder_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>

namespace Lumenta {
namespace {

// A file that cannot be opened yields an empty string and no failure. Binary mode keeps the
// comparison byte for byte.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A configuration file holding the given settings as strings.
std::string ConfigXml(const std::vector<std::pair<std::string, std::string>>& values) {
  platform::CPlistValue root = platform::CPlistValue::Dict();
  for (const auto& [k, v] : values) root.Set(k, platform::CPlistValue::String(v));
  return platform::SerializePlist(root);
}

// The four keys without which a user file is rejected. Each value differs from its setting's
// fallback (110 against 100 for the first), so a test can tell a loaded value from a default.
const std::vector<std::pair<std::string, std::string>> kRequired = {
    {"Recogn_lang", "110"}, {"Scan_direction", "100"}, {"scan mode", "101"}, {"direction detect", "100"}};

class ConfigDataTest : public ScratchFolderTest {
protected:
  SConfigOptions Options() {
    SConfigOptions o;
    // A folder is given outright, so the XDG and HOME lookup is bypassed here.
    o.folder = P("cfg");
    // Returns null for an unset name, as std::getenv does. The pointers lead into env_, so they
    // hold until that entry changes.
    o.getenv = [this](const char* name) -> const char* {
      const auto it = env_.find(name);
      return it == env_.end() ? nullptr : it->second.c_str();
    };
    return o;
  }
  std::string ConfigPath() { return P("cfg/LMLUPenConfig.xml"); }
  void PutConfig(const std::string& xml) {
    // Fails if the folder is already there, so a test that calls this in a loop removes the tree
    // first. The assertion leaves this helper, not the calling test.
    ASSERT_EQ(mkdir(P("cfg").c_str(), 0700), 0);
    Put("cfg/LMLUPenConfig.xml", xml);
  }
  std::map<std::string, std::string> env_;
};

TEST_F(ConfigDataTest, FirstStartWritesTheDefaultsAndTheNextStartReadsThem) {
  {
    CConfigData config(Options());
    EXPECT_EQ(config.recogLang, 100);
    EXPECT_EQ(config.scanMode, kScanModeText);
    EXPECT_EQ(config.directionDetect, kDirectionAuto);
    EXPECT_EQ(config.directionDetectImage, kDirectionHorizontal);
    EXPECT_EQ(config.scanDirection, kRightHand);
    EXPECT_EQ(config.uiLang, 3);
    // The file exists while the object is still alive, because the constructor writes it when none
    // is found.
    EXPECT_EQ(Slurp(ConfigPath()), Slurp("testdata/first_start.xml"));
    // These changes stay in memory until the block ends and the destructor saves them.
    config.scanMode = kScanModeImage;
    config.windowLeft = 640;
    config.SetWebPages({{"zz last", "https://z.example/"}, {"aa first", "https://a.example/"}});
  }
  struct stat info {};
  ASSERT_EQ(stat(ConfigPath().c_str(), &info), 0);
  // The mask drops the file type bits, leaving the 0600 that the writer asks for.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  CConfigData again(Options());
  EXPECT_EQ(again.scanMode, kScanModeImage);
  EXPECT_EQ(again.windowLeft, 640);
  // The names are out of alphabetical order on purpose of the check: a sorted dictionary would
  // return them the other way round.
  const std::vector<std::pair<std::string, std::string>> pages = {{"zz last", "https://z.example/"},
                                                                   {"aa first", "https://a.example/"}};
  EXPECT_EQ(again.GetWebPages(), pages);
}

TEST_F(ConfigDataTest, StoredValuesAreReadOrTakeTheirDefault) {
  // Covers the limits of a value: 1600 is kept while 2000 is replaced, "101x" and "-101" are not
  // plain digits, and "70000" exceeds 16 bits. The image direction key without its trailing space
  // is a different key, so that setting keeps its default. The stored "UI Lang" of 5 gives 3
  // because the empty environment decides.
  struct SCase {
    const char* key;
    const char* value;
    std::atomic<uint16_t> CConfigData::*field;
    uint16_t expected;
  } cases[] = {
      {"Left Top", "2000", &CConfigData::windowTop, 1000},
      {"Top Left", "2000", &CConfigData::windowLeft, 800},
      {"Left Top", "1600", &CConfigData::windowTop, 1600},
      {"scan mode", "abc", &CConfigData::scanMode, kScanModeText},
      {"scan mode", "", &CConfigData::scanMode, kScanModeText},
      {"scan mode", "101x", &CConfigData::scanMode, kScanModeText},
      {"scan mode", "-101", &CConfigData::scanMode, kScanModeText},
      {"Recogn_lang", "999", &CConfigData::recogLang, 100},
      {"Recogn_lang", "170", &CConfigData::recogLang, 170},
      {"Recog_CharSet", "70000", &CConfigData::charSet, 0},
      {"direction detect", "7", &CConfigData::directionDetect, kDirectionAuto},
      {"direction detect image ", "101", &CConfigData::directionDetectImage, kDirectionVertical},
      {"direction detect image", "101", &CConfigData::directionDetectImage, kDirectionHorizontal},
      {"UI Lang", "5", &CConfigData::uiLang, 3},
      {"Add Space Char", "1", &CConfigData::addSpace, 1},
  };
  for (const auto& c : cases) {
    auto values = kRequired;
    // A required key is changed in place and any other is appended, so every file still has all
    // four required keys.
    bool replaced = false;
    for (auto& [k, v] : values)
      if (k == c.key) v = c.value, replaced = true;
    if (!replaced) values.emplace_back(c.key, c.value);
    // The previous round's destructor left a file here, and PutConfig needs the folder gone.
    BFile::RemoveDirectoryTree(W(P("cfg")), true);
    PutConfig(ConfigXml(values));
    CConfigData config(Options());
    EXPECT_EQ(config.*c.field, c.expected) << "\"" << c.key << "\" = \"" << c.value << "\"";
    // One bad value must not cause the whole file to be set aside.
    EXPECT_FALSE(std::ifstream(ConfigPath() + ".bad").good());
  }
}

TEST_F(ConfigDataTest, InterfaceLanguageComesFromTheEnvironment) {
  // LANGUAGE wins over LANG even when it names an unlisted language, so "ja" gives 3 and not the 4
  // of French. An empty LANGUAGE is passed over, and of "de:fr" the first entry counts.
  struct SCase {
    std::map<std::string, std::string> env;
    uint16_t expected;
  } cases[] = {
      {{{"LANG", "fr_FR.UTF-8"}}, 4},
      {{{"LANGUAGE", "ja"}, {"LANG", "fr_FR.UTF-8"}}, 3},
      {{{"LANGUAGE", "de:fr"}}, 5},
      {{{"LANGUAGE", ""}, {"LANG", "it_IT"}}, 6},
      {{{"LC_ALL", "es_ES.UTF-8"}, {"LANG", "de_DE"}}, 7},
      {{{"LC_MESSAGES", "EN_GB"}}, 3},
      {{{"LANG", "C"}}, 3},
      {{}, 3},
  };
  for (const auto& c : cases) {
    // Must be set before the object is built, since the constructor reads the language.
    env_ = c.env;
    BFile::RemoveDirectoryTree(W(P("cfg")), true);
    PutConfig(ConfigXml(kRequired));
    CConfigData config(Options());
    EXPECT_EQ(config.uiLang, c.expected);
  }
}

TEST_F(ConfigDataTest, DamagedFileIsKeptAsideAndTheDefaultsAreUsed) {
  // Index 2 is the third pair of kRequired, so the file stays a well-formed dictionary that lacks
  // one required key.
  auto lacking = kRequired;
  lacking.erase(lacking.begin() + 2);  // "scan mode"
  // In turn: text that does not parse, a root that is not a dictionary, a missing required key,
  // and a document type with an entity, which also has just one of the required keys.
  const std::string cases[] = {
      "not a property list",
      "<plist><array/></plist>",
      ConfigXml(lacking),
      "<!DOCTYPE plist [<!ENTITY e \"110\">]><plist><dict><key>Recogn_lang</key><string>&e;</string></dict></plist>",
  };
  for (const std::string& damaged : cases) {
    BFile::RemoveDirectoryTree(W(P("cfg")), true);
    PutConfig(damaged);
    // Capture starts before construction because the message is printed while loading.
    testing::internal::CaptureStderr();
    {
      CConfigData config(Options());
      // The defaults differ from the 110 and 100 in kRequired, so values taken from the rejected
      // file would show.
      EXPECT_EQ(config.recogLang, 100) << damaged;
      EXPECT_EQ(config.scanDirection, kRightHand);
    }
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("LMLUPenConfig.xml.bad"), std::string::npos) << message;
    // The rejected bytes must survive unchanged, while a fresh default file takes the old name.
    EXPECT_EQ(Slurp(ConfigPath() + ".bad"), damaged);
    EXPECT_EQ(Slurp(ConfigPath()), Slurp("testdata/first_start.xml"));
  }
}

TEST_F(ConfigDataTest, UnreadableFileIsKeptAside) {
  ASSERT_EQ(mkdir(P("cfg").c_str(), 0700), 0);
  // A folder in the file's place makes the read fail with EISDIR whatever the user's permissions,
  // so the test also works as root.
  ASSERT_EQ(mkdir(ConfigPath().c_str(), 0700), 0);
  testing::internal::CaptureStderr();
  { CConfigData config(Options()); }
  const std::string message = testing::internal::GetCapturedStderr();
  EXPECT_NE(message.find("Is a directory"), std::string::npos) << message;
  struct stat info {};
  // The folder itself is renamed, which frees the name for the new default file.
  EXPECT_EQ(stat((ConfigPath() + ".bad").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(Slurp(ConfigPath()), Slurp("testdata/first_start.xml"));
}

TEST_F(ConfigDataTest, FailedWriteIsReportedAndTheOldFileStaysWhole) {
  auto values = kRequired;
  PutConfig(ConfigXml(values));
  // Loading a good file does not write, so these bytes must still be there after three failed
  // saves.
  const std::string before = Slurp(ConfigPath());
  CFaultyFileEnvironment faulty(SystemFileEnvironment());
  // Declared before the config object and so still in force when its destructor writes.
  CScopedFileEnvironment scope(faulty);
  testing::internal::CaptureStderr();
  {
    CConfigData config(Options());
    // Differs from the 101 in the file, so a save that got through would change the bytes compared
    // at the end.
    config.scanMode = kScanModeText;
    faulty.FailWrite(1, ENOSPC);
    EXPECT_EQ(config.WriteFileWithXML(), ENOSPC);
    // Here the new data is written in full and the failure comes at the replacement step.
    faulty.FailRename(1, EACCES);
    EXPECT_EQ(config.WriteFileWithXML(), EACCES);
    faulty.FailRename(1, EROFS);  // the destructor's write
  }
  const std::string message = testing::internal::GetCapturedStderr();
  EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
  EXPECT_NE(message.find("Permission denied"), std::string::npos) << message;
  EXPECT_NE(message.find(ConfigPath()), std::string::npos) << message;
  EXPECT_EQ(Slurp(ConfigPath()), before);
}

TEST_F(ConfigDataTest, UserWithoutAFileStartsFromTheSystemDefault) {
  // Lacks "Scan_direction" and "direction detect", which a user file could not; the system default
  // is accepted and they take their fallbacks.
  Put("system.xml", ConfigXml({{"Recogn_lang", "150"}, {"scan mode", "101"}}));
  SConfigOptions options = Options();
  options.systemDefault = P("system.xml");
  {
    CConfigData config(options);
    EXPECT_EQ(config.recogLang, 150);
    EXPECT_EQ(config.scanMode, kScanModeImage);
    EXPECT_EQ(config.scanDirection, kRightHand);
  }
  // These options name no system default, so 150 can come only from the user file saved by the
  // first object.
  CConfigData again(Options());
  EXPECT_EQ(again.recogLang, 150);
  // A damaged system default is passed over.
  Put("system.xml", "garbage");
  // Without this the saved user file would be found and the damaged system default would not be
  // read at all.
  BFile::RemoveDirectoryTree(W(P("cfg")), true);
  testing::internal::CaptureStderr();
  CConfigData fresh(options);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("system.xml"), std::string::npos);
  EXPECT_EQ(fresh.recogLang, 100);
}

TEST_F(ConfigDataTest, RecognitionLanguageOfAMenuItem) {
  PutConfig(ConfigXml(kRequired));
  CConfigData config(Options());
  // The same position gives different languages by interface language: position 0 is 110 under 3,
  // 100 under 1 and 130 under 6. Positions -1 and 9 lie just outside the menu and give 110.
  struct SCase {
    uint16_t ui;
    int32_t index;
    uint16_t expected;
  } cases[] = {{3, 0, 110}, {3, 1, 140}, {3, 7, 100}, {3, 8, 101}, {1, 0, 100}, {1, 3, 120},
               {6, 0, 130}, {5, 7, 101}, {7, 2, 170}, {4, 5, 160}, {3, -1, 110}, {3, 9, 110}};
  for (const auto& c : cases) {
    // Takes effect at once, because GetRecogLangID reads uiLang on each call.
    config.uiLang = c.ui;
    EXPECT_EQ(config.GetRecogLangID(c.index), c.expected) << c.ui << " " << c.index;
  }
}

TEST_F(ConfigDataTest, TranslatorCountsAsInstalledWhenItsProgramRuns) {
  Put("talvero", "#!/bin/sh\n");
  Put("plain", "");
  // The check goes by permission bits and does not start the program, so the script needs no
  // working content.
  ASSERT_EQ(chmod(P("talvero").c_str(), 0755), 0);
  ASSERT_EQ(chmod(P("plain").c_str(), 0644), 0);
  struct SCase {
    std::string path;
    uint16_t expected;
  } cases[] = {{P("talvero"), 1}, {P("missing"), 0}, {P(""), 0}, {"", 0}};
  for (const auto& c : cases) {
    SConfigOptions options = Options();
    options.translatorPath = c.path;
    // Later rounds load the file left by the one before, which does not matter here:
    // translatorInstalled is not stored but worked out at each start.
    CConfigData config(options);
    EXPECT_EQ(config.translatorInstalled, c.expected) << c.path;
  }
}

TEST(ConfigFolderTest, FollowsXdgThenHome) {
  std::map<std::string, std::string> env;
  // Captures the map by reference, so the changes below are seen by the next call.
  auto get = [&env](const char* name) -> const char* {
    const auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  EXPECT_EQ(DefaultConfigFolder(get), "");
  env["HOME"] = "/home/u";
  EXPECT_EQ(DefaultConfigFolder(get), "/home/u/.config/lumenta");
  // A relative setting is ignored and HOME still decides.
  env["XDG_CONFIG_HOME"] = "relative";
  EXPECT_EQ(DefaultConfigFolder(get), "/home/u/.config/lumenta");
  // HOME is still set, so this shows that an absolute XDG path comes first.
  env["XDG_CONFIG_HOME"] = "/x/cfg";
  EXPECT_EQ(DefaultConfigFolder(get), "/x/cfg/lumenta");
}

}  // namespace
}  // namespace Lumenta
