/*
 * Exercises the run loop with real threads and an eventfd, and the manual clock both alone and
 * with a thread waiting on it. Most loop cases make a loop of their own, so nothing queued in one
 * test can leak into another.
 */
#include "platform/runloop/clock.h"
#include "platform/runloop/run_loop.h"

#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace platform {
namespace {

TEST(RunLoop, RunsWorkPostedFromOtherThreadsOnItsOwnThreadInOrder) {
  std::shared_ptr<CRunLoop> loop = CRunLoop::Make();
  std::vector<int> seen;
  std::thread::id ranOn;
  std::thread poster([&] {
    for (int i = 0; i < 5; ++i) loop->Post([&, i] { seen.push_back(i); ranOn = std::this_thread::get_id(); });
    // Queued after the five tasks, so the loop has run them all by the time Run returns.
    loop->Post([&] { loop->Stop(); });
  });
  loop->Run();
  poster.join();
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(RunLoop, StopBeforeRunEndsTheNextRunAndRunOnceWithoutWorkReturnsNothing) {
  std::shared_ptr<CRunLoop> loop = CRunLoop::Make();
  EXPECT_EQ(loop->RunOnce(0), 0);
  loop->Stop();
  loop->Run();  // returns at once
  SUCCEED();
}

TEST(RunLoop, CallsADescriptorsHandlerWhileItIsReadableAndNotAfterRemoval) {
  std::shared_ptr<CRunLoop> loop = CRunLoop::Make();
  const int fd = eventfd(0, EFD_NONBLOCK);
  int calls = 0;
  ASSERT_TRUE(loop->AddDescriptor(fd, [&] {
    uint64_t v;
    (void)!read(fd, &v, sizeof v);
    ++calls;
  }));
  const uint64_t one = 1;
  ASSERT_EQ(write(fd, &one, sizeof one), 8);
  EXPECT_EQ(loop->RunOnce(0), 1);
  EXPECT_EQ(calls, 1);
  loop->RemoveDescriptor(fd);
  // The descriptor is readable again, so a count of 0 shows that the removal took effect.
  ASSERT_EQ(write(fd, &one, sizeof one), 8);
  EXPECT_EQ(loop->RunOnce(0), 0);
  close(fd);
}

TEST(RunLoop, EachThreadHasItsOwnCurrentLoop) {
  CRunLoop* mine = &CRunLoop::Current();
  CRunLoop* other = nullptr;
  std::thread([&] { other = &CRunLoop::Current(); }).join();
  // Only the addresses are compared: the other thread's loop may be gone by now, but this thread's
  // loop existed throughout, so the two cannot share an address.
  EXPECT_NE(mine, other);
  EXPECT_EQ(mine, &CRunLoop::Current());
}

TEST(ManualClock, SleepsAdvanceTimeAndWaitsEndByTheClockNotByRealTime) {
  CManualClock clock;
  SetClock(&clock);
  const TimePoint start = Clock().Now();
  Clock().SleepFor(Millis(1000));
  EXPECT_EQ(Clock().Now() - start, Millis(1000));
  EXPECT_EQ(clock.Slept(), Millis(1000));

  std::mutex m;
  std::condition_variable cv;
  std::unique_lock<std::mutex> hold(m);
  // A zero time-out puts the deadline at the present, so the wait fails without the clock moving.
  EXPECT_FALSE(WaitFor(hold, cv, Millis(0), [] { return false; }));
  EXPECT_TRUE(WaitFor(hold, cv, Millis(5000), [] { return true; }));
  hold.unlock();

  bool timedOut = false;
  // Fixed before the thread starts, so the wait ends whether Advance runs before or after it
  // begins.
  const TimePoint deadline = clock.Now() + Millis(5000);
  std::thread waiter([&] {
    std::unique_lock<std::mutex> h(m);
    timedOut = !clock.WaitUntil(h, cv, deadline, [] { return false; });
  });
  clock.Advance(Millis(5000));
  waiter.join();
  EXPECT_TRUE(timedOut);
  // Restores the steady clock before the local one is destroyed.
  SetClock(nullptr);
}

}  // namespace
}  // namespace platform
