// Glossary icon conversion on a fuzzed icon file.
#include "engine/foundation/io/memory_streams.h"
#include "engine/glossary/source/glossary_icons.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  BufferReader reader(data, static_cast<int>(size));
  CDynamicBufferWriter writer;
  icons::ConvertIcon8To24(reader, writer);
  return 0;
}
