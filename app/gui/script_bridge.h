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

#include <cstddef>
#include <cstdint>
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

}  // namespace talvero
