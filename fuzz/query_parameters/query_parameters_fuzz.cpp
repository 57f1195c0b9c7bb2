// Query-string parameters from outside. The first byte chooses the road:
// even, the rest is a query string, a line feed and a form body, read
// through the hosts' request context and the handler's SetParameters; odd,
// the rest is a packed string for InitFromString (unescaping on when the
// byte's second bit is set). A refusal of the context is fine; whatever is
// accepted gives parameters whose names hold no "=" and whose texts are
// UTF-8, and every map, re-encoded as a query string, reads back as the
// same entries.
#include "engine/foundation/strings/text_lines.h"
#include "engine/server/web/query_request_context.h"
#include "engine/server/web/request_parameters.h"
#include "engine/server/web/web_request_handler.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace {

using Entries = std::map<std::string, std::string>;

Entries EntriesOf(const CWRParametersMap& map) {
  Entries entries;
  for (const auto& [name, value] : map) entries[name] = value;
  return entries;
}

// Every byte but letters and digits as %XX.
std::string Encode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string Reencoded(const CWRParametersMap& map) {
  std::string query;
  for (const auto& [name, value] : map) {
    if (!query.empty()) query += '&';
    query += Encode(name) + "=" + Encode(value);
  }
  return query;
}

void CheckContextRoad(const std::string& query, const std::string& body) {
  CQueryRequestContext context({"http://127.0.0.1/tvo", "localhost", "127.0.0.1"}, nullptr);
  if (!context.Init(query, body)) return;
  for (const std::string& text : context.Parameters()) {
    if (!IsUtf8Text(text)) std::abort();
  }
  CWebRequestHandler handler(nullptr, nullptr, &context, nullptr);
  const CWRParametersMap& map = handler.GetParameters();
  if (map.size() > context.Parameters().size()) std::abort();
  // A message body carries no parameters.
  if (!context.Parameters().empty()) {
    CQueryRequestContext again({}, nullptr);
    if (!again.Init(Reencoded(map), "")) std::abort();
    CWebRequestHandler reread(nullptr, nullptr, &again, nullptr);
    if (EntriesOf(reread.GetParameters()) != EntriesOf(map)) std::abort();
  }
}

void CheckPackedRoad(const std::string& packed, bool unescape) {
  CWRParametersMap map;
  map.InitFromString(packed.data(), static_cast<int>(packed.size()), unescape);
  for (const auto& [name, value] : map) {
    if (name.find('=') != std::string::npos) std::abort();
  }
  const std::string query = Reencoded(map);
  CWRParametersMap again;
  again.InitFromString(query.data(), static_cast<int>(query.size()), true);
  if (EntriesOf(again) != EntriesOf(map)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0) {
    const size_t line = rest.find('\n');
    CheckContextRoad(rest.substr(0, line), line == std::string::npos ? "" : rest.substr(line + 1));
  } else {
    CheckPackedRoad(rest, (data[0] & 2) != 0);
  }
  return 0;
}
