// Segments arbitrary bytes as a line of text in this build's code page, with
// the small dictionary of the segmenter's tests. The first byte sets the size
// of the result list (1 to 64 entries), so short lists are cut off too.
#include "segmentation/line_split.h"
#include "segmentation/test_support.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace impl = seg::HANSEG_NS;
  static const bool installed = [] {
    seg::test::InstallFixtureDictionary();
    return true;
  }();
  (void)installed;
  if (size == 0) {
    return 0;
  }
  const int max = 1 + data[0] % 64;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);  // ends at its first NUL
  std::vector<LEXICAL> out(static_cast<size_t>(max), LEXICAL{'2', nullptr});
  int count = 0;
  impl::TransHanseg(text.c_str(), out.data(), max, &count);
  for (LEXICAL& entry : out) {
    impl::free_lexical(&entry);
  }
  return 0;
}
