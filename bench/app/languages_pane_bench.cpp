// The preferences' languages pane rebuilt from the engine's list, against
// dict -D (the databases dictd serves), in one run. The glossaries of an
// engine home (made by tvo-enginekit: bench/app/languages_bench.sh makes
// one of twenty FreeDict glossaries and one of two hundred, the twenty
// and 180 slices of eng-fra) are installed with talvero-headless into a
// shared folder of the run's own; the pane (its GTK outline and
// information view, in a window on the display of scripts/with-display.sh)
// then reads the installed glossaries again, SAMPLES times: the engine's
// glossary list synchronisation, the reply parsed and completed from the
// registry, the outline model rebuilt and stored in the settings file, the
// tree store filled. Between two of them the main loop runs until it is
// idle (not timed). Beside each, dict -h 127.0.0.1 -D against dictd
// serving one database for each glossary (the FreeDict files it was made
// from), one process each time. Aim: our median at most dict's.
//   languages_pane_bench HEADLESS RESOURCES HOME [SAMPLES]
#include "app/core/app_log.h"
#include "app/core/engine_bridge.h"
#include "app/core/glossary_registry.h"
#include "app/core/linked_engine.h"
#include "app/gui/app_strings.h"
#include "app/gui/preferences_panes.h"
#include "bench/app/front_end_folders.h"
#include "bench/common/dictd_peer.h"
#include "bench/common/run_folder.h"
#include "platform/defaults/defaults.h"
#include "platform/paths/paths.h"
#include "platform/runloop/run_loop.h"
#include "tools/common/stamp_key_file.h"

#include <gtk/gtk.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The home's compiled glossaries, by file name.
std::vector<std::string> GlossaryFiles(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tvd") == 0) names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The dictd database a glossary was made from: freedict-PAIR.tvd, its
// beginnings freedict-PAIR-N.tvd and its slices freedict-PAIR-part-N.tvd
// come from /usr/share/dictd/freedict-PAIR (PAIR: two three-letter codes).
benchpeer::SDictdDatabase DatabaseOf(const std::string& file) {
  const std::string stem = file.substr(0, file.size() - 4);
  const std::string rest = stem.substr(std::min<size_t>(stem.size(), 9));
  const std::string base = "/usr/share/dictd/freedict-" + rest.substr(0, 7);
  return {"fd-" + rest, base + ".dict.dz", base + ".index"};
}

void RunUntilIdle() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: languages_pane_bench HEADLESS RESOURCES HOME [SAMPLES]\n"
                 "run under scripts/with-display.sh; HOME: an engine home of FreeDict glossaries made with\n"
                 "  tvo-enginekit home HOME --glossary freedict:eng-fra ... [--many N]\n";
    return 2;
  }
  const std::string headless = argv[1], resourcesFolder = argv[2], home = argv[3];
  const size_t samples = argc > 4 ? static_cast<size_t>(std::max(1L, std::atol(argv[4]))) : 50;
  if (!gtk_init_check(&argc, &argv)) {
    std::cerr << "languages_pane_bench: no display (run under scripts/with-display.sh)\n";
    return 1;
  }
  const std::vector<std::string> files = GlossaryFiles(home + "/glossaries");
  if (files.empty()) {
    std::cerr << "languages_pane_bench: no glossaries in " << home << "/glossaries\n";
    return 1;
  }
  // The run's shared folder, settings and installed glossaries go when it
  // ends.
  const benchrun::CRunFolder runFolder("languages_pane_bench");
  if (runFolder.Path().empty()) {
    std::cerr << "languages_pane_bench: cannot make a temporary folder\n";
    return 1;
  }
  const std::string& scratch = runFolder.Path();
  benchfrontend::UseFrontEndFolders(scratch, resourcesFolder, home);
  std::vector<std::string> install = {headless, "install"};
  std::vector<benchpeer::SDictdDatabase> databases;
  for (const std::string& file : files) {
    install.push_back(home + "/glossaries/" + file);
    databases.push_back(DatabaseOf(file));
  }
  if (benchfrontend::RunToEnd(install, true) != 0) {
    std::cerr << "languages_pane_bench: the glossaries of " << home << " did not install\n";
    return 1;
  }

  talvero::SetAppLogSink([](const std::string& line) { std::cerr << "languages_pane_bench: " << line << "\n"; });
  std::string keyUsed, error;
  if (!ToolArgs::UseStampKeyOrDefault(home + "/stamp_key.txt", keyUsed, error)) {
    std::cerr << "languages_pane_bench: " << error << "\n";
    return 1;
  }
  const std::string temporary = scratch + "/temporary";
  mkdir(temporary.c_str(), 0700);
  mkdir((temporary + "/installation").c_str(), 0700);
  talvero::CLinkedEngine engine;
  talvero::CFolderResources resources(resourcesFolder);
  talvero::CGlossaryRegistry registry(platform::SharedFolder());
  platform::CFileDefaults defaults(platform::DefaultsFilePath(), talvero::AppLog);
  const talvero::CAppStrings strings(resources);
  talvero::SServerSetup setup;
  setup.engine = &engine;
  setup.resources = &resources;
  setup.registry = &registry;
  setup.defaults = &defaults;
  setup.loop = &platform::CRunLoop::Current();
  setup.temporaryFolder = temporary;
  setup.sharedFolder = platform::SharedFolder();
  setup.phoneticDataFile = home + "/metaphone.dat";
  std::unique_ptr<talvero::CServer> server = talvero::CServer::Start(setup);
  if (!server) {
    std::cerr << "languages_pane_bench: the engine did not start on " << home << "\n";
    return 1;
  }

  talvero::SPreferencesPanesSetup panesSetup;
  panesSetup.defaults = &defaults;
  panesSetup.strings = &strings;
  panesSetup.resources = &resources;
  panesSetup.registry = &registry;
  talvero::CServer* running = server.get();
  panesSetup.server = [running]() { return running; };
  panesSetup.servicesPath = scratch + "/config/services.plist";
  talvero::CPreferencesPanes panes(panesSetup);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 720, 440);
  gtk_container_add(GTK_CONTAINER(window), panes.LanguagesPane());
  gtk_widget_show_all(window);
  RunUntilIdle();
  // The first reading makes the languages setting from the installed
  // glossaries; the ones measured find it made.
  panes.ReadInstalledGlossaries();
  RunUntilIdle();
  const size_t shown = panes.OutlineRows().size();

  benchpeer::CDictdPeer dictd(databases);
  const std::string port = std::to_string(dictd.Port());
  const std::vector<std::string> dict = {"dict", "-h", "127.0.0.1", "-p", port, "-D"};
  std::vector<double> ours, peer;
  for (size_t i = 0; i < samples; ++i) {
    const auto start = Clock::now();
    panes.ReadInstalledGlossaries();
    ours.push_back(Millis(Clock::now() - start));
    RunUntilIdle();
    if (dictd.Ready()) {
      const auto begin = Clock::now();
      if (benchfrontend::RunToEnd(dict, true) != 0) {
        std::cerr << "languages_pane_bench: dict -D failed against dictd on port " << port << "\n";
        return 1;
      }
      peer.push_back(Millis(Clock::now() - begin));
    }
  }
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("%zu glossaries installed, %zu outline rows, %zu readings each, on %u cores, load %.2f\n", files.size(),
              shown, samples, std::thread::hardware_concurrency(), load[0]);
  std::printf("languages pane, engine list to outline filled: median %.2f ms, 95th percentile %.2f ms\n", benchpeer::Percentile(ours, 0.5),
              benchpeer::Percentile(ours, 0.95));
  if (peer.empty()) {
    std::printf("dict -D: not measured (dictd, dict or the FreeDict files missing)\n");
  } else {
    std::printf("dict -D against dictd with %zu databases, one process each: median %.2f ms, 95th percentile %.2f ms\n",
                databases.size(), benchpeer::Percentile(peer, 0.5), benchpeer::Percentile(peer, 0.95));
    std::printf("our median / dict's median: %.2f (aim: at most 1)\n", benchpeer::Percentile(ours, 0.5) / benchpeer::Percentile(peer, 0.5));
  }
  gtk_widget_destroy(window);
  return 0;
}
