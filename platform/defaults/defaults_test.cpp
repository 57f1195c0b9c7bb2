/*
 * Exercises CFileDefaults on real files under the test's temporary folder. One test writes values
 * and reads them back through a second object, and the other starts from a damaged file. Log lines
 * are gathered in a vector, so their number and text can be checked.
 */
#include "platform/defaults/defaults.h"

#include "platform/files/atomic_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace platform {
namespace {

// The process id keeps test runs going on at the same time out of each other's files.
std::string DefaultsTestPath(const std::string& name) {
  return ::testing::TempDir() + "/defaults_test_" + std::to_string(getpid()) + "/" + name;
}

TEST(FileDefaults, ChangesAreWrittenOnSynchronizeOnly) {
  // The test does not create the settings folder, so on a fresh run Synchronize has to make it.
  const std::string path = DefaultsTestPath("settings/org.talvero.Talvero.plist");
  std::vector<std::string> log;
  {
    CFileDefaults defaults(path, [&log](const std::string& line) { log.push_back(line); });
    defaults.Set("MaxResults", CPlistValue::Integer(3));
    defaults.Set("OfflineOnly", CPlistValue::Boolean(true));
    struct stat info {};
    EXPECT_NE(stat(path.c_str(), &info), 0) << "written before Synchronize";
    ASSERT_TRUE(defaults.Synchronize());
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  CFileDefaults again(path, nullptr);
  EXPECT_EQ(again.GetInteger("MaxResults"), 3);
  EXPECT_TRUE(again.GetBool("OfflineOnly"));
  EXPECT_EQ(again.GetString("Cookie", "none"), "none");
  EXPECT_TRUE(log.empty());
}

TEST(FileDefaults, AnUnparsableFileIsMovedAsideAndTheDefaultsStartEmpty) {
  const std::string path = DefaultsTestPath("damaged.plist");
  std::string error;
  // EEXIST is accepted because the other test may already have made this folder in the same
  // process.
  ASSERT_EQ(mkdir(FolderOfPath(path).c_str(), 0700) == 0 || errno == EEXIST, true);
  const std::string junk = "<plist><dict><key>a</key>";
  ASSERT_TRUE(ReplaceFileAtomically(path, junk.data(), junk.size(), &error)) << error;
  std::vector<std::string> log;
  CFileDefaults defaults(path, [&log](const std::string& line) { log.push_back(line); });
  EXPECT_EQ(defaults.Get("a"), nullptr);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("damaged.plist.damaged"), std::string::npos) << log[0];
  std::ifstream aside(path + ".damaged");
  std::stringstream kept;
  kept << aside.rdbuf();
  EXPECT_EQ(kept.str(), junk);
}

}  // namespace
}  // namespace platform
