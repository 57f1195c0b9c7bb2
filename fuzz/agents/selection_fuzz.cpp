// Decodes fuzzed selection bytes as the selection lookup does: what is taken
// is exactly the input, valid UTF-8 of at most 64 KiB.
#include "agents/menu/menu_plugin.h"
#include "agents/tap/utf8_text.h"
#include "app/ipc/talvero_bus.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string text;
  std::string why;
  if (!talvero::agents::menu::DecodeSelection(bytes, text, why)) {
    if (why.empty()) {
      std::abort();
    }
    return 0;
  }
  std::u32string decoded;
  if (text != bytes || text.size() > talvero::ipc::kMaxOpenTextBytes || !talvero::agents::DecodeUtf8(text, decoded) ||
      talvero::agents::EncodeUtf8(decoded) != text) {
    std::abort();
  }
  return 0;
}
