#pragma once
// The front end as the agents reach it: Open(text, index) on its bus name
// (D-Bus activation starts it when it is not running) and its
// PreferencesChanged signal, heeded only from the current owner of the
// name. The arguments are typed D-Bus values: the text is never pasted
// into a command of any kind.

#include "agents/tap/text_at_point.h"

#include <functional>
#include <memory>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace talvero::agents {

class CFrontEndClient {
public:
  // The session bus; null with error when there is none.
  static std::unique_ptr<CFrontEndClient> Connect(std::string& error);
  ~CFrontEndClient();
  CFrontEndClient(const CFrontEndClient&) = delete;
  CFrontEndClient& operator=(const CFrontEndClient&) = delete;

  // Sends the lookup and waits for the answer; false with error when there
  // was none (or the front end refused it).
  bool Open(const SLookup& lookup, std::string& error);
  // The same from the calling thread's GLib main loop: done gets an empty
  // text on success, else the error.
  void OpenAsync(const SLookup& lookup, std::function<void(const std::string& error)> done);

  // The unique name of the front end's owner now, empty when it has none.
  std::string Owner();

  // changed runs on the main loop for each PreferencesChanged from the
  // name's owner; one from anyone else is logged and dropped. Its payload
  // is never read: the listener re-reads the preferences itself.
  void WatchPreferences(std::function<void()> changed, std::function<void(const std::string&)> log);

private:
  explicit CFrontEndClient(GDBusConnection* bus) : m_bus(bus) {}
  static void OnSignal(GDBusConnection*, const char* sender, const char*, const char*, const char*, void*, void* self);
  GDBusConnection* m_bus;
  unsigned m_subscription = 0;
  std::function<void()> m_changed;
  std::function<void(const std::string&)> m_log;
};

}  // namespace talvero::agents
