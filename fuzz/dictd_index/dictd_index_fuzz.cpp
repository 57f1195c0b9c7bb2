// The dictd index parser and the entry splitter on fuzzed text.
#include "tools/freedict2tvg/dictd.h"
#include "tools/freedict2tvg/freedict_entry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<Dictd::SIndexEntry> entries;
  std::string error;
  Dictd::ParseIndex(text, entries, error);
  // Entries that lie inside the text are split as the converter splits them.
  for (const Dictd::SIndexEntry& entry : entries) {
    if (entry.offset <= size && entry.length <= size - entry.offset) {
      FreeDict::DefinitionMarkup(FreeDict::ParseEntry(text.substr(entry.offset, entry.length)));
    }
  }
  return 0;
}
