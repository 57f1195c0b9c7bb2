#pragma once

// The one clock behind every time-out, retry and poll of the pen framework.
// The process uses the steady clock; tests install a manual clock whose time
// moves only when a test advances it or a thread sleeps on it, so no test
// waits for real seconds.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace platform {

using Millis = std::chrono::milliseconds;
using TimePoint = std::chrono::time_point<std::chrono::steady_clock, std::chrono::nanoseconds>;

class IClock {
 public:
  virtual ~IClock() = default;
  virtual TimePoint Now() = 0;
  virtual void SleepFor(std::chrono::nanoseconds duration) = 0;
  // Waits on cv (lock held) until ready() holds or the deadline passes;
  // returns ready().
  virtual bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, TimePoint deadline,
                         const std::function<bool()>& ready) = 0;
};

// The installed clock (the steady clock unless a test installed another).
IClock& Clock();
// Installs a clock for the whole process; null restores the steady clock.
// The clock must outlive every wait on it.
void SetClock(IClock* clock);

// Time that moves only by Advance and by sleeps: a sleep advances the clock
// by its duration and returns at once. Waits end when their condition holds
// or when the clock has been advanced past their deadline.
class CManualClock : public IClock {
 public:
  TimePoint Now() override;
  void SleepFor(std::chrono::nanoseconds duration) override;
  bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, TimePoint deadline,
                 const std::function<bool()>& ready) override;
  void Advance(std::chrono::nanoseconds duration);
  // Total time slept through SleepFor.
  std::chrono::nanoseconds Slept();

 private:
  std::mutex lock_;
  std::chrono::nanoseconds now_{0};
  std::chrono::nanoseconds slept_{0};
};

// Waits until ready() holds or the time-out passes (negative: without limit).
bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Millis timeout,
             const std::function<bool()>& ready);

}  // namespace platform
