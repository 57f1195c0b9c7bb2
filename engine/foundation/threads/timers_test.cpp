#include "engine/foundation/threads/timers.h"

#include "engine/foundation/threads/random_numbers.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Timers, SafeTimeStringNeedsRoomForDateLineFeedAndTerminator) {
  const time_t t = 0;
  struct tm broken {};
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
  EXPECT_GE(running, 15000);
  timer.StopTimer();
  const int64_t stopped = timer.GetTime();
  SleepMS(5);
  EXPECT_EQ(timer.GetTime(), stopped);
  EXPECT_GE(stopped, running);
}

TEST(Timers, RandomNumbersAreNonNegative) {
  ASSERT_NE(CRandomNumbersDistributor::Get(), nullptr);
  for (int i = 0; i < 100; ++i) {
    EXPECT_GE(CRandomNumbersDistributor::GetRandomNumber(), 0);
  }
}
