/*
 * Serves one D-Bus interface from a table of handlers and sends its signals. Register parses the
 * XML, finds the interface in it and registers the object with GDBus, handing over its own address
 * as user data. OnCall gets that address back with each call and picks the handler by method name.
 * The object holds references to the connection and the parsed node until its destructor has
 * withdrawn the registration.
 */
#include "app/gui/bus_service.h"

namespace talvero {

std::unique_ptr<CBusObject> CBusObject::Register(GDBusConnection* connection, const std::string& path,
                                                 const std::string& xml, const std::string& interface,
                                                 std::map<std::string, Method> methods, std::string& error) {
  // Owned from the start, so each early return runs the destructor, which releases just what has
  // been set so far.
  std::unique_ptr<CBusObject> object(new CBusObject());
  GError* failure = nullptr;
  object->m_node = g_dbus_node_info_new_for_xml(xml.c_str(), &failure);
  if (object->m_node == nullptr) {
    error = std::string("The bus interface's XML does not parse: ") + failure->message;
    g_error_free(failure);
    return nullptr;
  }
  // The result belongs to m_node and carries no reference of its own, so the node has to stay
  // alive while it is used.
  GDBusInterfaceInfo* info = g_dbus_node_info_lookup_interface(object->m_node, interface.c_str());
  if (info == nullptr) {
    error = "The bus interface's XML has no interface " + interface;
    return nullptr;
  }
  static const GDBusInterfaceVTable kTable = {&CBusObject::OnCall, nullptr, nullptr, {nullptr}};
  object->m_connection = G_DBUS_CONNECTION(g_object_ref(connection));
  object->m_path = path;
  object->m_interface = interface;
  object->m_methods = std::move(methods);
  object->m_registration =
      g_dbus_connection_register_object(connection, path.c_str(), info, &kTable, object.get(), nullptr, &failure);
  if (object->m_registration == 0) {
    error = "Cannot serve " + interface + " at " + path + ": " + failure->message;
    g_error_free(failure);
    return nullptr;
  }
  return object;
}

CBusObject::~CBusObject() {
  // Unregistering comes first: it needs the connection, and it ends the use of this object's
  // address as user data.
  if (m_registration != 0) g_dbus_connection_unregister_object(m_connection, m_registration);
  if (m_connection != nullptr) g_object_unref(m_connection);
  if (m_node != nullptr) g_dbus_node_info_unref(m_node);
}

void CBusObject::OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* arguments, GDBusMethodInvocation* invocation, gpointer self) {
  auto& object = *static_cast<CBusObject*>(self);
  const auto found = object.m_methods.find(method);
  // GDBus turns away methods the XML does not declare, so this answers for one that is declared
  // but has no handler. Without an answer the caller would wait until its timeout.
  if (found == object.m_methods.end()) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "No method %s",
                                          method);
    return;
  }
  found->second(arguments, invocation);
}

void CBusObject::Emit(const std::string& signal, GVariant* arguments) {
  // The null destination broadcasts the signal; the call consumes the floating arguments.
  g_dbus_connection_emit_signal(m_connection, nullptr, m_path.c_str(), m_interface.c_str(), signal.c_str(), arguments,
                                nullptr);
}

void CBusObject::ReturnError(GDBusMethodInvocation* invocation, const std::string& name, const std::string& message) {
  // With interface "a.B" and name "Busy" the error is "a.B.Error.Busy". Returning it uses up the
  // invocation, which must not be answered again.
  const std::string error = std::string(g_dbus_method_invocation_get_interface_name(invocation)) + ".Error." + name;
  g_dbus_method_invocation_return_dbus_error(invocation, error.c_str(), message.c_str());
}

}  // namespace talvero
