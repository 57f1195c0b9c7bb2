/*
 * Tests the search for data files against a scratch tree of three folders, env, share and build,
 * that stand for the three places. SetUp makes the tree anew and points m_places at it, so those
 * lookups do not depend on where the program runs; TearDown removes it. The last test leaves
 * m_places aside and checks the real default list through the process environment.
 */
#include "tools/common/data_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class DataPaths : public testing::Test {
protected:
  void SetUp() override {
    m_root = fs::path(testing::TempDir()) / "data_paths";
    // Clears what an interrupted earlier run may have left, which could make a lookup find a stale
    // file.
    fs::remove_all(m_root);
    for (const char* folder : {"env", "share", "build"}) fs::create_directories(m_root / folder);
    m_places.folders = {Folder("env"), Folder("share"), Folder("build")};
  }
  void TearDown() override { fs::remove_all(m_root); }

  std::string Folder(const char* name) const { return (m_root / name).string(); }
  void Put(const char* folder, const char* name) const { std::ofstream(m_root / folder / name) << "x"; }

  fs::path m_root;
  ToolArgs::SDataPlaces m_places;
};

TEST_F(DataPaths, TheFirstPlaceHoldingTheFileWins) {
  // The files are added from the last place to the first, so each new one must win over those
  // already there.
  Put("build", "metaphone.dat");
  EXPECT_EQ(ToolArgs::FindToolData("metaphone.dat", m_places), Folder("build") + "/metaphone.dat");
  Put("share", "metaphone.dat");
  EXPECT_EQ(ToolArgs::FindToolData("metaphone.dat", m_places), Folder("share") + "/metaphone.dat");
  Put("env", "metaphone.dat");
  EXPECT_EQ(ToolArgs::FindToolData("metaphone.dat", m_places), Folder("env") + "/metaphone.dat");
}

TEST_F(DataPaths, AFolderOfTheNameDoesNotCount) {
  fs::create_directories(m_root / "env" / "stamp_key.txt");
  Put("share", "stamp_key.txt");
  EXPECT_EQ(ToolArgs::FindToolData("stamp_key.txt", m_places), Folder("share") + "/stamp_key.txt");
}

TEST_F(DataPaths, AMissingFileNamesEveryPlaceTried) {
  // The empty entry sits second; it must be skipped without appearing in tried, which keeps three
  // paths, not four.
  m_places.folders.insert(m_places.folders.begin() + 1, "");
  std::vector<std::string> tried;
  EXPECT_EQ(ToolArgs::FindToolData("metaphone.dat", m_places, &tried), "");
  const std::vector<std::string> expected = {Folder("env") + "/metaphone.dat", Folder("share") + "/metaphone.dat",
                                             Folder("build") + "/metaphone.dat"};
  EXPECT_EQ(tried, expected);
  EXPECT_EQ(ToolArgs::MissingDataText("metaphone.dat", tried),
            "no metaphone.dat found (looked at " + expected[0] + ", " + expected[1] + ", " + expected[2] + ")");
}

TEST_F(DataPaths, TheDefaultPlacesAreTheOverrideTheInstallationAndTheBuildTree) {
  ::setenv("TVO_DATA_DIR", Folder("env").c_str(), 1);
  const ToolArgs::SDataPlaces places = ToolArgs::DefaultDataPlaces();
  ::unsetenv("TVO_DATA_DIR");
  // The variable is unset by now, so an ASSERT that leaves the test here cannot leak it into later
  // tests.
  ASSERT_EQ(places.folders.size(), 3u);
  EXPECT_EQ(places.folders[0], Folder("env"));
  // This test program lives in the build tree's tools/common folder.
  const fs::path program = fs::read_symlink("/proc/self/exe").parent_path();
  EXPECT_EQ(places.folders[1], program.string() + "/../share/talvero");
  EXPECT_EQ(places.folders[2], TVO_BUILD_DATA_DIR);
  EXPECT_EQ(ToolArgs::DefaultDataPlaces().folders.size(), 2u);  // without the override
}

}  // namespace
