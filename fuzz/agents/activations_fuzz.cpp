// Reads fuzzed property lists as the front end's activations. Whatever the
// list holds, the settings stay within what can be grabbed: a known button
// code, known flag bits, a keycode of 8..255 (or 0, the default).
#include "agents/tap/activations.h"
#include "app/ipc/activation_codes.h"
#include "platform/plist/plist.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::CPlistValue root;
  std::string error;
  if (!platform::ParsePlist(std::string(reinterpret_cast<const char*>(data), size), root, error)) {
    return 0;
  }
  talvero::agents::SActivationSettings settings = talvero::agents::DefaultActivationSettings();
  talvero::agents::ReadActivations(root, settings, [](const std::string&) {});
  namespace ipc = talvero::ipc;
  const auto& m = settings.mouse;
  const auto& k = settings.keyboard;
  if (m.button < 0 || m.button >= ipc::kButtonCodeCount || (m.flags & ~ipc::kKnownFlags) != 0 ||
      (k.flags & ~ipc::kKnownFlags) != 0 || (k.key != 0 && (k.key < ipc::kMinKeycode || k.key > ipc::kMaxKeycode))) {
    std::abort();
  }
  return 0;
}
