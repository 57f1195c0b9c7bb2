/*
 * Exercises the thread, semaphore, queue and mutex wrappers with real threads. Tests that need a
 * thread stopped at a known point hold it on a semaphore or a suspend, then poll with a time-out
 * of 0 to show that it has not moved on. Results written by helper threads are plain variables, so
 * they are read only after the helper is joined. The semaphore time-out test runs on a manual
 * clock, which its own loop advances.
 */
#include "pen/USBDriver/mp_tasks.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// The clock belongs to the fixture, so TearDown must detach it from the platform before it is
// destroyed.
class ManualClockTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetClock(&clock_); }
  void TearDown() override { platform::SetClock(nullptr); }
  platform::CManualClock clock_;
};

// Positive values are milliseconds and negative ones microseconds, so -250 gives 250 microseconds.
// Forever gives no duration at all.
TEST(MPDuration, ReadsTheTimeOutConvention) {
  struct {
    int32_t timeout;
    std::optional<std::chrono::nanoseconds> expected;
  } const cases[] = {
      {0, std::chrono::nanoseconds(0)},
      {1000, std::chrono::milliseconds(1000)},
      {-250, std::chrono::microseconds(250)},
      {kDurationForever, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(MPDuration(c.timeout), c.expected) << c.timeout;
}

// Runs until asked to stop, waiting on a semaphore the test controls.
class CGatedThread : public CMPThread {
 public:
  // Holds at most one signal and starts with none, so Run blocks in its first wait.
  CMPSemaphore gate{1, 0};
  std::atomic<bool> joinedItself{false};

 protected:
  void Run() override {
    gate.Wait(kDurationForever);
    Join();  // on itself: returns at once
    joinedItself = true;
    while (!ShutdownRequested()) gate.Wait(kDurationForever);
  }
};

TEST(MPThread, ReportsItsResultOnlyAfterItEndsAndJoinWaitsForTheEnd) {
  CGatedThread thread;
  thread.Start();
  EXPECT_EQ(thread.GetResult(0), kMPTimeoutErr);
  EXPECT_TRUE(thread.IsAlive());
  EXPECT_FALSE(thread.IsCurrent());
  // Lets Run past its first wait. The loop may use up a later signal before the shutdown is
  // requested and wait again, so the opener keeps signalling until the thread has ended.
  thread.gate.Signal();
  // Join requests the shutdown; the gate lets the loop see it.
  std::thread opener([&] {
    while (thread.IsAlive()) thread.gate.Signal();
  });
  thread.Join();
  opener.join();
  EXPECT_TRUE(thread.joinedItself);
  EXPECT_FALSE(thread.IsAlive());
  EXPECT_EQ(thread.GetResult(kDurationForever), 0);
}

class CSuspendingThread : public CMPThread {
 public:
  std::atomic<int> passes{0};
  CMPSemaphore firstPassed{1, 0};

 protected:
  void Run() override {
    Suspend();
    ++passes;
    firstPassed.Signal();
    Suspend();
    ++passes;
  }
};

TEST(MPThread, ResumesBeforeASuspendLetOnlyOneSuspendPass) {
  CSuspendingThread thread;
  thread.Resume();
  thread.Resume();  // not kept: the semaphore holds one
  thread.Start();
  // The signal comes after the increment, so passes is at least 1 from here on.
  ASSERT_TRUE(thread.firstPassed.Wait(kDurationForever));
  EXPECT_EQ(thread.GetResult(0), kMPTimeoutErr);  // waiting in the second Suspend
  EXPECT_EQ(thread.passes.load(), 1);
  thread.Resume();
  EXPECT_EQ(thread.GetResult(kDurationForever), 0);
  EXPECT_EQ(thread.passes.load(), 2);
}

TEST_F(ManualClockTest, SemaphoreWaitsEndByTheClockAndSignalsStopAtTheMaximum) {
  CMPSemaphore semaphore(1, 1);
  EXPECT_FALSE(semaphore.Signal());
  EXPECT_TRUE(semaphore.Wait(0));
  EXPECT_FALSE(semaphore.Wait(0));
  std::atomic<bool> done{false};
  // Starts as true, so the false expected below can only come from the wait.
  bool taken = true;
  // The waiter may begin its wait after some advances have already happened, so the clock is moved
  // until it reports done, not by a fixed 1000 ms.
  std::thread waiter([&] {
    taken = semaphore.Wait(1000);
    done = true;
  });
  while (!done) clock_.Advance(std::chrono::milliseconds(100));
  waiter.join();
  EXPECT_FALSE(taken);
  EXPECT_TRUE(semaphore.Signal());
  EXPECT_TRUE(semaphore.Wait(1000));
}

TEST(MPQueue, RefusesMessagesBeyondItsCapacityAndWakesWaitersWhenDeleted) {
  CMPQueue queue(2);
  EXPECT_TRUE(queue.Notify({1, 2, 3}));
  EXPECT_TRUE(queue.Notify({4, 5, 6}));
  EXPECT_FALSE(queue.Notify({7, 8, 9}));
  SMPWords words;
  ASSERT_EQ(queue.Wait(&words, 0), EQueueWait::kMessage);
  EXPECT_EQ(words.word1, 1u);
  EXPECT_EQ(words.word3, 3u);
  ASSERT_EQ(queue.Wait(&words, 0), EQueueWait::kMessage);
  // The refused third message left nothing behind: two were accepted and two came out.
  EXPECT_EQ(queue.Wait(&words, 0), EQueueWait::kTimeout);
  EQueueWait seen = EQueueWait::kMessage;
  // The waiter may be blocked already or arrive after the deletion; kDeleted is expected either
  // way.
  std::thread waiter([&] { seen = queue.Wait(&words, kDurationForever); });
  queue.Delete();
  waiter.join();
  EXPECT_EQ(seen, EQueueWait::kDeleted);
  EXPECT_FALSE(queue.Notify({1, 1, 1}));
}

TEST(MPMutex, LockWithATimeOutFailsWhileHeldElsewhere) {
  CMPMutex mutex;
  ASSERT_TRUE(mutex.Lock(kDurationForever));
  bool got = true;
  std::thread([&] { got = mutex.Lock(0); }).join();
  EXPECT_FALSE(got);
  mutex.Unlock();
  // The helper releases what it locked, so the mutex is not left held by a thread that has ended.
  std::thread([&] {
    got = mutex.Lock(0);
    if (got) mutex.Unlock();
  }).join();
  EXPECT_TRUE(got);
}

}  // namespace
