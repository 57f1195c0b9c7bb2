#pragma once
// The event tap on X11: passive grabs on the root window for exactly the
// configured combinations, each once per combination of the lock
// modifiers, so that Caps, Num and Scroll Lock do not matter and a match
// never reaches the application under the pointer. The agent sees no
// other key or click.

#include "agents/tap/activations.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace talvero::agents {

inline constexpr const char* kTapFailedMessage = "Talvero activation failed to create event tap";

class CXTap {
public:
  // A match: when its event came (CLOCK_MONOTONIC, ns), the screen point,
  // the top-level window there and the process owning it (0 when not
  // known).
  using FMatch = std::function<void(uint64_t arrived, int x, int y, unsigned long window, int pid)>;

  // Opens the display (DISPLAY); null with error when there is none.
  static std::unique_ptr<CXTap> Open(FLog log, std::string& error);
  ~CXTap();
  CXTap(const CXTap&) = delete;
  CXTap& operator=(const CXTap&) = delete;

  // Drops the grabs armed before and grabs the combinations of settings. A
  // combination that cannot be grabbed is logged with kTapFailedMessage.
  void Arm(const SActivationSettings& settings);
  // Handles the connection's events from the GLib main loop from now on.
  void Attach(FMatch onMatch);
  // The display's bell.
  void Beep();
  // Handles the events the connection has already read (call after any
  // other use of the connection from the main loop).
  void Drain();

private:
  CXTap(Display* display, FLog log);
  struct SGrab {
    bool armed = false;
    unsigned code = 0;  // X button or keycode
    unsigned mask = 0;
  };
  bool GrabAll(bool button, SGrab& grab, const std::string& what);
  void UngrabAll(bool button, SGrab& grab);
  void Handle(XEvent& event);
  // The pointer's position, and the top-level window under it with its
  // process.
  int PidOfTopWindowAt(int& x, int& y, Window& window);

  Display* m_display;
  Window m_root;
  FLog m_log;
  FMatch m_onMatch;
  SModifierMasks m_masks;
  std::vector<unsigned> m_variants;
  SGrab m_mouse;
  SGrab m_keyboard;
  CKeyRepeatFilter m_repeat;
  // Whether the held key's repeats have been logged (once a hold).
  bool m_repeatLogged = false;
  unsigned m_watch = 0;
};

}  // namespace talvero::agents
