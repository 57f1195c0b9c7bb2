/*
 * Writes a file under a temporary name and moves it to its final path only after its bytes are
 * synced. The calls run in the order Open, Write or WriteAt, Commit; ReplaceFileAtomically does
 * all three for one buffer. Failures before the file is placed go through Failed, which keeps the
 * first error and drops the temporary file, so later writes report that same error.
 */
#include "platform/files/atomic_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

std::string FolderOfPath(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

CAtomicFileWriter::CAtomicFileWriter(std::string path, uint32_t permissions)
    : m_env(FileEnvironment()), m_path(std::move(path)), m_permissions(permissions) {}

CAtomicFileWriter::~CAtomicFileWriter() {
  if (!m_committed) {
    Abandon();
  }
}

// Keeps the first failure only: a Write after a failed Open reports why Open failed, not EBADF. An
// error of 0 is stored as EIO, since 0 in m_error means no failure.
bool CAtomicFileWriter::Failed(const char* verb, int error, bool writing) {
  if (m_error == 0) {
    m_error = error != 0 ? error : EIO;
    m_failedWriting = writing;
    m_errorText = std::string("Cannot ") + verb + " \"" + m_path + "\": " + strerror(m_error);
  }
  Abandon();
  // Set after Abandon, whose close and remove can change errno.
  errno = m_error;
  return false;
}

bool CAtomicFileWriter::Open() {
  if (m_path.empty() || m_path.back() == '/') {
    return Failed("write", EINVAL, false);
  }
  // For "/a/words.idx" this gives a name such as "/a/words.idx.k3Zp0Q", in the same folder.
  m_file = m_env.CreateUniqueFile(m_path + ".", m_temporary, m_permissions);
  if (!m_file) {
    return Failed("write", errno, false);
  }
  SFileInfo old;
  if (m_env.Stat(m_path, old) == 0 && !old.isFolder) {
    m_file->SetMode(old.mode);
  }
  return true;
}

bool CAtomicFileWriter::Write(const void* data, size_t size) {
  if (!m_file) {
    return Failed("write", m_error != 0 ? m_error : EBADF, true);
  }
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const int64_t n = m_file->Write(bytes, size);
    // Moving 0 bytes would repeat the loop forever, so it is treated as a full disk.
    if (n <= 0) {
      return Failed("write", n < 0 ? errno : ENOSPC, true);
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool CAtomicFileWriter::WriteAt(uint64_t offset, const void* data, size_t size) {
  if (!m_file) {
    return Failed("write", m_error != 0 ? m_error : EBADF, true);
  }
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const int64_t n = m_file->WriteAt(offset, bytes, size);
    if (n <= 0) {
      return Failed("write", n < 0 ? errno : ENOSPC, true);
    }
    bytes += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
  return true;
}

void CAtomicFileWriter::StartWriteback(uint64_t offset, uint64_t size) {
  // A size of 0 must stop here, because sync_file_range takes it to mean everything up to the end
  // of the file.
  if (!m_file || size == 0) {
    return;
  }
  if (const int fd = m_file->Descriptor(); fd >= 0) {
    sync_file_range(fd, static_cast<off64_t>(offset), static_cast<off64_t>(size), SYNC_FILE_RANGE_WRITE);
  }
}

bool CAtomicFileWriter::Commit(bool replace) {
  if (!m_file) {
    return Failed("write", m_error != 0 ? m_error : EBADF, true);
  }
  // The sync comes before the rename; otherwise a crash could leave the final name on incomplete
  // contents.
  if (int error = m_file->Sync(); error != 0) {
    return Failed("write", error, true);
  }
  const int closeError = m_file->Close();
  m_file.reset();
  if (closeError != 0) {
    return Failed("write", closeError, true);
  }
  if (replace) {
    if (int error = m_env.Rename(m_temporary, m_path); error != 0) {
      return Failed("replace", error, false);
    }
  } else {
    // A link, unlike a rename, refuses a name that exists. The file then has two names, and the
    // temporary one is removed.
    if (int error = m_env.Link(m_temporary, m_path); error != 0) {
      return Failed("create", error, false);
    }
    m_env.Remove(m_temporary);
  }
  m_temporary.clear();
  m_committed = true;
  // The new name is in place; a failed folder sync only means it might not
  // survive a crash, which is reported but cannot be undone.
  if (int error = m_env.SyncFolder(FolderOfPath(m_path)); error != 0) {
    m_error = error;
    m_errorText = std::string("Cannot sync the folder of \"") + m_path + "\": " + strerror(error);
    errno = error;
    return false;
  }
  return true;
}

void CAtomicFileWriter::Abandon() {
  if (m_file) {
    m_file->Close();
    m_file.reset();
  }
  if (!m_temporary.empty()) {
    m_env.Remove(m_temporary);
    m_temporary.clear();
  }
}

bool ReplaceFileAtomically(const std::string& path, const void* data, size_t size, std::string* errorText,
                           uint32_t permissions) {
  CAtomicFileWriter writer(path, permissions);
  const bool ok = writer.Open() && writer.Write(data, size) && writer.Commit();
  if (!ok && errorText != nullptr) {
    *errorText = writer.ErrorText();
  }
  if (!ok) {
    errno = writer.Error();
  }
  return ok;
}
