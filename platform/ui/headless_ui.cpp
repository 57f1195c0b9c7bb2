/*
 * Plays the window system in memory: windows, menus, alerts, choosers and timers are plain lists
 * that the driver calls act on. A user action goes through Press or a similar method to Dispatch,
 * which calls the window's handler if it asked for that event; standard behaviour follows unless
 * the handler answers kHandled. Handlers may dispose windows, so a window is looked up again with
 * Alive after a callback before it is used further. Posted work runs on the shared run loop,
 * drained by RunPending, while timers are fired separately by Run or Advance.
 */
#include "platform/ui/headless_ui.h"

#include "platform/files/atomic_file.h"
#include "platform/ui/window_render.h"

#include <algorithm>

namespace platform::ui {

// Adds nothing to the model; it gives the header a private type to own. Each IWindow in m_windows
// is one, which is what makes the static_casts below valid once Alive has said yes.
class CHeadlessUi::CWindow final : public CWindowModel {
public:
  using CWindowModel::CWindowModel;
};

// Takes the run loop of the constructing thread, so the object belongs on the thread that is to
// run it.
CHeadlessUi::CHeadlessUi(SHeadlessOptions options)
    : m_options(std::move(options)), m_loop(CRunLoop::CurrentShared()) {}

// Defined here because destroying the window lists needs CWindow complete, which the header only
// declares.
CHeadlessUi::~CHeadlessUi() = default;

IClock& CHeadlessUi::TheClock() const {
  if (m_options.clock) return *m_options.clock;
  return Clock();
}

// Returns null with error for a layout that fails the check. The result stays owned by m_windows
// and keeps its address as the list grows, until DisposeWindow. Centring uses the content size:
// 200 wide on a 1920 screen gives left 860.
IWindow* CHeadlessUi::CreateWindow(const SWindowLayout& layout, SWindowOptions options, std::string& error) {
  if (!CWindowModel::CheckLayout(layout, error)) return nullptr;
  auto window = std::make_unique<CWindow>(layout, std::move(options));
  window->SetScreenSize(m_options.screenWidth, m_options.screenHeight);
  if (window->Options().centred) {
    const auto [width, height] = window->ContentSize();
    window->MoveTo((m_options.screenWidth - width) / 2, (m_options.screenHeight - height) / 2);
  }
  m_windows.push_back(std::move(window));
  return m_windows.back().get();
}

// Compares addresses without following the pointer, so it can be asked about a window already
// disposed. One waiting in m_disposed counts as gone.
bool CHeadlessUi::Alive(const IWindow* window) const {
  return window && std::any_of(m_windows.begin(), m_windows.end(), [&](const auto& w) { return w.get() == window; });
}

void CHeadlessUi::DisposeWindow(IWindow* window) {
  auto it = std::find_if(m_windows.begin(), m_windows.end(), [&](const auto& w) { return w.get() == window; });
  if (it == m_windows.end()) return;
  if (m_active == window) m_active = nullptr;
  // The menu goes with its window, and its callback is dropped without being called.
  if (m_menu && m_menu->window == window) {
    m_menu.reset();
    m_menuChosen = nullptr;
  }
  // Kept until the event being handled is done with it.
  m_disposed.push_back(std::move(*it));
  m_windows.erase(it);
  if (m_dispatching == 0) m_disposed.clear();
}

// An event not asked for counts as not handled, so standard behaviour goes on. Handlers can nest,
// and disposed windows are freed only when the outermost one returns; after this call the window
// may be gone, and callers must ask Alive before touching it.
int32_t CHeadlessUi::Dispatch(CWindow& window, const SEvent& event) {
  const SWindowOptions& options = window.Options();
  if (!options.handler || options.events.count(event.kind) == 0) return kNotHandled;
  ++m_dispatching;
  // The copy keeps the function and what it captured alive for the length of the call.
  const EventHandler handler = options.handler;
  const int32_t result = handler(event);
  if (--m_dispatching == 0) m_disposed.clear();
  return result;
}

void CHeadlessUi::PopUpMenu(IWindow& window, int32_t left, int32_t top, std::vector<SMenuItem> items,
                            std::function<void(uint32_t command)> chosen) {
  // A menu open before is dismissed first, as a toolkit does.
  if (m_menu) Dismiss();
  m_menu = SOpenMenu{&window, left, top, std::move(items)};
  m_menuChosen = std::move(chosen);
}

std::optional<CHeadlessUi::SOpenMenu> CHeadlessUi::OpenMenu() const { return m_menu; }

// The callback is moved out and the menu closed before it is called, so it can open another menu
// without that one being wiped. An unknown command returns false and leaves the menu open.
bool CHeadlessUi::Choose(uint32_t command) {
  RunPending();
  if (!m_menu) return false;
  const auto& items = m_menu->items;
  if (std::none_of(items.begin(), items.end(), [&](const SMenuItem& i) { return i.command == command; })) {
    return false;
  }
  auto chosen = std::move(m_menuChosen);
  m_menu.reset();
  m_menuChosen = nullptr;
  if (chosen) chosen(command);
  RunPending();
  return true;
}

bool CHeadlessUi::Dismiss() {
  if (!m_menu) return false;
  auto chosen = std::move(m_menuChosen);
  m_menu.reset();
  m_menuChosen = nullptr;
  // Command 0 tells the callback that nothing was chosen.
  if (chosen) chosen(0);
  RunPending();
  return true;
}

// m_alerts keeps the full record, while m_pendingAlerts holds only callbacks still to be answered,
// oldest first. An alert without buttons is recorded with a single OK.
void CHeadlessUi::Alert(const SAlert& alert, std::function<void(int32_t button)> done) {
  m_alerts.push_back(alert);
  if (m_alerts.back().buttons.empty()) m_alerts.back().buttons.push_back("OK");
  m_pendingAlerts.push_back(std::move(done));
}

bool CHeadlessUi::AnswerAlert(int32_t button) {
  if (m_pendingAlerts.empty()) return false;
  auto done = std::move(m_pendingAlerts.front());
  // Removed before the call, so a callback that raises a new alert appends to a consistent list.
  m_pendingAlerts.erase(m_pendingAlerts.begin());
  if (done) done(button);
  RunPending();
  return true;
}

void CHeadlessUi::ChooseSavePath(IWindow*, const std::string& title, const std::string& defaultName,
                                 std::function<void(const std::string& path)> done) {
  m_saveRequests.emplace_back(title, defaultName);
  // Unless held, the answer is given before this method returns, so done must be ready to run at
  // once.
  if (m_holdChooser) {
    m_heldChoosers.push_back(std::move(done));
  } else if (done) {
    done(m_options.savePath);
  }
}

bool CHeadlessUi::AnswerSaveChooser() {
  if (m_heldChoosers.empty()) return false;
  auto done = std::move(m_heldChoosers.front());
  m_heldChoosers.erase(m_heldChoosers.begin());
  // Reads the path now, so a SetSavePath made while the chooser was held decides the answer.
  if (done) done(m_options.savePath);
  RunPending();
  return true;
}

uint64_t CHeadlessUi::AddTimer(Millis delay, std::function<void()> fire) {
  const uint64_t id = m_nextTimer++;
  m_timers[id] = STimer{TheClock().Now() + delay, std::move(fire)};
  // The empty task only ends the loop's wait; RunDueTimers does the firing. On a manual clock
  // Advance does both.
  if (!m_options.clock) {
    // Wakes the loop when the timer is due.
    m_loop->PostAfter(std::chrono::duration_cast<std::chrono::microseconds>(delay), [] {});
  }
  return id;
}

void CHeadlessUi::CancelTimer(uint64_t timer) { m_timers.erase(timer); }

// Fires one timer per pass and searches afresh, since a callback may add or cancel timers. The
// earliest goes first and ties go to the lower id: timers 1, 2 and 3 due at 30, 10 and 10 fire as
// 2, 3, 1. Each is erased before its callback runs, so it fires once.
void CHeadlessUi::RunDueTimers() {
  for (;;) {
    const TimePoint now = TheClock().Now();
    auto due = m_timers.end();
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
      if (it->second.due <= now && (due == m_timers.end() || it->second.due < due->second.due)) due = it;
    }
    if (due == m_timers.end()) return;
    auto fire = std::move(due->second.fire);
    m_timers.erase(due);
    if (fire) fire();
  }
}

void CHeadlessUi::Post(std::function<void()> task) { m_loop->Post(std::move(task)); }

void CHeadlessUi::SetCommandHandler(std::function<int32_t(uint32_t command)> handler) {
  m_commandHandler = std::move(handler);
}

// Repeats until a turn runs nothing, so work posted by that work is done too.
int CHeadlessUi::RunPending() {
  int total = 0;
  for (int ran; (ran = m_loop->RunOnce(0)) > 0;) total += ran;
  return total;
}

void CHeadlessUi::Run() {
  while (!m_quit) {
    m_loop->RunOnce(m_options.clock ? 0 : 100);
    RunDueTimers();
  }
}

// The flag is not reset, so a later Run returns at once. The empty task wakes a loop that is
// waiting.
void CHeadlessUi::Quit() {
  m_quit = true;
  m_loop->Post([] {});
}

bool CHeadlessUi::Snapshot(IWindow& window, const std::string& path, std::string& error) {
  // Has to come before the cast, as the reference may name a disposed window.
  if (!Alive(&window)) {
    error = "Cannot snapshot a window that is gone";
    return false;
  }
  std::string png;
  if (!RenderWindowPng(static_cast<CWindow&>(window), png, error)) return false;
  return ReplaceFileAtomically(path, png.data(), png.size(), &error);
}

IWindow* CHeadlessUi::Window(const std::string& name) const {
  // Newest first, as windows are appended when created.
  for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) {
    if ((*it)->Name() == name) return it->get();
  }
  return nullptr;
}

size_t CHeadlessUi::WindowCount(const std::string& name) const {
  return static_cast<size_t>(
      std::count_if(m_windows.begin(), m_windows.end(), [&](const auto& w) { return w->Name() == name; }));
}

// Bounds {10, 10, 40, 40} are clicked at (30, 30). True means that a window was clicked, even if
// the control is disabled and nothing came of it.
bool CHeadlessUi::Click(int32_t id) {
  RunPending();
  for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) {
    CWindow& window = **it;
    if (window.IsWindowVisible() && window.IsShown(id)) {
      const SRect r = window.Bounds(id);
      return ClickAt(window, r.left + r.width / 2, r.top + r.height / 2, 1);
    }
  }
  return false;
}

// An open menu is dismissed first, yet the press still reaches the window. A handler that answers
// kHandled to Activate keeps m_active as it was. If activation disposes the window, the press
// counts as made and ends there.
bool CHeadlessUi::Press(IWindow& target, int32_t x, int32_t y, int32_t button) {
  RunPending();
  if (!Alive(&target) || !target.IsWindowVisible()) return false;
  auto& window = static_cast<CWindow&>(target);
  if (m_menu) Dismiss();
  if (!window.Options().neverActivate && m_active != &window) {
    if (Dispatch(window, {EEvent::Activate}) != kHandled && Alive(&window)) m_active = &window;
  }
  if (!Alive(&window)) return true;
  const SEvent down{EEvent::MouseDown, 0, x, y, button};
  // Only the left button has standard handling, and kHandled on MouseDown suppresses it.
  if (Dispatch(window, down) != kHandled && Alive(&window) && button == 1) StandardClick(window, x, y);
  return true;
}

bool CHeadlessUi::ClickAt(IWindow& target, int32_t x, int32_t y, int32_t button) {
  if (!Press(target, x, y, button)) return false;
  // The release comes after the standard handling, so ControlHit precedes MouseUp.
  if (Alive(&target)) Dispatch(static_cast<CWindow&>(target), {EEvent::MouseUp, 0, x, y, button});
  RunPending();
  return true;
}

void CHeadlessUi::StandardClick(CWindow& window, int32_t x, int32_t y) {
  const SControlState* hit = window.ControlAt(x, y);
  if (!hit || !hit->enabled) return;
  // Copied out before any handler runs, since hit points to state held by the window.
  const int32_t id = hit->layout.id;
  const SRect bounds = window.Bounds(id);
  switch (hit->layout.kind) {
    case EKind::IconButton:
    case EKind::Button:
    case EKind::Picture:
      Dispatch(window, {EEvent::ControlHit, id, x, y, 1});
      break;
    case EKind::CheckBox:
      // Set before the event, so the handler reads the new value.
      window.SetValue(id, window.Value(id) ? 0 : 1);
      Dispatch(window, {EEvent::ValueChanged, id, x, y, 1});
      break;
    case EKind::Tabs: {
      const std::string titles = hit->layout.title;
      const int32_t count = 1 + static_cast<int32_t>(std::count(titles.begin(), titles.end(), '|'));
      // Equal shares of the width, numbered from 1: with three titles in 90 pixels, x 50 from the
      // left gives 50 * 3 / 90 + 1 = 2. The clamp covers the edges, and max avoids dividing by
      // zero.
      const int32_t tab = std::clamp((x - bounds.left) * count / std::max(bounds.width, 1) + 1, 1, count);
      if (tab != window.Value(id)) {
        window.SetValue(id, tab);
        Dispatch(window, {EEvent::ValueChanged, id, x, y, 1});
      }
      break;
    }
    case EKind::PopUpButton: {
      IWindow* target = &window;
      // Runs later, when the menu is answered, so it must ask whether the window still lives. The
      // value becomes the item's position from 1, and the window hears of the change before the
      // command handler gets the command.
      PopUpMenu(window, bounds.left, bounds.Bottom(), window.Menu(id), [this, target, id](uint32_t command) {
        if (command == 0 || !Alive(target)) return;
        const auto items = target->Menu(id);
        for (size_t i = 0; i < items.size(); ++i) {
          if (items[i].command == command) target->SetValue(id, static_cast<int32_t>(i) + 1);
        }
        Dispatch(static_cast<CWindow&>(*target), {EEvent::ValueChanged, id, 0, 0, 1});
        if (m_commandHandler) m_commandHandler(command);
      });
      break;
    }
    default:
      break;
  }
}

// Replaces the whole text and sends one TextChanged, however long the text. A window where the
// field is disabled is passed over and older ones are tried.
bool CHeadlessUi::Type(int32_t id, const std::string& text) {
  RunPending();
  for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) {
    CWindow& window = **it;
    if (window.IsWindowVisible() && window.IsShown(id) && window.KindOf(id) == EKind::EditField &&
        window.IsEnabled(id)) {
      window.SetText(id, text);
      Dispatch(window, {EEvent::TextChanged, id});
      RunPending();
      return true;
    }
  }
  return false;
}

bool CHeadlessUi::SelectRow(int32_t id, int32_t row) {
  RunPending();
  for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) {
    CWindow& window = **it;
    if (window.IsWindowVisible() && window.IsShown(id) && window.KindOf(id) == EKind::List) {
      // A row beyond the list ends the search with false; older windows are not tried.
      if (row < 0 || row > static_cast<int32_t>(window.Rows(id).size())) return false;
      window.SetValue(id, row);
      Dispatch(window, {EEvent::ValueChanged, id});
      RunPending();
      return true;
    }
  }
  return false;
}

bool CHeadlessUi::Close(IWindow& target) {
  RunPending();
  if (!Alive(&target) || !target.IsWindowVisible()) return false;
  auto& window = static_cast<CWindow&>(target);
  // kHandled keeps the window open; otherwise it is hidden but still alive, until DisposeWindow.
  if (Dispatch(window, {EEvent::Close}) != kHandled && Alive(&window)) window.Hide();
  RunPending();
  return true;
}

void CHeadlessUi::Advance(Millis duration) {
  RunPending();
  if (m_options.clock) {
    // Step by step, so each timer sees the time it was due at.
    const TimePoint end = m_options.clock->Now() + duration;
    // With timers due in 10 and 25 and a duration of 30, the clock stops at 10, 25 and 30. Timers
    // added on the way count if due by the end. An overdue timer fires without moving the clock
    // back.
    for (;;) {
      TimePoint next = end;
      for (const auto& [id, timer] : m_timers) next = std::min(next, timer.due);
      const TimePoint now = m_options.clock->Now();
      if (next > now) m_options.clock->Advance(next - now);
      RunDueTimers();
      RunPending();
      if (m_options.clock->Now() >= end) break;
    }
  } else {
    // Real time cannot be moved, so only timers already due fire.
    RunDueTimers();
  }
  RunPending();
}

bool CHeadlessUi::PointerMove(IWindow& target, int32_t x, int32_t y) {
  RunPending();
  if (!Alive(&target) || !target.IsWindowVisible()) return false;
  Dispatch(static_cast<CWindow&>(target), {EEvent::MouseMoved, 0, x, y, m_heldButton});
  RunPending();
  return true;
}

bool CHeadlessUi::PointerDown(IWindow& target, int32_t x, int32_t y) {
  if (!Alive(&target) || !target.IsWindowVisible()) return false;
  // Set before the press, so moves made from its handlers already carry the button.
  m_heldButton = 1;
  Press(target, x, y, 1);
  RunPending();
  return true;
}

bool CHeadlessUi::PointerUp(IWindow& target, int32_t x, int32_t y) {
  RunPending();
  if (!Alive(&target) || !target.IsWindowVisible()) return false;
  // Cleared before the event, which itself still carries button 1.
  m_heldButton = 0;
  Dispatch(static_cast<CWindow&>(target), {EEvent::MouseUp, 0, x, y, 1});
  RunPending();
  return true;
}

bool CHeadlessUi::PointerLeave(IWindow& target) {
  RunPending();
  if (!Alive(&target) || !target.IsWindowVisible()) return false;
  Dispatch(static_cast<CWindow&>(target), {EEvent::MouseLeft});
  RunPending();
  return true;
}

// Works on a hidden window too, unlike the pointer calls. Activation is cleared first, so the
// handler already sees no active window.
bool CHeadlessUi::Deactivate(IWindow& target) {
  RunPending();
  if (!Alive(&target)) return false;
  if (m_active == &target) m_active = nullptr;
  Dispatch(static_cast<CWindow&>(target), {EEvent::Deactivate});
  RunPending();
  return true;
}

}  // namespace platform::ui
