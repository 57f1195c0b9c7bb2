#pragma once

// The pen-as-pointer emulation: pen positions become relative pointer moves
// through an acceleration curve, kept on the desktop, with the pen's button.
// The device carries it configured; nothing in the framework drives it.

#include "platform/pointer/pointer.h"

#include <cstdint>
#include <vector>

namespace pen {

using Fixed = int32_t;  // 16.16
inline constexpr Fixed kFixedOne = 0x10000;
inline constexpr Fixed kFixedMax = 0x7FFFFFFF;

struct CursorDeviceSegment {
  Fixed devUnits;  // upper bound of the device speed
  Fixed slope;
  Fixed intercept;
  bool operator==(const CursorDeviceSegment&) const = default;
};

// The classic acceleration table (big-endian, 102 bytes).
const std::vector<uint8_t>& AccelerationTable();

// Builds the segments of the curve for a desired acceleration (16.16, 0..1)
// at a resolution (16.16 dpi). False for a missing table or zero
// resolution; a negative acceleration empties *segments and fails. When the
// new curve cannot be built, *segments is left as it was.
bool SetupAcceleration(const std::vector<uint8_t>& table, Fixed desired, Fixed resolution,
                       std::vector<CursorDeviceSegment>* segments);

// Scales a move through the curve, carrying the fractions between moves.
void ScaleAxes(const std::vector<CursorDeviceSegment>& segments, int32_t* dx, Fixed* fractionX, int32_t* dy,
               Fixed* fractionY);

class CPenMouse {
 public:
  explicit CPenMouse(platform::pointer::IPointer* pointer);
  void SetResolution(uint32_t dpi);
  void SetAcceleration(float acceleration);
  void SetDoubleTime(uint32_t t) { doubleTime_ = t; }
  bool Active() const { return active_; }
  void Activate(int32_t x, int32_t y);
  void Move(int32_t x, int32_t y);
  void ButtonDown();
  void ButtonUp();
  void Deactivate(bool keepButton);
  void PerformRelativeMove(int32_t dx, int32_t dy);
  const std::vector<CursorDeviceSegment>& Segments() const { return segments_; }

 private:
  bool setupForAcceleration(Fixed acceleration);

  platform::pointer::IPointer* pointer_;
  bool active_ = false;
  bool buttonDown_ = false;
  int32_t lastX_ = 0, lastY_ = 0;
  uint32_t doubleTime_ = 0;
  Fixed resolution_ = 0;
  Fixed acceleration_ = 0;
  std::vector<CursorDeviceSegment> segments_;
  Fixed fractionX_ = 0, fractionY_ = 0;
};

}  // namespace pen
