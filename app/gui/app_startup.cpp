#include "app/gui/app_startup.h"

#include "app/core/languages.h"
#include "app/core/translator.h"
#include "platform/files/atomic_file.h"
#include "platform/files/file_environment.h"
#include "platform/paths/paths.h"

#include <cerrno>
#include <cstring>
#include <memory>

namespace talvero {

void InitializePreferences(platform::IDefaults& defaults, const IResources& resources,
                           const std::vector<std::string>& inputLanguages) {
  if (defaults.Get(kLanguagesKey) == nullptr) RestoreDefaultLanguages(resources, defaults, inputLanguages);
  if (defaults.Get(kMaxResultsKey) == nullptr) defaults.Set(kMaxResultsKey, platform::CPlistValue::Integer(kFirstRunMaxResults));
  defaults.Set(kInitializedKey, platform::CPlistValue::Boolean(true));
  defaults.Synchronize();
}

std::string GlossariesFolder(const std::string& sharedFolder) { return sharedFolder + "/glossaries"; }

namespace {

// Makes path (and its parents) when missing, then gives the folders it
// made the shared mode exactly (the process's umask would take bits off).
bool MakeSharedFolder(const std::string& path, std::string& error) {
  IFileEnvironment& files = FileEnvironment();
  std::vector<std::string> made;
  for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    const std::string part = at == std::string::npos ? path : path.substr(0, at);
    SFileInfo info;
    if (files.Stat(part, info) != 0) {
      if (files.MakeFolder(part, kSharedFolderMode) != 0 && errno != EEXIST) {
        error = "Cannot make the folder \"" + part + "\": " + std::strerror(errno);
        return false;
      }
      made.push_back(part);
    } else if (!info.isFolder) {
      error = "Cannot make the folder \"" + part + "\": a file is in the way";
      return false;
    }
    if (at == std::string::npos) break;
  }
  for (const std::string& folder : made) {
    if (files.SetMode(folder, kSharedFolderMode) != 0) {
      error = "Cannot set the mode of \"" + folder + "\": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

}  // namespace

bool CreateSupportFolders(const std::string& sharedFolder, const std::string& phoneticData, std::string& error) {
  const std::string glossaries = GlossariesFolder(sharedFolder);
  if (!MakeSharedFolder(glossaries + "/PermanentFiles", error)) return false;
  if (phoneticData.empty()) return true;
  const std::string name = phoneticData.substr(phoneticData.rfind('/') + 1);
  const std::string target = glossaries + "/" + name;
  SFileInfo info;
  if (FileEnvironment().Stat(target, info) == 0) return true;
  std::unique_ptr<IFileMap> map;
  if (FileEnvironment().MapFile(phoneticData, map, true) != 0) {
    error = "Cannot read \"" + phoneticData + "\": " + std::strerror(errno);
    return false;
  }
  return ReplaceFileAtomically(target, map->Data(), map->Size(), &error, kSharedFileMode);
}

}  // namespace talvero
