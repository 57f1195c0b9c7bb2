#include "setup/setup_window.h"
#include "setup/setup_test_support.h"

#include "platform/opener/testing/recording_launcher.h"
#include "platform/ui/gtk_ui.h"
#include "platform/ui/testing/gtk_test_support.h"
#include "testsupport/display/needs_display.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace LumentaSetup {
namespace {

const std::string kFixture = std::string(TVO_SETUP_TESTDATA) + "/fixture";
const std::string kGolden = std::string(TVO_SETUP_TESTDATA) + "/golden";

using testing_support::DifferentPixels;

// The window on the display shows what the headless drawing shows, and
// the pointer moved over a control by XTest lights its caption.
TEST(SetupGtk, TheWindowOnScreenIsTheHeadlessDrawing) {
  TVO_NEED_DISPLAY();
  std::string error;
  std::unique_ptr<platform::ui::IUi> ui = platform::ui::MakeGtkUi(error);
  ASSERT_NE(ui, nullptr) << error;
  platform::opener::CRecordingLauncher launcher;
  SSetupOptions options;
  options.dataFolder = kFixture;
  options.getenv = [](const char* name) -> const char* { return std::string(name) == "LANG" ? "en_US.UTF-8" : nullptr; };
  options.launcher = &launcher;
  options.log = [](const std::string&) {};
  CSetupWindow setup(*ui, options);
  ASSERT_TRUE(setup.Start());
  const std::string shot = ::testing::TempDir() + "setup_gtk.png";
  const int allowed = testing_support::AllowedDifferentPixels(320, 240);
  int differ = -1;
  // Shown and drawn like the headless snapshot.
  const auto shows = [&](const char* golden) {
    differ = ui->Snapshot(*setup.Window(), shot, error) ? DifferentPixels(shot, kGolden + "/" + golden) : -1;
    return differ >= 0 && differ <= allowed;
  };
  ASSERT_TRUE(platform::ui::testing::PumpUntil([&] { return shows("en.png"); }))
      << "differs from en.png in " << differ << " pixels; " << error;

  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  // Where the window lies on the screen: from the X server, as no window
  // manager may have placed it where asked.
  Window child = 0;
  int sx = 0, sy = 0;
  Window target = 0;
  {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count);
    for (unsigned i = 0; i < count && !target; ++i) {
      char* title = nullptr;
      if (XFetchName(x, children[i], &title) && title) {
        if (std::string(title) == "Setup") target = children[i];
        XFree(title);
      }
    }
    if (children) XFree(children);
  }
  ASSERT_NE(target, 0u);
  XTranslateCoordinates(x, target, DefaultRootWindow(x), 0, 0, &sx, &sy, &child);
  XTestFakeMotionEvent(x, -1, sx + 160, sy + 60, CurrentTime);
  XFlush(x);
  ASSERT_TRUE(platform::ui::testing::PumpUntil([&] { return shows("en_hover1.png"); }))
      << "differs from en_hover1.png in " << differ << " pixels; " << error;
  EXPECT_EQ(setup.MouseOverControl(), 0);

  // Leaving the window ends the mouse-over.
  XTestFakeMotionEvent(x, -1, sx + 400, sy + 300, CurrentTime);
  XFlush(x);
  ASSERT_TRUE(platform::ui::testing::PumpUntil([&] { return setup.MouseOverControl() == -1; }));
  EXPECT_EQ(setup.Controls()[0].state, kStateNormal);

  // Pressed on the first control, dragged out of the window (the pointer
  // stays the window's) and back, released: its command runs.
  XTestFakeMotionEvent(x, -1, sx + 160, sy + 60, CurrentTime);
  XTestFakeButtonEvent(x, 1, True, CurrentTime);
  XFlush(x);
  ASSERT_TRUE(platform::ui::testing::PumpUntil([&] { return setup.PressedControl() == 0; }));
  XTestFakeMotionEvent(x, -1, sx + 400, sy + 300, CurrentTime);
  XFlush(x);
  ASSERT_TRUE(platform::ui::testing::PumpUntil([&] { return setup.Controls()[0].state == kStateNormal; }));
  XTestFakeMotionEvent(x, -1, sx + 150, sy + 70, CurrentTime);
  XFlush(x);
  ASSERT_TRUE(platform::ui::testing::PumpUntil([&] { return setup.Controls()[0].state == kStatePressed; }));
  XTestFakeButtonEvent(x, 1, False, CurrentTime);
  XFlush(x);
  ASSERT_TRUE(platform::ui::testing::PumpUntil([&] { return !launcher.started.empty(); }));
  EXPECT_EQ(launcher.started[0].back().substr(launcher.started[0].back().size() - 6), "/a.pkg");
  EXPECT_EQ(setup.PressedControl(), -1);
  XCloseDisplay(x);
}

}  // namespace
}  // namespace LumentaSetup
