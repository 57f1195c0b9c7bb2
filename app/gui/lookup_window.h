#pragma once
// The lookup window on GTK 3: a toolbar (back and forward, text size, the
// language menu, the link button and the search field, which is part of
// the toolbar itself and cannot be removed), the results view below it,
// the preferences panel and the installation panel.

#include "app/core/translator.h"
#include "app/gui/app_startup.h"
#include "app/gui/browser.h"
#include "app/gui/install_queue.h"
#include "app/gui/preferences_panes.h"
#include "platform/defaults/defaults.h"
#include "platform/webview/webkit_web_view.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWidget GtkWidget;

namespace talvero {

// An item of the window's menu.
struct SWindowCommand {
  std::string label;
  bool enabled = true;
  std::function<void()> run;
};

struct SLookupWindowSetup {
  GtkApplication* application = nullptr;
  CTranslator* translator = nullptr;
  CBrowser* browser = nullptr;
  platform::CWebKitView* view = nullptr;
  platform::IDefaults* defaults = nullptr;
  const CAppStrings* strings = nullptr;
  CInstallQueue* queue = nullptr;
  std::vector<SWindowCommand> commands;
  // Opens the help at a section ("Languages", "Settings").
  std::function<void(const std::string& section)> help;
  // The languages and activations panes of the preferences window.
  CPreferencesPanes* panes = nullptr;
};

class CLookupWindow final : public IInstallPanel {
public:
  explicit CLookupWindow(SLookupWindowSetup setup);
  ~CLookupWindow() override;
  CLookupWindow(const CLookupWindow&) = delete;
  CLookupWindow& operator=(const CLookupWindow&) = delete;

  void Present();
  // Shows the translator's field text in the search field and brings the
  // controls up to date (after every lookup or history step).
  void Refresh();
  std::string FieldText() const;
  // The window (or the preferences window) as drawn, as PNG bytes; empty
  // when it cannot be drawn.
  std::vector<uint8_t> Screenshot(bool preferences = false) const;
  // Runs done once the window has painted its next frame.
  void AfterNextFrame(std::function<void()> done);
  void ShowPreferences();
  // The link button as a page's status: its title, the address it opens
  // (its tool tip), and shown.
  void ShowStatus(const std::string& title, const std::string& address);
  struct SLinkButton {
    std::string title, address;
    bool shown = false;
  };
  SLinkButton LinkButton() const;
  // The colour chooser for the window's background, kept in
  // "BackgroundColor" when the window closes.
  void ChooseBackground();

  // The installation panel.
  void Show(const SInstallInfo& info) override;
  void Update(const SInstallInfo& info) override;
  void Hide() override;

  struct SWidgets;

private:
  void Build();
  void FillLanguageMenu();
  void FillRecentMenu();
  void StoreOnClose();
  void SetBackground(const SBackgroundColor& color);

  SLookupWindowSetup m_setup;
  std::unique_ptr<SWidgets> m_widgets;
  std::optional<SBackgroundColor> m_background;
};

}  // namespace talvero
