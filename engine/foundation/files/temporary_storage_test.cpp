#include "engine/foundation/files/temporary_storage.h"

#include "engine/foundation/files/temporary_file.h"
#include "engine/foundation/files/testing/scratch_folder_fixture.h"
#include "platform/files/testing/file_environment_doubles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string Narrow(const WString& text) {
  std::string out;
  NarrowFilePath(text, out);
  return out;
}

std::string UserFolderName() {
  return "BuilderTemp-" + std::to_string(geteuid());
}

// Runs body in a child process; its exit status.
template <class Body>
int InChild(Body body) {
  const pid_t child = fork();
  if (child == 0) {
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

using TemporaryStorageTest = ScratchFolderTest;

// Runs before any test of this process builds the singleton, which a
// forked child would inherit.
TEST_F(TemporaryStorageTest, DefaultFolderAndItsLockFileGoAwayAtExit) {
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  const int status = InChild([&] {
    close(channel[0]);
    setenv("TEMP", root_.c_str(), 1);
    TemporaryStorage::SetTemporaryFolder(WString());
    const TemporaryStorage* storage = TemporaryStorage::Get();
    WString path;
    if (!storage->IsReady() || !storage->GetTempFilePath("LkpBdr", L"x", ".tmp", path)) {
      return 1;
    }
    const std::string folder = Narrow(storage->GetTemporaryFolder());
    if (write(channel[1], folder.data(), folder.size()) != static_cast<ssize_t>(folder.size())) {
      return 2;
    }
    close(channel[1]);
    exit(0);  // a normal exit runs the destructors of statics
  });
  close(channel[1]);
  char buffer[512] = {};
  const ssize_t n = read(channel[0], buffer, sizeof buffer - 1);
  close(channel[0]);
  ASSERT_EQ(status, 0);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer), root_ + UserFolderName() + "/");
  BFileFind find;
  int locks = 0;
  for (bool more = find.FindFile(L"*.tmp", W(buffer).c_str()); more; more = find.FindNextFile()) {
    locks += find.GetFileName().find(L"FolderLock_") == 0 ? 1 : 0;
  }
  EXPECT_EQ(locks, 0);
}

// In a child process, so that the process-wide storage is built afresh for
// this test's folder however often and in whatever order the tests run. The
// child's status names the first check that failed.
TEST_F(TemporaryStorageTest, ScratchFilesLiveInAPrivateLockedFolder) {
  const int status = InChild([&] {
    TemporaryStorage::SetTemporaryFolder(W(root_));
    const TemporaryStorage* storage = TemporaryStorage::Get();
    if (!storage->IsReady()) {
      return 1;
    }
    const std::string folder = root_ + UserFolderName() + "/";
    if (storage->GetTemporaryFolder() != W(folder)) {
      return 2;
    }
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || (info.st_mode & 0777) != 0700u) {
      return 3;
    }
    BFileFind find;
    int locks = 0;
    for (bool more = find.FindFile(L"*.tmp", W(folder).c_str()); more; more = find.FindNextFile()) {
      if (!std::regex_match(Narrow(find.GetFileName()), std::regex("FolderLock___[0-9A-F]{6,}\\.tmp"))) {
        return 4;
      }
      ++locks;
    }
    if (locks != 1) {
      return 5;
    }
    WString path;
    if (!storage->GetTempFilePath("Offsets", L"words", ".tmp", path) ||
        !std::regex_match(Narrow(path), std::regex(folder + "Offsets_words_[0-9A-F]{6,}\\.tmp"))) {
      return 6;
    }
    if (BFile::GetFileSize(path) != 0u || !BFile::Access(path, 0) || !storage->IsTempFilePath(path) ||
        storage->IsTempFilePath(storage->GetTemporaryFolder())) {
      return 7;
    }
    BFile::DeleteFile(path);
    return 0;
  });
  EXPECT_EQ(status, 0);
}

// A taken name is drawn again, up to the attempts allowed; any other
// failure ends the search at once.
TEST(FreshScratchNames, TakenNamesAreDrawnAgainOtherFailuresStop) {
  struct SCase {
    int failures;  // calls that fail before one succeeds
    int error;
    int attempts;
    int expectedCalls;
    bool made;
  };
  const SCase cases[] = {
      {0, 0, 100, 1, true},           {3, EEXIST, 100, 4, true},  {1000, EEXIST, 100, 100, false},
      {1000, EACCES, 100, 1, false},  {1000, EEXIST, 10, 10, false},
  };
  for (const SCase& c : cases) {
    int calls = 0;
    std::vector<uint32_t> numbers;
    std::unique_ptr<int> made = CreateUnderFreshName(c.attempts, [&](uint32_t number) {
      numbers.push_back(number);
      if (calls++ < c.failures) {
        errno = c.error;
        return std::unique_ptr<int>();
      }
      return std::make_unique<int>(1);
    });
    EXPECT_EQ(calls, c.expectedCalls) << c.failures << " " << c.error;
    EXPECT_EQ(made != nullptr, c.made) << c.failures << " " << c.error;
    for (uint32_t number : numbers) {
      EXPECT_LE(number, 0xFFFFFFu);
    }
  }
}

// Other code may replay the C library's sequence from a seed of its own;
// making scratch files must neither seed it nor draw from it.
TEST_F(TemporaryStorageTest, ScratchFilesLeaveTheCLibraryGeneratorAlone) {
  srand(1234);
  const int first = rand();
  const int second = rand();
  srand(1234);
  EXPECT_EQ(rand(), first);
  WString path;
  FILE* stream = TemporaryStorage::CreateTempFile(W(root_), "Offsets", L"words", ".tmp", path);
  ASSERT_NE(stream, nullptr);
  fclose(stream);
  EXPECT_TRUE(std::regex_match(Narrow(path), std::regex(root_ + "Offsets_words_[0-9A-F]{6}\\.tmp")));
  bool ok = false;
  {
    BTemporaryFile scratch(W(root_), ok);
    EXPECT_TRUE(ok);
  }
  std::string unique;
  EXPECT_NE(FileEnvironment().CreateUniqueFile(P("u."), unique), nullptr);
  EXPECT_EQ(rand(), second);
}

TEST_F(TemporaryStorageTest, RefusesAScratchFolderThatIsALink) {
  ASSERT_EQ(mkdir(P("elsewhere").c_str(), 0777), 0);
  ASSERT_EQ(symlink(P("elsewhere").c_str(), P("linked").c_str()), 0);
  WString path;
  EXPECT_EQ(TemporaryStorage::GetFolderLockFile(W(P("linked/")), path), nullptr);
  FILE* lock = TemporaryStorage::GetFolderLockFile(W(P("private/")), path);
  ASSERT_NE(lock, nullptr);
  fclose(lock);
}

using SharedFolderLockTest = ScratchFolderTest;

TEST_F(SharedFolderLockTest, CounterTellsOfOtherWriters) {
  CSharedFolderFileLock a(W(root_), L"cslock.dat", 1);
  CSharedFolderFileLock b(W(root_), L"cslock.dat", 1);
  int fd = -1;
  EXPECT_EQ(a.TryToLock(CSharedFolderFileLock::exclusive, fd), CSharedFolderFileLock::fileMissing);
  EXPECT_EQ(fd, -1);

  CSharedFolderFileLock::FileAccessType access = CSharedFolderFileLock::shared;
  ASSERT_EQ(a.InitFileLock(fd, access), CSharedFolderFileLock::lockedSameCounter);
  EXPECT_EQ(access, CSharedFolderFileLock::exclusive);
  EXPECT_EQ(Get("cslock.dat"), std::string(4, '\0'));
  struct stat info {};
  stat(P("cslock.dat").c_str(), &info);
  // Every user of the folder's group can lock it, whatever the umask.
  EXPECT_EQ(info.st_mode & 0777, 0660u);
  struct stat folder {};
  stat(root_.c_str(), &folder);
  EXPECT_EQ(info.st_gid, folder.st_gid);

  // The creator holds the lock it created.
  int other = -1;
  EXPECT_EQ(b.Lock(CSharedFolderFileLock::shared, other), CSharedFolderFileLock::timedOut);
  EXPECT_EQ(other, -1);
  a.Unlock(CSharedFolderFileLock::exclusive, fd);
  EXPECT_EQ(Get("cslock.dat"), std::string("\x01\0\0\0", 4));

  EXPECT_EQ(b.Lock(CSharedFolderFileLock::shared, other), CSharedFolderFileLock::lockedCounterChanged);
  b.Unlock(CSharedFolderFileLock::shared, other);
  EXPECT_EQ(b.Lock(CSharedFolderFileLock::shared, other), CSharedFolderFileLock::lockedSameCounter);
  // Two shared holders do not exclude each other.
  EXPECT_EQ(a.TryToLock(CSharedFolderFileLock::shared, fd), CSharedFolderFileLock::lockedSameCounter);
  a.Unlock(CSharedFolderFileLock::shared, fd);
  b.Unlock(CSharedFolderFileLock::shared, other);

  EXPECT_EQ(a.TryToLock(static_cast<CSharedFolderFileLock::FileAccessType>(2), fd), CSharedFolderFileLock::failed);
  const wchar_t bad[] = {L'x', static_cast<wchar_t>(0xDC00), 0};
  CSharedFolderFileLock unnamed(W(root_), bad, 1);
  CSharedFolderFileLock::FileAccessType how = CSharedFolderFileLock::shared;
  EXPECT_EQ(unnamed.InitFileLock(fd, how), CSharedFolderFileLock::failed);
  EXPECT_EQ(fd, -1);
  EXPECT_TRUE(CSharedFolderFileLock::LockSucceeded(CSharedFolderFileLock::locked));
  EXPECT_FALSE(CSharedFolderFileLock::LockSucceeded(CSharedFolderFileLock::timedOut));
}

// A writer raises the counter as soon as it holds the lock, so a writer
// that dies before unlocking still tells the others of its change; the
// unlock does not raise it a second time, and a shared release of an
// exclusive lock leaves it.
TEST_F(SharedFolderLockTest, CounterRaisedOncePerWriteLock) {
  Put("cslock.dat", std::string(4, '\0'));
  CSharedFolderFileLock writer(W(root_), L"cslock.dat", 1);
  CSharedFolderFileLock reader(W(root_), L"cslock.dat", 1);
  int fd = -1;
  ASSERT_EQ(writer.Lock(CSharedFolderFileLock::exclusive, fd), CSharedFolderFileLock::lockedSameCounter);
  EXPECT_TRUE(writer.RaiseCounter(fd));
  EXPECT_EQ(Get("cslock.dat"), std::string("\x01\0\0\0", 4));
  EXPECT_TRUE(writer.RaiseCounter(fd));
  writer.Unlock(CSharedFolderFileLock::exclusive, fd);
  EXPECT_EQ(Get("cslock.dat"), std::string("\x01\0\0\0", 4));
  EXPECT_EQ(writer.GetLastCounter(), 1u);
  EXPECT_FALSE(writer.RaiseCounter(fd));

  ASSERT_EQ(writer.Lock(CSharedFolderFileLock::exclusive, fd), CSharedFolderFileLock::lockedSameCounter);
  writer.Unlock(CSharedFolderFileLock::shared, fd);
  EXPECT_EQ(Get("cslock.dat"), std::string("\x01\0\0\0", 4));
  EXPECT_EQ(reader.Lock(CSharedFolderFileLock::shared, fd), CSharedFolderFileLock::lockedCounterChanged);
  reader.Unlock(CSharedFolderFileLock::shared, fd);
}

// Request threads share one lock object: their locks and releases must
// keep the held-lock table and the counter whole.
TEST_F(SharedFolderLockTest, ThreadsShareOneLockObject) {
  Put("cslock.dat", std::string(4, '\0'));
  CSharedFolderFileLock lock(W(root_), L"cslock.dat", 1);
  std::vector<std::thread> threads;
  std::atomic<int> locked{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        int fd = -1;
        if (CSharedFolderFileLock::LockSucceeded(lock.Lock(CSharedFolderFileLock::shared, fd))) {
          ++locked;
          lock.Unlock(CSharedFolderFileLock::shared, fd);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(locked.load(), 400);
  int fd = -1;
  EXPECT_EQ(lock.TryToLock(CSharedFolderFileLock::exclusive, fd), CSharedFolderFileLock::lockedSameCounter);
  lock.Unlock(CSharedFolderFileLock::exclusive, fd);
}

// The file locks of one process's threads exclude each other, so threads
// queue among themselves first: a writer waits for the reader of its own
// process (rather than retrying until it gives up), a reader waits for the
// writer, and a thread that holds the lock is never made to wait for
// itself. The base delay of 1 ms gives up on a busy file after ~31 ms.
TEST_F(SharedFolderLockTest, ThreadsOfOneProcessQueueRatherThanGiveUp) {
  using enum CSharedFolderFileLock::FileAccessType;
  constexpr auto kHold = std::chrono::milliseconds(150);
  Put("cslock.dat", std::string(4, '\0'));
  CSharedFolderFileLock lock(W(root_), L"cslock.dat", 1);
  CSharedFolderFileLock otherProcess(W(root_), L"cslock.dat", 1);
  // Holds the lock on another thread for kHold once it says so.
  auto holdElsewhere = [&lock, kHold](CSharedFolderFileLock::FileAccessType access, std::atomic<bool>& holding) {
    return std::thread([&lock, access, &holding, kHold] {
      int fd = -1;
      ASSERT_TRUE(CSharedFolderFileLock::LockSucceeded(lock.Lock(access, fd)));
      holding = true;
      std::this_thread::sleep_for(kHold);
      holding = false;
      lock.Unlock(access, fd);
    });
  };
  struct Case {
    const char* what;
    CSharedFolderFileLock::FileAccessType held;
    CSharedFolderFileLock::FileAccessType asked;
  };
  for (const Case& c : {Case{"a writer behind a reader", shared, exclusive},
                        Case{"a reader behind a writer", exclusive, shared},
                        Case{"a writer behind a writer", exclusive, exclusive}}) {
    SCOPED_TRACE(c.what);
    std::atomic<bool> holding{false};
    std::thread holder = holdElsewhere(c.held, holding);
    while (!holding) std::this_thread::yield();
    int fd = -1;
    // The process's own write is no change from elsewhere.
    EXPECT_EQ(lock.Lock(c.asked, fd), CSharedFolderFileLock::lockedSameCounter);
    EXPECT_FALSE(holding);
    lock.Unlock(c.asked, fd);
    holder.join();
  }

  // The exclusive holder locks again at once, either way; the inner lock
  // raises the one counter and its release leaves the outer lock held.
  int outer = -1, inner = -1, again = -1, probe = -1;
  const uint32_t before = lock.GetLastCounter();
  ASSERT_EQ(lock.Lock(exclusive, outer), CSharedFolderFileLock::lockedSameCounter);
  EXPECT_EQ(lock.Lock(shared, inner), CSharedFolderFileLock::lockedSameCounter);
  EXPECT_EQ(lock.Lock(exclusive, again), CSharedFolderFileLock::lockedSameCounter);
  EXPECT_TRUE(lock.RaiseCounter(again));
  EXPECT_TRUE(lock.RaiseCounter(outer));
  EXPECT_EQ(lock.GetLastCounter(), before + 1);
  lock.Unlock(exclusive, again);
  lock.Unlock(shared, inner);
  EXPECT_EQ(otherProcess.TryToLock(shared, probe), CSharedFolderFileLock::busy);
  lock.Unlock(exclusive, outer);
  EXPECT_EQ(lock.GetLastCounter(), before + 1);

  // A reader that asks for the write lock would wait for itself: refused
  // at once. A reader that reads again goes before a waiting writer, which
  // gets the lock once both are released.
  ASSERT_EQ(lock.Lock(shared, outer), CSharedFolderFileLock::lockedSameCounter);
  EXPECT_EQ(lock.Lock(exclusive, again), CSharedFolderFileLock::failed);
  std::atomic<bool> written{false};
  std::thread writer([&] {
    int fd = -1;
    EXPECT_TRUE(CSharedFolderFileLock::LockSucceeded(lock.Lock(exclusive, fd)));
    written = true;
    lock.Unlock(exclusive, fd);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(lock.Lock(shared, inner), CSharedFolderFileLock::lockedSameCounter);
  EXPECT_FALSE(written);
  lock.Unlock(shared, inner);
  lock.Unlock(shared, outer);
  writer.join();
  EXPECT_TRUE(written);
}

TEST_F(SharedFolderLockTest, ShortLockFileFailsAndLeavesNothingOpen) {
  Put("cslock.dat", "ab");
  CSharedFolderFileLock lock(W(root_), L"cslock.dat", 1);
  for (auto access : {CSharedFolderFileLock::shared, CSharedFolderFileLock::exclusive}) {
    int fd = 123;
    EXPECT_EQ(lock.TryToLock(access, fd), CSharedFolderFileLock::failed);
    EXPECT_EQ(fd, -1);
  }
  // Nothing is left locked: an exclusive flock succeeds at once.
  const int probe = open(P("cslock.dat").c_str(), O_RDWR);
  EXPECT_EQ(flock(probe, LOCK_EX | LOCK_NB), 0);
  close(probe);
}

TEST_F(SharedFolderLockTest, ForkedWritersLoseNoUpdate) {
  constexpr int kWriters = 4;
  constexpr int kRounds = 40;
  Put("counter.txt", "0");
  std::vector<pid_t> children;
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  for (int w = 0; w < kWriters; ++w) {
    const pid_t child = fork();
    if (child == 0) {
      close(start[1]);
      char go = 0;
      if (read(start[0], &go, 1) != 0) {
        _exit(3);
      }
      CSharedFolderFileLock lock(W(root_), L"cslock.dat", 5);
      int fd = -1;
      CSharedFolderFileLock::FileAccessType access = CSharedFolderFileLock::shared;
      // Started together, some find the lock busy until the retries run
      // out; none may fail.
      auto result = lock.InitFileLock(fd, access);
      while (result == CSharedFolderFileLock::timedOut) {
        result = lock.InitFileLock(fd, access);
      }
      if (!CSharedFolderFileLock::LockSucceeded(result)) {
        _exit(10 + result);
      }
      lock.Unlock(access, fd);
      for (int round = 0; round < kRounds; ++round) {
        do {
          result = lock.Lock(CSharedFolderFileLock::exclusive, fd);
        } while (result == CSharedFolderFileLock::timedOut);
        if (!CSharedFolderFileLock::LockSucceeded(result)) {
          _exit(20 + result);
        }
        int value = 0;
        {
          std::ifstream in(P("counter.txt"));
          in >> value;
        }
        usleep(100);
        {
          std::ofstream out(P("counter.txt"), std::ios::trunc);
          out << value + 1;
        }
        lock.Unlock(CSharedFolderFileLock::exclusive, fd);
      }
      _exit(0);
    }
    children.push_back(child);
  }
  close(start[0]);
  close(start[1]);  // every writer starts now, InitFileLock included
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  EXPECT_EQ(Get("counter.txt"), std::to_string(kWriters * kRounds));
  // Every exclusive unlock raised the change counter.
  const std::string counter = Get("cslock.dat");
  ASSERT_EQ(counter.size(), 4u);
  const unsigned value = static_cast<unsigned char>(counter[0]) | static_cast<unsigned char>(counter[1]) << 8;
  EXPECT_GE(value, static_cast<unsigned>(kWriters * kRounds));
}

using SharedFolderLockFaultTest = MemoryFolderTest;

// A lock file that cannot be written whole is never put in place, and a
// counter that cannot be stored is not counted as raised.
TEST_F(SharedFolderLockFaultTest, FailedWritesLeaveNoPartialLockFile) {
  CFaultyFileEnvironment faulty(memory_);
  CScopedFileEnvironment scope(faulty);
  CSharedFolderFileLock lock(W(root_), L"cslock.dat", 1);
  int fd = -1;
  CSharedFolderFileLock::FileAccessType access = CSharedFolderFileLock::shared;
  for (auto arm : {+[](CFaultyFileEnvironment& f) { f.FailWrite(1); },
                   +[](CFaultyFileEnvironment& f) { f.ShortWrite(1); }}) {
    arm(faulty);
    EXPECT_EQ(lock.InitFileLock(fd, access), CSharedFolderFileLock::failed);
    EXPECT_EQ(fd, -1);
    std::vector<std::string> names;
    memory_.ListFolder(root_, names);
    EXPECT_TRUE(names.empty());
    faulty.Reset();
  }

  ASSERT_EQ(lock.InitFileLock(fd, access), CSharedFolderFileLock::lockedSameCounter);
  faulty.FailWrite(1);
  lock.Unlock(CSharedFolderFileLock::exclusive, fd);
  EXPECT_EQ(lock.GetLastCounter(), 0u);
  EXPECT_EQ(Get("cslock.dat"), std::string(4, '\0'));
  ASSERT_EQ(lock.Lock(CSharedFolderFileLock::exclusive, fd), CSharedFolderFileLock::lockedSameCounter);
  lock.Unlock(CSharedFolderFileLock::exclusive, fd);
  EXPECT_EQ(Get("cslock.dat"), std::string("\x01\0\0\0", 4));
}

}  // namespace
