// Decodes arbitrary bytes in one of tvo-hanseg-cli's encodings (chosen by
// the first byte) and splits them with the GB segmenter. The pieces of every
// line must come in order, stay inside the line and leave out nothing but
// spaces: the tool promises to show the whole input.
#include "segmentation/line_split.h"
#include "segmentation/test_support.h"
#include "tools/hanseg_cli/text_split.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool SegmentLine(const std::string& line, std::vector<std::string>& words) {
  const int max = static_cast<int>(line.size()) + 2;
  std::vector<LEXICAL> entries(static_cast<size_t>(max), LEXICAL{'2', nullptr});
  int count = 0;
  const int ok = seg::gb::TransHanseg(line.c_str(), entries.data(), max, &count);
  words.clear();
  for (int i = 0; i < count; ++i) {
    const char* word = entries[static_cast<size_t>(i)].word;
    words.emplace_back(word != nullptr ? word : "");
  }
  for (LEXICAL& e : entries) seg::gb::free_lexical(&e);
  return ok != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool installed = [] {
    seg::test::InstallFixtureDictionary();
    return true;
  }();
  (void)installed;
  if (size == 0) return 0;
  const auto& encodings = HansegCli::Encodings();
  const char* encoding = encodings[data[0] % encodings.size()].iconvName;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  HansegCli::SDecodedText text;
  size_t bad = 0;
  if (!HansegCli::DecodeText(bytes, encoding, text, &bad)) {
    if (bad >= bytes.size() + 1) std::abort();
    return 0;
  }
  HansegCli::CLineSegmenter segmenter(HansegCli::ESegmenterPage::gbk, SegmentLine);
  std::vector<HansegCli::SPiece> pieces;
  const size_t n = text.chars.size();
  for (size_t start = 0; start < n;) {
    size_t end = start;
    while (end < n && text.chars[end] != '\n') ++end;
    if (!segmenter.Split(text.chars, start, end, pieces)) return 0;
    size_t at = start;
    for (const HansegCli::SPiece& piece : pieces) {
      if (piece.begin < at || piece.end <= piece.begin || piece.end > end) std::abort();
      for (; at < piece.begin; ++at)
        if (!HansegCli::IsSpace(text.chars[at])) std::abort();
      at = piece.end;
    }
    for (; at < end; ++at)
      if (!HansegCli::IsSpace(text.chars[at])) std::abort();
    start = end + 1;
  }
  std::string out;
  HansegCli::SplitText(bytes, text, segmenter, false, out);
  return 0;
}
