/*
 * Drives the X pointer through one display connection, opened by whichever call comes first and
 * kept until destruction. Without a display or the XTest extension, queries return false and posts
 * are dropped. Posting remembers the button state so that a press or release is sent only when it
 * changes.
 */
#include "platform/pointer/pointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace platform::pointer {
namespace {

class CXTestPointer : public IPointer {
 public:
  ~CXTestPointer() override {
    if (display_) XCloseDisplay(display_);
  }
  bool Position(int32_t* x, int32_t* y) override {
    if (!Open()) return false;
    Window root, child;
    int rx, ry, wx, wy;
    unsigned mask;
    if (!XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
    *x = rx;
    *y = ry;
    return true;
  }
  bool Desktop(SRect* region) override {
    if (!Open()) return false;
    Screen* screen = DefaultScreenOfDisplay(display_);
    *region = SRect{0, 0, WidthOfScreen(screen), HeightOfScreen(screen)};
    return true;
  }
  void Post(int32_t x, int32_t y, bool down) override {
    if (!Open()) return;
    // Motion goes first so that a press lands at the new place; -1 means the screen the pointer is
    // on.
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    if (down != down_) XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
    down_ = down;
    XFlush(display_);
  }

 private:
  bool Open() {
    if (!tried_) {
      // Set before the attempt, so a failed open is never retried.
      tried_ = true;
      display_ = XOpenDisplay(nullptr);
      int event, error, major, minor;
      if (display_ && !XTestQueryExtension(display_, &event, &error, &major, &minor)) {
        XCloseDisplay(display_);
        display_ = nullptr;
      }
    }
    return display_ != nullptr;
  }
  bool tried_ = false;
  bool down_ = false;
  Display* display_ = nullptr;
};

}  // namespace

std::unique_ptr<IPointer> MakeXTestPointer() { return std::make_unique<CXTestPointer>(); }

}  // namespace platform::pointer
