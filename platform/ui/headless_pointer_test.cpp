/*
 * Drives the headless backend's pointer calls and compares the events the window's handler
 * receives. One test follows a whole visit of the pointer, from a plain move through a held drag
 * to leaving and focus loss, on a window with one button. The other shows that the options' event
 * set filters what is delivered. Both handlers answer kNotHandled, so the standard handling runs
 * on.
 */
#include "platform/ui/headless_ui.h"

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

// Reduces events to kind and button, so a whole sequence is compared in one step and its order
// counts.
std::vector<std::pair<EEvent, int32_t>> Kinds(const std::vector<SEvent>& events) {
  std::vector<std::pair<EEvent, int32_t>> kinds;
  for (const SEvent& e : events) kinds.emplace_back(e.kind, e.button);
  return kinds;
}

// Moves carry the held button; a press is activation, MouseDown and the
// standard click handling; leaving and focus loss come as their own events.
TEST(HeadlessPointer, MovesPressesReleasesLeavingAndFocusLoss) {
  CHeadlessUi ui(SHeadlessOptions{nullptr, "", 800, 600});
  std::vector<SEvent> events;
  SWindowOptions options;
  options.title = "Pointer";
  options.centred = true;
  options.events = {EEvent::MouseDown, EEvent::MouseUp, EEvent::MouseMoved, EEvent::MouseLeft,
                    EEvent::Deactivate, EEvent::ControlHit, EEvent::Activate};
  options.handler = [&](const SEvent& e) {
    events.push_back(e);
    return kNotHandled;
  };
  const SWindowLayout layout{"Pointer", 200, 100, {{1, EKind::Button, {10, 10, 50, 20}, 0, "Go"}}};
  std::string error;
  IWindow* window = ui.CreateWindow(layout, options, error);
  ASSERT_NE(window, nullptr) << error;
  // (800 - 200) / 2 = 300 and (600 - 100) / 2 = 250.
  EXPECT_EQ(window->Position(), std::make_pair(300, 250));  // centred on 800 x 600
  EXPECT_FALSE(ui.PointerMove(*window, 1, 1));  // not shown yet
  window->Show();

  ASSERT_TRUE(ui.PointerMove(*window, 30, 20));
  // One press gives three events, Activate, MouseDown and ControlHit, because (30, 20) lies in the
  // button, which spans 10 to 60 across and 10 to 30 down.
  ASSERT_TRUE(ui.PointerDown(*window, 30, 20));
  ASSERT_TRUE(ui.PointerMove(*window, -40, 300));  // held: outside the content too
  ASSERT_TRUE(ui.PointerUp(*window, -40, 300));
  ASSERT_TRUE(ui.PointerMove(*window, 5, 5));
  ASSERT_TRUE(ui.PointerLeave(*window));
  EXPECT_EQ(ui.ActiveWindow(), window);
  ASSERT_TRUE(ui.Deactivate(*window));
  EXPECT_EQ(ui.ActiveWindow(), nullptr);
  const std::vector<std::pair<EEvent, int32_t>> expected = {
      {EEvent::MouseMoved, 0}, {EEvent::Activate, 0},  {EEvent::MouseDown, 1}, {EEvent::ControlHit, 1},
      {EEvent::MouseMoved, 1}, {EEvent::MouseUp, 1},   {EEvent::MouseMoved, 0}, {EEvent::MouseLeft, 0},
      {EEvent::Deactivate, 0},
  };
  EXPECT_EQ(Kinds(events), expected);
  // Index 4 is the move made while the button was held; its coordinates arrive unclamped.
  EXPECT_EQ(events[4].x, -40);
  EXPECT_EQ(events[4].y, 300);
  EXPECT_EQ(events[3].control, 1);
}

TEST(HeadlessPointer, EventsNotAskedForAreNotDelivered) {
  CHeadlessUi ui;
  std::vector<SEvent> events;
  SWindowOptions options;
  options.events = {EEvent::MouseUp};
  options.handler = [&](const SEvent& e) {
    events.push_back(e);
    return kNotHandled;
  };
  std::string error;
  IWindow* window = ui.CreateWindow({"Quiet", 50, 50, {}}, options, error);
  ASSERT_NE(window, nullptr) << error;
  window->Show();
  ui.PointerMove(*window, 1, 1);
  // Without Activate and MouseDown in the set the handler is not called, and the empty layout has
  // no control to hit.
  ui.PointerDown(*window, 1, 1);
  ui.PointerLeave(*window);
  ui.PointerUp(*window, 2, 2);
  // Of the four pointer calls only the release matches the set.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, EEvent::MouseUp);
  EXPECT_EQ(window->Position(), std::make_pair(0, 0));  // not centred unless asked
}

}  // namespace
}  // namespace platform::ui
