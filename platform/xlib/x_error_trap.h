#pragma once

// Xlib reports a failed request (a window that has gone, an unknown atom)
// to one handler for the whole process, whose default ends the program.
// The backends that talk to windows of other programs expect such
// failures: the trap keeps the last error of each thread (every
// connection is used by one thread only) for the caller to ask for.

#include <X11/Xlib.h>

namespace platform::xlib {

// Puts the process's handler in place (once) and forgets this thread's
// last error.
void ClearXError();
// Waits for the server to have handled every request sent on display and
// returns the error code of the first failure since ClearXError, 0 if none.
int SyncXError(Display* display);

}  // namespace platform::xlib
