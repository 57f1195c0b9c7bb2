#pragma once
// The languages and activations panes of the preferences window on GTK 3,
// over their models (app/prefs): the outline of languages and glossaries
// with its check boxes, drag and drop (rows of this application, and
// glossary files from others), Control-Delete and the information view;
// the activations table with its on switches and the capture of a new
// shortcut.

#include "app/core/engine_bridge.h"
#include "app/core/glossary_registry.h"
#include "app/gui/app_strings.h"
#include "platform/defaults/defaults.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace talvero {

// The drag types of the outline's rows, known to this application only.
inline constexpr char kLanguageDragType[] = "org.talvero.Talvero.language";
inline constexpr char kGlossaryDragType[] = "org.talvero.Talvero.glossary";

struct SPreferencesPanesSetup {
  platform::IDefaults* defaults = nullptr;
  const CAppStrings* strings = nullptr;
  const IResources* resources = nullptr;
  CGlossaryRegistry* registry = nullptr;
  // The running engine, or null.
  std::function<CServer*()> server;
  // Glossary files dropped on the outline (installed in the background).
  std::function<void(const std::vector<std::string>& paths)> install;
  // A link clicked in the information view.
  std::function<void(const std::string& address)> openLink;
  // The preferences-changed signal's payload.
  std::function<void(const std::string& payload)> announce;
  // The Services status file.
  std::string servicesPath;
  // After each question shown, each store of the setting.
  std::function<void(const std::string& message)> alertShown;
  std::function<void()> stored;
  // Each time a row starts being dragged, and each time a drag over the
  // outline is told it can drop.
  std::function<void()> dragBegun;
  std::function<void()> dropAccepted;
};

class CPreferencesPanes {
public:
  explicit CPreferencesPanes(SPreferencesPanesSetup setup);
  ~CPreferencesPanes();
  CPreferencesPanes(const CPreferencesPanes&) = delete;
  CPreferencesPanes& operator=(const CPreferencesPanes&) = delete;

  // The panes, made on first use and owned by the window they are put in.
  GtkWidget* LanguagesPane();
  GtkWidget* ActivationsPane();
  // The preferences window: the capture's key and button handlers, and the
  // Services status read whenever it becomes active.
  void Attach(GtkWidget* window);

  // Reads the engine's list again and rebuilds the outline.
  void ReadInstalledGlossaries();

  // For the window's tests: each outline row's text and its rectangle on
  // the screen ("name\tx\ty\twidth\theight"), and each activation row's
  // shortcut text with the rectangle of its shortcut cell.
  std::vector<std::string> OutlineRows() const;
  std::vector<std::string> ActivationRows() const;
  // Runs done once the pane's table is on the screen and painted (at once
  // when the pane was never made).
  void WhenShown(bool outline, std::function<void()> done);

  struct SState;

private:
  std::unique_ptr<SState> m_state;
};

}  // namespace talvero
