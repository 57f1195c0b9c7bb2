/*
 * Records each alert and answers it from a queue of scripted buttons, before Alert returns.
 */
#include "platform/ui/alerts.h"

namespace platform::ui {

void CScriptedAlerts::Alert(const SAlert& alert, std::function<void(int32_t button)> done) {
  int32_t button = 0;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_asked.push_back(alert);
    if (!m_answers.empty()) {
      button = m_answers.front();
      m_answers.pop_front();
    }
  }
  // Runs unlocked, so done may itself call Alert.
  if (done) done(button);
}

std::vector<SAlert> CScriptedAlerts::Asked() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_asked;
}

}  // namespace platform::ui
