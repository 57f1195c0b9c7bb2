#include "app/core/glossary_registry.h"

#include "app/core/app_log.h"
#include "platform/files/atomic_file.h"
#include "platform/files/file_environment.h"
#include "platform/paths/paths.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace talvero {
namespace {

using platform::CPlistValue;

// An exclusive lock of the lock file beside the registry, held while the
// object lives; waits for another front end to finish.
class CRegistryLock {
public:
  explicit CRegistryLock(const std::string& path) {
    m_file = FileEnvironment().Open(path, "a", 0664);
    if (!m_file) {
      m_error = errno;
      return;
    }
    const int fd = m_file->Descriptor();
    if (fd < 0) return;  // an environment without descriptors has no other process
    while (flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        m_error = errno;
        return;
      }
    }
    m_locked = true;
  }
  ~CRegistryLock() {
    if (m_locked) flock(m_file->Descriptor(), LOCK_UN);
  }
  bool Failed() const { return m_error != 0; }
  int Error() const { return m_error; }

private:
  std::unique_ptr<IFile> m_file;
  bool m_locked = false;
  int m_error = 0;
};

bool Exists(const std::string& path) {
  SFileInfo info;
  return FileEnvironment().Stat(path, info) == 0;
}

}  // namespace

CGlossaryRegistry::CGlossaryRegistry(std::string folder) : m_path(std::move(folder) + "/" + kRegistryFileName) {}

std::optional<CPlistValue> CGlossaryRegistry::Read() const {
  if (!Exists(m_path)) return std::nullopt;
  CPlistValue root;
  std::string error;
  if (!platform::ReadPlistFile(m_path, root, error)) {
    AppLog(error);
    return std::nullopt;
  }
  const CPlistValue* glossaries = root.IsDict() ? root.Find(kGlossariesKey) : nullptr;
  if (glossaries == nullptr || !glossaries->IsDict()) return std::nullopt;
  return *glossaries;
}

bool CGlossaryRegistry::Write(const CPlistValue& registry) {
  return Update([&registry](CPlistValue& current) { current = registry; });
}

bool CGlossaryRegistry::Update(const std::function<void(CPlistValue& registry)>& change) {
  std::string error;
  const std::string folder = FolderOfPath(m_path);
  if (!platform::MakeFolders(folder, 0775, error)) {
    AppLog(error);
    return false;
  }
  CPlistValue root = CPlistValue::Dict();
  CPlistValue registry = CPlistValue::Dict();
  {
    CRegistryLock lock(m_path + ".lock");
    if (lock.Failed()) {
      AppLog("Cannot lock \"" + m_path + ".lock\": " + std::strerror(lock.Error()));
      return false;
    }
    if (Exists(m_path)) {
      CPlistValue read;
      if (platform::ReadPlistFile(m_path, read, error) && read.IsDict()) {
        root = std::move(read);
        if (const CPlistValue* found = root.Find(kGlossariesKey); found != nullptr && found->IsDict()) {
          registry = *found;
        }
      } else {
        // Kept for a person to look at; the new registry starts afresh.
        const std::string aside = m_path + ".damaged";
        const bool moved = FileEnvironment().Rename(m_path, aside) == 0;
        AppLog((error.empty() ? "\"" + m_path + "\" holds no dictionary" : error) +
               (moved ? "; moved to \"" + aside + "\"" : "; could not be moved aside"));
        if (!moved) return false;
      }
    }
    change(registry);
    root.Set(kGlossariesKey, registry);
    const std::string text = platform::SerializePlist(root);
    if (!ReplaceFileAtomically(m_path, text.data(), text.size(), &error, 0664)) {
      AppLog(error);
      return false;
    }
    // Every user of the machine in the folder's group may change it, no one
    // else; an older file may have been open to everyone.
    FileEnvironment().SetMode(m_path, 0664);
    SFileInfo info;
    if (FileEnvironment().Stat(folder, info) == 0 && chown(m_path.c_str(), static_cast<uid_t>(-1), info.group) != 0) {
      // Not this user's group: the file stays in the user's own group.
    }
  }
  for (const Observer& observer : m_observers) observer(registry);
  return true;
}

}  // namespace talvero
