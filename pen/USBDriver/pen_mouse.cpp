/*
 * Turns pen positions into pointer moves in 16.16 fixed point. A big-endian table holds curves of
 * cursor speed against device speed; SetupAcceleration blends two of them for the wanted
 * acceleration, scales them for the resolution and stores the result as straight segments.
 * CPenMouse takes the difference between successive positions, scales it through those segments,
 * keeps the lost fractions for the next move and posts the result within the desktop. The
 * resolution must be set before a curve can be built, and the first position after activation only
 * serves as a reference.
 */
#include "pen/USBDriver/pen_mouse.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace pen {
namespace {

// The product is formed in 64 bits and truncated toward zero: 0x8000 times 0x8000 gives 0x4000, a
// quarter.
Fixed FixMul(int64_t a, int64_t b) { return static_cast<Fixed>((a * b) / kFixedOne); }
// Division by zero yields the largest value instead of trapping.
Fixed FixDiv(int64_t a, int64_t b) { return b == 0 ? kFixedMax : static_cast<Fixed>((a * kFixedOne) / b); }
// The cast truncates, so half a unit is added away from zero to round to nearest.
Fixed FromDouble(double v) { return static_cast<Fixed>(v * kFixedOne + (v < 0 ? -0.5 : 0.5)); }

void PutBe32(std::vector<uint8_t>* out, Fixed v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(u >> shift));
}
void PutBe16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v >> 8));
  out->push_back(static_cast<uint8_t>(v));
}

struct SPoint {
  Fixed device, cursor;
};
struct SCurve {
  Fixed acceleration = 0;
  std::vector<SPoint> points;
};

// Reads the table byte by byte; false when it is cut short.
bool ReadTable(const std::vector<uint8_t>& t, Fixed* midpoint, std::vector<SCurve>* curves) {
  // The order is midpoint, a skipped 32-bit word and a 16-bit curve count, then for each curve its
  // acceleration, a 16-bit point count and the device and cursor pairs.
  size_t at = 0;
  auto be32 = [&](Fixed* v) {
    // Checked before the bytes are touched, so a short table fails instead of being read past its
    // end.
    if (at + 4 > t.size()) return false;
    *v = static_cast<Fixed>(uint32_t{t[at]} << 24 | uint32_t{t[at + 1]} << 16 | uint32_t{t[at + 2]} << 8 | t[at + 3]);
    at += 4;
    return true;
  };
  auto be16 = [&](uint16_t* v) {
    if (at + 2 > t.size()) return false;
    *v = static_cast<uint16_t>(t[at] << 8 | t[at + 1]);
    at += 2;
    return true;
  };
  Fixed unused;
  uint16_t count = 0;
  if (!be32(midpoint) || !be32(&unused) || !be16(&count)) return false;
  for (uint16_t c = 0; c < count; ++c) {
    SCurve curve;
    uint16_t points = 0;
    if (!be32(&curve.acceleration) || !be16(&points)) return false;
    for (uint16_t p = 0; p < points; ++p) {
      SPoint point;
      if (!be32(&point.device) || !be32(&point.cursor)) return false;
      curve.points.push_back(point);
    }
    curves->push_back(std::move(curve));
  }
  return true;
}

// The cursor speed of a curve at a device speed: on the line through the
// neighbouring points (from the origin before the first, flat after the last).
Fixed CurveAt(const SCurve& curve, Fixed device) {
  SPoint previous{0, 0};
  for (const SPoint& p : curve.points) {
    if (device <= p.device) {
      const int64_t run = int64_t{p.device} - previous.device;
      // Two points at the same device speed, or a first point at 0, would otherwise divide by
      // zero.
      if (run == 0) return p.cursor;
      // Between (0.4423, 0.375) and (4.3077, 16.5), a device speed of 2.375 lies halfway and gives
      // 8.4375.
      return static_cast<Fixed>(previous.cursor + (int64_t{p.cursor - previous.cursor} * (device - previous.device)) / run);
    }
    previous = p;
  }
  return previous.cursor;
}

}  // namespace

// Two curves: acceleration 0 with the single point (1, 1), and acceleration 1 with nine points.
// That is 10 bytes of header, 14 for the first curve and 78 for the second, 102 in all.
const std::vector<uint8_t>& AccelerationTable() {
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t;
    PutBe32(&t, FromDouble(0.5));
    PutBe32(&t, 0);
    PutBe16(&t, 2);
    PutBe32(&t, 0);
    PutBe16(&t, 1);
    PutBe32(&t, kFixedOne);
    PutBe32(&t, kFixedOne);
    PutBe32(&t, kFixedOne);
    PutBe16(&t, 9);
    const double points[9][2] = {{0.4423065, 0.375}, {4.3076935, 16.5}, {12.0, 95.0},
                                 {22.92308, 139.0},  {29.230774, 148.5}, {34.461533, 150.0},
                                 {36.384613, 150.0}, {38.0, 150.0},      {40.0, 150.0}};
    for (const auto& p : points) {
      PutBe32(&t, FromDouble(p[0]));
      PutBe32(&t, FromDouble(p[1]));
    }
    return t;
  }();
  return table;
}

bool SetupAcceleration(const std::vector<uint8_t>& table, Fixed desired, Fixed resolution,
                       std::vector<CursorDeviceSegment>* segments) {
  // Tested before the sign, so a negative acceleration with a zero resolution leaves *segments
  // untouched.
  if (table.empty() || resolution == 0) return false;
  if (desired < 0) {
    segments->clear();
    return false;
  }
  Fixed midpoint = 0;
  std::vector<SCurve> curves;
  if (!ReadTable(table, &midpoint, &curves) || curves.empty()) return false;
  const Fixed deviceScale = FixDiv(resolution, 67 * kFixedOne);
  const Fixed cursorScale = FixDiv(96 * kFixedOne, 67 * kFixedOne);
  const Fixed half = kFixedOne / 2;
  // Maps 0..0.5 onto 0..midpoint and the rest onto midpoint..1. A midpoint of 0.25 would turn 0.75
  // into 0.625; with the built-in midpoint of 0.5 the value stays as it is.
  const Fixed mapped = desired <= half ? FixMul(2 * int64_t{desired}, midpoint)
                                       : midpoint + FixMul(2 * int64_t{desired - half}, kFixedOne - midpoint);
  const SCurve* lower = nullptr;
  const SCurve* upper = nullptr;
  // Finds the last curve below the mapped value and the first at or above it; they are neighbours
  // only if the table lists accelerations in ascending order.
  for (const SCurve& c : curves) {
    if (c.acceleration < mapped) lower = &c;
    if (c.acceleration >= mapped && !upper) upper = &c;
  }
  Fixed weight = 0;
  if (!upper) {
    upper = lower = &curves.back();
    weight = upper->acceleration == 0 ? 0 : FixDiv(mapped, upper->acceleration);
  } else if (!lower) {
    lower = upper;
  } else if (upper->acceleration != lower->acceleration) {
    // The share of the upper curve: between accelerations 0 and 1, a mapped 0.25 gives 0.25.
    weight = FixDiv(int64_t{mapped} - lower->acceleration, int64_t{upper->acceleration} - lower->acceleration);
  }
  // The breakpoints: those of the curve the weight selects wholly, else the
  // union of both in order of device speed.
  std::vector<Fixed> speeds;
  if (weight < kFixedOne || lower == upper)
    for (const SPoint& p : lower->points) speeds.push_back(p.device);
  // With the built-in table a weight of 0.25 collects 1 + 9 = 10 speeds, while a weight of 1 takes
  // only the nine of the upper curve.
  if (weight > 0 && lower != upper)
    for (const SPoint& p : upper->points) speeds.push_back(p.device);
  std::sort(speeds.begin(), speeds.end());
  speeds.erase(std::unique(speeds.begin(), speeds.end()), speeds.end());
  std::vector<CursorDeviceSegment> built;
  try {
    // With the room reserved here, the later push_back calls need no further memory, so this is
    // the one allocation of built that can fail.
    built.reserve(speeds.size());
  } catch (const std::bad_alloc&) {
    return false;  // the old curve stays
  }
  Fixed previousDevice = 0, previousCursor = 0;
  for (size_t i = 0; i < speeds.size(); ++i) {
    const Fixed low = CurveAt(*lower, speeds[i]);
    const Fixed high = CurveAt(*upper, speeds[i]);
    const Fixed cursor = FixMul(low + FixMul(weight, int64_t{high} - low), cursorScale);
    const Fixed device = FixMul(speeds[i], deviceScale);
    const int64_t run = int64_t{device} - previousDevice;
    // Different speeds can become equal once scaled and truncated; such a step gets slope 0.
    const Fixed slope = run == 0 ? 0 : FixDiv(int64_t{cursor} - previousCursor, run);
    // The intercept makes the line pass through its breakpoint. The last segment is open-ended, so
    // faster moves still find one.
    built.push_back({i + 1 == speeds.size() ? kFixedMax : device, slope, cursor - FixMul(slope, device)});
    previousDevice = device;
    previousCursor = cursor;
  }
  segments->swap(built);
  return true;
}

void ScaleAxes(const std::vector<CursorDeviceSegment>& segments, int32_t* dx, Fixed* fractionX, int32_t* dy,
               Fixed* fractionY) {
  const int64_t ax = std::llabs(*dx), ay = std::llabs(*dy);
  // Estimates the length without a square root as the longer side plus half the shorter: (10, 5)
  // gives 12.5.
  const int64_t magnitude = (std::max(ax, ay) * kFixedOne) + (std::min(ax, ay) * kFixedOne) / 2;
  // An unmoved pen keeps its fractions, and without a curve the move passes unscaled.
  if (magnitude == 0 || segments.empty()) return;
  const CursorDeviceSegment* segment = &segments.back();
  for (const CursorDeviceSegment& s : segments)
    if (s.devUnits >= magnitude) {
      segment = &s;
      break;
    }
  // Cursor speed divided by device speed. On the straight curve at 200 dpi a magnitude of 10 gives
  // about 4.8, a scale of 0.48.
  const int64_t scale = ((segment->intercept + (magnitude * segment->slope) / kFixedOne) * kFixedOne) / magnitude;
  // Moving 10 twice at 0.48 gives 4 with 0.8 carried, then 5 with 0.6 carried. Quotient and
  // remainder both follow the sign, so -4.8 splits into -4 and -0.8.
  const int64_t x = int64_t{*dx} * scale + *fractionX;
  const int64_t y = int64_t{*dy} * scale + *fractionY;
  *dx = static_cast<int32_t>(x / kFixedOne);
  *dy = static_cast<int32_t>(y / kFixedOne);
  *fractionX = static_cast<Fixed>(x % kFixedOne);
  *fractionY = static_cast<Fixed>(y % kFixedOne);
}

CPenMouse::CPenMouse(platform::pointer::IPointer* pointer) : pointer_(pointer) {
  // Set first because SetResolution already builds a curve from it; SetAcceleration in turn needs
  // a resolution other than zero.
  acceleration_ = kFixedOne;
  SetResolution(200);
  SetAcceleration(1.0f);
  SetDoubleTime(20);
}

bool CPenMouse::setupForAcceleration(Fixed acceleration) {
  if (!SetupAcceleration(AccelerationTable(), acceleration, resolution_, &segments_)) return false;
  acceleration_ = acceleration;
  // Fractions left over from the old curve are dropped, but only when the new one was built.
  fractionX_ = fractionY_ = 0;
  return true;
}

void CPenMouse::SetResolution(uint32_t dpi) {
  resolution_ = static_cast<Fixed>(dpi * kFixedOne);
  setupForAcceleration(acceleration_);
}

void CPenMouse::SetAcceleration(float acceleration) {
  acceleration_ = FromDouble(acceleration);
  setupForAcceleration(acceleration_);
}

void CPenMouse::Activate(int32_t x, int32_t y) {
  lastX_ = x;
  lastY_ = y;
  active_ = true;
}

void CPenMouse::Move(int32_t x, int32_t y) {
  if (!active_) {
    Activate(x, y);
    return;
  }
  if (x == lastX_ && y == lastY_) return;
  int32_t dx = lastX_ - x, dy = lastY_ - y;  // against the pen's motion
  // A jump leaves the last position unchanged, so the next move is still measured from before it.
  if (std::abs(dx) >= 100 || std::abs(dy) >= 100) return;
  ScaleAxes(segments_, &dx, &fractionX_, &dy, &fractionY_);
  PerformRelativeMove(dx, dy);
  lastX_ = x;
  lastY_ = y;
}

void CPenMouse::PerformRelativeMove(int32_t dx, int32_t dy) {
  if (!pointer_) return;
  int32_t x = 0, y = 0;
  platform::pointer::SRect desktop;
  // Starting inside the desktop is what guarantees that the loop below ends: at worst the move
  // shrinks to (0, 0).
  if (!pointer_->Desktop(&desktop) || !pointer_->Position(&x, &y) || !desktop.Contains(x, y)) return;
  while (!desktop.Contains(x + dx, y + dy)) {
    // The longer component gives way first, and dy on a tie. At x = 1020 with a right edge at
    // 1024, a dx of 5 shrinks to 3.
    if (std::abs(dx) > std::abs(dy))
      dx += dx > 0 ? -1 : 1;
    else
      dy += dy > 0 ? -1 : 1;
  }
  pointer_->Post(x + dx, y + dy, buttonDown_);
}

void CPenMouse::ButtonDown() {
  buttonDown_ = true;
  // An empty move posts the new button state at the current position.
  PerformRelativeMove(0, 0);
}

void CPenMouse::ButtonUp() {
  buttonDown_ = false;
  PerformRelativeMove(0, 0);
}

// With keepButton the pressed state survives, and the next Move only records a new reference
// position.
void CPenMouse::Deactivate(bool keepButton) {
  if (!keepButton) ButtonUp();
  active_ = false;
}

}  // namespace pen
