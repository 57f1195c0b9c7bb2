/*
 * Implements IUi on GTK: windows, pop-up menus, alerts, a save dialog, timers and snapshots.
 * MakeGtkUi starts the toolkit before it builds a CGtkUi, whose constructor already needs the
 * default screen. CGtkUi owns its windows, and a CGtkWindow builds one widget per control of the
 * CWindowModel it derives from. State reaches the widgets through Changed and Sync; user input
 * comes back through signal handlers that write the model and call Deliver. The m_syncing flag
 * keeps the two directions apart, so that a widget set from the model is not taken for user input.
 */
#include "platform/ui/gtk_ui.h"

#include "platform/files/atomic_file.h"
#include "platform/runloop/glib_bridge.h"
#include "platform/ui/window_model.h"
#include "platform/ui/window_render.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <map>

namespace platform::ui {
namespace {

// Copies the image into a new pixbuf of the wanted size, which the caller must unref. Returns null
// for an image with no area or with fewer bytes than its size calls for: 16 by 16 pixels need
// 1024. The product is taken in size_t, so large dimensions do not overflow int32_t.
GdkPixbuf* ToPixbuf(const SImage& image, int32_t width, int32_t height) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() < static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) {
    return nullptr;
  }
  GdkPixbuf* full = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height);
  const int stride = gdk_pixbuf_get_rowstride(full);
  guchar* pixels = gdk_pixbuf_get_pixels(full);
  // Copied row by row because a pixbuf may pad its rows: the source advances by width * 4 bytes,
  // the target by its own stride.
  for (int32_t y = 0; y < image.height; ++y) {
    std::copy_n(&image.rgba[static_cast<size_t>(y) * image.width * 4], static_cast<size_t>(image.width) * 4,
                pixels + static_cast<size_t>(y) * stride);
  }
  if (width == image.width && height == image.height) return full;
  // The scaler needs sizes above zero, so a control with empty bounds still gets a pixbuf one
  // pixel wide or high.
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(full, std::max(width, 1), std::max(height, 1), GDK_INTERP_BILINEAR);
  g_object_unref(full);
  return scaled;
}

// A GtkFixed exactly as large as its size request: a child that would
// like more room than the layout gives it does not grow its pane or the
// window past the layout's size.
struct TvoLaidOut {
  // Must stay the first member: GObject casts between the instance and its parent by address. The
  // class struct below follows the same rule.
  GtkFixed parent;
};
struct TvoLaidOutClass {
  GtkFixedClass parent_class;
};
// Generates tvo_laid_out_get_type and refers to tvo_laid_out_class_init and tvo_laid_out_init by
// name, so those two functions must keep these exact names.
G_DEFINE_TYPE(TvoLaidOut, tvo_laid_out, GTK_TYPE_FIXED)

void LaidOutWidth(GtkWidget* widget, gint* minimum, gint* natural) {
  // Reports the size request as both the least and the natural width, without asking the children.
  // An unset request reads as -1 and becomes 0.
  gint width = 0;
  gtk_widget_get_size_request(widget, &width, nullptr);
  *minimum = *natural = std::max(width, 0);
}

void LaidOutHeight(GtkWidget* widget, gint* minimum, gint* natural) {
  gint height = 0;
  gtk_widget_get_size_request(widget, nullptr, &height);
  *minimum = *natural = std::max(height, 0);
}

void tvo_laid_out_class_init(TvoLaidOutClass* type) {
  // Replaces GtkFixed's own measuring, which grows to cover its children. Placing the children is
  // still left to GtkFixed.
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(type);
  widget->get_preferred_width = LaidOutWidth;
  widget->get_preferred_height = LaidOutHeight;
}

void tvo_laid_out_init(TvoLaidOut*) {}

GtkWidget* NewLaidOutPane() { return GTK_WIDGET(g_object_new(tvo_laid_out_get_type(), nullptr)); }

// The theme's least sizes (padding and minimum heights) are for widgets
// that size themselves; in a window laid out by a table they would push
// its buttons, fields and tabs past their bounds. Only windows with the
// class below take this.
constexpr const char* kLayoutClass = "tvo-laid-out";
constexpr const char* kLayoutStyle =
    ".tvo-laid-out button, .tvo-laid-out entry, .tvo-laid-out checkbutton, .tvo-laid-out notebook > header > tabs > tab"
    " { min-height: 0; min-width: 0; padding-top: 0; padding-bottom: 0; }"
    ".tvo-laid-out button, .tvo-laid-out entry { padding-left: 4px; padding-right: 4px; }"
    ".tvo-laid-out button.flat { padding: 0; border-width: 0; }"
    ".tvo-laid-out notebook > header { padding: 0; }"
    ".tvo-laid-out notebook > header > tabs > tab { padding: 1px 8px; }";

// Adds the rules to the whole screen at application priority, which ranks above the theme. Windows
// without the layout class are untouched, since each selector starts with it. The screen holds its
// own reference to the provider, so the local one is dropped at the end.
void InstallLayoutStyle() {
  GdkScreen* screen = gdk_screen_get_default();
  if (!screen) return;
  GtkCssProvider* style = gtk_css_provider_new();
  gtk_css_provider_load_from_data(style, kLayoutStyle, -1, nullptr);
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(style), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(style);
}

class CGtkUi;

// One top-level window and its widgets, driven by the model it inherits. The signal handlers hold
// raw pointers to this object, which is why the destructor destroys the widgets and why
// CGtkUi::DisposeWindow puts off the deletion.
class CGtkWindow final : public CWindowModel {
public:
  CGtkWindow(CGtkUi& ui, const SWindowLayout& layout, SWindowOptions options);
  ~CGtkWindow() override;
  GtkWidget* Toplevel() const { return m_toplevel; }
  int32_t Deliver(const SEvent& event);

protected:
  void Changed(int32_t id) override;

private:
  // What Sync needs to find again for a control. The widgets belong to their GTK containers; these
  // are plain pointers, valid as long as the window's widget tree.
  struct SWidget {
    GtkWidget* widget = nullptr;  // placed in its pane
    GtkWidget* inner = nullptr;   // the image of a button or picture
    GtkListStore* store = nullptr;
  };
  GtkWidget* Make(const SControlState& control, SWidget& made);
  void Sync(const SControlState& control, SWidget& made);
  GtkWidget* PaneOf(const SControlState& control);
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  static void OnPressed(GtkGestureMultiPress* gesture, gint presses, gdouble x, gdouble y, gpointer self);
  static void OnReleased(GtkGestureMultiPress* gesture, gint presses, gdouble x, gdouble y, gpointer self);
  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
  // Motion, leaving and focus loss, for the windows that take them.
  void ConnectPointer();

  CGtkUi& m_ui;
  // Holds a reference of its own, taken in the constructor and given back in the destructor, so
  // the pointer stays valid through gtk_widget_destroy.
  GtkWidget* m_toplevel = nullptr;
  GtkWidget* m_root = nullptr;
  GtkGesture* m_press = nullptr;
  // Keyed by control id. Map entries keep their address when others are added, so the constructor
  // can hold a reference to one while PaneOf looks up another.
  std::map<int32_t, SWidget> m_widgets;
  // True while the model is being copied to the widgets, or a handler is storing what the user
  // just entered. Deliver drops events during that time.
  bool m_syncing = false;
};

// The toolkit side of IUi. Windows passed back to its methods must be ones it created, because
// they are cast to CGtkWindow without a check.
class CGtkUi final : public IUi {
public:
  // m_bridge is built from m_loop, so m_loop has to stay declared before it.
  CGtkUi() : m_loop(CRunLoop::CurrentShared()), m_bridge(m_loop) { InstallLayoutStyle(); }
  // The windows go while all other members still exist. Left to the members' reverse order,
  // m_command would be destroyed before the windows that reach it through m_ui.
  ~CGtkUi() override { m_windows.clear(); }

  // Returns a pointer that stays owned by m_windows until DisposeWindow, or null when CheckLayout
  // refuses the layout. The layout is checked before any widget is made, so a refusal leaves
  // nothing to undo.
  IWindow* CreateWindow(const SWindowLayout& layout, SWindowOptions options, std::string& error) override {
    if (!CWindowModel::CheckLayout(layout, error)) return nullptr;
    m_windows.push_back(std::make_unique<CGtkWindow>(*this, layout, std::move(options)));
    GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default());
    // A display need not name a primary monitor; the first one stands in for it.
    if (!monitor) monitor = gdk_display_get_monitor(gdk_display_get_default(), 0);
    if (monitor) {
      GdkRectangle area;
      gdk_monitor_get_geometry(monitor, &area);
      // Passes the far edges of the monitor, not its size: one that starts at x 1920 and is 1280
      // wide gives 3200.
      m_windows.back()->SetScreenSize(area.x + area.width, area.y + area.height);
    }
    return m_windows.back().get();
  }

  // Hides the window at once and deletes it later. A window that is not in the list, such as one
  // already disposed of, is ignored.
  void DisposeWindow(IWindow* window) override {
    auto it = std::find_if(m_windows.begin(), m_windows.end(), [&](const auto& w) { return w.get() == window; });
    if (it == m_windows.end()) return;
    gtk_widget_hide((*it)->Toplevel());
    // Gone once the event being handled is done with it.
    std::shared_ptr<CGtkWindow> doomed(std::move(*it));
    // The entry is already empty, as doomed took the window. The posted task then holds the last
    // reference, so a window can dispose of itself from its own event handler: Deliver and the GTK
    // callback around it still return into a live object.
    m_windows.erase(it);
    m_loop->Post([doomed] {});
  }

  // Shows the menu and returns without waiting. chosen is called once, with the command of the
  // picked item or with 0 when the menu is dismissed. left and top count from the window's own
  // corner, and the window must already have its GdkWindow, as the menu is placed against it.
  void PopUpMenu(IWindow& window, int32_t left, int32_t top, std::vector<SMenuItem> items,
                 std::function<void(uint32_t command)> chosen) override {
    auto& gtkWindow = static_cast<CGtkWindow&>(window);
    GtkWidget* menu = gtk_menu_new();
    struct SChoice {
      std::function<void(uint32_t)> chosen;
      bool answered = false;
    };
    // Shared by the handlers of all items and of the menu, so whichever answers first sets
    // answered and the others do nothing. Each handler owns one heap copy of the pointer, deleted
    // together with its closure.
    auto choice = std::make_shared<SChoice>();
    choice->chosen = std::move(chosen);
    for (const SMenuItem& item : items) {
      GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
      // The command travels inside the pointer value itself, so there is nothing to free.
      g_object_set_data(G_OBJECT(entry), "tvo-command", GUINT_TO_POINTER(item.command));
      g_signal_connect_data(entry, "activate", G_CALLBACK(+[](GtkMenuItem* entry, gpointer data) {
                              auto* held = static_cast<std::shared_ptr<SChoice>*>(data);
                              if ((*held)->answered) return;
                              (*held)->answered = true;
                              const auto command = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(entry), "tvo-command"));
                              if ((*held)->chosen) (*held)->chosen(command);
                            }),
                            new std::shared_ptr<SChoice>(choice),
                            +[](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<SChoice>*>(data); },
                            GConnectFlags(0));
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    }
    // An item's activate comes after the menu's deactivate: a dismissal is
    // known only once the work of that turn is done.
    g_signal_connect_data(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell*, gpointer data) {
                            // Copied out of the handler's data, so the posted task keeps the
                            // choice alive even if the menu and its closures are gone by the time
                            // it runs.
                            auto held = *static_cast<std::shared_ptr<SChoice>*>(data);
                            CRunLoop::Current().Post([held] {
                              if (held->answered) return;
                              held->answered = true;
                              if (held->chosen) held->chosen(0);
                            });
                          }),
                          new std::shared_ptr<SChoice>(choice),
                          +[](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<SChoice>*>(data); },
                          GConnectFlags(0));
    gtk_widget_show_all(menu);
    gtk_menu_attach_to_widget(GTK_MENU(menu), gtkWindow.Toplevel(), nullptr);
    // A rectangle of one pixel serves as the anchor: with both gravities north-west, the menu's
    // top left corner lands on left, top.
    const GdkRectangle at{left, top, 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(menu), gtk_widget_get_window(gtkWindow.Toplevel()), &at,
                           GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
  }

  void Alert(const SAlert& alert, std::function<void(int32_t button)> done) override {
    ShowGtkAlert(alert, std::move(done));
  }

  // Blocks in gtk_dialog_run, which handles other events meanwhile, and calls done before it
  // returns. done gets an empty path when the user cancels. parent may be null, which leaves the
  // dialog without an owner.
  void ChooseSavePath(IWindow* parent, const std::string& title, const std::string& defaultName,
                      std::function<void(const std::string& path)> done) override {
    GtkWindow* owner = parent ? GTK_WINDOW(static_cast<CGtkWindow*>(parent)->Toplevel()) : nullptr;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), owner, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    // The dialog itself asks before an existing file is picked, so done receives a path the user
    // has already confirmed.
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), defaultName.c_str());
    std::string path;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      if (char* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
        path = chosen;
        g_free(chosen);
      }
    }
    // Destroyed before done runs, so the dialog is off the screen while the caller does its work.
    gtk_widget_destroy(dialog);
    if (done) done(path);
  }

  // Fires once. The heap copy of fire is freed by the destroy notice, which GLib runs both after
  // the timer has fired and when CancelTimer removes it first.
  uint64_t AddTimer(Millis delay, std::function<void()> fire) override {
    auto* held = new std::function<void()>(std::move(fire));
    // A negative delay is raised to 0, since the cast to unsigned would turn it into a very long
    // one.
    const guint id = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(std::max<int64_t>(delay.count(), 0)),
        +[](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        held, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    return id;
  }

  // Takes 0 as no timer, as GLib source ids start above it. Any other value must belong to a timer
  // that is still waiting: its id ends when it fires.
  void CancelTimer(uint64_t timer) override {
    if (timer != 0) g_source_remove(static_cast<guint>(timer));
  }

  void Post(std::function<void()> task) override { m_loop->Post(std::move(task)); }
  void SetCommandHandler(std::function<int32_t(uint32_t command)> handler) override { m_command = std::move(handler); }
  // Blocks until Quit, which ends the innermost running gtk_main.
  void Run() override { gtk_main(); }
  void Quit() override { gtk_main_quit(); }

  // Reads the window back from the display, encodes it as PNG in memory and then writes it to
  // path. The window must be mapped, as there are no pixels to read otherwise. Each failure sets
  // error and returns false.
  bool Snapshot(IWindow& window, const std::string& path, std::string& error) override {
    auto& gtkWindow = static_cast<CGtkWindow&>(window);
    GdkWindow* drawn = gtk_widget_get_window(gtkWindow.Toplevel());
    if (!drawn || !gtk_widget_get_mapped(gtkWindow.Toplevel())) {
      error = "Cannot snapshot the window \"" + window.Name() + "\": it is not shown";
      return false;
    }
    const int width = gdk_window_get_width(drawn);
    const int height = gdk_window_get_height(drawn);
    // What the X server shows for the window.
    GdkPixbuf* shown = gdk_pixbuf_get_from_window(drawn, 0, 0, width, height);
    if (!shown) {
      error = "Cannot read the window \"" + window.Name() + "\" from the display";
      return false;
    }
    gchar* bytes = nullptr;
    gsize size = 0;
    GError* failure = nullptr;
    // Encoding to memory first means that a failure here leaves the file at path untouched.
    const bool saved = gdk_pixbuf_save_to_buffer(shown, &bytes, &size, "png", &failure, nullptr);
    g_object_unref(shown);
    if (!saved) {
      error = std::string("Cannot make the snapshot: ") + (failure ? failure->message : "unknown");
      if (failure) g_error_free(failure);
      return false;
    }
    // bytes came from GLib and is freed whether or not the write succeeds; on failure error is
    // filled by the call.
    const bool ok = ReplaceFileAtomically(path, bytes, size, &error);
    g_free(bytes);
    return ok;
  }

  // Passes a menu command to the program's handler. With no handler set it counts as not handled.
  int32_t Command(uint32_t command) { return m_command ? m_command(command) : kNotHandled; }

private:
  std::shared_ptr<CRunLoop> m_loop;
  CGlibRunLoopBridge m_bridge;
  std::vector<std::unique_ptr<CGtkWindow>> m_windows;
  std::function<int32_t(uint32_t)> m_command;
};

// Builds the whole widget tree from the model, still hidden; Changed shows the window later.
// Signals of the window itself are connected last, after all controls have been made and synced.
CGtkWindow::CGtkWindow(CGtkUi& ui, const SWindowLayout& layout, SWindowOptions options)
    : CWindowModel(layout, std::move(options)), m_ui(ui) {
  m_toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // GTK keeps its own reference to a top-level window; this one belongs to the object.
  g_object_ref_sink(m_toplevel);
  gtk_window_set_title(GTK_WINDOW(m_toplevel), Title().c_str());
  // A window that cannot be resized by the user takes its size from its content, which is why the
  // size request on m_root decides how large it is.
  gtk_window_set_resizable(GTK_WINDOW(m_toplevel), FALSE);
  // Such a window floats above others and leaves the keyboard focus where it is, both when it
  // appears and when it is clicked.
  if (Options().neverActivate) {
    gtk_window_set_type_hint(GTK_WINDOW(m_toplevel), GDK_WINDOW_TYPE_HINT_UTILITY);
    gtk_window_set_accept_focus(GTK_WINDOW(m_toplevel), FALSE);
    gtk_window_set_focus_on_map(GTK_WINDOW(m_toplevel), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(m_toplevel), TRUE);
  }
  gtk_style_context_add_class(gtk_widget_get_style_context(m_toplevel), kLayoutClass);
  m_root = NewLaidOutPane();
  gtk_container_add(GTK_CONTAINER(m_toplevel), m_root);
  gtk_widget_show(m_root);
  const auto [width, height] = ContentSize();
  gtk_widget_set_size_request(m_root, width, height);
  for (const SControlState& control : Controls()) {
    // Creates the entry for this control. A pane must come before the controls placed in it,
    // because PaneOf expects its widget to exist by then.
    SWidget& made = m_widgets[control.layout.id];
    GtkWidget* widget = Make(control, made);
    made.widget = widget;
    const SRect bounds = control.layout.bounds;
    SRect origin{};
    if (control.layout.pane != 0) origin = Bounds(control.layout.pane);
    gtk_widget_set_size_request(widget, bounds.width, bounds.height);
    // Bounds are given in window coordinates, but a GtkFixed places children relative to itself.
    // With a pane at left 100, a control at left 110 is put at 10.
    gtk_fixed_put(GTK_FIXED(PaneOf(control)), widget, bounds.left - origin.left, bounds.top - origin.top);
    Sync(control, made);
  }
  g_signal_connect(m_toplevel, "delete-event", G_CALLBACK(&CGtkWindow::OnDelete), this);
  // The window's own hit test comes first: the press is taken in the
  // capture phase, before the widget under the pointer sees it.
  m_press = gtk_gesture_multi_press_new(m_toplevel);
  // Button 0 makes the gesture listen to all mouse buttons; by default it takes the primary one.
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(m_press), 0);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(m_press), GTK_PHASE_CAPTURE);
  g_signal_connect(m_press, "pressed", G_CALLBACK(&CGtkWindow::OnPressed), this);
  g_signal_connect(m_press, "released", G_CALLBACK(&CGtkWindow::OnReleased), this);
  ConnectPointer();
}

CGtkWindow::~CGtkWindow() {
  // The gesture goes first, while the widget it is attached to still exists. Destroying the window
  // then takes the child widgets and their handlers with it, and the last line gives back the
  // reference from the constructor.
  g_object_unref(m_press);
  gtk_widget_destroy(m_toplevel);
  g_object_unref(m_toplevel);
}

// The container a control is placed in: the root for pane 0, otherwise the widget of that pane.
GtkWidget* CGtkWindow::PaneOf(const SControlState& control) {
  if (control.layout.pane == 0) return m_root;
  return m_widgets[control.layout.pane].widget;
}

// Hands an event to the window's handler and returns its verdict. It returns kNotHandled without a
// call while m_syncing is set, when there is no handler, or when the window did not list this kind
// of event.
int32_t CGtkWindow::Deliver(const SEvent& event) {
  const SWindowOptions& options = Options();
  if (m_syncing || !options.handler || options.events.count(event.kind) == 0) return kNotHandled;
  // A copy, so the callable being run stays alive even if the handler changes the window's
  // options.
  const EventHandler handler = options.handler;
  return handler(event);
}

// Creates the widget for one control and connects its signals; text, value and images mostly
// follow in Sync. For kinds with a part that Sync must reach later, made.inner is set as well.
GtkWidget* CGtkWindow::Make(const SControlState& control, SWidget& made) {
  const int32_t id = control.layout.id;
  // The context of a handler, since a C callback cannot capture. Each connection owns one, deleted
  // with its closure.
  struct SHit {
    CGtkWindow* window;
    int32_t id;
  };
  auto connectHit = [this, id](GtkWidget* widget) {
    auto* hit = new SHit{this, id};
    g_signal_connect_data(
        widget, "clicked", G_CALLBACK(+[](GtkWidget*, gpointer data) {
          auto* h = static_cast<SHit*>(data);
          h->window->Deliver({EEvent::ControlHit, h->id});
        }),
        hit, +[](gpointer data, GClosure*) { delete static_cast<SHit*>(data); }, GConnectFlags(0));
  };
  switch (control.layout.kind) {
    case EKind::Pane:
      return NewLaidOutPane();
    case EKind::Picture: {
      // A GtkImage has no window of its own to receive button events, so an event box around it
      // does.
      GtkWidget* box = gtk_event_box_new();
      made.inner = gtk_image_new();
      gtk_container_add(GTK_CONTAINER(box), made.inner);
      gtk_widget_show(made.inner);
      auto* hit = new SHit{this, id};
      g_signal_connect_data(box, "button-release-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                              auto* h = static_cast<SHit*>(data);
                              h->window->Deliver({EEvent::ControlHit, h->id});
                              return TRUE;
                            }),
                            hit, +[](gpointer data, GClosure*) { delete static_cast<SHit*>(data); }, GConnectFlags(0));
      return box;
    }
    case EKind::ImageView: {
      GtkWidget* area = gtk_drawing_area_new();
      // OnDraw gets the window as its data, so the control's id rides on the widget.
      g_object_set_data(G_OBJECT(area), "tvo-id", GINT_TO_POINTER(id));
      g_signal_connect(area, "draw", G_CALLBACK(&CGtkWindow::OnDraw), this);
      return area;
    }
    case EKind::IconButton:
    case EKind::Button:
    case EKind::PopUpButton: {
      GtkWidget* button = gtk_button_new();
      // Buttons do not take the keyboard focus, so a click on one leaves it in the field being
      // edited.
      gtk_widget_set_can_focus(button, FALSE);
      gtk_widget_set_focus_on_click(button, FALSE);
      if (control.layout.kind == EKind::IconButton) {
        made.inner = gtk_image_new();
        gtk_button_set_image(GTK_BUTTON(button), made.inner);
        gtk_button_set_always_show_image(GTK_BUTTON(button), TRUE);
        gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
      }
      if (control.layout.kind == EKind::PopUpButton) {
        auto* hit = new SHit{this, id};
        g_signal_connect_data(button, "clicked", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                                auto* h = static_cast<SHit*>(data);
                                CGtkWindow* window = h->window;
                                const int32_t id = h->id;
                                const SRect r = window->Bounds(id);
                                // Opens the menu at the lower left corner of the button. Bounds
                                // are already in window coordinates, as PopUpMenu wants them.
                                window->m_ui.PopUpMenu(*window, r.left, r.Bottom(), window->Menu(id),
                                                       [window, id](uint32_t command) {
                                                         // 0 means the menu was dismissed: the value stays
                                                         // and no event is sent.
                                                         if (command == 0) return;
                                                         const auto items = window->Menu(id);
                                                         for (size_t i = 0; i < items.size(); ++i) {
                                                           if (items[i].command == command) {
                                                             // Values count from 1: with commands 10, 20 and 30,
                                                             // picking 20 stores 2. Where several items share a
                                                             // command, the last of them is kept.
                                                             window->SetValue(id, static_cast<int32_t>(i) + 1);
                                                           }
                                                         }
                                                         window->Deliver({EEvent::ValueChanged, id});
                                                         // The window hears of the new value first, then the
                                                         // program's command handler runs, so that handler
                                                         // already sees the chosen item.
                                                         window->m_ui.Command(command);
                                                       });
                              }),
                              hit, +[](gpointer data, GClosure*) { delete static_cast<SHit*>(data); },
                              GConnectFlags(0));
      } else {
        connectHit(button);
      }
      return button;
    }
    case EKind::CheckBox: {
      GtkWidget* check = gtk_check_button_new_with_label(control.text.c_str());
      gtk_widget_set_can_focus(check, FALSE);
      auto* hit = new SHit{this, id};
      g_signal_connect_data(check, "toggled", G_CALLBACK(+[](GtkToggleButton* toggle, gpointer data) {
                              auto* h = static_cast<SHit*>(data);
                              // Deliver's own check is not enough here: without this one, a change
                              // made by Sync would also be written back to the model.
                              if (h->window->m_syncing) return;
                              h->window->SetValue(h->id, gtk_toggle_button_get_active(toggle) ? 1 : 0);
                              h->window->Deliver({EEvent::ValueChanged, h->id});
                            }),
                            hit, +[](gpointer data, GClosure*) { delete static_cast<SHit*>(data); }, GConnectFlags(0));
      return check;
    }
    case EKind::StaticText: {
      // Cut short at its bounds, as the layout places it.
      GtkWidget* label = gtk_label_new(nullptr);
      gtk_label_set_xalign(GTK_LABEL(label), 0);
      gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
      return label;
    }
    case EKind::Tabs: {
      GtkWidget* tabs = gtk_notebook_new();
      const std::string titles = control.layout.title;
      size_t start = 0;
      // Splits the title at '|': "A|B" gives "A" from 0, then "B" from 2, where no bar is left and
      // the loop ends. An empty title still makes one page.
      for (;;) {
        const size_t bar = titles.find('|', start);
        const std::string title = titles.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        // The page is empty, as controls are placed in panes and not in the notebook. It is shown
        // because a notebook refuses to switch to a page whose child is hidden.
        GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_widget_show(page);
        gtk_notebook_append_page(GTK_NOTEBOOK(tabs), page, gtk_label_new(title.c_str()));
        if (bar == std::string::npos) break;
        start = bar + 1;
      }
      // Connected after the pages are added, since adding the first one already emits switch-page.
      auto* hit = new SHit{this, id};
      g_signal_connect_data(tabs, "switch-page", G_CALLBACK(+[](GtkNotebook*, GtkWidget*, guint page, gpointer data) {
                              auto* h = static_cast<SHit*>(data);
                              if (h->window->m_syncing) return;
                              h->window->SetValue(h->id, static_cast<int32_t>(page) + 1);
                              h->window->Deliver({EEvent::ValueChanged, h->id});
                            }),
                            hit, +[](gpointer data, GClosure*) { delete static_cast<SHit*>(data); }, GConnectFlags(0));
      return tabs;
    }
    case EKind::EditField: {
      GtkWidget* entry = gtk_entry_new();
      // As wide as its bounds, not the toolkit's least width for a field.
      gtk_entry_set_width_chars(GTK_ENTRY(entry), 1);
      auto* hit = new SHit{this, id};
      g_signal_connect_data(entry, "changed", G_CALLBACK(+[](GtkEditable* editable, gpointer data) {
                              auto* h = static_cast<SHit*>(data);
                              if (h->window->m_syncing) return;
                              char* text = gtk_editable_get_chars(editable, 0, -1);
                              // Set around SetText so that, if the change comes back through
                              // Changed, Sync does not rewrite the entry while the user types,
                              // which would move the cursor. It must be cleared again before
                              // Deliver, which would drop the event otherwise.
                              h->window->m_syncing = true;
                              h->window->SetText(h->id, text);
                              h->window->m_syncing = false;
                              g_free(text);
                              h->window->Deliver({EEvent::TextChanged, h->id});
                            }),
                            hit, +[](gpointer data, GClosure*) { delete static_cast<SHit*>(data); }, GConnectFlags(0));
      return entry;
    }
    case EKind::List: {
      GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
      GtkWidget* view = gtk_tree_view_new();
      gtk_container_add(GTK_CONTAINER(scrolled), view);
      gtk_widget_show(view);
      // The scrolled window is the placed widget; Sync fills the view inside it.
      made.inner = view;
      return scrolled;
    }
    case EKind::ScrollBar: {
      // The longer side gives the direction; a square bar is horizontal.
      const bool across = control.layout.bounds.width >= control.layout.bounds.height;
      GtkWidget* bar = gtk_scrollbar_new(across ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL, nullptr);
      auto* hit = new SHit{this, id};
      g_signal_connect_data(bar, "value-changed", G_CALLBACK(+[](GtkRange* range, gpointer data) {
                              auto* h = static_cast<SHit*>(data);
                              if (h->window->m_syncing) return;
                              // The same guard as for an edit field: Sync leaves the adjustment
                              // alone while the user is moving it. The position is cut to a whole
                              // number for the model.
                              h->window->m_syncing = true;
                              h->window->SetValue(h->id, static_cast<int32_t>(gtk_range_get_value(range)));
                              h->window->m_syncing = false;
                              h->window->Deliver({EEvent::ValueChanged, h->id});
                            }),
                            hit, +[](gpointer data, GClosure*) { delete static_cast<SHit*>(data); }, GConnectFlags(0));
      return bar;
    }
  }
  // A kind without a case above gets an empty container, so the caller still has a widget to
  // place.
  return gtk_fixed_new();
}

// Copies one control's state from the model to its widget. It can be repeated freely, and it runs
// with m_syncing set so that the signals raised by these setters do not come back as user input.
void CGtkWindow::Sync(const SControlState& c, SWidget& made) {
  GtkWidget* w = made.widget;
  if (!w) return;
  // Remembers whether a handler further up had already set the flag. Edit fields and scroll bars
  // use this to skip rewriting what the user is changing.
  const bool was = m_syncing;
  m_syncing = true;
  gtk_widget_set_visible(w, c.visible);
  gtk_widget_set_sensitive(w, c.enabled);
  // Null removes the tooltip; an empty string is turned into that.
  gtk_widget_set_tooltip_text(w, c.tooltip.empty() ? nullptr : c.tooltip.c_str());
  const SRect bounds = Bounds(c.layout.id);
  SRect origin{};
  if (c.layout.pane != 0) origin = Bounds(c.layout.pane);
  if (GtkWidget* pane = PaneOf(c); gtk_widget_get_parent(w) == pane) {
    gtk_fixed_move(GTK_FIXED(pane), w, bounds.left - origin.left, bounds.top - origin.top);
  }
  switch (c.layout.kind) {
    case EKind::Picture:
    case EKind::IconButton:
      if (made.inner) {
        GdkPixbuf* pixbuf = nullptr;
        if (c.image) {
          const bool picture = c.layout.kind == EKind::Picture;
          // A picture is stretched to its bounds, while an icon keeps the size of its image.
          pixbuf = ToPixbuf(*c.image, picture ? bounds.width : c.image->width, picture ? bounds.height : c.image->height);
        }
        // Null clears the image, which covers both a missing image and one ToPixbuf refused.
        // GtkImage takes a reference of its own, so ours is dropped.
        gtk_image_set_from_pixbuf(GTK_IMAGE(made.inner), pixbuf);
        if (pixbuf) g_object_unref(pixbuf);
      }
      break;
    case EKind::Button:
    case EKind::PopUpButton: {
      // The value counts from 1, so 2 shows menu[1]. With 0, or a value past the end of the menu,
      // the button shows its plain text instead.
      const bool item = c.layout.kind == EKind::PopUpButton && c.value >= 1 &&
                        c.value <= static_cast<int32_t>(c.menu.size());
      gtk_button_set_label(GTK_BUTTON(w), item ? c.menu[c.value - 1].text.c_str() : c.text.c_str());
      // A long title is cut short rather than widening the button past
      // its place in the layout.
      if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(w)); label && GTK_IS_LABEL(label)) {
        gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
      }
      break;
    }
    case EKind::CheckBox:
      gtk_button_set_label(GTK_BUTTON(w), c.text.c_str());
      // Done after each label change, as setting the label can give the button a new label widget.
      if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(w)); label && GTK_IS_LABEL(label)) {
        gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
      }
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), c.value != 0);
      break;
    case EKind::StaticText:
      gtk_label_set_text(GTK_LABEL(w), c.text.c_str());
      break;
    case EKind::EditField:
      if (!was) gtk_entry_set_text(GTK_ENTRY(w), c.text.c_str());
      break;
    case EKind::Tabs: {
      // The text, when set, holds the tabs' titles split by '|'.
      size_t start = 0;
      // Renames the pages made in Make and adds none. Extra titles are ignored, and pages beyond
      // the last title keep the one they have.
      for (gint page = 0; page < gtk_notebook_get_n_pages(GTK_NOTEBOOK(w)) && !c.text.empty(); ++page) {
        const size_t bar = c.text.find('|', start);
        const std::string title = c.text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        gtk_notebook_set_tab_label_text(GTK_NOTEBOOK(w), gtk_notebook_get_nth_page(GTK_NOTEBOOK(w), page), title.c_str());
        if (bar == std::string::npos) break;
        start = bar + 1;
      }
      // Values count from 1 and pages from 0; a value of 0 leaves the current page as it is.
      if (c.value >= 1) gtk_notebook_set_current_page(GTK_NOTEBOOK(w), c.value - 1);
      break;
    }
    case EKind::ScrollBar:
      if (!was) {
        GtkAdjustment* adjustment = gtk_range_get_adjustment(GTK_RANGE(w));
        // Values run 0..maximum with the view's part of the range shown.
        const double view = std::max(1, c.viewSize);
        // GTK stops a bar at upper minus page size, so the view is added to the maximum: with
        // maximum 100 and view 20, upper is 120 and the last value 100. A page step is 19, one
        // less than the view, so that one unit stays in sight. A view size of 0 counts as 1.
        gtk_adjustment_configure(adjustment, c.value, 0, c.maximum + view, 5, std::max(1.0, view - 1), view);
      }
      break;
    case EKind::List:
      if (made.inner) {
        // The widest row sets the number of columns: rows of 2 and 3 cells give 3. At least one is
        // kept, since a list store cannot have none.
        size_t columns = 0;
        for (const auto& row : c.rows) columns = std::max(columns, row.size());
        columns = std::max<size_t>(columns, 1);
        std::vector<GType> types(columns, G_TYPE_STRING);
        // The rows are rebuilt in a new store each time. The view's columns are replaced further
        // down, and just when their number has changed.
        GtkListStore* store = gtk_list_store_newv(static_cast<gint>(columns), types.data());
        for (const auto& row : c.rows) {
          GtkTreeIter at;
          gtk_list_store_append(store, &at);
          for (size_t i = 0; i < row.size(); ++i) gtk_list_store_set(store, &at, static_cast<gint>(i), row[i].c_str(), -1);
        }
        GtkTreeView* view = GTK_TREE_VIEW(made.inner);
        if (gtk_tree_view_get_n_columns(view) != columns) {
          while (gtk_tree_view_get_n_columns(view) > 0) gtk_tree_view_remove_column(view, gtk_tree_view_get_column(view, 0));
          for (size_t i = 0; i < columns; ++i) {
            gtk_tree_view_insert_column_with_attributes(view, -1, "", gtk_cell_renderer_text_new(), "text",
                                                        static_cast<gint>(i), nullptr);
          }
        }
        gtk_tree_view_set_model(view, GTK_TREE_MODEL(store));
        // The view now holds the store, which goes away when the next one replaces it.
        g_object_unref(store);
        // A new model starts without a selection, so it is made again from the value, which counts
        // rows from 1. 0 or a value past the last row selects nothing.
        if (c.value >= 1 && c.value <= static_cast<int32_t>(c.rows.size())) {
          GtkTreePath* path = gtk_tree_path_new_from_indices(c.value - 1, -1);
          gtk_tree_selection_select_path(gtk_tree_view_get_selection(view), path);
          gtk_tree_path_free(path);
        }
      }
      break;
    default:
      break;
  }
  // An image view keeps no content in its widget: OnDraw reads it from the model, so a redraw is
  // all it takes.
  if (c.layout.kind == EKind::ImageView) gtk_widget_queue_draw(w);
  // Put back rather than cleared, so a Sync inside an edit or scroll handler does not end that
  // handler's own guard.
  m_syncing = was;
}

// Brings the widgets up to date after a change in the model. Id 0 stands for the window itself,
// any other for one control; an id with no widget is ignored.
void CGtkWindow::Changed(int32_t id) {
  if (!m_toplevel) return;
  if (id == 0) {
    gtk_window_set_title(GTK_WINDOW(m_toplevel), Title().c_str());
    const auto [width, height] = ContentSize();
    gtk_widget_set_size_request(m_root, width, height);
    gtk_window_resize(GTK_WINDOW(m_toplevel), width, height);
    const auto [left, top] = Position();
    gtk_window_move(GTK_WINDOW(m_toplevel), left, top);
    if (auto icon = Icon()) {
      if (GdkPixbuf* pixbuf = ToPixbuf(*icon, icon->width, icon->height)) {
        gtk_window_set_icon(GTK_WINDOW(m_toplevel), pixbuf);
        g_object_unref(pixbuf);
      }
    }
    // Compared first, so visibility is touched just when it differs. It comes last, so a window
    // about to be shown already has its title, size, place and icon.
    if (IsWindowVisible() != static_cast<bool>(gtk_widget_get_visible(m_toplevel))) {
      gtk_widget_set_visible(m_toplevel, IsWindowVisible());
    }
    return;
  }
  auto it = m_widgets.find(id);
  if (it == m_widgets.end()) return;
  for (const SControlState& c : Controls()) {
    if (c.layout.id == id) Sync(c, it->second);
  }
}

// Asks the handler first and hides the window unless it reports the close as handled. Returning
// TRUE keeps GTK from destroying the widget, which belongs to this object; it goes away through
// DisposeWindow.
gboolean CGtkWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<CGtkWindow*>(self);
  if (window->Deliver({EEvent::Close}) != kHandled) window->Hide();
  return TRUE;
}

void CGtkWindow::OnPressed(GtkGestureMultiPress* gesture, gint, gdouble x, gdouble y, gpointer self) {
  auto* window = static_cast<CGtkWindow*>(self);
  const auto button = static_cast<int32_t>(gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture)));
  // GTK numbers the right button 3 and the events number it 2, so a right press at 10, 20 arrives
  // as MouseDown with button 2. The control id stays 0, as the position is in window coordinates.
  const SEvent down{EEvent::MouseDown, 0, static_cast<int32_t>(x), static_cast<int32_t>(y), button == 3 ? 2 : button};
  if (window->Deliver(down) == kHandled) {
    // Claiming the press keeps it from the widget under the pointer; denying it lets that widget
    // react as usual.
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
  } else {
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
  }
}

void CGtkWindow::OnReleased(GtkGestureMultiPress* gesture, gint, gdouble x, gdouble y, gpointer self) {
  auto* window = static_cast<CGtkWindow*>(self);
  const auto button = static_cast<int32_t>(gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture)));
  window->Deliver({EEvent::MouseUp, 0, static_cast<int32_t>(x), static_cast<int32_t>(y), button == 3 ? 2 : button});
}

// Paints an image view on white. A draw callback takes precedence over an image, and with neither
// the area stays white.
gboolean CGtkWindow::OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self) {
  auto* window = static_cast<CGtkWindow*>(self);
  const int32_t id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "tvo-id"));
  for (const SControlState& c : window->Controls()) {
    if (c.layout.id != id) continue;
    const int32_t width = gtk_widget_get_allocated_width(widget);
    const int32_t height = gtk_widget_get_allocated_height(widget);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    if (c.draw) {
      c.draw(cr, width, height);
    } else if (c.image) {
      PaintImage(cr, *c.image, {0, 0, width, height});
    }
  }
  // The area is fully painted, so no further draw handler is needed.
  return TRUE;
}

// Also centres the window, which has to happen before the early return as it does not depend on
// the pointer events.
void CGtkWindow::ConnectPointer() {
  if (Options().centred) gtk_window_set_position(GTK_WINDOW(m_toplevel), GTK_WIN_POS_CENTER);
  const auto& events = Options().events;
  // A window that asks for none of the three is not given the extra event masks or handlers.
  // Deliver still sorts out the kinds it did not list.
  if (!events.count(EEvent::MouseMoved) && !events.count(EEvent::MouseLeft) && !events.count(EEvent::Deactivate)) {
    return;
  }
  gtk_widget_add_events(m_toplevel, GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_FOCUS_CHANGE_MASK);
  // Positions come from the screen's coordinates, as the event may be
  // reported for a child's window or, while a button holds the pointer,
  // lie outside the window.
  g_signal_connect(m_toplevel, "motion-notify-event", G_CALLBACK(+[](GtkWidget* widget, GdkEventMotion* motion, gpointer self) -> gboolean {
                     gint origin[2] = {0};
                     gdk_window_get_origin(gtk_widget_get_window(widget), &origin[0], &origin[1]);
                     const int32_t held = (motion->state & GDK_BUTTON1_MASK) ? 1 : 0;
                     SEvent moved;
                     moved.kind = EEvent::MouseMoved;
                     // Screen position less the window's origin: 510 on the screen with the window
                     // at 400 gives 110. Left of or above the window the result is negative.
                     moved.x = static_cast<int32_t>(motion->x_root) - origin[0];
                     moved.y = static_cast<int32_t>(motion->y_root) - origin[1];
                     moved.button = held;
                     static_cast<CGtkWindow*>(self)->Deliver(moved);
                     // FALSE passes the event on, so the widgets still see the motion. The two
                     // handlers below do the same.
                     return FALSE;
                   }),
                   this);
  g_signal_connect(m_toplevel, "leave-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEventCrossing* crossing, gpointer self) -> gboolean {
                     // Into a child, or a grab's crossing, is no leaving.
                     if (crossing->detail != GDK_NOTIFY_INFERIOR && crossing->mode == GDK_CROSSING_NORMAL &&
                         !(crossing->state & GDK_BUTTON1_MASK)) {
                       // Leaving with the primary button held is not reported either, so a drag
                       // can go on outside the window.
                       SEvent left;
                       left.kind = EEvent::MouseLeft;
                       static_cast<CGtkWindow*>(self)->Deliver(left);
                     }
                     return FALSE;
                   }),
                   this);
  g_signal_connect(m_toplevel, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEventFocus*, gpointer self) -> gboolean {
                     SEvent lost;
                     lost.kind = EEvent::Deactivate;
                     static_cast<CGtkWindow*>(self)->Deliver(lost);
                     return FALSE;
                   }),
                   this);
}

}  // namespace

// Returns null and sets error when no display can be opened. gtk_init would end the program
// instead, which would leave the caller no chance to go on without a window.
std::unique_ptr<IUi> MakeGtkUi(std::string& error) {
  if (!gtk_init_check(nullptr, nullptr)) {
    error = "Cannot start GTK: no display (DISPLAY is not set or the display cannot be opened)";
    return nullptr;
  }
  return std::make_unique<CGtkUi>();
}

// Shows the alert and returns; done is called later, from the dialog's response, with the index of
// the pressed button. An alert with stop set is modal and marked as an error, any other is a plain
// warning.
void ShowGtkAlert(const SAlert& alert, std::function<void(int32_t button)> done, bool takeFocus) {
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, alert.stop ? GTK_DIALOG_MODAL : GTK_DIALOG_DESTROY_WITH_PARENT,
                             alert.stop ? GTK_MESSAGE_ERROR : GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s",
                             alert.message.c_str());
  // Passed through "%s", as is the message, so a percent sign in the text is not read as a format.
  if (!alert.detail.empty()) gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", alert.detail.c_str());
  std::vector<std::string> buttons = alert.buttons;
  // Without a button the user would have nothing to press, so a single one is supplied.
  if (buttons.empty()) buttons.push_back("OK");
  for (size_t i = 0; i < buttons.size(); ++i) {
    // The response id is the index itself: pressing the second button answers 1.
    gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].c_str(), static_cast<gint>(i));
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
  auto* held = new std::function<void(int32_t)>(std::move(done));
  g_signal_connect_data(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                          auto& answer = *static_cast<std::function<void(int32_t)>*>(data);
                          // The dialog is gone before the answer runs, which may open another one.
                          // The running signal still holds its closure, so answer stays valid
                          // after the destroy.
                          gtk_widget_destroy(GTK_WIDGET(d));
                          // GTK's built-in responses are negative, such as the one for closing the
                          // dialog by its frame; they count as button 0.
                          if (answer) answer(response < 0 ? 0 : response);
                          // Releases whatever the callback captured now, not when the closure is
                          // freed.
                          answer = nullptr;
                        }),
                        held, +[](gpointer data, GClosure*) { delete static_cast<std::function<void(int32_t)>*>(data); },
                        GConnectFlags(0));
  gtk_widget_show(dialog);
  if (takeFocus) gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace platform::ui
