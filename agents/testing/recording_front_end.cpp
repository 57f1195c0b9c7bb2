// tvo-recording-front-end: stands in for the front end on the session bus
// in the agents' tests. It owns org.talvero.Talvero, answers its methods
// as the front end does (the same limits on Open), and prints one line per
// call on the standard output:
//
//   ready
//   open t=<monotonic ns> index=<i> length=<code points> at=[<8 from i>] text=[<text>]
//   refused <why>
//   announced
//
// Texts are printed with \\, \n, \r, \t and \xNN escapes. SIGUSR1 makes it
// announce PreferencesChanged as the front end does after a change.

#include "app/ipc/talvero_bus.h"

#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Set in main before the loop runs; Announce has no other way to the connection.
GDBusConnection* g_bus = nullptr;

// Works byte by byte: a backslash is doubled so that it cannot be taken for an escape, and byte
// 0x01 becomes \x01. Bytes from 0x80 up pass unchanged, which keeps UTF-8 characters whole.
std::string Escaped(const char* text, size_t bytes) {
  std::string out;
  for (size_t i = 0; i < bytes; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out;
}

// The machine's processes share this clock, so a test can subtract a time taken in another process
// from this one.
long long MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Finishes the call with a D-Bus error, so the caller must return without answering again.
void Refuse(GDBusMethodInvocation* invocation, const std::string& why) {
  std::printf("refused %s\n", why.c_str());
  std::fflush(stdout);
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "%s", why.c_str());
}

void OnOpen(GVariant* parameters, GDBusMethodInvocation* invocation) {
  // Read first, so that checking and escaping the text do not add to the time.
  const long long t = MonotonicNs();
  const char* text = nullptr;
  gint32 index = 0;
  // The & borrows the string from parameters, so it must not be freed. A GVariant string is valid
  // UTF-8, which the g_utf8 calls below need.
  g_variant_get(parameters, "(&si)", &text, &index);
  const size_t bytes = std::strlen(text);
  if (bytes > talvero::ipc::kMaxOpenTextBytes) {
    Refuse(invocation, "text of " + std::to_string(bytes) + " bytes");
    return;
  }
  const glong length = g_utf8_strlen(text, static_cast<gssize>(bytes));
  // The index counts code points and may equal the length: for a text of 5, index 5 passes and
  // prints at=[], while 6 is refused.
  if (index < talvero::ipc::kNoIndex || index > length) {
    Refuse(invocation, "index " + std::to_string(index) + " outside -1.." + std::to_string(length));
    return;
  }
  std::string at;
  if (index >= 0) {
    const char* from = g_utf8_offset_to_pointer(text, index);
    const char* to = from;
    // Stops after 8 code points or at the end of the text. For "aéb" and index 1, from skips one
    // byte and to ends three bytes later, which gives "éb".
    for (int k = 0; k < 8 && *to; ++k) {
      to = g_utf8_next_char(to);
    }
    at = Escaped(from, static_cast<size_t>(to - from));
  }
  std::printf("open t=%lld index=%d length=%ld at=[%s] text=[%s]\n", t, index, static_cast<long>(length), at.c_str(),
              Escaped(text, bytes).c_str());
  std::fflush(stdout);
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
            GDBusMethodInvocation* invocation, gpointer) {
  // Other methods are printed by name and get an empty reply, without a look at their parameters.
  if (std::strcmp(method, talvero::ipc::kOpenMethod) == 0) {
    OnOpen(parameters, invocation);
    return;
  }
  std::printf("call %s\n", method);
  std::fflush(stdout);
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// GLib runs this from the main loop and not inside the signal handler, so D-Bus calls and printf
// are allowed here.
gboolean Announce(gpointer) {
  g_dbus_connection_emit_signal(g_bus, nullptr, talvero::ipc::kObjectPath, talvero::ipc::kInterfaceName,
                                talvero::ipc::kPreferencesChangedSignal, g_variant_new("(s)", "Activations"),
                                nullptr);
  // Sends the signal out before the line is printed, so a test that waits for "announced" knows it
  // has left.
  g_dbus_connection_flush_sync(g_bus, nullptr, nullptr);
  std::printf("announced\n");
  std::fflush(stdout);
  // Keeps the source, so a later SIGUSR1 announces again.
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::puts("Usage: tvo-recording-front-end\n\n"
              "Owns org.talvero.Talvero on the session bus for the agents' tests and\n"
              "prints each call it gets (see the head of its source). SIGUSR1\n"
              "announces PreferencesChanged; SIGTERM ends it.");
    return 0;
  }
  gchar* xml = nullptr;
  GError* error = nullptr;
  if (!g_file_get_contents(TVO_FRONT_END_INTROSPECTION, &xml, nullptr, &error)) {
    std::fprintf(stderr, "tvo-recording-front-end: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, &error);
  g_free(xml);
  if (!node) {
    std::fprintf(stderr, "tvo-recording-front-end: %s: %s\n", TVO_FRONT_END_INTROSPECTION, error->message);
    return 1;
  }
  g_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!g_bus) {
    std::fprintf(stderr, "tvo-recording-front-end: no session bus: %s\n", error->message);
    return 1;
  }
  static const GDBusInterfaceVTable vtable = {OnCall, nullptr, nullptr, {}};
  // Registered before the name is requested, so that a client that finds the name finds the object
  // as well.
  g_dbus_connection_register_object(g_bus, talvero::ipc::kObjectPath, node->interfaces[0], &vtable, nullptr, nullptr,
                                    &error);
  GVariant* reply = g_dbus_connection_call_sync(
      g_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", talvero::ipc::kBusName, 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  guint32 result = 0;
  if (reply) {
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
  }
  // 1 means that this connection became the name's owner. A failed call leaves result at 0 and
  // ends here too.
  if (result != 1) {
    std::fprintf(stderr, "tvo-recording-front-end: %s is taken\n", talvero::ipc::kBusName);
    return 1;
  }
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // SIGUSR1 ends a process by default, so its handler is in place before "ready" tells a test that
  // it may send one.
  g_unix_signal_add(SIGUSR1, Announce, nullptr);
  auto quit = [](gpointer l) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(l));
    return G_SOURCE_REMOVE;
  };
  g_unix_signal_add(SIGTERM, quit, loop);
  g_unix_signal_add(SIGINT, quit, loop);
  std::printf("ready\n");
  std::fflush(stdout);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  g_dbus_node_info_unref(node);
  g_object_unref(g_bus);
  return 0;
}
