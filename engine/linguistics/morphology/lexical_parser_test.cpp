/*
 * Checks the three parsers and their factories through the public interface, mostly with tables of
 * lines and expected positions. A small helper runs one call and gathers the outputs into a
 * record, and a second one compares two such records field by field. The outputs start from values
 * that no case expects, so one a parser fails to write shows up as a mismatch. The no-match test
 * calls the parser directly instead, because it has to see that its own starting values survive.
 */
#include "engine/linguistics/morphology/lexical_parser.h"

#include "engine/foundation/strings/code_page.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The cases fill this by position, so the order of the fields is part of every table: word, click
// within the word, left and right neighbour, first and last character.
struct SClicked {
  std::wstring word;
  int32_t wordClick;
  int32_t left;
  int32_t right;
  int32_t from;
  int32_t to;
};

// Runs one call with all the output pointers set. Without result the call must return 0; with it
// the code is handed over unchecked and the caller has to test it.
SClicked Click(ILexicalParser& parser, const std::wstring& line, int32_t click, bool wholeText = false,
               bool small = false, int* result = nullptr) {
  TVO::BaseString<wchar_t> word(L"untouched");
  // -100 lies outside the positions used in these tests, where -1 is a legitimate answer.
  SClicked out{L"", -100, -100, -100, -100, -100};
  int32_t wordClick = -100;
  const int code = parser.GetClickedWord(TVO::BaseString<wchar_t>(line), click, word, wordClick, &out.left,
                                         &out.right, &out.from, &out.to, wholeText, small);
  if (result != nullptr) {
    *result = code;
  } else {
    EXPECT_EQ(code, 0);
  }
  out.word = word;
  out.wordClick = wordClick;
  return out;
}

// Uses EXPECT rather than ASSERT, so one wrong field does not hide the others; what names the
// table row in the failure message.
void ExpectClicked(const SClicked& got, const SClicked& want, const std::string& what) {
  EXPECT_EQ(got.word, want.word) << what;
  EXPECT_EQ(got.wordClick, want.wordClick) << what;
  EXPECT_EQ(got.left, want.left) << what;
  EXPECT_EQ(got.right, want.right) << what;
  EXPECT_EQ(got.from, want.from) << what;
  EXPECT_EQ(got.to, want.to) << what;
}

TEST(DefaultLexicalParser, FindsTheClickedWordAndItsNeighbours) {
  struct SCase {
    const char* what;
    std::wstring line;
    int32_t click;
    bool wholeText;
    bool small;
    SClicked want;
  };
  // The right neighbour shows the three endings: a following word gives its first character, a
  // word that touches the end gives the line length, and trailing delimiters alone give -1. In the
  // whole-text row the click of 4 is not used: the result is -1 - 2 = -3. In the last row the
  // click of 9 is kept and gives 9 - 1 = 8.
  const SCase cases[] = {
      {"middle word", L"the cat sat", 5, false, false, {L"cat", 1, 2, 8, 4, 6}},
      {"blank between words", L"the cat sat", 3, false, false, {L" ", 0, 2, 4, 3, 3}},
      {"first word", L"the cat sat", 1, false, false, {L"the", 1, -1, 4, 0, 2}},
      {"last word, nothing after", L"the cat", 5, false, false, {L"cat", 1, 2, 7, 4, 6}},
      {"last word before delimiters only", L"the cat. ", 5, false, false, {L"cat", 1, 2, -1, 4, 6}},
      {"hyphen kept by the small set", L"e-mail", 3, false, true, {L"e-mail", 3, -1, 6, 0, 5}},
      {"hyphen cuts with the full set", L"e-mail", 3, false, false, {L"mail", 1, 0, 6, 2, 5}},
      {"underscore kept by the small set", L"a_b c", 0, false, true, {L"a_b", 0, -1, 4, 0, 2}},
      {"quotation marks stay", L"say \u201Chello\u201D now", 6, false, false, {L"\u201Chello\u201D", 2, 2, 12, 4, 10}},
      {"apostrophe stays", L"I don't know", 4, false, false, {L"don't", 2, 0, 8, 2, 6}},
      {"empty line", L"", 0, false, false, {L"", 0, -1, 0, 0, -1}},
      {"blank line, click outside", L"   ", 7, false, false, {L"   ", 7, -1, 3, 0, 2}},
      {"whole text trims white space only", L"  the cat  ", 4, true, false, {L"the cat", -3, -1, 11, 2, 8}},
      {"click past the end trims", L" (x) ", 9, false, false, {L"(x)", 8, -1, 5, 1, 3}},
  };
  // One parser serves all the rows, which works because each call builds its own working record.
  CDefaultLexicalParser parser(true, kUtf8CodePage);
  for (const SCase& c : cases) {
    ExpectClicked(Click(parser, c.line, c.click, c.wholeText, c.small), c.want, c.what);
  }
}

TEST(DefaultLexicalParser, WordSeparatorsDependOnTheCodePage) {
  struct SCase {
    wchar_t character;
    uint32_t codePage;
    bool separator;
  };
  // The numbers are Unicode values, not code-page bytes. U+00E9 is a Latin letter that 1252 has
  // and 1251 lacks, and U+0416 is Cyrillic, the other way round, so each separates words under
  // just one of the two pages. The comma is in the delimiter set and separates under all three.
  const SCase cases[] = {
      {0xE9, 1251, true},  {0xE9, 1252, false}, {0xE9, kUtf8CodePage, false},
      {L',', 1251, true},  {L',', 1252, true},  {L',', kUtf8CodePage, true},
      {0x416, 1251, false}, {0x416, 1252, true}, {L'\'', 1252, false},
  };
  for (const SCase& c : cases) {
    CDefaultLexicalParser parser(true, c.codePage);
    EXPECT_EQ(parser.IsWordSeperator(c.character), c.separator)
        << "U+" << std::hex << static_cast<int>(c.character) << " in " << std::dec << c.codePage;
  }
}

TEST(DefaultLexicalParser, DelimiterSetsDifferByUnderscoreAndHyphen) {
  const std::wstring full = CDefaultLexicalParser::GetWordDelimiters();
  const std::wstring small = CDefaultLexicalParser::GetWordDelimitersSmall();
  // One less than the declared array sizes of 40 and 38, which count the terminator.
  EXPECT_EQ(full.size(), 39u);
  EXPECT_EQ(small.size(), 37u);
  std::wstring reduced;
  for (wchar_t c : full) {
    if (c != L'_' && c != L'-') {
      reduced += c;
    }
  }
  // Compares the strings, not just their contents as sets, so the small table must also keep the
  // order of the full one.
  EXPECT_EQ(reduced, small);
  EXPECT_EQ(std::wstring(CDefaultLexicalParser::GetWhiteSpaces()), L" \t\r\n");
  // These characters must stay out of the set for words such as "don't", or words with digits, to
  // come out in one piece.
  for (wchar_t c : std::wstring(L"'\"?#%&`0123456789")) {
    EXPECT_EQ(full.find(c), std::wstring::npos) << static_cast<int>(c);
  }
}

TEST(OtherLexicalParsers, WholeTextReturnsTheLineUntrimmed) {
  CNonBreakingLexicalParser nonBreaking;
  CRegExpLexicalParser expressions(TVO::BaseString<char>("[a-z]+"));
  // The default parser cuts the same line to 2 to 8. Here the blanks stay, the click remains 4 and
  // the selection runs over all 11 characters, 0 to 10.
  const SClicked want{L"  the cat  ", 4, -1, 11, 0, 10};
  ExpectClicked(Click(nonBreaking, L"  the cat  ", 4, true), want, "non-breaking");
  ExpectClicked(Click(expressions, L"  the cat  ", 4, true), want, "expressions");
  // The non-breaking parser ignores the click and the flags.
  ExpectClicked(Click(nonBreaking, L"日本語", -1), {L"日本語", -1, -1, 3, 0, 2}, "non-breaking, click -1");
  EXPECT_FALSE(nonBreaking.SupportsExpressions());
  EXPECT_FALSE(expressions.SupportsExpressions());
}

TEST(RegExpLexicalParser, MapsBytesAndCharactersBothWays) {
  // Two- three- and four-byte characters before and inside the word.
  const std::wstring line = L"é€𝄞 caf\u00e9\U0001F600x z";
  CRegExpLexicalParser parser(TVO::BaseString<char>("[^ ]+"));
  // The characters before the word take 2 + 3 + 4 + 1 = 10 bytes, so click 6 becomes byte 12 and
  // the match covers bytes 10 to 20. Mapped back, that is characters 4 to 9. An index left in
  // bytes would show at once. The line counts one wchar_t per character, also for those of four
  // bytes.
  ExpectClicked(Click(parser, line, 6), {L"caf\u00e9\U0001F600x", 2, 3, 10, 4, 9}, "multi-byte");
  ExpectClicked(Click(parser, line, 1), {L"é€𝄞", 1, -1, 3, 0, 2}, "word of multi-byte characters");
}

TEST(RegExpLexicalParser, TakesTheFirstExpressionWhoseMatchCoversTheClick) {
  // A list: the first expression matches digits only, the second words.
  TVO::BaseString<char> list("[0-9]+");
  // The zero byte is pushed separately because a C string literal handed to the constructor would
  // end at it.
  list.push_back('\0');
  list += "[a-z]+";
  list.push_back('\0');
  CRegExpLexicalParser parser(list);
  // Click 5 lies in the digits, so the first expression answers. With click 1 its match at 4 to 6
  // does not cover the click, and the second expression has to be tried.
  ExpectClicked(Click(parser, L"abc 123", 5), {L"123", 1, 3, 7, 4, 6}, "first expression");
  ExpectClicked(Click(parser, L"abc 123", 1), {L"abc", 1, -1, 3, 0, 2}, "second expression");
}

TEST(RegExpLexicalParser, NoMatchIsASuccessThatLeavesTheOutputsAlone) {
  std::string longLine(200, 'a');
  struct SCase {
    const char* what;
    TVO::BaseString<char> expressions;
    std::wstring line;
    int32_t click;
  };
  // A nested quantifier that backtracks without end on a long run.
  TVO::BaseString<char> catastrophic("(a|aa)*(a|aa)*(a|aa)*[b-z]");
  TVO::BaseString<char> broken("([a-z");
  broken.push_back('\0');
  broken += "[0-9]+";
  // The second row is 129 characters of two bytes each, 258 in all, just over the limit it names.
  // In the third, the final [b-z] can find nothing in a run of "a", so the row ends well only if
  // the matcher gives up. In the last, an expression that does not compile must lead to the next
  // one and not to an error code.
  const SCase cases[] = {
      {"nothing matches at the click", TVO::BaseString<char>("[0-9]+"), L"abc def", 1},
      {"line over 256 UTF-8 bytes", TVO::BaseString<char>("[a-z]+"), std::wstring(129, L'é'), 0},
      {"catastrophic pattern", catastrophic, std::wstring(60, L'a'), 3},
      {"broken expression skipped, the next does not match", broken, L"abc", 0},
  };
  for (const SCase& c : cases) {
    CRegExpLexicalParser parser(c.expressions);
    TVO::BaseString<wchar_t> word(L"keep");
    int32_t wordClick = 77;
    int32_t left = 1;
    int32_t right = 2;
    int32_t from = 3;
    int32_t to = 4;
    const int code = parser.GetClickedWord(TVO::BaseString<wchar_t>(c.line), c.click, word, wordClick, &left,
                                           &right, &from, &to, false, false);
    EXPECT_EQ(code, kNoLexicalExpressionMatchCode) << c.what;
    EXPECT_EQ(word, L"keep") << c.what;
    EXPECT_EQ(wordClick, 77) << c.what;
    // The four positions start as 1, 2, 3 and 4, so their sum stays 10 when none of them is
    // written.
    EXPECT_EQ(left + right + from + to, 10) << c.what;
  }
}

TEST(RegExpLexicalParser, ReportsBadClicksAndTextWithoutUtf8Form) {
  CRegExpLexicalParser parser(TVO::BaseString<char>("[a-z]+"));
  int result = 0;
  // 3 is the length of the line and so the first index past it; -1 and 100 lie clearly outside on
  // either side.
  for (int32_t click : {-1, 3, 100}) {
    Click(parser, L"abc", click, false, false, &result);
    EXPECT_EQ(result, kInvalidClickPointCode) << click;
  }
  std::wstring surrogate = L"ab";
  // Added by a cast because C++ does not allow a surrogate as a universal character name in a
  // literal. The click is on "a", yet the call fails, since the whole line is converted first.
  surrogate += static_cast<wchar_t>(0xD800);
  Click(parser, surrogate, 0, false, false, &result);
  EXPECT_EQ(result, kFailedToConvertCharacterCode);
}

TEST(RegExpLexicalParser, ListWithoutClosingZeroIsClosedWithinItsLength) {
  // The last expression lacks its zero byte: the parser must neither read
  // past the list nor lose the expression.
  TVO::BaseString<char> list("[0-9]+");
  list.push_back('\0');
  list += "[a-z]+";
  CRegExpLexicalParser parser(list);
  // The line has no digits, so the answer can come from the unclosed second expression alone.
  // Losing it would give the no-match code, which Click rejects.
  ExpectClicked(Click(parser, L"abc", 1), {L"abc", 1, -1, 3, 0, 2}, "unterminated last expression");
}

TEST(LexicalParserFactories, ChooseTheParserByExpressionLanguageAndText) {
  // Takes ownership of the parser, so those created inside the EXPECT lines are freed. The letter
  // stands for the concrete class, and "?" would mean none of the three.
  auto kind = [](ILexicalParser* parser) {
    std::unique_ptr<ILexicalParser> owned(parser);
    if (dynamic_cast<CRegExpLexicalParser*>(parser) != nullptr) return 'R';
    if (dynamic_cast<CNonBreakingLexicalParser*>(parser) != nullptr) return 'N';
    if (dynamic_cast<CDefaultLexicalParser*>(parser) != nullptr) return 'D';
    return '?';
  };
  // Language 8 alone would give the non-breaking parser; the expression must take precedence.
  EXPECT_EQ(kind(CreateLexicalParser(TVO::BaseString<char>("x+"), 1252, 8, true)), 'R');
  for (int language : {8, 9, 10}) {
    EXPECT_EQ(kind(CreateLexicalParser(TVO::BaseString<char>(), kUtf8CodePage, language, true)), 'N') << language;
  }
  // 11 is the first value above the range 8 to 10 and guards its upper edge.
  for (int language : {0, 11, 14, 17}) {
    EXPECT_EQ(kind(CreateLexicalParser(TVO::BaseString<char>(), kUtf8CodePage, language, true)), 'D') << language;
  }
  std::unique_ptr<ILexicalParser> noExpressions(CreateLexicalParser(TVO::BaseString<char>(), 1252, 0, false));
  EXPECT_FALSE(noExpressions->SupportsExpressions());

  // The same text gives both answers: its first unspaced character is at index 4, so click 0 does
  // not see it, while the whole-text scan and click 4 do. Click 99 is past the end and must fall
  // back to the default parser.
  EXPECT_EQ(kind(CreateLexicalParserForText(L"abc 日本", 0, false, true)), 'D');
  EXPECT_EQ(kind(CreateLexicalParserForText(L"abc 日本", 0, true, true)), 'N');
  EXPECT_EQ(kind(CreateLexicalParserForText(L"abc 日本", 4, false, true)), 'N');
  EXPECT_EQ(kind(CreateLexicalParserForText(L"abc", 99, false, true)), 'D');
}

}  // namespace
