#pragma once
// Hand-over between a producer and one worker thread through numbered
// states under one mutex, and the engine's one thread start.

#include <cstdint>
#include <memory>

#include <pthread.h>

class CPlatformThreadStateManagement {
public:
  CPlatformThreadStateManagement(int numberOfStates, int initialState);
  virtual ~CPlatformThreadStateManagement();
  CPlatformThreadStateManagement(const CPlatformThreadStateManagement&) = delete;
  CPlatformThreadStateManagement& operator=(const CPlatformThreadStateManagement&) = delete;

  bool Lock();
  bool Unlock();
  bool WaitForState(int state);
  bool SetState(int state);

private:
  bool IsState(int state) const { return state >= 0 && state < m_numberOfStates; }

  pthread_mutex_t m_mutex;
  int32_t m_numberOfStates;
  std::unique_ptr<pthread_cond_t[]> m_conditions;
  std::unique_ptr<uint8_t[]> m_flags;
};

class CThreadStateManagement {
public:
  // States 0 to numberOfStates - 1; only initialState is set at the start.
  CThreadStateManagement(int numberOfStates, int initialState);
  virtual ~CThreadStateManagement();
  CThreadStateManagement(const CThreadStateManagement&) = delete;
  CThreadStateManagement& operator=(const CThreadStateManagement&) = delete;

  bool Lock();
  bool Unlock();
  // The caller holds the mutex. Waits until the state is set, then clears it
  // (the wait consumes the state). False for a state number out of range.
  bool WaitForState(int state);
  // The caller holds the mutex. Sets the state and wakes one of its waiters.
  bool SetState(int state);

  // Runs function(argument) on a new thread that has its per-thread data
  // before any engine code runs. The thread is detached; its end is learnt
  // through the state object it shares with its starter.
  static bool StartThread(void (*function)(void*), void* argument);
  static pthread_t GetCurrentThreadIdentifier();

private:
  std::unique_ptr<CPlatformThreadStateManagement> m_platform;
};

// Holds the object's mutex for a scope.
class CThreadStateManagementProtection {
public:
  explicit CThreadStateManagementProtection(CThreadStateManagement& state) : m_state(state) {
    m_state.Lock();
  }
  ~CThreadStateManagementProtection() { m_state.Unlock(); }
  CThreadStateManagementProtection(const CThreadStateManagementProtection&) = delete;
  CThreadStateManagementProtection& operator=(const CThreadStateManagementProtection&) = delete;

private:
  CThreadStateManagement& m_state;
};
