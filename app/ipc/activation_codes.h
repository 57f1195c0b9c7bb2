// The activation settings the front end keeps under "Activations" in its
// defaults file, as the programs that follow them read them: the click
// agent (talvero-tap), the selection command (talvero-select) and the
// front end's own capture of a new combination.
//
// Each entry is a dictionary: "name" (one of the names below), "on"
// (boolean), "button" (a button code), "flags" (modifier bits), "key" (an X
// keycode) and "char" (a character code, kept but never compared).
#pragma once

#include <cstdint>

namespace talvero::ipc {

inline constexpr const char* kActivationsKey = "Activations";
inline constexpr const char* kActivationName = "name";
inline constexpr const char* kActivationOn = "on";
inline constexpr const char* kActivationButton = "button";
inline constexpr const char* kActivationFlags = "flags";
inline constexpr const char* kActivationKey = "key";
inline constexpr const char* kActivationChar = "char";

inline constexpr const char* kMouseActivation = "mouse";
inline constexpr const char* kKeyboardActivation = "keyboard";
inline constexpr const char* kServicesActivation = "services";
inline constexpr const char* kContextualActivation = "contextual";

// Modifier bits of "flags".
inline constexpr uint32_t kFlagShift = 2;
inline constexpr uint32_t kFlagControl = 4;
inline constexpr uint32_t kFlagAlt = 8;
inline constexpr uint32_t kFlagSuper = 16;
// Fn is handled by the keyboard itself and never reaches X: an activation
// that needs it cannot be armed.
inline constexpr uint32_t kFlagFn = 128;
inline constexpr uint32_t kKnownFlags = kFlagShift | kFlagControl | kFlagAlt | kFlagSuper | kFlagFn;

// Button codes of "button" and the X buttons they stand for: left, right,
// middle, back, forward.
inline constexpr int kButtonCodeCount = 5;
inline constexpr unsigned kXButtonOfCode[kButtonCodeCount] = {1, 3, 2, 8, 9};

// X keycodes lie in 8..255.
inline constexpr int kMinKeycode = 8;
inline constexpr int kMaxKeycode = 255;

// The defaults, used until the file says otherwise: Control with the right
// button, and Control-Super-B. The keyboard default's keycode is that of
// the "b" key in the display's layout; 0 stands for it.
inline constexpr int kDefaultMouseButton = 1;
inline constexpr uint32_t kDefaultMouseFlags = kFlagControl;
inline constexpr uint32_t kDefaultKeyboardFlags = kFlagControl | kFlagSuper;
inline constexpr int kDefaultKeyboardKey = 0;
inline constexpr int kDefaultKeyboardChar = 'b';

}  // namespace talvero::ipc
