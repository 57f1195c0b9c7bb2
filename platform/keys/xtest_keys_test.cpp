#include "platform/keys/keys.h"
#include "testsupport/display/needs_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

namespace platform::keys {
namespace {

// The key presses window receives within two seconds, up to count of them,
// as keysym and whether Control was held.
std::vector<std::pair<KeySym, bool>> Presses(Display* display, Window window, size_t count) {
  std::vector<std::pair<KeySym, bool>> presses;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (presses.size() < count && std::chrono::steady_clock::now() < deadline) {
    XEvent event;
    if (XCheckTypedWindowEvent(display, window, KeyPress, &event)) {
      presses.emplace_back(XLookupKeysym(&event.xkey, 0), (event.xkey.state & ControlMask) != 0);
      continue;
    }
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, 50);
  }
  return presses;
}

void SetActive(Display* display, Window window) {
  const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  if (window == None) {
    XDeleteProperty(display, DefaultRootWindow(display), active);
  } else {
    const long value = static_cast<long>(window);
    XChangeProperty(display, DefaultRootWindow(display), active, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
  }
  XSync(display, False);
}

// One test: the keys go to the focus, which the front window's lookup
// reads too, and the tests of one run share the display.
TEST(XTestKeys, SendsTheChordsToTheFocusAndNamesTheFrontWindowsClassAndProcess) {
  TVO_NEED_DISPLAY();
  std::string error;
  std::unique_ptr<IKeys> keys = MakeXTestKeys(error);
  ASSERT_TRUE(keys) << error;

  Display* display = XOpenDisplay(nullptr);
  ASSERT_TRUE(display);
  const Window root = DefaultRootWindow(display);
  const Window top = XCreateSimpleWindow(display, root, 0, 0, 60, 40, 0, 0, 0);
  const Window inner = XCreateSimpleWindow(display, top, 5, 5, 20, 20, 0, 0, 0);
  XClassHint hint{const_cast<char*>("keys"), const_cast<char*>("TvoKeysTest")};
  XSetClassHint(display, top, &hint);
  const long pid = getpid();
  XChangeProperty(display, top, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XSelectInput(display, inner, KeyPressMask | StructureNotifyMask);
  XMapWindow(display, top);
  XMapWindow(display, inner);
  XEvent mapped;
  XWindowEvent(display, inner, StructureNotifyMask, &mapped);
  XSetInputFocus(display, inner, RevertToParent, CurrentTime);
  SetActive(display, None);

  std::string comm;
  std::getline(std::ifstream("/proc/self/comm"), comm);
  // No _NET_ACTIVE_WINDOW (no window manager): the focus, and the class and
  // process of its top window.
  SFrontWindow front = keys->FrontWindow();
  EXPECT_EQ(front.id, inner);
  EXPECT_EQ(front.wmClass, "TvoKeysTest");
  EXPECT_EQ(front.pid, pid);
  EXPECT_EQ(front.process, comm);

  ASSERT_TRUE(keys->PasteChord(error)) << error;
  ASSERT_TRUE(keys->KeypadEnter(error)) << error;
  const auto presses = Presses(display, inner, 3);
  // Control itself, then v with Control held, then Enter without.
  EXPECT_EQ(presses, (std::vector<std::pair<KeySym, bool>>{{XK_Control_L, false}, {XK_v, true}, {XK_KP_Enter, false}}));

  // A window manager's active window wins over the focus; one that has
  // gone is no front window at all.
  SetActive(display, top);
  EXPECT_EQ(keys->FrontWindow().id, top);
  const Window gone = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  XDestroyWindow(display, gone);
  SetActive(display, gone);
  front = keys->FrontWindow();
  EXPECT_EQ(front.id, 0u);
  EXPECT_EQ(front.wmClass, "");
  SetActive(display, None);
  XCloseDisplay(display);
}

}  // namespace
}  // namespace platform::keys
