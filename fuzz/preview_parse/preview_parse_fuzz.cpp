// The builder preview parser on a fuzzed buffer (version, scrambled
// content, records).
#include "engine/glossary/search/builder_preview.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  TVO::BaseString<wchar_t> term, definition, firstText, fileName, utf8Text;
  try {
    ParsePreviewContent(data, static_cast<uint32_t>(size), term, definition, firstText, fileName, utf8Text);
  } catch (int) {
  }
  return 0;
}
