/*
 * Holds the process-wide clock pointer, the steady clock it starts with and the manual clock's
 * timekeeping. Timed waits with a limit go through the installed clock, which decides when their
 * deadline has passed.
 */
#include "platform/runloop/clock.h"

#include <atomic>

namespace platform {
namespace {

class CSteadyClock : public IClock {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }
  void SleepFor(std::chrono::nanoseconds duration) override {
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock<std::mutex> hold(m);
    // The condition never holds, so a spurious wake-up cannot cut the sleep short.
    cv.wait_for(hold, duration, [] { return false; });
  }
  bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, TimePoint deadline,
                 const std::function<bool()>& ready) override {
    return cv.wait_until(lock, deadline, ready);
  }
};

CSteadyClock gSteady;
std::atomic<IClock*> gClock{&gSteady};

// How often a wait on the manual clock looks at the clock again: waits end
// by the clock's own time, this only bounds how late they notice it.
constexpr std::chrono::microseconds kManualRecheck{200};

}  // namespace

IClock& Clock() { return *gClock.load(std::memory_order_acquire); }

void SetClock(IClock* clock) { gClock.store(clock ? clock : &gSteady, std::memory_order_release); }

TimePoint CManualClock::Now() {
  std::lock_guard<std::mutex> hold(lock_);
  return TimePoint(now_);
}

void CManualClock::SleepFor(std::chrono::nanoseconds duration) {
  std::lock_guard<std::mutex> hold(lock_);
  if (duration.count() > 0) {
    now_ += duration;
    slept_ += duration;
  }
}

void CManualClock::Advance(std::chrono::nanoseconds duration) {
  std::lock_guard<std::mutex> hold(lock_);
  now_ += duration;
}

std::chrono::nanoseconds CManualClock::Slept() {
  std::lock_guard<std::mutex> hold(lock_);
  return slept_;
}

bool CManualClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, TimePoint deadline,
                             const std::function<bool()>& ready) {
  while (!ready()) {
    // ready() is tested before the deadline, so a condition that holds at the deadline still
    // counts as success.
    if (Now() >= deadline) return false;
    // Advance does not notify cv, so the wait wakes by itself to read the clock again. The
    // caller's lock is released meanwhile, which lets other threads change what ready() looks at.
    cv.wait_for(lock, kManualRecheck);
  }
  return true;
}

bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Millis timeout,
             const std::function<bool()>& ready) {
  if (timeout.count() < 0) {
    cv.wait(lock, ready);
    return true;
  }
  // The clock is fetched once, so the deadline and the wait use the same one even if SetClock runs
  // in between.
  IClock& clock = Clock();
  return clock.WaitUntil(lock, cv, clock.Now() + timeout, ready);
}

}  // namespace platform
