#pragma once
// Cutting a long paragraph down to a window around the clicked character:
// first whole sentences farther from it are dropped, then words, and only
// then a window of fixed length is taken. Ranges and the index count code
// points.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace talvero::agents {

// The longest text a click sends.
inline constexpr size_t kClickTextLength = 500;

struct STextRange {
  size_t start = 0;
  size_t length = 0;
  bool found = false;
  size_t End() const { return start + length; }
  bool operator==(const STextRange&) const = default;
};

// Cuts one piece off the side of range that lies farther from index: up
// to the last delimiter after the index (its last character and the rest
// dropped), or up to and including the first character of the first
// delimiter before it. Not found when no delimiter lies on either side.
STextRange TrimToDelimiters(std::u32string_view text, const std::vector<std::u32string>& delimiters,
                            STextRange range, size_t index);

// A range of at most maxLength characters of text that holds index (an
// index at or past the end counts as the last character): the whole text
// when it is short enough, else the first result of the sentence pass,
// then of the word pass, that is short enough, else a window of maxLength
// kept inside the text. Not found only for maxLength 0.
STextRange TrimToLength(std::u32string_view text, size_t maxLength, size_t index);

}  // namespace talvero::agents
