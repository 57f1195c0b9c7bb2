// The results page's GetKey against localStorage.getItem, in one run and
// in the same page: the window (talvero --test-hooks, on the display and
// session bus of scripts/with-display.sh) shows a bundle page that keeps a
// value with SetKey and with localStorage.setItem, then reads it back
// 200,000 times each way, nine rounds, and logs each way's median round
// as nanoseconds a call through TvoLog; the lines come back through the
// test interface. Aim: GetKey faster than localStorage.getItem.
//   page_values_bench TALVERO RESOURCES
#include <gio/gio.h>
#include <glib.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The script runs only where the page finds an objc object. Each round times 200,000 reads with
// performance.now(), in milliseconds, so a round of 20 ms gives 20 * 1e6 / 200000 = 100.0 ns a
// call. The nine times are sorted by number, as a plain sort would compare them as text, and the
// one at index 4 is the median. The line 'done' is logged even when localStorage throws, because
// main waits for it.
constexpr char kPage[] = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title></title>
<script>
if (typeof objc === 'object') {
  var calls = 200000, rounds = 9, got = null;
  function median(read) {
    var times = [];
    for (var r = 0; r < rounds; ++r) {
      var start = performance.now();
      for (var i = 0; i < calls; ++i) got = read('colour');
      times.push(performance.now() - start);
    }
    times.sort(function (a, b) { return a - b; });
    return (times[(rounds - 1) / 2] * 1e6 / calls).toFixed(1);
  }
  SetKey('colour', 'dark blue');
  TvoLog('GetKey ' + median(function (key) { return GetKey(key); }) + ' ns a call (' + got + ')');
  try {
    localStorage.setItem('colour', 'dark blue');
    TvoLog('localStorage.getItem ' + median(function (key) { return localStorage.getItem(key); }) + ' ns a call (' + got + ')');
  } catch (e) {
    TvoLog('localStorage.getItem not measured: ' + e);
  }
  TvoLog('done');
}
</script></head><body><div id="fullText"></div><div id="results"></div></body></html>
)html";

// The test interface's call, or null (the error printed).
GVariant* Call(GDBusConnection* bus, const char* method, GVariant* arguments) {
  GError* error = nullptr;
  // The reply belongs to the caller, who must unref it. The limit of 300000 ms leaves five minutes
  // for a method that answers late, and the flag keeps the bus from starting a program for the
  // name by itself.
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.talvero.Talvero", "/org/talvero/Talvero",
                                                "org.talvero.Talvero.Test", method, arguments, nullptr,
                                                G_DBUS_CALL_FLAGS_NO_AUTO_START, 300000, nullptr, &error);
  if (reply == nullptr) {
    std::fprintf(stderr, "page_values_bench: %s: %s\n", method, error->message);
    g_error_free(error);
  }
  return reply;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: page_values_bench TALVERO RESOURCES (on scripts/with-display.sh)\n");
    return 2;
  }
  // g_mkdtemp writes the final name over the X's in place, so the paths below can be built only
  // after it.
  std::string folder = std::string(g_get_tmp_dir()) + "/tvo-page-values-XXXXXX";
  if (g_mkdtemp(folder.data()) == nullptr) return 1;
  const std::string resources = folder + "/resources";
  // The target does not exist yet, so cp -r makes it the copy itself and not a folder around the
  // copy.
  const gchar* copy[] = {"cp", "-r", argv[2], resources.c_str(), nullptr};
  gint status = -1;
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(copy), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                    nullptr, &status, nullptr) ||
      status != 0) {
    std::fprintf(stderr, "page_values_bench: cannot copy the resources %s\n", argv[2]);
    return 1;
  }
  // The unnamed stream is closed at the end of this statement, so the page is complete on disk
  // before the window starts.
  std::ofstream(folder + "/resources/ResultTemplate.html") << kPage;
  for (const char* name : {"config", "state", "shared", "run"}) mkdir((folder + "/" + name).c_str(), 0700);
  // The window inherits this environment, so it has to be set before the spawn.
  setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
  setenv("XDG_STATE_HOME", (folder + "/state").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (folder + "/run").c_str(), 1);
  setenv("TVO_TALVERO_SHARED", (folder + "/shared").c_str(), 1);
  setenv("TVO_TALVERO_RESOURCES", (folder + "/resources").c_str(), 1);

  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) {
    std::fprintf(stderr, "page_values_bench: no session bus (run it on scripts/with-display.sh)\n");
    return 1;
  }
  const gchar* window[] = {argv[1], "--test-hooks", nullptr};
  GPid pid = 0;
  // Without DO_NOT_REAP_CHILD the waitpid at the end could not collect this process.
  if (!g_spawn_async(nullptr, const_cast<gchar**>(window), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid,
                     nullptr)) {
    std::fprintf(stderr, "page_values_bench: cannot start %s\n", argv[1]);
    return 1;
  }
  // Told by the bus when the window owns its name (a guard ends a wait
  // for a window that never comes).
  struct SOwned {
    GMainLoop* loop;
    // Tells the two ends of the wait apart: true when the name appeared, still false when the
    // guard fired.
    bool owned;
  } watch{g_main_loop_new(nullptr, FALSE), false};
  // The handler is also called when the name already has an owner, so a window that is quick to
  // start is not missed. It runs from the main loop, never before g_main_loop_run.
  const guint id = g_bus_watch_name_on_connection(
      bus, "org.talvero.Talvero", G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        static_cast<SOwned*>(data)->owned = true;
        g_main_loop_quit(static_cast<SOwned*>(data)->loop);
      },
      nullptr, &watch, nullptr);
  const guint guard = g_timeout_add_seconds(
      120, +[](gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
      },
      watch.loop);
  g_main_loop_run(watch.loop);
  // A guard that fired has already removed itself by G_SOURCE_REMOVE, so it is removed here only
  // when the name came first.
  if (watch.owned) g_source_remove(guard);
  g_bus_unwatch_name(id);
  g_main_loop_unref(watch.loop);
  int result = watch.owned ? 0 : 1;
  std::vector<std::string> lines;
  // Each turn asks for one line more than it holds and puts the reply in place of the old list:
  // with none held it asks for 1, and after a reply of two lines for 3. A failed call ends the
  // wait with result 1.
  while (result == 0 && (lines.empty() || lines.back() != "JS: done")) {
    GVariant* reply = Call(bus, "WaitBridgeLines", g_variant_new("(u)", static_cast<guint32>(lines.size() + 1)));
    if (reply == nullptr) {
      result = 1;
      break;
    }
    GVariantIter* iter = nullptr;
    const gchar* line = nullptr;
    lines.clear();
    // The iterator must be freed here, and "&s" only lends a pointer into the reply, so each line
    // is copied before the reply is released.
    g_variant_get(reply, "(as)", &iter);
    while (g_variant_iter_next(iter, "&s", &line)) lines.emplace_back(line);
    g_variant_iter_free(iter);
    g_variant_unref(reply);
  }
  std::printf("GetKey against localStorage.getItem in one bundle page (medians of 9 rounds of 200,000 calls)\n");
  for (const std::string& text : lines) std::printf("  %s\n", text.c_str());
  // The window is waited for before its folder is deleted, so that it is no longer writing there.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  g_object_unref(bus);
  const gchar* remove[] = {"rm", "-rf", folder.c_str(), nullptr};
  g_spawn_sync(nullptr, const_cast<gchar**>(remove), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
               nullptr, nullptr);
  return result;
}
