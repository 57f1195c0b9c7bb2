// The names of the front end's D-Bus interface (org.talvero.Talvero.xml
// beside this header describes its methods and signal). Shared by the
// front end, which owns the name, and by the programs that call it.
#pragma once

#include <cstddef>

namespace talvero::ipc {

inline constexpr const char* kBusName = "org.talvero.Talvero";
inline constexpr const char* kObjectPath = "/org/talvero/Talvero";
inline constexpr const char* kInterfaceName = "org.talvero.Talvero";

inline constexpr const char* kOpenMethod = "Open";                        // (s text, i index)
inline constexpr const char* kOpenFilesMethod = "OpenFiles";              // (as paths)
inline constexpr const char* kTranslateSelectionMethod = "TranslateSelection";  // ()
inline constexpr const char* kPreferencesChangedSignal = "PreferencesChanged";  // (s what)

// Open's index when no character was clicked.
inline constexpr int kNoIndex = -1;

// The longest text Open takes, in bytes of UTF-8; longer text is refused.
inline constexpr std::size_t kMaxOpenTextBytes = 64 * 1024;

}  // namespace talvero::ipc
