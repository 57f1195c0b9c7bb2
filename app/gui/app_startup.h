#pragma once
// What the application does at each launch before its window shows: the
// first-run settings, and the shared folder the engine installs glossaries
// into, made when missing. The folders are checked at every launch (not
// only the first), so that a failed creation is tried again and logged
// each time rather than forgotten.

#include "app/core/engine_bridge.h"
#include "platform/defaults/defaults.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talvero {

inline constexpr char kInitializedKey[] = "Initialized";
inline constexpr char kPreferencesOpenedKey[] = "PreferencesOpened";
inline constexpr char kWelcomeShownKey[] = "WelcomeShown";
inline constexpr char kBackgroundColorKey[] = "BackgroundColor";
inline constexpr int64_t kFirstRunMaxResults = 4;

// Shared by the users of a machine through the group that owns the
// folder: group-writable, never world-writable; new files keep the group.
inline constexpr uint32_t kSharedFolderMode = 02775;
inline constexpr uint32_t kSharedFileMode = 0664;

// The first run's settings: "Languages" from the user's input languages
// when absent, "MaxResults" 4 when absent, "Activations" from the bundle's
// list when absent (with the Services status file at servicesPath). Sets
// "Initialized".
void InitializePreferences(platform::IDefaults& defaults, const IResources& resources,
                           const std::vector<std::string>& inputLanguages, const std::string& servicesPath);

// The glossaries folder of the shared folder and its "PermanentFiles",
// made when missing, and the phonetic data copied in when absent. False
// with the cause in error (the caller logs it; the application runs on).
bool CreateSupportFolders(const std::string& sharedFolder, const std::string& phoneticData, std::string& error);

// The window's background colour as "BackgroundColor" stores it,
// "#rrggbbaa" (two lower-case hexadecimal digits a channel).
struct SBackgroundColor {
  uint8_t red = 0, green = 0, blue = 0, alpha = 255;
  bool operator==(const SBackgroundColor&) const = default;
};
std::optional<SBackgroundColor> ParseBackgroundColor(const std::string& stored);
std::string FormatBackgroundColor(const SBackgroundColor& color);

// The shared folder's glossaries folder, as the engine's configuration
// names it.
std::string GlossariesFolder(const std::string& sharedFolder);

}  // namespace talvero
