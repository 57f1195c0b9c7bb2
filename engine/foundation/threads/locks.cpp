/*
 * Implements the mutex and the reader-writer lock on pthreads, with timed waits measured on the
 * monotonic clock so that setting the wall clock does not stretch or shorten them. The public
 * classes forward to platform objects. The reader-writer lock is a set of counters under one
 * internal mutex, which is held only while the counters are examined or changed, not while access
 * is held. Enter waits on the condition of its own kind, and Leave picks which kind to wake.
 */
#include "engine/foundation/threads/locks.h"

#include "engine/foundation/threads/crash_guard.h"

#include <ctime>

struct timespec MonotonicDeadline(uint32_t timeoutMs) {
  struct timespec deadline {};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(timeoutMs / 1000);
  deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  return deadline;
}

// A condition variable uses the realtime clock by default. A deadline from MonotonicDeadline would
// be compared with the wrong clock there, so the clock must be set before the condition is made.
void InitMonotonicCondition(pthread_cond_t* condition) {
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  pthread_cond_init(condition, &attributes);
  pthread_condattr_destroy(&attributes);
}

CPlatformMutexLock::CPlatformMutexLock() {
  pthread_mutex_init(&m_mutex, nullptr);
}

CPlatformMutexLock::~CPlatformMutexLock() {
  pthread_mutex_destroy(&m_mutex);
}

bool CPlatformMutexLock::Enter(uint32_t wait) {
  if (wait == 0) {
    return pthread_mutex_trylock(&m_mutex) == 0;
  }
  if (wait == kInfiniteWait) {
    return pthread_mutex_lock(&m_mutex) == 0;
  }
  struct timespec deadline = MonotonicDeadline(wait);
  // pthread_mutex_timedlock would read the deadline on the realtime clock, hence the variant that
  // names its clock.
  return pthread_mutex_clocklock(&m_mutex, CLOCK_MONOTONIC, &deadline) == 0;
}

void CPlatformMutexLock::Leave() {
  pthread_mutex_unlock(&m_mutex);
}

CMutexLock::CMutexLock() : m_lock(std::make_unique<CPlatformMutexLock>()) {}

CMutexLock::~CMutexLock() = default;

bool CMutexLock::Enter(uint32_t wait) const {
  return m_lock->Enter(wait);
}

void CMutexLock::Leave() const {
  m_lock->Leave();
}

CPlatformRWLock::CPlatformRWLock() {
  TVO_CRASH_GUARD(guard, L"CPlatformRWLock::CPlatformRWLock");
  pthread_mutex_init(&m_mutex, nullptr);
  InitMonotonicCondition(&m_writersCondition);
  InitMonotonicCondition(&m_readersCondition);
}

CPlatformRWLock::~CPlatformRWLock() {
  TVO_CRASH_GUARD(guard, L"CPlatformRWLock::~CPlatformRWLock");
  pthread_cond_destroy(&m_readersCondition);
  pthread_cond_destroy(&m_writersCondition);
  pthread_mutex_destroy(&m_mutex);
}

bool CPlatformRWLock::Enter(CS_AccessType access, uint32_t timeoutMs) {
  TVO_CRASH_GUARD(guard, L"CPlatformRWLock::Enter");
  // The deadline is absolute and fixed for the whole call.
  const struct timespec deadline = MonotonicDeadline(timeoutMs);
  bool timedOut = false;
  pthread_mutex_lock(&m_mutex);
  if (access == kSharedAccess) {
    ++m_waitingReaders;
    // Counting waiting writers as well as active ones gives writers precedence. With timeoutMs 0 a
    // free lock is still granted, because the loop is not entered; otherwise the deadline has
    // already passed and the first wait fails.
    while (m_waitingWriters + m_writerDepth > 0) {
      if (pthread_cond_timedwait(&m_readersCondition, &m_mutex, &deadline) != 0) {
        timedOut = true;
        break;
      }
    }
    if (!timedOut) {
      ++m_readers;
    }
    --m_waitingReaders;
  } else {
    const pthread_t self = pthread_self();
    ++m_waitingWriters;
    // The writing thread itself skips the wait and only deepens its nesting, so its second Enter
    // makes m_writerDepth 2.
    while (m_readers + m_writerDepth > 0 && !(m_hasWriter && pthread_equal(m_writerThread, self))) {
      if (pthread_cond_timedwait(&m_writersCondition, &m_mutex, &deadline) != 0) {
        timedOut = true;
        break;
      }
    }
    if (!timedOut) {
      ++m_writerDepth;
      m_writerThread = self;
      m_hasWriter = true;
    }
    // Has to precede the check below, which would otherwise count this call as a writer still
    // waiting.
    --m_waitingWriters;
    // A writer that gave up may have been what held readers back.
    if (timedOut && m_waitingWriters + m_writerDepth == 0 && m_waitingReaders > 0) {
      pthread_cond_broadcast(&m_readersCondition);
    }
  }
  pthread_mutex_unlock(&m_mutex);
  return !timedOut;
}

void CPlatformRWLock::Leave() {
  TVO_CRASH_GUARD(guard, L"CPlatformRWLock::Leave");
  pthread_mutex_lock(&m_mutex);
  // Leave is not told the kind of access, so it goes by the thread: the recorded writer gives up
  // one level, any other caller counts as a reader.
  const bool isWriter = m_hasWriter && pthread_equal(m_writerThread, pthread_self());
  if (!isWriter) {
    --m_readers;
    if (m_readers == 0 && m_waitingWriters > 0) {
      pthread_cond_signal(&m_writersCondition);
    }
  } else {
    --m_writerDepth;
    if (m_writerDepth == 0) {
      m_hasWriter = false;
      m_writerThread = pthread_t{};
      // Writers go first, and one is woken because only one can enter. Readers can share the lock,
      // so all of them are woken.
      if (m_waitingWriters > 0) {
        pthread_cond_signal(&m_writersCondition);
      } else if (m_waitingReaders > 0) {
        pthread_cond_broadcast(&m_readersCondition);
      }
    }
  }
  pthread_mutex_unlock(&m_mutex);
}

CRWLock::CRWLock() {
  TVO_CRASH_GUARD(guard, L"CRWLock::CRWLock");
  m_lock = std::make_unique<CPlatformRWLock>();
}

CRWLock::~CRWLock() {
  TVO_CRASH_GUARD(guard, L"CRWLock::~CRWLock");
  m_lock.reset();
}

bool CRWLock::Enter(CS_AccessType access, uint32_t timeoutMs) const {
  TVO_CRASH_GUARD(guard, L"CRWLock::Enter");
  return m_lock != nullptr && m_lock->Enter(access, timeoutMs);
}

void CRWLock::Leave() const {
  TVO_CRASH_GUARD(guard, L"CRWLock::Leave");
  if (m_lock != nullptr) {
    m_lock->Leave();
  }
}
