/*
 * Works out the application's folders from environment variables, with fallbacks. The functions
 * for configuration, state, resources and shared data only name a folder, which need not exist;
 * MakeFolders and PrivateTemporaryFolder create theirs and report failure through error. The
 * environment is read again on each call, so a changed variable takes effect at once.
 */
#include "platform/paths/paths.h"

#include "platform/files/file_environment.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// An unset variable and an empty one both come back as "", so callers treat them alike.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string Home() {
  const std::string home = Environment("HOME");
  return home.empty() ? "/" : home;
}

// An XDG base folder: the variable when it holds an absolute path, else
// the default below the home folder.
std::string XdgFolder(const char* variable, const char* fallback) {
  const std::string value = Environment(variable);
  if (!value.empty() && value[0] == '/') return value;
  return Home() + "/" + fallback;
}

bool IsFolder(const std::string& path) {
  SFileInfo info;
  return FileEnvironment().Stat(path, info) == 0 && info.isFolder;
}

std::string ProgramFolder() {
  char buffer[4096];
  // readlink writes no terminating NUL, so the string is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return "";
  std::string path(buffer, static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  // Without a trailing slash; a program directly in "/" gives "", to which ResourcesFolder can
  // still add "/resources".
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

}  // namespace

std::string ConfigFolder() {
  return XdgFolder("XDG_CONFIG_HOME", ".config") + "/talvero";
}

std::string StateFolder() {
  return XdgFolder("XDG_STATE_HOME", ".local/state") + "/talvero";
}

std::string ResourcesFolder() {
  const std::string set = Environment("TVO_TALVERO_RESOURCES");
  // Taken as it stands: unlike the XDG variables, it may be relative, and nothing checks that it
  // exists.
  if (!set.empty()) return set;
  const std::string program = ProgramFolder();
  if (IsFolder(program + "/resources")) return program + "/resources";
  return program + "/../share/talvero/resources";
}

std::string SharedFolder() {
  const std::string set = Environment("TVO_TALVERO_SHARED");
  if (!set.empty()) return set;
  if (IsFolder("/var/lib/talvero")) return "/var/lib/talvero";
  return XdgFolder("XDG_DATA_HOME", ".local/share") + "/talvero";
}

bool MakeFolders(const std::string& path, unsigned mode, std::string& error) {
  if (path.empty()) {
    error = "no folder named";
    return false;
  }
  // Starts at 1 to skip the root slash. For "/a/b" the first part is "/a", then no further slash
  // is found and the part is the whole path, after which the loop returns.
  for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    const std::string part = at == std::string::npos ? path : path.substr(0, at);
    // EEXIST does not stop the loop, as another process may make the part between the test and the
    // call.
    if (!part.empty() && !IsFolder(part) && FileEnvironment().MakeFolder(part, mode) != 0 && errno != EEXIST) {
      error = "Cannot make the folder \"" + part + "\": " + std::strerror(errno);
      return false;
    }
    if (at == std::string::npos) return true;
  }
}

std::string PrivateTemporaryFolder(std::string& error) {
  const std::string runtime = Environment("XDG_RUNTIME_DIR");
  // Without a usable runtime folder, user 1000 gets "/tmp/talvero-1000".
  const std::string folder = !runtime.empty() && runtime[0] == '/' && IsFolder(runtime)
                                 ? runtime + "/talvero"
                                 : "/tmp/talvero-" + std::to_string(getuid());
  IFileEnvironment& env = FileEnvironment();
  if (env.MakeFolder(folder, 0700) != 0 && errno != EEXIST) {
    error = "Cannot make the folder \"" + folder + "\": " + std::strerror(errno);
    return "";
  }
  // A folder someone else made first (in /tmp anyone may) is never used.
  SFileInfo info;
  // A link is refused even when it leads to a folder, so that the owner and mode tested below
  // belong to this very path.
  if (env.Stat(folder, info, false) != 0 || !info.isFolder || info.isLink) {
    error = "\"" + folder + "\" is not a folder";
    return "";
  }
  if (info.owner != getuid()) {
    error = "\"" + folder + "\" belongs to another user";
    return "";
  }
  // 077 covers the rights of group and others. A folder with mode 0755 gives 055 and is closed to
  // 0700; it is refused only when that fails.
  if ((info.mode & 077) != 0 && env.SetMode(folder, 0700) != 0) {
    error = "\"" + folder + "\" is open to other users";
    return "";
  }
  return folder;
}

}  // namespace platform
