/*
 * Fetches the selected text with the X selection protocol: it asks the PRIMARY owner to convert
 * the selection into a property on a private window, waits for the notification, then reads that
 * property. Each read opens and closes its own display connection, so nothing is kept between
 * calls but the timeout. The output bytes are assigned only after the type, format and size checks
 * pass.
 */
#include "agents/menu/primary_selection.h"

#include "app/ipc/talvero_bus.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <memory>

namespace talvero::agents::menu {
namespace {

struct SDisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

// Waits for the SelectionNotify of window until the deadline.
bool WaitForNotify(Display* display, Window window, std::chrono::steady_clock::time_point deadline, XEvent& event) {
  for (;;) {
    // The Xlib queue is emptied before polling, because events already taken off the socket would
    // not wake poll.
    while (XPending(display) > 0) {
      XNextEvent(display, &event);
      if (event.type == SelectionNotify && event.xselection.requestor == window) {
        return true;
      }
    }
    // Recomputed on each round, so unrelated events cannot extend the deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return false;
    }
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left.count())) < 0) {
      return false;
    }
  }
}

}  // namespace

bool CPrimarySelection::Read(std::string& bytes, std::string& why) {
  std::unique_ptr<Display, SDisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) {
    why = "no X display";
    return false;
  }
  Display* d = display.get();
  if (XGetSelectionOwner(d, XA_PRIMARY) == None) {
    why = "nothing is selected";
    return false;
  }
  // Never mapped; it only serves as the requestor that holds the property, and closing the
  // connection destroys it.
  const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  const Atom incr = XInternAtom(d, "INCR", False);
  const Atom property = XInternAtom(d, "TVO_SELECTION", False);
  XConvertSelection(d, XA_PRIMARY, utf8, property, window, CurrentTime);
  XFlush(d);
  XEvent event;
  if (!WaitForNotify(d, window, std::chrono::steady_clock::now() + m_timeout, event)) {
    why = "the owner of the selection did not answer";
    return false;
  }
  // A property of None is how an owner refuses the conversion.
  if (event.xselection.property == None) {
    why = "the selection is not offered as UTF-8 text";
    return false;
  }
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  // One byte past the limit tells a selection that is too long.
  const long words = static_cast<long>(ipc::kMaxOpenTextBytes / 4 + 1);
  const int status =
      XGetWindowProperty(d, window, property, 0, words, True, AnyPropertyType, &type, &format, &count, &left, &data);
  std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
  if (status != Success) {
    why = "the selection could not be read";
    return false;
  }
  // An INCR property announces a transfer in pieces. It is tested before the type check, which
  // would otherwise report it as not being UTF-8.
  if (type == incr) {
    why = "the selection is longer than 64 KiB";
    return false;
  }
  if (format != 8 || type != utf8) {
    why = "the selection is not offered as UTF-8 text";
    return false;
  }
  // A text of 65537 bytes fits the request and leaves nothing over, so the count must be tested as
  // well as the remainder.
  if (left > 0 || count > ipc::kMaxOpenTextBytes) {
    why = "the selection is longer than 64 KiB";
    return false;
  }
  bytes.assign(reinterpret_cast<const char*>(data), count);
  return true;
}

}  // namespace talvero::agents::menu
