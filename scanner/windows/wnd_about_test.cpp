/*
 * Checks the About window on the headless UI, without a display. The fixture's tests open it
 * through DoAbout with the real resources and compare its controls with the interface strings,
 * then close and reopen it. The last test uses a folder without pictures to see Create fail and
 * clean up after itself.
 */
#include "scanner/windows/wnd_about.h"

#include "platform/ui/headless_ui.h"
#include "scanner/core/ui_lang.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Lumenta {
namespace {

class AboutWindow : public ::testing::Test {
protected:
  platform::ui::CHeadlessUi ui;
  // Declared after ui because it holds a reference to it: members are destroyed in reverse order,
  // so the window object goes first.
  CWndAbout about{ui, TVO_SCANNER_RESOURCES};
};

TEST_F(AboutWindow, ShowsTheProductTheMakerAndTheVersion) {
  ASSERT_TRUE(DoAbout(about, nullptr));
  platform::ui::IWindow* window = ui.Window(kAboutWindowName);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->IsWindowVisible());
  EXPECT_EQ(window->Title(), UILang().GetUIString(1));
  EXPECT_EQ(window->Text(kAboutProductText), UILang().GetUIString(63));
  EXPECT_EQ(window->Text(kAboutMakerText), UILang().GetUIString(62));
  EXPECT_EQ(window->Text(kAboutAddressText), UILang().GetUIString(65));
  EXPECT_EQ(window->Text(kAboutNoticeText), UILang().GetUIString(64));
  EXPECT_EQ(window->Text(kAboutVersionText), "1.0.0-11.23");
  ASSERT_NE(window->Image(kAboutLogo), nullptr);
  EXPECT_GT(window->Image(kAboutLogo)->width, 0);
  EXPECT_NE(window->Icon(), nullptr);
}

// A second DoAbout must give back the same window, and closing must clear the flag, the window and
// its controls so that a third call can build a new one.
TEST_F(AboutWindow, IsOneAtATimeAndMadeAnewAfterClosing) {
  ASSERT_TRUE(DoAbout(about, nullptr));
  platform::ui::IWindow* first = about.GetWindowRef();
  ASSERT_TRUE(DoAbout(about, nullptr));
  EXPECT_EQ(about.GetWindowRef(), first);
  EXPECT_EQ(ui.WindowCount(kAboutWindowName), 1u);

  ASSERT_TRUE(ui.Close(*first));
  EXPECT_FALSE(about.IsShown());
  EXPECT_EQ(about.GetWindowRef(), nullptr);
  EXPECT_EQ(ui.Window(kAboutWindowName), nullptr);
  EXPECT_FALSE(about.GetControlRefByID(kAboutLogo));
  EXPECT_EQ(about.SetVersionString(about.GetWindowRef()), kParamErr);

  ASSERT_TRUE(DoAbout(about, nullptr));
  EXPECT_TRUE(about.IsShown());
  EXPECT_EQ(ui.WindowCount(kAboutWindowName), 1u);
  EXPECT_TRUE(ui.Window(kAboutWindowName)->IsWindowVisible());
}

TEST(AboutWindowResources, AMissingLogoFailsCreateAndLeavesNoWindow) {
  platform::ui::CHeadlessUi ui;
  // The folder exists but holds no pictures. The missing program icon is tolerated, so Create gets
  // as far as the logo and fails there.
  const std::string empty = ::testing::TempDir() + "no-resources";
  std::filesystem::create_directories(empty);
  CWndAbout about(ui, empty);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(DoAbout(about, nullptr));
  const std::string message = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(message.find(kMakerLogoFile), std::string::npos) << message;
  EXPECT_FALSE(about.IsShown());
  EXPECT_EQ(about.GetWindowRef(), nullptr);
  EXPECT_EQ(ui.Window(kAboutWindowName), nullptr);
  // With the window gone there is no image view, so this returns false without looking for the
  // file.
  EXPECT_FALSE(about.SetImageByID(kAboutLogo, kMakerLogoFile));
}

}  // namespace
}  // namespace Lumenta
