/*
 * Runs a run loop inside GLib's: a watch on the loop's descriptor and a timer for its delayed work
 * both lead to one non-blocking turn. After each turn the timer is set again for whatever is due
 * next.
 */
#include "platform/runloop/glib_bridge.h"

#include <glib-unix.h>
#include <glib.h>

namespace platform {

CGlibRunLoopBridge::CGlibRunLoopBridge(std::shared_ptr<CRunLoop> loop) : m_loop(std::move(loop)) {
  m_watch = g_unix_fd_add(m_loop->Descriptor(), G_IO_IN,
                          reinterpret_cast<GUnixFDSourceFunc>(&CGlibRunLoopBridge::OnReadable), this);
  // Runs work already queued and sets the timer for delays already pending.
  Turn();
}

CGlibRunLoopBridge::~CGlibRunLoopBridge() {
  if (m_watch) g_source_remove(m_watch);
  if (m_timer) g_source_remove(m_timer);
}

int CGlibRunLoopBridge::OnReadable(int, unsigned, void* self) {
  static_cast<CGlibRunLoopBridge*>(self)->Turn();
  return G_SOURCE_CONTINUE;
}

int CGlibRunLoopBridge::OnTimer(void* self) {
  auto* bridge = static_cast<CGlibRunLoopBridge*>(self);
  // Cleared first, because Turn may store a new timer's id here; the return value ends only the
  // old one.
  bridge->m_timer = 0;
  bridge->Turn();
  return G_SOURCE_REMOVE;
}

void CGlibRunLoopBridge::Turn() {
  m_loop->RunOnce(0);
  // Delayed work wakes no descriptor: a GLib timer stands for the earliest.
  if (m_timer) {
    g_source_remove(m_timer);
    m_timer = 0;
  }
  const int wait = m_loop->MillisToNextWork();
  if (wait >= 0) m_timer = g_timeout_add(static_cast<unsigned>(wait), &CGlibRunLoopBridge::OnTimer, this);
}

}  // namespace platform
