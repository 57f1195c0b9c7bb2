#include "engine/foundation/files/temporary_storage.h"

#include "engine/foundation/files/file_environment.h"

#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/threads/random_numbers.h"
#include "engine/foundation/threads/timers.h"

#include <cerrno>
#include <cwchar>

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

bool TemporaryStorage::ScratchName(const WString& folder, const char* name, const wchar_t* infix,
                                   const char* extension, uint32_t number, WString& path) {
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
  std::unique_ptr<IFile> file = FileEnvironment().Open(m_narrowPath, access == shared ? "rb" : "r+b", 0);
  if (!file) {
    return errno == ENOENT ? fileMissing : errno == EACCES ? busy : failed;
  }
  if (const int error = file->Lock(access == shared ? EFileLock::shared : EFileLock::exclusive); error != 0) {
    return error == EWOULDBLOCK ? busy : error == EBADF ? fileMissing : failed;
  }
  unsigned char bytes[4];
  if (file->ReadAt(0, bytes, 4) != 4) {
    file->Unlock();
    return failed;
  }
  descriptor = m_nextHandle++;
  m_held[descriptor] = std::move(file);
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
  auto held = m_held.find(descriptor);
  if (held == m_held.end()) {
    return;
  }
  std::unique_ptr<IFile> file = std::move(held->second);
  m_held.erase(held);
  if (access == exclusive) {
    ++m_lastCounter;
    unsigned char bytes[4];
    UInt32ToFourBytesLE(m_lastCounter, bytes);
    if (file->WriteAt(0, bytes, 4) != 4) {
      // The counter stays as the file has it; others will not see a change.
      --m_lastCounter;
    }
  }
  file->Unlock();
  file->Close();
}

CSharedFolderFileLock::FileLockResult CSharedFolderFileLock::InitFileLock(int& descriptor, FileAccessType& access) {
  descriptor = -1;
  access = exclusive;
  FileLockResult result = Lock(exclusive, descriptor);
  if (result == fileMissing) {
    // The file appears whole or not at all: it is written under a scratch
    // name and linked into place, which fails when another process was
    // first. Either way the lock is then taken like any other.
    IFileEnvironment& env = FileEnvironment();
    std::string scratch;
    std::unique_ptr<IFile> file = env.CreateUniqueFile(m_narrowPath + ".", scratch);
    if (!file) {
      return failed;
    }
    unsigned char bytes[4];
    UInt32ToFourBytesLE(m_lastCounter, bytes);
    const bool written = file->Write(bytes, 4) == 4 && file->Close() == 0;
    file.reset();
    int linkError = 0;
    const bool placed = written && ((linkError = env.Link(scratch, m_narrowPath)) == 0 || linkError == EEXIST);
    env.Remove(scratch);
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
