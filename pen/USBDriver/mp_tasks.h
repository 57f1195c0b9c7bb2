#pragma once

// The pen framework's threads and hand-over primitives: a thread object with
// start, suspend, resume, join, result and shutdown request; bounded queues
// of messages; counting semaphores; a mutex with a time-out. Built on the
// standard library alone; every time-out runs on the process clock.
//
// Time-outs follow one convention: a positive value counts milliseconds, a
// negative one microseconds, kDurationForever waits without limit, 0 does
// not wait.

#include "platform/runloop/clock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

inline constexpr int32_t kDurationForever = 0x7FFFFFFF;
inline constexpr int32_t kMPTimeoutErr = -29296;

// A time-out of the convention above as a duration; nullopt for forever.
std::optional<std::chrono::nanoseconds> MPDuration(int32_t timeout);

// Waits on cv until ready() or the time-out of the convention above.
bool MPWait(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int32_t timeout,
            const std::function<bool()>& ready);

enum class EQueueWait { kMessage, kTimeout, kDeleted };

// A queue of messages between threads, bounded so that a producer faster
// than its consumer cannot grow it without limit: Notify refuses a message
// when the queue is full or deleted.
template <typename T>
class CMPQueueOf {
 public:
  explicit CMPQueueOf(size_t capacity = SIZE_MAX) : capacity_(capacity) {}
  CMPQueueOf(const CMPQueueOf&) = delete;
  CMPQueueOf& operator=(const CMPQueueOf&) = delete;

  bool Notify(T message) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (deleted_ || items_.size() >= capacity_) return false;
      items_.push_back(std::move(message));
    }
    cv_.notify_one();
    return true;
  }
  EQueueWait Wait(T* out, int32_t timeout) {
    std::unique_lock<std::mutex> hold(lock_);
    if (!MPWait(hold, cv_, timeout, [this] { return deleted_ || !items_.empty(); })) return EQueueWait::kTimeout;
    if (items_.empty()) return EQueueWait::kDeleted;
    *out = std::move(items_.front());
    items_.pop_front();
    return EQueueWait::kMessage;
  }
  // Wakes every waiter with kDeleted and drops what is queued.
  void Delete() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      deleted_ = true;
      items_.clear();
    }
    cv_.notify_all();
  }
  size_t Size() {
    std::lock_guard<std::mutex> hold(lock_);
    return items_.size();
  }

 private:
  std::mutex lock_;
  std::condition_variable cv_;
  std::deque<T> items_;
  size_t capacity_;
  bool deleted_ = false;
};

// The three-word message of the thread queues.
struct SMPWords {
  uintptr_t word1 = 0, word2 = 0, word3 = 0;
};
using CMPQueue = CMPQueueOf<SMPWords>;

class CMPSemaphore {
 public:
  CMPSemaphore(uint32_t maximum, uint32_t initial) : maximum_(maximum), count_(initial > maximum ? maximum : initial) {}
  CMPSemaphore(const CMPSemaphore&) = delete;
  CMPSemaphore& operator=(const CMPSemaphore&) = delete;
  // True when the semaphore was taken within the time-out.
  bool Wait(int32_t timeout);
  // False when it is already at its maximum (the signal is not kept).
  bool Signal();

 private:
  std::mutex lock_;
  std::condition_variable cv_;
  uint32_t maximum_;
  uint32_t count_;
};

// The semaphore a thread suspends on: it owns its semaphore.
using CTempMPSemaphore = CMPSemaphore;

// A critical region entered with a time-out on the process clock.
class CMPMutex {
 public:
  bool Lock(int32_t timeout);
  void Unlock();

 private:
  std::mutex lock_;
  std::condition_variable cv_;
  bool held_ = false;
};

// A thread whose work is Run. Flags are atomics, Join waits on the finished
// state instead of spinning, and the end is posted on the termination queue
// with the words ('died', this object, result).
class CMPThread {
 public:
  static constexpr uintptr_t kDiedCode = 0x64696564;  // 'died'

  CMPThread() = default;
  virtual ~CMPThread();
  CMPThread(const CMPThread&) = delete;
  CMPThread& operator=(const CMPThread&) = delete;

  virtual CMPThread* Start();
  bool IsAlive() const;
  bool IsCurrent() const;
  // Waits until resumed; a Resume that came first lets one Suspend pass.
  void Suspend() { suspend_.Wait(kDurationForever); }
  void Resume() { suspend_.Signal(); }
  // Requests shutdown and waits for the thread to end; returns at once on
  // the thread itself or for a thread never started.
  void Join();
  // The task's result, or kMPTimeoutErr when it has not ended in time.
  int32_t GetResult(int32_t timeout);
  bool ShutdownRequested() const { return shutdown_.load(std::memory_order_acquire); }
  void RequestShutdown() { shutdown_.store(true, std::memory_order_release); }

 protected:
  virtual void Run() = 0;
  virtual bool CreateSuspended() const { return false; }

 private:
  void EntryPoint();

  std::thread thread_;
  std::atomic<bool> started_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> shutdown_{false};
  std::atomic<bool> exceptionPosted_{false};
  std::atomic<std::thread::id> id_{};
  CTempMPSemaphore suspend_{1, 0};
  CMPQueue termination_;
  std::mutex endLock_;
  std::condition_variable endCv_;
};
