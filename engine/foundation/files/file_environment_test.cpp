/*
 * Checks the file environments against each other and runs the code built on them through failures
 * and crashes. EnvironmentContractTest runs one body twice, on the disk and on
 * CMemoryFileEnvironment, so the double can stand in for the disk elsewhere. The other tests work
 * in memory, and where a fault is needed they wrap memory_ in CFaultyFileEnvironment and install
 * it with CScopedFileEnvironment, so that code calling FileEnvironment() meets it. Their order
 * matters: set up the files, arm the fault, make the call, lift the fault, then look at what is
 * left.
 */
#include "platform/files/testing/file_environment_doubles.h"

#include "platform/files/atomic_file.h"
#include "engine/foundation/files/bfile.h"

#include "engine/foundation/files/testing/scratch_folder_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>

namespace {

// The same contract holds on the disk and in memory.
class EnvironmentContractTest : public ScratchFolderTest, public ::testing::WithParamInterface<bool> {
protected:
  // The memory run skips the base SetUp, so it has to set root_ and make that folder itself; the
  // environment starts out without "/contract".
  void SetUp() override {
    if (GetParam()) {
      scoped_ = std::make_unique<CScopedFileEnvironment>(memory_);
      root_ = "/contract/";
      ASSERT_EQ(memory_.MakeFolder("/contract", 0700), 0);
    } else {
      ScratchFolderTest::SetUp();
    }
  }
  void TearDown() override {
    if (!GetParam()) {
      ScratchFolderTest::TearDown();
    }
    scoped_.reset();
  }
  // Declared before scoped_, which is built on it: members are destroyed in reverse order, so the
  // scope ends while memory_ still exists.
  CMemoryFileEnvironment memory_;
  std::unique_ptr<CScopedFileEnvironment> scoped_;
};

TEST_P(EnvironmentContractTest, FilesNamesAndLocksBehaveAlike) {
  IFileEnvironment& env = FileEnvironment();
  // Calls that yield a handle or a byte count report a failure through errno; Lock, Link, Rename
  // and the folder calls return the error number itself, with 0 for success.
  EXPECT_EQ(env.Open(P("none"), "rb", 0), nullptr);
  EXPECT_EQ(errno, ENOENT);
  // Opening for writing creates the file but not a missing parent folder.
  EXPECT_EQ(env.Open(P("no/such"), "wb", 0666), nullptr);

  std::unique_ptr<IFile> file = env.Open(P("f"), "w+b", 0666);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Write("hello", 5), 5);
  EXPECT_EQ(file->WriteAt(0, "J", 1), 1);
  int64_t at = -1;
  EXPECT_EQ(file->Seek(1, SEEK_SET, &at), 0);
  EXPECT_EQ(at, 1);
  char buffer[8] = {};
  // Eight bytes are asked for from position 1 of the five-byte "Jello": the four up to the end
  // come back, and a short count at the end of the file is no error. The position is now 5.
  EXPECT_EQ(file->Read(buffer, 8), 4);
  EXPECT_EQ(std::string(buffer, 4), "ello");
  EXPECT_EQ(file->ReadAt(0, buffer, 2), 2);
  EXPECT_EQ(std::string(buffer, 2), "Je");
  EXPECT_EQ(file->Sync(), 0);
  SFileInfo info;
  EXPECT_EQ(file->Stat(info), 0);
  EXPECT_EQ(info.size, 5u);
  // Truncate cuts and lengthens with zeros, and leaves the position alone.
  EXPECT_EQ(file->Truncate(2), 0);
  EXPECT_EQ(file->Stat(info), 0);
  EXPECT_EQ(info.size, 2u);
  EXPECT_EQ(file->Truncate(4), 0);
  // A seek by 0 from the current place just reports the position. It is still 5, past the end of
  // the four-byte file, so neither ReadAt nor Truncate has moved it.
  EXPECT_EQ(file->Seek(0, SEEK_CUR, &at), 0);
  EXPECT_EQ(at, 5);
  EXPECT_EQ(file->ReadAt(0, buffer, 8), 4);
  // The explicit length keeps the two zero bytes in the expected string; built from the literal
  // alone it would stop after "Je".
  EXPECT_EQ(std::string(buffer, 4), std::string("Je\0\0", 4));
  EXPECT_EQ(file->WriteAt(0, "Jello", 5), 5);
  EXPECT_EQ(file->Close(), 0);
  std::unique_ptr<IFile> readOnly = env.Open(P("f"), "rb", 0);
  // Any nonzero result will do here, so the two environments may refuse with different error
  // numbers.
  EXPECT_NE(readOnly->Truncate(0), 0);
  readOnly.reset();
  EXPECT_EQ(Get("f"), "Jello");
  // The "x" in the mode makes creation exclusive: an existing file is refused and, as Get just
  // before shows, not emptied by an earlier open.
  EXPECT_EQ(env.Open(P("f"), "wxb", 0666), nullptr);
  EXPECT_EQ(errno, EEXIST);

  // Locks: two shared holders, an exclusive one alone.
  std::unique_ptr<IFile> a = env.Open(P("f"), "rb", 0);
  std::unique_ptr<IFile> b = env.Open(P("f"), "r+b", 0);
  EXPECT_EQ(a->Lock(EFileLock::shared), 0);
  EXPECT_EQ(b->Lock(EFileLock::shared), 0);
  // While a holds its shared lock, b can't turn its own into an exclusive one. The request returns
  // at once with EWOULDBLOCK instead of waiting, or the test would hang here.
  EXPECT_EQ(b->Lock(EFileLock::exclusive), EWOULDBLOCK);
  EXPECT_EQ(a->Unlock(), 0);
  EXPECT_EQ(b->Lock(EFileLock::exclusive), 0);
  EXPECT_EQ(a->Lock(EFileLock::shared), EWOULDBLOCK);
  // Destroying the handle without Unlock gives up its exclusive lock, which is what lets a in on
  // the next line.
  b.reset();
  EXPECT_EQ(a->Lock(EFileLock::shared), 0);
  a.reset();

  Put("g", "other");
  // Link refuses a name that is taken, while Rename replaces it. "f" therefore holds "other" from
  // here on, and "g" is gone.
  EXPECT_EQ(env.Link(P("g"), P("f")), EEXIST);
  EXPECT_EQ(env.Rename(P("g"), P("f")), 0);
  EXPECT_EQ(Get("f"), "other");
  EXPECT_FALSE(Exists("g"));
  EXPECT_EQ(env.Link(P("f"), P("h")), 0);
  EXPECT_EQ(Get("h"), "other");

  EXPECT_EQ(env.MakeFolder(P("d"), 0700), 0);
  EXPECT_EQ(env.MakeFolder(P("d"), 0700), EEXIST);
  // A folder can't be moved into itself.
  EXPECT_EQ(env.Rename(P("d"), P("d/inside")), EINVAL);
  Put("d/x", "");
  EXPECT_EQ(env.RemoveFolder(P("d")), ENOTEMPTY);
  std::vector<std::string> names;
  EXPECT_EQ(env.ListFolder(P(""), names), 0);
  // Listing order is left open, so the names are sorted before comparing. The expected list also
  // shows that "." and ".." are left out and that "d/x" isn't reached from the parent.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"d", "f", "h"}));
  EXPECT_EQ(env.Stat(P("d"), info), 0);
  EXPECT_TRUE(info.isFolder);
  EXPECT_EQ(env.Remove(P("d/x")), 0);
  EXPECT_EQ(env.Remove(P("d/x")), ENOENT);
  EXPECT_EQ(env.RemoveFolder(P("d")), 0);
  EXPECT_EQ(env.SyncFolder(P("")), 0);

  const int64_t when = 1000000000;
  EXPECT_EQ(env.SetTimes(P("f"), &when, &when), 0);
  EXPECT_EQ(env.SetMode(P("f"), 0604), 0);
  EXPECT_EQ(env.Stat(P("f"), info), 0);
  EXPECT_EQ(info.modified, when);
  // The mask keeps just the permission bits for the comparison.
  EXPECT_EQ(info.mode & 0777, 0604u);

  std::string unique;
  std::unique_ptr<IFile> made = env.CreateUniqueFile(P("u."), unique);
  ASSERT_NE(made, nullptr);
  // rfind with start 0 can match only at the beginning, so this tests for the prefix. The next
  // check wants exactly six more characters after it.
  EXPECT_EQ(unique.rfind(P("u."), 0), 0u);
  EXPECT_EQ(unique.size(), P("u.").size() + 6);

  // Maps: the bytes of a file, an empty file, and refusals that say why.
  std::unique_ptr<IFileMap> map;
  // Both ways of mapping must show the same bytes; each pass replaces the map left by the one
  // before.
  for (const bool readAll : {false, true}) {
    ASSERT_EQ(env.MapFile(P("f"), map, readAll), 0);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(map->Data()), map->Size()), "other");
  }
  Put("empty", "");
  ASSERT_EQ(env.MapFile(P("empty"), map), 0);
  EXPECT_EQ(map->Size(), 0u);
  // An empty file maps successfully, but with null data, so callers must go by the return value
  // and not by Data().
  EXPECT_EQ(map->Data(), nullptr);
  EXPECT_EQ(env.MapFile(P("none"), map), ENOENT);
  // map still held the empty file's map before this call, so null here proves that a refusal
  // clears the out parameter.
  EXPECT_EQ(map, nullptr);
  EXPECT_EQ(env.MakeFolder(P("folder"), 0700), 0);
  EXPECT_EQ(env.MapFile(P("folder"), map), EISDIR);
  EXPECT_EQ(map, nullptr);
  EXPECT_EQ(env.RemoveFolder(P("folder")), 0);
  EXPECT_EQ(env.Remove(P("empty")), 0);

  // A stdio stream over the environment's file.
  FILE* stream = env.OpenStream(P("s"), "w+b", 0666);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(fputs("stream", stream), 1);
  // C requires a seek between writing and reading on the same update stream. Offset 2 of "stream"
  // is the 'r'.
  EXPECT_EQ(fseek(stream, 2, SEEK_SET), 0);
  EXPECT_EQ(fgetc(stream), 'r');
  EXPECT_EQ(fclose(stream), 0);
  EXPECT_EQ(Get("s"), "stream");
}

INSTANTIATE_TEST_SUITE_P(DiskAndMemory, EnvironmentContractTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Memory" : "Disk"; });

using FaultyEnvironmentTest = MemoryFolderTest;

TEST_F(FaultyEnvironmentTest, EachFaultHitsTheCallItWasArmedFor) {
  CFaultyFileEnvironment faulty(memory_);
  CScopedFileEnvironment scope(faulty);
  std::unique_ptr<IFile> file = faulty.Open(P("f"), "wb", 0666);
  ASSERT_NE(file, nullptr);

  // Faults count calls from the moment of arming and fire once: "ab" passes, "cd" fails with EIO,
  // "ef" passes again.
  faulty.FailWrite(2);
  EXPECT_EQ(file->Write("ab", 2), 2);
  EXPECT_EQ(file->Write("cd", 2), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(file->Write("ef", 2), 2);

  // A short write takes half of the bytes, here "12" of "1234", and returns that count without an
  // error.
  faulty.ShortWrite(1);
  EXPECT_EQ(file->Write("1234", 4), 2);

  // Three more bytes fit in all: "xy" uses two, "zw" gets one in, and "q" finds no room. Together
  // with the writes above the file reads "ab", "ef", "12", "xy", "z".
  faulty.NoSpaceAfter(3);
  EXPECT_EQ(file->Write("xy", 2), 2);
  EXPECT_EQ(file->Write("zw", 2), 1);
  EXPECT_EQ(file->Write("q", 1), -1);
  EXPECT_EQ(errno, ENOSPC);
  faulty.Reset();
  EXPECT_EQ(Get("f"), "abef12xyz");

  faulty.FailRename(1, EXDEV);
  EXPECT_EQ(faulty.Rename(P("f"), P("g")), EXDEV);
  EXPECT_EQ(faulty.Rename(P("f"), P("g")), 0);

  faulty.FailSync(1);
  EXPECT_EQ(file->Sync(), EIO);
  EXPECT_EQ(file->Sync(), 0);
}

TEST_F(FaultyEnvironmentTest, CrashKeepsOnlySyncedBytes) {
  std::unique_ptr<IFile> file = memory_.Open(P("f"), "wb", 0666);
  std::unique_ptr<IFile> never = memory_.Open(P("g"), "wb", 0666);
  // Makes both names durable first. Otherwise the crash would take the files away and not just
  // their unsynced bytes.
  memory_.SyncEverything();
  file->Write("durable", 7);
  file->Sync();
  file->Write(" lost", 5);
  never->Write("lost", 4);
  memory_.SimulateCrash();
  EXPECT_EQ(Get("f"), "durable");
  // The name was synced but its bytes never were, so the file is there and empty.
  EXPECT_EQ(Get("g"), "");
}

// Names are durable only once their folder is synced: a crash undoes the
// creations, renames and removals made since, and keeps the ones before.
TEST_F(FaultyEnvironmentTest, CrashUndoesNamesNotMadeDurableByAFolderSync) {
  Put("kept", "k");
  Put("removed", "r");
  Put("moved", "m");
  memory_.SyncEverything();
  Put("created", "c");
  ASSERT_EQ(memory_.Remove(P("removed")), 0);
  ASSERT_EQ(memory_.Rename(P("moved"), P("renamed")), 0);
  ASSERT_EQ(memory_.MakeFolder(P("sub"), 0700), 0);
  memory_.SimulateCrash();
  std::vector<std::string> names;
  ASSERT_EQ(memory_.ListFolder(root_, names), 0);
  std::sort(names.begin(), names.end());
  // "created" and "sub" are gone, "removed" is back, and "moved" has its old name again.
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "moved", "removed"}));
  EXPECT_EQ(Get("removed"), "r");
  EXPECT_EQ(Get("moved"), "m");

  // The same changes, then a sync of the folder: all of them survive.
  Put("created", "c");
  // A folder sync covers names, not contents: without this sync of the file itself "created" would
  // survive the crash empty. A handle opened for reading is enough.
  std::unique_ptr<IFile>(memory_.Open(P("created"), "rb", 0))->Sync();
  ASSERT_EQ(memory_.Remove(P("removed")), 0);
  ASSERT_EQ(memory_.Rename(P("moved"), P("renamed")), 0);
  ASSERT_EQ(memory_.SyncFolder(root_), 0);
  memory_.SimulateCrash();
  ASSERT_EQ(memory_.ListFolder(root_, names), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"created", "kept", "renamed"}));
  EXPECT_EQ(Get("created"), "c");
  EXPECT_EQ(Get("renamed"), "m");
}

// Every way a replacement can fail leaves the old file whole, no
// temporary file, and a message with the path and the reason.
TEST_F(FaultyEnvironmentTest, FailedReplaceKeepsTheOldFile) {
  // The second case pairs a short first write with a failing second one, so it reaches the failure
  // only if the writer carries on with the rest after a short count.
  const struct {
    const char* name;
    std::function<void(CFaultyFileEnvironment&)> arm;
    const char* reason;
  } cases[] = {
      {"first write fails", [](auto& f) { f.FailWrite(1); }, "Input/output error"},
      {"short write then full", [](auto& f) { f.ShortWrite(1); f.FailWrite(2, ENOSPC); }, "No space left on device"},
      {"no space", [](auto& f) { f.NoSpaceAfter(4); }, "No space left on device"},
      {"sync fails", [](auto& f) { f.FailSync(1); }, "Input/output error"},
      {"rename fails", [](auto& f) { f.FailRename(1, EXDEV); }, "Invalid cross-device link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Put("dict", "old contents");
    // Built anew for each case, so no armed fault or count carries over into the next.
    CFaultyFileEnvironment faulty(memory_);
    CScopedFileEnvironment scope(faulty);
    c.arm(faulty);
    const std::string fresh(10000, 'n');
    std::string error;
    EXPECT_FALSE(ReplaceFileAtomically(P("dict"), fresh.data(), fresh.size(), &error));
    // The verb follows from the first letter of the case name: "rename fails" expects "Cannot
    // replace", the others "Cannot write", a failed sync included. A new case starting with 'r'
    // would expect "replace" too.
    EXPECT_EQ(error, "Cannot " + std::string(c.name[0] == 'r' ? "replace" : "write") + " \"" + P("dict") +
                         "\": " + c.reason);
    faulty.Reset();
    EXPECT_EQ(Get("dict"), "old contents");
    std::vector<std::string> names;
    memory_.ListFolder(root_, names);
    // The exact list proves that the temporary file was removed after the failure.
    EXPECT_EQ(names, std::vector<std::string>{"dict"});
  }
}

TEST_F(FaultyEnvironmentTest, CrashBetweenWriteAndRenameKeepsTheOldFileWhole) {
  Put("dict", "old contents");
  // Without this the crash would undo "dict" itself, and there would be no old file to keep.
  memory_.SyncEverything();
  CFaultyFileEnvironment faulty(memory_);
  CScopedFileEnvironment scope(faulty);
  // The crash strikes when the new bytes are written but the name isn't switched yet.
  faulty.CrashAtRename(1, [this] { memory_.SimulateCrash(); });
  const std::string fresh = "new contents, longer than the old";
  EXPECT_FALSE(ReplaceFileAtomically(P("dict"), fresh.data(), fresh.size()));
  faulty.Restart();
  EXPECT_EQ(Get("dict"), "old contents");

  // Replaced, then a crash: the new file was synced before its rename, and
  // its folder after it.
  ASSERT_TRUE(ReplaceFileAtomically(P("dict"), fresh.data(), fresh.size()));
  // No SyncEverything comes before this crash, so the contents survive only through the syncs
  // ReplaceFileAtomically makes itself.
  memory_.SimulateCrash();
  EXPECT_EQ(Get("dict"), fresh);
  // A file that is new to its folder survives a crash as well.
  ASSERT_TRUE(ReplaceFileAtomically(P("new"), fresh.data(), fresh.size()));
  memory_.SimulateCrash();
  EXPECT_EQ(Get("new"), fresh);
}

TEST_F(FaultyEnvironmentTest, ReplacingKeepsTheModeOfTheOldFile) {
  Put("conf", "a");
  SetMode("conf", 0600);
  ASSERT_TRUE(ReplaceFileAtomically(P("conf"), "b", 1));
  EXPECT_EQ(Mode("conf"), 0600u);
  EXPECT_EQ(Get("conf"), "b");
  // A commit without replace leaves an existing file alone.
  CAtomicFileWriter writer(P("conf"));
  ASSERT_TRUE(writer.Open());
  ASSERT_TRUE(writer.Write("c", 1));
  EXPECT_FALSE(writer.Commit(false));
  // The refused commit gives EEXIST and leaves "b" in place, though "c" had been written.
  EXPECT_EQ(writer.Error(), EEXIST);
  EXPECT_EQ(Get("conf"), "b");
}

TEST_F(FaultyEnvironmentTest, BFileReportsAFailedCloseAndRefusesAClosedStream) {
  CFaultyFileEnvironment faulty(memory_);
  CScopedFileEnvironment scope(faulty);
  BFile file(W(P("out")), L"wb");
  ASSERT_TRUE(file.IsValid());
  // stdio holds the bytes until the close, whose write then fails.
  EXPECT_EQ(file.Write("abc", 1, 3), 3);
  faulty.FailWrite(1);
  EXPECT_FALSE(file.Close());
  // The failed close has already let go of the stream, so a second one finds nothing to do and
  // succeeds.
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(file.Seek(0, SEEK_SET), -1);
  EXPECT_EQ(file.Tell(), -1);
  EXPECT_EQ(file.Fileno(), -1);
  EXPECT_EQ(errno, EBADF);

  // FromBuffer and CopyFile replace atomically: a failed write keeps the
  // old destination.
  faulty.Reset();
  Put("dst", "old");
  Put("src", "source bytes");
  // Armed after both Put calls, so that the write it counts is the one made by FromBuffer.
  faulty.FailWrite(1);
  EXPECT_FALSE(BFile::FromBuffer(W(P("dst")), reinterpret_cast<const unsigned char*>("new"), 3, false));
  EXPECT_EQ(Get("dst"), "old");
  unsigned err = 0;
  faulty.FailWrite(1);
  EXPECT_FALSE(BFile::CopyFile(W(P("src")), W(P("dst")), false, &err));
  // A failed write has a code of its own, while the failed rename below comes back as the plain
  // error number.
  EXPECT_EQ(err, kCopyErrWriteFault);
  EXPECT_EQ(Get("dst"), "old");
  faulty.FailRename(1, EACCES);
  EXPECT_FALSE(BFile::CopyFile(W(P("src")), W(P("dst")), false, &err));
  EXPECT_EQ(err, static_cast<unsigned>(EACCES));
  EXPECT_EQ(Get("dst"), "old");
  std::vector<std::string> names;
  memory_.ListFolder(root_, names);
  std::sort(names.begin(), names.end());
  // "out" stays because opening it created it; no temporary file of the three failed replacements
  // is left.
  EXPECT_EQ(names, (std::vector<std::string>{"dst", "out", "src"}));
}

}  // namespace
