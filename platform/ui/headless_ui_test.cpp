/*
 * Drives the headless backend as a user would, with clicks, typing, menu choices and steps of a
 * manual clock, and checks the events, values and pixels that result. The fixture opens one window
 * from kLayout and hooks a recorder to it. The recorder's answer decides whether the backend's
 * standard handling follows an event, so some tests switch it midway. gtest builds the fixture
 * anew for each test, so no window or event carries over from one to the next.
 */
#include "platform/ui/headless_ui.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <thread>

namespace platform::ui {
namespace {

// Drawn texts load fonts, which cairo and fontconfig keep until told to
// let go; the leak checker would count them.
class CReleaseFonts : public testing::Environment {
  // Runs once, after the last test. cairo's cached fonts hold on to fontconfig objects, so cairo
  // lets go first and FcFini comes second.
  void TearDown() override {
    cairo_debug_reset_static_data();
    FcFini();
  }
};
// Registered while globals are initialised, so it is in place before the tests run; gtest owns the
// object and deletes it.
const testing::Environment* const kReleaseFonts = testing::AddGlobalTestEnvironment(new CReleaseFonts);

// A pane with a button, a check box, tabs and a pop-up; a second pane
// with an edit field; a picture on the content itself.
const SWindowLayout kLayout{"Sample",
                            200,
                            120,
                            {
                                {10, EKind::Pane, {0, 0, 200, 60}},
                                {11, EKind::IconButton, {5, 5, 30, 30}, 10},
                                {12, EKind::CheckBox, {40, 5, 60, 20}, 10, "Check"},
                                {13, EKind::Tabs, {100, 5, 90, 20}, 10, "A|B|C"},
                                {14, EKind::PopUpButton, {40, 30, 80, 20}, 10},
                                {20, EKind::Pane, {0, 60, 200, 60}},
                                {21, EKind::EditField, {5, 65, 100, 20}, 20},
                                {30, EKind::Picture, {150, 70, 40, 40}},
                            }};

struct SRecorder {
  std::vector<SEvent> events;
  int32_t answer = kNotHandled;
  // The lambda captures this, so the recorder must stay at its address while a window may send it
  // events. It reads answer afresh at each event, so a test can change it after the window is
  // made.
  EventHandler Handler() {
    return [this](const SEvent& e) {
      events.push_back(e);
      return answer;
    };
  }
  std::vector<EEvent> Kinds() const {
    std::vector<EEvent> kinds;
    for (const SEvent& e : events) kinds.push_back(e.kind);
    return kinds;
  }
};

class HeadlessUi : public testing::Test {
protected:
  void SetUp() override {
    SWindowOptions options;
    options.title = "Sample";
    options.events = {EEvent::MouseDown, EEvent::MouseUp, EEvent::ControlHit, EEvent::ValueChanged,
                      EEvent::TextChanged, EEvent::Close, EEvent::Activate};
    options.handler = recorder.Handler();
    std::string error;
    window = ui.CreateWindow(kLayout, options, error);
    // A fatal failure in SetUp keeps the test body from running, so the tests use window without
    // checking it for null.
    ASSERT_NE(window, nullptr) << error;
    // Showing does not make the window active; the first click does.
    window->Show();
  }

  // Declared before ui, which is given its address, so that it is destroyed after ui.
  CManualClock clock;
  CHeadlessUi ui{SHeadlessOptions{&clock, "/tmp/saved.jpg"}};
  SRecorder recorder;
  IWindow* window = nullptr;
};

// Each table breaks one rule: identifier 1 comes twice, button 2 names pane 3 before that is
// listed, and button 5 names 4, which is a button and not a pane.
TEST(HeadlessUiLayout, RefusesRepeatedIdentifiersAndPanesNotListedBefore) {
  CHeadlessUi ui;
  std::string error;
  EXPECT_EQ(ui.CreateWindow({"W", 10, 10, {{1, EKind::Pane, {}}, {1, EKind::Button, {}}}}, {}, error), nullptr);
  EXPECT_NE(error.find("control 1"), std::string::npos) << error;
  EXPECT_EQ(ui.CreateWindow({"W", 10, 10, {{2, EKind::Button, {}, 3}, {3, EKind::Pane, {}}}}, {}, error), nullptr);
  EXPECT_NE(error.find("pane 3"), std::string::npos) << error;
  EXPECT_EQ(ui.CreateWindow({"W", 10, 10, {{4, EKind::Button, {}}, {5, EKind::Button, {}, 4}}}, {}, error), nullptr);
}

TEST_F(HeadlessUi, AClickHitsTheControlStrictlyInsideUnlessTheHandlerTakesTheMouseDown) {
  ASSERT_TRUE(ui.Click(11));
  EXPECT_EQ(recorder.Kinds(), (std::vector<EEvent>{EEvent::Activate, EEvent::MouseDown, EEvent::ControlHit,
                                                   EEvent::MouseUp}));
  // The click lands in the middle of the button: left 5 + width 30 / 2 = 20.
  EXPECT_EQ(recorder.events[1].x, 20);
  EXPECT_EQ(recorder.events[2].control, 11);
  EXPECT_EQ(ui.ActiveWindow(), window);

  recorder.events.clear();
  ui.ClickAt(*window, 5, 20);  // on the button's edge
  // x = 5 equals the button's left, and ContainsStrictly needs x > left, so nothing is hit.
  // Activate is missing because the window is already active.
  EXPECT_EQ(recorder.Kinds(), (std::vector<EEvent>{EEvent::MouseDown, EEvent::MouseUp}));

  recorder.events.clear();
  recorder.answer = kHandled;
  ui.Click(11);
  EXPECT_EQ(recorder.Kinds(), (std::vector<EEvent>{EEvent::MouseDown, EEvent::MouseUp}));
}

TEST_F(HeadlessUi, HiddenPanesAndDisabledControlsTakeNoClicks) {
  window->SetEnabled(11, false);
  ui.Click(11);
  // Hiding the pane leaves the check box's own flag alone: IsVisible(12) stays true, while
  // IsShown(12) turns false because it asks the pane too.
  window->SetVisible(10, false);
  EXPECT_FALSE(window->IsShown(12));
  EXPECT_TRUE(window->IsVisible(12));
  EXPECT_FALSE(ui.Click(12));
  for (const SEvent& e : recorder.events) EXPECT_NE(e.kind, EEvent::ControlHit);
  EXPECT_EQ(window->Value(12), 0);
}

TEST_F(HeadlessUi, CheckBoxesTabsEditFieldsAndListsChangeAsTheUserDoes) {
  ui.Click(12);
  EXPECT_EQ(window->Value(12), 1);
  // Three titles share a width of 90, 30 each. x = 180 is 80 from the left edge at 100, which
  // falls in the third tab.
  ui.ClickAt(*window, 180, 15);
  EXPECT_EQ(window->Value(13), 3);
  EXPECT_TRUE(ui.Type(21, "typed"));
  EXPECT_EQ(window->Text(21), "typed");
  EXPECT_FALSE(ui.Type(12, "x"));  // not an edit field
  std::vector<int32_t> changed;
  for (const SEvent& e : recorder.events) {
    if (e.kind == EEvent::ValueChanged || e.kind == EEvent::TextChanged) changed.push_back(e.control);
  }
  EXPECT_EQ(changed, (std::vector<int32_t>{12, 13, 21}));
}

TEST_F(HeadlessUi, APopUpButtonsChoiceSetsItsValueAndReachesTheCommandHandler) {
  std::vector<uint32_t> commands;
  ui.SetCommandHandler([&](uint32_t command) {
    commands.push_back(command);
    return kNotHandled;
  });
  window->SetMenu(14, {{"One", 101}, {"Two", 102}});
  // Starts on the first item, so the 2 seen below can only come from the choice.
  window->SetValue(14, 1);
  ASSERT_TRUE(ui.Click(14));
  ASSERT_TRUE(ui.OpenMenu());
  // The menu opens at the button's lower edge: top 30 + height 20 = 50.
  EXPECT_EQ(ui.OpenMenu()->top, 50);
  // A command that is not in the menu is refused and leaves the menu open, so the next Choose
  // still finds it.
  EXPECT_FALSE(ui.Choose(999));
  EXPECT_TRUE(ui.Choose(102));
  EXPECT_EQ(window->Value(14), 2);
  EXPECT_EQ(commands, std::vector<uint32_t>{102});
  EXPECT_FALSE(ui.OpenMenu());
  EXPECT_FALSE(ui.Choose(101));
}

TEST_F(HeadlessUi, PopUpMenusAnswerTheirChoiceOrZeroWhenDismissed) {
  std::vector<uint32_t> answers;
  ui.PopUpMenu(*window, 5, 45, {{"A", 1}, {"B", 2}}, [&](uint32_t c) { answers.push_back(c); });
  EXPECT_TRUE(ui.Dismiss());
  ui.PopUpMenu(*window, 5, 45, {{"A", 1}, {"B", 2}}, [&](uint32_t c) { answers.push_back(c); });
  EXPECT_TRUE(ui.Choose(2));
  EXPECT_EQ(answers, (std::vector<uint32_t>{0, 2}));
}

TEST_F(HeadlessUi, AWindowDisposedInsideItsOwnCloseHandlerGoesSafely) {
  recorder.answer = kHandled;
  SWindowOptions options;
  options.events = {EEvent::Close};
  // Declared ahead of the handler, which captures it by reference and reads it only at the close,
  // once CreateWindow has filled it in.
  IWindow* second = nullptr;
  bool closed = false;
  options.handler = [&](const SEvent&) {
    closed = true;
    ui.DisposeWindow(second);
    return kHandled;
  };
  std::string error;
  second = ui.CreateWindow({"Second", 50, 50, {}}, options, error);
  ASSERT_NE(second, nullptr);
  second->Show();
  EXPECT_EQ(ui.Window("Second"), second);
  EXPECT_TRUE(ui.Close(*second));
  EXPECT_TRUE(closed);
  // The window is gone and second dangles, so the check goes by name and leaves the pointer alone.
  EXPECT_EQ(ui.Window("Second"), nullptr);
  // Unhandled, a close hides the window.
  recorder.answer = kNotHandled;
  EXPECT_TRUE(ui.Close(*window));
  EXPECT_FALSE(window->IsWindowVisible());
  EXPECT_FALSE(ui.Click(11));
}

TEST_F(HeadlessUi, NeverActivatedWindowsStayInactive) {
  SWindowOptions options;
  options.neverActivate = true;
  std::string error;
  IWindow* tool = ui.CreateWindow({"Tool", 50, 50, {{1, EKind::Button, {0, 0, 50, 50}}}}, options, error);
  ASSERT_NE(tool, nullptr);
  tool->Show();
  ui.Click(1);
  // The fixture's window is shown but was not clicked, so null means that neither window is
  // active.
  EXPECT_EQ(ui.ActiveWindow(), nullptr);
}

TEST_F(HeadlessUi, MovingAPaneCarriesItsControls) {
  // Pane 20 goes from (0, 60) to (5, 5), a shift of (5, -55), which takes field 21 from (5, 65) to
  // (10, 10). Picture 30 lies on the content itself and stays.
  window->MoveControl(20, 5, 5);
  EXPECT_EQ(window->Bounds(20), (SRect{5, 5, 200, 60}));
  EXPECT_EQ(window->Bounds(21), (SRect{10, 10, 100, 20}));
  EXPECT_EQ(window->Bounds(30), (SRect{150, 70, 40, 40}));
}

TEST_F(HeadlessUi, AWindowPlacedOffTheScreenComesBackInside) {
  window->MoveTo(800, 1000);
  // The window is 120 high, so a top of 960 puts its lower edge at 1080; a left of 800 fits as it
  // is.
  EXPECT_EQ(window->Position(), (std::pair<int32_t, int32_t>{800, 1000 - 40}));
  window->MoveTo(-30, 20);
  EXPECT_EQ(window->Position(), (std::pair<int32_t, int32_t>{0, 20}));
}

TEST_F(HeadlessUi, TimersFireOnceWhenTheManualClockPassesThem) {
  std::vector<int> fired;
  ui.AddTimer(Millis(100), [&] { fired.push_back(1); });
  const uint64_t cancelled = ui.AddTimer(Millis(50), [&] { fired.push_back(2); });
  // The inner timer is due at 30 + 10 = 40 ms, so it must fire within the same Advance of 99 ms
  // that fires the outer one.
  ui.AddTimer(Millis(30), [&] {
    fired.push_back(3);
    ui.AddTimer(Millis(10), [&] { fired.push_back(4); });
  });
  ui.CancelTimer(cancelled);
  ui.Advance(Millis(99));
  EXPECT_EQ(fired, (std::vector<int>{3, 4}));
  ui.Advance(Millis(1));
  // A long further step shows that fired timers do not come back.
  ui.Advance(Millis(1000));
  EXPECT_EQ(fired, (std::vector<int>{3, 4, 1}));
}

TEST_F(HeadlessUi, WorkPostedFromAnotherThreadRunsOnTheMainThread) {
  const std::thread::id main = std::this_thread::get_id();
  std::thread::id ranOn;
  std::thread poster([&] { ui.Post([&] { ranOn = std::this_thread::get_id(); }); });
  // Joining first makes sure the task is queued, so RunPending has exactly one to run.
  poster.join();
  EXPECT_EQ(ui.RunPending(), 1);
  EXPECT_EQ(ranOn, main);
}

TEST_F(HeadlessUi, AlertsWaitForTheirAnswerAndTheChooserAnswersItsPath) {
  int32_t pressed = -1;
  ui.Alert({"Message", "Detail", {}}, [&](int32_t b) { pressed = b; });
  ASSERT_EQ(ui.Alerts().size(), 1u);
  // An alert given no buttons gets a single "OK".
  EXPECT_EQ(ui.Alerts()[0].buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(pressed, -1);
  EXPECT_TRUE(ui.AnswerAlert(0));
  EXPECT_EQ(pressed, 0);
  EXPECT_FALSE(ui.AnswerAlert(0));
  std::string chosen;
  ui.ChooseSavePath(window, "Save Image", "unfiled.jpg", [&](const std::string& p) { chosen = p; });
  // The chooser calls back before ChooseSavePath returns, with the path set in SHeadlessOptions.
  EXPECT_EQ(chosen, "/tmp/saved.jpg");
  EXPECT_EQ(ui.SaveRequests()[0].second, "unfiled.jpg");
}

TEST_F(HeadlessUi, SnapshotsShowImageViewsAndPicturesWhereTheyLie) {
  window->SetDraw(30, nullptr);
  auto red = std::make_shared<SImage>();
  red->width = red->height = 2;
  red->rgba = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
  window->SetImage(30, red);
  const std::string path = testing::TempDir() + "sample.png";
  std::string error;
  ASSERT_TRUE(ui.Snapshot(*window, path, error)) << error;
  cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
  // For an unreadable file cairo returns a surface in an error state, not null, so the status is
  // checked before the pixels are read.
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(png), 200);
  const auto pixel = [&](int x, int y) {
    const unsigned char* data = cairo_image_surface_get_data(png);
    // Rows lie stride bytes apart, which may be more than width * 4. A pixel is a native-endian
    // 32-bit word; the mask drops its top byte, which holds alpha or nothing.
    return *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(png) + x * 4) & 0xFFFFFF;
  };
  // Picture 30 spans x 150 to 190 and y 70 to 110: (170, 90) is its middle, and (140, 90) lies 10
  // to its left.
  EXPECT_EQ(pixel(170, 90), 0xFF0000u);
  EXPECT_NE(pixel(140, 90), 0xFF0000u);
  cairo_surface_destroy(png);
}

}  // namespace
}  // namespace platform::ui
