/*
 * Multiplexes queued tasks, timed tasks and descriptor handlers on one epoll set. Other threads
 * put work into containers guarded by lock_ and then write to an eventfd, which ends the loop's
 * wait. A turn calls the handlers of ready descriptors, then the posted tasks, then the timers
 * that are due, with the lock released while user code runs.
 */
#include "platform/runloop/run_loop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {

CRunLoop::CRunLoop() {
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  // Non-blocking, so that neither a drain with nothing to read nor a write to a full counter can
  // stall a thread.
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (epoll_ >= 0 && wake_ >= 0) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = wake_;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
  }
}

CRunLoop::~CRunLoop() {
  if (wake_ >= 0) close(wake_);
  if (epoll_ >= 0) close(epoll_);
}

std::shared_ptr<CRunLoop> CRunLoop::CurrentShared() {
  thread_local std::shared_ptr<CRunLoop> loop = Make();
  return loop;
}

CRunLoop& CRunLoop::Current() { return *CurrentShared(); }

std::shared_ptr<CRunLoop> CRunLoop::Make() { return std::shared_ptr<CRunLoop>(new CRunLoop()); }

bool CRunLoop::Post(Task task) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    posted_.push_back(std::move(task));
  }
  const uint64_t one = 1;
  // EAGAIN means the counter is full, so the descriptor is already readable and the loop will wake
  // anyway.
  return write(wake_, &one, sizeof one) == sizeof one || errno == EAGAIN;
}

void CRunLoop::PostAfter(std::chrono::microseconds delay, Task task) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    timers_.emplace(std::chrono::steady_clock::now() + delay, std::move(task));
  }
  // Wakes a loop that is already waiting, so it works out its time-out again with the new timer.
  const uint64_t one = 1;
  (void)!write(wake_, &one, sizeof one);
}

bool CRunLoop::AddDescriptor(int fd, Task handler) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Stored before epoll learns of the descriptor, so an event arriving at once finds its
    // handler.
    handlers_[fd] = std::make_shared<Task>(std::move(handler));
  }
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = fd;
  if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) == 0) return true;
  std::lock_guard<std::mutex> hold(lock_);
  handlers_.erase(fd);
  return false;
}

void CRunLoop::RemoveDescriptor(int fd) {
  epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
  std::lock_guard<std::mutex> hold(lock_);
  handlers_.erase(fd);
}

void CRunLoop::Drain() {
  uint64_t count = 0;
  (void)!read(wake_, &count, sizeof count);
}

int CRunLoop::RunOnce(int timeoutMs) {
  int wait = timeoutMs;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!posted_.empty()) wait = 0;
    if (!timers_.empty() && wait != 0) {
      // Rounded up: with 0.4 ms left the wait is 1 ms, where rounding down would give 0 and spin
      // until the timer is due.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(timers_.begin()->first -
                                                                    std::chrono::steady_clock::now());
      const int due = left.count() < 0 ? 0 : static_cast<int>(left.count());
      if (wait < 0 || due < wait) wait = due;
    }
  }
  epoll_event events[16];
  int n = epoll_wait(epoll_, events, 16, wait);
  // An interrupted wait counts as no events; queued tasks and due timers still run below.
  if (n < 0) n = 0;
  int ran = 0;
  for (int i = 0; i < n; ++i) {
    if (events[i].data.fd == wake_) {
      Drain();
      continue;
    }
    std::shared_ptr<Task> handler;
    {
      std::lock_guard<std::mutex> hold(lock_);
      auto it = handlers_.find(events[i].data.fd);
      // The shared copy keeps the handler alive if it removes its own descriptor while running. A
      // handler removed earlier in this batch is not found and is skipped.
      if (it != handlers_.end()) handler = it->second;
    }
    if (handler) {
      (*handler)();
      ++ran;
    }
  }
  std::vector<Task> tasks;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Taken after the drain, so a post that comes later leaves the eventfd readable for the next
    // turn. Tasks posted by the tasks below also wait for that turn.
    tasks.swap(posted_);
    const auto now = std::chrono::steady_clock::now();
    while (!timers_.empty() && timers_.begin()->first <= now) {
      tasks.push_back(std::move(timers_.begin()->second));
      timers_.erase(timers_.begin());
    }
  }
  for (Task& task : tasks) {
    task();
    ++ran;
  }
  return ran;
}

int CRunLoop::MillisToNextWork() {
  std::lock_guard<std::mutex> hold(lock_);
  if (!posted_.empty()) return 0;
  if (timers_.empty()) return -1;
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(timers_.begin()->first - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

void CRunLoop::Run() {
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (stop_) {
        // Cleared on the way out, so one Stop ends one Run and the loop can be run again.
        stop_ = false;
        return;
      }
    }
    RunOnce(-1);
  }
}

void CRunLoop::Stop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  const uint64_t one = 1;
  (void)!write(wake_, &one, sizeof one);
}

}  // namespace platform
