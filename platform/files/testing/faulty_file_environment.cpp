/*
 * Wraps another file environment and makes chosen calls fail, so that tests can drive error paths.
 * Open hands back a wrapper around the inner file, and each write or sync on it first asks the
 * environment for admission. The counters, armed faults and space budget sit behind one mutex and
 * are shared by the files opened through it. The down flag is atomic, because many calls test it
 * without that mutex before they forward. Arm a fault before the calls it should hit, since each
 * nth counts from the moment of arming.
 */
#include "platform/files/testing/file_environment_doubles.h"

#include <cerrno>

namespace {

class CFaultyFile : public IFile {
public:
  CFaultyFile(CFaultyFileEnvironment& env, std::unique_ptr<IFile> inner) : m_env(env), m_inner(std::move(inner)) {}

  int64_t Read(void* buffer, size_t count) override {
    return m_env.IsDown() ? (FailWithErrno(EIO), -1) : m_inner->Read(buffer, count);
  }
  int64_t Write(const void* data, size_t count) override {
    int error = 0;
    const int64_t allowed = m_env.AdmitWrite(count, &error);
    // A refusal needs both parts: 0 with no error is an empty write and goes on to the inner file.
    // Halving a one-byte write gives 0 with ENOSPC, so it fails outright.
    if (allowed <= 0 && error != 0) {
      return FailWithErrno(error), -1;
    }
    const int64_t n = m_inner->Write(data, static_cast<size_t>(allowed));
    // A short write still returns its byte count, and errno tells the caller why the rest is
    // missing: 5 of 10 bytes return 5 with ENOSPC.
    if (n >= 0 && error != 0 && static_cast<size_t>(n) < count) {
      errno = error;
    }
    return n;
  }
  int64_t ReadAt(uint64_t offset, void* buffer, size_t count) override {
    return m_env.IsDown() ? (FailWithErrno(EIO), -1) : m_inner->ReadAt(offset, buffer, count);
  }
  int64_t WriteAt(uint64_t offset, const void* data, size_t count) override {
    int error = 0;
    const int64_t allowed = m_env.AdmitWrite(count, &error);
    if (allowed <= 0 && error != 0) {
      return FailWithErrno(error), -1;
    }
    return m_inner->WriteAt(offset, data, static_cast<size_t>(allowed));
  }
  int Seek(int64_t offset, int whence, int64_t* position) override {
    return m_env.IsDown() ? FailWithErrno(EIO) : m_inner->Seek(offset, whence, position);
  }
  int Truncate(uint64_t size) override { return m_env.IsDown() ? FailWithErrno(EIO) : m_inner->Truncate(size); }
  int Sync() override {
    const int error = m_env.AdmitSync();
    return error != 0 ? FailWithErrno(error) : m_inner->Sync();
  }
  int Stat(SFileInfo& info) override { return m_env.IsDown() ? FailWithErrno(EIO) : m_inner->Stat(info); }
  int SetMode(uint32_t mode) override { return m_env.IsDown() ? FailWithErrno(EIO) : m_inner->SetMode(mode); }
  int Lock(EFileLock kind) override { return m_env.IsDown() ? FailWithErrno(EIO) : m_inner->Lock(kind); }
  // Unlock and Close skip the down check, so handles left over from a crash can still give up
  // their locks and be closed.
  int Unlock() override { return m_inner->Unlock(); }
  int Close() override { return m_inner->Close(); }

private:
  CFaultyFileEnvironment& m_env;
  std::unique_ptr<IFile> m_inner;
};

}  // namespace

void CFaultyFileEnvironment::FailWrite(int nth, int error) {
  std::lock_guard<std::mutex> hold(m_mutex);
  // AdmitWrite increments m_writes before comparing, so nth = 1 means the very next write. With 3
  // writes counted, FailWrite(2) stores 5 and the fifth write fails. The other nth faults are
  // armed the same way.
  m_failWriteAt = m_writes + nth;
  m_failWriteError = error;
}

void CFaultyFileEnvironment::ShortWrite(int nth) {
  std::lock_guard<std::mutex> hold(m_mutex);
  m_shortWriteAt = m_writes + nth;
}

void CFaultyFileEnvironment::NoSpaceAfter(uint64_t bytes) {
  std::lock_guard<std::mutex> hold(m_mutex);
  m_spaceLimited = true;
  m_spaceLeft = bytes;
}

void CFaultyFileEnvironment::FailRename(int nth, int error) {
  std::lock_guard<std::mutex> hold(m_mutex);
  m_failRenameAt = m_renames + nth;
  m_failRenameError = error;
}

void CFaultyFileEnvironment::FailSync(int nth, int error) {
  std::lock_guard<std::mutex> hold(m_mutex);
  m_failSyncAt = m_syncs + nth;
  m_failSyncError = error;
}

void CFaultyFileEnvironment::CrashAtRename(int nth, std::function<void()> crash) {
  std::lock_guard<std::mutex> hold(m_mutex);
  m_crashRenameAt = m_renames + nth;
  m_crash = std::move(crash);
}

void CFaultyFileEnvironment::Restart() {
  std::lock_guard<std::mutex> hold(m_mutex);
  m_down = false;
}

void CFaultyFileEnvironment::Reset() {
  std::lock_guard<std::mutex> hold(m_mutex);
  // The counters keep running, and 0 disarms because a count is at least 1 when compared. Later
  // arming stays right, being relative to the current count.
  m_failWriteAt = m_shortWriteAt = m_failRenameAt = m_failSyncAt = m_crashRenameAt = 0;
  m_spaceLimited = false;
  m_crash = nullptr;
  m_down = false;
}

// Returns how many bytes may be written; 0 with *error set is a refusal. Calls while down are not
// counted, while a write that hits its armed failure is counted but uses no space.
int64_t CFaultyFileEnvironment::AdmitWrite(size_t count, int* error) {
  std::lock_guard<std::mutex> hold(m_mutex);
  *error = 0;
  if (m_down) {
    *error = EIO;
    return 0;
  }
  ++m_writes;
  if (m_writes == m_failWriteAt) {
    *error = m_failWriteError;
    return 0;
  }
  uint64_t allowed = count;
  if (m_writes == m_shortWriteAt && count > 0) {
    allowed = count / 2;
    *error = ENOSPC;
  }
  // Runs after the halving, so the smaller limit wins. After NoSpaceAfter(10), a write of 8 leaves
  // 2, a write of 5 gets 2 with ENOSPC, and the next non-empty write fails.
  if (m_spaceLimited && allowed > m_spaceLeft) {
    allowed = m_spaceLeft;
    *error = ENOSPC;
  }
  if (m_spaceLimited) {
    m_spaceLeft -= allowed;
  }
  return static_cast<int64_t>(allowed);
}

int CFaultyFileEnvironment::AdmitSync() {
  std::lock_guard<std::mutex> hold(m_mutex);
  if (m_down) {
    return EIO;
  }
  // File syncs and folder syncs share this count, so FailSync(2) can hit a SyncFolder that follows
  // one file Sync.
  ++m_syncs;
  return m_syncs == m_failSyncAt ? m_failSyncError : 0;
}

std::unique_ptr<IFile> CFaultyFileEnvironment::Open(const std::string& path, const char* mode, uint32_t permissions) {
  if (m_down) {
    FailWithErrno(EIO);
    return nullptr;
  }
  std::unique_ptr<IFile> inner = m_inner.Open(path, mode, permissions);
  if (!inner) {
    return nullptr;
  }
  return std::make_unique<CFaultyFile>(*this, std::move(inner));
}

int CFaultyFileEnvironment::Rename(const std::string& from, const std::string& to) {
  std::function<void()> crash;
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    if (m_down) {
      return FailWithErrno(EIO);
    }
    ++m_renames;
    if (m_renames == m_failRenameAt) {
      return FailWithErrno(m_failRenameError);
    }
    if (m_renames == m_crashRenameAt) {
      m_down = true;
      crash = m_crash;
    }
  }
  if (crash) {
    // Runs without the mutex, because the callback may call back into this object, and Restart
    // would deadlock. The local copy stays valid even if the callback calls Reset, which clears
    // m_crash.
    crash();
    return FailWithErrno(EIO);
  }
  return m_inner.Rename(from, to);
}

int CFaultyFileEnvironment::MapFile(const std::string& path, std::unique_ptr<IFileMap>& map, bool readAll) {
  // Cleared first, so a failure while down cannot leave an earlier mapping in the caller's
  // pointer.
  map.reset();
  return m_down ? FailWithErrno(EIO) : m_inner.MapFile(path, map, readAll);
}
int CFaultyFileEnvironment::Link(const std::string& from, const std::string& to) {
  return m_down ? FailWithErrno(EIO) : m_inner.Link(from, to);
}
int CFaultyFileEnvironment::Remove(const std::string& path) {
  return m_down ? FailWithErrno(EIO) : m_inner.Remove(path);
}
int CFaultyFileEnvironment::MakeFolder(const std::string& path, uint32_t permissions) {
  return m_down ? FailWithErrno(EIO) : m_inner.MakeFolder(path, permissions);
}
int CFaultyFileEnvironment::RemoveFolder(const std::string& path) {
  return m_down ? FailWithErrno(EIO) : m_inner.RemoveFolder(path);
}
int CFaultyFileEnvironment::ListFolder(const std::string& path, std::vector<std::string>& names) {
  return m_down ? FailWithErrno(EIO) : m_inner.ListFolder(path, names);
}
int CFaultyFileEnvironment::Stat(const std::string& path, SFileInfo& info, bool followLinks) {
  return m_down ? FailWithErrno(EIO) : m_inner.Stat(path, info, followLinks);
}
int CFaultyFileEnvironment::Access(const std::string& path, int mode) {
  return m_down ? FailWithErrno(EIO) : m_inner.Access(path, mode);
}
int CFaultyFileEnvironment::SetMode(const std::string& path, uint32_t mode) {
  return m_down ? FailWithErrno(EIO) : m_inner.SetMode(path, mode);
}
int CFaultyFileEnvironment::SetTimes(const std::string& path, const int64_t* accessed, const int64_t* modified) {
  return m_down ? FailWithErrno(EIO) : m_inner.SetTimes(path, accessed, modified);
}
int CFaultyFileEnvironment::SyncFolder(const std::string& path) {
  const int error = AdmitSync();
  return error != 0 ? FailWithErrno(error) : m_inner.SyncFolder(path);
}
int CFaultyFileEnvironment::CurrentFolder(std::string& out) {
  return m_inner.CurrentFolder(out);
}
