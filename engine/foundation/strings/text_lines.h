#pragma once
// Line-by-line reading of small text files the engine takes from outside
// (lists of glossaries and their names): the lines of a text without their
// line ends, and whether a line is UTF-8 text that can serve as a key.

#include "engine/foundation/strings/code_page.h"

#include <string_view>

// Calls add with each line of text, without its "\n" or "\r\n"; a last
// line without a line end counts too.
template <class Add>
void ForEachTextLine(std::string_view text, Add&& add) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    size_t lineEnd = end;
    if (lineEnd > start && text[lineEnd - 1] == '\r') --lineEnd;
    add(text.substr(start, lineEnd - start));
    start = end + 1;
  }
}

// UTF-8 without NUL bytes: a NUL would cut a key short wherever it is used
// as a C string.
inline bool IsUtf8Text(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return false;
  const TVO::BaseString<wchar_t> wide = WideFromUtf8(text);
  return Utf8FromWide(std::wstring_view(wide.data(), wide.size())) == text;
}
