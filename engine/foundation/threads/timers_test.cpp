/*
 * Checks the size limit of the time string, the stopwatch before, during and after a run, and the
 * spread of the random numbers.
 */
#include "engine/foundation/threads/timers.h"

#include "engine/foundation/threads/random_numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

TEST(Timers, SafeTimeStringNeedsRoomForDateLineFeedAndTerminator) {
  const time_t t = 0;
  struct tm broken {};
  // Converting to UTC keeps the expected text independent of the machine's time zone.
  ASSERT_TRUE(SafeUniversalTime(&t, &broken));
  char buffer[32];
  memset(buffer, 'z', sizeof buffer);
  EXPECT_FALSE(SafeTimeString(&broken, buffer, 25));
  EXPECT_EQ(buffer[0], 'z');
  EXPECT_TRUE(SafeTimeString(&broken, buffer, 26));
  EXPECT_STREQ(buffer, "Thu Jan  1 00:00:00 1970\n");
}

TEST(Timers, StopwatchGrowsWhileRunningAndStaysFixedAfterStop) {
  CPreciseTimer timer;
  EXPECT_FALSE(timer.IsRunning());
  EXPECT_EQ(timer.GetTime(), 0);
  timer.StartTimer();
  EXPECT_TRUE(timer.IsRunning());
  EXPECT_EQ(SleepMS(15), 0);
  const int64_t running = timer.GetTime();
  // 15 ms are 15,000 microseconds; there is no upper bound because a sleep may overrun.
  EXPECT_GE(running, 15000);
  timer.StopTimer();
  const int64_t stopped = timer.GetTime();
  SleepMS(5);
  EXPECT_EQ(timer.GetTime(), stopped);
  EXPECT_GE(stopped, running);
}

// Scratch names need numbers that seldom repeat; the lock's retry delays
// scale a number by 1 / 2,147,483,647 and need the whole range used.
TEST(Timers, RandomNumbersSpreadOverTheirWholeRange) {
  ASSERT_NE(CRandomNumbersDistributor::Get(), nullptr);
  std::set<int> seen;
  int largest = 0;
  for (int i = 0; i < 1000; ++i) {
    const int n = CRandomNumbersDistributor::GetRandomNumber();
    ASSERT_GE(n, 0);
    ASSERT_LE(n, 2147483647);
    seen.insert(n);
    largest = std::max(largest, n);
  }
  // Among 1000 even draws from 2^31 values about 0.0002 repeats are expected, so allowing ten
  // leaves a wide margin.
  EXPECT_GE(seen.size(), 990u);
  // 1 << 30 is the middle of the range.
  EXPECT_GE(largest, 1 << 30);
}
