#pragma once
// Lexical parsers: given a line and the index of the clicked character, they
// find the clicked word, where it lies in the line, where the click falls in
// it and where the neighbouring words lie.
//
// CDefaultLexicalParser cuts at a fixed delimiter set, CRegExpLexicalParser
// takes the match of a glossary's own lexical expressions around the click,
// and CNonBreakingLexicalParser returns the whole line (for unspaced scripts,
// whose segmentation the morphology does).

#include "engine/foundation/strings/base_string.h"

#include <cstdint>

// "Invalid text line click point: %d."
inline constexpr int kInvalidClickPointCode = static_cast<int>(0xC0BB0035u);
// "Failed to convert character."
inline constexpr int kFailedToConvertCharacterCode = static_cast<int>(0x80BB0036u);
// "No match for the regular expression was found in the context." A success:
// the outputs are left untouched.
inline constexpr int kNoLexicalExpressionMatchCode = static_cast<int>(0x40BB006Au);

class ILexicalParser {
public:
  virtual ~ILexicalParser() = default;

  // Finds the clicked word. leftNeighbour is the last character of the word
  // before (-1 when none); rightNeighbour the first character of the word
  // after (-1 or the line length when none); selectFrom and selectTo the
  // word's first and last character in the line. The pointers may be null.
  virtual int GetClickedWord(const TVO::BaseString<wchar_t>& text, int32_t click, TVO::BaseString<wchar_t>& word,
                             int32_t& wordClick, int32_t* leftNeighbour, int32_t* rightNeighbour,
                             int32_t* selectFrom, int32_t* selectTo, bool wholeText, bool smallDelimiters) = 0;
  // True when glossary search may look for multi-word expressions around
  // words this parser finds.
  virtual bool SupportsExpressions() = 0;
};

class CDefaultLexicalParser : public ILexicalParser {
public:
  CDefaultLexicalParser(bool supportsExpressions, uint32_t codePage)
      : m_codePage(codePage), m_supportsExpressions(supportsExpressions) {}

  int GetClickedWord(const TVO::BaseString<wchar_t>& text, int32_t click, TVO::BaseString<wchar_t>& word,
                     int32_t& wordClick, int32_t* leftNeighbour, int32_t* rightNeighbour, int32_t* selectFrom,
                     int32_t* selectTo, bool wholeText, bool smallDelimiters) override;
  bool SupportsExpressions() override { return m_supportsExpressions; }

  // True for a character of the full delimiter set; otherwise, outside
  // UTF-8, for a character the parser's code page cannot represent.
  bool IsWordSeperator(wchar_t character) const;

  static const wchar_t* GetWordDelimiters() { return s_wszWordSeperators; }
  static const wchar_t* GetWordDelimitersSmall() { return s_wszWordSeperatorsSmall; }
  static const wchar_t* GetWhiteSpaces() { return s_wszWhiteSpaces; }

  // The constant sets, zero-terminated (generated tables).
  static const wchar_t s_wszWhiteSpaces[5];
  static const wchar_t s_wszWordSeperators[40];
  // Without the underscore and the hyphen, so that they stay inside words.
  static const wchar_t s_wszWordSeperatorsSmall[38];

private:
  uint32_t m_codePage;
  bool m_supportsExpressions;
};

class CRegExpLexicalParser : public ILexicalParser {
public:
  // The glossary's expression list: expressions each followed by a zero
  // byte, ending where an expression would be empty. The bytes are copied
  // as given; a list whose last expression lacks its zero byte is closed
  // here, so that nothing past the copy is ever read.
  explicit CRegExpLexicalParser(const TVO::BaseString<char>& expressions);

  int GetClickedWord(const TVO::BaseString<wchar_t>& text, int32_t click, TVO::BaseString<wchar_t>& word,
                     int32_t& wordClick, int32_t* leftNeighbour, int32_t* rightNeighbour, int32_t* selectFrom,
                     int32_t* selectTo, bool wholeText, bool smallDelimiters) override;
  bool SupportsExpressions() override { return false; }

  const TVO::BaseString<char>& GetExpressions() const { return m_expressions; }

private:
  TVO::BaseString<char> m_expressions;
};

class CNonBreakingLexicalParser : public ILexicalParser {
public:
  int GetClickedWord(const TVO::BaseString<wchar_t>& text, int32_t click, TVO::BaseString<wchar_t>& word,
                     int32_t& wordClick, int32_t* leftNeighbour, int32_t* rightNeighbour, int32_t* selectFrom,
                     int32_t* selectTo, bool wholeText, bool smallDelimiters) override;
  bool SupportsExpressions() override { return false; }
};

// The default parser's working record for one call: the constructor does
// the whole search.
class CWordsText {
public:
  CWordsText(const TVO::BaseString<wchar_t>& text, int32_t click, bool smallDelimiters);

  const TVO::BaseString<wchar_t>& GetSubText() const { return m_word; }
  int32_t GetSelectFrom() const { return m_selectFrom; }
  int32_t GetSelectTo() const { return m_selectTo; }
  int32_t GetLeftAdjacentWordIndex() const { return m_leftNeighbour; }
  int32_t GetRightAdjacentWordIndex() const { return m_rightNeighbour; }
  int32_t GetSubTextClickIndex() const { return m_wordClick; }

private:
  void MarkClickedWord(bool smallDelimiters);
  void TrimSideDelimiters();

  TVO::BaseString<wchar_t> m_text;
  TVO::BaseString<wchar_t> m_word;
  int32_t m_length;
  int32_t m_click;
  bool m_clickOutside;
  int32_t m_rightNeighbour;
  int32_t m_leftNeighbour;
  int32_t m_selectFrom;
  int32_t m_selectTo;
  int32_t m_wordClick;
};

// A new parser that the caller owns: an expression parser for a non-empty
// expression list, the non-breaking parser for Japanese and Chinese (8, 9,
// 10), else the default parser.
ILexicalParser* CreateLexicalParser(const TVO::BaseString<char>& regularExpression, uint32_t codePage,
                                    int32_t language, bool supportsExpressions);
// A parser for free text: non-breaking when the deciding character (the
// first Chinese or Japanese one of the text for wholeText, else the clicked
// one) is Chinese or Japanese, else the default parser over UTF-8.
ILexicalParser* CreateLexicalParserForText(const wchar_t* text, int32_t click, bool wholeText,
                                           bool supportsExpressions);
