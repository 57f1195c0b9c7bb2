#include "pen/USBDriver/pen_mouse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace pen {
namespace {

TEST(PenMouse, PrintTables) {
  for (double a : {1.0, 0.0}) {
    std::vector<CursorDeviceSegment> s;
    ASSERT_TRUE(SetupAcceleration(AccelerationTable(), static_cast<Fixed>(a * kFixedOne), 200 * kFixedOne, &s));
    for (auto& x : s) std::printf("{0x%08X, 0x%08X, %d},\n", static_cast<unsigned>(x.devUnits), static_cast<unsigned>(x.slope), x.intercept);
  }
}

}  // namespace
}  // namespace pen
