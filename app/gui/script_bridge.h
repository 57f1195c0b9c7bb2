#pragma once
// What the results page's scripts may ask of the application, without the
// web view: the messages its bridge object posts, decoded and checked; the
// rule that only the bundle's own pages get the bridge; the values pages
// keep ("Javascript"), bounded; and the log line a page writes.
//
// A message is text of fields "name=value" joined by "&", each value
// percent-encoded UTF-8 (encodeURIComponent): "id" (the request's number,
// 0 to 2^31-1), "m" (the method's script name), then one "a" per argument
// in order. script_bridge_format.md describes it.

#include "platform/defaults/defaults.h"
#include "platform/http/http_client.h"
#include "platform/webview/web_view.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace talvero {

// The bridge's methods by script name, with their argument counts.
struct SBridgeMethod {
  const char* name;
  int arguments;
};
inline constexpr SBridgeMethod kBridgeMethods[] = {
    {"LoadResource", 1}, {"DoFullTranslate", 3}, {"SetKey", 2}, {"GetKey", 1},   {"CorrectSpelling", 1},
    {"TranslateTvoWord", 2}, {"TvoCookie", 1},  {"TvoVersion", 1}, {"Status", 2}, {"TvoLog", 1},
};

// Limits on what a page sends.
inline constexpr size_t kBridgeMessageMaxBytes = 256 * 1024;
inline constexpr size_t kBridgeArgumentMaxBytes = 64 * 1024;
inline constexpr size_t kStoredKeyMaxBytes = 256;
inline constexpr size_t kStoredValueMaxBytes = 4 * 1024;
inline constexpr size_t kStoredKeysMax = 256;
inline constexpr size_t kLogLineMaxBytes = 1024;

struct SBridgeMessage {
  int64_t id = 0;
  std::string method;
  std::vector<std::string> arguments;
};

// The message, or nothing with the reason in error.
std::optional<SBridgeMessage> DecodeBridgeMessage(const std::string& text, std::string& error);
// The same message written by the page's shim.
std::string EncodeBridgeMessage(const SBridgeMessage& message);

// True when the page's committed address is a "file:" address of a file
// inside the resource folder (both compared by their real paths, so that
// neither "..", a link nor percent escapes lead outside it).
bool IsBundlePage(const std::string& committedAddress, const std::string& resourceFolder);

// The values pages keep between launches: "Javascript" of the defaults, a
// dictionary of strings, mirrored in memory so that GetKey answers at once.
class CPageValues {
public:
  explicit CPageValues(platform::IDefaults& defaults);
  // False (logged) for a key or value above its limit, or a new key beyond
  // the count; nothing is stored then.
  bool Set(const std::string& key, const std::string& value);
  std::optional<std::string> Get(const std::string& key) const;
  // The mirror as the page's start script receives it: key, value, ...
  std::vector<std::string> Flattened() const;

private:
  platform::IDefaults& m_defaults;
  std::vector<std::pair<std::string, std::string>> m_values;
};

// "JS: " and the page's text, cut to kLogLineMaxBytes (on a character
// boundary) and with control characters written as "\xNN".
std::string PageLogLine(const std::string& text);

// The hosts (lower case) of the http and https addresses of the "URL"
// table: the only hosts LoadResource reaches.
std::vector<std::string> ResourceHosts(const platform::CPlistValue& urlTable);
// True for an http or https address without credentials whose host is one
// of hosts.
bool AllowedResourceAddress(const std::string& address, const std::vector<std::string>& hosts);
// True for the addresses the link button may open: http, https, mailto.
bool AllowedStatusAddress(const std::string& address);

// The script that bundle pages get before their own scripts run (the page's
// own world): window.objc, one global per method, and GetKey's mirror of
// values (key, value, ...). Calls are handed to the bridge's world through
// the document element's attribute kBridgeCallAttribute and the event
// kBridgeCallEvent; answers come back through the page's function
// kBridgeAnswerFunction.
inline constexpr char kBridgeCallAttribute[] = "data-talvero-call";
inline constexpr char kBridgeCallEvent[] = "talvero-call";
inline constexpr char kBridgeAnswerFunction[] = "__talveroAnswer";
inline constexpr char kBridgeWorld[] = "talvero-bridge";
inline constexpr char kBridgeHandler[] = "talvero";
std::string BridgePageScript(const std::vector<std::string>& values);
// The script of the bridge's own world: passes each call on to the handler.
std::string BridgeWorldScript();

struct SScriptBridgeSetup {
  // Answers go to the page's functions through the view.
  platform::IWebView* view = nullptr;
  platform::IDefaults* defaults = nullptr;
  platform::IHttpClient* http = nullptr;
  platform::CRunLoop* loop = nullptr;
  // Messages are taken only from pages inside this folder.
  std::string resourceFolder;
  std::vector<std::string> resourceHosts;
  // The full-text translation request, none without a service.
  std::function<std::optional<platform::SHttpRequest>(const std::string& text, int32_t source, int32_t target)> fullText;
  std::function<void(const std::string& text)> correctSpelling;
  std::function<void(const std::string& word, const std::string& glossary)> translateWord;
  // The link button: its title and the address it opens.
  std::function<void(const std::string& title, const std::string& address)> status;
  // Empties the shared URL caches.
  std::function<void()> purgeCaches;
  // A request starts (true) or ends (false).
  std::function<void(bool)> loading;
  // The values changed: bundle pages loaded from now on get the new mirror.
  std::function<void()> valuesChanged;
  // Where the bridge's lines go (the page's log lines, refusals).
  std::function<void(const std::string&)> log;
};

inline constexpr char kPageVersionKey[] = "Version";

// The bridge's side in the application: each message of a bundle page is
// checked and carried out; one request (LoadResource or DoFullTranslate)
// runs at a time, and a cancelled one answers nothing. Main thread only.
class CScriptBridge {
public:
  explicit CScriptBridge(SScriptBridgeSetup setup);
  ~CScriptBridge();
  CScriptBridge(const CScriptBridge&) = delete;
  CScriptBridge& operator=(const CScriptBridge&) = delete;

  // A message posted by the page whose committed address is page.
  void Receive(const std::string& page, const std::string& text);
  const CPageValues& Values() const { return m_values; }
  bool Running() const { return m_transfer != nullptr; }

private:
  void Log(const std::string& line);
  void Start(int64_t id, const platform::SHttpRequest& request);
  void Answer(int64_t id, bool completed, const std::optional<std::string>& text);
  void Cancel();
  void FailLater(int64_t id, const std::string& description);

  SScriptBridgeSetup m_setup;
  CPageValues m_values;
  std::unique_ptr<platform::IHttpTransfer> m_transfer;
  // Tells a late answer of a cancelled request from the running one.
  std::shared_ptr<int64_t> m_running;
};

}  // namespace talvero
