#pragma once
// The activation settings the agents follow, read from the front end's
// defaults (the "Activations" array), and their X11 form: the modifier
// masks that are grabbed, once per combination of the lock modifiers.

#include "platform/plist/plist.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace talvero::agents {

struct SActivation {
  bool on = true;
  int button = 0;      // button code (app/ipc/activation_codes.h), mouse only
  uint32_t flags = 0;  // modifier bits
  int key = 0;         // X keycode, keyboard only; 0: that of "b"
  int character = 0;   // kept, never compared
  bool operator==(const SActivation&) const = default;
};

struct SActivationSettings {
  SActivation mouse;
  SActivation keyboard;
  bool contextualOn = true;
  bool operator==(const SActivationSettings&) const = default;
};

// Control with the right button, Control-Super-B, the selection lookup on.
SActivationSettings DefaultActivationSettings();

using FLog = std::function<void(const std::string&)>;

// Takes the "mouse", "keyboard" and "contextual" entries of root's
// "Activations" array into settings. An activation the array does not
// name keeps its settings, and so does a field an entry leaves out; an
// entry with a field of the wrong type, an unknown button code or flag bit,
// or a keycode outside 8..255 is ignored whole and logged. Without the
// array nothing changes.
void ReadActivations(const platform::CPlistValue& root, SActivationSettings& settings, const FLog& log);

// Reads the defaults file (read-only: the front end owns it) into settings.
// A missing file leaves the settings as they are; one that cannot be read
// is logged and leaves them too. False only in that last case.
bool ReadActivationsFile(const std::string& path, SActivationSettings& settings, const FLog& log);

// The X modifier masks of the display (X.h's ShiftMask ... Mod5Mask). The
// lock masks are those the display's Num Lock and Scroll Lock keys set, 0
// when it has none.
struct SModifierMasks {
  unsigned shift = 1;        // ShiftMask
  unsigned capsLock = 2;     // LockMask
  unsigned control = 4;      // ControlMask
  unsigned alt = 8;          // Mod1Mask
  unsigned numLock = 16;     // Mod2Mask
  unsigned super = 64;       // Mod4Mask
  unsigned scrollLock = 0;
};

// The X mask of flags; false (with why) when a flag cannot be grabbed: Fn,
// or a modifier the display has no key for.
bool XMaskOfFlags(uint32_t flags, const SModifierMasks& masks, unsigned& xMask, std::string& why);
// The masks of the lock modifiers, every combination once (0 first), each
// grabbed beside the activation's own mask so that the locks do not matter.
std::vector<unsigned> LockVariants(const SModifierMasks& masks);
// An event's state without the lock modifiers and the button bits.
unsigned MatchedModifiers(unsigned state, const SModifierMasks& masks);
// Readable names of flags for the log ("Control+Super").
std::string FlagNames(uint32_t flags);

// Tells a key's first press from the presses that auto-repeat adds while it
// is held (with detectable auto-repeat the server sends no release between
// them).
class CKeyRepeatFilter {
public:
  // True for the first press of a key that is not down yet.
  bool Press(unsigned keycode);
  void Release(unsigned keycode);
  // The grabs changed: no key counts as down.
  void Reset() { m_down.clear(); }

private:
  std::vector<unsigned> m_down;
};

}  // namespace talvero::agents
