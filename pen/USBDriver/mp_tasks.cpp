/*
 * Implements waits with time-outs and the semaphore, mutex and thread built on them. Semaphore,
 * mutex and suspension all go through MPWait, which turns the signed time-out into a duration on
 * the process clock. A thread calls Run inside EntryPoint, then marks itself finished for Join and
 * posts its end for GetResult.
 */
#include "pen/USBDriver/mp_tasks.h"

std::optional<std::chrono::nanoseconds> MPDuration(int32_t timeout) {
  if (timeout == kDurationForever) return std::nullopt;
  if (timeout >= 0) return std::chrono::milliseconds(timeout);
  // Widened before the sign change, because the negative of the lowest int32_t does not fit in 32
  // bits. A time-out of -250 gives 250 microseconds.
  return std::chrono::microseconds(-static_cast<int64_t>(timeout));
}

bool MPWait(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int32_t timeout,
            const std::function<bool()>& ready) {
  const std::optional<std::chrono::nanoseconds> duration = MPDuration(timeout);
  if (!duration) {
    cv.wait(lock, ready);
    return true;
  }
  if (ready()) return true;
  if (duration->count() == 0) return false;
  platform::IClock& clock = platform::Clock();
  return clock.WaitUntil(lock, cv, clock.Now() + *duration, ready);
}

bool CMPSemaphore::Wait(int32_t timeout) {
  std::unique_lock<std::mutex> hold(lock_);
  if (!MPWait(hold, cv_, timeout, [this] { return count_ > 0; })) return false;
  --count_;
  return true;
}

bool CMPSemaphore::Signal() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (count_ >= maximum_) return false;
    ++count_;
  }
  cv_.notify_one();
  return true;
}

bool CMPMutex::Lock(int32_t timeout) {
  std::unique_lock<std::mutex> hold(lock_);
  if (!MPWait(hold, cv_, timeout, [this] { return !held_; })) return false;
  held_ = true;
  return true;
}

void CMPMutex::Unlock() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    held_ = false;
  }
  cv_.notify_one();
}

CMPThread::~CMPThread() {
  if (thread_.joinable()) {
    if (IsCurrent()) {
      thread_.detach();
    } else {
      RequestShutdown();
      // A thread waiting in Suspend would never get to see the shutdown request, and join would
      // wait for ever.
      Resume();
      thread_.join();
    }
  }
  termination_.Delete();
}

CMPThread* CMPThread::Start() {
  bool expected = false;
  if (!started_.compare_exchange_strong(expected, true)) return this;
  thread_ = std::thread([this] { EntryPoint(); });
  return this;
}

void CMPThread::EntryPoint() {
  id_.store(std::this_thread::get_id());
  if (CreateSuspended()) Suspend();
  try {
    Run();
  } catch (...) {
    exceptionPosted_.store(true);
  }
  {
    // Set under endLock_, so that it cannot fall between Join's test and its wait, where the
    // wake-up would be lost.
    std::lock_guard<std::mutex> hold(endLock_);
    finished_.store(true, std::memory_order_release);
  }
  endCv_.notify_all();
  termination_.Notify(SMPWords{kDiedCode, reinterpret_cast<uintptr_t>(this), 0});
}

bool CMPThread::IsAlive() const { return started_.load() && !finished_.load(std::memory_order_acquire); }

bool CMPThread::IsCurrent() const {
  return started_.load() && id_.load() == std::this_thread::get_id();
}

void CMPThread::Join() {
  RequestShutdown();
  if (!started_.load() || IsCurrent()) return;
  std::unique_lock<std::mutex> hold(endLock_);
  endCv_.wait(hold, [this] { return finished_.load(std::memory_order_acquire); });
}

int32_t CMPThread::GetResult(int32_t timeout) {
  // The end is posted once and taken here, so a later call finds the queue empty.
  SMPWords words;
  if (termination_.Wait(&words, timeout) != EQueueWait::kMessage) return kMPTimeoutErr;
  return static_cast<int32_t>(words.word3);
}
