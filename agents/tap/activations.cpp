/*
 * Turns the "Activations" array of a preferences file into mouse, keyboard and contextual
 * settings, and provides the modifier arithmetic and repeat filter for matching key and button
 * events. Settings are read over values the caller has already filled in, so whatever the file
 * omits keeps its earlier value. An entry with a bad field is logged and ignored as a whole,
 * without affecting the others. The modifier helpers keep no state; only the repeat filter
 * remembers anything between calls.
 */
#include "agents/tap/activations.h"

#include "app/ipc/activation_codes.h"
#include "platform/files/file_environment.h"

#include <algorithm>
#include <cerrno>
#include <optional>

namespace talvero::agents {
namespace {

using platform::CPlistValue;

// One field of an entry: absent (the old value stays), of the right kind,
// or wrong (the entry is ignored).
enum class EField { absent, ok, wrong };

// The output is written only for ok, so with absent or wrong the caller's value is unchanged.
EField IntegerField(const CPlistValue& entry, const char* key, int64_t& value) {
  const CPlistValue* v = entry.Find(key);
  if (!v) {
    return EField::absent;
  }
  if (v->Kind() != CPlistValue::EKind::integer) {
    return EField::wrong;
  }
  value = v->IntegerValue();
  return EField::ok;
}

EField BooleanField(const CPlistValue& entry, const char* key, bool& value) {
  const CPlistValue* v = entry.Find(key);
  if (!v) {
    return EField::absent;
  }
  if (v->Kind() != CPlistValue::EKind::boolean) {
    return EField::wrong;
  }
  value = v->BooleanValue();
  return EField::ok;
}

// The first entry with the name wins, and later duplicates are never looked at. Items that are not
// dictionaries, or whose name is missing or not a string, are passed over.
const CPlistValue* EntryNamed(const CPlistValue& array, const char* name) {
  for (const CPlistValue& item : array.Items()) {
    if (!item.IsDict()) {
      continue;
    }
    const CPlistValue* n = item.Find(ipc::kActivationName);
    if (n && n->Kind() == CPlistValue::EKind::string && n->Text() == name) {
      return &item;
    }
  }
  return nullptr;
}

// The entry's fields over current; an error text when the entry is bad.
std::optional<std::string> ReadEntry(const CPlistValue& entry, bool mouse, bool keyboard, SActivation& current) {
  // Fields go into a copy that replaces current only at the end, so an entry applies whole or not
  // at all: a good "button" followed by bad "flags" leaves the old button in place.
  SActivation next = current;
  if (BooleanField(entry, ipc::kActivationOn, next.on) == EField::wrong) {
    return std::string("\"on\" is not a boolean");
  }
  int64_t value = 0;
  if (mouse) {
    switch (IntegerField(entry, ipc::kActivationButton, value)) {
      case EField::wrong: return std::string("\"button\" is not an integer");
      case EField::ok:
        // Checked while still 64 bits wide, so that a huge number cannot wrap into the valid range
        // when narrowed to int.
        if (value < 0 || value >= ipc::kButtonCodeCount) {
          return "unknown button " + std::to_string(value);
        }
        next.button = static_cast<int>(value);
        break;
      case EField::absent: break;
    }
  }
  if (mouse || keyboard) {
    switch (IntegerField(entry, ipc::kActivationFlags, value)) {
      case EField::wrong: return std::string("\"flags\" is not an integer");
      case EField::ok:
        // The complement is taken on 64 bits, so bits above the 32-bit flags are caught too:
        // 0x100000000 is refused here, where narrowing alone would turn it into 0.
        if (value < 0 || (static_cast<uint64_t>(value) & ~uint64_t{ipc::kKnownFlags}) != 0) {
          return "unknown flag bits in " + std::to_string(value);
        }
        next.flags = static_cast<uint32_t>(value);
        break;
      case EField::absent: break;
    }
  }
  if (keyboard) {
    switch (IntegerField(entry, ipc::kActivationKey, value)) {
      case EField::wrong: return std::string("\"key\" is not an integer");
      case EField::ok:
        // The X protocol keeps keycodes within 8 to 255.
        if (value < ipc::kMinKeycode || value > ipc::kMaxKeycode) {
          return "keycode " + std::to_string(value) + " outside 8..255";
        }
        next.key = static_cast<int>(value);
        break;
      case EField::absent: break;
    }
    switch (IntegerField(entry, ipc::kActivationChar, value)) {
      case EField::wrong: return std::string("\"char\" is not an integer");
      case EField::ok:
        // 0x10FFFF is the last Unicode code point; 0 is accepted.
        if (value < 0 || value > 0x10FFFF) {
          return "character code " + std::to_string(value) + " out of range";
        }
        next.character = static_cast<int>(value);
        break;
      case EField::absent: break;
    }
  }
  current = next;
  return std::nullopt;
}

}  // namespace

SActivationSettings DefaultActivationSettings() {
  SActivationSettings s;
  // The values are, by position, on, button, flags, key and character; those an activation does
  // not use are 0.
  s.mouse = {true, ipc::kDefaultMouseButton, ipc::kDefaultMouseFlags, 0, 0};
  s.keyboard = {true, 0, ipc::kDefaultKeyboardFlags, ipc::kDefaultKeyboardKey, ipc::kDefaultKeyboardChar};
  s.contextualOn = true;
  return s;
}

void ReadActivations(const CPlistValue& root, SActivationSettings& settings, const FLog& log) {
  // A root without the key is normal and passes silently, whereas a value of the wrong kind is
  // logged.
  const CPlistValue* array = root.IsDict() ? root.Find(ipc::kActivationsKey) : nullptr;
  if (!array) {
    return;
  }
  if (array->Kind() != CPlistValue::EKind::array) {
    log("ignored \"Activations\": not an array");
    return;
  }
  struct SWhich {
    const char* name;
    bool mouse;
    bool keyboard;
  };
  for (const SWhich& which : {SWhich{ipc::kMouseActivation, true, false},
                              SWhich{ipc::kKeyboardActivation, false, true},
                              SWhich{ipc::kContextualActivation, false, false}}) {
    const CPlistValue* entry = EntryNamed(*array, which.name);
    if (!entry) {
      continue;
    }
    // The contextual activation is only a switch, stored as a plain bool. It is wrapped in a
    // temporary so that ReadEntry can serve all three, and copied back below once the entry has
    // proved good.
    SActivation contextual;
    contextual.on = settings.contextualOn;
    SActivation& target = which.mouse ? settings.mouse : which.keyboard ? settings.keyboard : contextual;
    if (std::optional<std::string> bad = ReadEntry(*entry, which.mouse, which.keyboard, target)) {
      log(std::string("ignored the \"") + which.name + "\" activation: " + *bad);
      continue;
    }
    if (!which.mouse && !which.keyboard) {
      settings.contextualOn = contextual.on;
    }
  }
}

bool ReadActivationsFile(const std::string& path, SActivationSettings& settings, const FLog& log) {
  SFileInfo info;
  // A missing file counts as success and leaves the settings alone. Any other Stat result goes on
  // to the read, which reports its own error.
  if (FileEnvironment().Stat(path, info) == ENOENT) {
    return true;
  }
  CPlistValue root;
  std::string error;
  if (!platform::ReadPlistFile(path, root, error)) {
    log("cannot read the activations: " + error);
    return false;
  }
  ReadActivations(root, settings, log);
  return true;
}

bool XMaskOfFlags(uint32_t flags, const SModifierMasks& masks, unsigned& xMask, std::string& why) {
  // Meaningful only when the result is true: if Shift is found but Alt has no mask, the function
  // fails with the Shift bit already set here.
  xMask = 0;
  if (flags & ipc::kFlagFn) {
    why = "Fn cannot be grabbed";
    return false;
  }
  struct SBit {
    uint32_t flag;
    unsigned mask;
    const char* name;
  };
  for (const SBit& bit : {SBit{ipc::kFlagShift, masks.shift, "Shift"}, SBit{ipc::kFlagControl, masks.control, "Control"},
                          SBit{ipc::kFlagAlt, masks.alt, "Alt"}, SBit{ipc::kFlagSuper, masks.super, "Super"}}) {
    if (!(flags & bit.flag)) {
      continue;
    }
    // A zero mask must fail rather than be skipped: Super alone would otherwise yield an empty
    // mask, which means the key with no modifier at all.
    if (bit.mask == 0) {
      why = std::string("the display has no ") + bit.name + " modifier";
      return false;
    }
    xMask |= bit.mask;
  }
  if (flags & ~ipc::kKnownFlags) {
    why = "unknown flag bits";
    return false;
  }
  return true;
}

// An X grab matches the exact modifier state, so a combination must be grabbed once for each set
// of locks that may be on. With Caps Lock 0x2, Num Lock 0x10 and no Scroll Lock, the list grows
// from {0} to {0, 0x2} and then to {0, 0x2, 0x10, 0x12}.
std::vector<unsigned> LockVariants(const SModifierMasks& masks) {
  std::vector<unsigned> variants{0};
  for (unsigned lock : {masks.capsLock, masks.numLock, masks.scrollLock}) {
    // A lock without a mask, or one whose mask is already listed, would add no new combination.
    if (lock == 0 || std::find(variants.begin(), variants.end(), lock) != variants.end()) {
      continue;
    }
    // The size is fixed before the loop, so that it combines the lock only with the earlier
    // variants and not with those it appends.
    const size_t n = variants.size();
    for (size_t i = 0; i < n; ++i) {
      if (std::find(variants.begin(), variants.end(), variants[i] | lock) == variants.end()) {
        variants.push_back(variants[i] | lock);
      }
    }
  }
  return variants;
}

// Reduces an event's state to the four modifiers, so that locks and mouse buttons do not spoil a
// comparison. With Shift 0x1, Caps Lock 0x2 and Num Lock 0x10, a state of 0x13 gives 0x1. A bit
// shared by a modifier and a lock is dropped.
unsigned MatchedModifiers(unsigned state, const SModifierMasks& masks) {
  return state & (masks.shift | masks.control | masks.alt | masks.super) & ~(masks.capsLock | masks.numLock | masks.scrollLock);
}

std::string FlagNames(uint32_t flags) {
  std::string names;
  // The names follow this fixed order whatever the bits' values, as in "Shift+Alt".
  for (const auto& [flag, name] : {std::pair{ipc::kFlagShift, "Shift"}, std::pair{ipc::kFlagControl, "Control"},
                                   std::pair{ipc::kFlagAlt, "Alt"}, std::pair{ipc::kFlagSuper, "Super"},
                                   std::pair{ipc::kFlagFn, "Fn"}}) {
    if (flags & flag) {
      names += names.empty() ? name : std::string("+") + name;
    }
  }
  return names.empty() ? "no modifier" : names;
}

// True only for the first press of a key: pressing keycode 38 twice with no Release between gives
// true, then false.
bool CKeyRepeatFilter::Press(unsigned keycode) {
  if (std::find(m_down.begin(), m_down.end(), keycode) != m_down.end()) {
    return false;
  }
  m_down.push_back(keycode);
  return true;
}

void CKeyRepeatFilter::Release(unsigned keycode) {
  // Releasing a key that was not recorded changes nothing.
  m_down.erase(std::remove(m_down.begin(), m_down.end(), keycode), m_down.end());
}

}  // namespace talvero::agents
