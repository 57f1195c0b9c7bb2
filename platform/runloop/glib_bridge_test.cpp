#include "platform/runloop/glib_bridge.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace platform {
namespace {

// Work posted from another thread, and delayed work, run while only GLib's
// loop turns.
TEST(GlibRunLoopBridge, RunsPostedAndDelayedWorkFromGlibsLoop) {
  auto loop = CRunLoop::Make();
  CGlibRunLoopBridge bridge(loop);
  std::vector<int> ran;
  std::thread poster([&] { loop->Post([&] { ran.push_back(1); }); });
  poster.join();
  loop->PostAfter(std::chrono::milliseconds(20), [&] { ran.push_back(2); });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ran.size() < 2 && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace platform
