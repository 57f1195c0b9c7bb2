#pragma once
// The text of a lookup as the lookup window prepares it: the line sent to
// the engine and the online service, and the word shown in the search
// field. Positions count code points.

#include <optional>
#include <string>

namespace talvero {

struct SPreparedLookup {
  std::string line;   // trimmed, punctuation kept: what is looked up
  int index = -1;     // the click index, -1 for none
  std::string shown;  // the search field's text
};

// A received text and its click index (nothing for none): the line is the
// text trimmed of blanks and line ends; the shown text is the line with the
// 26 punctuation characters turned into blanks and, when there is an
// index, cut down to the clicked word. Nothing for a text of blanks only.
std::optional<SPreparedLookup> PrepareReceivedText(const std::string& text, std::optional<int> index);

// The text trimmed of blanks (space, tab, no-break space) and line ends.
std::string TrimBlanksAndLineEnds(const std::string& text);

// True when splitting at the separators gives more than one piece: the
// field's text splits at blanks, tabs and line ends, a received text at
// blanks and tabs.
bool HasMoreThanOneWord(const std::string& line, bool lineEndsSeparate);

// UTF-8 ↔ code points (invalid bytes become U+FFFD).
std::u32string CodePoints(const std::string& utf8);
std::string Utf8(const std::u32string& text);

}  // namespace talvero
