/*
 * Connects a WebKitGTK view to the bridge's message handling. Install puts two scripts into pages
 * of the resource folder; the one in the bridge's own world posts to a handler, and OnMessage
 * passes the text on with the address OnLoadChanged last recorded. The constructor adds no
 * scripts, so pages get the bridge only if they load after Install.
 */
#include "app/gui/script_bridge_webkit.h"

#include "app/gui/script_bridge.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <utility>

namespace talvero {

// Lives on the heap because both signal handlers keep its address.
struct CWebKitScriptBridge::SState {
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* manager = nullptr;
  Receive receive;
  // The address of the page on show, empty while a new one loads.
  std::string committed;
  std::vector<std::string> allowed;
  gulong loadHandler = 0, messageHandler = 0;
};

namespace {

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto& state = *static_cast<CWebKitScriptBridge::SState*>(data);
  // Cleared at the start, so a message during loading carries an empty address and not the
  // previous page's.
  if (event == WEBKIT_LOAD_STARTED) state.committed.clear();
  if (event == WEBKIT_LOAD_COMMITTED) {
    const gchar* uri = webkit_web_view_get_uri(view);
    state.committed = uri != nullptr ? uri : "";
  }
}

void OnMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto& state = *static_cast<CWebKitScriptBridge::SState*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // Messages that are not strings are dropped without an answer.
  if (value == nullptr || !jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  const std::string message = text != nullptr ? text : "";
  g_free(text);
  // The handler may replace the page: it gets copies.
  const std::string page = state.committed;
  if (state.receive) state.receive(page, message);
}

// The address patterns of the folder's pages, as written and by real path.
std::vector<std::string> FolderPatterns(const std::string& folder) {
  std::vector<std::string> patterns;
  std::vector<std::string> forms = {folder};
  if (char* real = realpath(folder.c_str(), nullptr)) {
    if (folder != real) forms.emplace_back(real);
    std::free(real);
  }
  for (const std::string& form : forms) {
    if (form.empty() || form[0] != '/') continue;
    patterns.push_back("file://" + form + "/*");
    if (gchar* uri = g_filename_to_uri(form.c_str(), nullptr, nullptr)) {
      if (patterns.back() != std::string(uri) + "/*") patterns.push_back(std::string(uri) + "/*");
      g_free(uri);
    }
  }
  return patterns;
}

}  // namespace

CWebKitScriptBridge::CWebKitScriptBridge(platform::CWebKitView& view, const std::string& resourceFolder, Receive receive)
    : m_state(std::make_unique<SState>()) {
  SState& state = *m_state;
  state.view = WEBKIT_WEB_VIEW(view.Widget());
  state.manager = webkit_web_view_get_user_content_manager(state.view);
  state.receive = std::move(receive);
  state.allowed = FolderPatterns(resourceFolder);
  // Registered in the named world only, so the page's own scripts cannot reach the handler
  // directly.
  webkit_user_content_manager_register_script_message_handler_in_world(state.manager, kBridgeHandler, kBridgeWorld);
  const std::string signal = std::string("script-message-received::") + kBridgeHandler;
  state.messageHandler = g_signal_connect(state.manager, signal.c_str(), G_CALLBACK(OnMessage), &state);
  state.loadHandler = g_signal_connect(state.view, "load-changed", G_CALLBACK(OnLoadChanged), &state);
}

CWebKitScriptBridge::~CWebKitScriptBridge() {
  SState& state = *m_state;
  // Both handlers hold a pointer to the state, so they must go before it is freed; the view must
  // still exist here.
  g_signal_handler_disconnect(state.view, state.loadHandler);
  g_signal_handler_disconnect(state.manager, state.messageHandler);
  webkit_user_content_manager_unregister_script_message_handler_in_world(state.manager, kBridgeHandler, kBridgeWorld);
  webkit_user_content_manager_remove_all_scripts(state.manager);
}

void CWebKitScriptBridge::Install(const std::vector<std::string>& values) {
  SState& state = *m_state;
  // Clears the earlier pair, so a repeated Install replaces the old values. It removes every user
  // script of this manager, including any added elsewhere.
  webkit_user_content_manager_remove_all_scripts(state.manager);
  // No folder, no bridge: an empty allow-list would let every page in.
  if (state.allowed.empty()) return;
  std::vector<const gchar*> allow;
  for (const std::string& pattern : state.allowed) allow.push_back(pattern.c_str());
  // WebKit reads the list up to a null pointer.
  allow.push_back(nullptr);
  const std::string page = BridgePageScript(values), world = BridgeWorldScript();
  // Runs at document start, so the globals exist before the page's own scripts; frames inside the
  // page get neither script.
  WebKitUserScript* pageScript =
      webkit_user_script_new(page.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                             allow.data(), nullptr);
  WebKitUserScript* worldScript = webkit_user_script_new_for_world(
      world.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld,
      allow.data(), nullptr);
  webkit_user_content_manager_add_script(state.manager, pageScript);
  webkit_user_content_manager_add_script(state.manager, worldScript);
  // The manager keeps its own references.
  webkit_user_script_unref(pageScript);
  webkit_user_script_unref(worldScript);
}

}  // namespace talvero
