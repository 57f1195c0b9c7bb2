#pragma once
// The server's request monitors: every request text the server could parse
// is sent, as one line, to each registered listener, in the order the
// requests arrived. A listener is a request context that stays open after
// its own request: a monitoring client (the query-string request RT=im)
// or the request collector that writes the texts to a file.
//
// Contract for listeners: the distribution holds its mutex while it sends,
// so that lines stay whole and in arrival order; a listener's SendReply
// must therefore never block. A context that cannot take the bytes at once
// queues them (bounded) and answers false when its queue is full, which
// drops that listener; the others still get the text.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class IBRequestContext;

// "Content-type: text/plain\r\n\r\n": what a listener is sent when it
// registers.
inline constexpr char g_szPlainTextHeaders[] = "Content-type: text/plain\r\n\r\n";

struct STextDistributionListener {
  // One reference is held on it; null once freed.
  IBRequestContext* context = nullptr;
  // 0 or below: no limit; otherwise the texts the listener still receives.
  int32_t remaining = 0;

  // Sends one text: true while the listener stays (the send worked and its
  // count is not used up).
  bool SendText(const char* text, int length);
  // Releases the reference; nothing when already freed.
  void Free();
};

class CListenersTextDistribution {
public:
  // At most maximum listeners (0 or below: none is ever accepted).
  explicit CListenersTextDistribution(int32_t maximum);
  virtual ~CListenersTextDistribution();
  CListenersTextDistribution(const CListenersTextDistribution&) = delete;
  CListenersTextDistribution& operator=(const CListenersTextDistribution&) = delete;

  // Sends the plain-text headers through the context; when they went out
  // and the list has room, takes a reference on the context and keeps it
  // as a listener that receives count texts (0 or below: until a send
  // fails). True when it was kept; a refused context has still received
  // the headers. A monitoring request (RT=im) passes its own context and
  // the count of its parameter "mr" (100 when absent) and then ends: the
  // context lives on through the reference taken here, so it must be one
  // that outlives its request and keeps the contract above.
  bool RegisterListener(IBRequestContext* context, int32_t count);
  // Sends the text to every listener in registration order; a listener
  // whose send fails, or whose count is used up, is released and removed.
  void DistributeText(const char* text, int length);
  // Read without the mutex: callers test it before building the text.
  bool HasListeners() const { return m_hasListeners.load(std::memory_order_acquire); }
  // Releases every listener.
  void FreeAll();
  size_t GetListenerCount() const;
  int32_t GetMaximum() const { return m_maximum; }

private:
  std::vector<STextDistributionListener> m_listeners;
  mutable std::mutex m_lock;
  int32_t m_maximum;
  std::atomic<bool> m_hasListeners{false};
};
