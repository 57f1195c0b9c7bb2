#pragma once
// The Services status file ($XDG_CONFIG_HOME/talvero/services.plist, see
// app/prefs/services_status_format.md) as the selection commands read it:
// "enabled_services_menu" governs talvero --selection and
// "enabled_context_menu" talvero-select. The preferences' activations pane
// writes it; the window's first start makes it.

#include <string>

namespace talvero::ipc {

inline constexpr char kServicesStatusFileName[] = "services.plist";
inline constexpr char kServicesStatusKey[] = "NSServicesStatus";
inline constexpr char kServicesStatusEntry[] = "org.talvero.Talvero - Look Up in Talvero - lookUpSelection";
inline constexpr char kServicesMenuEnabled[] = "enabled_services_menu";
inline constexpr char kContextMenuEnabled[] = "enabled_context_menu";

enum class ESelectionCommand { services, contextual };

// $XDG_CONFIG_HOME/talvero/services.plist.
std::string ServicesStatusFile();

// Whether the file at path lets the command look a selection up. A missing
// file lets it (the preferences were never set: the window's first start
// writes them on); a damaged one reads as off, as the pane reads it. why
// says what was read when the answer is no.
bool SelectionCommandAllowed(const std::string& path, ESelectionCommand command, std::string& why);

}  // namespace talvero::ipc
