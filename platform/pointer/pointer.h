#pragma once

// The system pointer as the pen's pointer emulation sees it: where it is,
// the desktop it must stay on, and posted moves with the button state.

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::pointer {

struct SRect {
  int32_t left = 0, top = 0, width = 0, height = 0;
  bool Contains(int32_t x, int32_t y) const {
    return x >= left && y >= top && x - left < width && y - top < height;
  }
};

class IPointer {
 public:
  virtual ~IPointer() = default;
  virtual bool Position(int32_t* x, int32_t* y) = 0;
  // False when there is no desktop.
  virtual bool Desktop(SRect* region) = 0;
  // Moves the pointer to (x, y) with the one button down or up.
  virtual void Post(int32_t x, int32_t y, bool buttonDown) = 0;
};

// The X display's pointer through XTest; the display is opened on first use
// and, when there is none, the pointer does nothing.
std::unique_ptr<IPointer> MakeXTestPointer();

// A pointer for tests: a desktop of the given size, the events recorded.
class CRecordingPointer : public IPointer {
 public:
  struct SEvent {
    int32_t x, y;
    bool down;
    bool operator==(const SEvent&) const = default;
  };
  bool hasDesktop = true;
  SRect desktop{0, 0, 1024, 768};
  int32_t x = 500, y = 400;
  std::vector<SEvent> events;

  bool Position(int32_t* outX, int32_t* outY) override {
    *outX = x;
    *outY = y;
    return true;
  }
  bool Desktop(SRect* region) override {
    *region = desktop;
    return hasDesktop;
  }
  void Post(int32_t toX, int32_t toY, bool down) override {
    events.push_back({toX, toY, down});
    x = toX;
    y = toY;
  }
};

}  // namespace platform::pointer
