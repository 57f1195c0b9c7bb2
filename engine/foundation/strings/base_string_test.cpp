/*
 * Checks the string class over char, wchar_t and 16-bit units, together with the type helpers and
 * free functions that compare, fold or duplicate raw text. Most tests run a table of inputs
 * through one method and compare the result with a literal, so a new edge case is usually one more
 * row. Each test builds its own strings, so they share no state and can run in any order. Many
 * rows pin engine rules that differ from the C library, above all case folding by fixed character
 * ranges and number parsing that rejects trailing text.
 */
#include "engine/foundation/strings/base_string.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

TEST(BaseString, TrimRemovesSetCharactersFromTheEnds) {
  struct Case {
    const char* text;
    // Null selects the default set, which the rows show to hold space, CR and LF.
    const char* set;
    int which;  // 0 Trim, 1 TrimLeft, 2 TrimRight
    const char* expected;
  };
  const Case cases[] = {
      {" \r\n", nullptr, 0, ""},
      {"\tx\t", nullptr, 0, "\tx\t"},  // tab is not in the default set
      {"  ", nullptr, 1, ""},
      {"  a b \n", nullptr, 0, "a b"},
      {"  a  ", nullptr, 1, "a  "},
      {"  a  ", nullptr, 2, "  a"},
      {"xxaxx", "x", 0, "a"},
      {"", nullptr, 0, ""},
  };
  for (const Case& c : cases) {
    NString s(c.text);
    if (c.which == 0) {
      s.Trim(c.set);
    } else if (c.which == 1) {
      s.TrimLeft(c.set);
    } else {
      s.TrimRight(c.set);
    }
    EXPECT_EQ(s, c.expected) << '"' << c.text << '"';
  }
  WString w(L" \x3A9 \r");
  EXPECT_EQ(w.Trim(), L"\x3A9");
}

TEST(BaseString, CompareIFoldsByTheEngineRuleOverARange) {
  struct Case {
    const char* a;
    const char* b;
    size_t start;
    size_t count;
    int expected;
  };
  const Case cases[] = {
      {"ABC", "abc", 0, NString::npos, 0},
      {"abc", "abd", 0, NString::npos, -1},
      {"abc", "ab", 0, NString::npos, 1},
      {"ab", "abc", 0, NString::npos, -1},
      {"abc", "xyz", 5, NString::npos, 0},  // start beyond both: equal
      {"xABCy", "zabcw", 1, 3, 0},
      {"\xC9T\xC9", "\xE9t\xE9", 0, NString::npos, 0},  // Latin-1 capitals fold
      {"abc", "abc\xE9", 0, NString::npos, 1},          // 0xE9 is negative as a char
  };
  for (const Case& c : cases) {
    // Checks for exactly -1, 0 or 1, not just the sign. Start and count apply to both strings:
    // "xABCy" and "zabcw" from 1 for 3 compare "ABC" with "abc".
    EXPECT_EQ(NString(c.a).CompareI(c.b, c.start, c.count), c.expected) << c.a << " / " << c.b;
  }
  // The case-sensitive order puts the shorter string first, the reverse of what CompareI gives for
  // this same pair above.
  EXPECT_LT(NString("abc").Compare(NString("abc\xE9"), false), 0);
  EXPECT_EQ(NString("HeLLo").Compare(NString("hello"), true), 0);
  EXPECT_NE(NString("HeLLo").Compare(NString("hello"), false), 0);
}

TEST(BaseString, WideCompareICoversLatinGreekAndCyrillicRanges) {
  EXPECT_EQ(WString(L"STRASSE").CompareI(L"strasse"), 0);
  EXPECT_EQ(WString(L"\x3A9").CompareI(L"\x3C9"), 0);
  EXPECT_EQ(WString(L"\x42F\x411").CompareI(L"\x44F\x431"), 0);
  EXPECT_NE(WString(L"\x401").CompareI(L"\x451"), 0);  // Cyrillic Io is outside the ranges
  EXPECT_EQ(WString(L"\xD7").CompareI(L"\xF7"), 0);    // the rule has no exceptions
}

TEST(BaseString, FindIFindsANeedleAtTheVeryEnd) {
  const NString html("<html><body>text</body>");
  // The needle has 7 characters and the text 23, so 16 is the last position where a match can
  // start; a search bound one too small would miss it.
  EXPECT_EQ(html.FindI("</BODY>"), 16u);
  EXPECT_EQ(html.FindI("<BODY>", 1), 6u);
  EXPECT_EQ(html.FindI("<BODY>", 7), NString::npos);
  EXPECT_EQ(NString("ab").FindI("abc"), NString::npos);
  EXPECT_EQ(html.FindI("x", 100), NString::npos);
  EXPECT_EQ(NString("caf\xC9!").FindI("\xE9!"), 3u);
}

TEST(BaseString, ReplaceNeverSearchesInsertedText) {
  WString text(L"a\r\n\r\nb");
  EXPECT_EQ(text.Replace(L"\r\n", L" "), L"a  b");
  WString grow(L"aa");
  // Each original "a" is doubled once. Searching the inserted text again would keep finding
  // matches without end.
  EXPECT_EQ(grow.Replace(L"a", L"aa"), L"aaaa");
  WString same(L"abc");
  EXPECT_EQ(same.Replace(L"", L"x"), L"abc");
}

TEST(BaseString, FromLongPrintsRadix8To16AndThrowsForOthers) {
  struct Case {
    int32_t value;
    int radix;
    const char* expected;
  };
  // Radix 16 prints the 32-bit pattern, so -1 becomes eight f digits, while radix 10 keeps the
  // sign.
  const Case cases[] = {{255, 16, "ff"}, {8, 8, "10"}, {-1, 16, "ffffffff"}, {-42, 10, "-42"}, {0, 10, "0"}};
  for (const Case& c : cases) {
    NString s;
    s.FromLong(c.value, c.radix);
    EXPECT_EQ(s, c.expected);
  }
  WString w;
  w.FromLong(-1, 8);
  EXPECT_EQ(w, L"37777777777");
  NString kept("kept");
  try {
    kept.FromLong(5, 2);
    FAIL() << "no exception";
  } catch (const wchar_t* message) {
    EXPECT_STREQ(message, L"Unknown radix defined");
  }
  // The throw must come before the content is touched.
  EXPECT_EQ(kept, "kept");
}

TEST(BaseString, NumberParsingNeedsTheWholeText) {
  struct Case {
    const char* text;
    int radix;
    int32_t expected;
  };
  // Leading blanks are accepted, but any trailing character gives 0. Radix 0 takes the base from
  // the prefix, and values out of range clamp to the 32-bit limits.
  const Case cases[] = {{" 42", 10, 42}, {"42 ", 10, 0}, {"", 10, 0},         {"12a", 10, 0},
                        {"-17", 10, -17}, {"ff", 16, 255}, {"0x1F", 0, 31},    {"99999999999", 10, INT32_MAX},
                        {"-99999999999", 10, INT32_MIN}};
  for (const Case& c : cases) {
    EXPECT_EQ(NString(c.text).ToLong(c.radix), c.expected) << c.text;
  }
  EXPECT_EQ(WString(L" 42").ToLong(10), 42);
  EXPECT_EQ(WString(L"4x").ToLong(10), 0);
  EXPECT_EQ(NString("9000000000").ToInt64(10), 9000000000LL);
  EXPECT_EQ(NString("9000000000!").ToInt64(10), 0);
}

TEST(BaseString, CaseMappingUsesTheEngineRuleInPlace) {
  // The literal is split after \xDF because a hex escape would otherwise take the following "e" as
  // another digit.
  WString word(L"stra\xDF" L"e \xD7 \x3C9 \x44F \xFF \x401");
  EXPECT_EQ(word.MakeUpper(), word.size());
  EXPECT_EQ(word, L"STRA\xDF" L"E \xD7 \x3A9 \x42F \xFF \x401");
  WString times(L"\xD7\x178");
  times.MakeLower();
  EXPECT_EQ(times, L"\xF7\x178");
  EXPECT_EQ(TVO::TypeManipulate<char>::ToLow('\xDE'), '\xFE');
  EXPECT_EQ(TVO::TypeManipulate<char>::ToLow('\xDF'), '\xDF');
}

TEST(BaseString, FormatReplacesTheContent) {
  NString s("old");
  s.Format("%s=%d", "n", 5);
  EXPECT_EQ(s, "n=5");
  s.Format("%s", "");
  EXPECT_TRUE(s.empty());
  const std::string longText(12000, 'x');
  s.Format("%s", longText.c_str());
  EXPECT_EQ(s.size(), 9999u);  // cut at the buffer

  WString w(L"old");
  w.Format(L"%ls %d %hs", L"\x3A9", 7, "a");
  EXPECT_EQ(w, L"\x3A9 7 a");
  const std::wstring longWide(12000, L'x');
  w.Format(L"%ls", longWide.c_str());
  // Unlike the narrow form, which keeps the part that fits, an oversized wide result leaves the
  // string empty.
  EXPECT_TRUE(w.empty());
}

TEST(BaseString, AssignDuplicateAndUtf16Strings) {
  NString s("abc");
  s.assign(nullptr, 0);
  EXPECT_TRUE(s.empty());
  s.assign("xyz", 2);
  EXPECT_EQ(s, "xy");

  NString empty;
  char* copy = empty.Duplicate();
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "");
  // The copy is released with free, so Duplicate has to allocate with malloc, even for an empty
  // string.
  free(copy);
  EXPECT_EQ(TVO::TypeManipulate<char>::Duplicate(nullptr), nullptr);

  const unsigned short units[] = {0x41, 0xD83D, 0xDE00};
  TVO::BaseString<unsigned short> utf16(units, 3);
  TVO::BaseString<unsigned short> again(utf16);
  // Size counts units, not characters: the surrogate pair takes two of the three.
  EXPECT_EQ(again.size(), 3u);
  EXPECT_EQ(again[1], 0xD83D);
}

TEST(BaseString, CountedWideComparisonStopsAtTheShorterCount) {
  // Only the first three characters are compared, so the extra ";" does not matter.
  EXPECT_EQ(my_wcsnicmp(L"&lt;", 4, L"&LT", 3), 0);
  EXPECT_LT(my_wcsnicmp(L"abc", 3, L"ABD", 3), 0);
  EXPECT_GT(my_wcsnicmp(L"\x3C9", 1, L"\x3B1", 1), 0);
  EXPECT_EQ(my_wcsnicmp(L"abc", 0, L"xyz", 3), 0);
}

TEST(BaseString, ByteUpperCasingAndBorrowedStringOrder) {
  EXPECT_EQ(my_toupper('a'), 'A');
  EXPECT_EQ(my_toupper(0xE9), 0xC9);
  EXPECT_EQ(my_toupper(0xFF), 0xFF);
  EXPECT_EQ(my_toupper('{'), '{');

  EXPECT_TRUE(SCommonStringPointer("ab", 2) < SCommonStringPointer("abc", 3));
  EXPECT_FALSE(SCommonStringPointer("abc", 3) < SCommonStringPointer("ab", 2));
  EXPECT_TRUE(SCommonStringPointer("abc", 3) < SCommonStringPointer("abd", 3));
  // Equal strings must not order before each other, as sorted containers require.
  EXPECT_FALSE(SCommonStringPointer("abc", 3) < SCommonStringPointer("abc", 3));
}
