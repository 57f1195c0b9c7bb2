// Runs every language's morphology over fuzzed words: byte 0 picks the
// language (0 to 17) and whether the glossary compares with case; bytes
// 1-2 the word's position in the line; the rest are 16-bit units of the
// word. The cleaned word always goes in, and a morphology never removes a
// term, so the set can never be empty; only the unspaced languages (8 to
// 10), which segment against the glossary, may give none.
#include "engine/linguistics/morphology/morphology.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 2048) return 0;
  const int32_t language = data[0] % 18;
  const int32_t from = data[1] | ((data[2] & 0x7F) << 8);
  TVO::BaseString<wchar_t> word;
  for (size_t i = 3; i + 1 < size; i += 2) {
    word.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
  }
  const auto to = static_cast<int32_t>(from + word.size()) - 1;
  int32_t reported = 0;
  std::unique_ptr<IMorphology> morphology(CreateMorphologicalServiceForLanguage(language, reported));
  // A search attached to no glossary, with the type flags of one compared
  // with case (0x1000) or holding Turkish verbs (0x4000).
  CGlossarySearch search;
  search.GlossaryTypeFlags = ((data[0] & 0x80) != 0 ? 0x1000u : 0u) | ((data[0] & 0x40) != 0 ? 0x4000u : 0u);
  CSearchTermSet terms;
  int32_t click = 0;
  const int result = morphology->ChangeToBaseForm(word, click, from, to, &search, &terms);
  if (language >= 8 && language <= 10) return 0;
  if (result < 0 || terms.empty()) abort();
  return 0;
}
