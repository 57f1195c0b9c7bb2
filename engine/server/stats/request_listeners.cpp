/*
 * Sends each text to a list of registered contexts and drops those whose send fails or whose count
 * runs out. Registration, distribution and freeing share one mutex that is not recursive, so a
 * context must not call back into them while it sends or is released. An atomic flag mirrors
 * whether the list is empty.
 */
#include "engine/server/stats/request_listeners.h"

#include "engine/server/core/request_context.h"

bool STextDistributionListener::SendText(const char* text, int length) {
  if (!context->SendReply(reinterpret_cast<const unsigned char*>(text), length)) return false;
  if (remaining <= 0) return true;
  // With remaining at 3 this yields true, true, false. The 0 left behind would mean no limit, so
  // the caller must drop the listener on false.
  return remaining-- != 1;
}

void STextDistributionListener::Free() {
  if (context == nullptr) return;
  context->Release();
  context = nullptr;
}

CListenersTextDistribution::CListenersTextDistribution(int32_t maximum) : m_maximum(maximum) {}

CListenersTextDistribution::~CListenersTextDistribution() {
  FreeAll();
}

bool CListenersTextDistribution::RegisterListener(IBRequestContext* context, int32_t count) {
  if (context == nullptr) return false;
  std::lock_guard<std::mutex> hold(m_lock);
  // Sent under the mutex, so no distributed text can precede the headers.
  if (!context->SendHttpHeaders(g_szPlainTextHeaders, static_cast<int>(sizeof g_szPlainTextHeaders - 1))) {
    return false;
  }
  // The sign is tested first because a negative maximum would turn into a huge size_t.
  if (m_maximum <= 0 || m_listeners.size() >= static_cast<size_t>(m_maximum)) return false;
  context->AddRef();
  m_listeners.push_back({context, count});
  m_hasListeners.store(true, std::memory_order_release);
  return true;
}

void CListenersTextDistribution::DistributeText(const char* text, int length) {
  std::lock_guard<std::mutex> hold(m_lock);
  for (auto it = m_listeners.begin(); it != m_listeners.end();) {
    if (it->SendText(text, length)) {
      ++it;
    } else {
      it->Free();
      it = m_listeners.erase(it);
    }
  }
  m_hasListeners.store(!m_listeners.empty(), std::memory_order_release);
}

void CListenersTextDistribution::FreeAll() {
  std::lock_guard<std::mutex> hold(m_lock);
  for (STextDistributionListener& listener : m_listeners) listener.Free();
  m_listeners.clear();
  m_hasListeners.store(false, std::memory_order_release);
}

size_t CListenersTextDistribution::GetListenerCount() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_listeners.size();
}
