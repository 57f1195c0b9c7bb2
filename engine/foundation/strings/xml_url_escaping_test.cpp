/*
 * Checks the escaping functions with tables of inputs and exact results, concentrating on
 * malformed input: unknown entities, stray ampersands, cut or invalid escapes and bytes that are
 * not UTF-8. The two URL decoders have separate tables because they disagree on purpose:
 * UnEscapeURL turns "%zz" into "?z", while TvoUnEscapeUrl leaves it as it is. Strings that already
 * hold text show whether a function appends to its output or replaces it.
 */
#include "engine/foundation/strings/xml_url_escaping.h"

#include <gtest/gtest.h>

namespace {

using W = TVO::BaseString<wchar_t>;
using N = TVO::BaseString<char>;

TEST(XmlEscaping, AppendsEntities) {
  N narrow("x");
  AppendXML(narrow, N("a<b & c\"'>\xC3\xA9"));
  EXPECT_EQ(narrow, "xa&lt;b &amp; c&quot;&apos;&gt;\xC3\xA9");

  W wide;
  // U+0001, U+FFFF and the lone surrogate each become a space, while tab and line feed are legal
  // and stay.
  AppendXML(wide, W(L"\x01\uFFFF\t\n\U0001F600<\xD800"));
  EXPECT_EQ(wide, L"  \t\n\U0001F600&lt; ");
  W text(L"a&b");
  EscapeXML(text);
  EXPECT_EQ(text, L"a&amp;b");
}

TEST(XmlEscaping, Unescapes) {
  const struct {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {{L"&LT;x&gt;", L"<x>"}, {L"&nbsp;", L"&nbsp;"}, {L"ab&l", L"ab&l"}, {L"&Quot;&apos;&amp;amp;", L"\"'&amp;"}};
  for (const auto& c : cases) {
    // The old text must vanish, since this form clears its output where AppendXML adds to it.
    W out(L"old");
    UnEscapeXML(W(c.in), out);
    EXPECT_EQ(out, c.out);
    W inPlace(c.in);
    UnEscapeXML(inPlace);
    EXPECT_EQ(inPlace, c.out);
  }
}

TEST(XmlEscaping, RepairsStrayAmpersands) {
  // "&#233;" stays because a ';' comes before any '&' or space; in "AT&T rates" the space comes
  // first, so that ampersand is escaped.
  const struct {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {{L"a & b", L"a &amp; b"},      {L"a&&lt;", L"a&amp;&lt;"}, {L"a&", L"a&amp;"},
               {L"AT&T rates", L"AT&amp;T rates"}, {L"&#233;&lt;", L"&#233;&lt;"}};
  for (const auto& c : cases) {
    W text(c.in);
    CorrectEscapeSequences(text);
    EXPECT_EQ(text, c.out);
  }
}

TEST(UrlEscaping, EscapesBytesAndUtf8) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"a b/c", "a%20b%2fc"}, {"\n", "%0d%0a"}, {"\t", "*"}, {"\xE9", "%e9"}, {"a:b?c~", "a:b?c~"},
               {"100%+-.", "100%25%2b%2d%2e"}};
  for (const auto& c : cases) {
    // The leading '>' must survive, as the function appends.
    N out(">");
    EscapeURL(out, N(c.in));
    EXPECT_EQ(out, N(">") + c.out);
  }
  W wide(L">");
  EscapeURL(wide, W(L"\u00E9"));
  EXPECT_EQ(wide, L">%c3%a9");
}

TEST(UrlEscaping, UnescapesQueryText) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"a+b%41%4a", "a bAJ"}, {"%zz", "?z"}, {"%4", "?"}, {"100%", "100?"}, {"%4g", "?"},
               {"%c3%a9", "\xC3\xA9"},
               // A bad escape leaves the '%' of the next one alone.
               {"%4%41", "?A"}, {"%%41", "?A"}, {"%z%", "??"}};
  for (const auto& c : cases) {
    N text(c.in);
    UnEscapeURL(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
  N nul("a%00%41");
  UnEscapeURL(nul);
  // The explicit length keeps the characters after the NUL in the expected value; a plain literal
  // would end at "a".
  EXPECT_EQ(nul, N("a\0A", 3));
}

TEST(UrlEscaping, WideUnescapingDecodesAsTheNarrowFormDoes) {
  // The fields are strings and not pointers because one expected value contains a NUL. "%ED%A0%80"
  // gives three U+FFFD: the lead is rejected alone, then each continuation byte by itself.
  const struct {
    W in;
    W out;
  } cases[] = {
      {L"%C3%A9+x", L"\u00E9 x"},
      {L"a+b", L"a b"},  // the same length in UTF-8
      {L"\u00E9%41", L"\u00E9" L"A"},
      {L"caf%E9", L"caf\uFFFD"},
      {L"%FF", L"\uFFFD"},
      {L"%E2%82x", L"\uFFFDx"},          // a cut sequence is one U+FFFD
      {L"%ED%A0%80", L"\uFFFD\uFFFD\uFFFD"},  // no UTF-8 for surrogates
      {L"a%00%41", W(L"a\0A", 3)},
      {L"%zz", L"?z"},
  };
  for (const auto& c : cases) {
    W text(c.in);
    UnEscapeURL(text);
    EXPECT_EQ(text, c.out);
  }
}

TEST(UrlEscaping, EngineEscapesKeepBadEscapesAndJoinUtf8) {
  // The count is of escapes, not characters: "%E2%82%AC%41" has four but yields two characters. A
  // byte that is not UTF-8 keeps its value here, so "%FF" is U+00FF and not U+FFFD.
  const struct {
    const wchar_t* in;
    const wchar_t* out;
    int count;
  } cases[] = {
      {L"a%41b", L"aAb", 1},
      {L"%zz", L"%zz", 0},
      {L"%4", L"%4", 0},
      {L"%C3%A9", L"\u00E9", 2},
      {L"%E2%82%AC%41", L"\u20AC" L"A", 4},
      {L"%FF%41", L"\u00FF" L"A", 2},
      {L"x%C3", L"x\u00C3", 1},
  };
  for (const auto& c : cases) {
    W text(c.in);
    EXPECT_EQ(TvoUnEscapeUrl(text), c.count) << c.in;
    EXPECT_EQ(text, c.out) << c.in;
  }
  N narrow("%C3%A9-%zz");
  EXPECT_EQ(TvoUnEscapeUrl(narrow), 2);
  EXPECT_EQ(narrow, "\xC3\xA9-%zz");

  W text(L"a-b&c");
  EXPECT_EQ(TvoUrlEscaping(text), 2);
  EXPECT_EQ(text, L"a%2Db%26c");
  // A lone '%' shows that the inserted escape is not escaped again, which would give "%2525" or
  // never finish.
  W percent(L"%");
  EXPECT_EQ(TvoUrlEscaping(percent), 1);
  EXPECT_EQ(percent, L"%25");
}

}  // namespace
