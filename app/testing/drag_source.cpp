// tvo-drag-source X Y FILE...: another program's window for the window
// tests to drag files from, as a file manager does. A small window titled
// "Drag source" at X,Y offers the files as text/uri-list to a drag started
// with the first button anywhere in it. It writes "ready" once it is on the
// screen, "begun" when a drag starts and "ended" when it ends, one line
// each on standard output, and exits after the drag.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::printf("Usage: tvo-drag-source X Y FILE...\n\nA window at X,Y (screen pixels) from which a drag with the first "
                "button\ncarries the files as text/uri-list. Writes \"ready\", \"begun\" and \"ended\" on\nstandard "
                "output; exits when the drag ends.\n");
    return 0;
  }
  gtk_init(&argc, &argv);
  if (argc < 4) {
    std::fprintf(stderr, "tvo-drag-source: give X, Y and at least one file (see --help)\n");
    return 2;
  }
  static std::vector<std::string> uris;
  for (int i = 3; i < argc; ++i) {
    gchar* absolute = g_canonicalize_filename(argv[i], nullptr);
    gchar* uri = g_filename_to_uri(absolute, nullptr, nullptr);
    g_free(absolute);
    if (uri == nullptr) {
      std::fprintf(stderr, "tvo-drag-source: \"%s\" cannot be written as a file address\n", argv[i]);
      return 1;
    }
    uris.emplace_back(uri);
    g_free(uri);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 150, 100);
  gtk_window_move(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new((std::to_string(uris.size()) + " files").c_str()));
  gtk_container_add(GTK_CONTAINER(window), box);
  static GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, targets, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint,
                                                         gpointer) {
                     std::vector<gchar*> list;
                     for (std::string& uri : uris) list.push_back(uri.data());
                     list.push_back(nullptr);
                     gtk_selection_data_set_uris(data, list.data());
                   }), nullptr);
  g_signal_connect(box, "drag-begin", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) { Say("begun"); }), nullptr);
  g_signal_connect(box, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) {
                     Say("ended");
                     // Ends here: what the toolkit keeps until exit is no
                     // concern of the tests.
                     std::_Exit(0);
                   }), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect_after(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                           Say("ready");
                           return FALSE;
                         }), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
