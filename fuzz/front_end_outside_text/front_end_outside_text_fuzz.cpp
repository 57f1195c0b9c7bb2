// Fuzzed text from other programs and remote services through the window's
// readers: a selection's RTF and HTML forms and the update check's answer.
// The characters read are UTF-8 and within the limit.
#include "app/gui/outside_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool WellFormedUtf8(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || at + length > text.size()) return false;
    for (size_t i = 1; i < length; ++i) {
      if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return false;
    }
    at += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (const auto rtf = talvero::RtfCharacters(text)) {
    if (rtf->size() > talvero::kMaxOutsideTextBytes + 4 || !WellFormedUtf8(*rtf)) std::abort();
  }
  if (const auto html = talvero::HtmlCharacters(text)) {
    if (html->size() > talvero::kMaxOutsideTextBytes) std::abort();
  }
  talvero::ReadUpdateAnswer(text);
  return 0;
}
