#include "engine/foundation/threads/locks.h"

#include "engine/foundation/threads/timers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

int64_t MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace

TEST(CMutexLock, TryFailsWhileAnotherThreadHoldsItAndBlockingWaitsForTheHolder) {
  CMutexLock lock;
  ASSERT_TRUE(lock.Enter(kInfiniteWait));
  std::atomic<bool> released{false};
  std::thread other([&] {
    EXPECT_FALSE(lock.Enter(0));
    const auto start = Clock::now();
    EXPECT_FALSE(lock.Enter(30));  // a timed wait gives up
    EXPECT_GE(MillisecondsSince(start), 25);
    EXPECT_TRUE(lock.Enter(kInfiniteWait));
    EXPECT_TRUE(released.load());
    lock.Leave();
  });
  SleepMS(80);
  released = true;
  lock.Leave();
  other.join();
  EXPECT_TRUE(lock.Enter(0));
  lock.Leave();
}

TEST(CRWLock, ReadersShareAndAWriterWithZeroTimeoutFailsAtOnce) {
  CRWLock lock;
  ASSERT_TRUE(lock.Enter(kSharedAccess, 0));
  std::thread other([&] {
    EXPECT_TRUE(lock.Enter(kSharedAccess, 0));
    lock.Leave();
    const auto start = Clock::now();
    EXPECT_FALSE(lock.Enter(kExclusiveAccess, 0));
    EXPECT_LT(MillisecondsSince(start), 500);
    EXPECT_FALSE(lock.Enter(kExclusiveAccess, 40));
    EXPECT_GE(MillisecondsSince(start), 35);
  });
  other.join();
  lock.Leave();
}

TEST(CRWLock, NestedWriterMustLeaveTwiceBeforeAReaderEnters) {
  CRWLock lock;
  ASSERT_TRUE(lock.Enter(kExclusiveAccess, kInfiniteWait));
  ASSERT_TRUE(lock.Enter(kExclusiveAccess, kInfiniteWait));
  std::atomic<int> readerIn{0};
  std::thread reader([&] {
    EXPECT_TRUE(lock.Enter(kSharedAccess, kInfiniteWait));
    readerIn = 1;
    lock.Leave();
  });
  lock.Leave();
  SleepMS(50);
  EXPECT_EQ(readerIn.load(), 0);
  lock.Leave();
  reader.join();
  EXPECT_EQ(readerIn.load(), 1);
}

TEST(CRWLock, WaitingWriterHoldsBackNewReadersUntilItGivesUp) {
  CRWLock lock;
  ASSERT_TRUE(lock.Enter(kSharedAccess, kInfiniteWait));
  std::thread writer([&] { EXPECT_FALSE(lock.Enter(kExclusiveAccess, 150)); });
  SleepMS(40);
  std::thread reader([&] {
    // Blocked by the waiting writer, let in as soon as it gives up.
    const auto start = Clock::now();
    EXPECT_TRUE(lock.Enter(kSharedAccess, 2000));
    EXPECT_GE(MillisecondsSince(start), 50);
    EXPECT_LT(MillisecondsSince(start), 1500);
    lock.Leave();
  });
  writer.join();
  reader.join();
  lock.Leave();
}
