#pragma once

// The backend without a display: windows are their state alone, drawn
// with cairo only for snapshots. Tests drive it as a user would (Click,
// ClickAt, Choose, Type, SelectRow, Close) and move its time with Advance;
// `lumenta --headless` runs on it in real time.

#include "platform/runloop/run_loop.h"
#include "platform/ui/window_model.h"

#include <map>
#include <memory>
#include <optional>

namespace platform::ui {

struct SHeadlessOptions {
  // Timers run on this clock, moved by Advance; null: the process clock
  // (real time, timers fire while Run runs).
  CManualClock* clock = nullptr;
  // What the save chooser answers (an absolute path; empty: cancelled).
  std::string savePath;
  int32_t screenWidth = 1920;
  int32_t screenHeight = 1080;
};

class CHeadlessUi final : public IUi {
public:
  // Its main thread is the calling thread (its run loop).
  explicit CHeadlessUi(SHeadlessOptions options = {});
  ~CHeadlessUi() override;

  IWindow* CreateWindow(const SWindowLayout& layout, SWindowOptions options, std::string& error) override;
  void DisposeWindow(IWindow* window) override;
  void PopUpMenu(IWindow& window, int32_t left, int32_t top, std::vector<SMenuItem> items,
                 std::function<void(uint32_t command)> chosen) override;
  void Alert(const SAlert& alert, std::function<void(int32_t button)> done) override;
  void ChooseSavePath(IWindow* parent, const std::string& title, const std::string& defaultName,
                      std::function<void(const std::string& path)> done) override;
  uint64_t AddTimer(Millis delay, std::function<void()> fire) override;
  void CancelTimer(uint64_t timer) override;
  void Post(std::function<void()> task) override;
  void SetCommandHandler(std::function<int32_t(uint32_t command)> handler) override;
  void Run() override;
  void Quit() override;
  bool Snapshot(IWindow& window, const std::string& path, std::string& error) override;

  // The driver of tests. Each action first runs the work posted to the
  // main thread, and again after, so what it caused has happened on return.
  // The newest live window of that name, or null.
  IWindow* Window(const std::string& name) const;
  // How many live windows bear the name.
  size_t WindowCount(const std::string& name) const;
  // Clicks the middle of the control (in the newest window that shows it)
  // with the left button; false when no window shows it.
  bool Click(int32_t id);
  // A click at content coordinates; false when the window is not visible.
  bool ClickAt(IWindow& window, int32_t x, int32_t y, int32_t button = 1);
  // The pointer alone, as a user moves and presses it over a window's
  // content: moves give MouseMoved (with the button
  // while it is held), a press MouseDown and the standard click handling,
  // a release MouseUp. False when the window is not visible.
  bool PointerMove(IWindow& window, int32_t x, int32_t y);
  bool PointerDown(IWindow& window, int32_t x, int32_t y);
  bool PointerUp(IWindow& window, int32_t x, int32_t y);
  // The pointer leaves the content; the window loses the keyboard focus.
  bool PointerLeave(IWindow& window);
  bool Deactivate(IWindow& window);
  // Chooses the item of the open menu with this command; false when no
  // menu is open or it has no such item.
  bool Choose(uint32_t command);
  // Dismisses the open menu; false when none is open.
  bool Dismiss();
  // Replaces an edit field's text as typing would; false when not shown.
  bool Type(int32_t id, const std::string& text);
  // Selects a list row (from 1; 0 none); false when not shown.
  bool SelectRow(int32_t id, int32_t row);
  // The user closes the window.
  bool Close(IWindow& window);
  // Moves the manual clock on, running each timer when its time comes.
  void Advance(Millis duration);
  // Runs the work posted so far; the number of tasks run.
  int RunPending();

  // The open menu, with where it was popped up (content coordinates of
  // its window).
  struct SOpenMenu {
    IWindow* window = nullptr;
    int32_t left = 0;
    int32_t top = 0;
    std::vector<SMenuItem> items;
  };
  std::optional<SOpenMenu> OpenMenu() const;
  // Every alert shown, in order; the unanswered ones wait for AnswerAlert.
  const std::vector<SAlert>& Alerts() const { return m_alerts; }
  bool AnswerAlert(int32_t button);
  size_t PendingAlerts() const { return m_pendingAlerts.size(); }
  // The save chooser's requests: title and proposed name.
  const std::vector<std::pair<std::string, std::string>>& SaveRequests() const { return m_saveRequests; }
  void SetSavePath(std::string path) { m_options.savePath = std::move(path); }
  // Held, the chooser stays open until AnswerSaveChooser (as a user takes
  // time to choose).
  void HoldSaveChooser(bool hold) { m_holdChooser = hold; }
  bool AnswerSaveChooser();
  // The window that took activation (never one made neverActivate).
  IWindow* ActiveWindow() const { return m_active; }
  bool Quitting() const { return m_quit; }

private:
  class CWindow;
  int32_t Dispatch(CWindow& window, const SEvent& event);
  bool Alive(const IWindow* window) const;
  void StandardClick(CWindow& window, int32_t x, int32_t y);
  // Activation, MouseDown and the standard click handling of a press.
  bool Press(IWindow& window, int32_t x, int32_t y, int32_t button);
  void RunDueTimers();
  IClock& TheClock() const;

  struct STimer {
    TimePoint due;
    std::function<void()> fire;
  };
  SHeadlessOptions m_options;
  std::shared_ptr<CRunLoop> m_loop;
  std::vector<std::unique_ptr<CWindow>> m_windows;
  std::vector<std::unique_ptr<CWindow>> m_disposed;
  int m_dispatching = 0;
  std::optional<SOpenMenu> m_menu;
  std::function<void(uint32_t)> m_menuChosen;
  std::vector<SAlert> m_alerts;
  std::vector<std::function<void(int32_t)>> m_pendingAlerts;
  std::vector<std::pair<std::string, std::string>> m_saveRequests;
  bool m_holdChooser = false;
  std::vector<std::function<void(const std::string&)>> m_heldChoosers;
  std::map<uint64_t, STimer> m_timers;
  uint64_t m_nextTimer = 1;
  std::function<int32_t(uint32_t)> m_commandHandler;
  IWindow* m_active = nullptr;
  bool m_quit = false;
  int32_t m_heldButton = 0;
};

}  // namespace platform::ui
