#include "platform/pointer/pointer.h"
#include "testsupport/display/needs_display.h"

#include <gtest/gtest.h>

namespace platform::pointer {
namespace {

// Needs an X display (scripts/test.sh gives the tests one under Xvfb).
TEST(XTestPointer, MovesThePointerOnTheScreenOrDoesNothingWithoutADisplay) {
  std::unique_ptr<IPointer> pointer = MakeXTestPointer();
  SRect desktop;
  if (!testsupport::HasDisplay()) {
    EXPECT_FALSE(pointer->Desktop(&desktop));
    pointer->Post(1, 1, false);  // nothing happens, nothing fails
  }
  TVO_NEED_DISPLAY();
  ASSERT_TRUE(pointer->Desktop(&desktop));
  EXPECT_GT(desktop.width, 20);
  pointer->Post(17, 19, false);
  int32_t x = 0, y = 0;
  ASSERT_TRUE(pointer->Position(&x, &y));
  EXPECT_EQ(x, 17);
  EXPECT_EQ(y, 19);
}

}  // namespace
}  // namespace platform::pointer
