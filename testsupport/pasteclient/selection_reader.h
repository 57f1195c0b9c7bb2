#pragma once

// The requestor's half of the X selection protocol, for the clipboard's
// tests and tvo-pasteclient: asks the selection's owner for one target and
// reads the answer, in pieces when the owner sends it so (INCR).

#include <X11/Xlib.h>

#include <chrono>
#include <string>

namespace testsupport {

struct SSelectionAnswer {
  std::string data;
  Atom type = None;
  // 32-bit items (TARGETS) as their values, one per 4 bytes of data.
  int format = 8;
  bool incremental = false;
};

// window must be a window of display that takes PropertyChangeMask events;
// other events that come meanwhile stay queued. False with error for a
// refusal (property None), no answer within timeout, or a broken transfer.
bool ReadSelection(Display* display, Window window, Atom selection, Atom target, Time time,
                   std::chrono::milliseconds timeout, SSelectionAnswer& answer, std::string& error);

}  // namespace testsupport
