#include "engine/server/core/request_context.h"

#include "engine/registry/server_reg.h"
#include "engine/server/stats/serving_times.h"
#include "engine/server/testing/fake_request_context.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ReplyStream, BlocksCarryThePrefixOnlyWhenFirst) {
  const struct {
    bool first;
    char type;
    const char* payload;
    const char* block;
  } cases[] = {
      {true, 'F', "hello", "TVO:F:00000005:hello:"},
      {false, 'F', "hello", "F:00000005:hello:"},
      {false, 'R', "", "R:00000000::"},
  };
  for (const auto& c : cases) {
    FakeRequestContext context;
    CRequestContextTranslationCallback callback(&context, nullptr, [] { return int64_t{0}; });
    if (!c.first) callback.SendTranslationBlock(reinterpret_cast<const unsigned char*>("x"), 1, 'R');
    ASSERT_TRUE(callback.SendTranslationBlock(reinterpret_cast<const unsigned char*>(c.payload),
                                              static_cast<int>(std::strlen(c.payload)), c.type));
    EXPECT_EQ(context.blocks.back(), c.block);
    // Headers go out once, before the first block.
    ASSERT_EQ(context.headers.size(), 1u);
    EXPECT_EQ(context.headers[0], s_szClientHttpHeader);
    EXPECT_TRUE(context.automaticFlush);
  }
}

TEST(ReplyStream, PartialRepliesWaitForTheDoublingInterval) {
  int64_t now = 0;
  FakeRequestContext context;
  CServingTimes times([&] { return now; });
  CRequestContextTranslationCallback callback(&context, &times, [&] { return now; });
  IBServerReg* reply = GetSR()->new_node();
  reply->set_id(10);

  IBServerReg* first = reply->create(4);
  first->set(7);
  now = 500'000;  // 0.5 s: too early, the node stays in the reply
  EXPECT_EQ(callback.SetTranslation(first), 0);
  EXPECT_TRUE(context.blocks.empty());
  EXPECT_EQ(reply->num_children(), 1);

  now = 1'200'000;  // 1.2 s: sent, and the next send waits 2 s
  EXPECT_EQ(callback.SetTranslation(first), 0);
  ASSERT_EQ(context.blocks.size(), 1u);
  EXPECT_EQ(context.blocks[0].rfind("TVO:R:", 0), 0u) << context.blocks[0];
  EXPECT_EQ(reply->num_children(), 0);
  EXPECT_EQ(callback.GetInterval(), 2);
  EXPECT_EQ(times.GetStream(IServingTimes::kStreamSrToBuffer).count, 1);

  IBServerReg* second = reply->create(6);
  second->set(8);
  now = 1'200'000 + 1'900'000;
  EXPECT_EQ(callback.SetTranslation(second), 0);
  EXPECT_EQ(context.blocks.size(), 1u);
  now = 1'200'000 + 2'000'000;
  context.failSends = true;
  EXPECT_EQ(callback.SetTranslation(second), kFailedToSendReplyCode);
  ASSERT_EQ(context.blocks.size(), 2u);
  EXPECT_EQ(context.blocks[1].rfind("R:", 0), 0u) << context.blocks[1];
  EXPECT_EQ(callback.GetInterval(), 4);
  reply->Release();
}

}  // namespace
