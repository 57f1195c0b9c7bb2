/*
 * Switches on the desktop's accessibility flag over the session bus with blocking calls. It first
 * asks for the current value and stops there if the flag is already true; otherwise it sets the
 * property and reports the result through the log and the return value.
 */
#include "agents/tap/accessibility_install.h"

#include <gio/gio.h>

#include <climits>
#include <unistd.h>

namespace talvero::agents {
namespace {

constexpr const char* kA11yBus = "org.a11y.Bus";
constexpr const char* kA11yPath = "/org/a11y/bus";
constexpr const char* kStatusInterface = "org.a11y.Status";
constexpr const char* kEnabledProperty = "IsEnabled";
constexpr int kTimeoutMs = 10000;

std::string ExecutablePath() {
  char path[PATH_MAX];
  // readlink writes no terminating null, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string("?");
}

}  // namespace

int InstallAccessibility(const FLog& log) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    log(std::string("no session bus: ") + error->message);
    g_error_free(error);
    log("making process trusted... failed");
    return -1;
  }
  // No error is collected here: a failed read is not fatal and simply leads on to the attempt to
  // set the property.
  GVariant* reply = g_dbus_connection_call_sync(bus, kA11yBus, kA11yPath, "org.freedesktop.DBus.Properties", "Get",
                                                g_variant_new("(ss)", kStatusInterface, kEnabledProperty),
                                                G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr,
                                                nullptr);
  if (reply) {
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    // The type is checked first, because the property arrives as a variant that could hold
    // something other than a boolean.
    const bool enabled = value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    if (value) {
      g_variant_unref(value);
    }
    g_variant_unref(reply);
    if (enabled) {
      log("process is trusted, exiting");
      g_object_unref(bus);
      return 0;
    }
  }
  log("path=" + ExecutablePath());
  reply = g_dbus_connection_call_sync(
      bus, kA11yBus, kA11yPath, "org.freedesktop.DBus.Properties", "Set",
      g_variant_new("(ssv)", kStatusInterface, kEnabledProperty, g_variant_new_boolean(TRUE)), nullptr,
      G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &error);
  // The reply and the error are objects of their own, so the connection can be released here once
  // for both outcomes.
  g_object_unref(bus);
  if (!reply) {
    log(std::string("org.a11y.Bus: ") + (error ? error->message : "no answer"));
    if (error) {
      g_error_free(error);
    }
    log("making process trusted... failed");
    return -1;
  }
  g_variant_unref(reply);
  log("making process trusted... successful");
  return 0;
}

}  // namespace talvero::agents
