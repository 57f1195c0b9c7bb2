#include "engine/foundation/files/temporary_storage.h"

#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/threads/random_numbers.h"
#include "engine/foundation/threads/timers.h"

#include <cerrno>
#include <cwchar>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr int kMaxPath = 260;
constexpr int kCreateAttempts = 100;

// A scratch folder that only this user can use: made with 0700, or an
// existing real folder (not a link) owned by this user, whose mode is then
// narrowed to 0700.
bool MakePrivateFolder(const WString& folder) {
  std::string narrow;
  if (!NarrowFilePath(folder, narrow)) {
    return false;
  }
  while (narrow.size() > 1 && narrow.back() == '/') {
    narrow.pop_back();
  }
  if (mkdir(narrow.c_str(), 0700) != 0 && errno != EEXIST) {
    return false;
  }
  struct stat info {};
  if (lstat(narrow.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
    return false;
  }
  return (info.st_mode & 077) == 0 || chmod(narrow.c_str(), 0700) == 0;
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

FILE* TemporaryStorage::CreateTempFile(const WString& folder, const char* name, const wchar_t* infix,
                                       const char* extension, WString& path) {
  CRandomNumbersDistributor::Get();
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    const int number = CRandomNumbersDistributor::GetRandomNumber();
    WString candidate;
    candidate.Format(L"%ls%s_%ls_%0*X%s", folder.c_str(), name, infix != nullptr ? infix : L"", 6,
                     static_cast<unsigned>(number), extension);
    std::string narrow;
    if (candidate.size() > static_cast<size_t>(kMaxPath) || !NarrowFilePath(candidate, narrow)) {
      continue;
    }
    const int descriptor = open(narrow.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) {
      continue;
    }
    FILE* stream = fdopen(descriptor, "wb");
    if (stream == nullptr) {
      close(descriptor);
      unlink(narrow.c_str());
      continue;
    }
    path = candidate;
    return stream;
  }
  return nullptr;
}

bool TemporaryStorage::GetTempFilePath(const char* name, const wchar_t* infix, const char* extension,
                                       WString& path) const {
  FILE* stream = CreateTempFile(m_temporaryFolder, name, infix, extension, path);
  if (stream == nullptr) {
    return false;
  }
  fclose(stream);
  return true;
}

bool TemporaryStorage::IsTempFilePath(const WString& path) const {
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
  const int fd = open(m_narrowPath.c_str(), (access == shared ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) {
    return errno == ENOENT ? fileMissing : errno == EACCES ? busy : failed;
  }
  if (flock(fd, (access == shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    return error == EWOULDBLOCK ? busy : error == EBADF ? fileMissing : failed;
  }
  unsigned char bytes[4];
  if (pread(fd, bytes, 4, 0) != 4) {
    flock(fd, LOCK_UN);
    close(fd);
    return failed;
  }
  descriptor = fd;
  const uint32_t counter = FourBytesLEToUInt32(bytes);
  if (counter == m_lastCounter) {
    return lockedSameCounter;
  }
  m_lastCounter = counter;
  return lockedCounterChanged;
}

CSharedFolderFileLock::FileLockResult CSharedFolderFileLock::Lock(FileAccessType access, int& descriptor) {
  descriptor = -1;
  FileLockResult result = TryToLock(access, descriptor);
  uint64_t bound = m_baseDelay;
  for (int retry = 0; result == busy && retry < 5; ++retry) {
    CRandomNumbersDistributor::Get();
    const uint64_t r = static_cast<uint64_t>(CRandomNumbersDistributor::GetRandomNumber());
    SleepMS(static_cast<uint32_t>(bound * r / 2147483647u));
    result = TryToLock(access, descriptor);
    bound *= 2;
  }
  return result == busy ? timedOut : result;
}

void CSharedFolderFileLock::Unlock(FileAccessType access, int descriptor) {
  if (descriptor == -1) {
    return;
  }
  if (access == exclusive) {
    ++m_lastCounter;
    unsigned char bytes[4];
    UInt32ToFourBytesLE(m_lastCounter, bytes);
    if (pwrite(descriptor, bytes, 4, 0) != 4) {
      // The counter stays as the file has it; others will not see a change.
      --m_lastCounter;
    }
  }
  flock(descriptor, LOCK_UN);
  close(descriptor);
}

CSharedFolderFileLock::FileLockResult CSharedFolderFileLock::InitFileLock(int& descriptor, FileAccessType& access) {
  descriptor = -1;
  access = exclusive;
  FileLockResult result = Lock(exclusive, descriptor);
  if (result == fileMissing) {
    // The file appears whole or not at all: it is written under a scratch
    // name and linked into place, which fails when another process was
    // first. Either way the lock is then taken like any other.
    std::string scratch = m_narrowPath + ".XXXXXX";
    const int fd = mkstemp(scratch.data());
    if (fd < 0) {
      return failed;
    }
    unsigned char bytes[4];
    UInt32ToFourBytesLE(m_lastCounter, bytes);
    const bool written = fchmod(fd, 0600) == 0 && write(fd, bytes, 4) == 4;
    close(fd);
    const bool placed = written && (link(scratch.c_str(), m_narrowPath.c_str()) == 0 || errno == EEXIST);
    unlink(scratch.c_str());
    if (!placed) {
      return failed;
    }
    result = Lock(exclusive, descriptor);
  }
  if (result == timedOut) {
    access = shared;
    result = Lock(shared, descriptor);
  }
  return result;
}

bool CSharedFolderFileLock::LockSucceeded(FileLockResult result) {
  return result == lockedSameCounter || result == lockedCounterChanged || result == locked;
}
