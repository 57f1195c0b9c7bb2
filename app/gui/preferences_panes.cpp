/*
 * Builds the languages and activations panes of the preferences window in GTK and ties them to two
 * models that hold the data. An edit such as a toggle, a move or a captured shortcut goes from a
 * signal handler to a model; the outline or table is then rebuilt from that model and setup.stored
 * is called. The handlers share one SState, reached through a raw pointer, whose widget pointers
 * stay null until the pane they belong to is first asked for. Attach connects the window whose key
 * presses a capture takes, and announcements of the registry lead to a fresh reading of the
 * installed glossaries on the main loop.
 */
#include "app/gui/preferences_panes.h"

#include "app/core/app_log.h"
#include "app/prefs/activation_prefs.h"
#include "app/prefs/language_prefs.h"
#include "platform/plist/plist.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>

namespace talvero {

using prefs::EDropOperation;
using prefs::SDropTarget;
using prefs::SItem;

namespace {

// The order must match the column types given to gtk_tree_store_new in LanguagesPane. The last
// name is the number of columns, so a new one goes before it.
enum EOutlineColumn { kOutlineOn, kOutlineName, kOutlineLanguage, kOutlineGlossary, kOutlineColumns };
// The order must match the types given to gtk_list_store_new in ActivationsPane. The two
// "sensitive" columns are not shown; the cell renderers are bound to them.
enum ETableColumn { kTableOn, kTableTitle, kTableShortcut, kTableOnSensitive, kTableShortcutSensitive, kTableColumns };
// GTK hands these numbers back as "info" in the drag-data handlers, which is how they tell a row
// of the outline from files of another program.
enum EDragInfo : guint { kDragLanguage = 1, kDragGlossary = 2, kDragFiles = 3 };
// A positive response id cannot collide with GTK's own ones, which are negative, so closing the
// dialog in another way is never taken for a confirmation.
constexpr int kDeleteConfirmed = 1000;
constexpr char kUriListType[] = "text/uri-list";

// The X buttons a capture takes, by button code.
std::optional<int> ButtonCodeOfXButton(guint button) {
  // X counts left, middle, right as 1, 2, 3, while the codes here put right before middle: X
  // button 3 gives 1 and X button 2 gives 2. A button without a code makes the caller cancel the
  // capture.
  switch (button) {
    case 1: return 0;
    case 3: return 1;
    case 2: return 2;
    case 8: return 3;
    case 9: return 4;
    default: return std::nullopt;
  }
}

// Packs the modifiers into the bits that a captured event carries: Shift and Control together give
// 2 + 4 = 6. Other state bits, such as Caps Lock or held mouse buttons, are dropped, so they
// cannot make two equal shortcuts differ.
uint32_t FlagsOfState(guint state) {
  uint32_t flags = 0;
  if (state & GDK_SHIFT_MASK) flags |= 2;
  if (state & GDK_CONTROL_MASK) flags |= 4;
  if (state & GDK_MOD1_MASK) flags |= 8;
  // Super can be reported under either mask, or under both at once; testing them together still
  // sets one bit.
  if (state & (GDK_SUPER_MASK | GDK_MOD4_MASK)) flags |= 16;
  return flags;
}

// Screen rectangle of a tree view's cell, "x\ty\tw\th".
std::string ScreenRectangle(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn* column) {
  // For a row that is not displayed, such as a glossary of a collapsed language, GTK gives a y and
  // height of 0, so a height of 0 in the result marks a row that cannot be pointed at.
  GdkRectangle cell{};
  gtk_tree_view_get_cell_area(view, path, column, &cell);
  int x = 0, y = 0, rootX = 0, rootY = 0;
  gtk_tree_view_convert_bin_window_to_widget_coords(view, cell.x, cell.y, &x, &y);
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // The cell goes from the tree's inner window to the widget, then to the toplevel, and the
  // window's origin is added last: a cell at (5, 20) of a toplevel at (100, 200) gives 105 and
  // 220. Without a realized toplevel the origin stays 0, and the result is not a place on the
  // screen.
  if (gtk_widget_translate_coordinates(GTK_WIDGET(view), top, x, y, &x, &y) && gtk_widget_get_window(top) != nullptr) {
    gdk_window_get_origin(gtk_widget_get_window(top), &rootX, &rootY);
  }
  return std::to_string(rootX + x) + "\t" + std::to_string(rootY + y) + "\t" + std::to_string(cell.width) + "\t" +
         std::to_string(cell.height);
}

}  // namespace

// Everything the signal handlers work on. They get its address as their user data, so it is held
// on the heap by m_state and must not be moved or replaced while the widgets exist.
struct CPreferencesPanes::SState {
  SPreferencesPanesSetup setup;
  std::unique_ptr<prefs::CLanguagesModel> languages;
  std::unique_ptr<prefs::CActivationsModel> activations;
  // Its value is of no interest, only its lifetime: work queued on the main loop keeps a weak
  // pointer to it and can so tell whether this state still exists.
  std::shared_ptr<int> alive = std::make_shared<int>(0);

  GtkWidget* languagesPane = nullptr;
  GtkTreeView* outline = nullptr;
  GtkTreeStore* outlineStore = nullptr;
  GtkTreeViewColumn* nameColumn = nullptr;
  WebKitWebView* info = nullptr;
  // True while FillOutline rebuilds the rows. The selection and expansion handlers look at it to
  // tell the signals caused by the rebuild from those caused by the user.
  bool filling = false;
  // Set by each motion of a drag over the outline and cleared when the drag leaves, ends or drops
  // a row; the model is told of it when a row asks to expand.
  bool dragging = false;
  // The row a drag started from, taken at drag-begin and forgotten at drag-end. It is empty during
  // a drag from another program.
  std::optional<SItem> dragItem;
  // The answer to the latest motion of a row drag. The drop uses this target and operation and
  // does not work them out again.
  SDropTarget dropTarget;
  EDropOperation dropOperation = EDropOperation::none;
  // The file names of a drag from another program are read once per drag,
  // while it moves over the outline, to say whether it can drop.
  GdkDragContext* probed = nullptr;
  // The file names are asked for twice, first to judge the drag and then to install. Both answers
  // arrive in drag-data-received, and this flag says which of the two it is.
  bool probing = false;
  bool filesDroppable = false;

  GtkWidget* activationsPane = nullptr;
  GtkTreeView* table = nullptr;
  GtkListStore* tableStore = nullptr;
  GtkTreeViewColumn* shortcutColumn = nullptr;
  // Null until Attach is called; Beep then falls back on the languages pane, and is silent when
  // there is neither.
  GtkWidget* window = nullptr;

  void Stored() {
    if (setup.stored) setup.stored();
  }
  void Beep() {
    GtkWidget* widget = window != nullptr ? window : languagesPane;
    if (widget != nullptr) gtk_widget_error_bell(widget);
  }

  // Turns a tree path into the model's numbering: "1:0" becomes language 1, glossary 0, and "1"
  // becomes language 1 with glossary -1, the mark of a language row.
  SItem ItemOfPath(GtkTreePath* path) const {
    const int depth = gtk_tree_path_get_depth(path);
    const int* indices = gtk_tree_path_get_indices(path);
    return depth >= 2 ? SItem{indices[0], indices[1]} : SItem{indices[0], -1};
  }
  std::optional<SItem> SelectedItem() const {
    GtkTreeModel* model = nullptr;
    GtkTreeIter iter;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(outline), &model, &iter)) return std::nullopt;
    GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
    const SItem item = ItemOfPath(path);
    gtk_tree_path_free(path);
    return item;
  }

  // Rebuilds every row from the model, then restores the expansion and the selection. The
  // selection is kept as indices, since no iterator survives the clearing; after a deletion the
  // same indices can therefore name a different row.
  void FillOutline() {
    if (outline == nullptr) return;
    // Has to be set before the clearing, which already changes the selection; without it the
    // information page would be loaded again for each such step.
    filling = true;
    const std::optional<SItem> selected = SelectedItem();
    gtk_tree_store_clear(outlineStore);
    for (int l = 0; l < languages->LanguageCount(); ++l) {
      GtkTreeIter language;
      gtk_tree_store_append(outlineStore, &language, nullptr);
      // The first -1 is the value of the glossary column, marking a language row; the second ends
      // the argument list.
      gtk_tree_store_set(outlineStore, &language, kOutlineOn, languages->IsOn(SItem{l, -1}), kOutlineName,
                         languages->Name(SItem{l, -1}).c_str(), kOutlineLanguage, l, kOutlineGlossary, -1, -1);
      for (int g = 0; g < languages->GlossaryCount(l); ++g) {
        GtkTreeIter glossary;
        gtk_tree_store_append(outlineStore, &glossary, &language);
        gtk_tree_store_set(outlineStore, &glossary, kOutlineOn, languages->IsOn(SItem{l, g}), kOutlineName,
                           languages->Name(SItem{l, g}).c_str(), kOutlineLanguage, l, kOutlineGlossary, g, -1);
      }
    }
    // A second pass, because GTK can expand a row only once it has children.
    for (int l = 0; l < languages->LanguageCount(); ++l) {
      if (!languages->IsExpandable(l) || languages->IsCollapsed(l)) continue;
      GtkTreePath* path = gtk_tree_path_new_from_indices(l, -1);
      gtk_tree_view_expand_row(outline, path, FALSE);
      gtk_tree_path_free(path);
    }
    if (selected) {
      GtkTreePath* path = selected->IsGlossary() ? gtk_tree_path_new_from_indices(selected->language, selected->glossary, -1)
                                                 : gtk_tree_path_new_from_indices(selected->language, -1);
      GtkTreeIter iter;
      // The remembered row may be gone from the new tree. Then nothing is selected, and ShowInfo
      // asks for the page of no language.
      if (gtk_tree_model_get_iter(GTK_TREE_MODEL(outlineStore), &iter, path)) {
        gtk_tree_selection_select_path(gtk_tree_view_get_selection(outline), path);
      }
      gtk_tree_path_free(path);
    }
    // Cleared before the one call of ShowInfo that stands for all the selection changes held back
    // above.
    filling = false;
    ShowInfo();
  }

  // After a drop the moved row stays selected, at its new place.
  void SelectMoved(const SItem& moved, const SDropTarget& target) {
    const int from = moved.IsGlossary() ? moved.glossary : moved.language;
    // The target index counts the rows as they were before the move, and taking the row out shifts
    // those below it up by one. Row 1 dropped before row 3 ends at 2, while row 3 dropped before
    // row 1 ends at 1.
    const int to = target.index > from ? target.index - 1 : target.index;
    GtkTreePath* path = moved.IsGlossary() ? gtk_tree_path_new_from_indices(moved.language, to, -1)
                                           : gtk_tree_path_new_from_indices(to, -1);
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(outline), path);
    // Moves the keyboard cursor as well, so that arrow keys go on from the moved row and not from
    // its old place.
    gtk_tree_view_set_cursor(outline, path, nullptr, FALSE);
    gtk_tree_path_free(path);
  }

  void ShowInfo() {
    if (info == nullptr) return;
    const std::optional<SItem> item = SelectedItem();
    std::string page;
    if (item && item->IsGlossary()) {
      page = languages->GlossaryInfoPage(*item);
    } else {
      // Without a selection the model is asked with an empty language, so the view still gets a
      // page and does not keep that of a row no longer selected.
      page = languages->LanguageInfoPage(item ? std::optional<int>(item->language) : std::nullopt);
    }
    webkit_web_view_load_html(info, page.c_str(), nullptr);
  }

  // Asks the server for the installed glossaries, completes the records from the registry and
  // passes them to the model, then redraws. It runs when the languages pane is built, after a
  // confirmed deletion and after each registry announcement.
  void ReadInstalledGlossaries() {
    CServer* server = setup.server ? setup.server() : nullptr;
    // No server and no reply both leave the records empty as an optional, so the model can tell
    // "not known" from a list without glossaries.
    std::optional<std::string> reply = server != nullptr ? server->GetGlossaryList() : std::nullopt;
    std::optional<prefs::GlossaryRecords> records;
    if (reply) {
      records = prefs::ParseGlossaryListXML(*reply);
      if (setup.registry != nullptr) prefs::CompleteFromRegistry(*records, setup.registry->Read());
    }
    languages->SetInstalledGlossaries(std::move(records));
    FillOutline();
    Stored();
  }

  // Where a drag at (x, y) of the outline would land, as the model names it.
  SDropTarget ProposedTarget(int x, int y) const {
    // Translates GTK's row and position into a parent and an index among its children; index -1
    // means onto the parent itself. After glossary 1 of language 0 gives language 0 and index 2.
    // Below the last row the target is the end of the language list.
    GtkTreePath* path = nullptr;
    GtkTreeViewDropPosition position = GTK_TREE_VIEW_DROP_BEFORE;
    if (!gtk_tree_view_get_dest_row_at_pos(outline, x, y, &path, &position)) {
      return SDropTarget{SItem{}, languages->LanguageCount()};
    }
    const SItem item = ItemOfPath(path);
    const bool expanded = gtk_tree_view_row_expanded(outline, path);
    // The expansion is asked for before this, as it needs the path; the item is a plain copy and
    // outlives it.
    gtk_tree_path_free(path);
    const bool into = position == GTK_TREE_VIEW_DROP_INTO_OR_BEFORE || position == GTK_TREE_VIEW_DROP_INTO_OR_AFTER;
    if (item.IsGlossary()) {
      if (into) return SDropTarget{item, -1};
      return SDropTarget{SItem{item.language, -1}, item.glossary + (position == GTK_TREE_VIEW_DROP_AFTER ? 1 : 0)};
    }
    if (into) return SDropTarget{item, -1};
    if (position == GTK_TREE_VIEW_DROP_BEFORE) return SDropTarget{SItem{}, item.language};
    // Just below an expanded language comes its first glossary, so "after" it means index 0 within
    // it. For a collapsed language the next row is another language, and the target is one place
    // further at the top level.
    if (expanded && languages->GlossaryCount(item.language) > 0) return SDropTarget{item, 0};
    return SDropTarget{SItem{}, item.language + 1};
  }

  // Shows where a drop would land (the row before which it goes).
  void HighlightTarget(const std::optional<SDropTarget>& target) {
    // A negative index means onto a row, for which no insertion line is drawn; like an empty
    // target, it removes a line left from an earlier motion.
    if (!target || target->index < 0) {
      gtk_tree_view_set_drag_dest_row(outline, nullptr, GTK_TREE_VIEW_DROP_BEFORE);
      return;
    }
    const bool top = target->parent.IsRoot();
    const int count = top ? languages->LanguageCount() : languages->GlossaryCount(target->parent.language);
    if (count == 0) return;
    // An index at the end has no row to stand before, so the line goes after the last one: with 3
    // rows, index 3 is shown as "after row 2".
    const bool after = target->index >= count;
    const int index = after ? count - 1 : target->index;
    GtkTreePath* path = top ? gtk_tree_path_new_from_indices(index, -1)
                            : gtk_tree_path_new_from_indices(target->parent.language, index, -1);
    gtk_tree_view_set_drag_dest_row(outline, path, after ? GTK_TREE_VIEW_DROP_AFTER : GTK_TREE_VIEW_DROP_BEFORE);
    gtk_tree_path_free(path);
  }

  // Gives one entry per URI, in order, so the model sees how many items were dragged even if some
  // are not files. The list is empty when the selection holds no URIs.
  static std::vector<std::string> LocalFiles(GtkSelectionData* data) {
    std::vector<std::string> files;
    gchar** uris = gtk_selection_data_get_uris(data);
    for (gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
      gchar* file = g_filename_from_uri(*uri, nullptr, nullptr);
      // Only files of this machine can be installed: anything else makes
      // the drop fail as a whole.
      files.push_back(file != nullptr ? file : "");
      g_free(file);
    }
    g_strfreev(uris);
    return files;
  }

  // Puts the question for a glossary, or for all those of a language, and returns once the dialog
  // is shown; the deletion itself happens in the response handler. An item the model will not
  // delete gives a beep and no dialog.
  void AskToDelete(const SItem& item) {
    if (!languages->ShouldDelete(item)) {
      Beep();
      return;
    }
    CGlossaryRegistry* registry = setup.registry;
    // The callback gives the model a readable name for each URI, taken from the registry, and
    // falls back on the URI itself when there is no registry, no entry or no name in it.
    const prefs::CLanguagesModel::SDeleteQuestion question =
        languages->DeleteQuestion(item, [registry](const std::string& uri) {
          std::optional<platform::CPlistValue> entries = registry != nullptr ? registry->Read() : std::nullopt;
          const platform::CPlistValue* entry = entries ? entries->Find(uri) : nullptr;
          const platform::CPlistValue* name = entry != nullptr && entry->IsDict() ? entry->Find(kEntryName) : nullptr;
          return name != nullptr ? name->Text() : uri;
        });
    GtkWidget* top = gtk_widget_get_toplevel(languagesPane);
    // The message is passed through "%s", here and below, because it can contain glossary names,
    // and a percent sign in one would otherwise be read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr,
                                               static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.message.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", question.informative.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), question.yes.c_str(), kDeleteConfirmed);
    GtkWidget* no = gtk_dialog_add_button(GTK_DIALOG(dialog), question.no.c_str(), GTK_RESPONSE_CANCEL);
    // Return alone never deletes: it answers the focused "no".
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    gtk_widget_grab_focus(no);
    // The dialog owns this copy and frees it when destroyed, since the question is a local that is
    // gone by the time the user answers.
    auto* uris = new std::vector<std::string>(question.uris);
    g_object_set_data_full(G_OBJECT(dialog), "talvero-uris", uris,
                           +[](gpointer data) { delete static_cast<std::vector<std::string>*>(data); });
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* shown, gint response, gpointer data) {
                       auto& state = *static_cast<SState*>(data);
                       const auto* delete_ = static_cast<std::vector<std::string>*>(
                           g_object_get_data(G_OBJECT(shown), "talvero-uris"));
                       if (response == kDeleteConfirmed) {
                         // The server is asked for again here, as any time may have passed since
                         // the dialog was opened.
                         CServer* server = state.setup.server ? state.setup.server() : nullptr;
                         for (const std::string& uri : *delete_) {
                           // One failure is logged and the rest are still tried.
                           if (server == nullptr || !server->DeleteGlossary(uri)) AppLog("Cannot delete " + uri);
                         }
                         // Reads the list again even after failures, so the outline shows what the
                         // server still has and not what was meant to go.
                         state.ReadInstalledGlossaries();
                       }
                       // Must come last: it frees the list of URIs that the loop above walks
                       // through.
                       gtk_widget_destroy(GTK_WIDGET(shown));
                     }), this);
    gtk_window_present(GTK_WINDOW(dialog));
    // Called after the dialog has been presented, so whoever listens can count on it being up.
    if (setup.alertShown) setup.alertShown(question.message);
  }

  // Rebuilds the activations table from the model. The row being captured shows a prompt in place
  // of its shortcut, which is why the table is also refilled whenever a capture starts, ends or is
  // cancelled.
  void FillTable() {
    if (table == nullptr) return;
    gtk_list_store_clear(tableStore);
    const std::optional<size_t> capturing = activations->CaptureRow();
    for (size_t row = 0; row < activations->RowCount(); ++row) {
      const platform::CPlistValue* entry = activations->Row(row);
      const platform::CPlistValue* on = entry != nullptr ? entry->Find("on") : nullptr;
      const std::string shortcut = capturing == row ? "Press the new shortcut\u2026"
                                   : entry != nullptr ? prefs::DisplayStringForShortcut(*entry)
                                                      : std::string();
      // An entry has a shortcut to change when it carries "char" or "button". The row-activated
      // handler makes the same test, so the two must be changed together.
      const bool takesShortcut =
          entry != nullptr && (entry->Find("char") != nullptr || entry->Find("button") != nullptr);
      GtkTreeIter iter;
      gtk_list_store_append(tableStore, &iter);
      // The temporary strings live until the end of this call, and the store keeps copies of them.
      gtk_list_store_set(tableStore, &iter, kTableOn, on != nullptr && on->BooleanValue(), kTableTitle,
                         setup.strings->Text(activations->Name(row)).c_str(), kTableShortcut, shortcut.c_str(),
                         kTableOnSensitive, !activations->IsOnLocked(row), kTableShortcutSensitive,
                         takesShortcut && !activations->IsShortcutDisabled(row), -1);
    }
  }

  // The common end of key and button captures: the model takes the event first, so the refilled
  // table already shows its outcome.
  void Capture(const prefs::SCapturedEvent& event) {
    activations->ReceiveEvent(event);
    FillTable();
    Stored();
  }

  // Every window of the application: a click in any of them ends a capture.
  void WatchWindowsForCapture() {
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at != nullptr; at = at->next) {
      GObject* window = G_OBJECT(at->data);
      // This runs at every start of a capture, to reach windows opened since the last one. The
      // mark keeps a window from getting a second handler, which would deliver each click twice.
      if (g_object_get_data(window, "talvero-capture") != nullptr) continue;
      g_object_set_data(window, "talvero-capture", this);
      // A toplevel does not ask for button presses by itself, so without this mask the handler
      // might not be called.
      gtk_widget_add_events(GTK_WIDGET(window), GDK_BUTTON_PRESS_MASK);
      g_signal_connect(window, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* press, gpointer data) -> gboolean {
                         auto& state = *static_cast<SState*>(data);
                         // The handler stays connected between captures; outside one it lets the
                         // click go on to the window.
                         if (!state.activations->CaptureRow()) return FALSE;
                         // A double click's second press comes twice.
                         if (press->type != GDK_BUTTON_PRESS) return TRUE;
                         const std::optional<int> code = ButtonCodeOfXButton(press->button);
                         // A button that has no code ends the capture with a beep, and the refill
                         // takes the prompt away again.
                         if (!code) {
                           state.activations->CancelCapture();
                           state.Beep();
                           state.FillTable();
                           return TRUE;
                         }
                         prefs::SCapturedEvent event;
                         event.type = prefs::SCapturedEvent::EType::button;
                         event.flags = FlagsOfState(press->state);
                         event.button = *code;
                         state.Capture(event);
                         return TRUE;
                       }), this);
    }
    // Frees the list only; the windows in it belong to GTK.
    g_list_free(windows);
  }
};

// Sets up the two models and starts listening to the registry, but creates no widgets. The strings
// are used without a test for null, so the setup has to provide them, and they must live as long
// as the languages model.
CPreferencesPanes::CPreferencesPanes(SPreferencesPanesSetup setup) : m_state(std::make_unique<SState>()) {
  SState& s = *m_state;
  s.setup = std::move(setup);
  std::string glossaryInfo;
  // A missing page is logged and not fatal: the model is then made with the text as it stands.
  if (s.setup.resources != nullptr && !s.setup.resources->Text("GlossaryInfo", "html", glossaryInfo)) {
    AppLog("The bundle has no GlossaryInfo.html: glossary pages stay empty");
  }
  const CAppStrings* strings = s.setup.strings;
  s.languages = std::make_unique<prefs::CLanguagesModel>(prefs::SLanguagesSetup{
      s.setup.defaults,
      [strings](const std::string& key, const std::vector<std::string>& arguments) {
        return strings->Format(key, arguments);
      },
      prefs::MediumDateText, glossaryInfo});
  SState* state = &s;
  // The model may hold the beep callback with a raw pointer to the state, because the state owns
  // the model.
  s.activations = std::make_unique<prefs::CActivationsModel>(
      prefs::SActivationsSetup{s.setup.defaults, s.setup.servicesPath, s.setup.announce, [state]() { state->Beep(); }});
  if (s.setup.registry != nullptr) {
    std::weak_ptr<int> alive = s.alive;
    // The callback copies the pointer without following it, so it does no harm if the announcement
    // comes after the panes are gone.
    s.setup.registry->Observe([state, alive](const platform::CPlistValue&) {
      // After the change that announced it is done, on the main loop.
      auto* pending = new std::pair<SState*, std::weak_ptr<int>>(state, alive);
      g_idle_add(+[](gpointer data) -> gboolean {
                   // Takes the pair back from the C callback, so it is freed on return whether or
                   // not the state still exists.
                   std::unique_ptr<std::pair<SState*, std::weak_ptr<int>>> owned(
                       static_cast<std::pair<SState*, std::weak_ptr<int>>*>(data));
                   // The lifetime is tested first, as the state may be touched only if it still
                   // exists. With no outline yet there is nothing to do: LanguagesPane reads the
                   // list itself when it is built.
                   if (!owned->second.expired() && owned->first->outline != nullptr) owned->first->ReadInstalledGlossaries();
                   return G_SOURCE_REMOVE;
                 }, pending);
    });
  }
}

CPreferencesPanes::~CPreferencesPanes() {
  SState& s = *m_state;
  // The stores came with a reference that belongs to this class. The views hold their own, so a
  // view that still stands keeps its rows.
  if (s.outlineStore != nullptr) g_object_unref(s.outlineStore);
  if (s.tableStore != nullptr) g_object_unref(s.tableStore);
}

void CPreferencesPanes::ReadInstalledGlossaries() { m_state->ReadInstalledGlossaries(); }

// Builds the pane at the first call and returns the same widget afterwards. The new box has a
// floating reference, which the container it is put into takes over.
GtkWidget* CPreferencesPanes::LanguagesPane() {
  SState& s = *m_state;
  if (s.languagesPane != nullptr) return s.languagesPane;
  s.outlineStore = gtk_tree_store_new(kOutlineColumns, G_TYPE_BOOLEAN, G_TYPE_STRING, G_TYPE_INT, G_TYPE_INT);
  s.outline = GTK_TREE_VIEW(gtk_tree_view_new_with_model(GTK_TREE_MODEL(s.outlineStore)));
  gtk_tree_view_set_headers_visible(s.outline, FALSE);
  gtk_widget_set_name(GTK_WIDGET(s.outline), "languages-outline");
  GtkCellRenderer* toggle = gtk_cell_renderer_toggle_new();
  // The path arrives as text, such as "1:0" for the first glossary of the second language. The
  // renderer does not flip the box itself; the refill shows whatever state the model has after
  // SetOn.
  g_signal_connect(toggle, "toggled", G_CALLBACK(+[](GtkCellRendererToggle*, gchar* pathText, gpointer data) {
                     auto& state = *static_cast<SState*>(data);
                     GtkTreePath* path = gtk_tree_path_new_from_string(pathText);
                     const SItem item = state.ItemOfPath(path);
                     gtk_tree_path_free(path);
                     state.languages->SetOn(item, !state.languages->IsOn(item));
                     state.FillOutline();
                     state.Stored();
                   }), &s);
  GtkTreeViewColumn* on = gtk_tree_view_column_new_with_attributes("", toggle, "active", kOutlineOn, nullptr);
  gtk_tree_view_append_column(s.outline, on);
  s.nameColumn = gtk_tree_view_column_new_with_attributes("", gtk_cell_renderer_text_new(), "text", kOutlineName, nullptr);
  gtk_tree_view_append_column(s.outline, s.nameColumn);
  // The expander would otherwise sit in the first column, beside the check box.
  gtk_tree_view_set_expander_column(s.outline, s.nameColumn);

  g_signal_connect(gtk_tree_view_get_selection(s.outline), "changed", G_CALLBACK(+[](GtkTreeSelection*, gpointer data) {
                     auto& state = *static_cast<SState*>(data);
                     if (!state.filling) state.ShowInfo();
                   }), &s);
  g_signal_connect(s.outline, "test-expand-row", G_CALLBACK(+[](GtkTreeView*, GtkTreeIter*, GtkTreePath* path, gpointer data) -> gboolean {
                     auto& state = *static_cast<SState*>(data);
                     if (state.filling) return FALSE;
                     // GTK reads TRUE as "do not expand", the opposite of the model's answer.
                     // During a refill the question is skipped, since FillOutline has already
                     // asked the model which rows stay open.
                     return state.languages->ShouldExpand(state.ItemOfPath(path).language, state.dragging) ? FALSE : TRUE;
                   }), &s);
  g_signal_connect(s.outline, "row-collapsed", G_CALLBACK(+[](GtkTreeView*, GtkTreeIter*, GtkTreePath* path, gpointer data) {
                     auto& state = *static_cast<SState*>(data);
                     if (!state.filling) state.languages->DidCollapse(state.ItemOfPath(path).language);
                   }), &s);
  // Control-Delete deletes the selected glossary, or every glossary of the
  // selected language, once the user confirms.
  g_signal_connect(s.outline, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* key, gpointer data) -> gboolean {
                     auto& state = *static_cast<SState*>(data);
                     if ((key->state & GDK_CONTROL_MASK) == 0 || (key->keyval != GDK_KEY_Delete && key->keyval != GDK_KEY_KP_Delete)) {
                       // Other keys go on to the tree view, which needs them for moving and
                       // searching.
                       return FALSE;
                     }
                     const std::optional<SItem> item = state.SelectedItem();
                     if (item) {
                       state.AskToDelete(*item);
                     } else {
                       state.Beep();
                     }
                     return TRUE;
                   }), &s);

  // Drag and drop: rows within the outline, glossary files from anywhere.
  static GtkTargetEntry sourceTargets[] = {
      {const_cast<gchar*>(kLanguageDragType), GTK_TARGET_SAME_APP, kDragLanguage},
      {const_cast<gchar*>(kGlossaryDragType), GTK_TARGET_SAME_APP, kDragGlossary}};
  // The two row types are limited to this application, as the drop relies on dragItem, which only
  // a drag begun here sets. Files may come from anywhere and so carry no such limit.
  static GtkTargetEntry destinationTargets[] = {
      {const_cast<gchar*>(kLanguageDragType), GTK_TARGET_SAME_APP, kDragLanguage},
      {const_cast<gchar*>(kGlossaryDragType), GTK_TARGET_SAME_APP, kDragGlossary},
      {const_cast<gchar*>(kUriListType), 0, kDragFiles}};
  gtk_tree_view_enable_model_drag_source(s.outline, GDK_BUTTON1_MASK, sourceTargets, 2, GDK_ACTION_MOVE);
  gtk_tree_view_enable_model_drag_dest(s.outline, destinationTargets, 3,
                                       static_cast<GdkDragAction>(GDK_ACTION_MOVE | GDK_ACTION_COPY));
  // Connected after the tree view's own handler. The row is taken from the selection, which the
  // press that began the drag has already moved to it.
  g_signal_connect_after(s.outline, "drag-begin", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer data) {
                           auto& state = *static_cast<SState*>(data);
                           state.dragItem = state.SelectedItem();
                           if (state.setup.dragBegun) state.setup.dragBegun();
                         }), &s);
  g_signal_connect(s.outline, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer data) {
                     auto& state = *static_cast<SState*>(data);
                     state.dragItem.reset();
                     state.dragging = false;
                   }), &s);
  g_signal_connect(s.outline, "drag-data-get", G_CALLBACK(+[](GtkWidget* widget, GdkDragContext*, GtkSelectionData* data,
                                                              guint info, guint, gpointer self) {
                     auto& state = *static_cast<SState*>(self);
                     // Keeps the tree view from answering with its own form of the row.
                     g_signal_stop_emission_by_name(widget, "drag-data-get");
                     // No data is set when the type asked for does not fit the row: the glossary
                     // type needs a glossary, the language type a language.
                     if (!state.dragItem || (info == kDragGlossary) != state.dragItem->IsGlossary()) return;
                     // The dragged entry as a property list.
                     const platform::CPlistValue& languages = state.languages->Languages();
                     // The outline numbers its rows as the model's list does, so the indices of
                     // the row can be used on the list directly.
                     const platform::CPlistValue& language = languages.Items()[static_cast<size_t>(state.dragItem->language)];
                     const platform::CPlistValue* list = language.Find(kLanguageGlossaries);
                     const platform::CPlistValue& entry =
                         state.dragItem->IsGlossary() && list != nullptr
                             ? list->Items()[static_cast<size_t>(state.dragItem->glossary)]
                             : language;
                     const std::string text = platform::SerializePlist(entry);
                     // 8 is the size of a unit in bits, so the length counts bytes.
                     gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                                            reinterpret_cast<const guchar*>(text.data()), static_cast<gint>(text.size()));
                   }), &s);
  g_signal_connect(s.outline, "drag-data-delete", G_CALLBACK(+[](GtkWidget* widget, GdkDragContext*, gpointer) {
                     // The outline is rebuilt from the setting, never cut here.
                     g_signal_stop_emission_by_name(widget, "drag-data-delete");
                   }), nullptr);
  g_signal_connect(s.outline, "drag-motion", G_CALLBACK(+[](GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                                            guint time, gpointer data) -> gboolean {
                     auto& state = *static_cast<SState*>(data);
                     state.dragging = true;
                     const GdkAtom target = gtk_drag_dest_find_target(widget, context, nullptr);
                     if (target == gdk_atom_intern_static_string(kUriListType)) {
                       // Files are installed wherever they are dropped, so no insertion line is
                       // shown for them.
                       state.HighlightTarget(std::nullopt);
                       // The first motion of a drag asks for the file names and returns without a
                       // status. The names come later, in drag-data-received, which then gives the
                       // status in its place.
                       if (state.probed != context) {
                         state.probed = context;
                         state.probing = true;
                         state.filesDroppable = false;
                         gtk_drag_get_data(widget, context, target, time);
                         return TRUE;
                       }
                       // Later motions repeat the answer already found, so the names are not
                       // fetched again for each movement of the pointer.
                       gdk_drag_status(context, state.filesDroppable ? GDK_ACTION_COPY : static_cast<GdkDragAction>(0), time);
                       return TRUE;
                     }
                     SDropTarget proposed = state.ProposedTarget(x, y);
                     // A row type without a remembered row cannot be moved, so it is refused
                     // without asking the model.
                     state.dropOperation = target != GDK_NONE && state.dragItem
                                               ? state.languages->ValidateDrop(prefs::SDragged{state.dragItem, {}}, proposed)
                                               : EDropOperation::none;
                     // Stored as it stands after the check, the same value that is highlighted, so
                     // the row lands where the line was drawn.
                     state.dropTarget = proposed;
                     if (state.dropOperation == EDropOperation::none) {
                       state.HighlightTarget(std::nullopt);
                       gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
                     } else {
                       state.HighlightTarget(proposed);
                       gdk_drag_status(context, GDK_ACTION_MOVE, time);
                       if (state.setup.dropAccepted) state.setup.dropAccepted();
                     }
                     return TRUE;
                   }), &s);
  g_signal_connect(s.outline, "drag-leave", G_CALLBACK(+[](GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
                     auto& state = *static_cast<SState*>(data);
                     g_signal_stop_emission_by_name(widget, "drag-leave");
                     state.dragging = false;
                     // Only the line is taken away. GTK also sends drag-leave just before a drop,
                     // so the target and operation have to stay as they are for drag-drop to use.
                     state.HighlightTarget(std::nullopt);
                   }), &s);
  g_signal_connect(s.outline, "drag-drop", G_CALLBACK(+[](GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                                                          gpointer data) -> gboolean {
                     auto& state = *static_cast<SState*>(data);
                     const GdkAtom target = gtk_drag_dest_find_target(widget, context, nullptr);
                     if (target == GDK_NONE) return FALSE;
                     // Marks the coming data as the drop itself. If it were still taken for a
                     // probe, it would be judged a second time and nothing would be installed.
                     state.probing = false;
                     gtk_drag_get_data(widget, context, target, time);
                     return TRUE;
                   }), &s);
  // Receives the data of three requests: the probe of a file drag, which gets a status; the drop
  // of files, which installs them; and the drop of a row, which moves it. Both drops must end in
  // gtk_drag_finish, the probe must not, as its drag is still going on.
  g_signal_connect(s.outline, "drag-data-received", G_CALLBACK(+[](GtkWidget* widget, GdkDragContext* context, gint, gint,
                                                                   GtkSelectionData* data, guint info, guint time, gpointer self) {
                     auto& state = *static_cast<SState*>(self);
                     // The tree view's own handler would try to insert the received row into the
                     // store.
                     g_signal_stop_emission_by_name(widget, "drag-data-received");
                     if (info == kDragFiles) {
                       prefs::SDragged files;
                       files.files = SState::LocalFiles(data);
                       if (state.probing) {
                         state.probing = false;
                         SDropTarget proposed;
                         state.filesDroppable = state.languages->ValidateDrop(files, proposed) != EDropOperation::none;
                         gdk_drag_status(context, state.filesDroppable ? GDK_ACTION_COPY : static_cast<GdkDragAction>(0), time);
                         if (state.filesDroppable && state.setup.dropAccepted) state.setup.dropAccepted();
                         return;
                       }
                       // Forgets the context of the finished drag, so the next one is probed even
                       // if its context gets the same address.
                       state.probed = nullptr;
                       const bool done = state.languages->AcceptDrop(files, SDropTarget{}, state.setup.install);
                       gtk_drag_finish(context, done, FALSE, time);
                       return;
                     }
                     // A copy, because drag-end clears dragItem and the row is still needed after
                     // the drag is finished. The data received is not read: the row and the target
                     // are already known here.
                     const std::optional<SItem> moved = state.dragItem;
                     const bool done = moved && state.dropOperation == EDropOperation::move &&
                                       state.languages->AcceptDrop(prefs::SDragged{moved, {}}, state.dropTarget, nullptr);
                     // FALSE for deletion, also after a move: the model has already taken the row
                     // from its old place.
                     gtk_drag_finish(context, done, FALSE, time);
                     state.dragging = false;
                     if (done) {
                       // The refill restores the selection by the old index, so the moved row can
                       // be selected only after it.
                       state.FillOutline();
                       state.SelectMoved(*moved, state.dropTarget);
                       state.Stored();
                     }
                   }), &s);

  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_widget_set_size_request(scroller, 260, 320);
  gtk_container_add(GTK_CONTAINER(scroller), GTK_WIDGET(s.outline));

  // The information view: no scripts, no menu, links to the browser.
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, FALSE);
  s.info = WEBKIT_WEB_VIEW(webkit_web_view_new_with_settings(settings));
  g_object_unref(settings);
  gtk_widget_set_size_request(GTK_WIDGET(s.info), 280, 320);
  g_signal_connect(s.info, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                                          gpointer) -> gboolean { return TRUE; }), nullptr);
  g_signal_connect(s.info, "decide-policy", G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                                           WebKitPolicyDecisionType type, gpointer data) -> gboolean {
                     auto& state = *static_cast<SState*>(data);
                     // Decisions about responses are left to WebKit.
                     if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                         type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
                       return FALSE;
                     }
                     WebKitNavigationAction* action =
                         webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                     const bool link = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
                     // The pages that ShowInfo loads pass through here too, as navigations that
                     // are not link clicks, and have to be let through or the view would stay
                     // empty.
                     if (!link && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
                     const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                     // The view keeps its page: a clicked link is handed to setup.openLink
                     // instead, and a new window that no click asked for is dropped.
                     webkit_policy_decision_ignore(decision);
                     if (link && uri != nullptr && state.setup.openLink) state.setup.openLink(uri);
                     return TRUE;
                   }), &s);

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(row), 8);
  gtk_box_pack_start(GTK_BOX(row), scroller, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(row), GTK_WIDGET(s.info), TRUE, TRUE, 0);
  s.languagesPane = row;
  gtk_widget_show_all(row);
  // Comes last because it fills the outline and the information view, which must both exist by
  // now.
  s.ReadInstalledGlossaries();
  return row;
}

// Builds the pane at the first call and returns the same widget afterwards, as LanguagesPane does.
GtkWidget* CPreferencesPanes::ActivationsPane() {
  SState& s = *m_state;
  if (s.activationsPane != nullptr) return s.activationsPane;
  s.tableStore = gtk_list_store_new(kTableColumns, G_TYPE_BOOLEAN, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_BOOLEAN, G_TYPE_BOOLEAN);
  s.table = GTK_TREE_VIEW(gtk_tree_view_new_with_model(GTK_TREE_MODEL(s.tableStore)));
  gtk_widget_set_name(GTK_WIDGET(s.table), "activations-table");
  GtkCellRenderer* toggle = gtk_cell_renderer_toggle_new();
  g_signal_connect(toggle, "toggled", G_CALLBACK(+[](GtkCellRendererToggle*, gchar* pathText, gpointer data) {
                     auto& state = *static_cast<SState*>(data);
                     // The table is a flat list, so the path text is a single number, the row
                     // itself.
                     const size_t row = static_cast<size_t>(std::atoi(pathText));
                     if (state.activations->IsOnLocked(row)) return;
                     const platform::CPlistValue* entry = state.activations->Row(row);
                     const platform::CPlistValue* on = entry != nullptr ? entry->Find("on") : nullptr;
                     // An entry without "on" counts as off, as it does in FillTable, so the first
                     // click turns it on.
                     state.activations->SetValue("on", platform::CPlistValue::Boolean(!(on != nullptr && on->BooleanValue())), row);
                     state.FillTable();
                     state.Stored();
                   }), &s);
  // One column drives both properties, so a locked row looks disabled and its box cannot be
  // clicked.
  gtk_tree_view_append_column(s.table, gtk_tree_view_column_new_with_attributes("On", toggle, "active", kTableOn, "activatable",
                                                                                kTableOnSensitive, "sensitive",
                                                                                kTableOnSensitive, nullptr));
  gtk_tree_view_append_column(s.table, gtk_tree_view_column_new_with_attributes("Look up by", gtk_cell_renderer_text_new(), "text",
                                                                                kTableTitle, nullptr));
  s.shortcutColumn = gtk_tree_view_column_new_with_attributes("Shortcut", gtk_cell_renderer_text_new(), "text", kTableShortcut,
                                                              "sensitive", kTableShortcutSensitive, nullptr);
  gtk_tree_view_append_column(s.table, s.shortcutColumn);
  // A double click (or Return) on a row captures its next shortcut.
  g_signal_connect(s.table, "row-activated", G_CALLBACK(+[](GtkTreeView*, GtkTreePath* path, GtkTreeViewColumn*, gpointer data) {
                     auto& state = *static_cast<SState*>(data);
                     const size_t row = static_cast<size_t>(gtk_tree_path_get_indices(path)[0]);
                     const platform::CPlistValue* entry = state.activations->Row(row);
                     if (entry == nullptr || (entry->Find("char") == nullptr && entry->Find("button") == nullptr)) {
                       state.Beep();
                       return;
                     }
                     // Clicks are watched only if the capture has begun. The table is refilled in
                     // either case, and shows the prompt if there is a row to capture.
                     if (state.activations->BeginCapture(row)) state.WatchWindowsForCapture();
                     state.FillTable();
                   }), &s);
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(column), 8);
  gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(s.table), TRUE, TRUE, 0);
  GtkWidget* hint = gtk_label_new("Double-click a shortcut, then press the new one.");
  gtk_label_set_xalign(GTK_LABEL(hint), 0);
  gtk_box_pack_start(GTK_BOX(column), hint, FALSE, FALSE, 0);
  GtkWidget* restore = gtk_button_new_with_label("Restore the initial activations");
  g_signal_connect(restore, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                     auto& state = *static_cast<SState*>(data);
                     // The defaults are updated only when the restoring worked; the table is
                     // refilled and the change reported either way.
                     if (state.setup.resources != nullptr && state.activations->RestoreDefault(*state.setup.resources)) {
                       state.activations->UpdateDefault();
                     }
                     state.FillTable();
                     state.Stored();
                   }), &s);
  gtk_widget_set_halign(restore, GTK_ALIGN_START);
  gtk_box_pack_start(GTK_BOX(column), restore, FALSE, FALSE, 0);
  s.activationsPane = column;
  gtk_widget_show_all(column);
  // Read before the first fill, so the table starts with the services' settings taken into
  // account.
  s.activations->ReadServicesPreferences();
  s.FillTable();
  return column;
}

// Connects the window that shows the panes: its key presses feed a capture, hiding it cancels one,
// and its becoming active refreshes the table.
void CPreferencesPanes::Attach(GtkWidget* window) {
  SState& s = *m_state;
  s.window = window;
  g_signal_connect(window, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* key, gpointer data) -> gboolean {
                     auto& state = *static_cast<SState*>(data);
                     // A modifier alone does not end the capture; it counts through the state of
                     // the key that follows. Outside a capture the key goes on to the window.
                     if (!state.activations->CaptureRow() || key->is_modifier) return FALSE;
                     GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
                     guint plain = 0;
                     // Translates the key with no modifiers, since these are kept apart in the
                     // flags: on a US layout Shift and 1 give the character "1" with flags 2, not
                     // "!". If the translation fails, the key value of the event is used.
                     if (!gdk_keymap_translate_keyboard_state(keymap, key->hardware_keycode, static_cast<GdkModifierType>(0),
                                                              key->group, &plain, nullptr, nullptr, nullptr)) {
                       plain = key->keyval;
                     }
                     prefs::SCapturedEvent event;
                     event.type = prefs::SCapturedEvent::EType::key;
                     event.flags = FlagsOfState(key->state);
                     event.keycode = key->hardware_keycode;
                     event.character = prefs::CharForKeysym(plain, gdk_keyval_to_unicode(plain));
                     state.Capture(event);
                     // The key stops here, so a captured Return or Control-Delete does not also
                     // act on the window.
                     return TRUE;
                   }), &s);
  // A capture ends with the window: a later click elsewhere is the user's.
  g_signal_connect(window, "hide", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto& state = *static_cast<SState*>(data);
                     state.activations->CancelCapture();
                     state.FillTable();
                   }), &s);
  g_signal_connect(window, "notify::is-active", G_CALLBACK(+[](GObject* shown, GParamSpec*, gpointer data) {
                     auto& state = *static_cast<SState*>(data);
                     // The signal comes both on gaining and on losing the focus, and also before
                     // the table exists.
                     if (!gtk_window_is_active(GTK_WINDOW(shown)) || state.table == nullptr) return;
                     // Picks up services' settings changed while another window was in use. A
                     // capture under way keeps its prompt, as FillTable asks the model for the
                     // captured row.
                     state.activations->ReadServicesPreferences();
                     state.FillTable();
                   }), &s);
}

// Calls "done" once the rows of a pane have been painted: at once if the pane was never built,
// after the next frame if it is mapped, otherwise after the first frame that follows its mapping.
void CPreferencesPanes::WhenShown(bool outline, std::function<void()> done) {
  GtkWidget* table = outline ? GTK_WIDGET(m_state->outline) : GTK_WIDGET(m_state->table);
  if (table == nullptr) {
    done();
    return;
  }
  struct SWhenShown {
    std::function<void()> done;
    GtkWidget* table;
    gulong handler = 0;
  };
  auto* pending = new SWhenShown{std::move(done), table};
  // After the frame that painted the mapped table, its rows have their
  // places on the screen.
  auto afterPaint = +[](SWhenShown* shown) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(shown->table);
    // Without a frame clock no paint can be waited for, so the callback runs straight away.
    if (clock == nullptr) {
      std::function<void()> run = std::move(shown->done);
      delete shown;
      run();
      return;
    }
    shown->handler = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* source, gpointer data) {
                                        auto* after = static_cast<SWhenShown*>(data);
                                        g_signal_handler_disconnect(source, after->handler);
                                        // The callback is moved out and the record freed before it
                                        // runs, so "done" may itself call WhenShown or take the
                                        // pane apart.
                                        std::function<void()> run = std::move(after->done);
                                        delete after;
                                        run();
                                      }), shown);
    // An idle window paints nothing; asking for a redraw makes sure that the awaited frame comes.
    gtk_widget_queue_draw(shown->table);
  };
  if (gtk_widget_get_mapped(table)) {
    afterPaint(pending);
    return;
  }
  // A handler that captures nothing is needed for a C callback, so the function to go on with
  // travels on the widget.
  g_object_set_data(G_OBJECT(table), "talvero-after-paint", reinterpret_cast<gpointer>(afterPaint));
  pending->handler = g_signal_connect(table, "map", G_CALLBACK(+[](GtkWidget* mapped, gpointer data) {
                                        auto* shown = static_cast<SWhenShown*>(data);
                                        // Disconnected before going on, because the next step
                                        // stores the id of its own handler in the same field.
                                        g_signal_handler_disconnect(mapped, shown->handler);
                                        auto next = reinterpret_cast<void (*)(SWhenShown*)>(
                                            g_object_get_data(G_OBJECT(mapped), "talvero-after-paint"));
                                        next(shown);
                                      }), pending);
}

// Lists the rows as text with their places on the screen: name, a tab, then the four numbers of
// ScreenRectangle. Glossaries are indented by two spaces, and those of collapsed languages are
// listed too.
std::vector<std::string> CPreferencesPanes::OutlineRows() const {
  const SState& s = *m_state;
  std::vector<std::string> rows;
  if (s.outline == nullptr) return rows;
  for (int l = 0; l < s.languages->LanguageCount(); ++l) {
    // Starts at -1, the language row itself, so a language without glossaries still gives its one
    // line.
    for (int g = -1; g < s.languages->GlossaryCount(l); ++g) {
      GtkTreePath* path = g < 0 ? gtk_tree_path_new_from_indices(l, -1) : gtk_tree_path_new_from_indices(l, g, -1);
      rows.push_back((g < 0 ? "" : "  ") + s.languages->Name(SItem{l, g}) + "\t" + ScreenRectangle(s.outline, path, s.nameColumn));
      gtk_tree_path_free(path);
    }
  }
  return rows;
}

std::vector<std::string> CPreferencesPanes::ActivationRows() const {
  const SState& s = *m_state;
  std::vector<std::string> rows;
  if (s.table == nullptr) return rows;
  for (size_t row = 0; row < s.activations->RowCount(); ++row) {
    GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<int>(row), -1);
    const platform::CPlistValue* entry = s.activations->Row(row);
    // The name is the model's own, not the translated title that the table shows, and the shortcut
    // is given even while the table shows the capture prompt in its place.
    rows.push_back(s.activations->Name(row) + "\t" + (entry != nullptr ? prefs::DisplayStringForShortcut(*entry) : "") +
                   "\t" + ScreenRectangle(s.table, path, s.shortcutColumn));
    gtk_tree_path_free(path);
  }
  return rows;
}

}  // namespace talvero
