/*
 * Drives the tool window and its settings pane through a headless UI, so that clicks, menus,
 * alerts and timers run without a screen. A test first sets the configuration, then calls Make,
 * since creation reads the stored place, modes and languages. Clicks then go in through ui, and
 * their effects are read back from three sides: the window's controls, the configuration, and the
 * lists filled by the recording launcher and the option callbacks. Time moves under a manual
 * clock. The second fixture builds on the first by opening the settings pane and its web-page
 * editor.
 */
#include "scanner/windows/wnd_full_screen.h"

#include "scanner/windows/data_setting.h"

#include "platform/opener/testing/recording_launcher.h"
#include "platform/ui/headless_ui.h"
#include "scanner/core/config_data.h"
#include "scanner/core/ui_lang.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Lumenta {
namespace {

using Argv = std::vector<std::string>;

// Holds the collaborators and the window under test. The clock, ui, launcher and config are
// declared before tool because the window refers to them: members are destroyed in reverse order,
// so the window goes first.
class ToolWindow : public ::testing::Test {
protected:
  void SetUp() override {
    // The interface language is shared by the whole process, so it is put back to English before a
    // test compares titles or tooltips.
    UILang().SetCurrentUILangID(kUILangEnglish);
    // The test's own name becomes its folder, which keeps a configuration stored by one test away
    // from the others.
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    SConfigOptions options;
    options.folder = ::testing::TempDir() + name;
    // Answers null for any variable, so the environment of the machine running the tests cannot
    // change the configuration.
    options.getenv = [](const char*) -> const char* { return nullptr; };
    config = std::make_unique<CConfigData>(options);
    config->SetWebPages({{"Example dictionary", "https://dictionary.example/search?q="},
                         {"Plain", "example.org/find"},
                         {"Local file", "file:///etc/passwd"}});
  }
  // Creates and shows the window from the configuration as it stands at the call.
  void Make() {
    SToolWindowOptions options;
    options.resourcesFolder = TVO_SCANNER_RESOURCES;
    options.launcher = &launcher;
    options.setScanParams = [this](bool asian, int32_t thickness) { scanParams.emplace_back(asian, thickness); };
    options.hardwareCheck = [this] { ++hardwareChecks; };
    options.helpDocument = "/usr/share/lumenta/help.pdf";
    options.translatorCommand = {"talvero", "--front"};
    options.trace = [this](const char* what) { traced.push_back(what); };
    tool = std::make_unique<CWndFullScreen>(ui, *config, options);
    ASSERT_TRUE(tool->Create());
    window = tool->GetWindowRef();
    // Whatever creation itself traced or sent to the pen is dropped, so a test can compare the
    // full lists with what its own clicks caused.
    traced.clear();
    scanParams.clear();
  }
  // The texts of the open menu from top to bottom; empty when no menu is open, so a comparison
  // fails instead of reading through null.
  std::vector<std::string> MenuTexts() const {
    std::vector<std::string> texts;
    const auto menu = ui.OpenMenu();
    if (menu) {
      for (const auto& item : menu->items) texts.push_back(item.text);
    }
    return texts;
  }

  platform::CManualClock clock;
  platform::ui::CHeadlessUi ui{{&clock, "", 4000, 3000}};
  platform::opener::CRecordingLauncher launcher;
  std::unique_ptr<CConfigData> config;
  std::unique_ptr<CWndFullScreen> tool;
  platform::ui::IWindow* window = nullptr;
  std::vector<std::pair<bool, int32_t>> scanParams;
  std::vector<std::string> traced;
  int hardwareChecks = 0;
};

// The stored place is set before Make to show that creation applies it. The height of 48 is the
// bar alone, with neither pane below.
TEST_F(ToolWindow, StartsWithTheButtonsOfTheStoredModesAndChecksThePenASecondLater) {
  config->windowLeft = 800;
  config->windowTop = 1000;
  Make();
  EXPECT_TRUE(window->IsWindowVisible());
  EXPECT_EQ(window->Position(), (std::pair<int32_t, int32_t>{800, 1000}));
  EXPECT_EQ(window->Title(), "Lumenta");
  EXPECT_EQ(window->ContentSize().second, 48);
  EXPECT_TRUE(window->IsShown(kScanTextButton));
  EXPECT_FALSE(window->IsShown(kScanImageButton));
  EXPECT_TRUE(window->IsShown(kOrgImageButton));
  EXPECT_FALSE(window->IsShown(kOrgImageShownButton));
  EXPECT_TRUE(window->IsShown(kTransWebButton));
  EXPECT_FALSE(window->IsShown(kImagePane));
  EXPECT_FALSE(window->IsShown(kSettingsPane));
  EXPECT_EQ(window->Tooltip(kHelpButton), UILang().GetUIString(61));
  EXPECT_NE(window->Image(kSettingButton), nullptr);
  EXPECT_NE(window->Image(kProductPicture), nullptr);
  // The pop-up's value counts from 1 and GetRecogLangID from 0, hence the position - 1 below; 0
  // would mean that nothing is selected.
  const int32_t position = window->Value(kRecogLangPopUp);
  ASSERT_GE(position, 1);
  EXPECT_EQ(config->GetRecogLangID(position - 1), 100);
  // At 999 ms nothing has run, one more millisecond reaches the delay of 1000, and five further
  // seconds show that the timer does not repeat.
  ui.Advance(platform::Millis(999));
  EXPECT_EQ(hardwareChecks, 0);
  ui.Advance(platform::Millis(1));
  EXPECT_EQ(hardwareChecks, 1);
  ui.Advance(platform::Millis(5000));
  EXPECT_EQ(hardwareChecks, 1);
}

TEST_F(ToolWindow, EveryButtonRunsItsActionWithoutActivatingTheWindow) {
  Make();
  ASSERT_TRUE(ui.Click(kHelpButton));
  ASSERT_TRUE(ui.Click(kOrgImageButton));
  EXPECT_TRUE(tool->ImageShown());
  EXPECT_TRUE(window->IsShown(kImagePane));
  EXPECT_TRUE(window->IsShown(kOrgImageShownButton));
  // The scanned-image pane adds 120 below the bar of 48; hiding it must give exactly that back.
  EXPECT_EQ(window->ContentSize().second, 48 + 120);
  // The shown state has a button of its own, so the second click goes to another control than the
  // first, although both run the same action.
  ASSERT_TRUE(ui.Click(kOrgImageShownButton));
  EXPECT_FALSE(tool->ImageShown());
  EXPECT_EQ(window->ContentSize().second, 48);
  ASSERT_TRUE(ui.Click(kScanTextButton));
  ASSERT_TRUE(ui.OpenMenu());
  EXPECT_EQ(ui.OpenMenu()->left, 180);
  EXPECT_EQ(ui.OpenMenu()->top, 8 + 32 + 10);
  EXPECT_EQ(MenuTexts(), (std::vector<std::string>{*UILang().GetUIString(50), *UILang().GetUIString(51)}));
  ASSERT_TRUE(ui.Dismiss());
  ASSERT_TRUE(ui.Click(kTransWebButton));
  ASSERT_TRUE(ui.Dismiss());
  ASSERT_TRUE(ui.Click(kSettingButton));
  // One click leaves two entries, the action's name on mouse-down and "up" on release, so six
  // clicks give twelve.
  EXPECT_EQ(traced, (std::vector<std::string>{"help", "up", "org image", "up", "org image", "up", "scan mode", "up",
                                              "trans web", "up", "setting", "up"}));
  EXPECT_EQ(launcher.started, (std::vector<Argv>{{"xdg-open", "/usr/share/lumenta/help.pdf"}}));
  // After all these clicks no window is active, which is what lets results keep going to the
  // application in front.
  EXPECT_EQ(ui.ActiveWindow(), nullptr);
}

TEST_F(ToolWindow, ImageModeDisablesOnlineTranslationAndTurnsItOff) {
  Make();
  ui.Click(kTransWebButton);
  // Choosing a page both opens it and turns online translation on, stored as 100; 0 is off.
  ASSERT_TRUE(ui.Choose(kTransWebCommandFirst + 2));  // "Plain"
  EXPECT_EQ(config->onlineTranslation, 100);
  EXPECT_TRUE(window->IsShown(kTransWebOnButton));
  EXPECT_FALSE(window->IsShown(kTransWebButton));

  ui.Click(kScanTextButton);
  ASSERT_TRUE(ui.Choose(kScanImageCommand));
  EXPECT_EQ(config->scanMode, kScanModeImage);
  EXPECT_EQ(config->onlineTranslation, 0);
  EXPECT_TRUE(window->IsShown(kScanImageButton));
  EXPECT_FALSE(window->IsShown(kScanTextButton));
  EXPECT_TRUE(window->IsShown(kTransWebButton));
  EXPECT_FALSE(window->IsEnabled(kTransWebButton));
  // A single pair shows that the pen was set by the change of mode and not by the choice of a web
  // page before it. The default language, 100, is Asian and so gets thickness 10.
  EXPECT_EQ(scanParams, (std::vector<std::pair<bool, int32_t>>{{true, 10}}));

  // In image mode the online buttons are not hit-tested.
  traced.clear();
  // The click is aimed at the button's place by coordinates, to show that the window's own hit
  // test passes over it.
  const platform::ui::SRect online = window->Bounds(kTransWebButton);
  ui.ClickAt(*window, online.left + 10, online.top + 10);
  EXPECT_FALSE(ui.OpenMenu());
  EXPECT_EQ(traced, std::vector<std::string>{"up"});

  // The scan-mode button of image mode opens the same menu.
  ui.Click(kScanImageButton);
  ASSERT_TRUE(ui.Choose(kScanTextCommand));
  EXPECT_EQ(config->scanMode, kScanModeText);
  EXPECT_TRUE(window->IsEnabled(kTransWebButton));
}

TEST_F(ToolWindow, TheOnlineMenuListsTheTranslatorOnlyWhenInstalledAndOpensWhatIsChosen) {
  for (const bool installed : {false, true}) {
    SCOPED_TRACE(installed);
    config->translatorInstalled = installed ? 1 : 0;
    // The first pass leaves online translation on, and a click in that state turns it off without
    // opening a menu. It must be off again for the second pass to see the list.
    config->onlineTranslation = 0;
    launcher.started.clear();
    Make();
    ui.Click(kTransWebButton);
    std::vector<std::string> expected = {"Example dictionary", "Plain", "Local file"};
    if (installed) expected.insert(expected.begin(), "Talvero");
    EXPECT_EQ(MenuTexts(), expected);
    if (installed) {
      ASSERT_TRUE(ui.Choose(kTransWebCommandFirst));
      EXPECT_EQ(launcher.started, (std::vector<Argv>{{"talvero", "--front"}}));
      EXPECT_EQ(config->onlineTranslation, 100);
      // A second click turns online translation off without a menu.
      ui.Click(kTransWebOnButton);
      EXPECT_FALSE(ui.OpenMenu());
      EXPECT_EQ(config->onlineTranslation, 0);
    } else {
      // The translator's command is absent from the menu when it is not installed. The refused
      // choice leaves the menu open for the next one, and the pages keep their numbers, so
      // "Example dictionary" is + 1 in both passes.
      ASSERT_FALSE(ui.Choose(kTransWebCommandFirst));
      // The endpoint's page opens for the recognition language.
      ASSERT_TRUE(ui.Choose(kTransWebCommandFirst + 1));
      // What opens is not the stored address, which ends in search?q=, but the dictionary address
      // with {lang} replaced by zh-CN, the tag of language 100.
      EXPECT_EQ(launcher.started,
                (std::vector<Argv>{{"xdg-open", "https://dictionary.example/dictionary?langpair=zh-CN%7Cen&q=&hl=en&aq=f"}}));
    }
    // Make constructs the new window before the assignment would drop the old one, so the old one
    // is released here to keep two from existing at once.
    tool.reset();
  }
}

TEST_F(ToolWindow, TheDictionaryPageCarriesTheRecognitionLanguagesTag) {
  Make();
  // A null tag marks a language without one; its page is the address cut before the "?".
  const std::pair<uint16_t, const char*> cases[] = {
      {100, "zh-CN"}, {101, "zh-TW"}, {130, "ko"}, {140, "fr"}, {150, "de"}, {160, "it"}, {170, "es"},
      {110, nullptr}, {120, nullptr}};
  for (const auto& [language, tag] : cases) {
    // Changing the configuration after Make is enough, because the address is worked out anew at
    // each call.
    config->recogLang = language;
    const std::string expected = tag ? std::string("https://dictionary.example/dictionary?langpair=") + tag +
                                           "%7Cen&q=&hl=en&aq=f"
                                     : "https://dictionary.example/dictionary";
    EXPECT_EQ(tool->WebDictAddress(), expected) << language;
  }
}

TEST_F(ToolWindow, AddressesAreOpenedAsWrittenOrWithHttpAndOtherSchemesAreRefused) {
  Make();
  // Spaces, quotes, a $( ) and a newline must reach the launcher unchanged and as one argument, so
  // nothing on the way may split, quote or expand the address.
  const std::string odd = "https://example.org/a b;\"'$(touch x)\nnext";
  EXPECT_EQ(tool->LaunchWeb("https://x"), kNoErr);
  EXPECT_EQ(tool->LaunchWeb("example.org"), kNoErr);
  EXPECT_EQ(tool->LaunchWeb(odd), kNoErr);
  for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "-x"}) {
    EXPECT_EQ(tool->LaunchWeb(refused), kLaunchRefused) << refused;
  }
  EXPECT_EQ(launcher.started,
            (std::vector<Argv>{{"xdg-open", "https://x"}, {"xdg-open", "http://example.org"}, {"xdg-open", odd}}));
  // Four refusals give four alerts, so the three addresses that opened raised none.
  ASSERT_EQ(ui.Alerts().size(), 4u);
  EXPECT_NE(ui.Alerts()[0].message.find("file:///etc/passwd"), std::string::npos);
  // A refused page from the menu alerts and opens nothing.
  launcher.started.clear();
  ui.Click(kTransWebButton);
  ASSERT_TRUE(ui.Choose(kTransWebCommandFirst + 3));
  EXPECT_TRUE(launcher.started.empty());
  EXPECT_EQ(ui.Alerts().size(), 5u);
}

TEST_F(ToolWindow, TheLanguageMenuFollowsTheInterfaceLanguageAndAChoiceSetsThePen) {
  for (const int32_t uiLanguage : {3, 1, 8}) {
    SCOPED_TRACE(uiLanguage);
    config->uiLang = static_cast<uint16_t>(uiLanguage);
    Make();
    const auto items = window->Menu(kRecogLangPopUp);
    ASSERT_EQ(items.size(), 9u);
    // The order of the nine languages depends on the interface language, while the command numbers
    // follow the position. A command therefore means a different language under another interface,
    // and the choice has to be translated back through GetRecogLangID.
    const RecogMenuOrder& order = RecognitionMenuOrder(uiLanguage);
    for (size_t i = 0; i < 9; ++i) {
      EXPECT_EQ(items[i].text, *CMacUILang::GetUIString(uiLanguage, order[i]));
      EXPECT_EQ(items[i].command, kRecogLangCommandFirst + i);
    }
    ASSERT_TRUE(ui.Click(kRecogLangPopUp));
    ASSERT_TRUE(ui.Choose(kRecogLangCommandFirst + 4));
    EXPECT_EQ(config->recogLang, config->GetRecogLangID(4));
    // Command + 4 is index 4 from 0, which the pop-up shows as value 5.
    EXPECT_EQ(window->Value(kRecogLangPopUp), 5);
    const uint16_t lang = config->recogLang;
    // Languages 100, 101, 120 and 130 count as Asian script and get stroke thickness 10; the
    // others get 8.
    const bool asian = lang == 100 || lang == 101 || lang == 120 || lang == 130;
    EXPECT_EQ(scanParams, (std::vector<std::pair<bool, int32_t>>{{asian, asian ? 10 : 8}}));
    tool.reset();
  }
  // The loop went through other interface languages, so the shared one is set back for whatever
  // runs next.
  UILang().SetCurrentUILangID(kUILangEnglish);
}

TEST_F(ToolWindow, ClicksOutsideTheMainPaneOrOnItsEdgeDoNothing) {
  Make();
  ui.Click(kOrgImageButton);
  traced.clear();
  const platform::ui::SRect help = window->Bounds(kHelpButton);
  // Edges do not count as inside: y = 0 lies on the pane's border, and x = help.left in the next
  // click lies on the button's.
  ui.ClickAt(*window, help.left + 5, 0);        // the pane's top edge
  ui.ClickAt(*window, help.left, help.top + 5);  // the button's edge
  ui.ClickAt(*window, 100, 100);                 // the scanned-image pane
  // This point is well inside the help button, so it is the last argument, 2, that keeps the
  // action from running.
  ui.ClickAt(*window, help.left + 5, help.top + 5, 2);
  EXPECT_EQ(traced, (std::vector<std::string>{"up", "up", "up", "up"}));
  EXPECT_TRUE(launcher.started.empty());
}

TEST_F(ToolWindow, TheSettingsPaneReplacesTheButtonsAndClosingItReturns) {
  Make();
  // The image pane is opened first so that leaving the settings has something to restore.
  ui.Click(kOrgImageButton);
  ui.Click(kSettingButton);
  EXPECT_TRUE(tool->InSettings());
  EXPECT_EQ(window->Title(), UILang().GetUIString(10));
  EXPECT_FALSE(window->IsShown(kMainPane));
  EXPECT_FALSE(window->IsShown(kImagePane));
  EXPECT_TRUE(window->IsShown(kSettingsTabControl));
  EXPECT_EQ(window->Bounds(kSettingsPane).left, 5);
  EXPECT_EQ(window->Bounds(kSettingsPane).top, 5);
  EXPECT_EQ(window->ContentSize().second, 220);
  // The buttons take no clicks while the settings are shown.
  traced.clear();
  ui.ClickAt(*window, 330, 20);
  EXPECT_EQ(traced, std::vector<std::string>{"up"});

  // Closing while the settings are shown leads back to the buttons instead of quitting. The image
  // pane returns with them, giving 48 + 120 = 168.
  ASSERT_TRUE(ui.Close(*window));
  EXPECT_FALSE(ui.Quitting());
  EXPECT_FALSE(tool->InSettings());
  EXPECT_TRUE(window->IsWindowVisible());
  EXPECT_EQ(window->Title(), "Lumenta");
  EXPECT_TRUE(tool->ImageShown());
  EXPECT_TRUE(window->IsShown(kImagePane));
  EXPECT_EQ(window->ContentSize().second, 168);

  ui.Click(kSettingButton);
  // 7 is neither kSettingsOK nor kSettingsCancel, so the settings stay open.
  tool->DataSettingCallBack(7);
  EXPECT_TRUE(tool->InSettings());
  tool->DataSettingCallBack(kSettingsCancel);
  EXPECT_FALSE(tool->InSettings());
}

TEST_F(ToolWindow, ClosingStoresThePlaceAndQuits) {
  Make();
  // The window is moved after creation, so the stored place must come from the window at closing
  // time and not from the old configuration.
  window->MoveTo(321, 123);
  ASSERT_TRUE(ui.Close(*window));
  EXPECT_TRUE(ui.Quitting());
  EXPECT_EQ(config->windowLeft, 321);
  EXPECT_EQ(config->windowTop, 123);
  // file_size throws when the file does not exist, so this fails both for a missing file and for
  // an empty one.
  EXPECT_NE(std::filesystem::file_size(config->FilePath()), 0u);
}

TEST_F(ToolWindow, TheAboutPictureOpensOneAboutWindowAnewAfterClosing) {
  Make();
  ASSERT_TRUE(ui.Click(kAboutPicture));
  // The second click finds the About window open and must not make another. After closing, the
  // count drops to 0 and a new click makes a fresh one.
  ASSERT_TRUE(ui.Click(kAboutPicture));
  EXPECT_EQ(ui.WindowCount(kAboutWindowName), 1u);
  ASSERT_TRUE(ui.Close(*ui.Window(kAboutWindowName)));
  EXPECT_EQ(ui.WindowCount(kAboutWindowName), 0u);
  ASSERT_TRUE(ui.Click(kAboutPicture));
  EXPECT_EQ(ui.WindowCount(kAboutWindowName), 1u);
  EXPECT_TRUE(window->IsWindowVisible());
}


// The settings pane and its web-page editor.
class SettingsPane : public ToolWindow {
protected:
  // Settings to be tested are changed before this call, because the pane's controls are filled
  // from the configuration when it opens.
  void Open() {
    Make();
    ASSERT_TRUE(ui.Click(kSettingButton));
    ASSERT_NE(tool->Settings(), nullptr);
  }
  void ShowWebPages() {
    // The tabs are not controls with ids of their own, so the click goes 5 inside the right end of
    // the tab control, where the last tab lies.
    const platform::ui::SRect tabs = window->Bounds(kSettingsTabControl);
    ui.ClickAt(*window, tabs.Right() - 5, tabs.top + 5);
    ASSERT_EQ(tool->Settings()->CurrentTab(), 2);
  }
  // Reads the configuration rather than the list control, so it shows what was really stored.
  std::vector<std::string> PageNames() const {
    std::vector<std::string> names;
    for (const auto& [name, address] : config->GetWebPages()) names.push_back(name);
    return names;
  }
  // Null while no editor is open, which the tests use to tell that it has closed.
  platform::ui::IWindow* Editor() const { return ui.Window(kEditWebPageWindowName); }
};

TEST_F(SettingsPane, EnglishShowsTheTextDirectionHorizontalAndDisabledAndOKKeepsIt) {
  config->recogLang = 110;
  config->directionDetect = kDirectionVertical;
  config->directionDetectImage = 5;
  Open();
  // Horizontal is the second entry here but the first in the image-direction pop-up below, so the
  // two expected values differ.
  EXPECT_EQ(window->Value(kTextDirectionPopUp), 2);
  EXPECT_FALSE(window->IsEnabled(kTextDirectionPopUp));
  EXPECT_TRUE(window->IsEnabled(kAddSpaceCheck));
  // A stored image direction the pop-up lacks shows Horizontal and is mended.
  EXPECT_EQ(window->Value(kImageDirectionPopUp), 1);
  EXPECT_EQ(config->directionDetectImage, kDirectionHorizontal);
  EXPECT_FALSE(window->IsEnabled(kHandSelector));
  ui.Click(kHandSelector);  // disabled: no menu
  EXPECT_FALSE(ui.OpenMenu());
  ui.Click(kImageDirectionPopUp);
  // Index 1 is the second entry, Vertical. Choosing it enables the hand selector, which was
  // disabled under Horizontal.
  ASSERT_TRUE(ui.Choose(window->Menu(kImageDirectionPopUp)[1].command));
  EXPECT_TRUE(window->IsEnabled(kHandSelector));
  ASSERT_TRUE(ui.Click(kSettingsOKButton));
  EXPECT_FALSE(tool->InSettings());
  // The disabled pop-up showed Horizontal for display only. OK must not write that back, or the
  // stored Vertical would be lost for the other languages.
  EXPECT_EQ(config->directionDetect, kDirectionVertical);
  EXPECT_EQ(config->directionDetectImage, kDirectionVertical);
}

TEST_F(SettingsPane, RemovingTheOnlyPageEmptiesTheListAndDisablesRemoveAndModify) {
  config->SetWebPages({{"Only", "only.example"}});
  Open();
  ShowWebPages();
  EXPECT_FALSE(window->IsEnabled(kWebPageRemove));
  // SelectRow counts from 1 while Rows and GetWebPages count from 0, so row 1 is Rows()[0].
  ASSERT_TRUE(ui.SelectRow(kWebPageList, 1));
  EXPECT_EQ(window->Rows(kWebPageList)[0], (std::vector<std::string>{"  1 ", "Only", "only.example"}));
  EXPECT_TRUE(window->IsEnabled(kWebPageRemove));
  EXPECT_TRUE(window->IsEnabled(kWebPageModify));
  ASSERT_TRUE(ui.Click(kWebPageRemove));
  EXPECT_TRUE(window->Rows(kWebPageList).empty());
  EXPECT_TRUE(config->GetWebPages().empty());
  EXPECT_FALSE(window->IsEnabled(kWebPageRemove));
  EXPECT_FALSE(window->IsEnabled(kWebPageModify));
}

TEST_F(SettingsPane, AddOpensAnEmptyEditorWhoseOKWaitsForBothFieldsAndCancelKeepsThePage) {
  Open();
  ShowWebPages();
  ASSERT_TRUE(ui.Click(kWebPageAdd));
  ASSERT_NE(Editor(), nullptr);
  // The tool window is hidden while the editor is open and comes back when it closes, by OK or by
  // the close box.
  EXPECT_FALSE(window->IsWindowVisible());
  EXPECT_EQ(Editor()->Text(kEditNameField), "");
  EXPECT_FALSE(Editor()->IsEnabled(kEditOK));
  ASSERT_TRUE(ui.Type(kEditNameField, "New page"));
  EXPECT_FALSE(Editor()->IsEnabled(kEditOK));
  ui.Click(kEditOK);  // disabled
  EXPECT_NE(Editor(), nullptr);
  ASSERT_TRUE(ui.Type(kEditAddressField, "new.example/find?q="));
  ui.Advance(platform::Millis(200));
  EXPECT_TRUE(Editor()->IsEnabled(kEditOK));
  ASSERT_TRUE(ui.Click(kEditOK));
  EXPECT_EQ(Editor(), nullptr);
  EXPECT_TRUE(window->IsWindowVisible());
  // The page was stored by the editor's own OK, so cancelling the settings afterwards does not
  // take it away.
  ASSERT_TRUE(ui.Click(kSettingsCancelButton));
  EXPECT_FALSE(tool->InSettings());
  EXPECT_EQ(PageNames(), (std::vector<std::string>{"Example dictionary", "Plain", "Local file", "New page"}));
}

TEST_F(SettingsPane, ClosingTheEditorCancelsAndAnExistingNameIsRefused) {
  Open();
  ShowWebPages();
  ui.Click(kWebPageAdd);
  ui.Type(kEditNameField, "Closed");
  ui.Type(kEditAddressField, "closed.example");
  ASSERT_TRUE(ui.Close(*Editor()));
  EXPECT_EQ(Editor(), nullptr);
  EXPECT_TRUE(window->IsWindowVisible());
  EXPECT_EQ(PageNames().size(), 3u);

  ui.Click(kWebPageAdd);
  ui.Type(kEditNameField, "Plain");
  ui.Type(kEditAddressField, "other.example");
  // The click is accepted, but the name is already taken: one alert names it, and the existing
  // page keeps its address.
  ASSERT_TRUE(ui.Click(kEditOK));
  ASSERT_EQ(ui.Alerts().size(), 1u);
  EXPECT_NE(ui.Alerts()[0].message.find("Plain"), std::string::npos);
  EXPECT_EQ(config->GetWebPages()[1], (std::pair<std::string, std::string>{"Plain", "example.org/find"}));
  EXPECT_EQ(PageNames().size(), 3u);
}

TEST_F(SettingsPane, ModifyOpensTheSelectedPageAndReplacesItInPlace) {
  Open();
  ShowWebPages();
  ASSERT_TRUE(ui.SelectRow(kWebPageList, 2));
  ASSERT_TRUE(ui.Click(kWebPageModify));
  ASSERT_NE(Editor(), nullptr);
  EXPECT_EQ(Editor()->Text(kEditNameField), "Plain");
  EXPECT_EQ(Editor()->Text(kEditAddressField), "example.org/find");
  ui.Type(kEditAddressField, "example.org/other");
  ASSERT_TRUE(ui.Click(kEditOK));
  // The name was left as "Plain", so a page being modified may keep its own name although a new
  // page may not reuse it.
  EXPECT_EQ(config->GetWebPages()[1], (std::pair<std::string, std::string>{"Plain", "example.org/other"}));
  EXPECT_EQ(PageNames().size(), 3u);
}

}  // namespace
}  // namespace Lumenta
