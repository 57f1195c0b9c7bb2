#pragma once
// Where the application's files live: the XDG folders of the user, the
// resources beside the program, the machine-wide shared folder and a
// private folder for temporary files. Every place can be moved by an
// environment variable, for tests and for installations elsewhere.

#include <string>

namespace platform {

// $XDG_CONFIG_HOME/talvero, else ~/.config/talvero.
std::string ConfigFolder();
// $XDG_STATE_HOME/talvero, else ~/.local/state/talvero.
std::string StateFolder();
// The bundle's resources: $TVO_TALVERO_RESOURCES, else "resources" beside
// the program, else ../share/talvero/resources from the program's folder.
std::string ResourcesFolder();
// The shared folder (glossaries and their registry): $TVO_TALVERO_SHARED,
// else /var/lib/talvero when the installation made it, else
// $XDG_DATA_HOME/talvero (~/.local/share/talvero).
std::string SharedFolder();
// A folder only this user can reach, made when missing:
// $XDG_RUNTIME_DIR/talvero, else /tmp/talvero-<uid>. Empty with the cause
// in error when the folder exists but is not this user's own or others may
// enter it.
std::string PrivateTemporaryFolder(std::string& error);

// Makes path and its missing parents with the given mode; false with
// errno's cause in error.
bool MakeFolders(const std::string& path, unsigned mode, std::string& error);

}  // namespace platform
