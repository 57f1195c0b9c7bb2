// tvo-pasteclient: the application pasted into, for the scanner's tests,
// demonstration and benchmark. A window that takes the input focus, with a
// chosen WM_CLASS and its _NET_WM_PID, which on Control+V reads the
// CLIPBOARD (text, or with --image a PNG image) and prints what it got, and
// prints each keypad Enter; --gtk is a GTK 3 text view instead, pasting as
// GTK does. Each line of output is led by a CLOCK_MONOTONIC stamp.

#include "platform/files/atomic_file.h"
#include "testsupport/pasteclient/selection_reader.h"
#include "tools/common/args.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>

#ifdef TVO_PASTECLIENT_GTK
#include <gtk/gtk.h>
#endif

namespace {

constexpr const char* kProgram = "tvo-pasteclient";

int64_t gLeft = 0;  // events still to print before quitting; 0: no end

void Print(const std::string& what) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::printf("%lld.%06ld %s\n", static_cast<long long>(now.tv_sec), now.tv_nsec / 1000, what.c_str());
  std::fflush(stdout);
}

// Prints an event; true when the count given is reached.
bool Event(const std::string& what) {
  Print(what);
  return gLeft > 0 && --gLeft == 0;
}

std::string ImageEvent(const std::string& png, const std::string& folder, int number) {
  // The PNG header's width and height (big-endian, after the signature and
  // the IHDR chunk's length and type).
  auto be32 = [&png](size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(png[at])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(png[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(png[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(png[at + 3]));
  };
  if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return "image not a PNG (" + std::to_string(png.size()) + " bytes)";
  std::string event = "image " + std::to_string(be32(16)) + "x" + std::to_string(be32(20));
  if (!folder.empty()) {
    const std::string path = folder + "/paste-" + std::to_string(number) + ".png";
    std::string error;
    if (ReplaceFileAtomically(path, png.data(), png.size(), &error))
      event += " " + path;
    else
      std::fprintf(stderr, "%s: %s: %s\n", kProgram, path.c_str(), error.c_str());
  }
  return event;
}

int RunXlib(const std::string& wmClass, bool image, const std::string& imageFolder) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return ToolArgs::Fail(kProgram, "cannot open the X display");
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 480, 80, 0, 0, WhitePixel(display, 0));
  XClassHint hint{const_cast<char*>("pasteclient"), const_cast<char*>(wmClass.c_str())};
  XSetClassHint(display, window, &hint);
  XStoreName(display, window, kProgram);
  const long pid = getpid();
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XSelectInput(display, window, KeyPressMask | PropertyChangeMask | StructureNotifyMask);
  XMapWindow(display, window);
  XEvent event;
  do {
    XNextEvent(display, &event);
  } while (event.type != MapNotify);
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);
  Print("ready");

  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom target = XInternAtom(display, image ? "image/png" : "UTF8_STRING", False);
  int images = 0;
  for (;;) {
    XNextEvent(display, &event);
    if (event.type != KeyPress) continue;
    const KeySym sym = XLookupKeysym(&event.xkey, 0);
    if (sym == XK_KP_Enter) {
      if (Event("KP_Enter")) break;
    } else if (sym == XK_v && (event.xkey.state & ControlMask)) {
      testsupport::SSelectionAnswer answer;
      std::string error;
      // The key's own time, as a pasting application asks with.
      if (!testsupport::ReadSelection(display, window, clipboard, target, event.xkey.time, std::chrono::seconds(2),
                                      answer, error)) {
        if (Event("paste failed: " + error)) break;
      } else if (Event(image ? ImageEvent(answer.data, imageFolder, ++images) : "text " + answer.data)) {
        break;
      }
    }
  }
  XCloseDisplay(display);
  return ToolArgs::kExitOk;
}

#ifdef TVO_PASTECLIENT_GTK
void OnInsert(GtkTextBuffer*, GtkTextIter*, gchar* text, gint length, gpointer) {
  if (Event("text " + std::string(text, static_cast<size_t>(length)))) gtk_main_quit();
}

gboolean OnKey(GtkWidget*, GdkEventKey* key, gpointer) {
  if (key->keyval != GDK_KEY_KP_Enter) return FALSE;
  if (Event("KP_Enter")) gtk_main_quit();
  return TRUE;  // no line break in the view: each paste is its own event
}

void OnMapped(GtkWidget* top, gpointer view) {
  gtk_widget_grab_focus(GTK_WIDGET(view));
  // Without a window manager nobody else gives the window the focus.
  gdk_window_focus(gtk_widget_get_window(top), GDK_CURRENT_TIME);
}

gboolean OnFocused(GtkWidget*, GdkEvent*, gpointer) {
  static bool said = false;
  if (!said) Print("ready");
  said = true;
  return FALSE;
}

int RunGtk(const std::string& wmClass) {
  gdk_set_program_class(wmClass.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return ToolArgs::Fail(kProgram, "cannot open the X display");
  GtkWidget* top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(top), 480, 80);
  GtkWidget* view = gtk_text_view_new();
  gtk_container_add(GTK_CONTAINER(top), view);
  g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), "insert-text", G_CALLBACK(OnInsert), nullptr);
  g_signal_connect(view, "key-press-event", G_CALLBACK(OnKey), nullptr);
  g_signal_connect(top, "map", G_CALLBACK(OnMapped), view);
  g_signal_connect(view, "focus-in-event", G_CALLBACK(OnFocused), nullptr);
  g_signal_connect(top, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(top);
  gtk_main();
  return ToolArgs::kExitOk;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  ToolArgs::CParser args(kProgram,
                         "A window to paste into, for the scanner's tests: it takes the input focus and prints, each "
                         "led by a CLOCK_MONOTONIC stamp in seconds, \"ready\" once it has the focus, then \"text "
                         "T\" for each Control+V (the CLIPBOARD's UTF-8 text), \"image WxH\" with --image, and "
                         "\"KP_Enter\" for each keypad Enter.");
  std::string wmClass = "TvoPasteClient", imageFolder;
  bool image = false, gtk = false;
  int64_t count = 0;
  args.Text("class", 0, "NAME", &wmClass, "the class part of the window's WM_CLASS");
  args.Flag("image", 0, &image, "on Control+V read the CLIPBOARD as a PNG image (image/png) and print its size");
  args.Text("image-dir", 0, "DIR", &imageFolder, "with --image: also write each pasted image as DIR/paste-N.png",
            "none");
  args.Flag("gtk", 0, &gtk, "a GTK 3 text view instead of the bare window: GTK pastes the text itself");
  args.Integer("count", 'n', "N", &count, 0, 1000000, "quit after N events (0: run until killed)");
  if (const auto status = args.Parse(argc, argv)) return *status;
  if (gtk && image) return args.UsageError("--gtk pastes text only; --image is for the bare window");
  gLeft = count;
  std::signal(SIGPIPE, SIG_IGN);
  if (gtk) {
#ifdef TVO_PASTECLIENT_GTK
    return RunGtk(wmClass);
#else
    return ToolArgs::Fail(kProgram, "built without GTK 3 (libgtk-3-dev)");
#endif
  }
  return RunXlib(wmClass, image, imageFolder);
}
