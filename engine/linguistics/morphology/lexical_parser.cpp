/*
 * Cuts the clicked word out of a line and reports where it lies, by a delimiter set, by regular
 * expressions or by giving back the whole line. The factories at the end pick the strategy from
 * the expression list, the language or the text itself, and the caller owns the parser they
 * return. The default strategy does its work in a record built anew for each call, so the parser
 * carries nothing from one call to the next. The expression strategy matches in UTF-8 and converts
 * offsets in both directions. Positions are character indexes with an inclusive end, so an empty
 * selection ends one before it starts.
 */
#include "engine/linguistics/morphology/lexical_parser.h"

#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/utf8_codec.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/linguistics/morphology/char_sets.h"
#include "engine/services/regex/reg_exp.h"
#include "engine/services/unicode/unicode_properties.h"

#include <algorithm>
#include <cwchar>
#include <vector>

namespace {

using MorphologyChars::InSet;

// Lets callers pass null for the positions they do not need; word and wordClick are references and
// do not go through here.
void Store(int32_t* out, int32_t value) {
  if (out != nullptr) {
    *out = value;
  }
}

// The whole line as the word, the click unchanged: what the expression and
// non-breaking parsers give for wholeText.
void WholeLine(const TVO::BaseString<wchar_t>& text, int32_t click, TVO::BaseString<wchar_t>& word,
               int32_t& wordClick, int32_t* left, int32_t* right, int32_t* from, int32_t* to) {
  // An empty line gives from 0 and to -1, the same form of empty selection as the default
  // parser's.
  const auto length = static_cast<int32_t>(text.size());
  word = text;
  wordClick = click;
  Store(left, -1);
  Store(right, length);
  Store(from, 0);
  Store(to, length - 1);
}

}  // namespace

// The initialisers already describe a whole line without neighbours: left -1, right one past the
// end, selection from 0 to length - 1. The two search methods overwrite just what they find, so
// whatever they leave alone keeps this meaning.
CWordsText::CWordsText(const TVO::BaseString<wchar_t>& text, int32_t click, bool smallDelimiters)
    : m_text(text),
      m_length(static_cast<int32_t>(text.size())),
      m_click(click),
      m_clickOutside(click < 0 || click >= static_cast<int32_t>(text.size())),
      m_rightNeighbour(static_cast<int32_t>(text.size())),
      m_leftNeighbour(-1),
      m_selectFrom(0),
      m_selectTo(static_cast<int32_t>(text.size()) - 1),
      m_wordClick(click) {
  TVO_CRASH_GUARD(guard, L"WT::Set tx=\"%ls\" ; ci=%d", m_text.c_str(), m_click);
  // A click outside the line means that no single word is asked for. GetClickedWord relies on this
  // by passing -1 for wholeText.
  if (m_clickOutside) {
    TrimSideDelimiters();
  } else {
    MarkClickedWord(smallDelimiters);
  }
  // Must follow the search, which sets m_selectFrom. The result is not clamped: with click -1 and
  // two leading blanks it is -1 - 2 = -3.
  m_wordClick = m_click - m_selectFrom;
}

// Needs a click inside the line, because t[m_click] is read without a check; the constructor sends
// other clicks to TrimSideDelimiters.
void CWordsText::MarkClickedWord(bool smallDelimiters) {
  TVO_CRASH_GUARD(guard, L"WT::MCW()");
  const wchar_t* set = smallDelimiters ? CDefaultLexicalParser::s_wszWordSeperatorsSmall
                                       : CDefaultLexicalParser::s_wszWordSeperators;
  const wchar_t* t = m_text.data();
  auto lastNonDelimiterAtOrBefore = [&](int32_t i) {
    for (; i >= 0; --i) {
      if (!InSet(set, t[i])) {
        return i;
      }
    }
    return int32_t{-1};
  };
  auto firstNonDelimiterAtOrAfter = [&](int32_t i) {
    for (; i < m_length; ++i) {
      if (!InSet(set, t[i])) {
        return i;
      }
    }
    return int32_t{-1};
  };

  // A clicked delimiter is a word of its own, one character long. Both scans start on the
  // delimiter itself and so step over the whole run around it: in "the cat sat" with click 3 they
  // stop at 2 and 4. A side without a word gives -1, on the right as well.
  if (InSet(set, t[m_click])) {
    m_word.assign(t + m_click, 1);
    m_selectFrom = m_selectTo = m_click;
    m_leftNeighbour = lastNonDelimiterAtOrBefore(m_click);
    m_rightNeighbour = firstNonDelimiterAtOrAfter(m_click);
    return;
  }
  // Both loops stop on the delimiter next to the word or just outside the line. In "the cat sat"
  // with click 5, left ends at 3 and right at 7, so the word is 4 to 6 and its length 7 - 3 - 1 =
  // 3.
  int32_t left = m_click;
  while (left >= 0 && !InSet(set, t[left])) {
    --left;
  }
  if (left >= 0) {
    m_leftNeighbour = lastNonDelimiterAtOrBefore(left);
  }
  int32_t right = m_click;
  while (right < m_length && !InSet(set, t[right])) {
    ++right;
  }
  // Two different values mean that no word follows. A word that touches the end of the line keeps
  // the initial m_length, as in "the cat" (7), while one followed by nothing but delimiters gets
  // -1 from the scan, as in "the cat. ".
  if (right < m_length) {
    m_rightNeighbour = firstNonDelimiterAtOrAfter(right);
  }
  m_selectFrom = left + 1;
  m_selectTo = right - 1;
  m_word.assign(t + m_selectFrom, static_cast<size_t>(right - left - 1));
}

// Strips white space and no other delimiter, so punctuation at the ends stays. The neighbours keep
// their initial values even when blanks were cut: "  the cat  " selects 2 to 8 but still reports
// 11 on the right.
void CWordsText::TrimSideDelimiters() {
  TVO_CRASH_GUARD(guard, L"WT::TSD()");
  const wchar_t* white = CDefaultLexicalParser::s_wszWhiteSpaces;
  int32_t first = 0;
  while (first < m_length && InSet(white, m_text[first])) {
    ++first;
  }
  if (first == m_length) {
    // Empty or blank: the line stands as it is.
    m_word = m_text;
    return;
  }
  int32_t last = m_length - 1;
  // Needs no lower bound: the check above has shown that a character other than white space exists
  // at first, and the loop stops there at the latest.
  while (InSet(white, m_text[last])) {
    --last;
  }
  m_selectFrom = first;
  m_selectTo = last;
  m_word.assign(m_text.data() + first, static_cast<size_t>(last - first + 1));
}

int CDefaultLexicalParser::GetClickedWord(const TVO::BaseString<wchar_t>& text, int32_t click,
                                          TVO::BaseString<wchar_t>& word, int32_t& wordClick,
                                          int32_t* leftNeighbour, int32_t* rightNeighbour, int32_t* selectFrom,
                                          int32_t* selectTo, bool wholeText, bool smallDelimiters) {
  TVO_CRASH_GUARD(guard, L"DefLP::Get_Word clk=%d inc=%d", click, static_cast<int>(wholeText));
  // The guard's tag reads click after a jump, so click itself stays as given.
  const CWordsText words(text, wholeText ? -1 : click, smallDelimiters);
  // For wholeText the click index comes from the -1 passed above, not from the caller's click, so
  // it is negative and cannot be used as an index into word.
  word = words.GetSubText();
  wordClick = words.GetSubTextClickIndex();
  Store(leftNeighbour, words.GetLeftAdjacentWordIndex());
  Store(rightNeighbour, words.GetRightAdjacentWordIndex());
  Store(selectFrom, words.GetSelectFrom());
  Store(selectTo, words.GetSelectTo());
  return 0;
}

// Wider than the test MarkClickedWord uses, which looks at the delimiter set alone. A word found
// by this parser can therefore hold a character that this method calls a separator.
bool CDefaultLexicalParser::IsWordSeperator(wchar_t character) const {
  TVO_CRASH_GUARD(guard, L"DefLP::IsWSep wc=%d", static_cast<int>(character));
  if (InSet(s_wszWordSeperators, character)) {
    return true;
  }
  if (m_codePage == kUtf8CodePage) {
    return false;
  }
  char bytes[16];
  int usedDefault = 0;
  // The conversion is run for its side result: usedDefault is set when the code page has no form
  // for the character and a substitute was written. The bytes themselves are dropped.
  WideCharToMultiByte(m_codePage, 0, &character, 1, bytes, sizeof bytes, nullptr, &usedDefault);
  return usedDefault != 0;
}

CRegExpLexicalParser::CRegExpLexicalParser(const TVO::BaseString<char>& expressions) : m_expressions(expressions) {
  // The list is read up to an empty expression; the string's own terminator
  // supplies it once the last expression is closed by a zero byte.
  if (!m_expressions.empty() && m_expressions.back() != '\0') {
    m_expressions.push_back('\0');
  }
}

int CRegExpLexicalParser::GetClickedWord(const TVO::BaseString<wchar_t>& text, int32_t click,
                                         TVO::BaseString<wchar_t>& word, int32_t& wordClick,
                                         int32_t* leftNeighbour, int32_t* rightNeighbour, int32_t* selectFrom,
                                         int32_t* selectTo, bool wholeText, bool /*smallDelimiters*/) {
  TVO_CRASH_GUARD(guard, L"RELP::Get_Word clk=%d inc=%d", click, static_cast<int>(wholeText));
  const auto length = static_cast<int32_t>(text.size());
  // Comes before the range check, so a whole-line request succeeds with any click, even on an
  // empty line.
  if (wholeText) {
    WholeLine(text, click, word, wordClick, leftNeighbour, rightNeighbour, selectFrom, selectTo);
    return 0;
  }
  // From here on each failure returns before the first write to an output, so the caller's values
  // survive both errors and a missing match.
  if (click < 0 || click >= length) {
    return ReportLog(kInvalidClickPointCode, static_cast<int>(click));
  }
  IBRegExp* expression = nullptr;
  const int created = CreateRegExpObject(&expression);
  if (created != kReOk) {
    return created;
  }
  auto_close closer(expression);

  // The UTF-8 line with, for every character, the byte offset at which it
  // starts (and one entry past the end).
  std::vector<char> utf8;
  utf8.reserve(static_cast<size_t>(length) * 4 + 1);
  std::vector<int32_t> starts;
  starts.reserve(static_cast<size_t>(length) + 1);
  for (wchar_t c : text) {
    unsigned char bytes[4];
    const int n = int2utf8(static_cast<uint32_t>(c), bytes);
    // Each wchar_t is taken as a complete code point. A value without a UTF-8 form, such as the
    // surrogate 0xD800, fails the whole call wherever it stands in the line, since the line is
    // converted before any matching.
    if (n == 0) {
      return ReportLog(kFailedToConvertCharacterCode);
    }
    starts.push_back(static_cast<int32_t>(utf8.size()));
    utf8.insert(utf8.end(), bytes, bytes + n);
  }
  // The entry past the end lets a match that reaches the end of the line map to length. For "é€x"
  // the starts are 0, 2, 5 and 6. It is taken before the terminator is added, so that byte is not
  // counted.
  starts.push_back(static_cast<int32_t>(utf8.size()));
  utf8.push_back('\0');

  const char* list = m_expressions.empty() ? "" : m_expressions.data();
  _rng range{0, 0};
  // The click goes in as a byte offset and the match comes back in bytes. The text length leaves
  // out the terminator, while the list length includes the zero byte that closes the last
  // expression.
  const int found = expression->ParseLine(utf8.data(), static_cast<int>(utf8.size()) - 1, list,
                                          static_cast<int>(m_expressions.size()), starts[static_cast<size_t>(click)],
                                          0, nullptr, &range, 1, kReUtf8);
  // Negative results are treated like zero, so a failure inside ParseLine also reaches the caller
  // as the no-match success code.
  if (found <= 0) {
    return ReportLog(kNoLexicalExpressionMatchCode);
  }
  // Characters whose whole encoding lies within the first n bytes.
  auto characters = [&](int32_t bytes) {
    // Finds the first start beyond the offset and steps back one. With starts 0, 2, 5 and 6,
    // offset 5 gives character 2, and offset 3, inside the second character, rounds down to 1.
    const auto it = std::upper_bound(starts.begin(), starts.end(), bytes);
    return static_cast<int32_t>(it - starts.begin()) - 1;
  };
  // Clamping keeps the lookup between 0 and length, so the indexes taken from it stay within the
  // line.
  const int32_t start = characters(std::clamp(range.start, 0, starts.back()));
  const int32_t end = characters(std::clamp(range.end, 0, starts.back()));
  word.assign(text.data() + start, static_cast<size_t>(std::max(0, end - start)));
  wordClick = click - start;
  Store(selectFrom, start);
  Store(selectTo, end - 1);
  // These are the characters that touch the match, whatever they are; unlike the default parser,
  // no delimiters are skipped. For "123" in "abc 123" the left neighbour is 3, the blank.
  Store(leftNeighbour, start - 1);
  Store(rightNeighbour, end);
  return 0;
}

int CNonBreakingLexicalParser::GetClickedWord(const TVO::BaseString<wchar_t>& text, int32_t click,
                                              TVO::BaseString<wchar_t>& word, int32_t& wordClick,
                                              int32_t* leftNeighbour, int32_t* rightNeighbour, int32_t* selectFrom,
                                              int32_t* selectTo, bool wholeText, bool /*smallDelimiters*/) {
  TVO_CRASH_GUARD(guard, L"NBLP::Get_Word clk=%d inc=%d", click, static_cast<int>(wholeText));
  WholeLine(text, click, word, wordClick, leftNeighbour, rightNeighbour, selectFrom, selectTo);
  return 0;
}

ILexicalParser* CreateLexicalParser(const TVO::BaseString<char>& regularExpression, uint32_t codePage,
                                    int32_t language, bool supportsExpressions) {
  // The list separates its expressions with zero bytes, so %hs can show no more than the first
  // one.
  TVO_CRASH_GUARD(guard, L"::CLP rx=%hs, cp=%d, sl=%d, se=%d", regularExpression.c_str(),
                  static_cast<int>(codePage), language, static_cast<int>(supportsExpressions));
  // Tested before the language, so a list of expressions wins even for languages 8 to 10. codePage
  // and supportsExpressions matter to the default parser alone.
  if (!regularExpression.empty()) {
    return new CRegExpLexicalParser(regularExpression);
  }
  if (language == 8 || language == 9 || language == 10) {
    return new CNonBreakingLexicalParser();
  }
  return new CDefaultLexicalParser(supportsExpressions, codePage);
}

ILexicalParser* CreateLexicalParserForText(const wchar_t* text, int32_t click, bool wholeText,
                                           bool supportsExpressions) {
  bool unspaced = false;
  if (text != nullptr) {
    if (wholeText) {
      for (const wchar_t* p = text; *p != 0 && !unspaced; ++p) {
        unspaced = IsChineseOrJapaneseCharacter(*p);
      }
    } else if (click >= 0 && static_cast<size_t>(click) < std::wcslen(text)) {
      unspaced = IsChineseOrJapaneseCharacter(text[click]);
    }
  }
  if (unspaced) {
    return new CNonBreakingLexicalParser();
  }
  // With UTF-8 as the code page, IsWordSeperator comes down to the delimiter set.
  return new CDefaultLexicalParser(supportsExpressions, kUtf8CodePage);
}
