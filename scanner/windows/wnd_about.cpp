/*
 * Builds the About window from a fixed layout, fills in its texts and pictures, and takes it down
 * again when it is closed. The CWndAbout object outlives its window: Create makes, fills and shows
 * one, and the Close event destroys it and clears m_shown, so the next DoAbout starts from
 * nothing. The texts are fetched anew in Create, so a changed interface language shows at the next
 * opening.
 */
#include "scanner/windows/wnd_about.h"

#include "scanner/core/ui_lang.h"
#include "scanner/windows/window_pictures.h"

#include <cstdio>

namespace Lumenta {

using platform::ui::EEvent;
using platform::ui::EKind;

const platform::ui::SWindowLayout& AboutLayout() {
  static const platform::ui::SWindowLayout layout{kAboutWindowName,
                                                  320,
                                                  150,
                                                  {
                                                      {kAboutLogo, EKind::Picture, {16, 16, 64, 64}},
                                                      {kAboutProductText, EKind::StaticText, {96, 16, 210, 20}},
                                                      {kAboutVersionText, EKind::StaticText, {96, 38, 210, 20}},
                                                      {kAboutMakerText, EKind::StaticText, {96, 60, 210, 20}},
                                                      {kAboutAddressText, EKind::StaticText, {96, 82, 210, 20}},
                                                      {kAboutNoticeText, EKind::StaticText, {16, 108, 290, 30}},
                                                  }};
  return layout;
}

CWndAbout::CWndAbout(platform::ui::IUi& ui, std::string resourcesFolder)
    : CWindowBase(ui), m_resources(std::move(resourcesFolder)) {}

bool CWndAbout::Create() {
  if (m_window) return true;
  if (!MakeWindow(AboutLayout(), {EEvent::Close, EEvent::ControlHit}, false)) return false;
  // The icon is optional: without its file the window still opens, whereas a missing logo further
  // down makes Create fail.
  if (auto icon = LoadPicture(m_resources, "ProgramIcon.png")) m_window->SetIcon(icon);
  m_window->SetTitle(UILang().GetUIString(1).value_or(""));
  const struct {
    int32_t control;
    int32_t string;
  } texts[] = {{kAboutProductText, 63}, {kAboutMakerText, 62}, {kAboutAddressText, 65}, {kAboutNoticeText, 64}};
  for (const auto& text : texts) {
    if (!m_window->HasControl(text.control)) {
      std::fprintf(stderr, "lumenta: the About window lacks the control %d\n", text.control);
      // Taking the half-filled window down resets m_window, so a later Create tries again instead
      // of returning true at its first line.
      Destroy();
      return false;
    }
    m_window->SetText(text.control, UILang().GetUIString(text.string).value_or(""));
  }
  if (SetVersionString(m_window) != kNoErr || !SetImageByID(kAboutLogo, kMakerLogoFile)) {
    std::fprintf(stderr, "lumenta: the About window cannot show its version or the logo %s\n", kMakerLogoFile);
    Destroy();
    return false;
  }
  m_window->Show();
  // Set only after every step has worked, so IsShown stays false after a failed Create.
  m_shown = 1;
  return true;
}

int32_t CWndAbout::HandleEvent(EventHandlerCallRef call, EventRef event) {
  if (event->kind == EEvent::Close) {
    m_shown = 0;
    Destroy();
    return platform::ui::kHandled;
  }
  return CallNextEventHandler(call, event);
}

int32_t CWndAbout::SetVersionString(platform::ui::IWindow* window) {
  // Null is an expected argument here: GetWindowRef gives null while the About window is closed.
  if (!window) return kParamErr;
  if (!window->HasControl(kAboutVersionText)) return kControlNotFoundErr;
  window->SetText(kAboutVersionText, kVersionText);
  return kNoErr;
}

bool CWndAbout::SetImageByID(int32_t id, const std::string& file) {
  // The view is looked up first, so without a window this returns false before m_window is used.
  CControlRef view = GetControlRefByID(id);
  if (!view) return false;
  auto picture = LoadPicture(m_resources, file);
  if (!picture) return false;
  m_window->SetImage(id, std::move(picture));
  return true;
}

// While the window is open this returns true and changes nothing, not even the stored
// configuration.
bool DoAbout(CWndAbout& about, CConfigData* config) {
  if (about.IsShown()) return true;
  about.SetConfigData(config);
  return about.Create();
}

}  // namespace Lumenta
