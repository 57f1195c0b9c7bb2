/*
 * Turns the configured mouse and key combinations into X11 passive grabs on the root window and
 * reports matches through one callback. Arm replaces the grabs and Attach hooks the connection
 * into the GLib main loop; both end in Drain, which hands queued events to Handle. Handle checks
 * an event against the armed grabs, filters key repeats and adds the window and process under the
 * pointer. The modifier masks read in the constructor serve both grabbing and matching, so the two
 * agree on what a combination is.
 */
#include "agents/tap/x_tap.h"

#include "app/ipc/activation_codes.h"
#include "platform/xlib/x_error_trap.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <glib-unix.h>
#include <glib.h>

#include <ctime>

namespace talvero::agents {
namespace {

// The masks of the display's modifiers, from its modifier map.
SModifierMasks ReadModifierMasks(Display* display) {
  SModifierMasks masks;
  masks.alt = 0;
  masks.super = 0;
  masks.numLock = 0;
  masks.scrollLock = 0;
  XModifierKeymap* map = XGetModifierMapping(display);
  if (!map) {
    return SModifierMasks{};
  }
  // Shift, Lock and Control have fixed masks, so just Mod1 to Mod5 are searched. Each modifier has
  // a row of max_keypermod keycodes: with 4 to a row, the second key of Mod4 (index 6) is at 6 * 4
  // + 1 = 25, and its bit is 1 << 6 = 64.
  for (int mod = Mod1MapIndex; mod <= Mod5MapIndex; ++mod) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      const KeyCode code = map->modifiermap[mod * map->max_keypermod + k];
      if (code == 0) {
        continue;
      }
      const KeySym sym = XkbKeycodeToKeysym(display, code, 0, 0);
      const unsigned bit = 1u << mod;
      // Alt and Super keep the first modifier found for them; the two locks below take the last.
      if ((sym == XK_Alt_L || sym == XK_Alt_R || sym == XK_Meta_L) && !masks.alt) {
        masks.alt = bit;
      } else if ((sym == XK_Super_L || sym == XK_Super_R) && !masks.super) {
        masks.super = bit;
      } else if (sym == XK_Num_Lock) {
        masks.numLock = bit;
      } else if (sym == XK_Scroll_Lock) {
        masks.scrollLock = bit;
      }
    }
  }
  XFreeModifiermap(map);
  return masks;
}

}  // namespace

std::unique_ptr<CXTap> CXTap::Open(FLog log, std::string& error) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    error = "no X display";
    return nullptr;
  }
  return std::unique_ptr<CXTap>(new CXTap(display, std::move(log)));
}

CXTap::CXTap(Display* display, FLog log) : m_display(display), m_root(DefaultRootWindow(display)), m_log(std::move(log)) {
  // Presses that auto-repeat adds come without releases between them.
  Bool supported = False;
  // Otherwise the server sends a release before each repeated press, and m_repeat would be told
  // that the key went up.
  XkbSetDetectableAutoRepeat(m_display, True, &supported);
  if (!supported) {
    m_log("the display cannot tell repeated keys: a held key may look up more than once");
  }
  m_masks = ReadModifierMasks(m_display);
  m_variants = LockVariants(m_masks);
}

CXTap::~CXTap() {
  // The watch's callback uses this object and its connection, so it is removed before either goes.
  if (m_watch) {
    g_source_remove(m_watch);
  }
  UngrabAll(true, m_mouse);
  UngrabAll(false, m_keyboard);
  XCloseDisplay(m_display);
}

// A grab request returns no status; a refusal comes back later as an X error. The error is
// therefore cleared first and collected after the last variant, and the combination ends up armed
// for all lock variants or for none.
bool CXTap::GrabAll(bool button, SGrab& grab, const std::string& what) {
  platform::xlib::ClearXError();
  for (unsigned variant : m_variants) {
    if (button) {
      XGrabButton(m_display, grab.code, grab.mask | variant, m_root, False, ButtonPressMask | ButtonReleaseMask,
                  GrabModeAsync, GrabModeAsync, None, None);
    } else {
      XGrabKey(m_display, static_cast<int>(grab.code), grab.mask | variant, m_root, False, GrabModeAsync,
               GrabModeAsync);
    }
  }
  const int error = platform::xlib::SyncXError(m_display);
  if (error != 0) {
    m_log(std::string(kTapFailedMessage) + ": " + what +
          (error == BadAccess ? " is taken by another program" : " was refused by the display"));
    grab.armed = true;  // ungrabs what did succeed
    UngrabAll(button, grab);
    return false;
  }
  grab.armed = true;
  m_log("armed " + what);
  return true;
}

void CXTap::UngrabAll(bool button, SGrab& grab) {
  if (!grab.armed) {
    return;
  }
  platform::xlib::ClearXError();
  for (unsigned variant : m_variants) {
    if (button) {
      XUngrabButton(m_display, grab.code, grab.mask | variant, m_root);
    } else {
      XUngrabKey(m_display, static_cast<int>(grab.code), grab.mask | variant, m_root);
    }
  }
  platform::xlib::SyncXError(m_display);
  // Clears armed too, so ungrabbing the same grab again does nothing.
  grab = SGrab{};
}

void CXTap::Arm(const SActivationSettings& settings) {
  UngrabAll(true, m_mouse);
  UngrabAll(false, m_keyboard);
  m_repeat.Reset();
  std::string why;
  if (settings.mouse.on) {
    const std::string what = "mouse button " + std::to_string(ipc::kXButtonOfCode[settings.mouse.button]) +
                             " with " + FlagNames(settings.mouse.flags);
    SGrab grab;
    grab.code = ipc::kXButtonOfCode[settings.mouse.button];
    // m_mouse was emptied above and is set only after full success, so a failure leaves the mouse
    // activation off and Handle ignores clicks.
    if (!XMaskOfFlags(settings.mouse.flags, m_masks, grab.mask, why)) {
      m_log(std::string(kTapFailedMessage) + ": " + what + ": " + why);
    } else if (GrabAll(true, grab, what)) {
      m_mouse = grab;
    }
  }
  if (settings.keyboard.on) {
    SGrab grab;
    grab.code = settings.keyboard.key != 0 ? static_cast<unsigned>(settings.keyboard.key)
                                           : XKeysymToKeycode(m_display, XK_b);
    const std::string what = "keycode " + std::to_string(grab.code) + " with " + FlagNames(settings.keyboard.flags);
    // XGrabKey reads keycode 0 as AnyKey, so going on would grab the whole keyboard.
    if (grab.code == 0) {
      m_log(std::string(kTapFailedMessage) + ": the display has no \"b\" key");
    } else if (!XMaskOfFlags(settings.keyboard.flags, m_masks, grab.mask, why)) {
      m_log(std::string(kTapFailedMessage) + ": " + what + ": " + why);
    } else if (GrabAll(false, grab, what)) {
      m_keyboard = grab;
    }
  }
  // The round trips above may have read events into Xlib's queue, where a watch on the descriptor
  // does not notice them.
  Drain();
}

void CXTap::Attach(FMatch onMatch) {
  m_onMatch = std::move(onMatch);
  // A later call swaps the callback and keeps the one watch.
  if (m_watch) {
    return;
  }
  m_watch = g_unix_fd_add(
      ConnectionNumber(m_display), G_IO_IN,
      [](gint, GIOCondition, gpointer self) -> gboolean {
        static_cast<CXTap*>(self)->Drain();
        return G_SOURCE_CONTINUE;
      },
      this);
  Drain();
}

void CXTap::Beep() {
  XBell(m_display, 0);
  XFlush(m_display);
}

void CXTap::Drain() {
  // Asked again after each event, since the round trips in Handle can queue more.
  while (XPending(m_display) > 0) {
    XEvent event;
    XNextEvent(m_display, &event);
    Handle(event);
  }
}

int CXTap::PidOfTopWindowAt(int& x, int& y, Window& child) {
  Window root = 0;
  child = None;
  int wx = 0;
  int wy = 0;
  unsigned state = 0;
  if (!XQueryPointer(m_display, m_root, &root, &child, &x, &y, &wx, &wy, &state) || child == None) {
    return 0;
  }
  const Atom pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  // The window may be gone before its property is read; the X error is then collected below and
  // the pid stays 0.
  platform::xlib::ClearXError();
  int pid = 0;
  if (XGetWindowProperty(m_display, child, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &left, &data) ==
          Success &&
      type == XA_CARDINAL && format == 32 && count == 1) {
    // Xlib returns format 32 items as longs, even where a long has 64 bits.
    pid = static_cast<int>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data) {
    XFree(data);
  }
  platform::xlib::SyncXError(m_display);
  return pid;
}

void CXTap::Handle(XEvent& event) {
  int x = 0;
  int y = 0;
  switch (event.type) {
    case ButtonPress:
      if (!m_mouse.armed || event.xbutton.button != m_mouse.code ||
          MatchedModifiers(event.xbutton.state, m_masks) != m_mouse.mask) {
        return;
      }
      break;
    case KeyPress:
      if (!m_keyboard.armed || event.xkey.keycode != m_keyboard.code ||
          MatchedModifiers(event.xkey.state, m_masks) != m_keyboard.mask) {
        return;
      }
      if (!m_repeat.Press(event.xkey.keycode)) {
        if (!m_repeatLogged) {
          m_log("the keyboard activation is held: its repeats look nothing up");
          m_repeatLogged = true;
        }
        return;
      }
      m_repeatLogged = false;
      break;
    case KeyRelease:
      // Taken whatever the modifiers are, because they may be let go before the key.
      m_repeat.Release(event.xkey.keycode);
      return;
    default:
      return;
  }
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Read before the window query, so its round trips do not count; 2 s and 5 ns give 2000000005.
  const uint64_t arrived = static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
  // The pointer now, which for a click is where it was pressed.
  Window window = None;
  const int pid = PidOfTopWindowAt(x, y, window);
  if (event.type == ButtonPress) {
    x = event.xbutton.x_root;
    y = event.xbutton.y_root;
  }
  if (m_onMatch) {
    m_onMatch(arrived, x, y, window, pid);
  }
}

}  // namespace talvero::agents
