/*
 * Stores each synthesized key as a string instead of sending it. One mutex guards both the list
 * and the front window, so another thread may use them while a test reads.
 */
#include "platform/keys/keys.h"

namespace platform::keys {

bool CRecordingKeys::Record(const char* key) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_keys.emplace_back(key);
  return true;
}

SFrontWindow CRecordingKeys::FrontWindow() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_front;
}

void CRecordingKeys::SetFrontWindow(SFrontWindow window) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_front = std::move(window);
}

std::vector<std::string> CRecordingKeys::Keys() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_keys;
}

}  // namespace platform::keys
