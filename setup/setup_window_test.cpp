/*
 * Drives the menu window through a headless UI and a launcher that records what it is asked to
 * open, so neither a screen nor real applications are involved. The fixture class opens a window
 * on a data folder and sends it pointer events, then looks at control states, launches, alerts and
 * log lines. Tests of failures write their own data folder or make the launcher fail. The snapshot
 * tests go through RenderSetupWindow and compare its PNG files with golden pictures by counting
 * differing pixels.
 */
#include "setup/setup_window.h"
#include "setup/setup_test_support.h"

#include "platform/opener/testing/recording_launcher.h"
#include "platform/ui/headless_ui.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace LumentaSetup {
namespace {

using testing_support::CDataFolder;

const std::string kFixture = std::string(TVO_SETUP_TESTDATA) + "/fixture";
const std::string kGolden = std::string(TVO_SETUP_TESTDATA) + "/golden";

// Stands in for the process environment, so the language does not depend on the machine. A name
// not in the map gives null, as getenv does. The returned pointer refers to the map inside the
// function object and is good only while that object lives.
GetEnvFunction Environment(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> const char* {
    const auto it = values.find(name);
    return it == values.end() ? nullptr : it->second.c_str();
  };
}

// m_ui and m_launcher are declared before m_setup and so outlive it, which its destructor and its
// launcher pointer rely on. Open may be called again in one test: the old window is disposed of
// when m_setup is replaced, before Start makes the new one.
class SetupWindowTest : public ::testing::Test {
protected:
  void Open(const std::string& folder = kFixture) {
    SSetupOptions options;
    options.dataFolder = folder;
    options.getenv = Environment({{"LANG", "en_US.UTF-8"}});
    options.launcher = &m_launcher;
    options.log = [this](const std::string& line) { m_log.push_back(line); };
    m_setup = std::make_unique<CSetupWindow>(m_ui, options);
    m_started = m_setup->Start();
  }
  platform::ui::IWindow& Window() { return *m_setup->Window(); }
  std::vector<int32_t> States() {
    std::vector<int32_t> states;
    for (const SetupControl& c : m_setup->Controls()) states.push_back(c.state);
    return states;
  }

  platform::ui::CHeadlessUi m_ui;
  platform::opener::CRecordingLauncher m_launcher;
  std::unique_ptr<CSetupWindow> m_setup;
  std::vector<std::string> m_log;
  bool m_started = false;
};

// The fixture's controls: (40, 40)-(280, 80) OPEN a.pkg, (40, 100)-(280,
// 140) GOURL, (40, 160)-(280, 200) EXIT.
TEST_F(SetupWindowTest, PointerScenarios) {
  enum EStep { move, down, up, leave, deactivate };
  struct SStep {
    EStep step;
    int32_t x = 0;
    int32_t y = 0;
  };
  // The states are 1 for normal, 2 for pressed and 3 for mouse-over, and mouseOver is an index or
  // -1. In the drag off and back case, the press makes control 0 state 2, y = 90 falls between the
  // controls and makes it 1, the return makes it 2 again, and the release clicks it and leaves it
  // at 3. In the case of a release over another, control 1 ends at 3 but nothing is opened.
  const struct {
    const char* name;
    std::vector<SStep> steps;
    std::vector<int32_t> states;
    int32_t mouseOver;
    size_t opened;
  } cases[] = {
      {"press, drag off, release elsewhere", {{down, 160, 60}, {move, 160, 90}, {up, 160, 90}}, {1, 1, 1}, -1, 0},
      {"press, drag off and back, release",
       {{down, 160, 60}, {move, 160, 90}, {move, 160, 60}, {up, 160, 60}},
       {3, 1, 1},
       0,
       1},
      {"press one, release over another", {{down, 160, 60}, {move, 160, 120}, {up, 160, 120}}, {1, 3, 1}, 1, 0},
      {"pressed, over another", {{down, 160, 60}, {move, 160, 120}}, {1, 1, 1}, -1, 0},
      {"a press on the right edge hits", {{down, 280, 60}, {up, 280, 60}}, {3, 1, 1}, 0, 1},
      {"one past the edge does not", {{down, 281, 60}, {up, 281, 60}}, {1, 1, 1}, -1, 0},
      {"pressed and held", {{move, 160, 60}, {down, 160, 60}}, {2, 1, 1}, 0, 0},
      {"mouse over", {{move, 160, 60}}, {3, 1, 1}, 0, 0},
      {"mouse over moves on", {{move, 160, 60}, {move, 160, 120}}, {1, 3, 1}, 1, 0},
      {"focus out ends mouse over", {{move, 160, 60}, {deactivate}}, {1, 1, 1}, -1, 0},
      {"leaving ends mouse over", {{move, 160, 120}, {leave}}, {1, 1, 1}, -1, 0},
      {"a drag outside the window still tracks", {{down, 160, 60}, {move, -30, 500}, {up, -30, 500}}, {1, 1, 1}, -1, 0},
  };
  for (const auto& c : cases) {
    // The launcher is shared by the cases, so the launches of the one before must not be counted.
    m_launcher.started.clear();
    Open();
    ASSERT_TRUE(m_started) << c.name;
    for (const SStep& s : c.steps) {
      switch (s.step) {
        case move: m_ui.PointerMove(Window(), s.x, s.y); break;
        case down: m_ui.PointerDown(Window(), s.x, s.y); break;
        case up: m_ui.PointerUp(Window(), s.x, s.y); break;
        case leave: m_ui.PointerLeave(Window()); break;
        case deactivate: m_ui.Deactivate(Window()); break;
      }
    }
    EXPECT_EQ(States(), c.states) << c.name;
    EXPECT_EQ(m_setup->MouseOverControl(), c.mouseOver) << c.name;
    EXPECT_EQ(m_launcher.started.size(), c.opened) << c.name;
    // Cases that stop before the release may rightly still hold a control, so this is checked only
    // after an up step.
    if (c.steps.back().step == up) {
      EXPECT_EQ(m_setup->PressedControl(), -1) << c.name;
    }
    // No case touches the EXIT control, so none may quit.
    EXPECT_FALSE(m_ui.Quitting()) << c.name;
  }
}

TEST_F(SetupWindowTest, ClicksRunTheirCommands) {
  Open();
  ASSERT_TRUE(m_started);
  EXPECT_TRUE(m_setup->Waiting());
  // The fixture's dialog is 320 x 240, which puts the centred window at (1920 - 320) / 2 = 800 and
  // (1080 - 240) / 2 = 420.
  const auto [width, height] = Window().ContentSize();
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);
  EXPECT_EQ(Window().Title(), "Setup");
  // Centred on the headless screen of 1920 x 1080.
  EXPECT_EQ(Window().Position(), std::make_pair(800, 420));
  ASSERT_TRUE(m_ui.ClickAt(Window(), 160, 60));
  ASSERT_EQ(m_launcher.started.size(), 1u);
  // The launch is compared with the resolved path, so links or dots in the test data's own path do
  // not matter.
  EXPECT_EQ(m_launcher.started[0].back(), std::filesystem::canonical(kFixture + "/a.pkg").string());
  ASSERT_TRUE(m_ui.ClickAt(Window(), 160, 120));
  ASSERT_EQ(m_launcher.started.size(), 2u);
  EXPECT_EQ(m_launcher.started[1].back(), "https://example.org/");
  EXPECT_FALSE(m_ui.Quitting());
  // EXIT comes last because it ends the run; the check before it shows that the first two clicks
  // did not.
  ASSERT_TRUE(m_ui.ClickAt(Window(), 160, 180));
  EXPECT_TRUE(m_ui.Quitting());
  EXPECT_TRUE(m_ui.Alerts().empty());
}

TEST_F(SetupWindowTest, ClosingTheWindowQuits) {
  Open();
  ASSERT_TRUE(m_ui.Close(Window()));
  EXPECT_TRUE(m_ui.Quitting());
  EXPECT_TRUE(m_launcher.started.empty());
}

TEST_F(SetupWindowTest, AMissingFontFallsBackToDejaVuSansBoldAndSaysSo) {
  CDataFolder data;
  std::string ini;
  std::string error;
  ASSERT_TRUE(ReadSmallFile(kFixture + "/setup.ini", kMaxIniBytes, ini, error));
  const size_t at = ini.find("DejaVuSans-Bold");
  ASSERT_NE(at, std::string::npos);
  // 15 is the length of "DejaVuSans-Bold", so exactly the old name is replaced.
  ini.replace(at, 15, "NoSuchFont-Bold");
  data.Write("setup.ini", ini);
  // With the picture in place, the missing font is the only thing to log, which the count of one
  // line below relies on.
  std::filesystem::copy_file(kFixture + "/background.jpg", data.Path() + "/background.jpg");
  Open(data.Path());
  ASSERT_TRUE(m_started);
  ASSERT_EQ(m_log.size(), 1u);
  EXPECT_NE(m_log[0].find("NoSuchFont-Bold"), std::string::npos);
  EXPECT_NE(m_log[0].find("DejaVu Sans Bold"), std::string::npos);
  // Drawn as the fixture, whose font is that one.
  const std::string png = data.Path() + "/fallback.png";
  ASSERT_TRUE(m_ui.Snapshot(Window(), png, error)) << error;
  const int differ = testing_support::DifferentPixels(png, kGolden + "/en.png");
  // DifferentPixels gives -1 for an unreadable file or another size, which would pass the upper
  // limit alone. That limit is 320 * 240 / 400 = 192 pixels.
  EXPECT_GE(differ, 0);
  EXPECT_LE(differ, testing_support::AllowedDifferentPixels(320, 240));
}

TEST_F(SetupWindowTest, AFailedOpenIsToldAndTheWindowStays) {
  // Set before the click, so the failure comes from the launch and not from opening the window.
  m_launcher.failWith = "no application";
  Open();
  ASSERT_TRUE(m_ui.ClickAt(Window(), 160, 60));
  ASSERT_EQ(m_ui.Alerts().size(), 1u);
  EXPECT_NE(m_ui.Alerts()[0].message.find("a.pkg"), std::string::npos);
  EXPECT_EQ(m_ui.Alerts()[0].detail, "no application");
  EXPECT_TRUE(m_ui.Alerts()[0].stop);
  EXPECT_TRUE(Window().IsWindowVisible());
  EXPECT_FALSE(m_ui.Quitting());
}

TEST_F(SetupWindowTest, ABadIniFileIsToldTwiceAndEnds) {
  CDataFolder data;
  // One language is announced but its Lang1Sname key is left out, so reading fails before there is
  // a window.
  data.Write("setup.ini", "[MAIN]\nNumberLang=1\n");
  Open(data.Path());
  EXPECT_FALSE(m_started);
  EXPECT_TRUE(m_setup->Waiting());  // for the alerts
  ASSERT_EQ(m_ui.Alerts().size(), 1u);
  EXPECT_EQ(m_ui.Alerts()[0].message, kIniErrorMessage);
  EXPECT_NE(m_ui.Alerts()[0].detail.find("Lang1Sname"), std::string::npos);
  EXPECT_FALSE(m_ui.Quitting());
  // Answering the first alert is what raises the second. Alerts() keeps the answered one, so the
  // count goes to 2, and only the second answer quits.
  ASSERT_TRUE(m_ui.AnswerAlert(0));
  ASSERT_EQ(m_ui.Alerts().size(), 2u);
  EXPECT_EQ(m_ui.Alerts()[1].message, kReadIniErrorMessage);
  EXPECT_EQ(m_ui.Alerts()[1].detail, kReadIniErrorMessage);
  ASSERT_TRUE(m_ui.AnswerAlert(0));
  EXPECT_TRUE(m_ui.Quitting());
  // Start returned before HandleNew, so no main window was made.
  EXPECT_EQ(m_ui.WindowCount(kMainWindowName), 0u);
  ASSERT_FALSE(m_log.empty());
  EXPECT_NE(m_log[0].find("Lang1Sname"), std::string::npos);
}

TEST_F(SetupWindowTest, WithoutAPictureCaptionsAreDrawnOnThePlainColour) {
  CDataFolder data;
  std::string ini;
  {
    std::string bytes;
    std::string error;
    ASSERT_TRUE(ReadSmallFile(kFixture + "/setup.ini", kMaxIniBytes, bytes, error));
    ini = bytes;
  }
  data.Write("setup.ini", ini);  // its pictures are not beside it
  Open(data.Path());
  ASSERT_TRUE(m_started);
  EXPECT_FALSE(m_setup->HasPicture());
  // The picture is looked for before the font, so its note is the first line whatever the font
  // lookup logs.
  EXPECT_NE(m_log.front().find("background.jpg"), std::string::npos);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 320, 240);
  cairo_t* cr = cairo_create(surface);
  m_setup->Draw(cr, 320, 240);
  cairo_destroy(cr);
  // Cairo may hold back drawing, so the surface is flushed before its bytes are read directly.
  cairo_surface_flush(surface);
  const uint8_t* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // Rows are stride bytes apart and a pixel takes 4 bytes, with blue in the first on a
  // little-endian machine. One channel is enough to tell the grey, 0.93 * 255 = about 237, from
  // white at 255.
  const auto at = [&](int x, int y) { return pixels[y * stride + x * 4]; };  // blue
  EXPECT_NEAR(at(2, 2), 237, 1);  // the plain grey
  int white = 0;
  // The area of the first control, (40, 40) to (280, 80). Only pixels wholly covered by a glyph
  // reach 255, so the half-covered edges are not counted.
  for (int y = 40; y <= 80; ++y) {
    for (int x = 40; x <= 280; ++x) white += at(x, y) == 255;
  }
  EXPECT_GT(white, 50);  // the caption "Install" in white
  cairo_surface_destroy(surface);
}

// The headless drawing against committed snapshots, within the tolerance
// of DifferentPixels.
TEST(SetupSnapshots, MatchTheGoldenPictures) {
  // hover and press are control numbers from 1, with 0 for none. The last case names no language
  // and must give the same picture as English, the fixture's default section.
  const struct {
    std::map<std::string, std::string> env;
    int32_t hover;
    int32_t press;
    const char* golden;
  } cases[] = {
      {{{"LANG", "en_US.UTF-8"}}, 0, 0, "en.png"},
      {{{"LANG", "en_US.UTF-8"}}, 1, 0, "en_hover1.png"},
      {{{"LANGUAGE", "ja"}}, 0, 0, "ja.png"},
      {{{"LANGUAGE", "ja"}}, 0, 2, "ja_press2.png"},
      {{{"LANG", "C"}}, 0, 0, "en.png"},
  };
  CDataFolder out;
  for (const auto& c : cases) {
    platform::opener::CRecordingLauncher launcher;
    SSetupOptions options;
    options.dataFolder = kFixture;
    options.getenv = Environment(c.env);
    options.launcher = &launcher;
    // Notes are dropped here; a missing picture or font would show up in the pixel comparison
    // instead.
    options.log = [](const std::string&) {};
    // Both English cases without a pointer use the name en.png; the later one overwrites the file,
    // which has been compared by then.
    const std::string png = out.Path() + "/" + c.golden;
    std::string error;
    ASSERT_TRUE(RenderSetupWindow(options, c.hover, c.press, png, error)) << error;
    const int differ = testing_support::DifferentPixels(png, kGolden + "/" + c.golden);
    EXPECT_GE(differ, 0) << c.golden;
    EXPECT_LE(differ, testing_support::AllowedDifferentPixels(320, 240)) << c.golden;
  }
}

TEST(SetupSnapshots, HoverAndPressChangeMoreThanTheTolerance) {
  // So the comparison above can tell a caption drawn in the wrong state.
  const int allowed = testing_support::AllowedDifferentPixels(320, 240);
  // Each pair must differ in more than 192 pixels. An unreadable golden file gives -1 and so fails
  // here too.
  EXPECT_GT(testing_support::DifferentPixels(kGolden + "/en.png", kGolden + "/en_hover1.png"), allowed);
  EXPECT_GT(testing_support::DifferentPixels(kGolden + "/ja.png", kGolden + "/ja_press2.png"), allowed);
  EXPECT_GT(testing_support::DifferentPixels(kGolden + "/en.png", kGolden + "/ja.png"), allowed);
}

}  // namespace
}  // namespace LumentaSetup
