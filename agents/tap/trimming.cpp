#include "agents/tap/trimming.h"

#include <algorithm>

namespace talvero::agents {
namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

// The first occurrence of needle lying wholly inside [from, to), or kNone.
// An empty or reversed range holds nothing.
size_t FirstInside(std::u32string_view text, std::u32string_view needle, size_t from, size_t to) {
  if (needle.empty() || to <= from || to > text.size() || to - from < needle.size()) {
    return kNone;
  }
  const size_t at = text.substr(from, to - from).find(needle);
  return at == std::u32string_view::npos ? kNone : from + at;
}

// The last occurrence of needle lying wholly inside [from, to), or kNone.
size_t LastInside(std::u32string_view text, std::u32string_view needle, size_t from, size_t to) {
  if (needle.empty() || to <= from || to > text.size() || to - from < needle.size()) {
    return kNone;
  }
  const size_t at = text.substr(from, to - from).rfind(needle);
  return at == std::u32string_view::npos ? kNone : from + at;
}

const std::vector<std::u32string>& SentenceDelimiters() {
  static const std::vector<std::u32string> delimiters = {U". ", U".\t", U".\n"};
  return delimiters;
}

const std::vector<std::u32string>& WordDelimiters() {
  static const std::vector<std::u32string> delimiters = {U" ", U"\t"};
  return delimiters;
}

}  // namespace

STextRange TrimToDelimiters(std::u32string_view text, const std::vector<std::u32string>& delimiters,
                            STextRange range, size_t index) {
  const size_t s = range.start;
  const size_t end = std::min(range.End(), text.size());
  size_t before = kNone;  // smallest start of a delimiter before the index
  size_t after = kNone;   // largest end of a delimiter after the index
  for (const std::u32string& d : delimiters) {
    const size_t b = FirstInside(text, d, s + 1, index);
    if (b != kNone && (before == kNone || b < before)) {
      before = b;
    }
    if (end >= 1) {
      const size_t a = LastInside(text, d, index + 1, end - 1);
      if (a != kNone && (after == kNone || a + d.size() > after)) {
        after = a + d.size();
      }
    }
  }
  if (before == kNone && after == kNone) {
    return {};
  }
  if (before == kNone || (after != kNone && after - index > index - before)) {
    return {s, after - 1 - s, true};
  }
  return {before + 1, end - (before + 1), true};
}

STextRange TrimToLength(std::u32string_view text, size_t maxLength, size_t index) {
  if (maxLength == 0) {
    return {};
  }
  if (text.size() <= maxLength) {
    return {0, text.size(), true};
  }
  index = std::min(index, text.size() - 1);
  STextRange range{0, text.size(), true};
  for (const auto* delimiters : {&SentenceDelimiters(), &WordDelimiters()}) {
    for (;;) {
      const STextRange cut = TrimToDelimiters(text, *delimiters, range, index);
      if (!cut.found) {
        break;
      }
      range = cut;
      if (range.length <= maxLength) {
        return range;
      }
    }
  }
  // A window of maxLength from half its length before the index, moved back
  // inside the text where it would run past its end.
  size_t start = std::max(range.start, index >= maxLength / 2 ? index - maxLength / 2 : 0);
  start = std::min(start, text.size() - maxLength);
  return {start, maxLength, true};
}

}  // namespace talvero::agents
