/*
 * Builds an event from a flag, a mutex that guards it and a condition variable that wakes the
 * waiters. Set raises the flag; Wait blocks until it sees the flag or runs out of time, and with
 * automatic reset lowers it under the same lock. CWinEvent forwards its calls to this object.
 */
#include "engine/foundation/threads/win_event.h"

#include "engine/foundation/threads/locks.h"

CPlatformWinEvent::CPlatformWinEvent(bool manualReset, bool initialState)
    : m_signalled(initialState), m_manualReset(manualReset) {
  pthread_mutex_init(&m_mutex, nullptr);
  InitMonotonicCondition(&m_condition);
}

CPlatformWinEvent::~CPlatformWinEvent() {
  pthread_cond_destroy(&m_condition);
  pthread_mutex_destroy(&m_mutex);
}

bool CPlatformWinEvent::Set() {
  pthread_mutex_lock(&m_mutex);
  m_signalled = true;
  // Woken waiters check the flag again one at a time. With automatic reset the first clears it and
  // the others go back to waiting.
  const bool woken = pthread_cond_broadcast(&m_condition) == 0;
  pthread_mutex_unlock(&m_mutex);
  return woken;
}

bool CPlatformWinEvent::Reset() {
  pthread_mutex_lock(&m_mutex);
  m_signalled = false;
  pthread_mutex_unlock(&m_mutex);
  return true;
}

bool CPlatformWinEvent::Wait(uint32_t timeoutMs) {
  if (pthread_mutex_lock(&m_mutex) != 0) {
    return false;
  }
  // Computed once, before the loop, so that wake-ups without a signal do not extend the time-out.
  const struct timespec deadline = MonotonicDeadline(timeoutMs);
  int result = 0;
  while (!m_signalled && result == 0) {
    result = timeoutMs == kInfiniteWait ? pthread_cond_wait(&m_condition, &m_mutex)
                                        : pthread_cond_timedwait(&m_condition, &m_mutex, &deadline);
  }
  // A signal that arrived together with the time-out still counts.
  const bool passed = m_signalled;
  if (passed && !m_manualReset) {
    m_signalled = false;
  }
  pthread_mutex_unlock(&m_mutex);
  return passed;
}

CWinEvent::CWinEvent(bool manualReset, bool initialState)
    : m_event(std::make_unique<CPlatformWinEvent>(manualReset, initialState)) {}

CWinEvent::~CWinEvent() = default;

bool CWinEvent::Set() {
  return m_event->Set();
}

bool CWinEvent::Reset() {
  return m_event->Reset();
}

bool CWinEvent::Wait(uint32_t timeoutMs) {
  return m_event->Wait(timeoutMs);
}
