#pragma once

// What the front end's benchmarks share: a child program run to its end,
// and the front end's folders and data placed in a run folder of their own.

#include <glib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace benchfrontend {

// The program's exit status, -1 when it could not run or did not exit;
// its output (and with quiet its errors too) goes nowhere.
inline int RunToEnd(const std::vector<std::string>& argv, bool quiet = false) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  int flags = G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL;
  if (quiet) flags |= G_SPAWN_STDERR_TO_DEV_NULL;
  gint status = -1;
  if (!g_spawn_sync(nullptr, args.data(), nullptr, static_cast<GSpawnFlags>(flags), nullptr, nullptr, nullptr, nullptr,
                    &status, nullptr)) {
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The shared folder, settings, state and runtime folders under scratch;
// the bundle's resources and the engine home's data where the front end's
// programs (and the ones this process starts) look for them.
inline void UseFrontEndFolders(const std::string& scratch, const std::string& resources, const std::string& home) {
  setenv("TVO_TALVERO_SHARED", (scratch + "/shared").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
  setenv("XDG_STATE_HOME", (scratch + "/state").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (scratch + "/run").c_str(), 1);
  setenv("TVO_TALVERO_RESOURCES", resources.c_str(), 1);
  setenv("TVO_DATA_DIR", home.c_str(), 1);
  mkdir((scratch + "/run").c_str(), 0700);
}

}  // namespace benchfrontend
