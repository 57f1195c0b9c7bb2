#pragma once

// Windows, controls, menus, alerts and the main loop of the desktop
// programs, behind one interface with two backends: GTK 3, and a headless
// one that tests drive (headless_ui.h).
//
// A window is made from a layout table: each control's identifier, kind,
// bounds in the window's content coordinates (origin top left, y down) and
// the pane that holds it. Both backends read the same table. Controls are
// then reached by identifier. Events go to the window's handler, which
// answers kHandled or kNotHandled; what is not handled gets the backend's
// standard handling (a click on a control hits it; a close hides the
// window).
//
// Everything here runs on the main thread, except Post, which any thread
// may call to have work run there.

#include "platform/runloop/clock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

typedef struct _cairo cairo_t;

namespace platform::ui {

struct SRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t Right() const { return left + width; }
  int32_t Bottom() const { return top + height; }
  // Strictly inside: a point on the edge is outside.
  bool ContainsStrictly(int32_t x, int32_t y) const { return x > left && x < Right() && y > top && y < Bottom(); }
  bool operator==(const SRect&) const = default;
};

enum class EKind : uint8_t {
  Pane,
  Picture,     // an image from a file
  ImageView,   // drawn by the program (SetDraw)
  IconButton,
  PopUpButton,
  CheckBox,
  StaticText,
  Tabs,        // value: the tab shown, from 1
  List,        // rows of columns; value: the row selected, from 1 (0: none)
  EditField,
  ScrollBar,   // value within 0..maximum
  Button,      // a push button with a title
};
const char* KindName(EKind kind);

struct SControlLayout {
  int32_t id = 0;
  EKind kind = EKind::Pane;
  SRect bounds;       // content coordinates
  int32_t pane = 0;   // the pane's identifier; 0: the content itself
  const char* title = "";  // buttons, check boxes, tabs (tab titles split by '|')
};

struct SWindowLayout {
  const char* name = "";
  int32_t width = 0;   // content size
  int32_t height = 0;
  std::vector<SControlLayout> controls;
};

// An image: rows top first, four bytes (RGBA, not premultiplied) a pixel.
struct SImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgba;
};

enum class EEvent : uint8_t {
  Close,         // the user closes the window
  MouseDown,     // x, y in content coordinates; button 1 left, 2 right
  MouseUp,
  ControlHit,    // control: the button, check box or picture hit
  ValueChanged,  // control: a check box, tab, list row, scroll bar or pop-up button changed by the user
  TextChanged,   // control: an edit field the user typed into
  Activate,      // the window would become the active one
  // x, y in content coordinates; while a button is held the pointer stays
  // the window's, and x, y may lie outside the content. button: the one
  // held (1 left), 0 none.
  MouseMoved,
  MouseLeft,     // the pointer left the content (with no button held)
  Deactivate,    // the window lost the keyboard focus
};

struct SEvent {
  EEvent kind = EEvent::Close;
  int32_t control = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t button = 0;
};

// What a handler answers.
constexpr int32_t kHandled = 0;
constexpr int32_t kNotHandled = -9874;

using EventHandler = std::function<int32_t(const SEvent&)>;
// Draws an image view: the context's origin is the view's top left.
using DrawFunction = std::function<void(cairo_t* context, int32_t width, int32_t height)>;

struct SMenuItem {
  std::string text;  // shown as plain text
  uint32_t command = 0;
};

struct SWindowOptions {
  std::string title;
  // A floating tool window that never becomes the active window (so that
  // keys keep going to the application in front) and stays above others.
  bool neverActivate = false;
  // Placed in the middle of the screen.
  bool centred = false;
  // The events given to the handler; the others get the standard handling.
  std::set<EEvent> events;
  EventHandler handler;
};

class IWindow {
public:
  virtual ~IWindow() = default;
  virtual const std::string& Name() const = 0;

  virtual bool HasControl(int32_t id) const = 0;
  virtual EKind KindOf(int32_t id) const = 0;
  // The controls a pane holds directly, in layout order.
  virtual std::vector<int32_t> ControlsIn(int32_t pane) const = 0;
  // Current bounds in content coordinates (a pane moved carries its
  // controls with it).
  virtual SRect Bounds(int32_t id) const = 0;
  virtual void MoveControl(int32_t id, int32_t left, int32_t top) = 0;
  virtual void SetVisible(int32_t id, bool visible) = 0;
  virtual bool IsVisible(int32_t id) const = 0;
  // Visible, and every pane that holds it visible too.
  virtual bool IsShown(int32_t id) const = 0;
  virtual void SetEnabled(int32_t id, bool enabled) = 0;
  virtual bool IsEnabled(int32_t id) const = 0;
  // Plain text, never markup.
  virtual void SetText(int32_t id, const std::string& text) = 0;
  virtual std::string Text(int32_t id) const = 0;
  virtual void SetValue(int32_t id, int32_t value) = 0;
  virtual int32_t Value(int32_t id) const = 0;
  virtual void SetMaximum(int32_t id, int32_t maximum) = 0;
  virtual int32_t Maximum(int32_t id) const = 0;
  // The part of a scroll bar's range in view at once; its arrows step by
  // 5 and its page by the view size less one.
  virtual void SetViewSize(int32_t id, int32_t size) = 0;
  virtual int32_t ViewSize(int32_t id) const = 0;
  virtual void SetImage(int32_t id, std::shared_ptr<const SImage> image) = 0;
  virtual std::shared_ptr<const SImage> Image(int32_t id) const = 0;
  virtual void SetTooltip(int32_t id, const std::string& text) = 0;
  virtual std::string Tooltip(int32_t id) const = 0;
  virtual void SetDraw(int32_t id, DrawFunction draw) = 0;
  // Has the control drawn again soon.
  virtual void Invalidate(int32_t id) = 0;
  // The menu of a pop-up button; choosing an item sets the button's value
  // to the item's position (from 1) and gives the command to the
  // application's command handler.
  virtual void SetMenu(int32_t id, std::vector<SMenuItem> items) = 0;
  virtual std::vector<SMenuItem> Menu(int32_t id) const = 0;
  // The rows of a list, each a vector of column texts.
  virtual void SetRows(int32_t id, std::vector<std::vector<std::string>> rows) = 0;
  virtual std::vector<std::vector<std::string>> Rows(int32_t id) const = 0;

  virtual void SetTitle(const std::string& title) = 0;
  virtual std::string Title() const = 0;
  virtual void SetIcon(std::shared_ptr<const SImage> icon) = 0;
  virtual std::shared_ptr<const SImage> Icon() const = 0;
  virtual void SetContentSize(int32_t width, int32_t height) = 0;
  virtual std::pair<int32_t, int32_t> ContentSize() const = 0;
  // The frame's top-left corner on the screen (moved inside the screen
  // when it lies off it).
  virtual void MoveTo(int32_t left, int32_t top) = 0;
  virtual std::pair<int32_t, int32_t> Position() const = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual bool IsWindowVisible() const = 0;
};

struct SAlert {
  std::string message;
  std::string detail;
  std::vector<std::string> buttons;  // the first is the default; none: "OK"
  // A stop alert: an error the user must answer before going on (modal).
  bool stop = false;
};

class IUi {
public:
  virtual ~IUi() = default;
  // A window from its layout, hidden; null with error naming what failed.
  virtual IWindow* CreateWindow(const SWindowLayout& layout, SWindowOptions options, std::string& error) = 0;
  // Disposes of a window; safe inside that window's own handler (it goes
  // once the event is handled).
  virtual void DisposeWindow(IWindow* window) = 0;
  // Pops a menu up with its top-left corner at (left, top) of the window's
  // content; chosen gets the item's command, or 0 when dismissed.
  virtual void PopUpMenu(IWindow& window, int32_t left, int32_t top, std::vector<SMenuItem> items,
                         std::function<void(uint32_t command)> chosen) = 0;
  // Shows an alert; done gets the button pressed (from 0).
  virtual void Alert(const SAlert& alert, std::function<void(int32_t button)> done) = 0;
  // Asks where to save; done gets an absolute path, or empty when cancelled.
  virtual void ChooseSavePath(IWindow* parent, const std::string& title, const std::string& defaultName,
                              std::function<void(const std::string& path)> done) = 0;
  // A one-shot timer on the process clock; 0 when it cannot be made.
  virtual uint64_t AddTimer(Millis delay, std::function<void()> fire) = 0;
  virtual void CancelTimer(uint64_t timer) = 0;
  // Thread safe: runs task on the main thread.
  virtual void Post(std::function<void()> task) = 0;
  // The application's handler of menu commands (pop-up buttons).
  virtual void SetCommandHandler(std::function<int32_t(uint32_t command)> handler) = 0;
  // Runs the main loop until Quit.
  virtual void Run() = 0;
  virtual void Quit() = 0;
  // Writes what the window shows as a PNG file.
  virtual bool Snapshot(IWindow& window, const std::string& path, std::string& error) = 0;
};

}  // namespace platform::ui
