/*
 * Checks who is kept, who is dropped and how many references remain when texts are distributed to
 * fake contexts. The fakes record the headers and blocks they are sent, and can be told to fail.
 * Each context is declared before the distribution that refers to it, so it is still alive when
 * the destructor releases the remaining listeners.
 */
#include "engine/server/stats/request_listeners.h"

#include "engine/server/testing/fake_request_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void SendLine(CListenersTextDistribution& monitors, const std::string& line) {
  monitors.DistributeText(line.data(), static_cast<int>(line.size()));
}

TEST(RequestListeners, RegistrationSendsHeadersAndKeepsAtMostTheMaximum) {
  const std::string headers = "Content-type: text/plain\r\n\r\n";
  for (const int32_t maximum : {0, 2}) {
    // The contexts outlive the monitors that hold references on them.
    std::vector<FakeRequestContext> contexts(3);
    CListenersTextDistribution monitors(maximum);
    std::vector<bool> kept;
    for (FakeRequestContext& c : contexts) kept.push_back(monitors.RegisterListener(&c, 0));
    SendLine(monitors, "a\n");
    for (size_t i = 0; i < contexts.size(); ++i) {
      // The first contexts up to the maximum are kept: with 2, indexes 0 and 1; with 0, none.
      const bool expectKept = static_cast<int32_t>(i) < maximum;
      EXPECT_EQ(kept[i], expectKept) << maximum << " " << i;
      // Holds for refused contexts too, since the headers go out before the room in the list is
      // tested.
      EXPECT_EQ(contexts[i].headers, std::vector<std::string>{headers});
      EXPECT_EQ(contexts[i].blocks, expectKept ? std::vector<std::string>{"a\n"} : std::vector<std::string>{});
      // One reference is the context's own, the second is the listener's.
      EXPECT_EQ(contexts[i].references, expectKept ? 2 : 1);
    }
    EXPECT_EQ(monitors.HasListeners(), maximum > 0);
  }
  // A context whose headers cannot be sent is not kept.
  FakeRequestContext failing;
  CListenersTextDistribution monitors(4);
  failing.failSends = true;
  EXPECT_FALSE(monitors.RegisterListener(&failing, 0));
  EXPECT_EQ(failing.references, 1);
  EXPECT_FALSE(monitors.HasListeners());
}

TEST(RequestListeners, ACountedListenerGetsExactlyItsTextsAndAnUncountedOneStays) {
  struct SCase {
    int32_t count;
    size_t received;
  } cases[] = {{1, 1}, {3, 3}, {100, 100}, {0, 150}, {-1, 150}};
  // Each case sends 150 texts, so counts of 1, 3 and 100 run out before the end, while 0 and -1
  // set no limit.
  for (const SCase& c : cases) {
    FakeRequestContext context;
    CListenersTextDistribution monitors(1);
    ASSERT_TRUE(monitors.RegisterListener(&context, c.count));
    for (int i = 0; i < 150; ++i) SendLine(monitors, std::to_string(i) + "\n");
    EXPECT_EQ(context.blocks.size(), c.received) << c.count;
    EXPECT_EQ(context.blocks.front(), "0\n");
    const bool stays = c.count <= 0;
    EXPECT_EQ(monitors.HasListeners(), stays) << c.count;
    EXPECT_EQ(context.references, stays ? 2 : 1) << c.count;
  }
}

TEST(RequestListeners, AFailingListenerIsDroppedAndTheOthersGetTheText) {
  FakeRequestContext first, second, third, late;
  CListenersTextDistribution monitors(3);
  for (FakeRequestContext* c : {&first, &second, &third}) ASSERT_TRUE(monitors.RegisterListener(c, 0));
  // Set only after registration, which would otherwise fail on the headers.
  second.failSends = true;
  SendLine(monitors, "<DOM_ServerMessage/>\n");
  EXPECT_EQ(first.blocks, std::vector<std::string>{"<DOM_ServerMessage/>\n"});
  EXPECT_EQ(third.blocks, std::vector<std::string>{"<DOM_ServerMessage/>\n"});
  EXPECT_EQ(second.references, 1);
  EXPECT_EQ(monitors.GetListenerCount(), 2u);
  EXPECT_TRUE(monitors.HasListeners());
  SendLine(monitors, "next\n");
  // The one block is the failed attempt; a second would mean that the listener was still called
  // after being dropped.
  EXPECT_EQ(second.blocks.size(), 1u);
  EXPECT_EQ(third.blocks.back(), "next\n");

  // The last listeners fail: the flag turns false.
  first.failSends = true;
  third.failSends = true;
  SendLine(monitors, "last\n");
  EXPECT_FALSE(monitors.HasListeners());
  // 1 + 1: both contexts are back to their own reference.
  EXPECT_EQ(first.references + third.references, 2);
  // Freeing all releases what is left.
  ASSERT_TRUE(monitors.RegisterListener(&late, 0));
  monitors.FreeAll();
  EXPECT_EQ(late.references, 1);
  EXPECT_FALSE(monitors.HasListeners());
}

}  // namespace
