/*
 * Sends key chords through the XTest extension and finds out which application's window is in
 * front. The factory opens a display connection, checks it for the extension and hands it to
 * CXTestKeys, which closes it when destroyed. Xlib reports most failed requests only later, so
 * both the sending and the lookup clear the recorded X error first, issue their requests, then
 * sync and ask whether one failed.
 */
#include "platform/keys/keys.h"
#include "platform/xlib/x_error_trap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fstream>

namespace platform::keys {
namespace {

class CXTestKeys final : public IKeys {
public:
  explicit CXTestKeys(Display* display) : m_display(display) {}
  ~CXTestKeys() override { XCloseDisplay(m_display); }

  bool PasteChord(std::string& error) override { return Send({XK_Control_L, XK_v}, error); }
  bool KeypadEnter(std::string& error) override { return Send({XK_KP_Enter}, error); }

  SFrontWindow FrontWindow() override {
    xlib::ClearXError();
    SFrontWindow front;
    const Window root = DefaultRootWindow(m_display);
    Window window = None;
    // A property that is absent, or holds None, leads to the input focus instead.
    if (Read32(root, XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, window) == false ||
        window == None) {
      int revert = 0;
      XGetInputFocus(m_display, &window, &revert);
      // PointerRoot is a focus mode, not a window that could be queried; as None it skips the walk
      // below and leaves id 0.
      if (window == PointerRoot) window = None;
    }
    // The focus may be a child of the application's top window, which is
    // the one that carries the class and the process.
    for (Window w = window; w != None && w != root;) {
      XClassHint hint{};
      if (XGetClassHint(m_display, w, &hint)) {
        front.wmClass = hint.res_class ? hint.res_class : "";
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        unsigned long pid = 0;
        if (Read32(w, XInternAtom(m_display, "_NET_WM_PID", False), XA_CARDINAL, pid)) {
          front.pid = static_cast<int32_t>(pid);
          front.process = ProcessName(front.pid);
        }
        break;
      }
      Window parent = None, rootOut = None, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(m_display, w, &rootOut, &parent, &children, &count)) break;
      if (children) XFree(children);
      w = parent;
    }
    // A window that went away meanwhile is no front window.
    if (xlib::SyncXError(m_display) != 0) return SFrontWindow{};
    // The id is that of the window the walk began at, even when the class and process came from
    // one of its ancestors.
    front.id = window;
    return front;
  }

private:
  bool Send(std::initializer_list<KeySym> chord, std::string& error) {
    // The keys of the keymap in use now, which the user may have changed.
    std::vector<KeyCode> codes;
    // Every keysym is resolved before the first event goes out, so a missing key cannot leave
    // Control pressed.
    for (KeySym sym : chord) {
      const KeyCode code = XKeysymToKeycode(m_display, sym);
      if (code == 0) {
        error = std::string("no key of the keymap gives ") + XKeysymToString(sym);
        return false;
      }
      codes.push_back(code);
    }
    xlib::ClearXError();
    for (KeyCode code : codes) XTestFakeKeyEvent(m_display, code, True, CurrentTime);
    // Releases run in reverse, so Control stays held around the whole stroke: Control down, v
    // down, v up, Control up.
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(m_display, *it, False, CurrentTime);
    if (xlib::SyncXError(m_display) != 0) {
      error = "the X server refused the synthesized keys";
      return false;
    }
    return true;
  }

  template <class T>
  bool Read32(Window window, Atom property, Atom type, T& out) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status =
        XGetWindowProperty(m_display, window, property, 0, 1, False, type, &actual, &format, &count, &after, &data);
    const bool ok = status == Success && actual == type && format == 32 && count == 1;
    // Xlib returns format 32 data as an array of unsigned long, even where a long has 64 bits, so
    // it must not be read as a 32-bit type.
    if (ok) out = static_cast<T>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return ok;
  }

  static std::string ProcessName(int32_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
  }

  Display* m_display;
};

}  // namespace

std::unique_ptr<IKeys> MakeXTestKeys(std::string& error) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    error = "cannot open the X display";
    return nullptr;
  }
  int event = 0, errorBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event, &errorBase, &major, &minor)) {
    // No CXTestKeys owns the connection yet, so it is closed by hand here.
    XCloseDisplay(display);
    error = "the X display has no XTest extension";
    return nullptr;
  }
  return std::make_unique<CXTestKeys>(display);
}

}  // namespace platform::keys
