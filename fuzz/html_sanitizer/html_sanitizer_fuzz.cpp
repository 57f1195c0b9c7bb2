// Sanitises fuzzed HTML, after the character entities are replaced as the
// results code does, and checks that nothing that runs survives: no script
// or frame element, no event attribute, no javascript: or data: address.
#include "app/core/html_sanitizer.h"
#include "app/core/utilities.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool HasEventAttribute(const std::string& html) {
  // Inside a tag, a blank followed by "on" and a letter, then "=".
  bool inTag = false;
  for (size_t i = 0; i < html.size(); ++i) {
    if (html[i] == '<') inTag = true;
    if (html[i] == '>') inTag = false;
    if (inTag && html[i] == ' ' && html.compare(i + 1, 2, "on") == 0) {
      size_t j = i + 3;
      while (j < html.size() && std::isalpha(static_cast<unsigned char>(html[j]))) ++j;
      if (j < html.size() && html[j] == '=') return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string input = talvero::UnescapeCharacterEntities(std::string(reinterpret_cast<const char*>(data), size));
  const std::string once = talvero::SanitizeHtmlFragment(input);
  const std::string lower = Lower(once);
  for (const char* bad : {"<script", "<iframe", "<object", "<embed", "<frame", "<svg", "href=\"javascript:",
                          "src=\"javascript:", "src=\"data:"}) {
    if (lower.find(bad) != std::string::npos) std::abort();
  }
  if (HasEventAttribute(lower)) std::abort();
  return 0;
}
