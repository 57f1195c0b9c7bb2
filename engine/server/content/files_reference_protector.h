#pragma once
// The scoped cross-process lock around one piece of work on the installed
// glossaries of a shared folder: shared for reading, exclusive for a
// change. A lock that finds another process's change rebuilds the map from
// the content map file before the work goes on. A write lock raises the
// change counter as soon as it is held, so a writer that dies before it
// unlocks still tells the others that the map may have changed.

#include <cstdint>

class CLookupFilesReference;
class CSharedFolderFileLock;
class IBSTransContext;

// "Failed to lock content directory.": what callers log and answer when
// IsLocked is false.
inline constexpr int kContentDirectoryLockFailed = static_cast<int>(0xC0BB0034u);

class CFilesReferenceProtector {
public:
  enum AccessType : int32_t { kRead = 1, kWrite = 2 };

  CFilesReferenceProtector(CLookupFilesReference& map, IBSTransContext* context, int accessType);
  ~CFilesReferenceProtector();
  CFilesReferenceProtector(const CFilesReferenceProtector&) = delete;
  CFilesReferenceProtector& operator=(const CFilesReferenceProtector&) = delete;

  // True when the lock is held, or when the folder is not shared.
  bool IsLocked() const { return m_locked; }
  bool HasBeenRebuilt() const { return m_rebuilt; }

private:
  CLookupFilesReference& m_map;
  CSharedFolderFileLock* m_lock;
  bool m_locked = false;
  int m_descriptor = -1;
  int m_accessType;
  bool m_rebuilt = false;
};
