#pragma once

// Alerts on their own, for code that asks the user questions but owns no
// window: the toolkit's alerts through an IUi (GtkMessageDialog in the GTK
// backend; message and detail are plain text, never markup), or a scripted
// responder that tests and the program without a display use.

#include "platform/ui/ui.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace platform::ui {

class IAlerts {
public:
  virtual ~IAlerts() = default;
  // Shows the alert on the main thread; done gets the button pressed (from
  // 0), on the main thread too.
  virtual void Alert(const SAlert& alert, std::function<void(int32_t button)> done) = 0;
};

class CUiAlerts final : public IAlerts {
public:
  explicit CUiAlerts(IUi& ui) : m_ui(ui) {}
  void Alert(const SAlert& alert, std::function<void(int32_t button)> done) override { m_ui.Alert(alert, std::move(done)); }

private:
  IUi& m_ui;
};

// Answers each alert at once with the next scripted button (the default,
// 0, once the script is used up) and keeps what was asked.
class CScriptedAlerts final : public IAlerts {
public:
  explicit CScriptedAlerts(std::vector<int32_t> answers = {}) : m_answers(answers.begin(), answers.end()) {}
  void Alert(const SAlert& alert, std::function<void(int32_t button)> done) override;
  std::vector<SAlert> Asked() const;

private:
  mutable std::mutex m_lock;
  std::deque<int32_t> m_answers;
  std::vector<SAlert> m_asked;
};

}  // namespace platform::ui
