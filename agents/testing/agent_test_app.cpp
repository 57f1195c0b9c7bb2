// tvo-agent-testapp: the application the agents' tests click on. A GTK 3
// window (exported through the accessibility bridge) with a text view
// holding the lines of a file, a password entry and a "Look Up" button.
// Once it is drawn it prints, on the standard output:
//
//   mark <word> <x> <y>     the screen centre of the first character of the
//                           word's first occurrence (one per --mark)
//   password <x> <y>        the centre of the password entry
//   button <x> <y>          the centre of the button
//   ready
//
// and then one line for every click and key that reaches it (a right
// click opens no menu):
//
//   press <widget> button=<n> state=<modifier names>
//   key <keyval name> state=<modifier names>
//
// Usage: tvo-agent-testapp --text FILE [--mark WORD]... [--size WxH]

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct SApp {
  GtkWidget* window = nullptr;
  GtkWidget* view = nullptr;
  GtkWidget* password = nullptr;
  GtkWidget* button = nullptr;
  std::vector<std::string> marks;
  bool reported = false;
};

std::string StateNames(guint state) {
  std::string names;
  const std::pair<guint, const char*> bits[] = {{GDK_SHIFT_MASK, "shift"},  {GDK_LOCK_MASK, "lock"},
                                                {GDK_CONTROL_MASK, "control"}, {GDK_MOD1_MASK, "alt"},
                                                {GDK_MOD2_MASK, "mod2"},    {GDK_MOD4_MASK, "super"}};
  for (const auto& [bit, name] : bits) {
    if (state & bit) {
      names += names.empty() ? name : std::string("+") + name;
    }
  }
  return names.empty() ? "none" : names;
}

// The screen position of a point of widget.
void ToScreen(SApp& app, GtkWidget* widget, int x, int y, int& sx, int& sy) {
  int tx = 0;
  int ty = 0;
  gtk_widget_translate_coordinates(widget, app.window, x, y, &tx, &ty);
  int ox = 0;
  int oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(app.window), &ox, &oy);
  sx = ox + tx;
  sy = oy + ty;
}

void PrintCentre(SApp& app, const char* what, GtkWidget* widget) {
  int sx = 0;
  int sy = 0;
  ToScreen(app, widget, gtk_widget_get_allocated_width(widget) / 2, gtk_widget_get_allocated_height(widget) / 2, sx,
           sy);
  std::printf("%s %d %d\n", what, sx, sy);
}

gboolean Report(gpointer data) {
  SApp& app = *static_cast<SApp*>(data);
  GtkTextView* view = GTK_TEXT_VIEW(app.view);
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
  for (const std::string& mark : app.marks) {
    GtkTextIter start;
    GtkTextIter found;
    GtkTextIter end;
    gtk_text_buffer_get_start_iter(buffer, &start);
    if (!gtk_text_iter_forward_search(&start, mark.c_str(), GTK_TEXT_SEARCH_TEXT_ONLY, &found, &end, nullptr)) {
      std::printf("mark %s missing\n", mark.c_str());
      continue;
    }
    GdkRectangle rect;
    gtk_text_view_get_iter_location(view, &found, &rect);
    int wx = 0;
    int wy = 0;
    gtk_text_view_buffer_to_window_coords(view, GTK_TEXT_WINDOW_WIDGET, rect.x + rect.width / 2,
                                          rect.y + rect.height / 2, &wx, &wy);
    int sx = 0;
    int sy = 0;
    ToScreen(app, app.view, wx, wy, sx, sy);
    std::printf("mark %s %d %d\n", mark.c_str(), sx, sy);
  }
  PrintCentre(app, "password", app.password);
  PrintCentre(app, "button", app.button);
  std::printf("ready\n");
  std::fflush(stdout);
  return G_SOURCE_REMOVE;
}

gboolean OnDrawn(GtkWidget*, cairo_t*, gpointer data) {
  SApp& app = *static_cast<SApp*>(data);
  if (!app.reported) {
    app.reported = true;
    g_idle_add(Report, data);
  }
  return FALSE;
}

gboolean OnPress(GtkWidget* widget, GdkEventButton* event, gpointer) {
  if (event->type == GDK_BUTTON_PRESS) {
    std::printf("press %s button=%u state=%s\n", gtk_widget_get_name(widget), event->button,
                StateNames(event->state).c_str());
    std::fflush(stdout);
  }
  // No context menu: its grab would take the clicks that follow.
  return event->button == 3;
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer) {
  const char* name = gdk_keyval_name(event->keyval);
  std::printf("key %s state=%s\n", name ? name : "?", StateNames(event->state).c_str());
  std::fflush(stdout);
  return FALSE;
}

void Watch(GtkWidget* widget, const char* name) {
  gtk_widget_set_name(widget, name);
  gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK);
  g_signal_connect(widget, "button-press-event", G_CALLBACK(OnPress), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  SApp app;
  std::string textFile;
  int width = 1000;
  int height = 700;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::puts("Usage: tvo-agent-testapp --text FILE [--mark WORD]... [--size WxH]\n\n"
                "A window for the agents' tests: the lines of FILE in a text view, a\n"
                "password entry and a button. --mark prints where WORD first appears;\n"
                "--size sets the window's size (1000x700). See the head of its source\n"
                "for what it prints.");
      return 0;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "tvo-agent-testapp: %s needs a value\n", arg.c_str());
      return 2;
    }
    if (arg == "--text") {
      textFile = argv[++i];
    } else if (arg == "--mark") {
      app.marks.emplace_back(argv[++i]);
    } else if (arg == "--size") {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) {
        std::fprintf(stderr, "tvo-agent-testapp: bad size \"%s\"\n", argv[i]);
        return 2;
      }
    } else {
      std::fprintf(stderr, "tvo-agent-testapp: unknown option \"%s\"\n", arg.c_str());
      return 2;
    }
  }
  gchar* text = nullptr;
  GError* error = nullptr;
  if (textFile.empty() || !g_file_get_contents(textFile.c_str(), &text, nullptr, &error)) {
    std::fprintf(stderr, "tvo-agent-testapp: %s\n", error ? error->message : "--text FILE is needed");
    return 2;
  }
  gtk_init(&argc, &argv);
  app.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(app.window), "Agent test");
  gtk_window_set_default_size(GTK_WINDOW(app.window), width, height);
  g_signal_connect(app.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(app.window, "key-press-event", G_CALLBACK(OnKey), nullptr);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  app.view = gtk_text_view_new();
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(app.view), GTK_WRAP_WORD_CHAR);
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(app.view)), text, -1);
  g_free(text);
  Watch(app.view, "text");
  g_signal_connect_after(app.view, "draw", G_CALLBACK(OnDrawn), &app);
  gtk_box_pack_start(GTK_BOX(box), app.view, TRUE, TRUE, 0);

  app.password = gtk_entry_new();
  gtk_entry_set_visibility(GTK_ENTRY(app.password), FALSE);
  gtk_entry_set_text(GTK_ENTRY(app.password), "hunter2 secret");
  Watch(app.password, "password");
  gtk_box_pack_start(GTK_BOX(box), app.password, FALSE, FALSE, 0);

  app.button = gtk_button_new_with_label("Look Up");
  Watch(app.button, "button");
  gtk_box_pack_start(GTK_BOX(box), app.button, FALSE, FALSE, 0);

  gtk_container_add(GTK_CONTAINER(app.window), box);
  gtk_widget_show_all(app.window);
  gtk_main();
  return 0;
}
