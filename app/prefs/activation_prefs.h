#pragma once
// The activations pane without its window: the "Activations" setting that
// the click agent and the selection command follow (names and codes in
// app/ipc/activation_codes.h), its shortcut texts, the capture of a new
// shortcut, the restored defaults, and the Services status file that says
// whether "talvero --selection" and "talvero-select" are offered.

#include "app/core/engine_bridge.h"
#include "app/ipc/services_status.h"
#include "platform/defaults/defaults.h"
#include "platform/plist/plist.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace talvero::prefs {

// Keys of an entry beyond those the agents read.
inline constexpr char kActivationDisable[] = "disable";
inline constexpr char kActivationLock[] = "lock";
inline constexpr char kActivationOrder[] = "order";
inline constexpr char kActivationAccess[] = "access";

// The Services status file and its keys (those the selection commands read
// too are in app/ipc/services_status.h).
using ipc::kContextMenuEnabled;
using ipc::kServicesMenuEnabled;
using ipc::kServicesStatusKey;
inline constexpr char kKeyEquivalent[] = "key_equivalent";
// $XDG_CONFIG_HOME/talvero/services.plist.
std::string ServicesStatusPath();
// The entry of our service in "NSServicesStatus".
std::string ServiceIdentifier();

// Characters that stand for keys without one of their own, as "char"
// stores them.
inline constexpr uint32_t kCharEnter = 3;
inline constexpr uint32_t kCharReturn = 13;
inline constexpr uint32_t kCharEscape = 127;
inline constexpr uint32_t kCharUp = 0xF700;
inline constexpr uint32_t kCharDown = 0xF701;
inline constexpr uint32_t kCharLeft = 0xF702;
inline constexpr uint32_t kCharRight = 0xF703;
inline constexpr uint32_t kCharF1 = 0xF704;
inline constexpr uint32_t kCharF16 = 0xF713;
inline constexpr uint32_t kCharClear = 0xF739;

// The "char" of a key from its X keysym (what the key gives without
// modifiers) and that keysym's character (0 when it has none); 0 when the
// key has neither a character nor a code of its own.
uint32_t CharForKeysym(uint32_t keysym, uint32_t unicode);

// The key equivalent of the Services status ("~^Space"); nothing for 0.
std::optional<std::string> ShortcutStringFromChar(uint32_t character, uint32_t flags);
uint32_t FlagsFromShortcutString(const std::string& shortcut);
uint32_t CharFromShortcutString(const std::string& shortcut);
// What the shortcut column shows for an entry.
std::string DisplayStringForShortcut(const platform::CPlistValue& entry);

// A press the capture saw: flags in the bits of "flags".
struct SCapturedEvent {
  enum class EType { key, button } type = EType::key;
  uint32_t flags = 0;
  int keycode = 0;         // key: the X keycode
  uint32_t character = 0;  // key: CharForKeysym of the key without modifiers
  int button = 0;          // button: the button code
};

struct SActivationsSetup {
  platform::IDefaults* defaults = nullptr;
  // The Services status file.
  std::string servicesPath = ServicesStatusPath();
  // Sent with the property-list text of {"Activations": array} after each
  // change of "mouse" or "keyboard".
  std::function<void(const std::string& payload)> announce;
  // The refusal of a gesture.
  std::function<void()> beep;
};

class CActivationsModel {
public:
  explicit CActivationsModel(SActivationsSetup setup) : m_setup(std::move(setup)) {}

  // The bundle's "Activations.plist" as the setting, sorted by "order";
  // announced, and the Services status written. False (logged) when the
  // resource is missing or no dictionary.
  bool RestoreDefault(const IResources& resources);
  // Drops the keys that no longer apply ("disable" except for
  // "contextual", "access", "lock") and writes the Services status.
  void UpdateDefault();
  // The "services" and "contextual" entries from the Services status file.
  void ReadServicesPreferences();
  void WriteServicesPreferences();

  size_t RowCount() const;
  // The entry of a row (a dictionary), or null.
  const platform::CPlistValue* Row(size_t row) const;
  std::string Name(size_t row) const;
  bool IsOnLocked(size_t row) const;
  bool IsShortcutDisabled(size_t row) const;
  // Stores one value of one entry (and announces it, or writes the
  // Services status).
  void SetValue(const std::string& key, platform::CPlistValue value, size_t row);

  // Capture of a shortcut: one at a time. False (with a beep) for a row
  // whose shortcut cannot be changed.
  bool BeginCapture(size_t row);
  void CancelCapture() { m_captureRow.reset(); }
  std::optional<size_t> CaptureRow() const { return m_captureRow; }
  // Ends the capture with the press; true when it was stored, false (with
  // a beep) when refused. Nothing happens without a capture.
  bool ReceiveEvent(const SCapturedEvent& event);

  // The property-list text the announcement carries.
  static std::string AnnouncementPayload(const platform::CPlistValue& activations);

private:
  platform::CPlistValue Activations() const;
  void Store(platform::CPlistValue activations);
  void Beep() const {
    if (m_setup.beep) m_setup.beep();
  }

  SActivationsSetup m_setup;
  std::optional<size_t> m_captureRow;
};

}  // namespace talvero::prefs
