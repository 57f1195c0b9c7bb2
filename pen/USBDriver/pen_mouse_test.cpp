/*
 * Checks the acceleration curve and the pointer moves made from it, without a real pointer. The
 * curve tests compare built segments with fixed values and with the table's points recomputed in
 * floating point. The move tests use the straight curve, whose factor of 0.48 makes results easy
 * to follow by hand, and a recording pointer that collects what would be posted. In the last test
 * the steps build on each other, so their order and the event counts belong together.
 */
#include "pen/USBDriver/pen_mouse.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pen {
namespace {

using platform::pointer::CRecordingPointer;

// Truncates like the code under test: 8 tenths give 52428.
constexpr Fixed FixedOfTenths(int tenths) { return tenths * kFixedOne / 10; }

// Uses 200 dpi, the resolution CPenMouse starts with, and fails the calling test if no curve is
// built.
std::vector<CursorDeviceSegment> Curve(double acceleration) {
  std::vector<CursorDeviceSegment> segments;
  EXPECT_TRUE(SetupAcceleration(AccelerationTable(), static_cast<Fixed>(acceleration * kFixedOne), 200 * kFixedOne,
                                &segments));
  return segments;
}

TEST(PenMouse, AccelerationTableHasItsFixedLayout) {
  const std::vector<uint8_t>& table = AccelerationTable();
  ASSERT_EQ(table.size(), 102u);
  EXPECT_EQ(table[0] << 24 | table[1] << 16 | table[2] << 8 | table[3], 0x8000);  // midpoint 0.5
  EXPECT_EQ(table[8] << 8 | table[9], 2);                                          // two curves
}

TEST(PenMouse, SegmentsAtFullAccelerationFollowCurveOneScaledByTheResolution) {
  // 200 dpi: device speeds scaled by 200/67, cursor speeds by 96/67.
  const std::vector<CursorDeviceSegment> golden = {
      {0x000151FF, 0x0000682E, 1},         {0x000CDBD5, 0x0002009C, -138040},   {0x0023D21C, 0x0004E5FD, -2578519},
      {0x00446D43, 0x0001EEFB, 4381676},   {0x00574173, 0x0000B911, 9810536},   {0x0066DEAB, 0x0000233C, 13157415},
      {0x006C9C3D, 0x00000000, 14085300},  {0x00716EAE, 0x00000000, 14085300},  {kFixedMax, 0x00000000, 14085300},
  };
  const std::vector<CursorDeviceSegment> segments = Curve(1.0);
  EXPECT_EQ(segments, golden);
  // Checked against the table in floating point: each segment ends on a
  // point of curve 1.
  const double points[8][2] = {{0.4423065, 0.375},  {4.3076935, 16.5}, {12.0, 95.0},      {22.92308, 139.0},
                               {29.230774, 148.5}, {34.461533, 150.0}, {36.384613, 150.0}, {38.0, 150.0}};
  // The ninth segment is left out because its bound is kFixedMax, not a scaled point.
  for (size_t i = 0; i < 8; ++i) {
    const double device = segments[i].devUnits / 65536.0;
    EXPECT_NEAR(device, points[i][0] * 200 / 67, 1e-3) << i;
    // Slope and intercept are in 16.16 while device is already a plain number, so one division by
    // 65536 converts the sum. The tolerance is wider than for the device speed because the slope
    // was truncated.
    const double cursor = (segments[i].intercept + device * segments[i].slope) / 65536.0;
    EXPECT_NEAR(cursor, points[i][1] * 96 / 67, 2e-3) << i;
  }
}

// An acceleration of 0 selects the first curve alone. Its single point makes one open-ended
// segment, and the intercept of 1 is what truncating the slope leaves over.
TEST(PenMouse, SegmentsWithoutAccelerationAreTheStraightCurveZero) {
  // Cursor speed = device speed x (96/67) / (200/67) = 0.48 x device speed.
  EXPECT_EQ(Curve(0.0), (std::vector<CursorDeviceSegment>{{kFixedMax, 0x00007AE1, 1}}));
}

TEST(PenMouse, ANegativeAccelerationEmptiesTheCurveAndMissingInputFails) {
  std::vector<CursorDeviceSegment> segments = Curve(1.0);
  EXPECT_FALSE(SetupAcceleration(AccelerationTable(), 0, 0, &segments)) << "zero resolution";
  EXPECT_EQ(segments.size(), 9u) << "the old curve stays";
  EXPECT_FALSE(SetupAcceleration({}, 0, 200 * kFixedOne, &segments)) << "no table";
  // Comes last because this failure, unlike the two before it, empties the curve.
  EXPECT_FALSE(SetupAcceleration(AccelerationTable(), -kFixedOne, 200 * kFixedOne, &segments));
  EXPECT_TRUE(segments.empty());
}

TEST(PenMouse, ScaleAxesScalesByTheSegmentOfTheMovesMagnitudeAndCarriesFractions) {
  const std::vector<CursorDeviceSegment> straight = Curve(0.0);  // scale 0.48
  struct {
    int32_t dx, dy;
    int32_t wantX, wantY;
    Fixed fractionX;
  } const cases[] = {
      {0, 0, 0, 0, 0},                      // no move
      {10, 0, 4, 0, FixedOfTenths(8)},      // 4.8
      {-10, 5, -4, 2, -FixedOfTenths(8)},   // -4.8, 2.4
  };
  for (const auto& c : cases) {
    int32_t dx = c.dx, dy = c.dy;
    Fixed fx = 0, fy = 0;
    ScaleAxes(straight, &dx, &fx, &dy, &fy);
    EXPECT_EQ(dx, c.wantX) << c.dx << "," << c.dy;
    EXPECT_EQ(dy, c.wantY) << c.dx << "," << c.dy;
    // The truncated slope puts the scale slightly below 0.48, so the remainder is a few units off
    // the ideal 0.8.
    EXPECT_NEAR(fx, c.fractionX, 4) << c.dx << "," << c.dy;
  }
  // The carried fraction joins the next move: 4.8 + 4.8 = 9.6.
  int32_t dx = 10, dy = 0;
  Fixed fx = 0, fy = 0;
  ScaleAxes(straight, &dx, &fx, &dy, &fy);
  const int32_t first = dx;
  dx = 10;
  ScaleAxes(straight, &dx, &fx, &dy, &fy);
  // The moves come out as 4 and 5 with 0.6 still carried; without the carry the sum would be 8.
  EXPECT_EQ(first + dx, 9);
}

TEST(PenMouse, MovesActivateFirstIgnoreJumpsAndStayOnTheDesktop) {
  CRecordingPointer pointer;
  CPenMouse mouse(&pointer);
  mouse.SetAcceleration(0.0f);  // straight: 0.48 a dot
  mouse.Move(100, 100);
  EXPECT_TRUE(mouse.Active());
  EXPECT_TRUE(pointer.events.empty()) << "the first move only activates";
  mouse.Move(90, 100);  // the pointer moves against the pen: +4.8
  ASSERT_EQ(pointer.events.size(), 1u);
  // The pointer stood at (500, 400); 4 of the 4.8 is posted and 0.8 is carried.
  EXPECT_EQ(pointer.events[0], (CRecordingPointer::SEvent{504, 400, false}));
  mouse.Move(90, 100);  // same position: nothing
  mouse.Move(-20, 100);  // a jump of 110: ignored, the last position kept
  EXPECT_EQ(pointer.events.size(), 1u);
  pointer.x = 1020;  // near the right edge: shortened until inside
  // Measured from 90, since the jump was not recorded. The 4.8 plus the carried 0.8 gives a step
  // of 5, to 1025, which is cut back to 1023.
  mouse.Move(80, 100);
  ASSERT_EQ(pointer.events.size(), 2u);
  EXPECT_EQ(pointer.events[1].x, 1023);
  mouse.ButtonDown();
  EXPECT_TRUE(pointer.events.back().down);
  mouse.Deactivate(false);
  EXPECT_FALSE(pointer.events.back().down);
  EXPECT_FALSE(mouse.Active());
  pointer.hasDesktop = false;
  // Only activates the mouse again after the Deactivate above; the move after it is the one that
  // reaches the missing desktop.
  mouse.Move(0, 0);
  mouse.Move(5, 0);
  // The four are two moves, the press and the release made by Deactivate.
  EXPECT_EQ(pointer.events.size(), 4u) << "no desktop: nothing posted";
}

}  // namespace
}  // namespace pen
