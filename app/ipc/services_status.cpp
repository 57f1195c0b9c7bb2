/*
 * Decides whether a selection command may run by looking up one flag in the status file. Without a
 * file the answer is yes; with one, only a boolean true two dictionaries down gives yes, and every
 * refusal fills why with its reason.
 */
#include "app/ipc/services_status.h"

#include "platform/files/file_environment.h"
#include "platform/paths/paths.h"
#include "platform/plist/plist.h"

namespace talvero::ipc {

using platform::CPlistValue;

std::string ServicesStatusFile() { return platform::ConfigFolder() + "/" + kServicesStatusFileName; }

bool SelectionCommandAllowed(const std::string& path, ESelectionCommand command, std::string& why) {
  SFileInfo info;
  // Stat comes first to tell an absent file from a damaged one: any Stat failure counts as absent
  // and allows the command.
  if (FileEnvironment().Stat(path, info) != 0) return true;
  CPlistValue root;
  std::string error;
  const char* key = command == ESelectionCommand::services ? kServicesMenuEnabled : kContextMenuEnabled;
  if (!platform::ReadPlistFile(path, root, error) || !root.IsDict()) {
    why = "\"" + path + "\" is damaged (" + (error.empty() ? "no dictionary" : error) + "): the lookup counts as off";
    return false;
  }
  const CPlistValue* status = root.Find(kServicesStatusKey);
  // A level that is missing or not a dictionary turns into null and ends in the refusal below, so
  // no lookup is made on a value of the wrong kind.
  const CPlistValue* entry = status != nullptr && status->IsDict() ? status->Find(kServicesStatusEntry) : nullptr;
  const CPlistValue* flag = entry != nullptr && entry->IsDict() ? entry->Find(key) : nullptr;
  if (flag != nullptr && flag->Kind() == CPlistValue::EKind::boolean && flag->BooleanValue()) return true;
  why = std::string("the lookup is off in Talvero's preferences (\"") + key + "\" of \"" + path + "\")";
  return false;
}

}  // namespace talvero::ipc
