#pragma once
// Replacing a file so that readers, and the file after a crash, see either
// the old contents whole or the new contents whole, never a mixture.
//
// The new bytes go to a temporary file beside the destination (same folder,
// so the rename cannot cross file systems), which is synced, closed and
// renamed over the destination; the folder is then synced so the new name
// survives a crash. On any failure the destination is untouched, the
// temporary file is removed, and ErrorText names the path and the system's
// reason.
//
// Use it for every file the program produces:
//   CAtomicFileWriter out("/path/words.idx");
//   if (!out.Open() || !out.Write(bytes, n) || !out.Commit()) Report(out.ErrorText());

#include "platform/files/file_environment.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class CAtomicFileWriter {
public:
  // A new destination gets permissions less the creation mask; an existing
  // one keeps its mode.
  explicit CAtomicFileWriter(std::string path, uint32_t permissions = 0666);
  // Abandons the write unless Commit succeeded.
  ~CAtomicFileWriter();
  CAtomicFileWriter(const CAtomicFileWriter&) = delete;
  CAtomicFileWriter& operator=(const CAtomicFileWriter&) = delete;

  // Creates the temporary file.
  bool Open();
  // All of the bytes or a failure (short writes are retried).
  bool Write(const void* data, size_t size);
  // All of the bytes at a file offset (for a header filled in last); the
  // position of Write is not moved.
  bool WriteAt(uint64_t offset, const void* data, size_t size);
  // Asks the system to start writing a range already written out to the
  // disk without waiting for it, so that Commit's sync has less left to wait
  // for. Only a hint: nothing is reported, and a file without a descriptor
  // ignores it.
  void StartWriteback(uint64_t offset, uint64_t size);
  // Syncs, closes and moves the file into place. With replace false an
  // existing destination is left alone and the commit fails with EEXIST.
  bool Commit(bool replace = true);
  // Closes and removes the temporary file.
  void Abandon();

  const std::string& GetPath() const { return m_path; }
  // True once the new file is in place (even if the folder sync then failed).
  bool Placed() const { return m_committed; }
  const std::string& GetTemporaryPath() const { return m_temporary; }
  // The errno value of the first failure, 0 while none.
  int Error() const { return m_error; }
  // True when the failure came while the bytes were written or synced (as
  // opposed to opening or placing the file).
  bool FailedWriting() const { return m_failedWriting; }
  // "Cannot write \"<path>\": <reason>" or empty.
  const std::string& ErrorText() const { return m_errorText; }

private:
  bool Failed(const char* verb, int error, bool writing);

  IFileEnvironment& m_env;
  std::string m_path;
  std::string m_temporary;
  uint32_t m_permissions;
  std::unique_ptr<IFile> m_file;
  int m_error = 0;
  bool m_failedWriting = false;
  bool m_committed = false;
  std::string m_errorText;
};

// The whole-file form of CAtomicFileWriter. errorText, when given, gets
// the failure's text.
bool ReplaceFileAtomically(const std::string& path, const void* data, size_t size,
                           std::string* errorText = nullptr, uint32_t permissions = 0666);

// The folder part of a path ("." for a bare name, "/" for the root).
std::string FolderOfPath(const std::string& path);
