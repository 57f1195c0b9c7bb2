// The hunspell affix and word list readers and the expander on fuzzed
// files: the bytes before the first NUL are the .aff file, those after it
// the .dic file. Every entry read is expanded; a form is never empty, no
// entry gives more than the limit, and the input conversions end.
#include "tools/inflect/affix_expander.h"
#include "tools/inflect/hunspell_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string_view aff = input.substr(0, split);
  const std::string_view dic = split == std::string_view::npos ? std::string_view("2\nword/AB\nother\n")
                                                                : input.substr(split + 1);
  Inflect::SAffixFile affixes;
  std::string error;
  if (!Inflect::ParseAffixFile(aff, "fuzz.aff", affixes, error)) {
    if (error.empty()) abort();
    return 0;
  }
  std::vector<Inflect::SDictionaryEntry> entries;
  if (!Inflect::ParseDictionaryFile(dic, "fuzz.dic", affixes, entries, error)) {
    if (error.empty()) abort();
    return 0;
  }
  const Inflect::CAffixExpander expander(affixes);
  for (size_t i = 0; i < entries.size() && i < 64; ++i) {
    std::vector<std::wstring> forms;
    expander.Expand(entries[i], forms);
    if (forms.size() > Inflect::kMaxFormsPerEntry) abort();
    for (const std::wstring& form : forms) {
      if (form.empty() && !affixes.fullStrip) abort();
      Inflect::Convert(form, affixes.outputConversions);
    }
    Inflect::Convert(entries[i].word, affixes.inputConversions);
  }
  return 0;
}
