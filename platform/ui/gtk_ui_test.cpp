/*
 * Checks against a live X display that a GTK window which never activates still takes clicks. A
 * plain Xlib window on a second connection holds the focus while the tool window is shown, and
 * XTest then fakes a pointer click on its button. The handler's record shows which events arrived
 * and in what order. The window's X properties and the server's input focus are read afterwards,
 * so the outcome is judged by what the X server holds, not by what the backend reports.
 */
#include "platform/ui/gtk_ui.h"

#include "platform/ui/testing/gtk_test_support.h"

#include "testsupport/display/needs_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <cairo.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

namespace platform::ui {
namespace {

// The top-level X window titled name, or 0.
Window FindNamed(Display* x, const char* name) {
  // Looks only at the direct children of the root, where a window sits unless a window manager has
  // put it inside a frame. The child list and each title are allocated by Xlib and freed here.
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) {
      char* title = nullptr;
      if (XFetchName(x, children[i], &title) && title) {
        if (std::string(title) == name) found = children[i];
        XFree(title);
      }
    }
    XFree(children);
  }
  return found;
}

// Reads at most 64 atoms; a property that is missing or not of type ATOM gives an empty list. Xlib
// hands back 32-bit items as an array of long, the size of an Atom, so the data can be cast
// directly.
std::vector<Atom> AtomsOf(Display* x, Window w, const char* property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<Atom> atoms;
  if (XGetWindowProperty(x, w, XInternAtom(x, property, False), 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                         &data) == Success && data) {
    atoms.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
    XFree(data);
  }
  return atoms;
}

int RedPixels(const std::string& png) {
  return testing::CountPixels(png, [](uint32_t pixel) { return pixel == 0xFF0000; });
}

// A window of another application holds the input focus; a click on the
// never-activated window's button runs the window's own mouse-down first,
// then hits the button, and the focus stays where it was.
TEST(GtkUi, AClickOnANeverActivatedWindowHitsItsButtonWithoutTakingTheFocus) {
  TVO_NEED_DISPLAY();
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  const Window front = XCreateSimpleWindow(x, DefaultRootWindow(x), 400, 300, 100, 100, 0, 0, 0xFFFFFF);
  // Must be selected before mapping, or the MapNotify awaited below would never be sent.
  XSelectInput(x, front, StructureNotifyMask);
  XMapWindow(x, front);
  for (XEvent e; XNextEvent(x, &e), e.type != MapNotify;) {
  }
  // X refuses the focus to a window that is not viewable, hence the wait for MapNotify first.
  XSetInputFocus(x, front, RevertToParent, CurrentTime);
  XSync(x, False);

  std::string error;
  std::unique_ptr<IUi> ui = MakeGtkUi(error);
  ASSERT_NE(ui, nullptr) << error;
  std::vector<SEvent> events;
  SWindowOptions options;
  options.title = "Tool";
  options.neverActivate = true;
  options.events = {EEvent::MouseDown, EEvent::ControlHit};
  options.handler = [&](const SEvent& e) {
    events.push_back(e);
    // Leaves the mouse-down unhandled, so the button still gets its standard click.
    return kNotHandled;
  };
  const SWindowLayout layout{"Tool", 120, 60, {{1, EKind::Pane, {0, 0, 120, 60}}, {2, EKind::IconButton, {10, 10, 40, 40}, 1}}};
  IWindow* window = ui->CreateWindow(layout, options, error);
  ASSERT_NE(window, nullptr) << error;
  auto red = std::make_shared<SImage>();
  red->width = red->height = 24;
  red->rgba.resize(24 * 24 * 4);
  // Sets only red and alpha; resize left green and blue at 0, so the icon is opaque pure red.
  for (size_t i = 0; i < red->rgba.size(); i += 4) red->rgba[i] = red->rgba[i + 3] = 255;
  window->SetImage(2, red);
  window->MoveTo(50, 40);
  window->Show();
  const std::string snapshot = ::testing::TempDir() + "gtk_tool.png";
  // Waits until the icon is really drawn: it has 24 x 24 = 576 red pixels, and over 100 of them
  // suffice.
  ASSERT_TRUE(testing::PumpUntil([&] { return ui->Snapshot(*window, snapshot, error) && RedPixels(snapshot) > 100; }))
      << error;

  // Root coordinates: the window's origin (50, 40) plus (30, 30), the middle of the button, which
  // spans 10 to 50 both ways. The handler must therefore see 30, 30.
  XTestFakeMotionEvent(x, -1, 50 + 30, 40 + 30, CurrentTime);
  XTestFakeButtonEvent(x, 1, True, CurrentTime);
  XTestFakeButtonEvent(x, 1, False, CurrentTime);
  // Nothing below reads from this connection while waiting, so the requests must be pushed out
  // here.
  XFlush(x);
  ASSERT_TRUE(testing::PumpUntil([&] { return !events.empty() && events.back().kind == EEvent::ControlHit; }));
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0].kind, EEvent::MouseDown);
  EXPECT_EQ(events[0].x, 30);
  EXPECT_EQ(events[0].y, 30);
  EXPECT_EQ(events.back().control, 2);

  // What tells a window manager never to give the window the focus.
  const Window tool = FindNamed(x, "Tool");
  ASSERT_NE(tool, 0u);
  XWMHints* hints = XGetWMHints(x, tool);
  ASSERT_NE(hints, nullptr);
  EXPECT_TRUE((hints->flags & InputHint) && !hints->input);
  XFree(hints);
  EXPECT_EQ(AtomsOf(x, tool, "_NET_WM_WINDOW_TYPE"),
            std::vector<Atom>{XInternAtom(x, "_NET_WM_WINDOW_TYPE_UTILITY", False)});
  const std::vector<Atom> state = AtomsOf(x, tool, "_NET_WM_STATE");
  EXPECT_NE(std::find(state.begin(), state.end(), XInternAtom(x, "_NET_WM_STATE_ABOVE", False)), state.end());

  Window focus = 0;
  int revert = 0;
  XGetInputFocus(x, &focus, &revert);
  EXPECT_EQ(focus, front);
  XDestroyWindow(x, front);
  XCloseDisplay(x);
}

}  // namespace
}  // namespace platform::ui
