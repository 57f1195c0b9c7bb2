#pragma once
// One D-Bus object interface served on a connection: its methods answered
// by handlers of ours, its signals sent. The interface is read from its
// introspection XML, so that what the bus checks (names, argument types)
// is what the XML says.

#include <gio/gio.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace talvero {

class CBusObject {
public:
  // A method's handler gets the call's arguments (checked against the XML)
  // and must answer the invocation, now or later.
  using Method = std::function<void(GVariant* arguments, GDBusMethodInvocation* invocation)>;

  // Null with error when the XML does not parse, names no such interface
  // or the object cannot be registered.
  static std::unique_ptr<CBusObject> Register(GDBusConnection* connection, const std::string& path,
                                              const std::string& xml, const std::string& interface,
                                              std::map<std::string, Method> methods, std::string& error);
  ~CBusObject();
  CBusObject(const CBusObject&) = delete;
  CBusObject& operator=(const CBusObject&) = delete;

  // Sends a signal of the interface; arguments is a floating tuple.
  void Emit(const std::string& signal, GVariant* arguments);

  // Answers a call with an error of the interface's own ("<interface>.Error.<name>").
  static void ReturnError(GDBusMethodInvocation* invocation, const std::string& name, const std::string& message);

private:
  CBusObject() = default;
  static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant* arguments, GDBusMethodInvocation* invocation, gpointer self);

  GDBusConnection* m_connection = nullptr;
  GDBusNodeInfo* m_node = nullptr;
  std::string m_path, m_interface;
  unsigned m_registration = 0;
  std::map<std::string, Method> m_methods;
};

}  // namespace talvero
