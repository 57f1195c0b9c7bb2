#pragma once
// The engine's mutex and its reader-writer lock. Each public class owns a
// platform object made in its constructor and forwards every operation.

#include <cstdint>
#include <memory>

#include <pthread.h>

// A wait value meaning "no time limit".
inline constexpr uint32_t kInfiniteWait = 0xFFFFFFFFu;

class CPlatformMutexLock {
public:
  CPlatformMutexLock();
  virtual ~CPlatformMutexLock();
  CPlatformMutexLock(const CPlatformMutexLock&) = delete;
  CPlatformMutexLock& operator=(const CPlatformMutexLock&) = delete;

  bool Enter(uint32_t wait);
  void Leave();

private:
  pthread_mutex_t m_mutex;
};

// Not recursive: a thread that enters twice blocks itself.
class CMutexLock {
public:
  CMutexLock();
  virtual ~CMutexLock();
  CMutexLock(const CMutexLock&) = delete;
  CMutexLock& operator=(const CMutexLock&) = delete;

  // wait 0 tries once; kInfiniteWait blocks until the mutex is had; any other
  // value waits at most that many milliseconds. True when the mutex was taken.
  bool Enter(uint32_t wait) const;
  // The caller must hold the mutex.
  void Leave() const;

private:
  std::unique_ptr<CPlatformMutexLock> m_lock;
};

// 1 asks for shared (read) access; any other value, in practice 2, for
// exclusive (write) access.
using CS_AccessType = int32_t;
inline constexpr CS_AccessType kSharedAccess = 1;
inline constexpr CS_AccessType kExclusiveAccess = 2;

class CPlatformRWLock {
public:
  CPlatformRWLock();
  virtual ~CPlatformRWLock();
  CPlatformRWLock(const CPlatformRWLock&) = delete;
  CPlatformRWLock& operator=(const CPlatformRWLock&) = delete;

  bool Enter(CS_AccessType access, uint32_t timeoutMs);
  void Leave();

private:
  int32_t m_readers = 0;
  int32_t m_writerDepth = 0;
  int32_t m_waitingWriters = 0;
  int32_t m_waitingReaders = 0;
  pthread_t m_writerThread{};
  bool m_hasWriter = false;
  pthread_mutex_t m_mutex;
  pthread_cond_t m_writersCondition;
  pthread_cond_t m_readersCondition;
};

// Writers take precedence: a reader does not enter while a writer waits. The
// writer thread may enter again (nested) and must leave as often.
class CRWLock {
public:
  CRWLock();
  virtual ~CRWLock();
  CRWLock(const CRWLock&) = delete;
  CRWLock& operator=(const CRWLock&) = delete;

  // True when access was granted within timeoutMs milliseconds (measured on
  // the monotonic clock); on false the caller holds nothing.
  bool Enter(CS_AccessType access, uint32_t timeoutMs) const;
  void Leave() const;

private:
  std::unique_ptr<CPlatformRWLock> m_lock;
};

// Helpers shared by the timed waits of this library: an absolute deadline on
// the monotonic clock, and condition variables that wait on that clock.
struct timespec MonotonicDeadline(uint32_t timeoutMs);
void InitMonotonicCondition(pthread_cond_t* condition);
