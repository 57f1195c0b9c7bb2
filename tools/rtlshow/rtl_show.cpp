/*
 * Takes UTF-8 text through the engine's narrow reordering, its paragraph bidirectional algorithm
 * or its line parser and formats the answer as lines of text. Reorder and Bidi convert through
 * wide text on the way in and out, while Parse passes the UTF-8 bytes on as they are, so its
 * offsets count bytes of the input. A failure comes back as an SShown with ok still false and the
 * reason in error; printing is left to the caller. No state of its own is kept between calls.
 */
#include "tools/rtlshow/rtl_show.h"

#include "engine/foundation/languages/language_tables.h"
#include "engine/foundation/strings/base_string.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/services/regex/reg_exp.h"
#include "engine/services/unicode/unicode_properties.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace rtlshow {

namespace {

// Counted in bytes, 1,048,576 of them, and checked by Reorder and Bidi before they convert, which
// keeps their later casts of sizes to uint32_t and int far from overflow.
constexpr size_t kMaxInput = 1 << 20;

// Leaves ok at its default of false, which is what marks the failure.
SShown Failed(const std::string& error) {
  SShown shown;
  shown.error = error;
  return shown;
}

// codePage names the encoding of the source bytes here, but that of the result in FromWide; a
// conversion answer of 0 is success.
bool ToWide(const std::string& utf8, uint32_t codePage, TVO::BaseString<wchar_t>& wide) {
  return ConvertTextFormat(utf8.data(), static_cast<uint32_t>(utf8.size()), codePage, wide) == 0;
}

bool FromWide(const std::wstring& wide, uint32_t codePage, TVO::BaseString<char>& bytes) {
  return ConvertTextFormat(wide.data(), static_cast<uint32_t>(wide.size()), codePage, bytes) == 0;
}

template <typename T>
std::string Numbers(const std::vector<T>& values) {
  std::ostringstream out;
  for (size_t i = 0; i < values.size(); ++i) {
    out << (i > 0 ? " " : "") << values[i];
  }
  return out.str();
}

}  // namespace

SShown Reorder(const SReorderRequest& request) {
  if (request.utf8.size() > kMaxInput) {
    return Failed("the text is too long");
  }
  const uint32_t codePage = CStoCP(CharsetOfLetter(request.charsetLetter));
  if (codePage == 0) {
    return Failed(std::string("charset letter ") + request.charsetLetter + " has no code page");
  }
  TVO::BaseString<wchar_t> wide;
  TVO::BaseString<char> narrow;
  // The order matters: narrow is made from wide. Bad UTF-8 and a character the charset lacks end
  // in the same error.
  if (!ToWide(request.utf8, kUtf8CodePage, wide) || !FromWide(wide, codePage, narrow)) {
    return Failed("the text cannot be written in code page " + std::to_string(codePage));
  }
  // The reordering calls take C strings without a length, so text after a zero byte would be lost.
  if (narrow.find('\0') != std::string::npos) {
    return Failed("the text holds a zero byte");
  }
  std::string visual;
  std::vector<int> positions;
  if (request.term) {
    visual = narrow;
    // Works in place on the copy and yields no offsets, which is why a term gets no positions
    // line.
    if (invert_rtl_expr(visual.data(), request.charsetLetter) != 0) {
      return Failed("the term could not be reordered");
    }
  } else {
    char* out = nullptr;
    // Room for every output byte: markup may add closing tags and escapes.
    positions.assign(narrow.size() * 4 + 256, -2);
    // The call sets out to a buffer that is freed below. Entries of positions it leaves alone keep
    // the filler -2.
    if (invert_html(&out, 0, narrow.c_str(), request.base, request.charsetLetter, request.markup, request.display,
                    positions.data(), static_cast<int>(positions.size())) != 0) {
      return Failed("the text could not be reordered");
    }
    visual = out;
    free(out);
    // Cuts the spare room down to one entry per output byte: 6 input bytes give 6 * 4 + 256 = 280
    // entries, and 6 output bytes keep the first 6.
    positions.resize(visual.size(), -2);
  }
  TVO::BaseString<wchar_t> shownWide;
  TVO::BaseString<char> shown;
  if (!ToWide(visual, codePage, shownWide) || !FromWide(shownWide, kUtf8CodePage, shown)) {
    return Failed("the reordered text cannot be shown as UTF-8");
  }
  SShown result;
  result.ok = true;
  result.text = "visual: " + shown + "\n";
  if (!request.term) {
    result.text += "positions: " + Numbers(positions) + "\n";
  }
  return result;
}

SShown Bidi(const std::string& utf8, int direction) {
  if (utf8.size() > kMaxInput) {
    return Failed("the text is too long");
  }
  TVO::BaseString<wchar_t> wide;
  if (!ToWide(utf8, kUtf8CodePage, wide)) {
    return Failed("the text is not UTF-8");
  }
  const int length = static_cast<int>(wide.size());
  TextCharacterDirection paragraph = direction == 1 ? kTextRightToLeft : kTextLeftToRight;
  // Any detected direction other than right-to-left counts as left-to-right, so the paragraph has
  // one of two directions from here on.
  if (direction < 0) {
    paragraph = GetUCP()->FindParagraphDirection(wide.data(), length) == kTextRightToLeft ? kTextRightToLeft
                                                                                          : kTextLeftToRight;
  }
  // Reordering keeps the length, so both outputs get one slot per wide character, and positions
  // index wide characters, not UTF-8 bytes.
  std::wstring visual(wide.size(), L'\0');
  std::vector<int> positions(wide.size());
  GetUCP()->ParagraphBidi(wide.data(), length, paragraph, visual.data(), positions.data());
  TVO::BaseString<char> shown;
  if (!FromWide(visual, kUtf8CodePage, shown)) {
    return Failed("the reordered text cannot be shown as UTF-8");
  }
  SShown result;
  result.ok = true;
  result.text = std::string("direction: ") + (paragraph == kTextRightToLeft ? "right-to-left" : "left-to-right") +
                "\nvisual: " + shown + "\npositions: " + Numbers(positions) + "\n";
  return result;
}

SShown Parse(const SParseRequest& request) {
  // Checked before the cast to size_t below, where a negative count would become a huge vector
  // size.
  if (request.count < 1 || request.count > 64) {
    return Failed("the range count must be 1 to 64");
  }
  // Each pattern ends in a zero byte and the list in one more: "a" and "bc" become a, 0, b, c, 0,
  // 0. An empty pattern would look like the end of the list, and a zero byte inside one would
  // split it.
  std::string list;
  for (const std::string& pattern : request.patterns) {
    if (pattern.empty() || pattern.find('\0') != std::string::npos) {
      return Failed("a pattern is empty or holds a zero byte");
    }
    list += pattern;
    list.push_back('\0');
  }
  list.push_back('\0');
  const char* delimiters = nullptr;
  if (request.delimiters == "default") {
    delimiters = ReDefaultDelimiters();
  } else if (!request.delimiters.empty()) {
    delimiters = request.delimiters.c_str();
  }
  std::vector<_rng> ranges(static_cast<size_t>(request.count));
  int n = ParseLineWithRE(request.utf8.c_str(), static_cast<int>(request.utf8.size()),
                          request.patterns.empty() ? nullptr : list.c_str(), static_cast<int>(list.size()),
                          request.position, request.insert, delimiters, ranges.data(), request.count, kReUtf8);
  // Only a negative answer is a refusal; 0 is a success that prints "ranges: 0".
  if (n < 0) {
    return Failed("ParseLine refused the arguments (text over 256 bytes, position outside it or on a delimiter)");
  }
  const std::string& text = request.utf8;
  std::ostringstream out;
  out << "ranges: " << n << "\n";
  for (int i = 0; i < n; ++i) {
    const _rng& r = ranges[static_cast<size_t>(i)];
    out << "  " << r.start << " " << r.end;
    // Pattern ranges end exclusively; the range without patterns ends on its last byte.
    int end = request.patterns.empty() ? r.end + 1 : r.end;
    // Guards substr, which throws when the start lies past the end of the text; a range that fails
    // the test still has its numbers printed. In "abc def" the word "def" is 4 7 with patterns,
    // and an inclusive 4 6 becomes end 7 without them.
    if (r.start >= 0 && end >= r.start && static_cast<size_t>(end) <= text.size()) {
      out << " \"" << text.substr(static_cast<size_t>(r.start), static_cast<size_t>(end - r.start)) << "\"";
    }
    out << "\n";
  }
  SShown result;
  result.ok = true;
  result.text = out.str();
  return result;
}

}  // namespace rtlshow
