/*
 * Measures elapsed time as the difference of two wall-clock readings in microseconds, and wraps
 * the system's sleep and re-entrant calendar calls.
 */
#include "engine/foundation/threads/timers.h"

#include <sys/time.h>

int64_t CPreciseTimer::GetCurrentTime() {
  struct timeval now {};
  gettimeofday(&now, nullptr);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_usec;
}

void CPreciseTimer::StartTimer() {
  m_start = GetCurrentTime();
  m_running = true;
}

void CPreciseTimer::StopTimer() {
  m_stop = GetCurrentTime();
  m_running = false;
}

int64_t CPreciseTimer::GetTime() const {
  return (m_running ? GetCurrentTime() : m_stop) - m_start;
}

int SleepMS(uint32_t ms) {
  struct timespec duration {};
  duration.tv_sec = static_cast<time_t>(ms / 1000);
  // 1500 ms becomes 1 s and 500,000,000 ns; the split keeps tv_nsec below the 1,000,000,000 at
  // which nanosleep refuses it.
  duration.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  return nanosleep(&duration, nullptr);
}

bool SafeLocalTime(const time_t* t, struct tm* out) {
  return localtime_r(t, out) != nullptr;
}

bool SafeUniversalTime(const time_t* t, struct tm* out) {
  return gmtime_r(t, out) != nullptr;
}

bool SafeTimeString(const struct tm* t, char* buffer, int size) {
  // asctime_r is not told the size, so the check must come first.
  if (size <= 25) {
    return false;
  }
  return asctime_r(t, buffer) != nullptr;
}
