/*
 * Cleans up text received for a lookup and picks the clicked word out of it. PrepareReceivedText
 * decodes the UTF-8 into code points, trims and cuts there, and encodes the results again, so its
 * index counts characters and not bytes. The trimming and decoding helpers also serve callers that
 * need only that step.
 */
#include "app/core/lookup_text.h"

#include "app/core/utilities.h"

namespace talvero {
namespace {

bool IsLineEnd(char32_t c) {
  return c == U'\n' || c == U'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool IsBlank(char32_t c) {
  return c == U' ' || c == U'\t' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::u32string Trim(const std::u32string& text) {
  size_t first = 0, last = text.size();
  while (first < last && (IsBlank(text[first]) || IsLineEnd(text[first]))) ++first;
  while (last > first && (IsBlank(text[last - 1]) || IsLineEnd(text[last - 1]))) --last;
  return text.substr(first, last - first);
}

}  // namespace

// An invalid byte becomes U+FFFD and the scan moves on by one byte, so decoding picks up again at
// the next valid sequence.
std::u32string CodePoints(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    size_t length = b < 0x80 ? 1 : b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 0;
    // Bytes from 0xF5 up pass the "b >= 0xE0" test above and would count as three-byte leads.
    if (b >= 0xF5) length = 0;
    char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    bool valid = length != 0 && i + length <= utf8.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const unsigned char t = static_cast<unsigned char>(utf8[i + k]);
      valid = (t & 0xC0) == 0x80;
      c = (c << 6) | (t & 0x3F);
    }
    // Refuses overlong forms, surrogates and values above 0x10FFFF. E0 80 AF decodes to 0x2F,
    // below 0x800, and so gives three U+FFFD instead of a slash.
    if (valid && ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
                  (c >= 0xD800 && c <= 0xDFFF))) {
      valid = false;
    }
    out += valid ? c : U'\uFFFD';
    i += valid ? length : 1;
  }
  return out;
}

std::string Utf8(const std::u32string& text) {
  std::wstring wide(text.begin(), text.end());
  return StringWithWideCharacters(wide.c_str());
}

std::string TrimBlanksAndLineEnds(const std::string& text) {
  return Utf8(Trim(CodePoints(text)));
}

bool HasMoreThanOneWord(const std::string& line, bool lineEndsSeparate) {
  for (char32_t c : CodePoints(line)) {
    if (c == U' ' || c == U'\t' || (lineEndsSeparate && (c == U'\n' || c == U'\r'))) return true;
  }
  return false;
}

std::optional<SPreparedLookup> PrepareReceivedText(const std::string& text, std::optional<int> index) {
  const std::u32string line = Trim(CodePoints(text));
  if (line.empty()) return std::nullopt;
  SPreparedLookup prepared;
  prepared.line = Utf8(line);
  // Without an index it becomes -1, which skips both cuts below and shows the whole text. 0 keeps
  // the first word.
  prepared.index = index.value_or(-1);
  static const std::u32string kPunctuation = U".-~!^*()_+|\\=[]{};:\"<>,/?@";
  std::u32string shown = line;
  // Each mark is replaced by one blank, not removed, so the index still points at the same
  // character.
  for (char32_t& c : shown) {
    if (kPunctuation.find(c) != std::u32string::npos) c = U' ';
  }
  if (prepared.index > 0) {
    // The blank or line end nearest before the click, within the first
    // index characters: the clicked word starts after it.
    const size_t limit = std::min(shown.size(), static_cast<size_t>(prepared.index));
    // For "big red house" and index 6 the search runs from 5 down to the blank at 3. The rest
    // trims to "red house", and the cut below leaves "red". If no blank is found, the click was in
    // the first word.
    for (size_t p = limit; p-- > 0;) {
      if (IsBlank(shown[p]) || IsLineEnd(shown[p])) {
        shown = Trim(shown.substr(p));
        break;
      }
    }
  }
  if (prepared.index >= 0) {
    const size_t cut = shown.find_first_of(U" \t");
    if (cut != std::u32string::npos) shown.resize(cut);
  }
  prepared.shown = Utf8(shown);
  return prepared;
}

}  // namespace talvero
