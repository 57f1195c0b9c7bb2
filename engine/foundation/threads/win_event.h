#pragma once
// An event in the manner of the Windows one: manual or automatic reset,
// waited on with a time-out.

#include <cstdint>
#include <memory>

#include <pthread.h>

class CPlatformWinEvent {
public:
  CPlatformWinEvent(bool manualReset, bool initialState);
  ~CPlatformWinEvent();
  CPlatformWinEvent(const CPlatformWinEvent&) = delete;
  CPlatformWinEvent& operator=(const CPlatformWinEvent&) = delete;

  bool Set();
  bool Reset();
  bool Wait(uint32_t timeoutMs);

private:
  pthread_mutex_t m_mutex;
  pthread_cond_t m_condition;
  bool m_signalled;
  bool m_manualReset;
};

class CWinEvent {
public:
  CWinEvent(bool manualReset, bool initialState);
  virtual ~CWinEvent();
  CWinEvent(const CWinEvent&) = delete;
  CWinEvent& operator=(const CWinEvent&) = delete;

  // Signals the event and wakes every waiter; with automatic reset exactly
  // one of them passes and clears the signal.
  bool Set();
  bool Reset();
  // Waits until the event is signalled, at most timeoutMs milliseconds
  // (kInfiniteWait: no limit). False on time-out or failure. A waiter on an
  // automatic-reset event consumes the signal.
  bool Wait(uint32_t timeoutMs);
  bool IsValid() const { return true; }

private:
  std::unique_ptr<CPlatformWinEvent> m_event;
};
