/*
 * Exercises a set of numbered states that threads wait on and set while they hold its protection
 * object. A wait that succeeds uses up its state, so the next wait for that state blocks until it
 * is set again. The second test runs a full exchange over one shared buffer: state 1 hands the
 * buffer to the writer, state 0 hands it back, and state 2 reports that the writer has left its
 * loop, before the test reads the results.
 */
#include "engine/foundation/threads/thread_state_management.h"

#include "engine/foundation/threads/crash_guard.h"
#include "engine/foundation/threads/thread_global_data.h"
#include "engine/foundation/threads/timers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(CThreadStateManagement, WaitConsumesASetStateAndBlocksUntilTheNextSet) {
  // The valid states are 0 to 2, with 0 set from the start.
  CThreadStateManagement states(3, 0);
  std::atomic<bool> woken{false};
  {
    CThreadStateManagementProtection hold(states);
    EXPECT_TRUE(states.WaitForState(0));  // set at construction
  }
  std::thread waiter([&] {
    CThreadStateManagementProtection hold(states);
    EXPECT_TRUE(states.WaitForState(0));
    woken = true;
  });
  SleepMS(40);
  EXPECT_FALSE(woken.load());
  {
    // The waiter is blocked inside its own protected scope, so this one can be entered because the
    // wait gives up the lock while it blocks.
    CThreadStateManagementProtection hold(states);
    states.SetState(1);  // another state wakes nobody waiting for 0
  }
  SleepMS(20);
  EXPECT_FALSE(woken.load());
  {
    CThreadStateManagementProtection hold(states);
    EXPECT_TRUE(states.SetState(0));
  }
  waiter.join();
  EXPECT_TRUE(woken.load());
  CThreadStateManagementProtection hold(states);
  // 3 is one past the last state and -1 lies below the first; both calls fail at once instead of
  // blocking.
  EXPECT_FALSE(states.WaitForState(3));
  EXPECT_FALSE(states.SetState(-1));
}

namespace {

// The producer and writer-thread exchange of the glossary compiler: state 0
// buffer free, 1 data ready (or end), 2 writer finished.
struct SExchange {
  CThreadStateManagement states{3, 0};
  int buffer = 0;
  bool end = false;
  std::vector<int> stored;
  bool globalsFresh = false;
};

void Writer(void* argument) {
  auto* exchange = static_cast<SExchange*>(argument);
  CThreadGlobalData* globals = CThreadGlobalData::Get();
  // Has to be sampled on the new thread, since the values are per thread: error 0 here against the
  // 1113 set by the starter.
  exchange->globalsFresh = globals != nullptr && globals->GetJumpBuffer() == nullptr &&
                           globals->GetLastError() == 0 && GetCurrentThreadJumpBuffer() == nullptr;
  CThreadStateManagementProtection hold(exchange->states);
  for (;;) {
    exchange->states.WaitForState(1);
    // The check comes before the store because the buffer still holds the last number, 50, which
    // would otherwise be stored twice.
    if (exchange->end) {
      break;
    }
    exchange->stored.push_back(exchange->buffer);
    exchange->states.SetState(0);
  }
  exchange->states.SetState(2);
}

}  // namespace

TEST(CThreadStateManagement, StartedWriterThreadReceivesEveryBufferInOrder) {
  SExchange exchange;
  CThreadGlobalData::Get()->SetLastError(1113);  // not inherited by the new thread
  ASSERT_TRUE(CThreadStateManagement::StartThread(Writer, &exchange));
  {
    CThreadStateManagementProtection hold(exchange.states);
    for (int i = 1; i <= 5; ++i) {
      exchange.states.WaitForState(0);
      exchange.buffer = i * 10;
      exchange.states.SetState(1);
    }
    // Waits until 50 has been taken; raising the end flag earlier could make the writer leave
    // without storing it.
    exchange.states.WaitForState(0);
    exchange.end = true;
    exchange.states.SetState(1);
    exchange.states.WaitForState(2);
  }
  EXPECT_EQ(exchange.stored, (std::vector<int>{10, 20, 30, 40, 50}));
  EXPECT_TRUE(exchange.globalsFresh);
  CThreadGlobalData::Get()->SetLastError(0);
}
