/*
 * Provides a per-user scratch folder with uniquely named files, and a reader/writer lock on a file
 * in a shared folder that works between processes and between threads. The storage singleton picks
 * its folder when first fetched and keeps a lock file open there. A lock request first takes a
 * place among this process's threads, then tries the file lock, and is finally recorded in m_held
 * under a number. Unlock looks that number up, raises the counter in the file if an exclusive
 * release still has to, and gives back both the place and the file lock.
 */
#include "engine/foundation/files/temporary_storage.h"

#include "platform/files/file_environment.h"

#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/threads/random_numbers.h"
#include "engine/foundation/threads/timers.h"

#include <cerrno>
#include <chrono>
#include <cwchar>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxPath = 260;

// A scratch folder that only this user can use: made with 0700, or an
// existing real folder (not a link) owned by this user, whose mode is then
// narrowed to 0700.
bool MakePrivateFolder(const WString& folder) {
  std::string narrow;
  if (!NarrowFilePath(folder, narrow)) {
    return false;
  }
  // With a trailing slash, path lookup follows a link to its target, so "linked/" would be
  // examined as the folder behind it and the link would go unnoticed. The size test keeps "/"
  // itself whole.
  while (narrow.size() > 1 && narrow.back() == '/') {
    narrow.pop_back();
  }
  IFileEnvironment& env = FileEnvironment();
  const int error = env.MakeFolder(narrow, 0700);
  if (error != 0 && error != EEXIST) {
    return false;
  }
  SFileInfo info;
  if (env.Stat(narrow, info, false) != 0 || !info.isFolder || info.isLink || info.owner != geteuid()) {
    return false;
  }
  // Mode 0750 leaves 050 after the mask and has to be narrowed; 0700 leaves 0 and needs no call. A
  // folder that cannot be narrowed is refused.
  return (info.mode & 077) == 0 || env.SetMode(narrow, 0700) == 0;
}

WString ScratchFolderIn(WString base) {
  AddFolderSeparator(base);
  WString name;
  name.Format(L"BuilderTemp-%u/", static_cast<unsigned>(geteuid()));
  return base + name;
}

}  // namespace

WString TemporaryStorage::s_wstrTemporaryFolder;

void TemporaryStorage::SetTemporaryFolder(const WString& folder) {
  s_wstrTemporaryFolder = folder;
}

TemporaryStorage* TemporaryStorage::Get() {
  // Built by the first call and destroyed at normal exit, which is when the lock file is removed;
  // _exit skips that.
  static TemporaryStorage s_Instance;
  return &s_Instance;
}

TemporaryStorage::TemporaryStorage() {
  m_ready = InitTemporaryFolder();
}

TemporaryStorage::~TemporaryStorage() {
  if (m_lockStream != nullptr) {
    fclose(m_lockStream);
    UnicodeServices::DeleteFileByPath(m_lockFilePath);
  }
}

bool TemporaryStorage::InitTemporaryFolder() {
  WString candidates[3];
  int count = 0;
  if (!s_wstrTemporaryFolder.empty()) {
    candidates[count++] = ScratchFolderIn(s_wstrTemporaryFolder);
  }
  WString system;
  UnicodeServices::GetTemporaryFilesPath(system);
  candidates[count++] = ScratchFolderIn(system);
  WString current;
  UnicodeServices::GetCurrentDirectory(current);
  candidates[count++] = ScratchFolderIn(current);
  // The order is the configured folder, the system one, then the current directory, and the first
  // that yields a lock file wins. When none does, m_temporaryFolder still names the last one
  // tried, so success has to be read from the result.
  for (int i = 0; i < count; ++i) {
    m_temporaryFolder = candidates[i];
    if (FILE* lock = GetFolderLockFile(m_temporaryFolder, m_lockFilePath)) {
      m_lockStream = lock;
      return true;
    }
  }
  return false;
}

FILE* TemporaryStorage::GetFolderLockFile(const WString& folder, WString& path) {
  if (!MakePrivateFolder(folder)) {
    return nullptr;
  }
  return CreateTempFile(folder, "FolderLock_", L"", ".tmp", path);
}

bool TemporaryStorage::ScratchName(const WString& folder, const char* name, const wchar_t* infix,
                                   const char* extension, uint32_t number, WString& path) {
  // An empty or null infix keeps both underscores: name "FolderLock_", number 0x1A2B and extension
  // ".tmp" give "FolderLock___001A2B.tmp".
  path.Format(L"%ls%s_%ls_%0*X%s", folder.c_str(), name, infix != nullptr ? infix : L"", 6,
              static_cast<unsigned>(number), extension);
  std::string narrow;
  if (path.size() > static_cast<size_t>(kMaxPath) || !NarrowFilePath(path, narrow)) {
    // Every number gives a name this long and this unconvertible.
    errno = ENAMETOOLONG;
    return false;
  }
  return true;
}

FILE* TemporaryStorage::CreateTempFile(const WString& folder, const char* name, const wchar_t* infix,
                                       const char* extension, WString& path) {
  WString candidate;
  FILE* stream = CreateUnderFreshName(kCreateAttempts, [&](uint32_t number) -> FILE* {
    std::string narrow;
    if (!ScratchName(folder, name, infix, extension, number, candidate) || !NarrowFilePath(candidate, narrow)) {
      return nullptr;
    }
    return FileEnvironment().OpenStream(narrow, "wxb", 0600);
  });
  // The candidate still holds the last name tried, which is the one the stream was opened under.
  // On failure the caller's path is left as it was.
  if (stream != nullptr) {
    path = candidate;
  }
  return stream;
}

bool TemporaryStorage::GetTempFilePath(const char* name, const wchar_t* infix, const char* extension,
                                       WString& path) const {
  FILE* stream = CreateTempFile(m_temporaryFolder, name, infix, extension, path);
  if (stream == nullptr) {
    return false;
  }
  // The empty file stays on disk, which keeps its name taken until the caller opens it.
  fclose(stream);
  return true;
}

bool TemporaryStorage::IsTempFilePath(const WString& path) const {
  // The folder's own path does not count as a file in it. The separator at the end of the folder
  // keeps a sibling such as "BuilderTemp-10001/" from matching "BuilderTemp-1000/".
  return path.size() > m_temporaryFolder.size() && path.compare(0, m_temporaryFolder.size(), m_temporaryFolder) == 0;
}

CSharedFolderFileLock::CSharedFolderFileLock(const WString& folder, const wchar_t* name, unsigned baseDelayMs)
    : m_path(folder + WString(name)), m_baseDelay(baseDelayMs) {
  m_pathOk = NarrowFilePath(m_path, m_narrowPath) && !m_narrowPath.empty();
}

CSharedFolderFileLock::FileLockResult CSharedFolderFileLock::TryToLock(FileAccessType access, int& descriptor) {
  descriptor = -1;
  if (!m_pathOk || (access != shared && access != exclusive)) {
    return failed;
  }
  // An exclusive holder writes the counter and so needs "r+b", while a reader gets by with read
  // permission. Neither mode creates the file, which is how a missing one shows up as fileMissing.
  std::unique_ptr<IFile> file = FileEnvironment().Open(m_narrowPath, access == shared ? "rb" : "r+b", 0);
  if (!file) {
    return errno == ENOENT ? fileMissing : errno == EACCES ? busy : failed;
  }
  if (const int error = file->Lock(access == shared ? EFileLock::shared : EFileLock::exclusive); error != 0) {
    return error == EWOULDBLOCK ? busy : error == EBADF ? fileMissing : failed;
  }
  unsigned char bytes[4];
  // The counter is read only once the file lock is held, so no exclusive holder can be changing
  // it. A file shorter than four bytes fails, after the lock is let go.
  if (file->ReadAt(0, bytes, 4) != 4) {
    file->Unlock();
    return failed;
  }
  const uint32_t counter = FourBytesLEToUInt32(bytes);
  std::lock_guard<std::mutex> guard(m_mutex);
  descriptor = m_nextHandle++;
  m_held[descriptor].file = std::move(file);
  // A new object starts from 0, so a file holding 3 gives lockedCounterChanged at first and
  // lockedSameCounter next time, unless another holder has raised it in between.
  if (counter == m_lastCounter) {
    return lockedSameCounter;
  }
  m_lastCounter = counter;
  return lockedCounterChanged;
}

bool CSharedFolderFileLock::EnterThreads(std::unique_lock<std::mutex>& guard, FileAccessType access,
                                         int& descriptor, FileLockResult& result) {
  const std::thread::id me = std::this_thread::get_id();
  if (m_writing && m_writer == me) {
    // The exclusive holder already has everything; its file lock would
    // only exclude this one.
    descriptor = m_nextHandle++;
    SHeldLock& held = m_held[descriptor];
    held.access = access;
    held.thread = me;
    // Nested locks do not replace m_writerDescriptor, so this refers to the outermost lock and
    // RaiseCounter needs just one step to reach it.
    held.outer = m_writerDescriptor;
    result = lockedSameCounter;
    return false;
  }
  const auto reading = m_readers.find(me);
  const bool holdsShared = reading != m_readers.end() && reading->second > 0;
  if (access == exclusive && holdsShared) {
    // It would wait for its own shared lock.
    result = failed;
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kThreadsWaitSeconds);
  if (access == shared) {
    // A thread that reads already goes on, or it would wait for a writer
    // that waits for it.
    if (!holdsShared &&
        !m_threadsChanged.wait_until(guard, deadline, [this] { return !m_writing && m_writersWaiting == 0; })) {
      result = timedOut;
      return false;
    }
    ++m_readers[me];
    ++m_readerCount;
    return true;
  }
  // Counted while it waits so that new readers hold back; otherwise overlapping readers could keep
  // m_readerCount above zero indefinitely.
  ++m_writersWaiting;
  const bool free = m_threadsChanged.wait_until(guard, deadline, [this] { return !m_writing && m_readerCount == 0; });
  --m_writersWaiting;
  if (!free) {
    // Readers may have been held back by this waiting writer alone and must look again now that it
    // has given up.
    m_threadsChanged.notify_all();
    result = timedOut;
    return false;
  }
  m_writing = true;
  m_writer = me;
  // The number exists only after the file lock is taken; Lock then fills it in.
  m_writerDescriptor = -1;
  return true;
}

// The caller holds m_mutex. The thread is a parameter because the lock may be released on another
// thread than the one that took it, and it is the taker's count that must drop.
void CSharedFolderFileLock::LeaveThreads(FileAccessType access, std::thread::id thread) {
  if (access == exclusive) {
    m_writing = false;
    m_writer = std::thread::id();
    m_writerDescriptor = -1;
  } else {
    auto reading = m_readers.find(thread);
    if (reading != m_readers.end() && --reading->second <= 0) {
      m_readers.erase(reading);
    }
    --m_readerCount;
  }
  m_threadsChanged.notify_all();
}

CSharedFolderFileLock::FileLockResult CSharedFolderFileLock::Lock(FileAccessType access, int& descriptor) {
  descriptor = -1;
  if (access != shared && access != exclusive) {
    return failed;
  }
  {
    // This scope ends before TryToLock, which takes the same non-recursive mutex. The place won in
    // EnterThreads stays reserved through m_writing or the reader counts.
    std::unique_lock<std::mutex> guard(m_mutex);
    FileLockResult final = failed;
    if (!EnterThreads(guard, access, descriptor, final)) {
      return final;
    }
  }
  FileLockResult result = TryToLock(access, descriptor);
  // A base delay of 5 ms gives bounds of 5, 10, 20, 40 and 80 ms for the five retries. The 64-bit
  // type keeps the product with r from overflowing.
  uint64_t bound = m_baseDelay;
  for (int retry = 0; result == busy && retry < 5; ++retry) {
    CRandomNumbersDistributor::Get();
    const uint64_t r = static_cast<uint64_t>(CRandomNumbersDistributor::GetRandomNumber());
    SleepMS(static_cast<uint32_t>(bound * r / 2147483647u));
    result = TryToLock(access, descriptor);
    bound *= 2;
  }
  std::lock_guard<std::mutex> guard(m_mutex);
  if (!LockSucceeded(result)) {
    // Without giving the place back, this process's other threads would wait for a holder that
    // does not exist.
    LeaveThreads(access, std::this_thread::get_id());
    return result == busy ? timedOut : result;
  }
  SHeldLock& held = m_held[descriptor];
  held.access = access;
  held.thread = std::this_thread::get_id();
  held.queued = true;
  if (access == exclusive) {
    m_writerDescriptor = descriptor;
  }
  return result;
}

bool CSharedFolderFileLock::WriteRaisedCounter(IFile& file) {
  unsigned char bytes[4];
  // Under the exclusive file lock m_lastCounter equals the value in the file, because TryToLock
  // stored it there. The sum is unsigned, so 0xFFFFFFFF is followed by 0, which still reads as a
  // change.
  UInt32ToFourBytesLE(m_lastCounter + 1, bytes);
  if (file.WriteAt(0, bytes, 4) != 4) {
    // The counter stays as the file has it; others will not see a change.
    return false;
  }
  ++m_lastCounter;
  return true;
}

bool CSharedFolderFileLock::RaiseCounter(int descriptor) {
  std::lock_guard<std::mutex> guard(m_mutex);
  auto held = m_held.find(descriptor);
  // A nested lock has no file of its own, so the raise is made and remembered on the outer one.
  // Raising through both adds 1, not 2.
  if (held != m_held.end() && held->second.outer >= 0) {
    held = m_held.find(held->second.outer);
  }
  if (held == m_held.end() || held->second.access != exclusive || !held->second.file) {
    return false;
  }
  if (held->second.raised) {
    return true;
  }
  held->second.raised = WriteRaisedCounter(*held->second.file);
  return held->second.raised;
}

void CSharedFolderFileLock::Unlock(FileAccessType access, int descriptor) {
  // Declared outside the block so that the file is unlocked and closed after the mutex is
  // released.
  std::unique_ptr<IFile> file;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    auto held = m_held.find(descriptor);
    if (held == m_held.end()) {
      return;
    }
    file = std::move(held->second.file);
    const bool raised = held->second.raised;
    const FileAccessType taken = held->second.access;
    const std::thread::id thread = held->second.thread;
    const bool nested = held->second.outer >= 0;
    const bool queued = held->second.queued;
    m_held.erase(held);
    if (nested || !file) {
      // The outer lock goes on standing for this one.
      return;
    }
    // Here the caller's access counts, not the kind taken: passing shared for an exclusive lock
    // releases it with the counter unchanged. The write comes before the file lock is let go, so
    // the next holder reads the new value.
    if (access == exclusive && !raised) {
      WriteRaisedCounter(*file);
    }
    // A lock from a direct TryToLock never entered the thread queue, and lowering the counts for
    // it would take away another holder's place.
    if (queued) {
      LeaveThreads(taken, thread);
    }
  }
  file->Unlock();
  file->Close();
}

uint32_t CSharedFolderFileLock::GetLastCounter() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_lastCounter;
}

CSharedFolderFileLock::FileLockResult CSharedFolderFileLock::InitFileLock(int& descriptor, FileAccessType& access) {
  descriptor = -1;
  access = exclusive;
  FileLockResult result = Lock(exclusive, descriptor);
  if (result == fileMissing) {
    // The file appears whole or not at all: it is written under a scratch
    // name and linked into place, which fails when another process was
    // first. Either way the lock is then taken like any other. Every user
    // of the folder's group must be able to lock it, so it gets the
    // folder's group and group read and write permission.
    IFileEnvironment& env = FileEnvironment();
    std::string scratch;
    // The scratch name extends the lock file's own path, so both lie in one folder and the hard
    // link below stays within one file system.
    std::unique_ptr<IFile> file = env.CreateUniqueFile(m_narrowPath + ".", scratch, 0660);
    if (!file) {
      return failed;
    }
    // Without a slash, rfind gives npos, and npos + 1 wraps to 0, so the folder comes out empty
    // and "." is examined instead.
    std::string folder = m_narrowPath.substr(0, m_narrowPath.rfind('/') + 1);
    SFileInfo folderInfo;
    if (file->Descriptor() >= 0 && env.Stat(folder.empty() ? "." : folder, folderInfo) == 0) {
      struct stat own {};
      // Only a group this user belongs to can be given; otherwise the
      // file keeps the user's group.
      if (fstat(file->Descriptor(), &own) == 0 && own.st_gid != folderInfo.group) {
        (void)fchown(file->Descriptor(), static_cast<uid_t>(-1), static_cast<gid_t>(folderInfo.group));
      }
    }
    // Set explicitly because a umask of 022 would cut 0660 down to 0640 and leave the group unable
    // to open the file for writing.
    file->SetMode(0660);
    unsigned char bytes[4];
    UInt32ToFourBytesLE(GetLastCounter(), bytes);
    // Close is checked as well, since a write error may surface only there, and the file must be
    // complete before it gets its final name.
    const bool written = file->Write(bytes, 4) == 4 && file->Close() == 0;
    file.reset();
    int linkError = 0;
    const bool placed = written && ((linkError = env.Link(scratch, m_narrowPath)) == 0 || linkError == EEXIST);
    // After a successful link the file has two names, so removing this one leaves the lock file in
    // place; after a failure it clears the leftover.
    env.Remove(scratch);
    if (!placed) {
      return failed;
    }
    result = Lock(exclusive, descriptor);
  }
  // Readers elsewhere can keep the exclusive lock out of reach yet still admit another reader. The
  // caller needs access to know which kind it holds and must release.
  if (result == timedOut) {
    access = shared;
    result = Lock(shared, descriptor);
  }
  return result;
}

bool CSharedFolderFileLock::LockSucceeded(FileLockResult result) {
  return result == lockedSameCounter || result == lockedCounterChanged || result == locked;
}
