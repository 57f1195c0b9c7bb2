#include "testsupport/pasteclient/selection_reader.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <cstdint>

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

// Waits for an event of type on window, leaving every other event queued.
bool WaitEvent(Display* display, Window window, int type, Clock::time_point deadline, XEvent& event) {
  for (;;) {
    if (XCheckTypedWindowEvent(display, window, type, &event)) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left));
  }
}

// Reads and deletes window's property; false when it is not there.
bool TakeProperty(Display* display, Window window, Atom property, SSelectionAnswer& piece) {
  piece.data.clear();
  long offset = 0;
  for (;;) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* bytes = nullptr;
    if (XGetWindowProperty(display, window, property, offset, 1 << 20, False, AnyPropertyType, &type, &format, &count,
                           &after, &bytes) != Success)
      return false;
    if (type == None) {
      if (bytes) XFree(bytes);
      return false;
    }
    piece.type = type;
    piece.format = format;
    if (format == 32) {
      // Xlib hands 32-bit items over as longs.
      const long* items = reinterpret_cast<const long*>(bytes);
      for (unsigned long i = 0; i < count; ++i) {
        const uint32_t value = static_cast<uint32_t>(items[i]);
        piece.data.append(reinterpret_cast<const char*>(&value), 4);
      }
    } else {
      piece.data.append(reinterpret_cast<const char*>(bytes), count * static_cast<unsigned long>(format / 8));
    }
    XFree(bytes);
    offset += static_cast<long>(count * static_cast<unsigned long>(format / 8) / 4);
    if (after == 0) break;
  }
  XDeleteProperty(display, window, property);
  XFlush(display);
  return true;
}

}  // namespace

bool ReadSelection(Display* display, Window window, Atom selection, Atom target, Time time,
                   std::chrono::milliseconds timeout, SSelectionAnswer& answer, std::string& error) {
  const Atom property = XInternAtom(display, "TVO_PASTE", False);
  const Atom incr = XInternAtom(display, "INCR", False);
  const auto deadline = Clock::now() + timeout;
  answer = SSelectionAnswer{};
  XDeleteProperty(display, window, property);
  XConvertSelection(display, selection, target, property, window, time);
  XFlush(display);
  XEvent event;
  for (;;) {
    if (!WaitEvent(display, window, SelectionNotify, deadline, event)) {
      error = "no answer from the selection's owner";
      return false;
    }
    // An answer in another property is to an older request (perhaps of a
    // client gone before whose window's number this one now has).
    const Atom answered = event.xselection.property;
    if (event.xselection.selection == selection && event.xselection.target == target &&
        (answered == None || answered == property))
      break;
  }
  if (event.xselection.property == None) {
    error = "the owner refused the request";
    return false;
  }
  // The property's creation (NewValue) events before our deletion are of
  // no interest; the pieces come as NewValue events after it.
  while (XCheckTypedWindowEvent(display, window, PropertyNotify, &event)) {
  }
  SSelectionAnswer piece;
  if (!TakeProperty(display, window, property, piece)) {
    error = "the answer's property is missing";
    return false;
  }
  if (piece.type != incr) {
    answer = piece;
    return true;
  }
  answer.incremental = true;
  for (;;) {
    bool got = false;
    while (!got) {
      if (!WaitEvent(display, window, PropertyNotify, deadline, event)) {
        error = "the owner stopped sending pieces";
        return false;
      }
      got = event.xproperty.atom == property && event.xproperty.state == PropertyNewValue;
    }
    if (!TakeProperty(display, window, property, piece)) continue;
    if (piece.data.empty()) return true;
    answer.type = piece.type;
    answer.format = piece.format;
    answer.data += piece.data;
  }
}

}  // namespace testsupport
