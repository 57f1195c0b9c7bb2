/*
 * Tests both reset modes, the time-out and the waking of blocked threads. The pauses before Set
 * give the waiting threads time to block, so that the tests cover a real wake-up and not just a
 * flag found raised.
 */
#include "engine/foundation/threads/win_event.h"

#include "engine/foundation/threads/locks.h"
#include "engine/foundation/threads/timers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST(CWinEvent, ResetModeDecidesHowManyWaitsASignalLetsThrough) {
  CWinEvent automatic(false, true);
  EXPECT_TRUE(automatic.Wait(0));
  // The first wait consumed the initial signal, and a time-out of 0 returns without sleeping.
  EXPECT_FALSE(automatic.Wait(0));

  CWinEvent manual(true, true);
  EXPECT_TRUE(manual.Wait(0));
  EXPECT_TRUE(manual.Wait(10));
  EXPECT_TRUE(manual.Reset());
  EXPECT_FALSE(manual.Wait(0));
  EXPECT_TRUE(manual.IsValid());
}

TEST(CWinEvent, WaitHonoursItsTimeout) {
  CWinEvent event(false, false);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(event.Wait(60));
  const auto waited = std::chrono::steady_clock::now() - start;
  // The lower bound allows 5 ms of tolerance; the upper one merely catches a wait that badly
  // overruns.
  EXPECT_GE(waited, std::chrono::milliseconds(55));
  EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST(CWinEvent, SetBeforeWaitIsNotLostAndWakesABlockedWaiter) {
  CWinEvent event(false, false);
  event.Set();
  EXPECT_TRUE(event.Wait(kInfiniteWait));

  std::atomic<bool> passed{false};
  std::thread waiter([&] {
    EXPECT_TRUE(event.Wait(kInfiniteWait));
    passed = true;
  });
  SleepMS(30);
  EXPECT_FALSE(passed.load());
  EXPECT_TRUE(event.Set());
  waiter.join();
  EXPECT_TRUE(passed.load());
}

TEST(CWinEvent, AutomaticResetLetsOneOfTwoWaitersThroughPerSet) {
  CWinEvent event(false, false);
  std::atomic<int> through{0};
  auto wait = [&] {
    if (event.Wait(300)) {
      ++through;
    }
  };
  std::thread a(wait);
  std::thread b(wait);
  // The thread that loses finds the flag lowered again and waits until its 300 ms are over, so
  // both joins return.
  SleepMS(30);
  event.Set();
  a.join();
  b.join();
  EXPECT_EQ(through.load(), 1);
}
