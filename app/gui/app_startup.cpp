/*
 * Fills in the settings a launch finds missing, converts the stored background colour, and
 * prepares the shared glossaries folder. InitializePreferences tests each key by itself and does
 * not consult "Initialized", so a setting lost later is made again. CreateSupportFolders first
 * makes the folder chain through MakeSharedFolder and then copies the phonetic data into it;
 * either step can fail, with the cause in error.
 */
#include "app/gui/app_startup.h"

#include "app/core/languages.h"
#include "app/core/translator.h"
#include "app/ipc/activation_codes.h"
#include "app/prefs/activation_prefs.h"
#include "platform/files/atomic_file.h"
#include "platform/files/file_environment.h"
#include "platform/paths/paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace talvero {

void InitializePreferences(platform::IDefaults& defaults, const IResources& resources,
                           const std::vector<std::string>& inputLanguages, const std::string& servicesPath) {
  if (defaults.Get(kLanguagesKey) == nullptr) RestoreDefaultLanguages(resources, defaults, inputLanguages);
  if (defaults.Get(ipc::kActivationsKey) == nullptr) {
    // Nothing listens yet: the agents read the file when they start.
    prefs::CActivationsModel activations(prefs::SActivationsSetup{&defaults, servicesPath, nullptr, nullptr});
    // UpdateDefault works on what RestoreDefault loaded, so it is skipped when nothing was
    // restored.
    if (activations.RestoreDefault(resources)) activations.UpdateDefault();
  }
  if (defaults.Get(kMaxResultsKey) == nullptr) defaults.Set(kMaxResultsKey, platform::CPlistValue::Integer(kFirstRunMaxResults));
  defaults.Set(kInitializedKey, platform::CPlistValue::Boolean(true));
  // Comes last so that it covers all the settings made above.
  defaults.Synchronize();
}

std::optional<SBackgroundColor> ParseBackgroundColor(const std::string& stored) {
  // Nine characters are the '#' and four channels of two digits. Channel i starts at 1 + 2 * i, so
  // alpha is at 7 and 8, and "80" there gives 8 * 16 + 0 = 128.
  if (stored.size() != 9 || stored[0] != '#') return std::nullopt;
  uint8_t channels[4];
  for (int i = 0; i < 4; ++i) {
    int value = 0;
    for (int j = 0; j < 2; ++j) {
      const char c = stored[static_cast<size_t>(1 + 2 * i + j)];
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) return std::nullopt;
      value = value * 16 + digit;
    }
    channels[i] = static_cast<uint8_t>(value);
  }
  return SBackgroundColor{channels[0], channels[1], channels[2], channels[3]};
}

std::string FormatBackgroundColor(const SBackgroundColor& color) {
  // Room for '#', eight digits and the closing zero; a uint8_t never needs more than two digits.
  char text[10];
  std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", color.red, color.green, color.blue, color.alpha);
  return text;
}

std::string GlossariesFolder(const std::string& sharedFolder) { return sharedFolder + "/glossaries"; }

namespace {

// Makes path (and its parents) when missing, then gives the folders it
// made the shared mode exactly (the process's umask would take bits off).
bool MakeSharedFolder(const std::string& path, std::string& error) {
  IFileEnvironment& files = FileEnvironment();
  std::vector<std::string> made;
  // Starts at 1 to pass over the leading slash. "/a/b" is handled as "/a" and then, when no slash
  // is left, as the whole path.
  for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    const std::string part = at == std::string::npos ? path : path.substr(0, at);
    SFileInfo info;
    if (files.Stat(part, info) != 0) {
      // EEXIST means that something else made the folder after the Stat above, which is no
      // failure.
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
  // Folders that Stat found in place are not in this list and keep the mode they have.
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
  // Making the deepest folder makes the glossaries and shared folders too, as its parents.
  if (!MakeSharedFolder(glossaries + "/PermanentFiles", error)) return false;
  if (phoneticData.empty()) return true;
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is the name.
  const std::string name = phoneticData.substr(phoneticData.rfind('/') + 1);
  const std::string target = glossaries + "/" + name;
  SFileInfo info;
  // A copy already there is kept whatever it contains, so newer data does not replace it. For the
  // same reason a half-written copy would stay for good, hence the atomic replacement below.
  if (FileEnvironment().Stat(target, info) == 0) return true;
  std::unique_ptr<IFileMap> map;
  if (FileEnvironment().MapFile(phoneticData, map, true) != 0) {
    error = "Cannot read \"" + phoneticData + "\": " + std::strerror(errno);
    return false;
  }
  return ReplaceFileAtomically(target, map->Data(), map->Size(), &error, kSharedFileMode);
}

}  // namespace talvero
