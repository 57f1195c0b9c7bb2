#include "platform/opener/testing/recording_launcher.h"
#include "platform/ui/gtk_ui.h"
#include "platform/ui/testing/gtk_test_support.h"
#include "scanner/core/config_data.h"
#include "scanner/testing/pen_bitmap.h"
#include "scanner/windows/wnd_full_screen.h"
#include "testsupport/display/needs_display.h"

#include <cairo.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace Lumenta {
namespace {

using platform::ui::testing::CountPixels;
using platform::ui::testing::PumpUntil;

// The tool window, the line with the word framed, the settings, the web-page
// editor and the About window as the display shows them.
TEST(WindowsOnGtk, SnapshotsShowTheToolWindowTheFramedWordTheSettingsTheEditorAndAbout) {
  TVO_NEED_DISPLAY();
  std::string error;
  std::unique_ptr<platform::ui::IUi> ui = platform::ui::MakeGtkUi(error);
  ASSERT_NE(ui, nullptr) << error;
  SConfigOptions options;
  options.folder = ::testing::TempDir() + "gtk";
  options.getenv = [](const char*) -> const char* { return nullptr; };
  CConfigData config(options);
  config.windowLeft = 20;
  config.windowTop = 20;
  platform::opener::CRecordingLauncher launcher;
  SToolWindowOptions windowOptions;
  windowOptions.resourcesFolder = TVO_SCANNER_RESOURCES;
  windowOptions.launcher = &launcher;
  windowOptions.trace = [](const char*) {};
  CWndFullScreen tool(*ui, config, windowOptions);
  ASSERT_TRUE(tool.Create());
  platform::ui::IWindow& window = *tool.GetWindowRef();
  const std::string folder = ::testing::TempDir();
  const auto snapshot = [&](platform::ui::IWindow& w, const std::string& name, const std::function<bool(const std::string&)>& ok) {
    const std::string path = folder + name + ".png";
    return PumpUntil([&] { return ui->Snapshot(w, path, error) && ok(path); });
  };
  // The window as large as its layout says, however large its widgets
  // would like to be.
  const auto sizeOf = [](const std::string& png) {
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    const std::pair<int, int> size{cairo_image_surface_get_width(image), cairo_image_surface_get_height(image)};
    cairo_surface_destroy(image);
    return size;
  };
  const auto laidOut = [&](platform::ui::IWindow& w, const std::string& png) {
    const auto [width, height] = w.ContentSize();
    return sizeOf(png) == std::pair<int, int>{width, height};
  };
  const auto sizes = [&](platform::ui::IWindow& w, const std::string& name) {
    const auto [width, height] = sizeOf(folder + name + ".png");
    const auto [laidWidth, laidHeight] = w.ContentSize();
    return " (" + std::to_string(width) + "x" + std::to_string(height) + ", laid out " + std::to_string(laidWidth) +
           "x" + std::to_string(laidHeight) + ")";
  };
  const auto notBlank = [](const std::string& png) {
    return CountPixels(png, [](uint32_t p) { return p != 0 && p != 0xFFFFFF && (p & 0xFF) != ((p >> 8) & 0xFF); }) > 50;
  };
  EXPECT_TRUE(snapshot(window, "tool", [&](const std::string& png) { return laidOut(window, png) && notBlank(png); }))
      << error << sizes(window, "tool");

  tool.DoOrgImage();
  const std::vector<uint8_t> line = testing::PenBitmap(200, 40);
  ASSERT_EQ(CWndFullScreen::ImageProcessCallBack(&tool, line.data(), static_cast<int32_t>(line.size()), 0), 0);
  const int32_t word[4] = {20, 5, 60, 30};
  CWndFullScreen::SwitchOrgImage(&tool, word);
  // Online translation on: the area frames the word.
  tool.ImageArea()->SetHighlightOn(true);
  EXPECT_TRUE(snapshot(window, "online", [](const std::string& png) {
    return CountPixels(png, [](uint32_t p) { return p == 0xFF0000; }) >= 2 * 40 + 2 * 25 - 8;
  })) << error;

  tool.DoSetting();
  // Drawn once the window has gone from the buttons and the line (168 high)
  // to the settings' size, and the line's black stripes (or the black of a
  // part not drawn yet) are gone.
  EXPECT_TRUE(snapshot(window, "settings", [&](const std::string& png) {
    return laidOut(window, png) && notBlank(png) && CountPixels(png, [](uint32_t p) { return p == 0; }) < 50;
  }))
      << error << sizes(window, "settings");
  ASSERT_TRUE(tool.Settings() != nullptr);
  // Away from the tool window, which stays above it.
  ASSERT_TRUE(tool.Settings()->Editor().DoModal("Name", "example.org", 500, 400, [](int32_t) {}));
  platform::ui::IWindow* editor = tool.Settings()->Editor().GetWindowRef();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(snapshot(*editor, "editor", [&](const std::string& png) {
    // Drawn: the dialog's own grey, not the black of a window not yet
    // drawn.
    return CountPixels(png, [](uint32_t p) { return p != 0 && p != 0xFFFFFF; }) > 5000 && laidOut(*editor, png);
  })) << error << sizes(*editor, "editor");
  tool.Settings()->Editor().DoCancel();
  tool.ComeBackFromSetting();

  ASSERT_TRUE(tool.DoAbout());
  tool.About().GetWindowRef()->MoveTo(500, 400);
  // The maker's logo is orange.
  EXPECT_TRUE(snapshot(*tool.About().GetWindowRef(), "about", [&](const std::string& png) {
    return CountPixels(png, [](uint32_t p) { return p == 0xE69614; }) > 100 && laidOut(*tool.About().GetWindowRef(), png);
  })) << error << sizes(*tool.About().GetWindowRef(), "about");
}

}  // namespace
}  // namespace Lumenta
