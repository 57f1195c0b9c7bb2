#pragma once
// The microsecond stopwatch, a millisecond sleep and re-entrant time
// conversions.

#include <cstdint>
#include <ctime>

class CPreciseTimer {
public:
  // Wall-clock time in microseconds (seconds * 1,000,000 + microseconds).
  static int64_t GetCurrentTime();

  void StartTimer();
  void StopTimer();
  // Microseconds from the start to now while running, else to the stop.
  int64_t GetTime() const;
  bool IsRunning() const { return m_running; }

private:
  int64_t m_start = 0;
  int64_t m_stop = 0;
  bool m_running = false;
};

// Sleeps ms milliseconds; -1 when the sleep was interrupted.
int SleepMS(uint32_t ms);
bool SafeLocalTime(const time_t* t, struct tm* out);
bool SafeUniversalTime(const time_t* t, struct tm* out);
// The 24-character date of asctime, a line feed and the terminator; false,
// writing nothing, when size is 25 or less.
bool SafeTimeString(const struct tm* t, char* buffer, int size);
