// The window for real, on the display and session bus of
// scripts/with-display.sh: one talvero with its test hooks, reached the
// ways other programs reach it (a second talvero, a bus call, keys typed
// into its field, files offered), and read back through the hooks.

#include "app/testing/stub_lookup_service.h"
#include "testsupport/display/needs_display.h"

#include <cairo.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the built talvero as a separate process and checks it from the outside in three tests:
// lookups and installation, the preferences, and the script bridge. Each test prepares its own
// folders, puts them into the environment and only then starts SRunningWindow, because the process
// inherits the environment of that moment. CWindowBus waits for the window's bus name, calls its
// commands and reads its test hooks, while Keys drives it through xdotool. The waiting hooks take
// running totals rather than fresh events, so a step has to allow for the renderings, alerts or
// stores that came before it.
constexpr int kWindowCallTimeoutMs = 60000;

// Waits for the program to end and gives its exit status, or -1 when it could not be started or
// was killed by a signal. Standard output is captured; standard error goes where the test's own
// goes. A second talvero that returns 0 for a lookup has therefore had its request answered
// already.
int RunToEnd(const std::vector<std::string>& argv, std::string* output = nullptr) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  gchar* out = nullptr;
  gint status = -1;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr, &status,
                    &error)) {
    ADD_FAILURE() << argv[0] << ": " << error->message;
    g_error_free(error);
    return -1;
  }
  if (output != nullptr) *output = out != nullptr ? out : "";
  g_free(out);
  // The status is the raw wait status: an exit with 2 arrives as 512 and is taken apart here.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One step the installation panel showed.
struct SInstallStep {
  // Files are numbered from 1, and value runs up to range: 1, 2, 1000, 1000 says that the first of
  // two files is complete.
  int64_t file = 0, count = 0, value = 0, range = 0;
};

// The window's interfaces on the session bus.
class CWindowBus {
public:
  // A constructor cannot use ASSERT, so a missing bus is recorded as a failure and the test asks
  // Ready() before going on. GLib shares one session connection in the process; this object holds
  // a reference to it.
  CWindowBus() {
    GError* error = nullptr;
    m_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (m_bus == nullptr) {
      ADD_FAILURE() << "no session bus: " << error->message;
      g_error_free(error);
    }
  }
  ~CWindowBus() {
    if (m_bus != nullptr) g_object_unref(m_bus);
  }
  bool Ready() const { return m_bus != nullptr; }

  // Waits until the window holds its name (the bus tells).
  bool WaitForWindow() { return WaitForName(true); }
  // Waits until no window holds it (told at once when none does).
  bool WaitForNoWindow() { return WaitForName(false); }

  // The reply, or null with the error's text in error.
  GVariant* Call(const char* interface, const char* method, GVariant* arguments, std::string* error = nullptr) {
    GError* failure = nullptr;
    // Without automatic starting, a window that is not there gives an error instead of a fresh one
    // started by the bus. The call takes over the floating arguments, and the caller has to
    // release the reply.
    GVariant* reply = g_dbus_connection_call_sync(m_bus, "org.talvero.Talvero", "/org/talvero/Talvero", interface, method,
                                                  arguments, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                  kWindowCallTimeoutMs, nullptr, &failure);
    if (reply == nullptr) {
      if (error != nullptr) *error = failure->message;
      g_error_free(failure);
    }
    return reply;
  }
  // Expects success: a failed hook fails the test with its error text but still returns null,
  // which the readers below turn into an empty result.
  GVariant* Hook(const char* method, GVariant* arguments = nullptr) {
    std::string error;
    GVariant* reply = Call("org.talvero.Talvero.Test", method, arguments, &error);
    EXPECT_NE(reply, nullptr) << method << ": " << error;
    return reply;
  }
  // A hook's one string answer.
  std::string HookText(const char* method, GVariant* arguments = nullptr) {
    GVariant* reply = Hook(method, arguments);
    if (reply == nullptr) return "";
    const gchar* text = nullptr;
    // The & form lends a pointer into the reply, so the text is copied before the reply is
    // released.
    g_variant_get(reply, "(&s)", &text);
    std::string out = text;
    g_variant_unref(reply);
    return out;
  }
  // Blocks until the window's counter has reached count and returns the value it then has, which
  // may be higher; hence the callers compare with at least. A count of 0 is reached from the start
  // and simply reads the counter. 0 also comes back when the call failed.
  uint32_t HookWait(const char* method, uint32_t count) {
    GVariant* reply = Hook(method, g_variant_new("(u)", count));
    if (reply == nullptr) return 0;
    guint32 reached = 0;
    g_variant_get(reply, "(u)", &reached);
    g_variant_unref(reply);
    return reached;
  }
  std::string WaitAlert(uint32_t count) { return HookText("WaitAlert", g_variant_new("(u)", count)); }
  std::vector<SInstallStep> InstallSteps() {
    std::vector<SInstallStep> steps;
    GVariant* reply = Hook("InstallSteps");
    if (reply == nullptr) return steps;
    GVariantIter* iter = nullptr;
    g_variant_get(reply, "(a(xxxx))", &iter);
    gint64 file = 0, count = 0, value = 0, range = 0;
    while (g_variant_iter_next(iter, "(xxxx)", &file, &count, &value, &range)) steps.push_back({file, count, value, range});
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return steps;
  }
  // The script bridge's lines once there are count of them.
  std::vector<std::string> WaitBridgeLines(uint32_t count) { return WaitList("WaitBridgeLines", count); }
  // The addresses handed to the opener once there are count of them.
  std::vector<std::string> WaitOpened(uint32_t count) { return WaitList("WaitOpened", count); }
  // Returns the whole list as it stands when it holds count entries, not just the first count.
  // With 0 it answers at once, which the bridge test uses to show that no line was added.
  std::vector<std::string> WaitList(const char* method, uint32_t count) {
    std::vector<std::string> lines;
    GVariant* reply = Hook(method, g_variant_new("(u)", count));
    if (reply == nullptr) return lines;
    GVariantIter* iter = nullptr;
    const gchar* line = nullptr;
    g_variant_get(reply, "(as)", &iter);
    while (g_variant_iter_next(iter, "&s", &line)) lines.emplace_back(line);
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return lines;
  }
  std::vector<uint8_t> Screenshot() {
    std::vector<uint8_t> png;
    GVariant* reply = Hook("Screenshot");
    if (reply == nullptr) return png;
    GVariant* bytes = g_variant_get_child_value(reply, 0);
    gsize size = 0;
    // The array belongs to bytes and its elements are single bytes, so size is the length of the
    // PNG; it is copied before both variants are released.
    const auto* data = static_cast<const uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
    png.assign(data, data + size);
    g_variant_unref(bytes);
    g_variant_unref(reply);
    return png;
  }

private:
  // Lives on the stack of WaitForName, so the watch that points to it has to be removed before
  // that method returns.
  struct SNameWatch {
    GMainLoop* loop;
    bool owned;
    bool reached;
  };
  static void NameSeen(gpointer data, bool ownedNow) {
    auto& watch = *static_cast<SNameWatch*>(data);
    // The watch first reports the present state, which may be the opposite of the one awaited;
    // such a report is passed over and the loop runs on.
    if (ownedNow != watch.owned) return;
    watch.reached = true;
    g_main_loop_quit(watch.loop);
  }
  // Works in both directions: a main loop runs until the name has the wanted state or the guard
  // stops it after 120 seconds. A state that holds already ends the wait with the watch's first
  // report. False means that the guard ended it.
  bool WaitForName(bool owned) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    SNameWatch watch{loop, owned, false};
    const guint id = g_bus_watch_name_on_connection(
        m_bus, "org.talvero.Talvero", G_BUS_NAME_WATCHER_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, gpointer data) { NameSeen(data, true); },
        +[](GDBusConnection*, const gchar*, gpointer data) { NameSeen(data, false); }, &watch, nullptr);
    // Only a guard against a window that never comes or never goes.
    const guint guard = g_timeout_add_seconds(
        120, +[](gpointer data) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(data));
          return G_SOURCE_REMOVE;
        },
        loop);
    g_main_loop_run(loop);
    // A guard that fired has already removed itself; removing it again would make GLib complain
    // about an unknown source.
    if (watch.reached) g_source_remove(guard);
    g_bus_unwatch_name(id);
    g_main_loop_unref(loop);
    return watch.reached;
  }

  GDBusConnection* m_bus = nullptr;
};

// Pixels stand row after row without padding, so the pixel at x, y is argb[y * width + x]. All of
// it stays empty when the picture could not be decoded.
struct SPixels {
  int width = 0, height = 0;
  std::vector<uint32_t> argb;
};

// cairo asks for the PNG piece by piece through the reading function, and reader remembers how far
// it got. A failure gives empty pixels, which CompareResultsArea answers with zeros.
SPixels DecodeWindowPng(const std::vector<uint8_t>& png) {
  struct SReader {
    const std::vector<uint8_t>* png;
    size_t at;
  } reader{&png, 0};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(
      +[](void* data, unsigned char* out, unsigned int length) {
        auto& r = *static_cast<SReader*>(data);
        // cairo wants exactly length bytes or an error; a truncated PNG must not be read past its
        // end.
        if (r.at + length > r.png->size()) return CAIRO_STATUS_READ_ERROR;
        std::copy(r.png->begin() + static_cast<long>(r.at), r.png->begin() + static_cast<long>(r.at + length), out);
        r.at += length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
  SPixels pixels;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    pixels.width = cairo_image_surface_get_width(surface);
    pixels.height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < pixels.height; ++y) {
      // Rows lie stride bytes apart, which may exceed the width of the pixels, so each row is
      // found by stride and only width pixels of it are kept.
      const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
      pixels.argb.insert(pixels.argb.end(), row, row + pixels.width);
    }
  }
  cairo_surface_destroy(surface);
  return pixels;
}

// Pixels of the results area (below the toolbar) that differ, and the
// distinct colours there.
struct SResultsArea {
  size_t differing = 0;
  size_t colours = 0;
};

// before only serves the count of differing pixels; the colours are those of after. Pictures of
// unequal size cannot be matched pixel by pixel and give 0 for both, which fails the caller's
// lower bounds.
SResultsArea CompareResultsArea(const SPixels& before, const SPixels& after) {
  SResultsArea area;
  if (before.width != after.width || before.height != after.height) return area;
  std::vector<uint32_t> seen;
  for (int y = 60; y < after.height; ++y) {
    for (int x = 0; x < after.width; ++x) {
      const size_t at = static_cast<size_t>(y) * static_cast<size_t>(after.width) + static_cast<size_t>(x);
      if (before.argb[at] != after.argb[at]) ++area.differing;
      // Counting stops at 16 colours: the search is linear for each pixel, and the test only needs
      // to know that there are more than 2.
      if (seen.size() < 16 && std::find(seen.begin(), seen.end(), after.argb[at]) == seen.end()) seen.push_back(after.argb[at]);
    }
  }
  area.colours = seen.size();
  return area;
}

void KeepScreenshot(const std::vector<uint8_t>& png, const std::string& name) {
  std::string folder = ::testing::TempDir();
  if (const char* kept = std::getenv("TVO_TALVERO_SCREENSHOTS")) folder = kept;
  std::ofstream(folder + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                             static_cast<std::streamsize>(png.size()));
}

// A file that is missing reads as empty text, so a check that looks for a key in it fails and no
// separate test for the file is needed.
std::string ReadWholeText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs xdotool (XTest keys on the window's display).
void Keys(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // A search goes through every window of the display; one that goes away
  // meanwhile (a dialog just answered) fails it with BadWindow, and the
  // search is made again.
  const int tries = arguments[0] == "search" ? 3 : 1;
  // Only the last attempt counts: a search that fails twice and then succeeds passes. Keys and
  // mouse actions are sent once, since repeating them could type or click twice.
  int status = -1;
  for (int attempt = 0; attempt < tries && status != 0; ++attempt) status = RunToEnd(argv);
  EXPECT_EQ(status, 0) << arguments[0];
}

// A talvero with its test hooks, stopped when the test ends unless it
// ended by itself (then pid is set to 0).
struct SRunningWindow {
  GPid pid = 0;
  // Its log (its standard error) goes to the file errors when one is named.
  explicit SRunningWindow(const std::string& errors = "") {
    const char* argv[] = {TVO_TALVERO, "--test-hooks", nullptr};
    GError* error = nullptr;
    const int log = errors.empty() ? -1 : open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (!errors.empty() && log < 0) ADD_FAILURE() << "cannot write " << errors;
    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib would collect the process itself, and the waitpid
    // calls could not learn how it ended. A log of -1 leaves standard error where the test's own
    // goes.
    const bool started = g_spawn_async_with_fds(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                                                nullptr, nullptr, &pid, -1, -1, log, &error);
    if (log >= 0) close(log);
    if (!started) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      pid = 0;
    }
  }
  ~SRunningWindow() {
    // Signalling pid 0 would hit the test's whole process group.
    if (pid == 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
};

// Another program's window to drag files from (tvo-drag-source), with its
// lines read as it writes them; stopped when the test ends.
class SDragSource {
public:
  SDragSource(int x, int y, const std::vector<std::string>& files) {
    std::vector<std::string> argv = {TVO_DRAG_SOURCE, std::to_string(x), std::to_string(y)};
    argv.insert(argv.end(), files.begin(), files.end());
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    GError* error = nullptr;
    int out = -1;
    if (!g_spawn_async_with_pipes(nullptr, args.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &m_pid,
                                  nullptr, &out, nullptr, &error)) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return;
    }
    // The stream takes over the pipe's descriptor, so closing m_out closes it. When spawning
    // failed, m_out stays null and Line() gives empty text.
    m_out = fdopen(out, "r");
  }
  ~SDragSource() {
    if (m_out != nullptr) fclose(m_out);
    if (m_pid == 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  SDragSource(const SDragSource&) = delete;
  SDragSource& operator=(const SDragSource&) = delete;
  // The next line it writes (empty once it has ended).
  std::string Line() {
    // Blocks until the program has written a line. Lines are expected to be short: one of 255
    // characters or more would come out in pieces.
    char line[256];
    if (m_out == nullptr || fgets(line, sizeof line, m_out) == nullptr) return "";
    std::string text = line;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

private:
  GPid m_pid = 0;
  FILE* m_out = nullptr;
};

// The window's folders under folder, French then English as the user's
// languages.
void UseWindowFolders(const std::string& folder) {
  // Changes the test's own environment, which the programs started later inherit, the installer as
  // well as the windows. folder must exist and must not hold run yet, or the expectation at the
  // end fails.
  setenv("TVO_TALVERO_SHARED", (folder + "/shared").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
  setenv("XDG_STATE_HOME", (folder + "/state").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (folder + "/run").c_str(), 1);
  setenv("TVO_TALVERO_RESOURCES", TVO_GUI_RESOURCES, 1);
  setenv("LANGUAGE", "fr:en", 1);
  setenv("XKB_DEFAULT_LAYOUT", "fr,us", 1);
  EXPECT_EQ(mkdir((folder + "/run").c_str(), 0700), 0);
}

TEST(TalveroWindow, LooksUpWhatOtherProgramsSendAndInstallsOfferedFiles) {
  TVO_NEED_DISPLAY();
  const std::string folder = ::testing::TempDir() + "/window";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(RunToEnd({TVO_ENGINEKIT, "home", folder + "/kit", "--sample", TVO_GUI_TESTDATA "/en-fr.txt", "--sample",
                      TVO_GUI_TESTDATA "/fr-en.txt"}),
            0);
  UseWindowFolders(folder);
  // A background colour from before: the window applies it and keeps it.
  ASSERT_EQ(mkdir((folder + "/config").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((folder + "/config/talvero").c_str(), 0700), 0);
  // The stream is a temporary, so the file is written and closed by the end of the statement,
  // before the window starts.
  std::ofstream(folder + "/config/talvero/org.talvero.Talvero.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n\t<key>BackgroundColor</key>\n"
         "\t<string>#ffeedd80</string>\n</dict>\n</plist>\n";
  const std::string enFr = folder + "/kit/glossaries/en-fr.tvd", frEn = folder + "/kit/glossaries/fr-en.tvd";
  // Only the English-French glossary goes in now: the French one must still be new, and this one
  // already present, when both are offered later.
  ASSERT_EQ(RunToEnd({TVO_HEADLESS, "install", enFr}), 0);

  CWindowBus bus;
  ASSERT_TRUE(bus.Ready());
  SRunningWindow stop;
  ASSERT_NE(stop.pid, 0);
  const GPid window = stop.pid;
  // Calls do not start a window, so nothing can be asked before the name is there.
  ASSERT_TRUE(bus.WaitForWindow());

  // The first start made the settings and the shared folder.
  const std::string settings = ReadWholeText(folder + "/config/talvero/org.talvero.Talvero.plist");
  EXPECT_NE(settings.find("<key>Initialized</key>"), std::string::npos) << settings;
  EXPECT_NE(settings.find("<key>MaxResults</key>\n\t<integer>4</integer>"), std::string::npos) << settings;
  EXPECT_NE(settings.find("<key>Activations</key>"), std::string::npos);
  struct stat permanent {};
  ASSERT_EQ(stat((folder + "/shared/glossaries/PermanentFiles").c_str(), &permanent), 0);
  // 07777 drops the file type and keeps the permissions with the special bits. 02775 lets the
  // group write and has new entries take the folder's group, whichever user installs them.
  EXPECT_EQ(permanent.st_mode & 07777, 02775u);

  const std::vector<uint8_t> empty = bus.Screenshot();
  KeepScreenshot(empty, "empty.png");

  {
    SCOPED_TRACE("a second talvero forwards a clicked word");
    // Counted from 0, position 8 is the a of garden (g is 7), so that word is looked up, without
    // the exclamation mark.
    EXPECT_EQ(RunToEnd({TVO_TALVERO, "--lookup", "house, garden!", "--index", "8"}), 0);
    EXPECT_GE(bus.HookWait("WaitRendered", 1), 1u);
    EXPECT_EQ(bus.HookText("FieldText"), "garden");
    EXPECT_NE(bus.HookText("Results").find("<div class=\"meaning\">jardin</div>"), std::string::npos);
    EXPECT_EQ(bus.HookText("Title"), "garden");
    const std::vector<uint8_t> shown = bus.Screenshot();
    KeepScreenshot(shown, "garden.png");
    const SResultsArea area = CompareResultsArea(DecodeWindowPng(empty), DecodeWindowPng(shown));
    EXPECT_GT(area.differing, 200u);
    EXPECT_GT(area.colours, 2u);
  }
  {
    SCOPED_TRACE("Open over the bus, and what it refuses");
    std::string error;
    // Position 3 is the o of house. The article before it is dropped, and the whole phrase is
    // taken, not the clicked word alone.
    GVariant* reply = bus.Call("org.talvero.Talvero", "Open", g_variant_new("(si)", "a house of worship", 3), &error);
    ASSERT_NE(reply, nullptr) << error;
    g_variant_unref(reply);
    EXPECT_GE(bus.HookWait("WaitRendered", 2), 2u);
    EXPECT_EQ(bus.HookText("FieldText"), "house of worship");
    EXPECT_NE(bus.HookText("Results").find("lieu de culte"), std::string::npos);
    // house has five characters, so 5, the place behind the last one, is within the range and 6 is
    // the first index beyond it.
    EXPECT_EQ(bus.Call("org.talvero.Talvero", "Open", g_variant_new("(si)", "house", 6), &error), nullptr);
    EXPECT_NE(error.find("outside -1..5"), std::string::npos) << error;
    const std::string longText(70000, 'a');
    EXPECT_EQ(bus.Call("org.talvero.Talvero", "Open", g_variant_new("(si)", longText.c_str(), 0), &error), nullptr);
    // The window cannot know the caller's working directory and refuses a relative path; talvero
    // completes relative ones before it sends them.
    EXPECT_EQ(bus.Call("org.talvero.Talvero", "OpenFiles", g_variant_new("(^as)", (const gchar* const[]){"kit/x.tvd", nullptr}),
                       &error),
              nullptr);
    EXPECT_NE(error.find("Not an absolute path"), std::string::npos) << error;
    EXPECT_EQ(bus.HookText("FieldText"), "house of worship");
  }
  {
    SCOPED_TRACE("a word typed into the field with Enter");
    Keys({"search", "--sync", "--onlyvisible", "--name", "^Talvero$", "windowfocus", "--sync"});
    // Selects what the field holds so that the typed word replaces it.
    Keys({"key", "--clearmodifiers", "ctrl+a"});
    Keys({"type", "--delay", "0", "worship"});
    Keys({"key", "Return"});
    EXPECT_GE(bus.HookWait("WaitRendered", 3), 3u);
    EXPECT_EQ(bus.HookText("FieldText"), "worship");
    EXPECT_NE(bus.HookText("Results").find("culte"), std::string::npos);
  }
  {
    SCOPED_TRACE("two files offered: asked once, installed in turn, the same version asked again and kept");
    // The first file is new and the second installed already, so one run meets both cases.
    EXPECT_EQ(RunToEnd({TVO_TALVERO, frEn, enFr}), 0);
    EXPECT_EQ(bus.WaitAlert(1), "Install these 2 glossaries?");
    Keys({"key", "Return"});
    EXPECT_EQ(bus.WaitAlert(2), "\u201CEnglish-French (sample)\u201D is installed already.");
    Keys({"key", "Return"});  // "Keep", the default
    EXPECT_GE(bus.HookWait("WaitInstallRuns", 1), 1u);
    bool firstDone = false, secondShown = false;
    for (const SInstallStep& step : bus.InstallSteps()) {
      EXPECT_EQ(step.count, 2);
      if (step.file == 1 && step.value == 1000 && step.range == 1000) firstDone = true;
      // The second file is kept, not installed again, so only its appearance is asked for and not
      // its completion.
      if (step.file == 2) secondShown = true;
    }
    EXPECT_TRUE(firstDone);
    EXPECT_TRUE(secondShown);
    const std::string registry = ReadWholeText(folder + "/shared/org.talvero.Talvero.plist");
    EXPECT_NE(registry.find("<key>sample!fr-en!frontend</key>"), std::string::npos);
    EXPECT_NE(registry.find("<key>sample!en-fr!frontend</key>"), std::string::npos);
    // The glossary installed is found.
    std::string error;
    GVariant* found = bus.Call("org.talvero.Talvero", "Open", g_variant_new("(si)", "maison", -1), &error);
    ASSERT_NE(found, nullptr) << error;
    g_variant_unref(found);
    EXPECT_GE(bus.HookWait("WaitRendered", 4), 4u);
    EXPECT_NE(bus.HookText("Results").find("house"), std::string::npos);
  }
  {
    SCOPED_TRACE("closing the only window ends the application, the text size stored");
    Keys({"search", "--sync", "--onlyvisible", "--name", "^Talvero$", "windowfocus", "--sync"});
    Keys({"key", "--clearmodifiers", "ctrl+w"});
    int status = -1;
    // The window ends by itself here, so its status is collected directly; clearing pid keeps the
    // destructor from signalling a number that the system may have given to another process.
    ASSERT_EQ(waitpid(window, &status, 0), window);
    stop.pid = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string stored = ReadWholeText(folder + "/config/talvero/org.talvero.Talvero.plist");
    EXPECT_NE(stored.find("<key>SizeMultiplier</key>"), std::string::npos) << stored;
    EXPECT_NE(stored.find("<string>#ffeedd80</string>"), std::string::npos) << stored;
  }
}

// Counts the window's PreferencesChanged signals, keeping the last payload.
class CPreferencesSignals {
public:
  // Subscribing before the window is started counts the signals of its startup too. Any sender
  // matches; the interface, signal name and path choose. The handler gets this object's address,
  // so the object must stay in place until it unsubscribes.
  CPreferencesSignals() {
    m_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    m_id = g_dbus_connection_signal_subscribe(
        m_bus, nullptr, "org.talvero.Talvero", "PreferencesChanged", "/org/talvero/Talvero", nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer data) {
          auto& self = *static_cast<CPreferencesSignals*>(data);
          const gchar* payload = nullptr;
          g_variant_get(parameters, "(&s)", &payload);
          self.m_last = payload;
          ++self.m_count;
          // Signals are delivered whenever the default main loop runs, also inside CWindowBus's
          // wait for the name. m_loop is null then, and the signal is just counted.
          if (self.m_loop != nullptr && self.m_count >= self.m_wanted) g_main_loop_quit(self.m_loop);
        },
        this, nullptr);
  }
  ~CPreferencesSignals() {
    g_dbus_connection_signal_unsubscribe(m_bus, m_id);
    g_object_unref(m_bus);
  }
  // Runs the bus until count signals came (a guard ends a wait that would
  // never end).
  int WaitFor(int count) {
    m_wanted = count;
    // Signals counted earlier suffice; the handler would not quit a loop for those that came
    // before it.
    if (m_count >= count) return m_count;
    m_loop = g_main_loop_new(nullptr, FALSE);
    const guint guard = g_timeout_add_seconds(
        60, +[](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        m_loop);
    g_main_loop_run(m_loop);
    // Only a guard that has not fired is still there to remove; it must not fire later on a loop
    // that is gone.
    if (m_count >= count) g_source_remove(guard);
    g_main_loop_unref(m_loop);
    m_loop = nullptr;
    return m_count;
  }
  const std::string& Last() const { return m_last; }

private:
  GDBusConnection* m_bus = nullptr;
  guint m_id = 0;
  GMainLoop* m_loop = nullptr;
  int m_count = 0, m_wanted = 0;
  std::string m_last;
};

// A row of the preferences' outline or table: its text and its rectangle
// on the screen.
struct SScreenRow {
  // x and y are the top left corner. A row that came without a rectangle keeps zeros, so a height
  // above 0 shows that it can be clicked.
  std::vector<std::string> texts;
  int x = 0, y = 0, width = 0, height = 0;
  int CenterX() const { return x + width / 2; }
  int CenterY() const { return y + height / 2; }
};

// Each string of the hook is a row with its columns parted by tabs and x, y, width and height as
// the last four. The columns keyboard, Ctrl-T, 10, 20, 300, 24 become two texts and a rectangle of
// 300 by 24 at 10, 20.
std::vector<SScreenRow> ScreenRows(CWindowBus& bus, const char* hook) {
  std::vector<SScreenRow> rows;
  GVariant* reply = bus.Hook(hook);
  if (reply == nullptr) return rows;
  GVariantIter* iter = nullptr;
  const gchar* text = nullptr;
  g_variant_get(reply, "(as)", &iter);
  while (g_variant_iter_next(iter, "&s", &text)) {
    std::vector<std::string> fields;
    std::stringstream line(text);
    for (std::string field; std::getline(line, field, '\t');) fields.push_back(field);
    SScreenRow row;
    // The numbers are taken from the end, since the number of text columns in front may vary;
    // resize then leaves the texts alone.
    if (fields.size() >= 4) {
      row.height = std::atoi(fields[fields.size() - 1].c_str());
      row.width = std::atoi(fields[fields.size() - 2].c_str());
      row.y = std::atoi(fields[fields.size() - 3].c_str());
      row.x = std::atoi(fields[fields.size() - 4].c_str());
      fields.resize(fields.size() - 4);
    }
    row.texts = fields;
    rows.push_back(row);
  }
  g_variant_iter_free(iter);
  g_variant_unref(reply);
  return rows;
}

// Compares the first column exactly, leading spaces included. -1 means not found and must be
// checked before the result is used as an index.
int RowNamed(const std::vector<SScreenRow>& rows, const std::string& name) {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].texts.empty() && rows[i].texts[0] == name) return static_cast<int>(i);
  }
  return -1;
}

std::vector<uint8_t> PreferencesScreenshot(CWindowBus& bus) {
  std::vector<uint8_t> png;
  GVariant* reply = bus.Hook("PreferencesScreenshot");
  if (reply == nullptr) return png;
  GVariant* bytes = g_variant_get_child_value(reply, 0);
  gsize size = 0;
  const auto* data = static_cast<const uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
  png.assign(data, data + size);
  g_variant_unref(bytes);
  g_variant_unref(reply);
  return png;
}

TEST(TalveroWindow, PreferencesOrderAndDeleteGlossariesAndCaptureShortcuts) {
  TVO_NEED_DISPLAY();
  const std::string folder = ::testing::TempDir() + "/preferences";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(RunToEnd({TVO_ENGINEKIT, "home", folder + "/kit", "--sample", TVO_GUI_TESTDATA "/en-fr.txt", "--sample",
                      TVO_PREFERENCES_TESTDATA "/en-fr-more.txt", "--sample", TVO_GUI_TESTDATA "/fr-en.txt", "--sample",
                      TVO_PREFERENCES_TESTDATA "/fr-en-more.txt"}),
            0);
  UseWindowFolders(folder);
  // Both glossaries of one language pair go in so that there is an order to change; the two French
  // ones wait for the drop at the end.
  for (const char* glossary : {"/kit/glossaries/en-fr.tvd", "/kit/glossaries/en-fr-more.tvd"}) {
    ASSERT_EQ(RunToEnd({TVO_HEADLESS, "install", folder + glossary}), 0) << glossary;
  }

  CWindowBus bus;
  ASSERT_TRUE(bus.Ready());
  CPreferencesSignals signals;
  SRunningWindow stop;
  ASSERT_NE(stop.pid, 0);
  ASSERT_TRUE(bus.WaitForWindow());
  const std::string settingsFile = folder + "/config/talvero/org.talvero.Talvero.plist";
  // The results of "house", glossary by glossary in the user's order.
  auto lookUpHouse = [&bus](uint32_t rendered) {
    std::string error;
    GVariant* reply = bus.Call("org.talvero.Talvero", "Open", g_variant_new("(si)", "house", -1), &error);
    EXPECT_NE(reply, nullptr) << error;
    if (reply != nullptr) g_variant_unref(reply);
    EXPECT_GE(bus.HookWait("WaitRendered", rendered), rendered);
    const std::string results = bus.HookText("Results");
    // maison comes from the sample glossary and demeure from the other, so whichever stands
    // earlier in the results tells their order: true as long as the sample glossary leads.
    const size_t maison = results.find("maison"), demeure = results.find("demeure");
    EXPECT_NE(maison, std::string::npos) << results;
    EXPECT_NE(demeure, std::string::npos) << results;
    return maison < demeure;
  };
  EXPECT_TRUE(lookUpHouse(1));

  Keys({"search", "--sync", "--onlyvisible", "--name", "^Talvero$", "windowfocus", "--sync"});
  Keys({"key", "--clearmodifiers", "ctrl+comma"});
  // This takes the first store, so that the drag below can wait for the second.
  EXPECT_GE(bus.HookWait("WaitPreferencesStored", 1), 1u);
  Keys({"search", "--sync", "--onlyvisible", "--name", "^Preferences$", "windowfocus", "--sync"});
  std::vector<SScreenRow> rows = ScreenRows(bus, "OutlineRows");
  const int sample = RowNamed(rows, "  English-French (sample)"), more = RowNamed(rows, "  English-French (more)");
  std::string shown;
  for (const SScreenRow& row : rows) shown += (row.texts.empty() ? "" : row.texts[0]) + " @" + std::to_string(row.y) + "\n";
  ASSERT_GE(sample, 0) << shown;
  ASSERT_EQ(more, sample + 1);
  EXPECT_EQ(rows[static_cast<size_t>(sample) - 1].texts[0], "fran\u00e7ais");
  KeepScreenshot(PreferencesScreenshot(bus), "preferences-languages.png");

  {
    SCOPED_TRACE("a glossary dragged above the first of its language goes first, in the setting and the lookup");
    // Both refer into rows, which is read anew after the drop; they must not be used past that
    // point.
    const SScreenRow& from = rows[static_cast<size_t>(more)];
    const SScreenRow& to = rows[static_cast<size_t>(sample)];
    const std::string fromX = std::to_string(from.CenterX()), fromY = std::to_string(from.CenterY());
    Keys({"mousemove", "--sync", fromX, fromY});
    Keys({"mousedown", "1"});
    // The drag starts past GTK's threshold; each move then reaches the
    // outline as a position of the drag.
    Keys({"mousemove", "--sync", fromX, std::to_string(from.CenterY() - 16)});
    EXPECT_GE(bus.HookWait("WaitDragBegun", 1), 1u);
    // Two pixels below the upper edge of the target row aims at the place before it, not at the
    // row itself.
    Keys({"mousemove", "--sync", std::to_string(to.CenterX()), std::to_string(to.y + 2)});
    // Released once the outline has told the drag it can drop there.
    EXPECT_GE(bus.HookWait("WaitDropAccepted", 1), 1u);
    Keys({"mousemove", "--sync", std::to_string(to.CenterX() + 1), std::to_string(to.y + 2)});
    Keys({"mouseup", "1"});
    EXPECT_GE(bus.HookWait("WaitPreferencesStored", 2), 2u);
    rows = ScreenRows(bus, "OutlineRows");
    EXPECT_EQ(RowNamed(rows, "  English-French (more)"), sample);
    EXPECT_EQ(RowNamed(rows, "  English-French (sample)"), sample + 1);
    const std::string stored = ReadWholeText(settingsFile);
    // The closing part of the key keeps the two apart: sample!en-fr!frontend does not occur inside
    // sample!en-fr-more!frontend.
    EXPECT_LT(stored.find("sample!en-fr-more!frontend"), stored.find("sample!en-fr!frontend")) << stored;
    EXPECT_FALSE(lookUpHouse(2));
  }
  {
    SCOPED_TRACE("Control-Delete asks; Return alone does not delete");
    // The moved glossary is still selected, its information shown.
    KeepScreenshot(PreferencesScreenshot(bus), "preferences-glossary.png");
    Keys({"search", "--sync", "--onlyvisible", "--name", "^Preferences$", "windowfocus", "--sync"});
    Keys({"key", "--clearmodifiers", "ctrl+Delete"});
    EXPECT_EQ(bus.WaitAlert(1), "Delete the glossary \u201CEnglish-French (more)\u201D?");
    // Return takes the question's default; the registry checks at the end of the test show that
    // the glossary is still there.
    Keys({"key", "Return"});
  }
  {
    SCOPED_TRACE("a shortcut captured in the activations pane reaches the settings and the agents");
    // The lookups raised the main window over the preferences.
    Keys({"search", "--sync", "--onlyvisible", "--name", "^Preferences$", "windowraise", "windowfocus", "--sync"});
    Keys({"key", "--clearmodifiers", "ctrl+alt+Page_Down"});
    const std::vector<SScreenRow> activations = ScreenRows(bus, "ActivationRows");
    KeepScreenshot(PreferencesScreenshot(bus), "preferences-activations.png");
    const int keyboard = RowNamed(activations, "keyboard");
    ASSERT_GE(keyboard, 0);
    const SScreenRow& row = activations[static_cast<size_t>(keyboard)];
    ASSERT_GT(row.height, 0);
    Keys({"mousemove", "--sync", std::to_string(row.CenterX()), std::to_string(row.CenterY())});
    // The double click opens the row for capture, and the next keys pressed become the shortcut.
    Keys({"click", "--repeat", "2", "--delay", "80", "1"});
    Keys({"key", "--clearmodifiers", "ctrl+alt+t"});
    // The total runs from before the window started, so signals of its startup and of the
    // reordering are included in the three.
    EXPECT_GE(signals.WaitFor(3), 3);
    EXPECT_NE(signals.Last().find("<key>Activations</key>"), std::string::npos) << signals.Last();
    const std::string stored = ReadWholeText(settingsFile);
    const size_t name = stored.find("<string>keyboard</string>");
    ASSERT_NE(name, std::string::npos) << stored;
    const size_t entry = stored.rfind("<dict>", name);
    // Cuts out the one entry around the name, from the last opening dict tag before it to the
    // first closing one after it, so that the values of another activation cannot satisfy the
    // checks.
    const std::string keyboardEntry = stored.substr(entry, stored.find("</dict>", name) - entry);
    // 116 is the character code of a small t: the shortcut is stored with the plain letter, though
    // the table shows a capital.
    EXPECT_NE(keyboardEntry.find("<key>char</key>\n\t\t\t<integer>116</integer>"), std::string::npos) << keyboardEntry;
    EXPECT_NE(keyboardEntry.find("<key>flags</key>\n\t\t\t<integer>12</integer>"), std::string::npos) << keyboardEntry;
    EXPECT_EQ(ScreenRows(bus, "ActivationRows")[static_cast<size_t>(keyboard)].texts[1], "\u2303\u2325T");
  }
  {
    SCOPED_TRACE("two glossary files dropped from another program are installed with progress");
    Keys({"search", "--sync", "--onlyvisible", "--name", "^Preferences$", "windowraise", "windowfocus", "--sync"});
    Keys({"key", "--clearmodifiers", "ctrl+alt+Page_Up"});
    const std::vector<SScreenRow> outline = ScreenRows(bus, "OutlineRows");
    ASSERT_FALSE(outline.empty());
    // A row well inside the window's outline.
    const auto inside = std::find_if(outline.begin(), outline.end(),
                                     [](const SScreenRow& candidate) { return candidate.CenterY() > 120 && candidate.CenterY() < 380; });
    ASSERT_NE(inside, outline.end());
    const SScreenRow& row = *inside;
    // The source window is asked for at 1080, 880, far below the rows, so the press at 1155, 930
    // falls 75 and 50 pixels inside it.
    SDragSource source(1080, 880, {folder + "/kit/glossaries/fr-en.tvd", folder + "/kit/glossaries/fr-en-more.tvd"});
    ASSERT_EQ(source.Line(), "ready");
    // The reordering has already raised this counter. A count of 0 reads its value, and one more
    // is awaited later for this drag.
    const uint32_t accepted = bus.HookWait("WaitDropAccepted", 0);
    Keys({"mousemove", "--sync", "1155", "930"});
    Keys({"mousedown", "1"});
    // Two moves of 20 pixels each, still inside the source window, take the pointer past the
    // distance at which a drag starts.
    Keys({"mousemove", "--sync", "1155", "910"});
    Keys({"mousemove", "--sync", "1155", "890"});
    ASSERT_EQ(source.Line(), "begun");
    // Each move reaches the outline as a position of the drag; released
    // once it has said it takes the files.
    Keys({"mousemove", "--sync", std::to_string(row.CenterX()), std::to_string(row.CenterY())});
    Keys({"mousemove", "--sync", std::to_string(row.CenterX() + 2), std::to_string(row.CenterY())});
    EXPECT_GT(bus.HookWait("WaitDropAccepted", accepted + 1), accepted);
    Keys({"mousemove", "--sync", std::to_string(row.CenterX() + 4), std::to_string(row.CenterY())});
    Keys({"mouseup", "1"});
    EXPECT_EQ(source.Line(), "ended");
    // Dropped on the pane, they install without a question.
    EXPECT_GE(bus.HookWait("WaitInstallRuns", 1), 1u);
    bool firstDone = false, secondDone = false;
    const std::vector<SInstallStep> steps = bus.InstallSteps();
    for (const SInstallStep& step : steps) {
      EXPECT_EQ(step.count, 2);
      // The parentheses choose which flag is set. A range of 0 is left out, as 0 of 0 is no
      // finished file.
      if (step.value == step.range && step.range > 0) (step.file == 1 ? firstDone : secondDone) = true;
    }
    EXPECT_FALSE(steps.empty());
    EXPECT_TRUE(firstDone);
    EXPECT_TRUE(secondDone);
  }
  // Nothing was deleted by the Return above; the dropped files are in.
  const std::string registry = ReadWholeText(folder + "/shared/org.talvero.Talvero.plist");
  EXPECT_NE(registry.find("<key>sample!en-fr-more!frontend</key>"), std::string::npos);
  EXPECT_NE(registry.find("<key>sample!en-fr!frontend</key>"), std::string::npos);
  EXPECT_NE(registry.find("<key>sample!fr-en!frontend</key>"), std::string::npos);
  EXPECT_NE(registry.find("<key>sample!fr-en-more!frontend</key>"), std::string::npos);
}

// Every occurrence of each name replaced by its value.
std::string Filled(std::string text, const std::vector<std::pair<std::string, std::string>>& fields) {
  for (const auto& [name, value] : fields) {
    // The search goes on behind the inserted value, so a value that contains its own name does not
    // loop for ever. Pairs are applied in turn, and a later name is replaced inside earlier values
    // too. A name must not be empty. With frame for @WHO@, @WHO@/@WHO@ gives frame/frame.
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
      text.replace(at, name.size(), value);
    }
  }
  return text;
}

TEST(TalveroWindow, TheBridgeServesTheBundlesPagesAlone) {
  TVO_NEED_DISPLAY();
  const std::string folder = ::testing::TempDir() + "/bridge";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  talvero::CStubLookupService stub;
  ASSERT_TRUE(stub.Start());
  const std::string lookup = stub.Address();
  // The address up to its last slash; the stub's other pages are reached below it.
  const std::string root = lookup.substr(0, lookup.rfind('/'));
  stub.SetReply(200, "maison");
  for (const char* name : {"one", "two", "three"}) stub.SetPage(std::string("/") + name, "text/plain", name);
  // The action attached to this page turns later lookup replies into errors of status 500, so the
  // page under test gets one translation that works and one that fails in a single run.
  stub.SetPage("/fail-lookups", "text/plain", "failing", [&stub]() { stub.SetReply(500, ""); });
  const std::string outside = ReadWholeText(TVO_PREFERENCES_TESTDATA "/bridge_outside.html");
  // One page text serves for several places. The name filled in becomes the first part of the path
  // it reports back, by which the test tells them apart.
  for (const char* who : {"remote", "frame"}) {
    stub.SetPage(std::string("/") + who + ".html", "text/html; charset=utf-8",
                 Filled(outside, {{"@STUB@", root}, {"@WHO@", who}, {"@NEXT@", ""}}));
  }
  // The window's resources with the test page as its results page and the
  // stub as its service; a page beside them, outside.
  ASSERT_EQ(RunToEnd({"cp", "-r", TVO_GUI_RESOURCES, folder + "/resources"}), 0);
  std::ofstream(folder + "/resources/ResultTemplate.html")
      << Filled(ReadWholeText(TVO_PREFERENCES_TESTDATA "/bridge_page.html"), {{"@STUB@", root}});
  std::ofstream(folder + "/resources/URL.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n\t<key>BIS</key>\n\t<string>"
      << lookup << "</string>\n\t<key>SEARCH_WEB</key>\n\t<string>" << root
      << "/search?x=1</string>\n</dict>\n</plist>\n";
  // The default browser is a program that does nothing.
  ASSERT_EQ(mkdir((folder + "/bin").c_str(), 0700), 0);
  std::ofstream(folder + "/bin/xdg-open") << "#!/bin/sh\nexit 0\n";
  ASSERT_EQ(chmod((folder + "/bin/xdg-open").c_str(), 0700), 0);
  // The folder goes first in PATH, so this xdg-open is found before the system's. The window
  // inherits PATH, which has to be set before it starts.
  setenv("PATH", (folder + "/bin:" + (std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin")).c_str(), 1);
  std::ofstream(folder + "/bridge_outside.html") << Filled(outside, {{"@STUB@", root}, {"@WHO@", "outside"}, {"@NEXT@", ""}});
  UseWindowFolders(folder);
  // UseWindowFolders has just set this to the stock resources, so the test's copy has to be named
  // after it.
  setenv("TVO_TALVERO_RESOURCES", (folder + "/resources").c_str(), 1);
  const std::string settingsFile = folder + "/config/talvero/org.talvero.Talvero.plist";

  CWindowBus bus;
  ASSERT_TRUE(bus.Ready());
  {
    SCOPED_TRACE("the first launch keeps values; a new page version empties the caches once");
    // The destructor ends the first window at the closing brace of this block, before the second
    // is started.
    SRunningWindow first;
    ASSERT_NE(first.pid, 0);
    ASSERT_TRUE(bus.WaitForWindow());
    EXPECT_EQ(bus.WaitBridgeLines(2),
              (std::vector<std::string>{"The URL caches were emptied for the page version 7", "JS: first launch 1"}));
    EXPECT_EQ(bus.HookText("FieldText"), "worship");
  }
  // Otherwise the wait for the second window could be satisfied by the name the first still holds.
  ASSERT_TRUE(bus.WaitForNoWindow());
  SRunningWindow second;
  ASSERT_NE(second.pid, 0);
  ASSERT_TRUE(bus.WaitForWindow());
  {
    SCOPED_TRACE("the second launch reads them back and makes its requests one at a time");
    // The order is part of the check: one request reports before the next, and the two equal lines
    // show that repeated messages are not merged.
    const std::vector<std::string> expected = {
        "JS: second launch 1 1 undefined",
        "JS: same line",
        "JS: same line",
        "A page's status link was refused: javascript:alert(1)",
        "JS: loaded two",
        "JS: loaded three",
        "JS: translated maison true",
        "JS: loaded failing",
        "JS: translation failed -1 true",
        "A page's resource was refused: file:///etc/passwd",
        "JS: load failed -1 The address is not one this application loads",
        "JS: done",
    };
    EXPECT_EQ(bus.WaitBridgeLines(static_cast<uint32_t>(expected.size())), expected);
    GVariant* button = bus.Hook("LinkButton");
    ASSERT_NE(button, nullptr);
    const gchar* title = nullptr;
    const gchar* address = nullptr;
    gboolean shown = FALSE;
    g_variant_get(button, "(&s&sb)", &title, &address, &shown);
    EXPECT_EQ(std::string(title), "Stub news");
    EXPECT_EQ(std::string(address), root + "/news");
    EXPECT_TRUE(shown);
    g_variant_unref(button);
  }
  {
    SCOPED_TRACE("a remote page or frame finds no bridge and changes nothing");
    const bool reported = stub.WaitForPath("/remote/", std::chrono::seconds(60));
    // The assertion below leaves the test, so the picture is taken first.
    if (!reported) KeepScreenshot(bus.Screenshot(), "bridge-stuck.png");
    ASSERT_TRUE(reported);
    const std::vector<std::string> paths = stub.Paths();
    // The page puts what it found of the bridge into the path it asks for; undefined stands for
    // something it looked for in vain.
    EXPECT_NE(std::find(paths.begin(), paths.end(), "/remote/undefined-undefined-undefined-none-undefined"), paths.end());
    EXPECT_NE(std::find(paths.begin(), paths.end(), "/frame/undefined-undefined-undefined-none-blocked"), paths.end());
    // A script run in the remote page comes after whatever it sent before.
    bus.HookText("Title");
    // 12 is the length of the list compared above: nothing was added to it since.
    EXPECT_EQ(bus.WaitBridgeLines(0).size(), 12u);
  }
  {
    SCOPED_TRACE("the full-text command shows the service's own page, which finds no bridge either");
    // Status 200 ends the failures set off earlier, and the lookup address now answers with a page
    // instead of a translation.
    stub.SetReply(200, Filled(outside, {{"@STUB@", root}, {"@WHO@", "fulltext"}, {"@NEXT@", ""}}));
    const int asked = stub.Requests();
    Keys({"search", "--sync", "--onlyvisible", "--name", "^Talvero$", "windowfocus", "--sync"});
    Keys({"key", "--clearmodifiers", "F10"});
    Keys({"key", "f"});
    ASSERT_TRUE(stub.WaitForPath("/fulltext/", std::chrono::seconds(60)));
    EXPECT_EQ(stub.Requests(), asked + 1);
    std::map<std::string, std::string> query = stub.LastQuery();
    EXPECT_EQ(query["ftt"], "translate");
    EXPECT_EQ(query["tid"], "mac");
    // count is used because operator[] would create the missing entry; the parameter must be
    // absent altogether, not just empty.
    EXPECT_EQ(query.count("line"), 0u);
    const std::vector<std::string> paths = stub.Paths();
    EXPECT_NE(std::find(paths.begin(), paths.end(), "/fulltext/undefined-undefined-undefined-none-undefined"), paths.end());
    bus.HookText("Title");
    EXPECT_EQ(bus.WaitBridgeLines(0).size(), 12u);
    KeepScreenshot(bus.Screenshot(), "full-text.png");
  }
  {
    SCOPED_TRACE("the web search opens the field's trimmed text, escaped, in the default browser");
    Keys({"search", "--sync", "--onlyvisible", "--name", "^Talvero$", "windowfocus", "--sync"});
    Keys({"key", "--clearmodifiers", "ctrl+a"});
    // The spaces at both ends are trimmed. Those inside, the ampersand and the plus have to come
    // out as %20, %26 and %2B, since a bare ampersand or plus would change the meaning of the
    // query.
    Keys({"type", "--delay", "0", "  house & home+ "});
    Keys({"key", "F10"});
    Keys({"key", "w"});
    const std::vector<std::string> opened = bus.WaitOpened(1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], root + "/search?x=1&q=house%20%26%20home%2B");
  }
  // The third window needs the bus name, so the second is stopped here rather than at the test's
  // end; clearing pid leaves its destructor nothing to do.
  kill(second.pid, SIGTERM);
  waitpid(second.pid, nullptr, 0);
  second.pid = 0;
  ASSERT_TRUE(bus.WaitForNoWindow());
  {
    SCOPED_TRACE("a file outside the resources, reached by a link inside them, gets its messages refused; an engine "
                 "that fails to start is logged and the window runs on");
    const std::string result = folder + "/resources/ResultTemplate.html";
    ASSERT_EQ(unlink(result.c_str()), 0);
    // The address of the page still lies in the resources folder while the file it leads to does
    // not, so a check of the address alone would take it for one of the bundle's.
    ASSERT_EQ(symlink((folder + "/bridge_outside.html").c_str(), result.c_str()), 0);
    // A configuration the engine reads but refuses to start with.
    const std::string configuration = folder + "/resources/CSConfig.xml";
    const std::string refused = Filled(ReadWholeText(configuration), {{"\"8.0.1\"", "\"100.0.1\""}});
    // Makes sure that the replacement took place; with an unchanged configuration the engine would
    // not be refused for its version.
    ASSERT_NE(refused.find("\"100.0.1\""), std::string::npos);
    std::ofstream(configuration) << refused;
    const std::string windowLog = folder + "/third.log";
    SRunningWindow third(windowLog);
    ASSERT_NE(third.pid, 0);
    ASSERT_TRUE(bus.WaitForWindow());
    // Logged before the window took its name on the bus.
    EXPECT_NE(ReadWholeText(windowLog).find("talvero: Talvero lib init error 8\n"), std::string::npos)
        << ReadWholeText(windowLog);
    std::string refusal;
    // Even without an engine the window answers and checks the index: 9 lies outside a word of
    // five characters.
    EXPECT_EQ(bus.Call("org.talvero.Talvero", "Open", g_variant_new("(si)", "house", 9), &refusal), nullptr);
    EXPECT_NE(refusal.find("outside -1..5"), std::string::npos) << refusal;
    const std::vector<std::string> lines = bus.WaitBridgeLines(2);
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) {
      EXPECT_EQ(line, "A message from a page outside the application's resources was refused: file://" + result);
    }
    ASSERT_TRUE(stub.WaitForPath("/outside/", std::chrono::seconds(60)));
    // Its page script ran (the address lies in the folder), but nothing it
    // sent was taken.
    const std::vector<std::string> paths = stub.Paths();
    // Unlike the remote pages, this one does see the bridge's objects; what keeps its messages out
    // is the refusal on the window's side.
    EXPECT_NE(std::find(paths.begin(), paths.end(), "/outside/object-function-function-none-object"), paths.end());
    bus.HookText("Title");
    EXPECT_EQ(bus.WaitBridgeLines(0).size(), 2u);
  }
  // Read when the last window has been stopped at the end of its block, so it can no longer write
  // to the file.
  const std::string settings = ReadWholeText(settingsFile);
  EXPECT_NE(settings.find("<key>Cookie</key>\n\t<string>c1</string>"), std::string::npos) << settings;
  EXPECT_NE(settings.find("<key>Version</key>\n\t<integer>7</integer>"), std::string::npos) << settings;
  EXPECT_NE(settings.find("<key>run</key>"), std::string::npos) << settings;
  EXPECT_EQ(settings.find("stolen"), std::string::npos) << settings;
}

}  // namespace
