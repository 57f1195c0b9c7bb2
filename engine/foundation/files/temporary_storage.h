#pragma once
// The process's scratch folder and the lock between processes that share a
// folder of glossaries.
//
// TemporaryStorage keeps one scratch folder per user, "BuilderTemp-<uid>",
// inside the configured or the system temporary folder (made with mode 0700
// and used only when it is a real folder owned by this user), marks it with
// an open lock file while the process runs, and creates uniquely named
// scratch files in it, each created exclusively.

#include "engine/foundation/files/bfile.h"
#include "platform/files/file_environment.h"

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

class TemporaryStorage {
public:
  // Must be called before the first Get to take effect.
  static void SetTemporaryFolder(const WString& folder);
  static TemporaryStorage* Get();

  bool InitTemporaryFolder();
  // Creates the folder (one level, owned by this user, mode 0700) and its
  // lock file; null when either fails.
  static FILE* GetFolderLockFile(const WString& folder, WString& path);
  // folder + name + "_" + infix + "_" + random hex (6 digits or more) +
  // extension, created exclusively (never an existing file); null after
  // 100 attempts or when the path would pass 260 characters.
  static FILE* CreateTempFile(const WString& folder, const char* name, const wchar_t* infix, const char* extension,
                              WString& path);
  // A new empty scratch file in the folder, closed again; the caller opens
  // and deletes it.
  bool GetTempFilePath(const char* name, const wchar_t* infix, const char* extension, WString& path) const;
  // A scratch file of another kind under a name of the form above in the
  // folder: create(path) creates it exclusively, giving null when it
  // cannot (errno EEXIST for a name in use, which is then drawn again).
  template <class Create>
  auto CreateScratchFile(const char* name, const wchar_t* infix, const char* extension, Create&& create) const {
    return CreateUnderFreshName(kCreateAttempts, [&](uint32_t number) -> decltype(create(WString())) {
      WString path;
      if (!ScratchName(m_temporaryFolder, name, infix, extension, number, path)) {
        return {};
      }
      return create(path);
    });
  }
  // The name of the form above for one number; false (errno set) when the
  // path would pass 260 characters or is no valid file name.
  static bool ScratchName(const WString& folder, const char* name, const wchar_t* infix, const char* extension,
                          uint32_t number, WString& path);
  const WString& GetTemporaryFolder() const { return m_temporaryFolder; }
  bool IsTempFilePath(const WString& path) const;
  bool IsReady() const { return m_ready; }

  ~TemporaryStorage();
  TemporaryStorage(const TemporaryStorage&) = delete;
  TemporaryStorage& operator=(const TemporaryStorage&) = delete;

  static WString s_wstrTemporaryFolder;

private:
  static constexpr int kCreateAttempts = 100;
  TemporaryStorage();

  FILE* m_lockStream = nullptr;
  WString m_temporaryFolder;
  bool m_ready = false;
  WString m_lockFilePath;
};

// A lock file in a shared folder, locked with flock (shared for readers,
// exclusive for a writer), holding a 32-bit little-endian change counter
// that every exclusive holder raises once: when it unlocks, or earlier with
// RaiseCounter. The lock file is made readable and writable by the
// folder's group, so every user of the shared folder can take it.
//
// One object may be used by several threads at once; each lock taken has
// a descriptor of its own. The object stands for its process: since the
// file locks of one process's threads would exclude each other like those
// of other processes, its threads first queue among themselves (a writer
// waits for the readers that hold the lock, and readers that come after a
// waiting writer wait for it), so a writer is not turned away by its own
// process's readers. A thread that holds the exclusive lock may lock again
// at once, and one that holds a shared lock may take another shared one;
// a thread that asks for the exclusive lock while it holds a shared one
// is refused at once, since it would wait for itself.
class CSharedFolderFileLock {
public:
  enum FileAccessType : int32_t {
    shared = 0,
    exclusive = 1,
  };
  enum FileLockResult : int32_t {
    busy = 0,
    timedOut = 1,
    fileMissing = 2,
    failed = 3,
    lockedSameCounter = 4,
    lockedCounterChanged = 5,
    locked = 6,
  };

  CSharedFolderFileLock(const WString& folder, const wchar_t* name, unsigned baseDelayMs);
  virtual ~CSharedFolderFileLock() = default;

  // descriptor: a number that stands for the held lock until Unlock. One
  // attempt at the file's lock, without queueing among this process's
  // threads.
  FileLockResult TryToLock(FileAccessType access, int& descriptor);
  // Queues among this process's threads (at most kThreadsWaitSeconds),
  // then retries a file lock that other processes keep busy up to five
  // times after random waits below the base delay, doubling the bound
  // each time.
  FileLockResult Lock(FileAccessType access, int& descriptor);
  // Exclusive: raises the counter unless RaiseCounter already did for
  // this lock. Shared: only releases (also an exclusive lock whose counter
  // is to stay as it is).
  void Unlock(FileAccessType access, int descriptor);
  // Raises the counter of a held exclusive lock now, so that other
  // processes see a change even when this one dies before it unlocks;
  // once per lock. False when the lock is not held or the write fails.
  bool RaiseCounter(int descriptor);
  // The first lock of a process: exclusive when it can be had, shared when
  // the exclusive lock stays busy; a missing lock file is created (holding
  // the last counter), and the process that creates it holds its lock.
  FileLockResult InitFileLock(int& descriptor, FileAccessType& access);
  static bool LockSucceeded(FileLockResult result);

  uint32_t GetLastCounter() const;
  const WString& GetLockFilePath() const { return m_path; }

private:
  WString m_path;
  std::string m_narrowPath;
  // False when the path has no UTF-8 form: every lock then fails.
  bool m_pathOk = false;
  // A bound on waiting for this process's other holders, which only a
  // holder that never lets go reaches.
  static constexpr int kThreadsWaitSeconds = 30;
  struct SHeldLock {
    // None for a lock taken again by the thread that holds the exclusive
    // one: that lock then stands for it.
    std::unique_ptr<IFile> file;
    bool raised = false;
    FileAccessType access = shared;
    std::thread::id thread;
    int outer = -1;
    // Taken through Lock, so its place among the threads is given back.
    bool queued = false;
  };
  // Under m_mutex: takes this process's place for access, waiting for its
  // other threads. True when the file's lock is to be taken next; false
  // when result is final: a lock taken again by the exclusive holder
  // (descriptor set), or a refusal.
  bool EnterThreads(std::unique_lock<std::mutex>& guard, FileAccessType access, int& descriptor,
                    FileLockResult& result);
  void LeaveThreads(FileAccessType access, std::thread::id thread);
  // Writes the last counter + 1 into the file; the caller holds m_mutex.
  bool WriteRaisedCounter(IFile& file);

  uint32_t m_baseDelay;
  // Guards the counter and the held locks.
  mutable std::mutex m_mutex;
  uint32_t m_lastCounter = 0;
  std::map<int, SHeldLock> m_held;
  int m_nextHandle = 0;
  // This process's holders and waiting writers, by thread.
  std::condition_variable m_threadsChanged;
  std::map<std::thread::id, int> m_readers;
  int m_readerCount = 0;
  int m_writersWaiting = 0;
  bool m_writing = false;
  std::thread::id m_writer;
  int m_writerDescriptor = -1;
};
