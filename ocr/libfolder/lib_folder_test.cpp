/*
 * Checks the folder lookup and the file mappings against real files and an in-memory file
 * environment. The folder tests read the global szPath, which the load hook fills before any test
 * runs, so a test that changes it has to put it back. The mapping tests write a file, map it,
 * compare bytes and length, then unmap it by address.
 */
#include "ocr/libfolder/lib_folder.h"

#include "platform/files/testing/file_environment_doubles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

TEST(LibFolder, FolderKeepsEverythingUpToTheLastSeparator) {
  struct Case {
    const char* path;
    const char* folder;
  };
  // Whichever separator comes last decides: in "/a:b/c:liba.so" that is the ':' at index 6, so the
  // first 7 characters stay.
  const Case cases[] = {
      {"/a/b/liba.so", "/a/b/"},
      {"Disk:lib:liba.so", "Disk:lib:"},
      {"/a:b/c:liba.so", "/a:b/c:"},
      {"liba.so", ""},
      {"/liba.so", "/"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FolderOfPath(c.path), c.folder) << c.path;
}

TEST(LibFolder, LoadHookFindsTheFolderOfTheImageHoldingTheCode) {
  // Linked into the test program, the module's image is the program itself.
  char* exe = realpath("/proc/self/exe", nullptr);
  ASSERT_NE(exe, nullptr);
  EXPECT_EQ(szPath, FolderOfPath(exe));
  EXPECT_EQ(szPath.back(), '/');
  EXPECT_EQ(DataFilePath("x.dat"), szPath + "x.dat");
  std::free(exe);
}

TEST(LibFolder, UnknownFolderMeansNoDataFileEvenInTheCurrentDirectory) {
  // Nothing refills szPath after loading, so later tests depend on this copy being restored.
  const std::string saved = szPath;
  szPath.clear();
  EXPECT_EQ(DataFilePath("dict.dat"), "");
  szPath = saved;
}

class LibFolderMap : public testing::Test {
 protected:
  std::string Write(const char* name, const std::string& content) {
    const std::string path = testing::TempDir() + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
    return path;
  }
};

TEST_F(LibFolderMap, MapsTheWholeFileReadOnly) {
  const std::string path = Write("lib_folder_map.dat", "DGR2 data");
  uint32_t handle = 0, length = 0;
  void* p = mapvfile(path.c_str(), "DGR2", handle, length);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(length, 9u);
  EXPECT_EQ(std::memcmp(p, "DGR2 data", 9), 0);
  EXPECT_EQ(unmapvfile(p, handle, length), 0);
  // The first call erased the address from the table, so this one finds no entry and never touches
  // the memory.
  EXPECT_EQ(unmapvfile(p, handle, length), -1) << "a map is given back once";
  std::remove(path.c_str());
}

// Data files are read through the file environment, so a library's files
// can live in memory in a test.
TEST_F(LibFolderMap, ReadsThroughTheFileEnvironment) {
  CMemoryFileEnvironment memory;
  CScopedFileEnvironment scope(memory);
  std::unique_ptr<IFile> file = memory.Open("/model.dat", "wb", 0644);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->Write("tables", 6), 6);
  file.reset();
  uint32_t handle = 0, length = 0;
  void* p = mapvfile("/model.dat", "DGR2", handle, length);
  ASSERT_NE(p, nullptr);
  // The mapping holds just the 6 bytes written, with no ending zero, so the string needs the
  // explicit length.
  EXPECT_EQ(std::string(static_cast<const char*>(p), length), "tables");
  EXPECT_EQ(unmapvfile(p, handle, length), 0);
}

TEST_F(LibFolderMap, MissingEmptyOrFolderGivesNullAndKeepsTheLength) {
  const std::string empty = Write("lib_folder_empty.dat", "");
  const std::string cases[] = {empty, testing::TempDir() + "lib_folder_missing.dat",
                               testing::TempDir(), ""};
  for (const std::string& path : cases) {
    // 77 is a marker: mapvfile assigns the length only after its checks pass, so a failure leaves
    // it.
    uint32_t handle = 0, length = 77;
    EXPECT_EQ(mapvfile(path.c_str(), "DGR2", handle, length), nullptr) << path;
    EXPECT_EQ(length, 77u) << path;
  }
  // Null returns before the table lookup, and the length 5 is ignored.
  EXPECT_EQ(unmapvfile(nullptr, 0, 5), 0);
  std::remove(empty.c_str());
}

}  // namespace
