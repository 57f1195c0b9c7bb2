// The section of a client's text around its click that a free-text
// translation sends: the first four bytes are the click, the next four the
// limit (both little-endian, signed), the rest the text (UTF-8). A chosen
// section lies in the text and within the limit; otherwise the text fits
// (or the limit is below 1) and the result is the whole text.
#include "engine/foundation/strings/code_page.h"
#include "engine/server/doctrans/text_section_selection.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

int32_t Int32At(const uint8_t* data) {
  return static_cast<int32_t>(static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                              static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const int32_t click = Int32At(data);
  // Limits around the text's length matter; huge ones only say "it fits".
  const int32_t limit = Int32At(data + 4) % 4096;
  const auto text = WideFromUtf8(std::string_view(reinterpret_cast<const char*>(data + 8), size - 8));
  const int32_t length = static_cast<int32_t>(text.size());
  CTextSectionSelection selection(text.c_str(), length, click, limit);
  const bool chosen = selection.SelectSection();
  const int32_t from = selection.GetSelectFrom();
  const int32_t to = selection.GetSelectTo();
  if (chosen) {
    if (from < 0 || to < from || to >= length || to - from + 1 > limit) std::abort();
  } else if (from != 0 || to != length - 1 || (length > limit && limit >= 1)) {
    std::abort();
  }
  return 0;
}
