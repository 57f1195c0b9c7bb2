#include "agents/tap/front_end_client.h"

#include "app/ipc/talvero_bus.h"

#include <gio/gio.h>

namespace talvero::agents {
namespace {

// Long enough for D-Bus activation to start the front end.
constexpr int kOpenTimeoutMs = 25000;
constexpr int kOwnerTimeoutMs = 2000;

GVariant* OpenArguments(const SLookup& lookup) {
  return g_variant_new("(si)", lookup.text.c_str(), static_cast<gint32>(lookup.index));
}

std::string TakeError(GError* error) {
  std::string text = error ? error->message : "no answer";
  if (error) {
    g_error_free(error);
  }
  return text;
}

struct SPendingOpen {
  std::function<void(const std::string&)> done;
};

void OnOpenAnswered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<SPendingOpen> pending(static_cast<SPendingOpen*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) {
    g_variant_unref(reply);
    pending->done("");
  } else {
    pending->done(TakeError(error));
  }
}

}  // namespace

std::unique_ptr<CFrontEndClient> CFrontEndClient::Connect(std::string& error) {
  GError* gerror = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &gerror);
  if (!bus) {
    error = "no session bus: " + TakeError(gerror);
    return nullptr;
  }
  return std::unique_ptr<CFrontEndClient>(new CFrontEndClient(bus));
}

CFrontEndClient::~CFrontEndClient() {
  if (m_subscription) {
    g_dbus_connection_signal_unsubscribe(m_bus, m_subscription);
  }
  g_object_unref(m_bus);
}

bool CFrontEndClient::Open(const SLookup& lookup, std::string& error) {
  GError* gerror = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(m_bus, ipc::kBusName, ipc::kObjectPath, ipc::kInterfaceName,
                                                ipc::kOpenMethod, OpenArguments(lookup), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, kOpenTimeoutMs, nullptr, &gerror);
  if (!reply) {
    error = TakeError(gerror);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

void CFrontEndClient::OpenAsync(const SLookup& lookup, std::function<void(const std::string&)> done) {
  g_dbus_connection_call(m_bus, ipc::kBusName, ipc::kObjectPath, ipc::kInterfaceName, ipc::kOpenMethod,
                         OpenArguments(lookup), nullptr, G_DBUS_CALL_FLAGS_NONE, kOpenTimeoutMs, nullptr,
                         OnOpenAnswered, new SPendingOpen{std::move(done)});
}

std::string CFrontEndClient::Owner() {
  GVariant* reply = g_dbus_connection_call_sync(m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetNameOwner",
                                                g_variant_new("(s)", ipc::kBusName), G_VARIANT_TYPE("(s)"),
                                                G_DBUS_CALL_FLAGS_NONE, kOwnerTimeoutMs, nullptr, nullptr);
  if (!reply) {
    return "";
  }
  const char* owner = nullptr;
  g_variant_get(reply, "(&s)", &owner);
  std::string text = owner ? owner : "";
  g_variant_unref(reply);
  return text;
}

void CFrontEndClient::WatchPreferences(std::function<void()> changed, std::function<void(const std::string&)> log) {
  m_changed = std::move(changed);
  m_log = std::move(log);
  if (m_subscription) {
    return;
  }
  // Every sender is heard here and checked against the name's owner when
  // the signal comes: a match rule on the name alone would leave the check
  // to the bus library's version.
  m_subscription = g_dbus_connection_signal_subscribe(
      m_bus, nullptr, ipc::kInterfaceName, ipc::kPreferencesChangedSignal, ipc::kObjectPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection* c, const gchar* sender, const gchar* path, const gchar* iface, const gchar* name,
         GVariant*, gpointer self) { OnSignal(c, sender, path, iface, name, nullptr, self); },
      this, nullptr);
}

void CFrontEndClient::OnSignal(GDBusConnection*, const char* sender, const char*, const char*, const char*, void*,
                               void* self) {
  auto* client = static_cast<CFrontEndClient*>(self);
  const std::string owner = client->Owner();
  if (owner.empty() || !sender || owner != sender) {
    if (client->m_log) {
      client->m_log(std::string("ignored PreferencesChanged from ") + (sender ? sender : "?") + ", which does not own " +
                    ipc::kBusName);
    }
    return;
  }
  if (client->m_changed) {
    client->m_changed();
  }
}

}  // namespace talvero::agents
