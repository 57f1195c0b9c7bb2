/*
 * Checks the folder functions against a changed environment and a real folder on disk.
 * CScopedVariable sets each variable for the length of one test and puts the former state back, so
 * the tests do not depend on each other's environment.
 */
#include "platform/paths/paths.h"

#include "platform/files/file_environment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace platform {
namespace {

// Sets or, given a null value, unsets a variable until the end of the scope. Objects of one scope
// are destroyed in reverse order, so nested changes to one variable unwind correctly.
class CScopedVariable {
public:
  CScopedVariable(const char* name, const char* value) : m_name(name) {
    // The old value is copied before setenv can invalidate it. m_had tells an empty variable from
    // an unset one, which the destructor must unset again.
    if (const char* old = std::getenv(name)) m_old = old, m_had = true;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~CScopedVariable() {
    if (m_had) {
      setenv(m_name, m_old.c_str(), 1);
    } else {
      unsetenv(m_name);
    }
  }

private:
  // Not copied, so the name has to outlive the object; the tests pass literals.
  const char* m_name;
  std::string m_old;
  bool m_had = false;
};

std::string TestFolder() {
  const char* base = std::getenv("TEST_TMPDIR");
  // The process id keeps parallel runs apart. Tests within one process share the folder, and a
  // repeated mkdir simply fails without effect.
  std::string folder = std::string(base != nullptr ? base : "/tmp") + "/paths_test_" + std::to_string(getpid());
  mkdir(folder.c_str(), 0755);
  return folder;
}

TEST(Paths, XdgFoldersAndOverrides) {
  CScopedVariable config("XDG_CONFIG_HOME", "/x/config");
  // A relative value is ignored, so StateFolder falls back to the folder below HOME.
  CScopedVariable state("XDG_STATE_HOME", "relative/ignored");
  CScopedVariable home("HOME", "/home/u");
  CScopedVariable resources("TVO_TALVERO_RESOURCES", "/r");
  CScopedVariable shared("TVO_TALVERO_SHARED", "/s");
  EXPECT_EQ(ConfigFolder(), "/x/config/talvero");
  EXPECT_EQ(StateFolder(), "/home/u/.local/state/talvero");
  EXPECT_EQ(ResourcesFolder(), "/r");
  EXPECT_EQ(SharedFolder(), "/s");
}

TEST(Paths, ThePrivateFolderIsTheUsersOwnAndClosed) {
  const std::string base = TestFolder();
  CScopedVariable runtime("XDG_RUNTIME_DIR", base.c_str());
  std::string error;
  const std::string folder = PrivateTemporaryFolder(error);
  ASSERT_EQ(folder, base + "/talvero") << error;
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // Opened to others meanwhile: closed again.
  chmod(folder.c_str(), 0777);
  EXPECT_EQ(PrivateTemporaryFolder(error), folder);
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // A link in its place is refused.
  rmdir(folder.c_str());
  ASSERT_EQ(symlink("/", folder.c_str()), 0);
  EXPECT_EQ(PrivateTemporaryFolder(error), "");
  // "/" is itself a folder, so this message shows that the link was judged and not its target.
  EXPECT_NE(error.find("not a folder"), std::string::npos);
  unlink(folder.c_str());
}

TEST(Paths, MakeFoldersMakesTheMissingParents) {
  const std::string base = TestFolder();
  std::string error;
  ASSERT_TRUE(MakeFolders(base + "/a/b/c", 0755, error)) << error;
  struct stat info {};
  EXPECT_EQ(stat((base + "/a/b/c").c_str(), &info), 0);
  // Folders that already exist count as success.
  EXPECT_TRUE(MakeFolders(base + "/a/b/c", 0755, error));
  EXPECT_FALSE(MakeFolders("", 0755, error));
}

}  // namespace
}  // namespace platform
