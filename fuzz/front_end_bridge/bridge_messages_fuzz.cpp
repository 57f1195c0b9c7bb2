// A fuzzed message from a page's script bridge: a message that decodes
// names one of the bridge's methods with exactly its arguments, each within
// the limits, and encodes back to a message that decodes the same; the log
// line of any text stays within its limit and holds no control character.
#include "app/gui/script_bridge.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace talvero;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string line = PageLogLine(text);
  if (line.size() > kLogLineMaxBytes) std::abort();
  for (char c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
  }
  std::string error;
  const std::optional<SBridgeMessage> message = DecodeBridgeMessage(text, error);
  if (!message) {
    if (error.empty()) std::abort();
    return 0;
  }
  bool known = false;
  for (const SBridgeMethod& method : kBridgeMethods) {
    if (message->method == method.name && static_cast<int>(message->arguments.size()) == method.arguments) known = true;
  }
  if (!known || message->id < 0 || message->id > INT32_MAX) std::abort();
  for (const std::string& argument : message->arguments) {
    if (argument.size() > kBridgeArgumentMaxBytes) std::abort();
  }
  const std::optional<SBridgeMessage> again = DecodeBridgeMessage(EncodeBridgeMessage(*message), error);
  if (!again || again->id != message->id || again->method != message->method || again->arguments != message->arguments) {
    std::abort();
  }
  return 0;
}
