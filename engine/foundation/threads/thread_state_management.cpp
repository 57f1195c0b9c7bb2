/*
 * Passes work between threads through numbered flags, each with its own condition variable, all
 * under one mutex. A thread takes the mutex with Lock, calls WaitForState or SetState, and then
 * calls Unlock; neither of the two locks by itself. The public class forwards these calls to the
 * platform object. StartThread is separate from the states and launches a detached thread that
 * sets up its per-thread record first.
 */
#include "engine/foundation/threads/thread_state_management.h"

#include "engine/foundation/threads/crash_guard.h"
#include "engine/foundation/threads/thread_global_data.h"

#include <new>

namespace {

struct SThreadStartRecord {
  void (*function)(void*);
  void* argument;
};

// Takes over the heap record from StartThread and frees it once the function has returned.
void* PThreadStartFunction(void* data) {
  std::unique_ptr<SThreadStartRecord> record(static_cast<SThreadStartRecord*>(data));
  CThreadGlobalData::Init();
  record->function(record->argument);
  return nullptr;
}

}  // namespace

// A negative count is treated as 0, which leaves every state number out of range.
CPlatformThreadStateManagement::CPlatformThreadStateManagement(int numberOfStates, int initialState)
    : m_numberOfStates(numberOfStates > 0 ? numberOfStates : 0) {
  TVO_CRASH_GUARD(guard, L"PTSM::PTSM n_states=%d", numberOfStates);
  pthread_mutex_init(&m_mutex, nullptr);
  m_conditions = std::make_unique<pthread_cond_t[]>(static_cast<size_t>(m_numberOfStates));
  m_flags = std::make_unique<uint8_t[]>(static_cast<size_t>(m_numberOfStates));
  for (int i = 0; i < m_numberOfStates; ++i) {
    pthread_cond_init(&m_conditions[i], nullptr);
    m_flags[i] = 0;
  }
  // An initial state out of range is ignored, and all flags start cleared.
  if (IsState(initialState)) {
    m_flags[initialState] = 1;
  }
}

CPlatformThreadStateManagement::~CPlatformThreadStateManagement() {
  TVO_CRASH_GUARD(guard, L"PTSM::~PTSM()");
  for (int i = 0; i < m_numberOfStates; ++i) {
    pthread_cond_destroy(&m_conditions[i]);
  }
  pthread_mutex_destroy(&m_mutex);
}

bool CPlatformThreadStateManagement::Lock() {
  return pthread_mutex_lock(&m_mutex) == 0;
}

bool CPlatformThreadStateManagement::Unlock() {
  pthread_mutex_unlock(&m_mutex);
  return true;
}

bool CPlatformThreadStateManagement::WaitForState(int state) {
  TVO_CRASH_GUARD(guard, L"PTSM::Wait st=%d", state);
  if (!IsState(state)) {
    return false;
  }
  int result = 0;
  // The flag, not the signal, carries the news: a state set before the wait is seen at once, and a
  // spurious wake-up goes back to waiting. The wait releases the mutex, which lets another thread
  // call SetState.
  while (m_flags[state] == 0) {
    result = pthread_cond_wait(&m_conditions[state], &m_mutex);
  }
  m_flags[state] = 0;
  return result == 0;
}

bool CPlatformThreadStateManagement::SetState(int state) {
  TVO_CRASH_GUARD(guard, L"PTSM::Set st=%d", state);
  if (!IsState(state)) {
    return false;
  }
  // This is a flag and not a count: setting a state twice before anyone waits lets only one wait
  // through.
  m_flags[state] = 1;
  return pthread_cond_signal(&m_conditions[state]) == 0;
}

CThreadStateManagement::CThreadStateManagement(int numberOfStates, int initialState)
    : m_platform(std::make_unique<CPlatformThreadStateManagement>(numberOfStates, initialState)) {}

CThreadStateManagement::~CThreadStateManagement() = default;

bool CThreadStateManagement::Lock() {
  return m_platform->Lock();
}

bool CThreadStateManagement::Unlock() {
  return m_platform->Unlock();
}

bool CThreadStateManagement::WaitForState(int state) {
  return m_platform->WaitForState(state);
}

bool CThreadStateManagement::SetState(int state) {
  return m_platform->SetState(state);
}

bool CThreadStateManagement::StartThread(void (*function)(void*), void* argument) {
  // Lives on the heap because StartThread may return before the new thread reads it.
  auto* record = new (std::nothrow) SThreadStartRecord{function, argument};
  if (record == nullptr) {
    return false;
  }
  pthread_t thread;
  if (pthread_create(&thread, nullptr, PThreadStartFunction, record) != 0) {
    // No thread was made to take the record over, so it is still owned here.
    delete record;
    return false;
  }
  pthread_detach(thread);
  return true;
}

pthread_t CThreadStateManagement::GetCurrentThreadIdentifier() {
  return pthread_self();
}
