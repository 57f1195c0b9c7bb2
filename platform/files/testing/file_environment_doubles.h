#pragma once
// The file environment's test doubles; tests and fuzz targets link them
// (tvo_foundation_files_testing), shipped libraries never do.
//
// CMemoryFileEnvironment keeps whole folder trees in memory, so tests of
// file code need no disk; CFaultyFileEnvironment wraps another environment
// and fails chosen calls (the Nth write, a short write, no space left, a
// rename) or simulates a crash that loses every byte and every name not yet
// synced.

#include "platform/files/file_environment.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Folders and files in memory, for tests. The root folder "/" exists from
// the start; relative paths count from "/". Every file remembers what was
// in it at its last Sync, and every folder the names it held at its last
// SyncFolder: SimulateCrash puts both back, everywhere, so a file whose
// creation, rename or removal was never made durable by a folder sync is
// gone, back under its old name, or back again.
// Links and file owners are not modelled; modes are kept but not enforced.
// Thread-safe; the environment must outlive the files opened in it.
class CMemoryFileEnvironment : public IFileEnvironment {
public:
  CMemoryFileEnvironment();
  ~CMemoryFileEnvironment() override;

  std::unique_ptr<IFile> Open(const std::string& path, const char* mode, uint32_t permissions) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Link(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;
  int MakeFolder(const std::string& path, uint32_t permissions) override;
  int RemoveFolder(const std::string& path) override;
  int ListFolder(const std::string& path, std::vector<std::string>& names) override;
  int Stat(const std::string& path, SFileInfo& info, bool followLinks = true) override;
  int Access(const std::string& path, int mode) override;
  int SetMode(const std::string& path, uint32_t mode) override;
  int SetTimes(const std::string& path, const int64_t* accessed, const int64_t* modified) override;
  int SyncFolder(const std::string& path) override;
  int CurrentFolder(std::string& out) override;

  // Every file loses what was written after its last Sync (a file never
  // synced is left empty), and every folder the creations, renames and
  // removals made in it after its last SyncFolder.
  void SimulateCrash();
  // As if the system had written everything out: makes every file's bytes
  // and every folder's names durable (for setting up a test's files).
  void SyncEverything();

  struct SNode;

private:
  std::shared_ptr<SNode> Find(const std::string& path) const;
  int Parent(const std::string& path, std::shared_ptr<SNode>& folder, std::string& name) const;

  mutable std::mutex m_mutex;
  std::shared_ptr<SNode> m_root;
  int64_t m_clock = 1700000000;
  uint64_t m_inodes = 0;

  friend class CMemoryFile;
};

// Passes every call to another environment, failing the ones it is told
// to. Counts are of calls made through this object, starting at 1.
class CFaultyFileEnvironment : public IFileEnvironment {
public:
  explicit CFaultyFileEnvironment(IFileEnvironment& inner) : m_inner(inner) {}

  // The nth Write/WriteAt from now fails with error (EIO by default).
  void FailWrite(int nth, int error = 5);
  // The nth Write/WriteAt from now writes only half of its bytes.
  void ShortWrite(int nth);
  // After this many more bytes every write fails with ENOSPC.
  void NoSpaceAfter(uint64_t bytes);
  // The nth Rename from now fails with error (EIO by default).
  void FailRename(int nth, int error = 5);
  // The nth Sync (file or folder) from now fails with error.
  void FailSync(int nth, int error = 5);
  // The nth Rename from now does not happen: the system "crashes" instead
  // (crash() is called, typically CMemoryFileEnvironment::SimulateCrash),
  // and every later call fails with EIO until Restart.
  void CrashAtRename(int nth, std::function<void()> crash);
  void Restart();
  // Clears every armed fault.
  void Reset();
  int Writes() const { return m_writes; }

  std::unique_ptr<IFile> Open(const std::string& path, const char* mode, uint32_t permissions) override;
  int MapFile(const std::string& path, std::unique_ptr<IFileMap>& map, bool readAll = false) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Link(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;
  int MakeFolder(const std::string& path, uint32_t permissions) override;
  int RemoveFolder(const std::string& path) override;
  int ListFolder(const std::string& path, std::vector<std::string>& names) override;
  int Stat(const std::string& path, SFileInfo& info, bool followLinks = true) override;
  int Access(const std::string& path, int mode) override;
  int SetMode(const std::string& path, uint32_t mode) override;
  int SetTimes(const std::string& path, const int64_t* accessed, const int64_t* modified) override;
  int SyncFolder(const std::string& path) override;
  int CurrentFolder(std::string& out) override;

  // For the files this environment opened: 0 to let a write through, else
  // the number of bytes to write (with *error set when that is short).
  int64_t AdmitWrite(size_t count, int* error);
  int AdmitSync();
  bool IsDown() const { return m_down; }

private:
  IFileEnvironment& m_inner;
  std::mutex m_mutex;
  int m_writes = 0;
  int m_failWriteAt = 0;
  int m_failWriteError = 0;
  int m_shortWriteAt = 0;
  bool m_spaceLimited = false;
  uint64_t m_spaceLeft = 0;
  int m_renames = 0;
  int m_failRenameAt = 0;
  int m_failRenameError = 0;
  int m_syncs = 0;
  int m_failSyncAt = 0;
  int m_failSyncError = 0;
  int m_crashRenameAt = 0;
  std::function<void()> m_crash;
  std::atomic<bool> m_down{false};
};
