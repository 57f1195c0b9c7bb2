// The lookup window against dict, in one run, on twenty FreeDict
// glossaries: the six of deps/glossary-source.txt and eng-spa, ita, nld,
// por, swe, rus, pol, ces, dan, ell, hun, tur, fin, hrv (compiled into an
// engine home with tvo-enginekit). The window (talvero --test-hooks, run
// on the display and session bus of scripts/with-display.sh) gets 500
// words of the lookup mix (400 eng-deu headwords, 100 misspelt) by Open,
// one at a time; each is timed from the call to the results written into
// the page (WaitWritten) and to the results painted (WaitRendered, two
// animation frames later). Beside it, dict -d '*' WORD, one process per
// word, against dictd serving the same twenty databases.
// Aims: Open to painted under 100 ms at the 95th percentile; Open to
// written at most dict's median. Also the first lookup and the resident
// size of the window's process and its web process.
//   window_bench TALVERO HEADLESS HOME RESOURCES [WORDS]
#include "bench/app/front_end_folders.h"
#include "bench/common/dictd_peer.h"
#include "bench/common/freedict_mix.h"
#include "bench/common/run_folder.h"

#include <gio/gio.h>
#include <glib.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const char* const kPairs[] = {"eng-fra", "fra-eng", "eng-deu", "deu-eng", "jpn-eng", "ara-eng", "eng-spa",
                              "eng-ita", "eng-nld", "eng-por", "eng-swe", "eng-rus", "eng-pol", "eng-ces",
                              "eng-dan", "eng-ell", "eng-hun", "eng-tur", "eng-fin", "eng-hrv"};

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

GVariant* Call(GDBusConnection* bus, const char* interface, const char* method, GVariant* arguments) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.talvero.Talvero", "/org/talvero/Talvero", interface, method,
                                                arguments, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 60000, nullptr,
                                                &error);
  if (reply == nullptr) {
    std::cerr << "window_bench: " << method << ": " << error->message << "\n";
    g_error_free(error);
  }
  return reply;
}

uint32_t Count(GDBusConnection* bus, const char* method, GVariant* arguments = nullptr) {
  GVariant* reply = Call(bus, "org.talvero.Talvero.Test", method, arguments);
  guint32 count = 0;
  if (reply != nullptr) {
    g_variant_get(reply, "(u)", &count);
    g_variant_unref(reply);
  }
  return count;
}

// Resident kilobytes of a process.
long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// The children of a process (its web and network processes).
std::vector<pid_t> Children(pid_t parent) {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return children;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent) children.push_back(pid);
  }
  closedir(proc);
  return children;
}

double Median(std::vector<double> values) { return benchpeer::Percentile(std::move(values), 0.5); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::cerr << "usage: window_bench TALVERO HEADLESS HOME RESOURCES [WORDS]\n"
                 "run under scripts/with-display.sh; HOME: an engine home made with\n"
                 "  tvo-enginekit home HOME --glossary freedict:eng-fra ... (the twenty pairs)\n";
    return 2;
  }
  const std::string talvero = argv[1], headless = argv[2], home = argv[3], resources = argv[4];
  const size_t words = argc > 5 ? static_cast<size_t>(std::atol(argv[5])) : 500;
  std::vector<benchmix::SEntry> entries;
  if (!benchmix::ReadFreeDictEntries("/usr/share/dictd/freedict-eng-deu", entries)) {
    std::cerr << "window_bench: needs dict-freedict-eng-deu\n";
    return 1;
  }
  const std::vector<std::string> mix = benchmix::MakeWordMix(entries, words * 4 / 5, words - words * 4 / 5);
  // The run's shared folder, settings and installed glossaries (some
  // hundreds of megabytes) go when the run ends, however it ends.
  const benchrun::CRunFolder runFolder("window_bench");
  if (runFolder.Path().empty()) {
    std::cerr << "window_bench: cannot make a temporary folder\n";
    return 1;
  }
  const std::string& scratch = runFolder.Path();
  benchfrontend::UseFrontEndFolders(scratch, resources, home);
  // Every target language on, English first (the mix is English).
  setenv("LANGUAGE", "en:fr:de:ja:ar:es:it:nl:pt:sv:ru:pl:cs:da:el:hu:tr:fi:hr", 1);
  setenv("XKB_DEFAULT_LAYOUT", "us", 1);
  std::vector<std::string> install = {headless, "install"};
  std::vector<benchpeer::SDictdDatabase> databases;
  for (const char* pair : kPairs) {
    install.push_back(home + "/glossaries/freedict-" + std::string(pair) + ".tvd");
    const std::string base = std::string("/usr/share/dictd/freedict-") + pair;
    databases.push_back({std::string("fd-") + pair, base + ".dict.dz", base + ".index"});
  }
  if (benchfrontend::RunToEnd(install) != 0) {
    std::cerr << "window_bench: the glossaries of " << home << " did not install\n";
    return 1;
  }
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) {
    std::cerr << "window_bench: no session bus (run under scripts/with-display.sh)\n";
    return 1;
  }
  GPid window = 0;
  const char* windowArgv[] = {talvero.c_str(), "--test-hooks", nullptr};
  const auto launched = Clock::now();
  if (!g_spawn_async(nullptr, const_cast<char**>(windowArgv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                     &window, nullptr)) {
    std::cerr << "window_bench: cannot start " << talvero << "\n";
    return 1;
  }
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  const guint watch = g_bus_watch_name_on_connection(
      bus, "org.talvero.Talvero", G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, gpointer data) { g_main_loop_quit(static_cast<GMainLoop*>(data)); },
      nullptr, loop, nullptr);
  g_main_loop_run(loop);
  g_bus_unwatch_name(watch);
  g_main_loop_unref(loop);
  const double startMs = Millis(Clock::now() - launched);

  std::vector<double> written, painted;
  double firstWritten = 0, firstPainted = 0;
  for (size_t i = 0; i < mix.size(); ++i) {
    const uint32_t writes = Count(bus, "WrittenCount"), paints = Count(bus, "RenderCount");
    const auto start = Clock::now();
    GVariant* reply = Call(bus, "org.talvero.Talvero", "Open", g_variant_new("(si)", mix[i].c_str(), -1));
    if (reply == nullptr) break;
    g_variant_unref(reply);
    Count(bus, "WaitWritten", g_variant_new("(u)", writes + 1));
    const double w = Millis(Clock::now() - start);
    Count(bus, "WaitRendered", g_variant_new("(u)", paints + 1));
    const double p = Millis(Clock::now() - start);
    if (i == 0) {
      firstWritten = w;
      firstPainted = p;
    } else {
      written.push_back(w);
      painted.push_back(p);
    }
  }
  long resident = ResidentKb(window), web = 0;
  for (const pid_t child : Children(window)) web += ResidentKb(child);
  kill(window, SIGTERM);
  waitpid(window, nullptr, 0);
  g_object_unref(bus);

  std::vector<double> peer;
  benchpeer::CDictdPeer dictd(databases);
  if (dictd.Ready()) {
    const std::string port = std::to_string(dictd.Port());
    for (const std::string& word : mix) {
      const auto start = Clock::now();
      benchfrontend::RunToEnd({"dict", "-h", "127.0.0.1", "-p", port, "-d", "*", word});
      peer.push_back(Millis(Clock::now() - start));
    }
  }
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("%zu words (%zu eng-deu headwords, %zu misspelt) by Open over %zu glossaries, on %u cores, load %.2f\n",
              mix.size(), words * 4 / 5, words - words * 4 / 5, std::size(kPairs), std::thread::hardware_concurrency(),
              load[0]);
  std::printf("window start to bus name: %.0f ms; first lookup: written %.1f ms, painted %.1f ms\n", startMs,
              firstWritten, firstPainted);
  if (!painted.empty()) {
    std::printf("Open to painted: median %.1f ms, 95th percentile %.1f ms (aim: under 100 ms)\n", Median(painted),
                benchpeer::Percentile(painted, 0.95));
    std::printf("Open to written: median %.1f ms, 95th percentile %.1f ms\n", Median(written),
                benchpeer::Percentile(written, 0.95));
  }
  if (!peer.empty()) {
    std::printf("dict -d '*' WORD, one process per word: median %.1f ms, 95th percentile %.1f ms\n", Median(peer),
                benchpeer::Percentile(peer, 0.95));
    if (!written.empty()) std::printf("our written median / dict's median: %.2f (aim: at most 1)\n", Median(written) / Median(peer));
  } else {
    std::printf("dict: not measured (dictd or dict missing)\n");
  }
  std::printf("resident: window %ld KiB, its web processes %ld KiB\n", resident, web);
  return 0;
}
