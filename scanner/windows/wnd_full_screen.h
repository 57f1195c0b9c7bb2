#pragma once

// The tool window: a small floating bar with the product picture, the
// recognition-language pop-up and the scan-mode, original-image, online
// translation, settings and help buttons, with the scanned-image pane or
// the settings pane below it on demand. It never becomes the active window,
// so results keep going to the application in front; it hit-tests its
// buttons itself on mouse-down. It opens the web dictionary pages, the
// translation front end, the help document and the About window.

#include "platform/opener/opener.h"
#include "scanner/windows/data_setting.h"
#include "scanner/windows/org_image_window.h"
#include "scanner/windows/window_base.h"
#include "scanner/windows/wnd_about.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Lumenta {

class CConfigData;

inline constexpr const char* kToolWindowName = "WndFullScreen1";
// The web dictionary's address: {lang} stands for the recognition
// language's tag; the page without a language is the address up to "?".
inline constexpr const char* kDefaultWebDictionary =
    "https://dictionary.example/dictionary?langpair={lang}%7Cen&q=&hl=en&aq=f";
inline constexpr const char* kTranslatorItem = "Talvero";

// Controls and panes of the tool window.
constexpr int32_t kMainPane = 650, kImagePane = 690, kSettingsPane = 680, kImageCompanionPane = 651;
constexpr int32_t kAboutPicture = 601, kProductPicture = 602, kRecogLangPopUp = 610, kScanTextButton = 612,
                  kScanImageButton = 613, kOrgImageButton = 614, kOrgImageShownButton = 634, kTransWebButton = 615,
                  kTransWebOnButton = 635, kSettingButton = 616, kHelpButton = 617;
// Menu commands.
constexpr uint32_t kRecogLangCommandFirst = 10002000;
constexpr uint32_t kScanTextCommand = 10002050, kScanImageCommand = 10002051;
constexpr uint32_t kTransWebCommandFirst = 10001000;
// Codes of the settings pane's callback that return to the buttons.
constexpr int32_t kSettingsOK = 100, kSettingsCancel = 101;
// What LaunchWeb answers for an address it refuses or cannot open.
constexpr int32_t kLaunchRefused = -50, kLaunchFailed = -10810;

const platform::ui::SWindowLayout& ToolWindowLayout();

struct SToolWindowOptions {
  std::string resourcesFolder;
  platform::opener::ILauncher* launcher = nullptr;
  // The pen's scan parameters (Asian script, stroke thickness).
  std::function<void(bool asian, int32_t thickness)> setScanParams;
  // Runs once, hardwareCheckDelay after the window is made (the hardware
  // check).
  std::function<void()> hardwareCheck;
  platform::Millis hardwareCheckDelay{1000};
  // The help document (an absolute path) and the translation front end's
  // argument vector.
  std::string helpDocument;
  std::vector<std::string> translatorCommand;
  std::string webDictionary = kDefaultWebDictionary;
  // Where the names of the actions go ("help", "scan mode" ...); standard
  // output when empty.
  std::function<void(const char*)> trace;
};

class CWndFullScreen final : public CWindowBase {
public:
  CWndFullScreen(platform::ui::IUi& ui, CConfigData& config, SToolWindowOptions options);
  ~CWndFullScreen() override;

  bool Create() override;
  bool Destroy() override;
  int32_t HandleEvent(EventHandlerCallRef call, EventRef event) override;
  // The application's handler of menu commands (the recognition language).
  int32_t AppEventHandler(uint32_t command);
  void DataSettingCallBack(int32_t code);
  // The driver manager's callbacks, called by worker threads: a queued
  // bitmap file image to show (0, or 1 when it cannot be read), and the
  // word's rectangle to frame (left, top, right, bottom). Both hand their
  // work to the main thread.
  static int32_t ImageProcessCallBack(void* window, const uint8_t* bytes, int32_t size, int32_t angle);
  static int32_t SwitchOrgImage(void* window, const int32_t rect[4]);
  // Any thread: the line shown, or null.
  static std::shared_ptr<const SGreyImage> GetOrgImageRef(void* window);
  COrgImageWindow* ImageArea() { return m_imageArea.get(); }
  // Made the first time the settings are shown.
  CDataSetting* Settings() { return m_setting.get(); }

  void DoScanMode();
  void DoOrgImage();
  void DoTransWeb();
  void DoSetting();
  void ComeBackFromSetting();
  int32_t DoOpenHelpFile();
  bool DoAbout();
  // Opens a configured web address: kNoErr, kLaunchRefused (with an alert
  // naming the address) or kLaunchFailed.
  int32_t LaunchWeb(const std::string& address);
  int32_t OpenWebDict();
  // The web dictionary page for the configured recognition language.
  std::string WebDictAddress() const;
  void SetPenParams();
  void UpdateRecogLangMenu();
  void SetOrgImageButton();
  void SetTransWebButtonState();
  bool PtInControlRect(int32_t control, int32_t x, int32_t y) const;

  bool InSettings() const { return m_inSetting != 0; }
  bool ImageShown() const { return m_imageShown != 0; }
  CWndAbout& About() { return m_about; }

private:
  bool Init();
  int32_t DoMouseDown(const platform::ui::SEvent& event);
  void SetAllControlIcon();
  void SetAllControlHelpContent();
  bool SetImageByID(int32_t id, const std::string& file);
  void SetContentHeight(int32_t height);
  void Trace(const char* what) const;
  void OnTransWebChoice(uint32_t command);

  CConfigData& m_config;
  SToolWindowOptions m_options;
  platform::opener::CSpawnLauncher m_ownLauncher;
  uint8_t m_inSetting = 0;
  uint8_t m_imageShown = 0;
  // The web pages of the last online-translation menu.
  std::vector<std::string> m_webAddresses;
  std::vector<std::string> m_webNames;
  uint64_t m_hardwareTimer = 0;
  std::unique_ptr<COrgImageWindow> m_imageArea;
  std::unique_ptr<CDataSetting> m_setting;
  // Work posted by the worker threads finds the window gone once this is.
  std::shared_ptr<CWndFullScreen*> m_alive;
  // Held by the worker threads' reads of the two above.
  std::mutex m_areaLock;
  CWndAbout m_about;
};

}  // namespace Lumenta
