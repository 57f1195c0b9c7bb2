/*
 * Takes the folder lock in the constructor and gives it back in the destructor, so callers check
 * IsLocked before they touch the map.
 */
#include "engine/server/content/files_reference_protector.h"

#include "engine/foundation/files/temporary_storage.h"
#include "engine/server/content/lookup_files_reference.h"

CFilesReferenceProtector::CFilesReferenceProtector(CLookupFilesReference& map, IBSTransContext* context,
                                                   int accessType)
    : m_map(map), m_lock(map.GetLockFile()), m_accessType(accessType) {
  // With no lock file the work counts as locked, and nothing is taken or given back.
  if (m_lock == nullptr) {
    m_locked = true;
    return;
  }
  const bool write = accessType == kWrite;
  const CSharedFolderFileLock::FileLockResult result =
      m_lock->Lock(write ? CSharedFolderFileLock::exclusive : CSharedFolderFileLock::shared, m_descriptor);
  m_locked = CSharedFolderFileLock::LockSucceeded(result);
  if (!m_locked) {
    return;
  }
  // Rebuilt under the lock, before the caller looks anything up. Entries found earlier may be
  // stale then, which callers learn from HasBeenRebuilt.
  if (result == CSharedFolderFileLock::lockedCounterChanged) {
    m_map.RebuildContentMap(context, write);
    m_rebuilt = true;
  }
  if (write) {
    // Nobody reads the counter while this lock is held; raising it now
    // rather than at the unlock loses nothing and survives a crash.
    m_lock->RaiseCounter(m_descriptor);
  }
}

CFilesReferenceProtector::~CFilesReferenceProtector() {
  // m_locked alone is not enough, as it is also true without a lock file.
  if (m_locked && m_lock != nullptr) {
    m_lock->Unlock(m_accessType == kWrite ? CSharedFolderFileLock::exclusive : CSharedFolderFileLock::shared,
                   m_descriptor);
  }
}
