/*
 * Builds the lookup window and keeps its controls in step with the translator, the browser and the
 * stored defaults, which hold the real state. Build creates the main window once and connects GTK
 * signals with the window object as user data, so a click or key press runs a lambda that calls a
 * collaborator and then usually Refresh, which copies the state back into the widgets. The two
 * popup menus are refilled whenever they open, while the preferences window and the installation
 * panel are created on first use and hidden afterwards. Preferences are saved at each change, but
 * the background colour and text size are saved when the window closes.
 */
#include "app/gui/lookup_window.h"

#include "app/core/language_menu.h"
#include "app/gui/app_startup.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace talvero {

// The GtkWidget pointers are borrowed, since GTK owns the widgets through their containers or its
// list of top-level windows. Build fills the main window's pointers. The preferences and panel
// pointers stay null until those windows are first asked for, so code that may run earlier has to
// test them.
struct CLookupWindow::SWidgets {
  GtkWidget* window = nullptr;
  GtkWidget* back = nullptr;
  GtkWidget* forward = nullptr;
  GtkWidget* smaller = nullptr;
  GtkWidget* larger = nullptr;
  GtkWidget* languages = nullptr;
  GtkWidget* languageMenu = nullptr;
  GtkWidget* recentMenu = nullptr;
  // The tool tip of this button doubles as the storage of its address: ShowStatus writes it, and
  // LinkButton and the click handler read it back.
  GtkWidget* link = nullptr;
  GtkWidget* field = nullptr;
  GtkWidget* menu = nullptr;  // the button of the window's menu
  GtkWidget* preferences = nullptr;
  GtkWidget* panel = nullptr;
  GtkWidget* panelFile = nullptr;
  GtkWidget* panelTitle = nullptr;
  GtkWidget* panelProgress = nullptr;
  // A reference this class holds itself and releases in the destructor; null until SetBackground
  // is first called.
  GtkCssProvider* background = nullptr;
};

namespace {

// Signal user data arrives as an untyped pointer, so each connection that uses this helper must
// pass the CLookupWindow itself. The handlers are lambdas without captures, turned into plain C
// function pointers by the leading plus, and this is their way back to the object.
CLookupWindow& Self(gpointer data) { return *static_cast<CLookupWindow*>(data); }

// Turning off focus on click leaves the keyboard focus where it was, so a user can press a toolbar
// button with the mouse and go on typing in the search field.
GtkWidget* ToolButton(const char* label, const char* tip) {
  GtkWidget* button = gtk_button_new_with_label(label);
  gtk_widget_set_tooltip_text(button, tip);
  gtk_widget_set_focus_on_click(button, FALSE);
  return button;
}

// The selector must match the style class that Build adds to the window, or the rule applies to
// nothing. With channels up to 255 the finished rule is 68 characters long, well inside the
// buffer.
std::string BackgroundCss(const SBackgroundColor& color) {
  char css[128];
  std::snprintf(css, sizeof css, "window.talvero-lookup { background-color: rgba(%u,%u,%u,%.3f); }", color.red,
                color.green, color.blue, color.alpha / 255.0);
  return css;
}

// Cairo hands over the encoded image in pieces, in order, so each piece is added at the end of the
// vector that Screenshot passes as the closure.
cairo_status_t AppendPng(void* out, const unsigned char* data, unsigned int length) {
  auto& bytes = *static_cast<std::vector<uint8_t>*>(out);
  bytes.insert(bytes.end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// The setup is copied, but its pointers still refer to objects the caller owns, and these must
// outlive the window because signal handlers use them at any later time. The widget struct has to
// exist before Build runs, since Build writes into it.
CLookupWindow::CLookupWindow(SLookupWindowSetup setup) : m_setup(setup), m_widgets(std::make_unique<SWidgets>()) {
  Build();
}

CLookupWindow::~CLookupWindow() {
  // The style context took its own reference when the provider was added, so this gives up just
  // the one that came from creating it.
  if (m_widgets->background != nullptr) g_object_unref(m_widgets->background);
  if (m_widgets->panel != nullptr) gtk_widget_destroy(m_widgets->panel);
  if (m_widgets->preferences != nullptr) gtk_widget_destroy(m_widgets->preferences);
}

// Runs once, from the constructor. The order matters near the end: all widgets are shown, then the
// link button's visibility is decided, and Refresh comes last because it touches the field and the
// four toolbar buttons.
void CLookupWindow::Build() {
  SWidgets& w = *m_widgets;
  w.window = gtk_application_window_new(m_setup.application);
  gtk_window_set_title(GTK_WINDOW(w.window), "Talvero");
  gtk_window_set_default_size(GTK_WINDOW(w.window), 760, 560);
  gtk_style_context_add_class(gtk_widget_get_style_context(w.window), "talvero-lookup");
  // The window must already exist here, as SetBackground attaches its provider to the window's
  // style context. If no colour can be parsed, the theme's background stays and m_background
  // remains empty.
  if (const auto stored = ParseBackgroundColor(m_setup.defaults->GetString(kBackgroundColorKey))) {
    SetBackground(*stored);
  }

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* toolbar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_container_set_border_width(GTK_CONTAINER(toolbar), 4);
  w.back = ToolButton("\u2039", "Back");
  w.forward = ToolButton("\u203A", "Forward");
  w.smaller = ToolButton("A\u2212", "Smaller text");
  w.larger = ToolButton("A+", "Larger text");
  for (GtkWidget* button : {w.back, w.forward, w.smaller, w.larger}) gtk_box_pack_start(GTK_BOX(toolbar), button, FALSE, FALSE, 0);
  // The handlers of these four buttons share one pattern: change the browser, then call Refresh,
  // because one step can alter which of the buttons are usable.
  g_signal_connect(w.back, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                     Self(data).m_setup.browser->GoBack();
                     Self(data).Refresh();
                   }), this);
  g_signal_connect(w.forward, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                     Self(data).m_setup.browser->GoForward();
                     Self(data).Refresh();
                   }), this);
  g_signal_connect(w.smaller, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                     // The argument picks the direction: 0 for smaller text, 1 for larger, as the
                     // button below passes.
                     Self(data).m_setup.browser->ChangeTextSize(0);
                     Self(data).Refresh();
                   }), this);
  g_signal_connect(w.larger, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                     Self(data).m_setup.browser->ChangeTextSize(1);
                     Self(data).Refresh();
                   }), this);

  w.languages = gtk_menu_button_new();
  gtk_button_set_label(GTK_BUTTON(w.languages), "Languages");
  w.languageMenu = gtk_menu_new();
  gtk_menu_button_set_popup(GTK_MENU_BUTTON(w.languages), w.languageMenu);
  // The signal fires when the menu opens and again when it closes. Filling on the active state
  // alone avoids destroying items while the menu is closing, when a chosen item may still have to
  // deliver its activation.
  g_signal_connect(w.languages, "toggled", G_CALLBACK(+[](GtkToggleButton* button, gpointer data) {
                     if (gtk_toggle_button_get_active(button)) Self(data).FillLanguageMenu();
                   }), this);
  gtk_box_pack_start(GTK_BOX(toolbar), w.languages, FALSE, FALSE, 0);

  GtkWidget* recents = gtk_menu_button_new();
  gtk_button_set_label(GTK_BUTTON(recents), "Recent");
  w.recentMenu = gtk_menu_new();
  gtk_menu_button_set_popup(GTK_MENU_BUTTON(recents), w.recentMenu);
  g_signal_connect(recents, "toggled", G_CALLBACK(+[](GtkToggleButton* button, gpointer data) {
                     if (gtk_toggle_button_get_active(button)) Self(data).FillRecentMenu();
                   }), this);
  gtk_box_pack_start(GTK_BOX(toolbar), recents, FALSE, FALSE, 0);

  // Until ShowStatus replaces it, the label is the invitation to open the preferences and no tool
  // tip is set, so a click passes an empty address to the browser.
  w.link = gtk_button_new_with_label(m_setup.strings->Text("open preferences").c_str());
  gtk_button_set_relief(GTK_BUTTON(w.link), GTK_RELIEF_NONE);
  g_signal_connect(w.link, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer data) {
                     // GTK returns a newly allocated copy, or null when there is no tool tip, so
                     // the text is moved into a string and the copy freed before the browser is
                     // called.
                     gchar* tip = gtk_widget_get_tooltip_text(GTK_WIDGET(button));
                     const std::string address = tip != nullptr ? tip : "";
                     g_free(tip);
                     Self(data).m_setup.browser->LinkButtonPressed(address);
                   }), this);
  gtk_box_pack_start(GTK_BOX(toolbar), w.link, FALSE, FALSE, 0);

  GtkWidget* menuButton = w.menu = gtk_menu_button_new();
  gtk_button_set_label(GTK_BUTTON(menuButton), "\u2630");
  gtk_widget_set_tooltip_text(menuButton, "Menu");
  GtkWidget* menu = gtk_menu_new();
  for (size_t i = 0; i < m_setup.commands.size(); ++i) {
    // An underscore marks the key that chooses the item in the open menu.
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(m_setup.commands[i].label.c_str());
    // The enabled flag is read just here, so changing a command after the window is built does not
    // alter its menu item.
    gtk_widget_set_sensitive(item, m_setup.commands[i].enabled);
    // The item carries the index of its command rather than a pointer to it. Index 0 is stored as
    // a null pointer and converts back to 0, so the first command works too. The command list must
    // keep its order as long as the menu exists.
    g_object_set_data(G_OBJECT(item), "talvero-command", GSIZE_TO_POINTER(i));
    g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* chosen, gpointer data) {
                       const size_t command = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(chosen), "talvero-command"));
                       const SWindowCommand& run = Self(data).m_setup.commands[command];
                       // A command may come without a function; calling an empty std::function
                       // would throw through GTK's C code.
                       if (run.run) run.run();
                     }), this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  // A popup menu is not a child of the window's containers, so showing everything in the window
  // later would not reach these items.
  gtk_widget_show_all(menu);
  gtk_menu_button_set_popup(GTK_MENU_BUTTON(menuButton), menu);
  gtk_box_pack_end(GTK_BOX(toolbar), menuButton, FALSE, FALSE, 0);

  // The search field is packed into the toolbar itself: it has its fixed
  // place and no way to be taken out.
  w.field = gtk_search_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(w.field), 28);
  gtk_box_pack_end(GTK_BOX(toolbar), w.field, FALSE, FALSE, 0);
  // Every edit is passed to the translator at once, so its field text follows the typing without a
  // lookup being started. Refresh then finds both texts equal, unless the translator changed its
  // own, and leaves the entry and its cursor alone.
  g_signal_connect(w.field, "changed", G_CALLBACK(+[](GtkEditable* field, gpointer data) {
                     Self(data).m_setup.translator->SetFieldText(gtk_entry_get_text(GTK_ENTRY(field)));
                     Self(data).Refresh();
                   }), this);
  // Enter passes the current text first and only then translates, so the lookup works on exactly
  // what the field shows.
  g_signal_connect(w.field, "activate", G_CALLBACK(+[](GtkEntry* field, gpointer data) {
                     CLookupWindow& self = Self(data);
                     self.m_setup.translator->SetFieldText(gtk_entry_get_text(field));
                     self.m_setup.translator->Translate();
                     self.Refresh();
                   }), this);

  gtk_box_pack_start(GTK_BOX(column), toolbar, FALSE, FALSE, 0);
  // The results view is the one part packed to expand, so it takes all the height that the toolbar
  // leaves.
  gtk_box_pack_start(GTK_BOX(column), m_setup.view->Widget(), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(w.window), column);
  // Settings are stored while the widgets still exist; returning FALSE then lets GTK go on and
  // destroy the window.
  g_signal_connect(w.window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     Self(data).StoreOnClose();
                     return FALSE;
                   }), this);
  // Ctrl+W closes the window, which ends the application; Ctrl+comma
  // opens the preferences; F10 opens the window's menu.
  g_signal_connect(w.window, "key-press-event", G_CALLBACK(+[](GtkWidget* window, GdkEventKey* key, gpointer data) -> gboolean {
                     // Masking with GTK's accelerator modifiers ignores states such as Num Lock,
                     // so F10 works with it on, while Ctrl+F10 or Shift+F10 falls through. Setting
                     // the toggle button active is what opens its menu.
                     if (key->keyval == GDK_KEY_F10 && (key->state & gtk_accelerator_get_default_mod_mask()) == 0) {
                       gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Self(data).m_widgets->menu), TRUE);
                       return TRUE;
                     }
                     // Returning FALSE passes the key on, which is how ordinary typing reaches the
                     // search field.
                     if ((key->state & GDK_CONTROL_MASK) == 0) return FALSE;
                     if (key->keyval == GDK_KEY_comma) {
                       Self(data).ShowPreferences();
                       return TRUE;
                     }
                     // Both letter cases are accepted because Caps Lock or Shift turns the key
                     // value into the capital W.
                     if (key->keyval != GDK_KEY_w && key->keyval != GDK_KEY_W) return FALSE;
                     // This sends the window a delete-event, so the shortcut also goes through
                     // StoreOnClose.
                     gtk_window_close(GTK_WINDOW(window));
                     return TRUE;
                   }), this);
  gtk_widget_show_all(w.window);
  // Has to follow the call that shows everything, which would make the button visible again. The
  // button is left out once the preferences have been opened, as recorded by ShowPreferences.
  gtk_widget_set_visible(w.link, !m_setup.defaults->GetBool(kPreferencesOpenedKey, false));
  gtk_widget_grab_focus(w.field);
  Refresh();
}

// Rebuilds the menu from the stored language setting at each opening, so changes made in the
// preferences show up without any notification.
void CLookupWindow::FillLanguageMenu() {
  GtkWidget* menu = m_widgets->languageMenu;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  // The list from GTK is a separate copy of the children, so destroying a child does not disturb
  // the walk; the list itself is freed afterwards.
  for (GList* child = children; child != nullptr; child = child->next) gtk_widget_destroy(GTK_WIDGET(child->data));
  g_list_free(children);
  const SLanguageMenu model = BuildLanguageMenu(m_setup.defaults->Get(kLanguagesKey));
  // Makes the entries for both the top level and the submenu. The language tag travels inside the
  // item as an integer, so the handler does not depend on the model, which is gone once this
  // method returns.
  auto item = [this](const SLanguageMenuItem& language) {
    GtkWidget* entry = gtk_menu_item_new_with_label(language.title.c_str());
    g_object_set_data(G_OBJECT(entry), "talvero-language", GINT_TO_POINTER(static_cast<int>(language.tag)));
    g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem* chosen, gpointer data) {
                       const int tag = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(chosen), "talvero-language"));
                       Self(data).m_setup.translator->TranslateLanguage(tag);
                       Self(data).Refresh();
                     }), this);
    return entry;
  };
  for (const SLanguageMenuItem& language : model.above) gtk_menu_shell_append(GTK_MENU_SHELL(menu), item(language));
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
  GtkWidget* others = gtk_menu_item_new_with_label("Other languages");
  GtkWidget* submenu = gtk_menu_new();
  for (const SLanguageMenuItem& language : model.submenu) gtk_menu_shell_append(GTK_MENU_SHELL(submenu), item(language));
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(others), submenu);
  // The submenu item is always added, and greyed out when the model says it cannot be used, so the
  // menu keeps its shape.
  gtk_widget_set_sensitive(others, model.submenuEnabled);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), others);
  gtk_widget_show_all(menu);
}

// Replaces the old items with the translator's current list. An empty list gives one greyed line
// and no clear command; otherwise a separator and the clear command follow the searches.
void CLookupWindow::FillRecentMenu() {
  GtkWidget* menu = m_widgets->recentMenu;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* child = children; child != nullptr; child = child->next) gtk_widget_destroy(GTK_WIDGET(child->data));
  g_list_free(children);
  const std::vector<std::string>& recents = m_setup.translator->RecentSearches();
  if (recents.empty()) {
    GtkWidget* none = gtk_menu_item_new_with_label("No recent searches");
    gtk_widget_set_sensitive(none, FALSE);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), none);
  }
  for (const std::string& recent : recents) {
    // The search as the item's text, never as markup.
    GtkWidget* item = gtk_menu_item_new_with_label(recent.c_str());
    g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* chosen, gpointer data) {
                       CLookupWindow& self = Self(data);
                       // The item's label is the search itself, created without mnemonics, so
                       // underscores come back unchanged. Choosing it acts like typing the text
                       // and pressing Enter.
                       self.m_setup.translator->SetFieldText(gtk_menu_item_get_label(chosen));
                       self.m_setup.translator->Translate();
                       self.Refresh();
                     }), this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  if (!recents.empty()) {
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
    GtkWidget* clear = gtk_menu_item_new_with_label("Clear recent searches");
    g_signal_connect(clear, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                       // The items need no update here, because the menu is filled afresh the next
                       // time it opens.
                       Self(data).m_setup.translator->ClearRecentSearches();
                     }), this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), clear);
  }
  gtk_widget_show_all(menu);
}

void CLookupWindow::ShowStatus(const std::string& title, const std::string& address) {
  // The page's title as text, never as markup.
  gtk_button_set_label(GTK_BUTTON(m_widgets->link), title.c_str());
  gtk_widget_set_tooltip_text(m_widgets->link, address.c_str());
  gtk_widget_show(m_widgets->link);
}

// Reads the state back from the widget instead of keeping a second copy. The label belongs to the
// button and must not be freed, while the tool tip is a copy that must be. The visible flag is the
// button's own and says nothing about whether the window is on screen.
CLookupWindow::SLinkButton CLookupWindow::LinkButton() const {
  SLinkButton button;
  const gchar* label = gtk_button_get_label(GTK_BUTTON(m_widgets->link));
  button.title = label != nullptr ? label : "";
  gchar* tip = gtk_widget_get_tooltip_text(m_widgets->link);
  button.address = tip != nullptr ? tip : "";
  g_free(tip);
  button.shown = gtk_widget_get_visible(m_widgets->link);
  return button;
}

void CLookupWindow::Present() { gtk_window_present(GTK_WINDOW(m_widgets->window)); }

// The translator's text wins over the entry's: if they differ, the entry is overwritten. Call this
// after anything that may change the field text, the history or the text size, since the controls
// do not watch for such changes.
void CLookupWindow::Refresh() {
  SWidgets& w = *m_widgets;
  const std::string& text = m_setup.translator->FieldText();
  // Setting equal text would still move the cursor, which would disturb the user at every key
  // stroke.
  if (text != gtk_entry_get_text(GTK_ENTRY(w.field))) {
    // Setting the text emits the changed signal, whose handler would send the text back to the
    // translator and call Refresh again. Matching on the user data blocks every handler this
    // object connected to the field, and the unblock below must use the same match.
    g_signal_handlers_block_matched(w.field, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    gtk_entry_set_text(GTK_ENTRY(w.field), text.c_str());
    g_signal_handlers_unblock_matched(w.field, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
  }
  gtk_widget_set_sensitive(w.back, m_setup.browser->CanGoBack());
  gtk_widget_set_sensitive(w.forward, m_setup.browser->CanGoForward());
  gtk_widget_set_sensitive(w.smaller, m_setup.browser->CanMakeTextSmaller());
  gtk_widget_set_sensitive(w.larger, m_setup.browser->CanMakeTextLarger());
}

std::string CLookupWindow::FieldText() const { return gtk_entry_get_text(GTK_ENTRY(m_widgets->field)); }

// Draws the window into an image of its allocated size and encodes that in memory. The preferences
// window does not exist before its first opening; then, or when the window is hidden or has no
// size, the result is empty.
std::vector<uint8_t> CLookupWindow::Screenshot(bool preferences) const {
  std::vector<uint8_t> png;
  GtkWidget* window = preferences ? m_widgets->preferences : m_widgets->window;
  if (window == nullptr || !gtk_widget_get_visible(window)) return png;
  const int width = gtk_widget_get_allocated_width(window), height = gtk_widget_get_allocated_height(window);
  if (width <= 0 || height <= 0) return png;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* context = cairo_create(surface);
  gtk_widget_draw(window, context);
  cairo_destroy(context);
  cairo_surface_flush(surface);
  // A failed write may have delivered some pieces already, so they are dropped and the caller gets
  // a whole image or nothing.
  if (cairo_surface_write_to_png_stream(surface, AppendPng, &png) != CAIRO_STATUS_SUCCESS) png.clear();
  cairo_surface_destroy(surface);
  return png;
}

// Waits for one after-paint signal of the window's frame clock. A window that is not realized has
// no clock, and then done runs at once, before this method returns.
void CLookupWindow::AfterNextFrame(std::function<void()> done) {
  GtkWidget* window = m_widgets->window;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
  if (clock == nullptr) {
    done();
    return;
  }
  struct SAfterPaint {
    std::function<void()> done;
    GdkFrameClock* clock;
    gulong handler = 0;
  };
  auto* pending = new SAfterPaint{std::move(done), clock};
  pending->handler = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* source, gpointer data) {
                                        auto* after = static_cast<SAfterPaint*>(data);
                                        // Disconnecting first makes this a single call. The
                                        // function is moved out and the record deleted before it
                                        // runs, so done may itself ask for another frame without
                                        // touching freed memory.
                                        g_signal_handler_disconnect(source, after->handler);
                                        std::function<void()> run = std::move(after->done);
                                        delete after;
                                        run();
                                      }), pending);
  // An unchanged window would not paint by itself, so a redraw is requested to bring the signal
  // about.
  gtk_widget_queue_draw(window);
}

// One provider is kept and reloaded, which replaces its former rule, so colours do not pile up in
// the style context. The colour is remembered in m_background but not stored yet; StoreOnClose
// does that.
void CLookupWindow::SetBackground(const SBackgroundColor& color) {
  SWidgets& w = *m_widgets;
  if (w.background == nullptr) {
    w.background = gtk_css_provider_new();
    gtk_style_context_add_provider(gtk_widget_get_style_context(w.window), GTK_STYLE_PROVIDER(w.background),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  gtk_css_provider_load_from_data(w.background, BackgroundCss(color).c_str(), -1, nullptr);
  m_background = color;
}

// Opens the dialog and returns at once; the answer arrives later in the response handler.
// Transparency is not offered, so a stored translucent colour is shown as opaque and a newly
// chosen one gets alpha 255.
void CLookupWindow::ChooseBackground() {
  GtkWidget* chooser = gtk_color_chooser_dialog_new("Background", GTK_WINDOW(m_widgets->window));
  gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(chooser), FALSE);
  if (m_background) {
    const GdkRGBA current{m_background->red / 255.0, m_background->green / 255.0, m_background->blue / 255.0, 1.0};
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(chooser), &current);
  }
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer data) {
                     if (response == GTK_RESPONSE_OK) {
                       GdkRGBA chosen{};
                       gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(dialog), &chosen);
                       // Maps 0..1 to 0..255 by rounding to the nearest step: 0.5 gives 127.5 +
                       // 0.5 = 128, and 1.0 gives 255.5, which is cut to 255.
                       auto channel = [](double value) { return static_cast<uint8_t>(value * 255.0 + 0.5); };
                       Self(data).SetBackground({channel(chosen.red), channel(chosen.green), channel(chosen.blue), 255});
                     }
                     // Runs for every response, so cancelling also removes the dialog but leaves
                     // the background as it was.
                     gtk_widget_destroy(GTK_WIDGET(dialog));
                   }), this);
  gtk_widget_show(chooser);
}

// Everything is set before the one Synchronize call. Without a colour the background key is left
// untouched; a colour loaded by Build is written back even if the user did not change it.
void CLookupWindow::StoreOnClose() {
  m_setup.browser->StoreTextSize();
  if (m_background) m_setup.defaults->Set(kBackgroundColorKey, platform::CPlistValue::String(FormatBackgroundColor(*m_background)));
  m_setup.defaults->Synchronize();
}

// The first call builds the window, and later calls bring the same one forward with its contents
// as they were left.
void CLookupWindow::ShowPreferences() {
  SWidgets& w = *m_widgets;
  if (w.preferences == nullptr) {
    w.preferences = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(w.preferences), "Preferences");
    gtk_window_set_default_size(GTK_WINDOW(w.preferences), 720, 440);
    gtk_window_set_transient_for(GTK_WINDOW(w.preferences), GTK_WINDOW(w.window));
    gtk_window_set_destroy_with_parent(GTK_WINDOW(w.preferences), TRUE);
    // Closing merely hides the window, which keeps the stored pointer valid for the next opening.
    g_signal_connect(w.preferences, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
    GtkWidget* grid = gtk_grid_new();
    gtk_container_set_border_width(GTK_CONTAINER(grid), 12);
    gtk_grid_set_row_spacing(GTK_GRID(grid), 8);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
    GtkWidget* offline = gtk_check_button_new_with_label("Look up in the installed glossaries only");
    // The stored value is put in before the handler is connected, so filling the box does not
    // count as a change and writes nothing.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(offline), m_setup.defaults->GetBool(kOfflineOnlyKey, false));
    g_signal_connect(offline, "toggled", G_CALLBACK(+[](GtkToggleButton* button, gpointer data) {
                       platform::IDefaults& defaults = *Self(data).m_setup.defaults;
                       defaults.Set(kOfflineOnlyKey, platform::CPlistValue::Boolean(gtk_toggle_button_get_active(button)));
                       defaults.Synchronize();
                     }), this);
    GtkWidget* label = gtk_label_new("Most results shown");
    GtkWidget* most = gtk_spin_button_new_with_range(1, 50, 1);
    // The button limits the value to its range: a stored 80 appears as 50. As the handler is
    // connected afterwards, the stored 80 remains until the user changes the number.
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(most),
                              static_cast<double>(m_setup.defaults->GetInteger(kMaxResultsKey, kFirstRunMaxResults)));
    g_signal_connect(most, "value-changed", G_CALLBACK(+[](GtkSpinButton* button, gpointer data) {
                       platform::IDefaults& defaults = *Self(data).m_setup.defaults;
                       defaults.Set(kMaxResultsKey, platform::CPlistValue::Integer(gtk_spin_button_get_value_as_int(button)));
                       defaults.Synchronize();
                     }), this);
    gtk_grid_attach(GTK_GRID(grid), offline, 0, 0, 2, 1);
    gtk_grid_attach(GTK_GRID(grid), label, 0, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), most, 1, 1, 1, 1);
    GtkWidget* help = gtk_button_new_with_label("Help");
    g_signal_connect(help, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                       if (Self(data).m_setup.help) Self(data).m_setup.help("Settings");
                     }), this);
    gtk_grid_attach(GTK_GRID(grid), help, 1, 2, 1, 1);
    gtk_widget_show_all(grid);
    // The panes are optional: with them the lookup settings become the third tab, without them the
    // grid fills the window alone.
    if (m_setup.panes != nullptr) {
      GtkWidget* notebook = gtk_notebook_new();
      gtk_notebook_append_page(GTK_NOTEBOOK(notebook), m_setup.panes->LanguagesPane(), gtk_label_new("Languages"));
      gtk_notebook_append_page(GTK_NOTEBOOK(notebook), m_setup.panes->ActivationsPane(), gtk_label_new("Activations"));
      gtk_notebook_append_page(GTK_NOTEBOOK(notebook), grid, gtk_label_new("Lookup"));
      // Shows the notebook only, not everything inside it, so widgets that the panes keep hidden
      // are not revealed.
      gtk_widget_show(notebook);
      gtk_container_add(GTK_CONTAINER(w.preferences), notebook);
      m_setup.panes->Attach(w.preferences);
    } else {
      gtk_container_add(GTK_CONTAINER(w.preferences), grid);
    }
  }
  gtk_window_present(GTK_WINDOW(w.preferences));
  // Done on the first opening only. The flag is stored at once, and Build reads it at the next
  // start to leave out the invitation.
  if (!m_setup.defaults->GetBool(kPreferencesOpenedKey, false)) {
    gtk_widget_hide(w.link);
    m_setup.defaults->Set(kPreferencesOpenedKey, platform::CPlistValue::Boolean(true));
    m_setup.defaults->Synchronize();
  }
}

// Builds the panel on the first call and reuses it later. Update runs before the panel is
// presented, so it appears with the current file and progress instead of empty labels.
void CLookupWindow::Show(const SInstallInfo& info) {
  SWidgets& w = *m_widgets;
  if (w.panel == nullptr) {
    w.panel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(w.panel), m_setup.strings->Text("install panel title").c_str());
    gtk_window_set_transient_for(GTK_WINDOW(w.panel), GTK_WINDOW(w.window));
    gtk_window_set_default_size(GTK_WINDOW(w.panel), 420, -1);
    // Closing the panel means stopping the queue. Returning TRUE prevents GTK from destroying it,
    // so the panel stays on screen until Hide is called.
    g_signal_connect(w.panel, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                       Self(data).m_setup.queue->Stop();
                       return TRUE;
                     }), this);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(column), 12);
    w.panelFile = gtk_label_new("");
    w.panelTitle = gtk_label_new("");
    gtk_label_set_ellipsize(GTK_LABEL(w.panelTitle), PANGO_ELLIPSIZE_END);
    w.panelProgress = gtk_progress_bar_new();
    GtkWidget* stop = gtk_button_new_with_label(m_setup.strings->Text("install panel stop").c_str());
    g_signal_connect(stop, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) { Self(data).m_setup.queue->Stop(); }),
                     this);
    for (GtkWidget* part : {w.panelFile, w.panelTitle, w.panelProgress}) gtk_box_pack_start(GTK_BOX(column), part, FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(column), stop, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(w.panel), column);
    gtk_widget_show_all(column);
  }
  Update(info);
  gtk_window_present(GTK_WINDOW(w.panel));
}

// Has no effect before the first Show, because the labels and the bar do not exist yet.
void CLookupWindow::Update(const SInstallInfo& info) {
  SWidgets& w = *m_widgets;
  if (w.panel == nullptr) return;
  gtk_label_set_text(GTK_LABEL(w.panelFile),
                     m_setup.strings->Format("install panel file", {std::to_string(info.fileNum), std::to_string(info.fileCount)}).c_str());
  // The title is the glossary's own data: set as text, never as markup.
  gtk_label_set_text(GTK_LABEL(w.panelTitle), info.fileName.c_str());
  // A range of zero or less counts as no progress, which avoids a division by zero. 30 of 120
  // gives 0.25, while 150 of 120 gives 1.25 and is limited to 1 below.
  const double fraction = info.progressRange > 0 ? static_cast<double>(info.progressValue) / static_cast<double>(info.progressRange) : 0;
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(w.panelProgress), fraction < 0 ? 0 : fraction > 1 ? 1 : fraction);
}

// The panel is kept for the next Show, and a call before the first one does nothing.
void CLookupWindow::Hide() {
  if (m_widgets->panel != nullptr) gtk_widget_hide(m_widgets->panel);
}

}  // namespace talvero
