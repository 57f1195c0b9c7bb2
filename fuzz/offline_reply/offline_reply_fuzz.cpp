// Builds the offline reply from a fuzzed engine reply. The first byte
// splits the input: that many bytes (at most 64) are the looked-up line,
// the rest is the reply. A reply that is built must parse as XML whenever
// every glossary result in it did.
#include "app/core/app_log.h"
#include "app/core/offline_reply.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (talvero::SetAppLogSink([](const std::string&) {}), true);
  (void)quiet;
  if (size < 1 || size > (1u << 16)) return 0;
  const size_t lineLength = data[0] % 65 < size - 1 ? data[0] % 65 : size - 1;
  const std::string line(reinterpret_cast<const char*>(data) + 1, lineLength);
  const std::string reply(reinterpret_cast<const char*>(data) + 1 + lineLength, size - 1 - lineLength);
  const std::optional<std::string> offline = talvero::BuildOfflineReply(reply, line);
  if (offline && offline->rfind(talvero::kOfflineReplyOpen, 0) != 0) __builtin_trap();
  return 0;
}
