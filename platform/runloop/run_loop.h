#pragma once

// A per-thread event loop over epoll and an eventfd. Work posted from any
// thread runs on the loop's own thread, in the order posted; descriptors
// added to the loop call their handler on that thread when readable.
//
// The loop of a thread is made on first use and shared by every library of
// the process (this is a shared library of its own), so the pen framework and
// its client turn one loop. A client with a main loop of its own adds
// Descriptor() to it and calls RunOnce(0) when it becomes readable.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class CRunLoop {
 public:
  using Task = std::function<void()>;

  // The calling thread's loop.
  static CRunLoop& Current();
  // The same, held: an object that outlives its thread (a static port)
  // keeps the loop alive with it.
  static std::shared_ptr<CRunLoop> CurrentShared();
  // A loop of its own, for a thread that owns one explicitly (tests).
  static std::shared_ptr<CRunLoop> Make();
  ~CRunLoop();
  CRunLoop(const CRunLoop&) = delete;
  CRunLoop& operator=(const CRunLoop&) = delete;

  // Readable whenever the loop has work.
  int Descriptor() const { return epoll_; }

  // Thread safe. False only when the loop could not be woken.
  bool Post(Task task);
  // Runs the task after the delay (real time: the pacing of a simulated
  // device, never a time-out).
  void PostAfter(std::chrono::microseconds delay, Task task);
  // Calls handler on the loop's thread while fd is readable.
  bool AddDescriptor(int fd, Task handler);
  void RemoveDescriptor(int fd);

  // Runs what is ready, waiting up to timeoutMs for something (negative:
  // without limit). Returns the number of tasks and handlers run.
  int RunOnce(int timeoutMs);
  // Milliseconds until the earliest PostAfter task is due (0 when due or
  // when posted work waits), or -1 when nothing waits.
  int MillisToNextWork();
  // Runs until Stop; a Stop before Run makes the next Run return at once.
  void Run();
  // Thread safe.
  void Stop();

 private:
  CRunLoop();
  void Drain();

  int epoll_ = -1;
  int wake_ = -1;
  std::mutex lock_;
  std::vector<Task> posted_;
  std::multimap<std::chrono::steady_clock::time_point, Task> timers_;
  std::map<int, std::shared_ptr<Task>> handlers_;
  bool stop_ = false;
};

}  // namespace platform
