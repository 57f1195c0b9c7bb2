#pragma once

// Turns a thread's run loop from the GLib main loop of that thread, so that
// work posted to it and descriptors added to it (the pen framework's
// callbacks) run while GTK runs its own loop.

#include "platform/runloop/run_loop.h"

#include <memory>

namespace platform {

class CGlibRunLoopBridge {
public:
  // Attaches loop to the default GLib main context.
  explicit CGlibRunLoopBridge(std::shared_ptr<CRunLoop> loop);
  ~CGlibRunLoopBridge();
  CGlibRunLoopBridge(const CGlibRunLoopBridge&) = delete;
  CGlibRunLoopBridge& operator=(const CGlibRunLoopBridge&) = delete;

private:
  static int OnReadable(int fd, unsigned condition, void* self);
  static int OnTimer(void* self);
  void Turn();
  std::shared_ptr<CRunLoop> m_loop;
  unsigned m_watch = 0;
  unsigned m_timer = 0;
};

}  // namespace platform
