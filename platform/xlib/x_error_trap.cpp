/*
 * Turns asynchronous X failures into a code the caller can read: ClearXError, then the requests,
 * then SyncXError, whose XSync lets Record run first.
 */
#include "platform/xlib/x_error_trap.h"

#include <mutex>

namespace platform::xlib {
namespace {

thread_local int t_error = 0;

int Record(Display*, XErrorEvent* event) {
  // Keeps the first error; later ones often only follow from it.
  if (t_error == 0) t_error = event->error_code;
  return 0;
}

}  // namespace

void ClearXError() {
  static std::once_flag once;
  std::call_once(once, [] { XSetErrorHandler(Record); });
  t_error = 0;
}

int SyncXError(Display* display) {
  XSync(display, False);
  const int error = t_error;
  t_error = 0;
  return error;
}

}  // namespace platform::xlib
