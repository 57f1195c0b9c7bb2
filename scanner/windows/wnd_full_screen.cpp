/*
 * Runs the tool window: a bar of buttons that grows downwards to show the scanned line and gives
 * way to the settings in the same window. Create builds it from one layout and Init sets it up
 * from the configuration; after that HandleEvent turns clicks into the Do methods, which switch
 * panes and write choices back to the configuration. Menu choices arrive later through callbacks.
 * ImageProcessCallBack and SwitchOrgImage post their work to the UI with a weak handle, so it is
 * dropped if the window has gone by then.
 */
#include "scanner/windows/wnd_full_screen.h"

#include "platform/opener/web_address.h"
#include "scanner/core/config_data.h"
#include "scanner/core/lm_icon.h"
#include "scanner/core/ui_lang.h"
#include "scanner/windows/window_pictures.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace Lumenta {

using platform::ui::EEvent;
using platform::ui::EKind;
using platform::ui::kHandled;
using platform::ui::kNotHandled;

namespace {

constexpr int32_t kButton = 32;

// Help tags (interface strings) and icons (LMIcon ids) of the controls.
struct SControlLook {
  int32_t control;
  int32_t helpString;  // 0: none
  int32_t icon;        // 0: none
};
// Init also uses this table as the list of controls the window must have, so a row with two zeros
// still matters. For example, kScanTextButton gets help string 50 and icon 52.
constexpr SControlLook kLooks[] = {
    {kAboutPicture, 1, 0},         {kProductPicture, 0, 0},      {kRecogLangPopUp, 11, 0},
    {kScanTextButton, 50, 52},     {kScanImageButton, 51, 53},   {kOrgImageButton, 4, 56},
    {kOrgImageShownButton, 4, 57}, {kTransWebButton, 52, 58},    {kTransWebOnButton, 0, 59},
    {kSettingButton, 10, 54},      {kHelpButton, 61, 51},
};

// The recognition languages' tags in the web dictionary's address.
const char* WebDictLanguage(uint16_t recogLang) {
  // A null tag makes WebDictAddress leave out the query, so an id not listed here also ends at the
  // plain page.
  switch (recogLang) {
    case 100: return "zh-CN";
    case 101: return "zh-TW";
    case 130: return "ko";
    case 140: return "fr";
    case 150: return "de";
    case 160: return "it";
    case 170: return "es";
    default: return nullptr;  // 110, 120: the page without a language
  }
}

// The scheme and host of an address ("https://dictionary.example").
std::string SiteOf(const std::string& address) {
  const size_t scheme = address.find("://");
  const size_t path = address.find_first_of("/?#", scheme == std::string::npos ? 0 : scheme + 3);
  return address.substr(0, path);
}

bool ContainsNoCase(const std::string& text, const std::string& part) {
  // An empty part would otherwise be found at the start of any text that is not empty, and with no
  // web dictionary configured each page would then count as the dictionary.
  if (part.empty()) return false;
  // The casts are needed because std::tolower is undefined for negative values, which a plain char
  // can have for bytes outside ASCII.
  auto it = std::search(text.begin(), text.end(), part.begin(), part.end(),
                        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                    std::tolower(static_cast<unsigned char>(b)); });
  return it != text.end();
}

}  // namespace

// Built once, at the first call. The scan, line and translation buttons come in pairs with the
// same rectangle, of which one is shown at a time. The image pane and its companion also share one
// place, from 48 to 168, directly below the bar.
const platform::ui::SWindowLayout& ToolWindowLayout() {
  static const platform::ui::SWindowLayout layout = [] {
    platform::ui::SWindowLayout made{
        kToolWindowName,
        352,
        48,
        {
            {kMainPane, EKind::Pane, {0, 0, 352, 48}},
            {kAboutPicture, EKind::Picture, {4, 8, kButton, kButton}, kMainPane},
            {kProductPicture, EKind::Picture, {40, 8, kButton, kButton}, kMainPane},
            {kRecogLangPopUp, EKind::PopUpButton, {76, 12, 100, 24}, kMainPane},
            {kScanTextButton, EKind::IconButton, {180, 8, kButton, kButton}, kMainPane},
            {kScanImageButton, EKind::IconButton, {180, 8, kButton, kButton}, kMainPane},
            {kOrgImageButton, EKind::IconButton, {214, 8, kButton, kButton}, kMainPane},
            {kOrgImageShownButton, EKind::IconButton, {214, 8, kButton, kButton}, kMainPane},
            {kTransWebButton, EKind::IconButton, {248, 8, kButton, kButton}, kMainPane},
            {kTransWebOnButton, EKind::IconButton, {248, 8, kButton, kButton}, kMainPane},
            {kSettingButton, EKind::IconButton, {282, 8, kButton, kButton}, kMainPane},
            {kHelpButton, EKind::IconButton, {316, 8, kButton, kButton}, kMainPane},
            {kImagePane, EKind::ImageView, {0, 48, 352, 120}},
            {kImageCompanionPane, EKind::Pane, {0, 48, 352, 120}},
            {kHorizontalScrollBar, EKind::ScrollBar, {0, 152, 336, 16}, kImageCompanionPane},
            {kVerticalScrollBar, EKind::ScrollBar, {336, 48, 16, 104}, kImageCompanionPane},
            {kSettingsPane, EKind::Pane, {0, 48, 342, 220}},
        }};
    // The settings' controls belong to this same window, so their events arrive in
    // CWndFullScreen::HandleEvent and are passed on from there.
    for (const platform::ui::SControlLayout& control : SettingsLayout(kSettingsPane)) made.controls.push_back(control);
    return made;
  }();
  return layout;
}

CWndFullScreen::CWndFullScreen(platform::ui::IUi& ui, CConfigData& config, SToolWindowOptions options)
    : CWindowBase(ui), m_config(config), m_options(std::move(options)), m_about(ui, m_options.resourcesFolder) {
  // From here on the launcher is never null. One passed in is not owned and must outlive this
  // object.
  if (!m_options.launcher) m_options.launcher = &m_ownLauncher;
}

// Destroy has to run here, while the timer id, the image area and the settings still exist; in the
// base class's destructor they would already be gone.
CWndFullScreen::~CWndFullScreen() { Destroy(); }

void CWndFullScreen::Trace(const char* what) const {
  if (m_options.trace) {
    m_options.trace(what);
  } else {
    std::printf("%s\n", what);
    // Flushed so that a program reading the output through a pipe gets the line at once.
    std::fflush(stdout);
  }
}

bool CWndFullScreen::Create() {
  if (m_window) return true;
  if (!MakeWindow(ToolWindowLayout(),
                  {EEvent::Close, EEvent::Activate, EEvent::ControlHit, EEvent::ValueChanged, EEvent::MouseDown,
                   EEvent::MouseUp},
                  true)) {
    return false;
  }
  if (!Init()) {
    // Only the window itself exists at this point, so the base class's Destroy is enough.
    CWindowBase::Destroy();
    return false;
  }
  m_inSetting = 0;
  m_imageShown = 0;
  {
    // The static callbacks read these two members under the same lock. m_alive is the token for
    // this one window: a new Create makes a new token, so work posted for an earlier window cannot
    // reach this one.
    std::lock_guard<std::mutex> hold(m_areaLock);
    m_imageArea = std::make_unique<COrgImageWindow>(m_ui, *m_window);
    m_alive = std::make_shared<CWndFullScreen*>(this);
  }
  m_imageArea->SetTrace([this](const char* what) { Trace(what); });
  m_imageArea->SetHighlightOn(m_config.onlineTranslation.load() != 0);
  m_ui.SetCommandHandler([this](uint32_t command) { return AppEventHandler(command); });
  // The stored place is the frame's corner.
  m_window->MoveTo(m_config.windowLeft.load(), m_config.windowTop.load());
  m_window->Show();
  if (m_options.hardwareCheck) {
    m_hardwareTimer = m_ui.AddTimer(m_options.hardwareCheckDelay, [this] {
      // Cleared first, so that Destroy does not cancel a timer that has already run.
      m_hardwareTimer = 0;
      m_options.hardwareCheck();
    });
  }
  return true;
}

bool CWndFullScreen::Init() {
  // Must come before the first UIString, since the title, the help tags and the language menu are
  // read in the language set here.
  UILang().SetCurrentUILangID(m_config.uiLang.load());
  if (auto icon = LoadPicture(m_options.resourcesFolder, LMIcon::FileOf(kProxyIconID))) m_window->SetIcon(icon);
  m_window->SetTitle(UIString(2));
  for (const SControlLook& look : kLooks) {
    if (!m_window->HasControl(look.control)) {
      std::fprintf(stderr, "lumenta: the tool window lacks the control %d\n", look.control);
      return false;
    }
  }
  SetAllControlIcon();
  SetAllControlHelpContent();
  // These two pictures are required, unlike the window's icon and the button icons, whose absence
  // is passed over.
  if (!SetImageByID(kAboutPicture, "LUAbout.png") || !SetImageByID(kProductPicture, "LumentaPic.png")) return false;
  m_window->SetVisible(kImagePane, false);
  m_window->SetVisible(kSettingsPane, false);
  m_window->SetVisible(kImageCompanionPane, false);
  // With the other panes hidden the window shrinks to the bar alone, 48 high in the layout.
  SetContentHeight(m_window->Bounds(kMainPane).height);
  // Any stored mode other than kScanModeImage counts as text.
  const bool text = m_config.scanMode.load() != kScanModeImage;
  m_window->SetVisible(kScanTextButton, text);
  m_window->SetVisible(kScanImageButton, !text);
  m_window->SetValue(text ? kScanTextButton : kScanImageButton, 1);
  SetOrgImageButton();
  m_window->SetVisible(kTransWebOnButton, m_config.onlineTranslation.load() != 0);
  m_window->SetVisible(kTransWebButton, m_config.onlineTranslation.load() == 0);
  UpdateRecogLangMenu();
  SetPenParams();
  SetTransWebButtonState();
  return true;
}

// Takes things down in the reverse of their dependence: first what could still call into this
// object, then the image area and the settings, which refer to the window, and last the window
// itself. It may be called again, or without a window.
bool CWndFullScreen::Destroy() {
  if (m_hardwareTimer) {
    m_ui.CancelTimer(m_hardwareTimer);
    m_hardwareTimer = 0;
  }
  // The handler captures this. It is installed only by a Create that succeeded, so there is
  // nothing to remove without a window.
  if (m_window) m_ui.SetCommandHandler(nullptr);
  {
    std::lock_guard<std::mutex> hold(m_areaLock);
    // Dropping the token turns image work still waiting in the UI's queue into a no-op.
    m_alive.reset();
    m_imageArea.reset();
  }
  m_setting.reset();
  return CWindowBase::Destroy();
}

void CWndFullScreen::SetAllControlIcon() {
  for (const SControlLook& look : kLooks) {
    if (look.icon == 0) continue;
    // A picture that cannot be loaded leaves its button without an icon, and the window still
    // opens.
    if (auto picture = LoadPicture(m_options.resourcesFolder, LMIcon::FileOf(look.icon))) {
      m_window->SetImage(look.control, picture);
    }
  }
}

void CWndFullScreen::SetAllControlHelpContent() {
  for (const SControlLook& look : kLooks) {
    if (look.helpString != 0) m_window->SetTooltip(look.control, UIString(look.helpString));
  }
}

bool CWndFullScreen::SetImageByID(int32_t id, const std::string& file) {
  auto picture = LoadPicture(m_options.resourcesFolder, file);
  if (!picture || !m_window->HasControl(id)) {
    std::fprintf(stderr, "lumenta: the tool window cannot show the picture %s\n", file.c_str());
    return false;
  }
  m_window->SetImage(id, std::move(picture));
  return true;
}

void CWndFullScreen::SetContentHeight(int32_t height) {
  m_window->SetContentSize(m_window->ContentSize().first, height);
}

// Fills the language menu and selects the current language. The order of the names and that of
// GetRecogLangID must agree, because a choice is turned into a language by its position alone.
void CWndFullScreen::UpdateRecogLangMenu() {
  const RecogMenuOrder& order = RecognitionMenuOrder(UILang().GetCurrentUILangID());
  std::vector<platform::ui::SMenuItem> items;
  for (int32_t i = 1; i <= 9; ++i) {
    // Entry i gets the command kRecogLangCommandFirst + i - 1, so the nine entries cover the
    // offsets 0 to 8 that AppEventHandler accepts.
    items.push_back({UIString(order[static_cast<size_t>(i - 1)]), kRecogLangCommandFirst - 1 + static_cast<uint32_t>(i)});
  }
  m_window->SetMenu(kRecogLangPopUp, std::move(items));
  m_window->SetMaximum(kRecogLangPopUp, 9);
  for (int32_t i = 0; i < 9; ++i) {
    // Menu values count from 1 and language indexes from 0. An id that is not among the nine sets
    // no selection.
    if (m_config.GetRecogLangID(i) == m_config.recogLang.load()) m_window->SetValue(kRecogLangPopUp, i + 1);
  }
}

int32_t CWndFullScreen::AppEventHandler(uint32_t command) {
  // Calculated in 64 signed bits, so a command below the first one gives a negative index instead
  // of wrapping round to a large one.
  const int64_t index = static_cast<int64_t>(command) - kRecogLangCommandFirst;
  if (index >= 0 && index <= 8) {
    m_config.recogLang = m_config.GetRecogLangID(static_cast<int32_t>(index));
    SetPenParams();
  }
  // The result is the same whether or not a language was taken, so it does not tell the caller
  // that the command was used.
  return kNotHandled;
}

// The values depend on the recognition language alone: 100, 101, 120 and 130 give true and 10, any
// other gives false and 8. The scan mode's menu calls this too and sends the same values again.
void CWndFullScreen::SetPenParams() {
  if (!m_options.setScanParams) return;
  const uint16_t lang = m_config.recogLang.load();
  if (lang == 100 || lang == 101 || lang == 120 || lang == 130) {
    m_options.setScanParams(true, 10);
  } else {
    m_options.setScanParams(false, 8);
  }
}

// Online translation is offered only in text mode. DoMouseDown checks the mode for itself, because
// it goes by rectangles and not by the buttons' state.
void CWndFullScreen::SetTransWebButtonState() {
  const bool text = m_config.scanMode.load() != kScanModeImage;
  m_window->SetEnabled(kTransWebButton, text);
  m_window->SetEnabled(kTransWebOnButton, text);
}

void CWndFullScreen::SetOrgImageButton() {
  m_window->SetVisible(kOrgImageShownButton, m_imageShown != 0);
  m_window->SetVisible(kOrgImageButton, m_imageShown == 0);
}

// Says nothing about visibility: a hidden control's rectangle still matches. DoMouseDown relies on
// this, since one rectangle then serves both buttons of a pair.
bool CWndFullScreen::PtInControlRect(int32_t control, int32_t x, int32_t y) const {
  return m_window && m_window->HasControl(control) && m_window->Bounds(control).ContainsStrictly(x, y);
}

// The bar's buttons act on the mouse press in DoMouseDown. Control events matter only for the
// About picture and for the settings.
int32_t CWndFullScreen::HandleEvent(EventHandlerCallRef call, EventRef event) {
  switch (event->kind) {
    case EEvent::MouseDown:
      return DoMouseDown(*event);
    case EEvent::MouseUp:
      Trace("up");
      return kHandled;
    case EEvent::Activate:
      // Answered, so the window never becomes the active one.
      return kHandled;
    case EEvent::ControlHit:
    case EEvent::ValueChanged:
      if (event->kind == EEvent::ControlHit && event->control == kAboutPicture) DoAbout();
      // The settings' own controls.
      if (m_setting && event->control >= kSettingsTabControl && event->control <= kSettingsCancelButton) {
        // m_setting exists only after the first DoSetting. The test goes by number, so the
        // settings' control ids have to stay between the tab control and the Cancel button.
        m_setting->HandleEvent(*event);
      }
      return kHandled;
    case EEvent::Close: {
      // The position is stored in 16 bits, so it is clamped first: a window at left -12 is kept as
      // 0, where a plain cast would give 65524.
      const auto [left, top] = m_window->Position();
      m_config.windowLeft = static_cast<uint16_t>(std::clamp(left, 0, 0xFFFF));
      m_config.windowTop = static_cast<uint16_t>(std::clamp(top, 0, 0xFFFF));
      m_config.WriteFileWithXML();
      // Closing during the settings only goes back to the bar; closing the bar ends the program.
      // The position is written in both cases.
      if (m_inSetting) {
        ComeBackFromSetting();
      } else {
        m_ui.Quit();
      }
      return kHandled;
    }
    default:
      return CallNextEventHandler(call, event);
  }
}

int32_t CWndFullScreen::DoMouseDown(const platform::ui::SEvent& event) {
  // The bar is hidden during the settings, but its rectangles would still match a click.
  if (m_inSetting) return kNotHandled;
  if (event.button == 2) {
    // A right click on the line saves it.
    if (!m_imageShown || !m_window->Bounds(kImagePane).ContainsStrictly(event.x, event.y)) return kNotHandled;
    m_imageArea->SaveImage();
    return kHandled;
  }
  if (event.button != 1) return kNotHandled;
  // Only clicks in the main pane count (content coordinates: the title bar
  // is the window manager's).
  const platform::ui::SRect main = m_window->Bounds(kMainPane);
  // Both edges are excluded. With the bar 352 by 48, x has to be 1 to 351 and y 1 to 47.
  if (!(event.x > 0 && event.x < m_window->ContentSize().first && event.y > 0 && event.y < main.height)) {
    return kNotHandled;
  }
  const bool text = m_config.scanMode.load() != kScanModeImage;
  // The order matters for the translation pair, which shares a rectangle: the "on" button is tried
  // first and only when visible, otherwise a click would always be traced as closing. Both
  // branches call DoTransWeb, which decides by the configuration what to do.
  if (PtInControlRect(kHelpButton, event.x, event.y)) {
    Trace("help");
    DoOpenHelpFile();
  } else if (text && PtInControlRect(kTransWebOnButton, event.x, event.y) && m_window->IsVisible(kTransWebOnButton)) {
    Trace("trans web Close");
    DoTransWeb();
  } else if (text && PtInControlRect(kTransWebButton, event.x, event.y)) {
    Trace("trans web");
    DoTransWeb();
  } else if (PtInControlRect(kSettingButton, event.x, event.y)) {
    Trace("setting");
    DoSetting();
  } else if (PtInControlRect(kOrgImageButton, event.x, event.y)) {
    // The same rectangle holds the button for the shown line, so this branch both opens and closes
    // the line.
    Trace("org image");
    DoOrgImage();
  } else if (PtInControlRect(kScanTextButton, event.x, event.y)) {
    Trace("scan mode");
    DoScanMode();
  } else {
    return kNotHandled;
  }
  return kHandled;
}

void CWndFullScreen::DoScanMode() {
  const platform::ui::SRect button = m_window->Bounds(kScanTextButton);
  m_ui.PopUpMenu(*m_window, button.left, button.Bottom() + 10,
                 {{UIString(50), kScanTextCommand}, {UIString(51), kScanImageCommand}}, [this](uint32_t command) {
                   // The choice arrives after DoScanMode may have returned, when the window can
                   // already be gone.
                   if (!m_window) return;
                   if (command == kScanTextCommand) {
                     m_window->SetVisible(kScanTextButton, true);
                     m_window->SetValue(kScanTextButton, 1);
                     m_window->SetVisible(kScanImageButton, false);
                     m_config.scanMode = kScanModeText;
                     SetPenParams();
                   } else if (command == kScanImageCommand) {
                     m_window->SetVisible(kScanImageButton, true);
                     m_window->SetValue(kScanImageButton, 1);
                     m_window->SetVisible(kScanTextButton, false);
                     m_config.scanMode = kScanModeImage;
                     SetPenParams();
                     // Image mode goes without translation. As translation is on here, DoTransWeb
                     // takes its switching-off branch and opens no menu.
                     if (m_config.onlineTranslation.load() != 0) DoTransWeb();
                   }
                   SetTransWebButtonState();
                 });
}

// Toggles the line below the bar. With the layout's sizes the content goes from 48 to 48 + 120 =
// 168 high and back.
void CWndFullScreen::DoOrgImage() {
  const int32_t main = m_window->Bounds(kMainPane).height;
  m_window->SetVisible(kMainPane, true);
  m_window->SetVisible(kSettingsPane, false);
  if (!m_imageShown) {
    m_window->SetVisible(kImagePane, true);
    SetContentHeight(main + m_window->Bounds(kImagePane).height);
    m_window->SetVisible(kImageCompanionPane, true);
    m_imageShown = 1;
  } else {
    m_window->SetVisible(kImagePane, false);
    SetContentHeight(main);
    m_window->SetVisible(kImageCompanionPane, false);
    m_imageShown = 0;
  }
  SetOrgImageButton();
}

// Switches online translation off at once when it is on. When it is off, only a menu is opened,
// and OnTransWebChoice switches it on after a choice.
void CWndFullScreen::DoTransWeb() {
  if (m_config.onlineTranslation.load() != 0) {
    m_config.onlineTranslation = 0;
    m_imageArea->SetHighlightOn(false);
    m_window->SetVisible(kTransWebOnButton, false);
    m_window->SetVisible(kTransWebButton, true);
    return;
  }
  std::vector<platform::ui::SMenuItem> items;
  uint32_t command = kTransWebCommandFirst;
  if (m_config.translatorInstalled.load() != 0) items.push_back({kTranslatorItem, command});
  // The first command stays reserved for the translator even when it is not in the menu, so page 0
  // always has kTransWebCommandFirst + 1.
  ++command;
  // The addresses are kept as they were when the menu was built, so the choice finds the page the
  // user saw even if the configured pages change meanwhile.
  m_webAddresses.clear();
  m_webNames.clear();
  for (const auto& [name, address] : m_config.GetWebPages()) {
    items.push_back({name, command++});
    m_webNames.push_back(name);
    m_webAddresses.push_back(address);
  }
  const platform::ui::SRect button = m_window->Bounds(kTransWebButton);
  m_ui.PopUpMenu(*m_window, button.left, button.Bottom() + 10, std::move(items),
                 [this](uint32_t chosen) { OnTransWebChoice(chosen); });
}

void CWndFullScreen::OnTransWebChoice(uint32_t command) {
  // Command 0 means no choice, and translation then stays off.
  if (command == 0 || !m_window) return;
  if (command == kTransWebCommandFirst) {
    std::string error;
    if (m_options.translatorCommand.empty() || !m_options.launcher->Start(m_options.translatorCommand, error)) {
      std::fprintf(stderr, "lumenta: cannot start the translator: %s\n",
                   error.empty() ? "no program configured" : error.c_str());
    }
  } else {
    // The third page has kTransWebCommandFirst + 3 and gives index 2. A command below the first
    // one wraps round to a huge index, which the next line turns away.
    const size_t page = command - kTransWebCommandFirst - 1;
    if (page >= m_webAddresses.size()) return;
    // A page on the web dictionary's site is not opened as stored but with an address built for
    // the current recognition language. The case of letters is ignored.
    if (ContainsNoCase(m_webAddresses[page], SiteOf(m_options.webDictionary))) {
      OpenWebDict();
    } else {
      LaunchWeb(m_webAddresses[page]);
    }
  }
  // The code here only asks whether this value is zero, so any other value means on.
  m_config.onlineTranslation = 100;
  m_imageArea->SetHighlightOn(true);
  m_window->SetVisible(kTransWebButton, false);
  m_window->SetVisible(kTransWebOnButton, true);
}

std::string CWndFullScreen::WebDictAddress() const {
  const std::string& pattern = m_options.webDictionary;
  const char* tag = WebDictLanguage(m_config.recogLang.load());
  // Cuts the pattern before its question mark; a pattern without one is returned whole, because
  // substr takes npos as "to the end".
  if (!tag) return pattern.substr(0, pattern.find('?'));
  std::string address = pattern;
  // Replaces each "{lang}", 6 characters long. With language 140, "?sl={lang}" becomes "?sl=fr".
  // The loop ends because no tag contains the placeholder.
  for (size_t at; (at = address.find("{lang}")) != std::string::npos;) address.replace(at, 6, tag);
  return address;
}

int32_t CWndFullScreen::OpenWebDict() { return LaunchWeb(WebDictAddress()); }

// An address that cannot be normalised is refused with an alert to the user, while a launcher that
// fails is reported on standard error only. The launcher gets the normalised address, not the one
// passed in.
int32_t CWndFullScreen::LaunchWeb(const std::string& address) {
  std::string url;
  std::string error;
  if (!platform::opener::NormaliseWebAddress(address, url, error)) {
    m_ui.Alert({"The web page \"" + address + "\" is not opened.", error, {UIString(7)}}, nullptr);
    return kLaunchRefused;
  }
  if (!m_options.launcher->OpenAddress(url, error)) {
    std::fprintf(stderr, "lumenta: %s\n", error.c_str());
    return kLaunchFailed;
  }
  return kNoErr;
}

int32_t CWndFullScreen::DoOpenHelpFile() {
  std::string error;
  if (!m_options.launcher->OpenDocument(m_options.helpDocument, error)) {
    std::fprintf(stderr, "lumenta: cannot open the help: %s\n", error.c_str());
    return kLaunchFailed;
  }
  return kNoErr;
}

// The qualified name is needed: a plain DoAbout would find this member and not the free function.
bool CWndFullScreen::DoAbout() { return Lumenta::DoAbout(m_about, &m_config); }

// Replaces the bar and the line with the settings pane. m_imageShown is left as it was, so that
// ComeBackFromSetting knows whether to bring the line back.
void CWndFullScreen::DoSetting() {
  if (m_inSetting) return;
  m_window->SetTitle(UIString(10));
  m_inSetting = 1;
  m_window->SetVisible(kImageCompanionPane, false);
  m_window->SetVisible(kMainPane, false);
  m_window->SetVisible(kImagePane, false);
  m_window->SetVisible(kSettingsPane, true);
  // Made at the first visit and kept until Destroy, so later visits reuse the same object and
  // callback.
  if (!m_setting) {
    m_setting = std::make_unique<CDataSetting>(m_ui, *m_window, m_config, m_options.resourcesFolder);
    m_setting->SetCallbackFunc([this](int32_t code) { DataSettingCallBack(code); });
  }
  m_setting->ResetLastPaneSelected();
  // The layout puts the pane at 48, below the bar. With the bar hidden it moves up to the window's
  // corner.
  m_window->MoveControl(kSettingsPane, 5, 5);
  SetContentHeight(m_window->Bounds(kSettingsPane).height);
}

void CWndFullScreen::ComeBackFromSetting() {
  m_window->SetVisible(kMainPane, true);
  m_window->SetVisible(kImagePane, false);
  m_window->SetVisible(kSettingsPane, false);
  SetContentHeight(m_window->Bounds(kMainPane).height);
  m_window->SetTitle(UIString(2));
  if (m_imageShown) {
    // DoOrgImage toggles, so the flag is cleared first to make it show the line and restore the
    // larger height.
    m_imageShown = 0;
    DoOrgImage();
  }
  m_inSetting = 0;
}

// Returns 1 when the line is refused and 0 once it is queued, which is before it is shown. The
// window object must exist during the call; the weak handle protects only the posted part.
int32_t CWndFullScreen::ImageProcessCallBack(void* window, const uint8_t* bytes, int32_t size, int32_t angle) {
  auto* self = static_cast<CWndFullScreen*>(window);
  if (!self || !bytes || size <= 0) return 1;
  SBitmapPtr triple;
  std::string error;
  auto image = std::make_shared<SGreyImage>();
  if (!CheckQueuedBitmap(bytes, static_cast<size_t>(size), triple, error) || BITMAPPTR2CGImage(*image, triple) != 0) {
    std::fprintf(stderr, "lumenta: the line cannot be shown: %s\n", error.empty() ? "no image" : error.c_str());
    return 1;
  }
  // Angles other than 90 and 270 leave the line as it came.
  if (angle == 90) *image = Rotate90(*image);
  if (angle == 270) *image = Rotate270(*image);
  std::weak_ptr<CWndFullScreen*> alive;
  {
    std::lock_guard<std::mutex> hold(self->m_areaLock);
    alive = self->m_alive;
  }
  // Captures the weak handle and not self. If the window is destroyed before the work runs, lock
  // gives null and the image is dropped.
  self->m_ui.Post([alive, image = std::shared_ptr<const SGreyImage>(std::move(image))] {
    if (auto held = alive.lock()) (*held)->m_imageArea->SetImage(image);
  });
  return 0;
}

int32_t CWndFullScreen::SwitchOrgImage(void* window, const int32_t rect[4]) {
  auto* self = static_cast<CWndFullScreen*>(window);
  if (!self || !rect) return 1;
  std::weak_ptr<CWndFullScreen*> alive;
  {
    std::lock_guard<std::mutex> hold(self->m_areaLock);
    alive = self->m_alive;
  }
  // The posted work runs after this call, when the caller's array may no longer exist, so the four
  // numbers are copied.
  const std::array<int32_t, 4> copy{rect[0], rect[1], rect[2], rect[3]};
  self->m_ui.Post([alive, copy] {
    if (auto held = alive.lock()) (*held)->m_imageArea->SwitchImageRect(copy.data());
  });
  return 0;
}

// Null before Create and after Destroy. The caller shares ownership, so the image stays valid even
// if the window goes.
std::shared_ptr<const SGreyImage> CWndFullScreen::GetOrgImageRef(void* window) {
  auto* self = static_cast<CWndFullScreen*>(window);
  if (!self) return nullptr;
  std::lock_guard<std::mutex> hold(self->m_areaLock);
  return self->m_imageArea ? self->m_imageArea->GetOrgImage() : nullptr;
}

void CWndFullScreen::DataSettingCallBack(int32_t code) {
  // OK and Cancel both lead back to the bar; other codes are ignored.
  if (code == kSettingsOK || code == kSettingsCancel) ComeBackFromSetting();
}

}  // namespace Lumenta
