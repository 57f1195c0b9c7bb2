/*
 * Carries calls from the application's own HTML pages to native code and sends answers back.
 * BridgePageScript builds the page's objc object, whose calls become "id=..&m=..&a=.." text on an
 * attribute of the root element, and the listener from BridgeWorldScript posts that text on.
 * CScriptBridge::Receive checks the page's address, decodes the text and acts on the method.
 * LoadResource and DoFullTranslate share one running slot: a new request cancels the one before
 * it, and Answer returns a result under its request number. Values kept by pages live in
 * CPageValues, which writes them through to the defaults, while GetKey is answered from a copy
 * inside the page.
 */
#include "app/gui/script_bridge.h"

#include "app/core/app_log.h"
#include "app/core/translator.h"
#include "platform/runloop/run_loop.h"

#include <glib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

namespace talvero {

using platform::CPlistValue;

namespace {

// The defaults entry that holds the pages' values as one dictionary. The constructor of
// CPageValues reads it and Set rewrites it, so a changed name would leave the values already saved
// unread.
constexpr char kPageValuesKey[] = "Javascript";

// Gives -1 for anything but a hex digit, which Unescaped relies on to refuse a malformed escape
// before it does any arithmetic with the result.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes percent-encoding only: a "+" stays a plus sign. False means a cut or malformed escape, or
// bytes that are not UTF-8 once decoded; since the length is passed to the check, a decoded NUL is
// refused too. In that case out may hold a partial result and must not be used.
bool Unescaped(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // An escape needs two more characters: in "%41" i is 0 and the size 3, so it passes and gives
    // 4 * 16 + 1 = 65, "A". "%4" stops here because 0 + 2 >= 2.
    if (i + 2 >= text.size() || HexValue(text[i + 1]) < 0 || HexValue(text[i + 2]) < 0) return false;
    out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
    i += 2;
  }
  return g_utf8_validate(out.data(), static_cast<gssize>(out.size()), nullptr);
}

// The result points into the static method table, so it needs no release. Names are compared
// exactly, including case.
const SBridgeMethod* FindMethod(const std::string& name) {
  for (const SBridgeMethod& method : kBridgeMethods) {
    if (name == method.name) return &method;
  }
  return nullptr;
}

// The real path of a path, empty when it does not exist.
std::string RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

}  // namespace

// Accepts exactly one order of fields: the number, the method, then its arguments. The two flags
// act as the state of the parser, so a repeated "id", a second "m" or an "a" before the method
// ends in the unexpected-field branch. On failure error holds the reason for the log and no
// partial message is returned.
std::optional<SBridgeMessage> DecodeBridgeMessage(const std::string& text, std::string& error) {
  // Checked before any field is copied or decoded, so the work done for one message stays bounded.
  if (text.size() > kBridgeMessageMaxBytes) {
    error = "message above " + std::to_string(kBridgeMessageMaxBytes) + " bytes";
    return std::nullopt;
  }
  SBridgeMessage message;
  bool haveId = false, haveMethod = false;
  size_t at = 0;
  // The "<=" lets the loop see the empty field after a trailing "&", and the single empty field of
  // an empty text; both are refused for having no "=". After the last field at is size + 1, which
  // ends the loop.
  while (at <= text.size()) {
    const size_t end = std::min(text.find('&', at), text.size());
    const std::string field = text.substr(at, end - at);
    at = end + 1;
    const size_t equals = field.find('=');
    if (equals == std::string::npos) {
      error = "a field without \"=\"";
      return std::nullopt;
    }
    const std::string name = field.substr(0, equals);
    std::string value;
    if (!Unescaped(field.substr(equals + 1), value)) {
      error = "the field \"" + name + "\" is not percent-encoded UTF-8";
      return std::nullopt;
    }
    if (name == "id" && !haveId && !haveMethod) {
      // The limit of ten digits comes first so that std::stoll can neither throw nor overflow:
      // 9999999999 still fits in 64 bits and is then refused for being above 2147483647. Signs and
      // blanks are refused by the digit test.
      if (value.empty() || value.size() > 10 || value.find_first_not_of("0123456789") != std::string::npos ||
          std::stoll(value) > INT32_MAX) {
        error = "a bad request number";
        return std::nullopt;
      }
      message.id = std::stoll(value);
      haveId = true;
    } else if (name == "m" && haveId && !haveMethod) {
      message.method = value;
      haveMethod = true;
    } else if (name == "a" && haveMethod) {
      // Measured after decoding, so an escaped character counts as its UTF-8 bytes and not as
      // three characters for each of them.
      if (value.size() > kBridgeArgumentMaxBytes) {
        error = "an argument above " + std::to_string(kBridgeArgumentMaxBytes) + " bytes";
        return std::nullopt;
      }
      message.arguments.push_back(std::move(value));
    } else {
      error = "an unexpected field \"" + name + "\"";
      return std::nullopt;
    }
  }
  const SBridgeMethod* method = haveMethod ? FindMethod(message.method) : nullptr;
  if (method == nullptr) {
    error = haveMethod ? "no method \"" + message.method + "\"" : "no method";
    return std::nullopt;
  }
  // Receive indexes the arguments without looking at their number, so this exact match is what
  // keeps its a[0], a[1] and a[2] within bounds.
  if (static_cast<int>(message.arguments.size()) != method->arguments) {
    error = message.method + " takes " + std::to_string(method->arguments) + " arguments";
    return std::nullopt;
  }
  return message;
}

// The reverse of DecodeBridgeMessage. Escaping leaves only unreserved ASCII characters as they
// are, so a "&", "=" or "%" inside a value cannot be taken for a separator: the argument "x&y"
// becomes "&a=x%26y". No limits are applied here; the decoder enforces them.
std::string EncodeBridgeMessage(const SBridgeMessage& message) {
  auto escaped = [](const std::string& value) {
    gchar* text = g_uri_escape_string(value.c_str(), nullptr, FALSE);
    std::string out = text;
    g_free(text);
    return out;
  };
  std::string text = "id=" + std::to_string(message.id) + "&m=" + escaped(message.method);
  for (const std::string& argument : message.arguments) text += "&a=" + escaped(argument);
  return text;
}

// True only for an existing file below the resource folder. Both paths are resolved first, so ".."
// and symbolic links are followed before the comparison rather than compared as text.
bool IsBundlePage(const std::string& committedAddress, const std::string& resourceFolder) {
  if (committedAddress.compare(0, 7, "file://") != 0) return false;
  // Without query or fragment; a host other than this machine is refused.
  const std::string address = committedAddress.substr(0, committedAddress.find_first_of("?#"));
  gchar* host = nullptr;
  gchar* path = g_filename_from_uri(address.c_str(), &host, nullptr);
  const bool thisMachine = host == nullptr || std::string(host) == "localhost";
  g_free(host);
  if (path == nullptr || !thisMachine) {
    g_free(path);
    return false;
  }
  const std::string page = RealPath(path);
  g_free(path);
  const std::string folder = RealPath(resourceFolder);
  if (page.empty() || folder.empty()) return false;
  // The slash after the prefix keeps out neighbours with a longer name. With the folder "/opt/res"
  // (8 characters), "/opt/res/a.html" has "/" at index 8 and passes, while "/opt/resx/a.html" has
  // "x" there and does not. The size test refuses the folder itself and keeps the index in range.
  return page.size() > folder.size() + 1 && page.compare(0, folder.size(), folder) == 0 && page[folder.size()] == '/';
}

// Applies the same limits to stored data as Set does to new data. Entries that are not strings,
// are too large or come after the table is full are skipped; they stay in the defaults until the
// next successful Set, which rewrites the dictionary from m_values alone.
CPageValues::CPageValues(platform::IDefaults& defaults) : m_defaults(defaults) {
  const CPlistValue* stored = m_defaults.Get(kPageValuesKey);
  if (stored == nullptr || !stored->IsDict()) return;
  for (const auto& [key, value] : stored->Entries()) {
    if (value.Kind() != CPlistValue::EKind::string || key.size() > kStoredKeyMaxBytes ||
        value.Text().size() > kStoredValueMaxBytes || m_values.size() == kStoredKeysMax) {
      continue;
    }
    m_values.emplace_back(key, value.Text());
  }
}

// Returns true when the value was stored, even if it equals the old one, and Receive then reports
// a change. A refusal leaves both memory and the defaults as they were.
bool CPageValues::Set(const std::string& key, const std::string& value) {
  if (key.size() > kStoredKeyMaxBytes || value.size() > kStoredValueMaxBytes) {
    // The substr(4) removes the "JS: " that PageLogLine puts in front. Cutting the key at 64 bytes
    // may split a character, which PageLogLine then writes as an escape.
    AppLog("A page's value for \"" + PageLogLine(key.substr(0, 64)).substr(4) + "\" was refused: above the size kept");
    return false;
  }
  auto found = std::find_if(m_values.begin(), m_values.end(), [&key](const auto& entry) { return entry.first == key; });
  if (found == m_values.end()) {
    // Only a new key can meet this limit; a key already present can still be given a new value
    // when the table is full.
    if (m_values.size() >= kStoredKeysMax) {
      AppLog("A page's value was refused: pages keep " + std::to_string(kStoredKeysMax) + " values at most");
      return false;
    }
    m_values.emplace_back(key, value);
  } else {
    found->second = value;
  }
  // The dictionary is rebuilt whole on each change and synchronized at once, so the defaults match
  // m_values when this returns.
  CPlistValue stored = CPlistValue::Dict();
  for (const auto& [name, text] : m_values) stored.Set(name, CPlistValue::String(text));
  m_defaults.Set(kPageValuesKey, stored);
  m_defaults.Synchronize();
  return true;
}

std::optional<std::string> CPageValues::Get(const std::string& key) const {
  for (const auto& [name, value] : m_values) {
    if (name == key) return value;
  }
  return std::nullopt;
}

// Name and value alternate, so two entries give four strings. BridgePageScript expects this
// layout, as its script reads the list in steps of two.
std::vector<std::string> CPageValues::Flattened() const {
  std::vector<std::string> out;
  for (const auto& [name, value] : m_values) {
    out.push_back(name);
    out.push_back(value);
  }
  return out;
}

// Makes text from a page fit for one log line: control characters become escapes, so a newline
// appears as "\x0a" and cannot start a forged-looking second line. The result always starts with
// the four characters "JS: ", which other callers cut off with substr(4).
std::string PageLogLine(const std::string& text) {
  std::string line = "JS: ";
  const char* end = text.data() + text.size();
  const char* at = text.data();
  while (at < end && line.size() < kLogLineMaxBytes) {
    const unsigned char c = static_cast<unsigned char>(*at);
    if (c < 0x20 || c == 0x7F) {
      static const char kHex[] = "0123456789abcdef";
      line += "\\x";
      line += kHex[c >> 4];
      line += kHex[c & 15];
      ++at;
      continue;
    }
    const char* next = g_utf8_find_next_char(at, end);
    // GLib may return null when no further character starts before the end, so the last character
    // is taken to reach up to the end.
    if (next == nullptr) next = end;
    // A damaged sequence is replaced as a whole by one fixed escape, so its own bytes do not reach
    // the log.
    if (!g_utf8_validate(at, next - at, nullptr)) {
      line += "\\x";
      line += "3f";
      at = next;
      continue;
    }
    // A character that would pass the limit is left out entirely, so the line does not end in the
    // middle of a UTF-8 sequence.
    if (line.size() + static_cast<size_t>(next - at) > kLogLineMaxBytes) break;
    line.append(at, next);
    at = next;
  }
  return line;
}

}  // namespace talvero

namespace talvero {
namespace {

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      // U+2028 and U+2029 end a line in older script engines.
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The host of an address (lower case), empty when it has none or carries
// credentials; scheme is set to the scheme in lower case.
std::string AddressHost(const std::string& address, std::string& scheme) {
  GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return "";
  std::string host;
  // An address with user information yields no host but still sets the scheme, so the callers'
  // test for an empty host refuses it. An address that does not parse leaves scheme untouched;
  // callers pass it in empty.
  if (g_uri_get_userinfo(uri) == nullptr && g_uri_get_host(uri) != nullptr) {
    gchar* lower = g_ascii_strdown(g_uri_get_host(uri), -1);
    host = lower;
    g_free(lower);
  }
  gchar* lowerScheme = g_ascii_strdown(g_uri_get_scheme(uri), -1);
  scheme = lowerScheme;
  g_free(lowerScheme);
  g_uri_unref(uri);
  return host;
}

// Eleven characters are enough for "-2147483648" and too few to overflow strtoll, so the range
// test sees the true value. Trailing characters are refused, while leading blanks and a plus sign
// pass because strtoll takes them.
std::optional<int32_t> Whole(const std::string& text) {
  if (text.empty() || text.size() > 11) return std::nullopt;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace

// Collects each http or https host of the table once, in lower case and in the table's order. A
// value that is not a dictionary gives an empty list, with which AllowedResourceAddress refuses
// every address.
std::vector<std::string> ResourceHosts(const CPlistValue& urlTable) {
  std::vector<std::string> hosts;
  if (!urlTable.IsDict()) return hosts;
  for (const auto& [key, value] : urlTable.Entries()) {
    if (value.Kind() != CPlistValue::EKind::string) continue;
    std::string scheme;
    const std::string host = AddressHost(value.Text(), scheme);
    if ((scheme == "http" || scheme == "https") && !host.empty() &&
        std::find(hosts.begin(), hosts.end(), host) == hosts.end()) {
      hosts.push_back(host);
    }
  }
  return hosts;
}

// Only the scheme and host decide; the port and path are not compared. The hosts must already be
// in lower case, as ResourceHosts makes them, because the address's host is lowered before the
// search.
bool AllowedResourceAddress(const std::string& address, const std::vector<std::string>& hosts) {
  std::string scheme;
  const std::string host = AddressHost(address, scheme);
  if (scheme != "http" && scheme != "https") return false;
  return !host.empty() && std::find(hosts.begin(), hosts.end(), host) != hosts.end();
}

// Wider than the rule for resources: any http or https host will do, since no list is consulted.
// "mailto:" has seven characters, so a bare one without a recipient is refused.
bool AllowedStatusAddress(const std::string& address) {
  std::string scheme;
  const std::string host = AddressHost(address, scheme);
  if (scheme == "mailto") return address.size() > 7;
  return (scheme == "http" || scheme == "https") && !host.empty();
}

// Takes names and values alternating, as CPageValues::Flattened gives them, and returns the script
// with its placeholders filled and one global function added for each bridge method.
std::string BridgePageScript(const std::vector<std::string>& values) {
  std::string kept = "[";
  for (size_t i = 0; i < values.size(); ++i) kept += (i > 0 ? "," : "") + JsonString(values[i]);
  kept += "]";
  // The script returns early where window.objc already exists. post sets the attribute, dispatches
  // the event, whose listeners run before dispatchEvent returns, and then removes the attribute.
  // last holds the newest request's number, so the answer function drops answers to replaced
  // requests and accepts each number once. The context of DoFullTranslate stays in the page, keyed
  // by that number. SetKey updates the page's copy under the limits CPageValues::Set applies, so
  // both sides should agree on what is kept.
  std::string script = R"js((function () {
  'use strict';
  if (window.objc) return;
  var values = new Map(), kept = @KEPT@;
  for (var i = 0; i + 1 < kept.length; i += 2) values.set(kept[i], kept[i + 1]);
  var contexts = new Map(), last = -1, next = 1;
  function bytes(text) {
    try { return unescape(encodeURIComponent(text)).length; } catch (e) { return Infinity; }
  }
  function post(name, args) {
    var id = next++, text = 'id=' + id + '&m=' + name;
    try {
      for (var i = 0; i < args.length; ++i) text += '&a=' + encodeURIComponent(String(args[i]));
    } catch (e) {
      return -1;
    }
    var root = document.documentElement;
    if (!root) return -1;
    root.setAttribute('@ATTRIBUTE@', text);
    root.dispatchEvent(new CustomEvent('@EVENT@'));
    root.removeAttribute('@ATTRIBUTE@');
    return id;
  }
  function request(name, args, context, full) {
    contexts.clear();
    last = post(name, args);
    if (full) contexts.set(last, context);
  }
  var objc = {
    LoadResource: function (a) { request('LoadResource', [a], undefined, false); },
    DoFullTranslate: function (a, b, c, d) { request('DoFullTranslate', [a, b, c], d, true); },
    SetKey: function (a, b) {
      var key = String(a), value = String(b);
      if (bytes(key) <= @KEY@ && bytes(value) <= @VALUE@ && (values.has(key) || values.size < @KEYS@)) {
        values.set(key, value);
      }
      post('SetKey', [key, value]);
    },
    GetKey: function (a) { var key = String(a); return values.has(key) ? values.get(key) : undefined; },
    CorrectSpelling: function (a) { post('CorrectSpelling', [a]); },
    TranslateTvoWord: function (a, b) { post('TranslateTvoWord', [a, b]); },
    TvoCookie: function (a) { post('TvoCookie', [a]); },
    TvoVersion: function (a) { post('TvoVersion', [a]); },
    Status: function (a, b) { post('Status', [a, b]); },
    TvoLog: function (a) { post('TvoLog', [a]); }
  };
  Object.freeze(objc);
  Object.defineProperty(window, 'objc', {value: objc, writable: false, configurable: false});
  Object.defineProperty(window, '@ANSWER@', {writable: false, configurable: false, value:
    function (id, completed, present, text, code) {
      if (id !== last) return;
      last = -1;
      var full = contexts.has(id), context = contexts.get(id), f;
      contexts.clear();
      if (full) {
        f = window[completed ? 'fullTranslationCompleted' : 'fullTranslationFailed'];
        if (typeof f !== 'function') return;
        if (completed) f(present ? text : null, context); else f(code, text, context);
      } else {
        f = window[completed ? 'resourceLoadCompleted' : 'resourceLoadFailed'];
        if (typeof f !== 'function') return;
        if (completed) f(present ? text : null); else f(code, text);
      }
    }});
})();
)js";
  // The search goes on after the inserted text, so a value that contains its own placeholder is
  // not expanded again and cannot make the loop endless.
  auto fill = [&script](const std::string& name, const std::string& value) {
    for (size_t at = script.find(name); at != std::string::npos; at = script.find(name, at + value.size())) {
      script.replace(at, name.size(), value);
    }
  };
  fill("@KEPT@", kept);
  fill("@ATTRIBUTE@", kBridgeCallAttribute);
  fill("@EVENT@", kBridgeCallEvent);
  fill("@ANSWER@", kBridgeAnswerFunction);
  fill("@KEY@", std::to_string(kStoredKeyMaxBytes));
  fill("@VALUE@", std::to_string(kStoredValueMaxBytes));
  fill("@KEYS@", std::to_string(kStoredKeysMax));
  // The globals, as the bridge has always written them: a method of n
  // arguments takes the first 2n characters of " a,b,c,d,e".
  static const std::string kArguments = " a,b,c,d,e";
  for (const SBridgeMethod& method : kBridgeMethods) {
    // DoFullTranslate takes four arguments in the page, but its context is not sent, so the
    // table's count cannot be used for it. Four gives the first 8 characters, " a,b,c,d"; a method
    // with two gets " a,b". The list of letters covers at most five arguments.
    const int count = std::string(method.name) == "DoFullTranslate" ? 4 : method.arguments;
    const std::string list = kArguments.substr(0, static_cast<size_t>(2 * count));
    script += std::string("var ") + method.name + "=function(" + list + "){return window.objc." + method.name + "(" +
              list + ")}\n";
  }
  return script;
}

// Listens on the document in the capture phase, which is needed because the page's CustomEvent
// does not bubble from the root element. The attribute must be read during the event, as post
// removes it straight afterwards. Attribute, event and handler names come from the same constants
// the native side and the page script use.
std::string BridgeWorldScript() {
  return std::string(R"js(document.addEventListener(')js") + kBridgeCallEvent + R"js(', function (event) {
  var root = document.documentElement;
  if (event.target !== root) return;
  var text = root.getAttribute(')js" + kBridgeCallAttribute + R"js(');
  if (typeof text === 'string') window.webkit.messageHandlers.)js" + kBridgeHandler + R"js(.postMessage(text);
}, true);
)js";
}

// m_values is built from m_setup and not from the moved-from parameter, so m_setup must be
// declared before m_values in the class. The defaults pointer must not be null.
CScriptBridge::CScriptBridge(SScriptBridgeSetup setup) : m_setup(std::move(setup)), m_values(*m_setup.defaults) {}

// Cancelling drops m_running, so callbacks that captured this and run later find their weak
// pointer expired and return without touching the object.
CScriptBridge::~CScriptBridge() { Cancel(); }

void CScriptBridge::Log(const std::string& line) {
  if (m_setup.log) {
    m_setup.log(line);
  } else {
    AppLog(line);
  }
}

void CScriptBridge::Cancel() {
  // Released before the transfer is cancelled, so a callback arriving from then on counts as
  // stale. This alone also withdraws an answer queued by FailLater, which has no transfer; the
  // loading notice is ended only when there was one.
  m_running.reset();
  if (m_transfer) {
    m_transfer->Cancel();
    m_transfer.reset();
    if (m_setup.loading) m_setup.loading(false);
  }
}

// Calls the page's answer function with the number, completed, present, the text and a code of 0
// or -1. A completed request 7 with "hi" sends 7, 1, 1, "hi", 0. The present flag lets the page
// tell an empty text from none, which it passes on as null.
void CScriptBridge::Answer(int64_t id, bool completed, const std::optional<std::string>& text) {
  using Argument = platform::IWebView::SArgument;
  const bool present = text.has_value();
  std::string shown = text.value_or("");
  if (completed && present && !g_utf8_validate(shown.data(), static_cast<gssize>(shown.size()), nullptr)) {
    // Not UTF-8: the page gets no text.
    return Answer(id, completed, std::nullopt);
  }
  m_setup.view->CallFunction(kBridgeAnswerFunction,
                             {Argument{true, "", static_cast<double>(id)}, Argument{true, "", completed ? 1.0 : 0.0},
                              Argument{true, "", present ? 1.0 : 0.0}, Argument{false, shown, 0},
                              Argument{true, "", completed ? 0.0 : -1.0}});
}

void CScriptBridge::FailLater(int64_t id, const std::string& description) {
  // Answered as a request that failed at once: on the loop, and not when a
  // later request replaced it.
  auto running = std::make_shared<int64_t>(id);
  // m_running is the owner of the number and the posted task holds only a weak pointer. A later
  // request or Cancel lets go of it, and the task then does nothing.
  m_running = running;
  std::weak_ptr<int64_t> current = running;
  m_setup.loop->Post([this, current, description]() {
    if (const std::shared_ptr<int64_t> still = current.lock()) {
      const int64_t answered = *still;
      m_running.reset();
      Answer(answered, false, description);
    }
  });
}

// Expects the caller to have called Cancel, so that no earlier transfer is still held. Each
// loading(true) is matched by loading(false), either in the callback below or in Cancel.
void CScriptBridge::Start(int64_t id, const platform::SHttpRequest& request) {
  auto running = std::make_shared<int64_t>(id);
  m_running = running;
  std::weak_ptr<int64_t> current = running;
  if (m_setup.loading) m_setup.loading(true);
  m_transfer = m_setup.http->Post(request, *m_setup.loop, [this, current](const std::optional<std::string>& body) {
    const std::shared_ptr<int64_t> still = current.lock();
    if (!still) return;  // cancelled
    // The number is copied and the slot emptied before answering, so the bridge is already idle
    // when the page's function is called.
    const int64_t answered = *still;
    m_running.reset();
    m_transfer.reset();
    if (m_setup.loading) m_setup.loading(false);
    if (body) {
      Answer(answered, true, *body);
    } else {
      Answer(answered, false, std::string("The request failed"));
    }
  });
}

// Refusals are logged and end the call; the page is told only for LoadResource and
// DoFullTranslate, the two methods that have an answer. Optional callbacks in m_setup are tested
// before use, so one left unset makes its method do nothing.
void CScriptBridge::Receive(const std::string& page, const std::string& text) {
  if (!IsBundlePage(page, m_setup.resourceFolder)) {
    Log("A message from a page outside the application's resources was refused: " +
        PageLogLine(page.substr(0, 200)).substr(4));
    return;
  }
  std::string error;
  const std::optional<SBridgeMessage> message = DecodeBridgeMessage(text, error);
  if (!message) {
    Log("A page's message was refused: " + error);
    return;
  }
  const std::string& name = message->method;
  const std::vector<std::string>& a = message->arguments;
  if (name == "LoadResource") {
    // Comes before the address is checked, so even a refused request replaces the running one. The
    // page does the same: its request function forgets the earlier number as soon as a new call is
    // made.
    Cancel();
    if (!AllowedResourceAddress(a[0], m_setup.resourceHosts)) {
      Log("A page's resource was refused: " + PageLogLine(a[0].substr(0, 200)).substr(4));
      FailLater(message->id, "The address is not one this application loads");
      return;
    }
    platform::SHttpRequest request;
    request.url = a[0];
    request.get = true;
    request.useCache = false;
    Start(message->id, request);
  } else if (name == "DoFullTranslate") {
    Cancel();
    const std::optional<int32_t> source = Whole(a[1]), target = Whole(a[2]);
    std::optional<platform::SHttpRequest> request;
    // Numbers that are not whole, an unset callback and a callback that returns no request all end
    // in the same failure below.
    if (source && target && m_setup.fullText) request = m_setup.fullText(a[0], *source, *target);
    if (!request) {
      FailLater(message->id, "No translation service");
      return;
    }
    Start(message->id, *request);
  } else if (name == "SetKey") {
    if (m_values.Set(a[0], a[1]) && m_setup.valuesChanged) m_setup.valuesChanged();
  } else if (name == "CorrectSpelling") {
    if (m_setup.correctSpelling) m_setup.correctSpelling(a[0]);
  } else if (name == "TranslateTvoWord") {
    if (m_setup.translateWord) m_setup.translateWord(a[0], a[1]);
  } else if (name == "TvoCookie") {
    if (a[0].size() > kStoredValueMaxBytes) {
      Log("A page's cookie was refused: above " + std::to_string(kStoredValueMaxBytes) + " bytes");
      return;
    }
    // An unchanged cookie causes no write to the defaults.
    if (m_setup.defaults->GetString(kCookieKey) != a[0]) {
      m_setup.defaults->Set(kCookieKey, CPlistValue::String(a[0]));
      m_setup.defaults->Synchronize();
    }
  } else if (name == "TvoVersion") {
    const std::optional<int32_t> version = Whole(a[0]);
    if (!version) {
      Log("A page's version was refused: not a whole number");
      return;
    }
    const CPlistValue* stored = m_setup.defaults->Get(kPageVersionKey);
    // A page may report its version on each load; the caches are emptied only when the number
    // differs from the stored one or none is stored as an integer. The new number is saved before
    // the purge, so a repeat of it returns here.
    if (stored != nullptr && stored->Kind() == CPlistValue::EKind::integer && stored->IntegerValue() == *version) return;
    m_setup.defaults->Set(kPageVersionKey, CPlistValue::Integer(*version));
    m_setup.defaults->Synchronize();
    if (m_setup.purgeCaches) m_setup.purgeCaches();
    Log("The URL caches were emptied for the page version " + std::to_string(*version));
  } else if (name == "Status") {
    if (!AllowedStatusAddress(a[1])) {
      Log("A page's status link was refused: " + PageLogLine(a[1].substr(0, 200)).substr(4));
      return;
    }
    if (m_setup.status) m_setup.status(a[0], a[1]);
  } else if (name == "TvoLog") {
    Log(PageLogLine(a[0]));
  }
  // GetKey is answered in the page from its mirror.
}

}  // namespace talvero
