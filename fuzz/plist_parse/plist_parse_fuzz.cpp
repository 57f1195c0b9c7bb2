// The property-list reader on arbitrary bytes. What it accepts must be
// written by the serializer as a document that reads back to the same value
// and is written again byte for byte; a refusal says why.
#include "platform/plist/plist.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::CPlistValue root;
  std::string error;
  if (!platform::ParsePlist(std::string(reinterpret_cast<const char*>(data), size), root, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  const std::string xml = platform::SerializePlist(root);
  platform::CPlistValue again;
  if (!platform::ParsePlist(xml, again, error)) std::abort();
  if (!(again == root)) std::abort();
  if (platform::SerializePlist(again) != xml) std::abort();
  return 0;
}
