// The Japanese word lists and the SKK dictionary they are made from, on
// arbitrary bytes. The first byte picks the list (1 to 8); every word the
// cutter finds stands in the line at its offset, and every word the dictionary
// reader keeps loads into that cutter without a skipped line.
#include "scanner/cutters/phrase_cutter.h"
#include "scanner/cutters/text_units.h"
#include "tools/jpwords/skk_words.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int k = data[0] % Lumenta::kJapaneseListCount + 1;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  Lumenta::CJapanPhraseCutter cutter;
  const Lumenta::SWordListReport report = cutter.AddWords(k, text);
  std::u16string line;
  if (Lumenta::Utf16Of(text.substr(0, 64), line)) {
    cutter.SetCutString(line);
    for (const Lumenta::SPhrase& word : cutter.Words()) {
      if (word.offset + word.text.size() > line.size()) std::abort();
      if (line.compare(word.offset, word.text.size(), word.text) != 0) std::abort();
    }
  }
  if (report.words + report.skipped > text.size()) std::abort();

  jpwords::SSkkWords words;
  std::string error;
  if (!jpwords::ReadSkkDictionary(text, words, error)) return 0;
  for (size_t length = 1; length <= jpwords::kLongestWord; ++length) {
    Lumenta::CJapanPhraseCutter check;
    const auto& list = words.byLength[length - 1];
    const Lumenta::SWordListReport loaded = check.AddWords(static_cast<int>(length), jpwords::ListText(list));
    if (loaded.skipped != 0 || loaded.words != list.size()) std::abort();
  }
  return 0;
}
