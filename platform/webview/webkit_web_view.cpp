/*
 * Shows the page in a WebKitGTK view and reads or changes its content through asynchronous
 * scripts. SArguments packs the values as named script parameters, RunScript sends them with a
 * callback kept on the heap, and OnScriptDone takes that callback back and hands it the script's
 * value. Load progress and link clicks arrive as signals, whose handlers share SState with the
 * methods. The destructor cancels the scripts and disconnects the signals before the state goes.
 */
#include "platform/webview/webkit_web_view.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <utility>

namespace platform {

// Signal handlers hold a plain pointer to this, so it must keep its address until they are
// disconnected.
struct CWebKitView::SState {
  WebKitWebView* view = nullptr;
  GCancellable* cancellable = nullptr;
  // Stays true after the first committed load; during later loads it is the loading flag that
  // makes HasDocument answer false.
  bool hasDocument = false;
  bool loading = false;
  std::function<void(const std::string&)> link;
  std::function<void(const std::string&)> failed;
  std::function<void()> finished;
};

namespace {

using ValueAnswer = std::function<void(JSCValue* value)>;  // null when the script failed

// Text handed to the page: GVariant strings must be UTF-8, so damaged
// bytes become replacement characters rather than a refused call.
GVariant* PageString(const std::string& text) {
  // Given a length, the check also fails on a zero byte inside the text, so the c_str call below
  // can't cut the text short there.
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return g_variant_new_string(text.c_str());
  }
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  GVariant* value = g_variant_new_string(valid);
  g_free(valid);
  return value;
}

void OnScriptDone(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the callback that RunScript allocated, so it is freed on each way out, the
  // cancelled one included.
  std::unique_ptr<ValueAnswer> answer(static_cast<ValueAnswer*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (error != nullptr) {
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_error_free(error);
    // The callback is dropped without being called, as what it captured may be gone with the view.
    // Callers can't count on an answer once the view is destroyed.
    if (cancelled) return;  // the view is gone
  }
  // Other failures come through with a null value, so the caller still hears. The function itself
  // is empty for commands sent without an answer.
  if (*answer) (*answer)(value);
  if (value != nullptr) g_object_unref(value);
}

// Runs body as the body of an async function whose parameters are the
// entries of arguments (a{sv}, floating).
void RunScript(CWebKitView::SState& state, const char* body, GVariant* arguments, ValueAnswer answer) {
  // The length -1 means body ends at its zero byte. The null world name selects the page's own
  // script world, which is why CallFunction can find the page's functions on window.
  webkit_web_view_call_async_javascript_function(state.view, body, -1, arguments, nullptr, nullptr, state.cancellable,
                                                 OnScriptDone, new ValueAnswer(std::move(answer)));
}

struct SArguments {
  GVariantBuilder builder;
  SArguments() { g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}")); }
  SArguments& Text(const char* name, const std::string& value) {
    g_variant_builder_add(&builder, "{sv}", name, PageString(value));
    return *this;
  }
  SArguments& Number(const char* name, double value) {
    g_variant_builder_add(&builder, "{sv}", name, g_variant_new_double(value));
    return *this;
  }
  // Call it once, as the last step: it empties the builder and returns the floating value that
  // RunScript hands on.
  GVariant* End() { return g_variant_builder_end(&builder); }
};

std::string ValueText(JSCValue* value) {
  // Without this test, null and undefined would turn into the words "null" and "undefined".
  if (value == nullptr || jsc_value_is_null(value) || jsc_value_is_undefined(value)) return "";
  gchar* text = jsc_value_to_string(value);
  std::string out = text != nullptr ? text : "";
  g_free(text);
  return out;
}

std::string PropertyText(JSCValue* object, const char* name) {
  JSCValue* property = jsc_value_object_get_property(object, name);
  std::string out = ValueText(property);
  if (property != nullptr) g_object_unref(property);
  return out;
}

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& state = *static_cast<CWebKitView::SState*>(data);
  if (event == WEBKIT_LOAD_STARTED) state.loading = true;
  if (event == WEBKIT_LOAD_COMMITTED) state.hasDocument = true;
  if (event == WEBKIT_LOAD_FINISHED) {
    // Loading ends here and not at the commit, so HasDocument stays false while the rest of the
    // page is still coming in.
    state.loading = false;
    // WebKit sends the finished event after a failed load too, so this call alone doesn't mean
    // success.
    if (state.finished) state.finished();
  }
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
  auto& state = *static_cast<CWebKitView::SState*>(data);
  state.loading = false;
  // A load stopped on purpose (a new lookup) is no failure.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return TRUE;
  if (state.failed) state.failed(error != nullptr && error->message != nullptr ? error->message : "");
  // TRUE keeps WebKit from putting its own error page in the view.
  return TRUE;
}

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  auto& state = *static_cast<CWebKitView::SState*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // FALSE leaves the decision to WebKit's default handling.
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const bool followed = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
                        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  // Loads begun by LoadHtml or LoadAddress are no link clicks and must pass here, or the view
  // could never show a page.
  if (!followed) return FALSE;
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // The view stays on its page even when no link handler is set; where the address leads is up to
  // the handler.
  webkit_policy_decision_ignore(decision);
  if (state.link) state.link(uri != nullptr ? uri : "");
  return TRUE;
}

}  // namespace

CWebKitView::CWebKitView() : m_state(std::make_unique<SState>()) {
  SState& state = *m_state;
  state.view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  // A new widget has a floating reference. Sinking it makes this object an owner, so the view
  // outlives its removal from a container.
  g_object_ref_sink(state.view);
  state.cancellable = g_cancellable_new();
  WebKitSettings* settings = webkit_web_view_get_settings(state.view);
  webkit_settings_set_default_charset(settings, "utf-8");
  // Makes the zoom level, which TextSize and SetTextSize use, act on text and leave images alone.
  webkit_settings_set_zoom_text_only(settings, TRUE);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  g_signal_connect(state.view, "load-changed", G_CALLBACK(OnLoadChanged), &state);
  g_signal_connect(state.view, "load-failed", G_CALLBACK(OnLoadFailed), &state);
  g_signal_connect(state.view, "decide-policy", G_CALLBACK(OnDecidePolicy), &state);
  gtk_drag_dest_unset(GTK_WIDGET(state.view));
  // The view therefore starts visible and IsHidden gives false, whereas CFakeWebView starts
  // hidden.
  gtk_widget_show(GTK_WIDGET(state.view));
}

CWebKitView::~CWebKitView() {
  // Cancelling comes first, so scripts still under way end as cancelled and OnScriptDone drops
  // their callbacks.
  g_cancellable_cancel(m_state->cancellable);
  // Needed before the state is freed: a container may hold its own reference and keep the view
  // alive and sending signals.
  g_signal_handlers_disconnect_by_data(m_state->view, m_state.get());
  g_object_unref(m_state->cancellable);
  g_object_unref(m_state->view);
}

GtkWidget* CWebKitView::Widget() const { return GTK_WIDGET(m_state->view); }

void CWebKitView::HasDocument(Answer answer) {
  // Answers at once from the flags, so it can overtake the answers of scripts sent earlier.
  if (answer) answer(m_state->hasDocument && !m_state->loading);
}

void CWebKitView::SetInnerHtmlIfPresent(const std::string& id, const std::string& html, Answer answer) {
  // Test and write are one script, so the page can't change between them. A script that fails
  // counts as element not present.
  RunScript(*m_state,
            "var e = document.getElementById(id); if (!e) return false; e.innerHTML = html; return true;",
            SArguments().Text("id", id).Text("html", html).End(), [answer](JSCValue* value) {
              if (answer) answer(value != nullptr && jsc_value_to_boolean(value));
            });
}

void CWebKitView::SetTitle(const std::string& title) {
  RunScript(*m_state, "document.title = title; return true;", SArguments().Text("title", title).End(), nullptr);
}

void CWebKitView::CallFunction(const std::string& name, const std::vector<SArgument>& arguments) {
  SArguments values;
  values.Text("name", name);
  std::string list;
  std::vector<std::string> names;
  // Only these made-up names enter the script text. A text and a number give the list "a0, a1" and
  // the call f(a0, a1), while the values travel as parameters.
  for (size_t i = 0; i < arguments.size(); ++i) names.push_back("a" + std::to_string(i));
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i].isNumber) {
      values.Number(names[i].c_str(), arguments[i].number);
    } else {
      values.Text(names[i].c_str(), arguments[i].text);
    }
    list += (i > 0 ? ", " : "") + names[i];
  }
  // The function's name is a parameter as well, looked up on window. If the page has no such
  // function, the call quietly does nothing.
  const std::string body = "var f = window[name]; if (typeof f !== 'function') return false; f(" + list +
                           "); return true;";
  RunScript(*m_state, body.c_str(), values.End(), nullptr);
}

void CWebKitView::LoadHtml(const std::string& html, const std::string& base) {
  // Set here because the load-started signal may come later; HasDocument must be false as soon as
  // this returns.
  m_state->loading = true;
  webkit_web_view_load_html(m_state->view, html.c_str(), base.c_str());
}

void CWebKitView::StopLoading() { webkit_web_view_stop_loading(m_state->view); }

bool CWebKitView::IsHidden() const { return !gtk_widget_get_visible(GTK_WIDGET(m_state->view)); }

void CWebKitView::SetHidden(bool hidden) { gtk_widget_set_visible(GTK_WIDGET(m_state->view), !hidden); }

void CWebKitView::ReadPage(std::function<void(const SPageState&)> answer) {
  RunScript(*m_state,
            "var b = document.body; var s = document.scrollingElement;"
            "return {body: b ? b.innerHTML : '', scroll: s ? s.scrollTop : 0, title: document.title};",
            SArguments().End(), [answer](JSCValue* value) {
              // A failed script still answers, with empty texts and scroll 0.
              SPageState state;
              if (value != nullptr && jsc_value_is_object(value)) {
                state.body = PropertyText(value, "body");
                state.title = PropertyText(value, "title");
                JSCValue* scroll = jsc_value_object_get_property(value, "scroll");
                if (scroll != nullptr) {
                  // scrollTop can be fractional, and the cast drops the fraction: 120.75 becomes
                  // 120.
                  state.scroll = static_cast<int64_t>(jsc_value_to_double(scroll));
                  g_object_unref(scroll);
                }
              }
              if (answer) answer(state);
            });
}

void CWebKitView::RestorePage(const std::string& body, int64_t scroll) {
  // The body goes in before the scrolling, since the browser limits scrollTop to the height of the
  // present content.
  RunScript(*m_state,
            "if (!document.body) return false; document.body.innerHTML = body;"
            "if (document.scrollingElement) document.scrollingElement.scrollTop = scroll; return true;",
            SArguments().Text("body", body).Number("scroll", static_cast<double>(scroll)).End(), nullptr);
}

void CWebKitView::ReadInnerHtml(const std::string& id,
                                std::function<void(const std::optional<std::string>&)> answer) {
  RunScript(*m_state, "var e = document.getElementById(id); return e ? e.innerHTML : null;",
            SArguments().Text("id", id).End(), [answer](JSCValue* value) {
              std::optional<std::string> inner;
              // An element that is there but empty gives an empty string, a missing one gives
              // null; the type test keeps the two apart.
              if (value != nullptr && jsc_value_is_string(value)) inner = ValueText(value);
              if (answer) answer(inner);
            });
}

double CWebKitView::TextSize() const { return webkit_web_view_get_zoom_level(m_state->view); }

void CWebKitView::SetTextSize(double multiplier) { webkit_web_view_set_zoom_level(m_state->view, multiplier); }

void CWebKitView::LoadAddress(const std::string& address) {
  m_state->loading = true;
  // Acts on the whole web context, so other views sharing it lose their cached resources too.
  webkit_web_context_clear_cache(webkit_web_view_get_context(m_state->view));
  webkit_web_view_load_uri(m_state->view, address.c_str());
}

void CWebKitView::WhenPainted(std::function<void()> done) {
  // An animation callback runs before its frame is painted, so only the second one shows that a
  // frame has gone by. A hidden page may get no frames, and done then waits.
  RunScript(*m_state,
            "return new Promise(function (r) {"
            " requestAnimationFrame(function () { requestAnimationFrame(function () { r(true); }); }); });",
            SArguments().End(), [done](JSCValue*) {
              // The value is ignored, so done also runs when the script fails, though not when it
              // is cancelled.
              if (done) done();
            });
}

void CWebKitView::SetLinkHandler(std::function<void(const std::string& address)> handler) {
  m_state->link = std::move(handler);
}

void CWebKitView::SetLoadFailedHandler(std::function<void(const std::string& description)> handler) {
  // Loads that end as cancelled, as after StopLoading, are not reported to this handler.
  m_state->failed = std::move(handler);
}

void CWebKitView::SetLoadFinishedHandler(std::function<void()> handler) { m_state->finished = std::move(handler); }

}  // namespace platform
