// Feeds fuzzed text to the stamp key setting as a key file's contents would
// reach it. A text the setting takes must read back as a key that sets the
// same key again; every
// input ends with the default key restored.
#include "engine/services/signature/stamp_key_setting.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 512) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (TVO::SetStampPublicKey(text)) {
    // The text form of what was taken is itself a key, and sets the same key.
    const std::string back = TVO::GetStampPublicKey();
    if (!TVO::SetStampPublicKey(back) || TVO::GetStampPublicKey() != back) std::abort();
  }
  if (!TVO::SetStampPublicKey(TVO::kDefaultStampPublicKey)) std::abort();
  return 0;
}
