/*
 * Fills and runs the settings controls inside a window that belongs to the caller. The constructor
 * loads the controls from the configuration; afterwards HandleEvent receives their events and
 * updates what is enabled, edits the web pages or ends the settings through the callback. General
 * values stay in the controls until SaveConfigData reads them back, while a web-page change goes
 * to the configuration at once and the list is then rebuilt from it. m_rows and m_selectedRow
 * mirror the list, so AddTransWebPages is followed by SetLVBtnState to bring the buttons into
 * line.
 */
#include "scanner/windows/data_setting.h"

#include "scanner/core/config_data.h"
#include "scanner/core/ui_lang.h"
#include "scanner/windows/window_pictures.h"

#include <cstdio>

namespace Lumenta {

using platform::ui::EEvent;
using platform::ui::EKind;

namespace {

// Menu commands of the settings' pop-ups (the application ignores them).
constexpr uint32_t kSettingsCommandFirst = 10003000;

// For these codes the user may choose the text direction. For others the direction is held at
// horizontal, and in text mode the added space can be chosen instead.
bool AsianRecognition(uint16_t language) {
  return language == 100 || language == 101 || language == 120 || language == 130;
}

// Command numbers run on from first, so the callers start ten apart: three items from 10003000 end
// at 10003002, clear of the next menu at 10003010.
std::vector<platform::ui::SMenuItem> Items(std::initializer_list<int32_t> strings, uint32_t first) {
  std::vector<platform::ui::SMenuItem> items;
  for (int32_t id : strings) items.push_back({UIString(id), first++});
  return items;
}

}  // namespace

// Both tab panes cover the same rectangle, and ShowTab decides which one is visible. A new
// web-page control needs a number from 3000 to 3999, because HandleEvent refreshes the row buttons
// by that range.
std::vector<platform::ui::SControlLayout> SettingsLayout(int32_t pane) {
  return {
      {kSettingsTabControl, EKind::Tabs, {5, 53, 332, 24}, pane, "1|2"},
      {kGeneralTabPane, EKind::Pane, {5, 80, 332, 150}, pane},
      {kTextDirectionLabel, EKind::StaticText, {10, 85, 140, 22}, kGeneralTabPane},
      {kTextDirectionPopUp, EKind::PopUpButton, {150, 85, 120, 22}, kGeneralTabPane},
      {kImageDirectionLabel, EKind::StaticText, {10, 112, 140, 22}, kGeneralTabPane},
      {kImageDirectionPopUp, EKind::PopUpButton, {150, 112, 120, 22}, kGeneralTabPane},
      {kAddSpaceCheck, EKind::CheckBox, {10, 139, 260, 22}, kGeneralTabPane},
      {kHandLabel, EKind::StaticText, {10, 166, 140, 22}, kGeneralTabPane},
      {kHandSelector, EKind::PopUpButton, {150, 166, 120, 22}, kGeneralTabPane},
      {kLeftToRightPicture, EKind::Picture, {280, 85, 24, 24}, kGeneralTabPane},
      {kVerticalPicture, EKind::Picture, {306, 85, 24, 24}, kGeneralTabPane},
      {kRightHandPicture, EKind::Picture, {280, 166, 24, 24}, kGeneralTabPane},
      {kLeftHandPicture, EKind::Picture, {306, 166, 24, 24}, kGeneralTabPane},
      {kWebTabPane, EKind::Pane, {5, 80, 332, 150}, pane},
      {kWebPageList, EKind::List, {10, 85, 322, 105}, kWebTabPane},
      {kWebPageAdd, EKind::Button, {10, 196, 80, 26}, kWebTabPane},
      {kWebPageRemove, EKind::Button, {95, 196, 80, 26}, kWebTabPane},
      {kWebPageModify, EKind::Button, {180, 196, 80, 26}, kWebTabPane},
      {kSettingsOKButton, EKind::Button, {180, 236, 75, 26}, pane},
      {kSettingsCancelButton, EKind::Button, {260, 236, 75, 26}, pane},
  };
}

// The window must already hold the controls of SettingsLayout, since InitControls addresses them
// at once. The interface, window and configuration are kept as references and have to outlive this
// object.
CDataSetting::CDataSetting(platform::ui::IUi& ui, platform::ui::IWindow& window, CConfigData& config,
                           std::string resourcesFolder)
    : m_ui(ui), m_window(window), m_config(config), m_resources(std::move(resourcesFolder)), m_editor(ui) {
  InitControls();
}

bool CDataSetting::SetImageByID(int32_t id, const std::string& file) {
  auto picture = LoadPicture(m_resources, file);
  if (!picture) return false;
  m_window.SetImage(id, std::move(picture));
  return true;
}

// Order matters here: LoadGeneralValues sets the pop-ups that SetRLHandImageState reads, and
// AddTransWebPages fills the rows that SetLVBtnState checks the selection against. A picture that
// fails to load is reported on stderr and the setup goes on.
void CDataSetting::InitControls() {
  m_window.SetText(kSettingsTabControl, UIString(54) + "|" + UIString(68));
  ShowTab(1);
  m_window.SetText(kTextDirectionLabel, UIString(78));
  m_window.SetMenu(kTextDirectionPopUp, Items({16, 17, 18}, kSettingsCommandFirst));
  m_window.SetText(kImageDirectionLabel, UIString(79));
  m_window.SetMenu(kImageDirectionPopUp, Items({17, 18}, kSettingsCommandFirst + 10));
  m_window.SetText(kAddSpaceCheck, UIString(77));
  m_window.SetText(kHandLabel, UIString(21));
  m_window.SetMenu(kHandSelector, Items({22, 23}, kSettingsCommandFirst + 20));
  const std::pair<int32_t, const char*> pictures[] = {{kLeftToRightPicture, "GBLeft2Right.png"},
                                                      {kVerticalPicture, "GBVertical.png"},
                                                      {kRightHandPicture, "Right Hand.png"},
                                                      {kLeftHandPicture, "Left Hand.png"}};
  for (const auto& [id, file] : pictures) {
    if (!SetImageByID(id, file)) std::fprintf(stderr, "lumenta: the settings cannot show the picture %s\n", file);
  }
  LoadGeneralValues();
  m_window.SetText(kWebPageAdd, UIString(47));
  m_window.SetText(kWebPageRemove, UIString(48));
  m_window.SetText(kWebPageModify, UIString(49));
  AddTransWebPages();
  m_window.SetText(kSettingsOKButton, UIString(7));
  m_window.SetText(kSettingsCancelButton, UIString(8));
  SetRLHandImageState();
  SetLVBtnState();
}

void CDataSetting::LoadGeneralValues() {
  const uint16_t language = m_config.recogLang.load();
  const uint16_t detect = m_config.directionDetect.load();
  // Pop-up values count from 1: horizontal is 2, vertical is 3, and any other stored value shows
  // as item 1.
  m_window.SetValue(kTextDirectionPopUp, detect == kDirectionHorizontal ? 2 : detect == kDirectionVertical ? 3 : 1);
  if (!AsianRecognition(language)) {
    // Only the display is forced to horizontal. The stored direction stays, and SaveConfigData
    // skips it for these languages, so it returns when a language with a choice is selected.
    m_window.SetValue(kTextDirectionPopUp, 2);
    m_window.SetEnabled(kTextDirectionPopUp, false);
  } else {
    m_window.SetEnabled(kTextDirectionPopUp, true);
  }
  const uint16_t image = m_config.directionDetectImage.load();
  if (image == kDirectionVertical) {
    m_window.SetValue(kImageDirectionPopUp, 2);
  } else {
    m_window.SetValue(kImageDirectionPopUp, 1);
    // The image pop-up has just two items, so a stored value that is neither direction is replaced
    // in the configuration by the one shown.
    if (image != kDirectionHorizontal) m_config.directionDetectImage = kDirectionHorizontal;
  }
  if (m_config.scanMode.load() == kScanModeText) {
    m_window.SetValue(kAddSpaceCheck, m_config.addSpace.load() != 0 ? 1 : 0);
    m_window.SetEnabled(kAddSpaceCheck, !AsianRecognition(language));
  } else {
    m_window.SetValue(kAddSpaceCheck, 0);
    m_window.SetEnabled(kAddSpaceCheck, false);
  }
  m_window.SetValue(kHandSelector, m_config.scanDirection.load() == kLeftHand ? 1 : 2);
}

// A tab number outside 1 and 2 falls back to 1. m_currentTab records what is shown, and
// HandleEvent compares against it to skip a switch to the tab already open.
void CDataSetting::ShowTab(int32_t tab) {
  if (tab < 1 || tab > 2) tab = 1;
  m_window.SetVisible(kGeneralTabPane, tab == 1);
  m_window.SetVisible(kWebTabPane, tab == 2);
  m_window.SetValue(kSettingsTabControl, tab);
  m_currentTab = tab;
}

// Reloading the general values also drops choices that were made but not saved. The hand selector
// comes last because its state depends on the reloaded pop-ups.
void CDataSetting::ResetLastPaneSelected() {
  ShowTab(1);
  LoadGeneralValues();
  SetRLHandImageState();
}

// Text item 2 and image item 1 both mean horizontal, as the two menus differ in length. The hand
// can be chosen unless both directions are horizontal.
void CDataSetting::SetRLHandImageState() {
  const bool horizontal = m_window.Value(kTextDirectionPopUp) == 2 && m_window.Value(kImageDirectionPopUp) == 1;
  m_window.SetEnabled(kHandSelector, !horizontal);
}

// Takes a fresh copy of the pages, so list row n stands for m_rows[n - 1]. The selection is
// cleared because an old row number may now point at another page.
void CDataSetting::AddTransWebPages() {
  m_rows = m_config.GetWebPages();
  std::vector<std::vector<std::string>> rows;
  for (size_t i = 0; i < m_rows.size(); ++i) {
    char number[24];
    std::snprintf(number, sizeof number, "  %zu ", i + 1);
    rows.push_back({number, m_rows[i].first, m_rows[i].second});
  }
  m_window.SetRows(kWebPageList, std::move(rows));
  m_window.SetValue(kWebPageList, 0);
  m_selectedRow = -1;
}

// Turns the list's value, counted from 1, into an index counted from 0. With three pages, row 3
// gives 2, while 0 or 4 gives -1 and disables Remove and Modify.
void CDataSetting::SetLVBtnState() {
  const int32_t row = m_window.Value(kWebPageList);
  m_selectedRow = row >= 1 && row <= static_cast<int32_t>(m_rows.size()) ? row - 1 : -1;
  m_window.SetEnabled(kWebPageRemove, m_selectedRow >= 0);
  m_window.SetEnabled(kWebPageModify, m_selectedRow >= 0);
}

int32_t CDataSetting::HandleEvent(const platform::ui::SEvent& event) {
  if (event.kind == EEvent::ValueChanged && event.control == kSettingsTabControl) {
    if (m_window.Value(kSettingsTabControl) != m_currentTab) ShowTab(m_window.Value(kSettingsTabControl));
    return platform::ui::kNotHandled;
  }
  const int32_t id = event.control;
  if (event.kind == EEvent::ValueChanged && (id == kTextDirectionPopUp || id == kImageDirectionPopUp)) {
    SetRLHandImageState();
  } else if (event.kind == EEvent::ValueChanged && id == kWebPageList) {
    SetLVBtnState();
  } else if (event.kind == EEvent::ControlHit) {
    if (id == kWebPageRemove && m_selectedRow >= 0) {
      // The whole list is replaced in the configuration, then read back into m_rows. SetLVBtnState
      // below disables Remove and Modify, since the rebuilt list has no selection.
      std::vector<std::pair<std::string, std::string>> kept = m_rows;
      kept.erase(kept.begin() + m_selectedRow);
      m_config.SetWebPages(std::move(kept));
      AddTransWebPages();
    } else if (id == kWebPageAdd || id == kWebPageModify) {
      OpenTransWebDlg(id);
    } else if (id == kSettingsOKButton || id == kSettingsCancelButton) {
      // Saving comes before the callback, so the receiver of code 100 finds the new values in the
      // configuration; 101 means nothing was saved here.
      if (id == kSettingsOKButton) SaveConfigData();
      if (m_callback) m_callback(id == kSettingsOKButton ? 100 : 101);
      return platform::ui::kNotHandled;
    }
    if (id >= 3000 && id < 4000) SetLVBtnState();
  }
  return platform::ui::kNotHandled;
}

void CDataSetting::OpenTransWebDlg(int32_t button) {
  const bool modify = button == kWebPageModify;
  if (modify && m_selectedRow < 0) return;
  const auto [h, v] = m_window.Position();
  const std::string name = modify ? m_rows[static_cast<size_t>(m_selectedRow)].first : std::string();
  const std::string address = modify ? m_rows[static_cast<size_t>(m_selectedRow)].second : std::string();
  // The row is copied for the callback, which runs after this method has returned and must change
  // the page the dialog was opened for.
  const int32_t row = m_selectedRow;
  m_window.Hide();
  // The settings window is hidden while the editor is open and shown again first thing in the
  // callback, on OK and Cancel alike. The callback captures this and works on a copy of m_rows, so
  // leaving early changes nothing.
  const bool shown = m_editor.DoModal(name, address, h, v, [this, modify, row](int32_t result) {
    m_window.Show();
    if (result != 1) return;
    std::vector<std::pair<std::string, std::string>> pages = m_rows;
    const std::string& newName = m_editor.Name();
    for (size_t i = 0; i < pages.size(); ++i) {
      // One page a name: a second page of the same name would replace the
      // first in the stored dictionary.
      if (pages[i].first == newName && !(modify && static_cast<int32_t>(i) == row)) {
        m_ui.Alert({"A web page named \"" + newName + "\" exists already.", "Choose another name.", {UIString(7)}},
                   nullptr);
        return;
      }
    }
    if (modify) {
      pages[static_cast<size_t>(row)] = {newName, m_editor.Address()};
    } else {
      pages.emplace_back(newName, m_editor.Address());
    }
    m_config.SetWebPages(std::move(pages));
    AddTransWebPages();
    SetLVBtnState();
  });
  // When the editor cannot be made the callback does not run, so the window has to be brought back
  // here.
  if (!shown) m_window.Show();
}

void CDataSetting::SaveConfigData() {
  m_config.supportHK = 0;
  m_config.addSpace = static_cast<uint16_t>(m_window.Value(kAddSpaceCheck) != 0 ? 1 : 0);
  m_config.scanDirection = m_window.Value(kHandSelector) == 1 ? kLeftHand : kRightHand;
  // Mirrors LoadGeneralValues: the forced horizontal item of other languages is not a user's
  // choice and must not overwrite the stored direction.
  if (AsianRecognition(m_config.recogLang.load())) {
    const int32_t item = m_window.Value(kTextDirectionPopUp);
    m_config.directionDetect = item == 2 ? kDirectionHorizontal : item == 3 ? kDirectionVertical : kDirectionAuto;
  }
  m_config.directionDetectImage = m_window.Value(kImageDirectionPopUp) == 2 ? kDirectionVertical : kDirectionHorizontal;
  m_config.WriteFileWithXML();
}

}  // namespace Lumenta
