// Cuts fuzzed text around a fuzzed index. The first two bytes give the
// index and the limit; each further byte is a character drawn from those
// the cutting looks at. The range must lie inside the text, hold the index
// and be no longer than the limit.
#include "agents/tap/trimming.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) {
    return 0;
  }
  static const char32_t kCharacters[] = {U'a', U'b', U'.', U' ', U'\t', U'\n', U'\u00e9', U'\U0001F600'};
  std::u32string text;
  for (size_t i = 3; i < size; ++i) {
    text.push_back(kCharacters[data[i] % 8]);
  }
  const size_t index = text.empty() ? 0 : (size_t{data[0]} << 8 | data[1]) % text.size();
  const size_t limit = 1 + data[2] % 64;
  const talvero::agents::STextRange r = talvero::agents::TrimToLength(text, limit, index);
  if (!r.found || r.End() > text.size() || r.length > limit) {
    std::abort();
  }
  if (!text.empty() && (r.start > index || r.End() <= index)) {
    std::abort();
  }
  return 0;
}
