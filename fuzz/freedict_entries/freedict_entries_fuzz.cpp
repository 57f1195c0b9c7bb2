// The converter's reading of FreeDict entries on fuzzed text: the headword
// line (pronunciation, forms, notes), the headword's variants and
// placeholders, the index keys that reach the entry, and the markup of the
// definition. Input: the entry's text, then a NUL and the index keys, one a
// line.
#include "tools/freedict2tvg/converter.h"
#include "tools/freedict2tvg/freedict_entry.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Markup that a definition formatter could take for a tag it was not
// given, a file link or a property separator.
bool IsSafeMarkup(std::string_view markup) {
  for (size_t at = 0; at < markup.size(); ++at) {
    const char c = markup[at];
    if (c == '\x14' || c == '\x1E' || c == '\x1F' || c == '\0') return false;
    if (c == '<') {
      const std::string_view rest = markup.substr(at);
      if (rest.substr(0, 9) != "<a href=\"" && rest.substr(0, 4) != "</a>") return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string_view text = input.substr(0, split);
  std::vector<std::string_view> keys;
  if (split != std::string_view::npos) {
    std::string_view rest = input.substr(split + 1);
    while (!rest.empty()) {
      const size_t end = rest.find('\n');
      keys.push_back(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
  }
  const FreeDict::SEntry entry = FreeDict::ParseEntry(text);
  if (!IsSafeMarkup(FreeDict::DefinitionMarkup(entry))) std::abort();
  const FreeDict::SWordForms word = FreeDict::FormsOfEntry(entry, keys, nullptr);
  // Every key a lookup can reach is the term or one of the alternates.
  for (std::string_view key : keys) {
    const std::wstring folded = FreeDict::LookupFold(key);
    if (folded.empty()) continue;
    bool reached = FreeDict::LookupFold(word.term) == folded;
    for (const std::string& alternate : word.alternates) reached = reached || FreeDict::LookupFold(alternate) == folded;
    if (!reached) std::abort();
  }
  FreeDict::PronunciationBlock(entry.pronunciation);
  return 0;
}
