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

// Ordered by the lock's own state, not by sleeps: a reader that may not
// enter at once (wait 0) shows that the writer is waiting.
TEST(CRWLock, WaitingWriterHoldsBackNewReadersUntilItGivesUp) {
  CRWLock lock;
  ASSERT_TRUE(lock.Enter(kSharedAccess, kInfiniteWait));
  auto readerMayEnter = [&] {
    if (!lock.Enter(kSharedAccess, 0)) {
      return false;
    }
    lock.Leave();
    return true;
  };
  // On a loaded machine the writer may give up before this thread saw it
  // wait; the scene is then played again.
  bool seenWaiting = false;
  for (int attempt = 0; attempt < 20 && !seenWaiting; ++attempt) {
    std::atomic<bool> writerDone{false};
    std::atomic<bool> readerIn{false};
    std::thread writer([&] {
      EXPECT_FALSE(lock.Enter(kExclusiveAccess, 300));
      writerDone = true;
    });
    while (!writerDone.load() && readerMayEnter()) {
      std::this_thread::yield();
    }
    std::thread reader;
    if (!writerDone.load()) {
      seenWaiting = true;
      // Blocked by the waiting writer, let in once it gives up.
      reader = std::thread([&] {
        EXPECT_TRUE(lock.Enter(kSharedAccess, 60000));
        readerIn = true;
        lock.Leave();
      });
      // While new readers are still refused the writer is still waiting,
      // and the blocked reader must not have entered before that.
      for (;;) {
        const bool inBefore = readerIn.load();
        if (readerMayEnter()) {
          break;
        }
        EXPECT_FALSE(inBefore);
        std::this_thread::yield();
      }
    }
    writer.join();
    if (reader.joinable()) {
      reader.join();
      EXPECT_TRUE(readerIn.load());
    }
  }
  EXPECT_TRUE(seenWaiting);
  EXPECT_TRUE(readerMayEnter());
  lock.Leave();
}
