/*
 * Exercises the file layer through its public calls: streams, whole-file reads and writes, copies,
 * moves, tree removal, unique names, scratch files, folder searches, file times and path texts.
 * Most tests use the in-memory environment. Those that need symbolic links, real permission and
 * time calls or the process's current folder run on the disk. The fixtures' helpers set up and
 * inspect files by names relative to the test folder, so the results are checked apart from the
 * calls under test.
 */
#include "engine/foundation/files/bfile.h"

#include "engine/foundation/strings/string_classes.h"

#include "engine/foundation/files/testing/scratch_folder_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <utime.h>
#include <unistd.h>

namespace {

// Tests that need only what every file environment offers run in memory.
using FileLayerTest = MemoryFolderTest;
using FileLayerOnDiskTest = ScratchFolderTest;

TEST_F(FileLayerTest, OpenReadWriteAndWholeFiles) {
  {
    // Opening for writing does not create missing parent folders, while FromBuffer below does so
    // for the same path.
    BFile file(W(P("a/b/c.txt")), L"wb");
    EXPECT_FALSE(file.IsValid());
  }
  const unsigned char data[] = "hello";
  // 5 leaves out the literal's terminating zero.
  ASSERT_TRUE(BFile::FromBuffer(W(P("a/b/c.txt")), data, 5, false));
  EXPECT_EQ(BFile::GetFileSize(W(P("a/b/c.txt"))), 5u);
  TVO::BaseString<char> bytes;
  EXPECT_TRUE(BFile::ToBuffer(W(P("a/b/c.txt")), bytes, false));
  EXPECT_EQ(bytes, "hello");
  Put("empty", "");
  // An empty file reads as false, although it exists and can be opened.
  EXPECT_FALSE(BFile::ToBuffer(W(P("empty")), bytes, false));
  // Five bytes, of which each C3 A9 pair decodes to one character, so three characters are
  // expected.
  Put("utf8", "\xC3\xA9t\xC3\xA9");
  WString wide;
  EXPECT_TRUE(BFile::ToBuffer(W(P("utf8")), wide));
  EXPECT_EQ(wide, L"\u00E9t\u00E9");

  // Size 0 on a path that cannot be written fails too.
  Put("plain", "x");
  EXPECT_FALSE(BFile::FromBuffer(W(P("plain/inside")), data, 0, false));
  // With a writable path, size 0 is a success and leaves an empty file.
  EXPECT_TRUE(BFile::FromBuffer(W(P("zero")), data, 0, false));
  EXPECT_TRUE(Exists("zero"));

  BFile file(W(P("a/b/c.txt")), L"rb");
  ASSERT_TRUE(file.IsValid());
  EXPECT_EQ(file.GetFilePath(), W(P("a/b/c.txt")));
  // Moves off the start, so that the check of Tell shows that GetFileSize puts the position back
  // after seeking to the end.
  file.Seek(2, SEEK_SET);
  EXPECT_EQ(file.GetFileSize(), 5u);
  EXPECT_EQ(file.Tell(), 2);
  BFileTime time;
  EXPECT_TRUE(file.GetModificationTime(time));
  EXPECT_GE(time.GetTime().year, 2020);
}

TEST_F(FileLayerTest, PathsThatHaveNoUtf8FormAreRefused) {
  // 0xD800 is a lone surrogate, which UTF-8 cannot express.
  const wchar_t bad[] = {L'x', static_cast<wchar_t>(0xD800), 0};
  WString path = W(root_);
  path += bad;
  EXPECT_FALSE(BFile::FromBuffer(path, reinterpret_cast<const unsigned char*>("x"), 1, false));
  EXPECT_FALSE(BFile::Access(path, 0));
  std::string narrow;
  EXPECT_FALSE(NarrowFilePath(path, narrow));
  // Nothing was created under a substitute name.
  BFileFind find;
  int entries = 0;
  for (bool more = find.FindFile(L"*", W(root_).c_str()); more; more = find.FindNextFile()) {
    ++entries;
  }
  // The two entries are "." and "..", which the search reports even in an empty folder.
  EXPECT_EQ(entries, 2);
}

TEST_F(FileLayerTest, CopyMakesAnIndependentFile) {
  Put("src", "original");
  // 0640 is not what a new file usually gets, so finding it on dst shows that the mode was copied.
  SetMode("src", 0640);
  unsigned err = 0;
  ASSERT_TRUE(BFile::CopyFile(W(P("src")), W(P("dst")), true, &err));
  // Writing to the copy would change src as well if the two shared their bytes through a link.
  Append("dst", " changed");
  EXPECT_EQ(Get("src"), "original");
  EXPECT_EQ(Get("dst"), "original changed");
  EXPECT_EQ(Mode("dst"), 0640u);

  EXPECT_FALSE(BFile::CopyFile(W(P("src")), W(P("dst")), true, &err));
  EXPECT_EQ(err, kCopyErrFileExists);
  // The refused copy must leave the changed content alone; the next call, which may replace,
  // brings the original back.
  EXPECT_EQ(Get("dst"), "original changed");
  EXPECT_TRUE(BFile::CopyFile(W(P("src")), W(P("dst")), false, &err));
  EXPECT_EQ(Get("dst"), "original");

  EXPECT_FALSE(BFile::CopyFile(W(P("missing")), W(P("other")), false, &err));
  EXPECT_EQ(err, static_cast<unsigned>(ENOENT));
  EXPECT_FALSE(Exists("other"));
  // No scratch copies are left beside the destination.
  BFileFind find;
  std::set<WString> names;
  for (bool more = find.FindFile(L"*", W(root_).c_str()); more; more = find.FindNextFile()) {
    names.insert(find.GetFileName());
  }
  EXPECT_EQ(names, (std::set<WString>{L".", L"..", L"src", L"dst"}));
}

TEST_F(FileLayerTest, MoveRenameDelete) {
  Put("a", "1");
  unsigned err = 0;
  EXPECT_TRUE(BFile::MoveFile(W(P("a")), W(P("b")), &err));
  EXPECT_FALSE(Exists("a"));
  EXPECT_TRUE(BFile::Rename(W(P("b")), W(P("c"))));
  EXPECT_TRUE(BFile::DeleteFile(W(P("c"))));
  // Deleting something that does not exist succeeds, whereas moving it fails with ENOENT.
  EXPECT_TRUE(BFile::DeleteFile(W(P("never"))));
  EXPECT_FALSE(BFile::MoveFile(W(P("never")), W(P("x")), &err));
  EXPECT_EQ(err, static_cast<unsigned>(ENOENT));
}

// Links exist on the disk only.
TEST_F(FileLayerOnDiskTest, TreeRemovalNeverFollowsLinksOutOfTheTree) {
  // The file and the folder to be kept lie beside the tree, and the links inside the tree point at
  // them. Following either link during removal would lose their content.
  Put("outside.txt", "keep");
  ASSERT_EQ(mkdir(P("keepdir").c_str(), 0700), 0);
  Put("keepdir/inner.txt", "keep");
  ASSERT_TRUE(BFile::CreateDirectoryPath(W(P("tree/sub/deeper")), nullptr));
  Put("tree/sub/deeper/f", "x");
  Put("tree/g", "y");
  ASSERT_EQ(symlink(P("keepdir").c_str(), P("tree/sub/link").c_str()), 0);
  ASSERT_EQ(symlink(P("outside.txt").c_str(), P("tree/filelink").c_str()), 0);
  EXPECT_TRUE(BFile::RemoveDirectoryTree(W(P("tree")), false));
  EXPECT_FALSE(Exists("tree"));
  EXPECT_EQ(Get("keepdir/inner.txt"), "keep");
  EXPECT_EQ(Get("outside.txt"), "keep");
}

TEST_F(FileLayerTest, UniqueNamesReplaceTheLastUnderscorePart) {
  // "en_fr" is taken, so its last part gives way to a number; "en_1" is taken as well, which
  // leaves "en_2".
  Put("en_fr.tvd", "");
  Put("en_1.tvd", "");
  WString out;
  EXPECT_TRUE(BFile::GetUniqueFilePath(W(root_), L"en_fr", L".tvd", out));
  EXPECT_EQ(out, W(P("en_2.tvd")));
  // The leading slash is dropped, and as the name is free no number is added.
  EXPECT_TRUE(BFile::GetUniqueFilePath(W(root_), L"/report", L".txt", out));
  EXPECT_EQ(out, W(P("report.txt")));
}

TEST_F(FileLayerTest, TemporaryFilesAreCreatedAndDeleted) {
  WString path;
  {
    bool ok = false;
    // The scratch folder has not been set up by the test, so ok also shows that its absence is no
    // obstacle.
    BTemporaryFile temporary(W(P("scratch/")), ok);
    ASSERT_TRUE(ok);
    path = temporary.GetTemporaryPath();
    EXPECT_EQ(path.find(W(P("scratch/TempFile_"))), 0u);
    EXPECT_EQ(temporary.Write("abc", 1, 3), 3);
    EXPECT_TRUE(BFile::Access(path, 0));
  }
  // The object has gone out of scope and taken its file along; path is a copy that outlives it.
  EXPECT_FALSE(BFile::Access(path, 0));
  bool ok = false;
  {
    BTemporaryFile kept(W(P("")), ok);
    // From here on the destructor must leave the file in place.
    kept.SetNoDelete();
    path = kept.GetTemporaryPath();
  }
  EXPECT_TRUE(BFile::Access(path, 0));
}

TEST_F(FileLayerTest, FolderSearchBySuffix) {
  // Near misses for the suffix: "b.TVD" differs in case, "tvd" has no dot and ".tv" is too short.
  // The folder "d.tvd" does match, as the search is not limited to files.
  for (const char* name : {"a.tvd", "b.TVD", "tvd", ".tv", "c.tvd"}) {
    Put(name, "");
  }
  MakeFolder("d.tvd");
  BFileFind find;
  std::set<WString> found;
  for (bool more = find.FindFile(L"*.tvd", W(root_).c_str()); more; more = find.FindNextFile()) {
    found.insert(find.GetFileName());
    EXPECT_EQ(find.GetFilePath(), W(root_) + find.GetFileName());
    EXPECT_EQ(find.GetFileURL(), L"file://" + find.GetFilePath());
  }
  EXPECT_EQ(found, (std::set<WString>{L"a.tvd", L"c.tvd", L"d.tvd"}));
  int dots = 0;
  for (bool more = find.FindFile(L"*", W(root_).c_str()); more; more = find.FindNextFile()) {
    if (find.IsDots()) {
      ++dots;
      EXPECT_TRUE(find.IsDirectory());
    }
  }
  EXPECT_EQ(dots, 2);
  find.Close();
  // Closing twice is allowed, and a closed search yields no further entry and an empty name.
  find.Close();
  EXPECT_FALSE(find.FindNextFile());
  EXPECT_EQ(find.GetFileName(), L"");
}

// Compares with the process's real current folder.
TEST_F(FileLayerOnDiskTest, TimesPermissionsAndSingleCalls) {
  Put("src", "abc");
  Put("dst", "x");
  // This many seconds after the start of 1970 falls in 2001, the year expected further down.
  utimbuf old{1000000000, 1000000000};
  ASSERT_EQ(utime(P("src").c_str(), &old), 0);
  // An uncommon mode, so that a match on dst cannot be chance.
  chmod(P("src").c_str(), 0604);
  EXPECT_TRUE(BFile::CopyFileModificationTime(W(P("src")), W(P("dst"))));
  EXPECT_EQ(BFile::CopyFilePermissions(W(P("src")).c_str(), W(P("dst")).c_str()), 0);
  struct stat info {};
  stat(P("dst").c_str(), &info);
  EXPECT_EQ(info.st_mtime, 1000000000);
  EXPECT_EQ(info.st_mode & 0777, 0604u);
  // A missing source gives the fixed code, not an errno value.
  EXPECT_EQ(BFile::CopyFilePermissions(W(P("none")).c_str(), W(P("dst")).c_str()), kCannotCopyPermissionsCode);
  BFileTime time;
  EXPECT_TRUE(BFile::GetFileModificationTime(W(P("dst")), time));
  EXPECT_EQ(time.GetTime().year, 2001);
  // Touching must bring the file from 2001 to the present.
  EXPECT_TRUE(BFile::TouchFile(W(P("dst"))));
  EXPECT_TRUE(BFile::GetFileModificationTime(W(P("dst")), time));
  EXPECT_GE(time.GetTime().year, 2020);

  // A value that no file here has, to show that size is overwritten; for the missing file it must
  // become 0.
  unsigned long size = 99;
  EXPECT_TRUE(UnicodeServices::GetFileSize(W(P("src")), size));
  EXPECT_EQ(size, 3u);
  EXPECT_FALSE(UnicodeServices::GetFileSize(W(P("none")), size));
  EXPECT_EQ(size, 0u);
  EXPECT_TRUE(UnicodeServices::CanFileBeRead(W(P("src"))));
  EXPECT_TRUE(UnicodeServices::MakeDirectory(W(P("made"))));
  // Making a folder that already exists succeeds too.
  EXPECT_TRUE(UnicodeServices::MakeDirectory(W(P("made"))));
  EXPECT_TRUE(UnicodeServices::FileRename(W(P("src")), W(P("made/src"))));
  EXPECT_TRUE(UnicodeServices::FileExists(W(P("made/src"))));
  EXPECT_TRUE(UnicodeServices::DeleteFileByPath(W(P("made/src"))));
  // Unlike BFile::DeleteFile, this call fails for a file that is already gone.
  EXPECT_FALSE(UnicodeServices::DeleteFileByPath(W(P("made/src"))));
  WString value;
  // The two bytes are the UTF-8 form of one character, so the check of value shows that variables
  // are decoded.
  setenv("TVO_FILES_TEST", "\xC3\xA9", 1);
  EXPECT_TRUE(UnicodeServices::GetEnvironmentVariableValue(L"TVO_FILES_TEST", value));
  EXPECT_EQ(value, L"\u00E9");
  unsetenv("TVO_FILES_TEST");
  EXPECT_FALSE(UnicodeServices::GetEnvironmentVariableValue(L"TVO_FILES_TEST", value));
  EXPECT_TRUE(value.empty());
  WString full;
  // A relative name is completed with the current folder, while an absolute one comes back
  // unchanged.
  UnicodeServices::FullPath(L"x", full);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(full, W(std::string(cwd) + "/x"));
  UnicodeServices::FullPath(L"/abs", full);
  EXPECT_EQ(full, L"/abs");

  BFileFind find;
  EXPECT_TRUE(find.FindFile(W(root_).c_str()));
  EXPECT_FALSE(find.FindFile(W(P("none")).c_str()));
}

TEST(FilePaths, BreakAndCompare) {
  // The cases cover two dots in the name, a name that is all extension, a dot only in the folder,
  // and a path with no folder.
  const struct {
    const wchar_t* path;
    const wchar_t* folder;
    const wchar_t* title;
    const wchar_t* extension;
  } cases[] = {{L"/a/b.c.txt", L"/a", L"b.c", L".txt"},
               {L"/a/.profile", L"/a", L"", L".profile"},
               {L"x.y/z", L"x.y", L"z", L""},
               {L"name", L"", L"name", L""}};
  for (const auto& c : cases) {
    WString folder, title, extension;
    BFile::BreakPath(c.path, &folder, &title, &extension);
    EXPECT_EQ(folder, c.folder);
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(extension, c.extension);
  }
  EXPECT_TRUE(BFile::AreEqualFolders(L"/a/b/", L"/a/b"));
  EXPECT_FALSE(BFile::AreEqualFolders(L"/a/b", L"/a/c"));
  // Nothing but slashes counts as the same folder as an empty path.
  EXPECT_TRUE(BFile::AreEqualFolders(L"", L"///"));
  EXPECT_TRUE(BFile::PathsHaveSameFileName(L"/x/f.txt", L"f.txt"));
  EXPECT_FALSE(BFile::SimilarFileNames(L"A", L"a"));
  EXPECT_TRUE(BFile::IsDotsFileName(L"c:\\x\\.."));
  // Three dots make an ordinary file name.
  EXPECT_FALSE(BFile::IsDotsFileName(L"..."));
  EXPECT_EQ(BFile::CleanupFilePath(L"file:///tmp/x"), L"/tmp/x");
}

TEST(FileTimes, CalendarFieldsInUtc) {
  // BFileTime counts from the start of 2000, whereas FromTimeT takes seconds from the start of
  // 1970; 86400 of them make exactly one day, hence 2 January at hour 0.
  const BTimeVariables y2k = BFileTime(0).GetTime();
  EXPECT_EQ(y2k.year, 2000);
  EXPECT_EQ(y2k.month, 1);
  EXPECT_EQ(y2k.day, 1);
  BFileTime t;
  t.FromTimeT(86400);
  EXPECT_EQ(t.GetTime().year, 1970);
  EXPECT_EQ(t.GetTime().day, 2);
  EXPECT_EQ(t.GetTime().hour, 0);
  EXPECT_TRUE(t.GetTime() < y2k);
  EXPECT_FALSE(y2k == t.GetTime());
}

TEST(FilePaths, DirectoryPathToFileCreatesOrThrows) {
  // mkdtemp writes the chosen name over the six X characters, so it needs the string's own buffer.
  std::string pattern = testing::TempDir() + "mkXXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string file = pattern + "/one/two/f.txt";
  CreateDirectoryPathToFile(file.c_str());
  struct stat info {};
  EXPECT_EQ(stat((pattern + "/one/two").c_str(), &info), 0);
  // A plain file where the next path needs a folder.
  std::ofstream(pattern + "/plain") << "x";
  try {
    CreateDirectoryPathToFile((pattern + "/plain/sub/f").c_str());
    FAIL() << "no failure raised";
  } catch (BWString* message) {
    // Only the common beginning is compared, since the two failures that can be thrown continue
    // differently.
    EXPECT_EQ(message->find(L"Failed to create directory"), 0u);
    delete message;
  }
  // Widening character by character is enough for an ASCII path. The tree is on the real disk, so
  // the test has to clear it away itself.
  BFile::RemoveDirectoryTree(WString(std::wstring(pattern.begin(), pattern.end()).c_str()), true);
}

}  // namespace
