/*
 * Tests the window base with a small layout and a window class that records the events reaching
 * it. The shared procedure is called directly first, then through clicks and closes on the
 * headless ui, and the control helpers are checked by reading texts back from the window. Objects
 * made without Create have no window, which the tests use for the empty answers.
 */
#include "scanner/windows/window_base.h"

#include "platform/ui/headless_ui.h"

#include <gtest/gtest.h>

namespace Lumenta {
namespace {

using platform::ui::EEvent;
using platform::ui::EKind;

// Controls 2 and 3 name pane 1 as their holder, while 4 lies outside with 0. So the pane's control
// at index 1 is 3, and index 2 is already past the end.
const platform::ui::SWindowLayout kLayout{"Base",
                                          100,
                                          80,
                                          {
                                              {1, EKind::Pane, {0, 0, 100, 40}},
                                              {2, EKind::Button, {5, 5, 40, 20}, 1, "Two"},
                                              {3, EKind::StaticText, {50, 5, 40, 20}, 1},
                                              {4, EKind::Button, {5, 45, 40, 20}, 0, "Four"},
                                          }};

class CRecordingWindow final : public CWindowBase {
public:
  using CWindowBase::CWindowBase;
  bool Create() override { return MakeWindow(kLayout, {EEvent::ControlHit, EEvent::Close}, true); }
  int32_t HandleEvent(EventHandlerCallRef call, EventRef event) override {
    // The event is copied because the handler is given only a pointer to it. Close is answered as
    // handled, which holds back the standard handling; other events are passed on.
    events.push_back(*event);
    return event->kind == EEvent::Close ? platform::ui::kHandled : CallNextEventHandler(call, event);
  }
  std::vector<platform::ui::SEvent> events;
};

TEST(EventHandler, TheSharedProcedureForwardsToTheObjectAndCountsInstances) {
  platform::ui::CHeadlessUi ui;
  // The count is shared by all handler objects in the process, so the test compares with the value
  // it found instead of with 0.
  const int32_t before = CEventHandler::m_nInstanceCount;
  {
    CRecordingWindow window(ui);
    EXPECT_EQ(CEventHandler::m_nInstanceCount, before + 1);
    EXPECT_EQ(CEventHandler::m_HandlerProc, &CEventHandler::EventHandlerProc);
    const platform::ui::SEvent close{EEvent::Close};
    // Same event, no object: it is not handled and not recorded, which is why one event is counted
    // below.
    EXPECT_EQ(CEventHandler::EventHandlerProc(nullptr, &close, nullptr), platform::ui::kNotHandled);
    EXPECT_EQ(CEventHandler::EventHandlerProc(nullptr, &close, &window), platform::ui::kHandled);
    ASSERT_EQ(window.events.size(), 1u);
  }
  EXPECT_EQ(CEventHandler::m_nInstanceCount, before);
}

TEST(WindowBase, OnlyTheInstalledEventsReachTheWindowAndTheRestGetTheStandardHandling) {
  platform::ui::CHeadlessUi ui;
  CRecordingWindow window(ui);
  // Before Create there is no window, so even an identifier from the layout finds nothing.
  EXPECT_FALSE(window.GetControlRefByID(2));
  EXPECT_FALSE(window.Destroy());
  ASSERT_TRUE(window.Create());
  window.ToShowWindow();
  ASSERT_TRUE(ui.Click(2));
  ASSERT_TRUE(ui.Close(*window.GetWindowRef()));
  // MakeWindow was given ControlHit and Close only, so one click and one close leave exactly two
  // records.
  ASSERT_EQ(window.events.size(), 2u);  // no mouse-down, mouse-up
  EXPECT_EQ(window.events[0].kind, EEvent::ControlHit);
  EXPECT_EQ(window.events[0].control, 2);
  EXPECT_EQ(window.events[1].kind, EEvent::Close);
  // Handled, the close left the window as it was.
  EXPECT_TRUE(window.GetWindowRef()->IsWindowVisible());
  window.ToHideWindow();
  EXPECT_FALSE(window.GetWindowRef()->IsWindowVisible());
  EXPECT_TRUE(window.Destroy());
  EXPECT_EQ(window.GetWindowRef(), nullptr);
  EXPECT_FALSE(window.GetControlRefByID(2));
  EXPECT_EQ(ui.Window("Base"), nullptr);
}

TEST(WindowBase, ControlHelpersFindByIdentifierAndLeaveWhatTheyCannotFind) {
  platform::ui::CHeadlessUi ui;
  CRecordingWindow window(ui);
  ASSERT_TRUE(window.Create());
  EXPECT_TRUE(window.GetControlRefByID(3));
  EXPECT_FALSE(window.GetControlRefByID(99));
  window.SetControlTitleByID(kControlSignature, 2, "Renamed");
  // Control 4 exists, so only the signature can be what keeps its title unchanged.
  window.SetControlTitleByID(0x41424344, 4, "Wrong signature");
  window.SetControlTitleByID(kControlSignature, 99, "Missing");
  EXPECT_EQ(window.GetWindowRef()->Text(2), "Renamed");
  EXPECT_EQ(window.GetWindowRef()->Text(4), "Four");

  const CControlRef pane = window.GetControlRefByID(1);
  EXPECT_EQ(window.GetSubControlRefByHandle(pane, 1).ID(), 3);
  EXPECT_FALSE(window.GetSubControlRefByHandle(pane, 2));
  EXPECT_FALSE(window.GetSubControlRefByHandle(pane, -1));
  EXPECT_FALSE(window.GetSubControlRefByHandle(CControlRef(), 0));

  const CControlRef text = window.GetControlRefByID(3);
  // The view holds 13 bytes, the length byte and 12 characters, but the length 5 takes only the
  // first five.
  CWindowBase::SetStaticTextText(text, std::string_view("\x05Hello, world", 13));
  EXPECT_EQ(window.GetWindowRef()->Text(3), "Hello");
  // A length past the bytes given takes only those.
  CWindowBase::SetStaticTextText(text, std::string_view("\xFFShort", 6));
  EXPECT_EQ(window.GetWindowRef()->Text(3), "Short");
  CWindowBase::SetStaticTextText(CControlRef(), "\x01x");

  EXPECT_EQ(CWindowBase::MyConvertToUnicode('A'), u'A');
  // 0xC3 begins a longer UTF-8 sequence and is no character by itself, so it gives 0.
  EXPECT_EQ(CWindowBase::MyConvertToUnicode(0xC3), 0);

  // The 100 by 80 window now covers 200 to 299 across and 100 to 179 down; the points below are
  // its first and last corners and one step outside on either side.
  window.GetWindowRef()->MoveTo(200, 100);
  EXPECT_TRUE(window.PtInWindow(200, 100));
  EXPECT_TRUE(window.PtInWindow(299, 179));
  EXPECT_FALSE(window.PtInWindow(300, 150));
  EXPECT_FALSE(window.PtInWindow(199, 150));
}

}  // namespace
}  // namespace Lumenta
