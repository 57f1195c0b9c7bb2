#pragma once

// The settings the tool window shows in place of its buttons: a "General"
// tab (text and image scan direction, the hand used for vertical scanning,
// the trailing space) and an "Online Translation" tab (the translation web
// pages, with Add, Remove and Modify). OK writes the general settings, Cancel
// leaves them; both hand back to the tool window. Web-page changes go into
// the configuration as soon as they are made.
//
// The controls lie in the tool window's settings pane. The original told
// the tabs' controls apart by signature; here each has an identifier of its
// own: general controls 2000 + n, web-page controls 3000 + n.

#include "platform/ui/ui.h"
#include "scanner/windows/edit_web_page_dlg.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Lumenta {

class CConfigData;

constexpr int32_t kSettingsTabControl = 1000, kGeneralTabPane = 1100, kWebTabPane = 1101;
constexpr int32_t kTextDirectionLabel = 2101, kTextDirectionPopUp = 2102, kImageDirectionLabel = 2121,
                  kImageDirectionPopUp = 2122, kAddSpaceCheck = 2105, kHandLabel = 2106, kHandSelector = 2107,
                  kLeftToRightPicture = 2103, kVerticalPicture = 2104, kRightHandPicture = 2109,
                  kLeftHandPicture = 2108;
constexpr int32_t kWebPageList = 3101, kWebPageAdd = 3105, kWebPageRemove = 3106, kWebPageModify = 3107;
constexpr int32_t kSettingsOKButton = 5000, kSettingsCancelButton = 5001;

// The settings pane's controls, for the tool window's layout.
std::vector<platform::ui::SControlLayout> SettingsLayout(int32_t pane);

class CDataSetting {
public:
  using Callback = std::function<void(int32_t code)>;
  CDataSetting(platform::ui::IUi& ui, platform::ui::IWindow& window, CConfigData& config, std::string resourcesFolder);
  void SetCallbackFunc(Callback callback) { m_callback = std::move(callback); }
  // Tab 1, with the general controls loaded from the configuration.
  void ResetLastPaneSelected();
  void SaveConfigData();
  // The tool window hands over the events of the settings' controls;
  // answers kNotHandled always.
  int32_t HandleEvent(const platform::ui::SEvent& event);
  int32_t CurrentTab() const { return m_currentTab; }
  int32_t SelectedRow() const { return m_selectedRow; }
  CEditWebPageDlg& Editor() { return m_editor; }

private:
  void InitControls();
  void LoadGeneralValues();
  void AddTransWebPages();
  void SetLVBtnState();
  void SetRLHandImageState();
  void ShowTab(int32_t tab);
  void OpenTransWebDlg(int32_t button);
  bool SetImageByID(int32_t id, const std::string& file);

  platform::ui::IUi& m_ui;
  platform::ui::IWindow& m_window;
  CConfigData& m_config;
  std::string m_resources;
  Callback m_callback;
  int32_t m_selectedRow = -1;
  int32_t m_currentTab = 1;
  std::vector<std::pair<std::string, std::string>> m_rows;
  CEditWebPageDlg m_editor;
};

}  // namespace Lumenta
