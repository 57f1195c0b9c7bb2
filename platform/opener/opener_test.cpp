/*
 * Starts real children through CSpawnLauncher and checks what they receive and how they end. The
 * fixture puts a fake xdg-open first on PATH and names its output file in the environment; a child
 * inherits both. Whatever is started must be waited for with WaitAll before its status or output
 * files are read, since the child runs beside the test until then.
 */
#include "platform/opener/opener.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace platform::opener {
namespace {

// Only parts ended by a NUL are returned: "a\0b\0" gives {"a", "b"}, while "a\0b" gives just
// {"a"}. Splitting at NUL rather than at line ends keeps the newline inside the tested address.
std::vector<std::string> SplitAtNul(const std::string& bytes) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
    parts.push_back(bytes.substr(start, end - start));
  }
  return parts;
}

// A file that cannot be opened reads as empty, so a missing output shows up as a failed
// comparison.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fake xdg-open first on PATH, before the real one.
class SpawnLauncher : public testing::Test {
protected:
  void SetUp() override {
    m_folder = testing::TempDir() + testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    std::filesystem::create_directories(m_folder + "bin");
    std::filesystem::copy_file(std::filesystem::path(TVO_OPENER_TESTDATA) / "xdg-open", m_folder + "bin/xdg-open",
                               std::filesystem::copy_options::overwrite_existing);
    const char* path = std::getenv("PATH");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    m_oldPath = path ? path : "";
    setenv("PATH", (m_folder + "bin:" + m_oldPath).c_str(), 1);
    setenv("TVO_FAKE_OPENER_OUT", (m_folder + "out").c_str(), 1);
    // The command substitution a shell would run creates this file.
    ASSERT_EQ(chdir(m_folder.c_str()), 0);
  }
  void TearDown() override { setenv("PATH", m_oldPath.c_str(), 1); }

  std::string m_folder;
  std::string m_oldPath;
};

TEST_F(SpawnLauncher, HandsTheAddressOverAsOneUnchangedArgumentWithStreamsOnDevNull) {
  CSpawnLauncher launcher;
  // Holds a space, both quotes, ";", a newline and both forms of command substitution. A shell
  // reading it would split it or create pwned and pwned2 in the current folder.
  const std::string address = "https://example.org/a b;\"'$(touch pwned)`touch pwned2`\nnext";
  std::string error;
  ASSERT_TRUE(launcher.OpenAddress(address, error)) << error;
  ASSERT_TRUE(launcher.WaitAll(std::chrono::seconds(10)));
  ASSERT_EQ(launcher.Statuses().size(), 1u);
  EXPECT_TRUE(WIFEXITED(launcher.Statuses()[0]) && WEXITSTATUS(launcher.Statuses()[0]) == 0);
  EXPECT_EQ(SplitAtNul(ReadAll(m_folder + "out")), std::vector<std::string>{address});
  EXPECT_EQ(ReadAll(m_folder + "out.streams"), "/dev/null\n/dev/null\n/dev/null\n");
  EXPECT_FALSE(std::filesystem::exists(m_folder + "pwned"));
  EXPECT_FALSE(std::filesystem::exists(m_folder + "pwned2"));
}

TEST_F(SpawnLauncher, RefusesOtherSchemesAndReportsAProgramThatCannotStart) {
  CSpawnLauncher launcher;
  std::string error;
  EXPECT_FALSE(launcher.OpenAddress("file:///etc/passwd", error));
  EXPECT_FALSE(launcher.OpenAddress("-x", error));
  EXPECT_FALSE(launcher.OpenDocument("help.pdf", error));
  EXPECT_FALSE(launcher.Start({"tvo-no-such-program"}, error));
  EXPECT_NE(error.find("tvo-no-such-program"), std::string::npos) << error;
  // Nothing was started, so there is no child to wait for.
  EXPECT_TRUE(launcher.WaitAll(std::chrono::seconds(1)));
  EXPECT_TRUE(launcher.Statuses().empty());
  EXPECT_FALSE(std::filesystem::exists(m_folder + "out"));
}

TEST_F(SpawnLauncher, StartsAProgramWithItsArgumentsAndReapsIt) {
  CSpawnLauncher launcher;
  std::string error;
  // "sh" has no "/" and is found on the old PATH, which SetUp keeps behind the fake's folder.
  ASSERT_TRUE(launcher.Start({"sh", "-c", "exit 3"}, error)) << error;
  ASSERT_TRUE(launcher.WaitAll(std::chrono::seconds(10)));
  ASSERT_EQ(launcher.Statuses().size(), 1u);
  // Statuses holds raw waitpid values, so the exit code 3 has to be taken out with WEXITSTATUS.
  EXPECT_EQ(WEXITSTATUS(launcher.Statuses()[0]), 3);
}

}  // namespace
}  // namespace platform::opener
