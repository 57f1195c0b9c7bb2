#pragma once

// The About window: the product's name and version, the maker's name, web
// address, notice and logo. One object lives as long as the tool window;
// its window is made when the About picture is clicked and goes again when
// closed.

#include "scanner/windows/window_base.h"

#include <string>

namespace Lumenta {

class CConfigData;

inline constexpr const char* kAboutWindowName = "WndAbout";
inline constexpr const char* kVersionText = "1.0.0-11.23";
inline constexpr const char* kMakerLogoFile = "LUMakerLogo.png";
constexpr int32_t kProxyIconID = 36;

// Controls of the About window.
constexpr int32_t kAboutProductText = 531, kAboutMakerText = 532, kAboutAddressText = 533, kAboutNoticeText = 534,
                  kAboutVersionText = 315, kAboutLogo = 562;

const platform::ui::SWindowLayout& AboutLayout();

class CWndAbout final : public CWindowBase {
public:
  CWndAbout(platform::ui::IUi& ui, std::string resourcesFolder);
  void SetConfigData(CConfigData* config) { m_config = config; }
  // Makes and shows the window; false (with a message naming what is
  // missing) when the layout or the logo fails.
  bool Create() override;
  int32_t HandleEvent(EventHandlerCallRef call, EventRef event) override;
  // Puts the version text into control 315: kParamErr without a window,
  // kControlNotFoundErr without the control.
  int32_t SetVersionString(platform::ui::IWindow* window);
  // Shows a PNG of the resources in the image view; false when the view or
  // the file is missing.
  bool SetImageByID(int32_t id, const std::string& file);
  bool IsShown() const { return m_shown != 0; }

private:
  uint8_t m_shown = 0;
  CConfigData* m_config = nullptr;
  std::string m_resources;
};

// What the tool window's About picture does: makes the About window when
// it does not exist yet. True when it is shown.
bool DoAbout(CWndAbout& about, CConfigData* config);

}  // namespace Lumenta
