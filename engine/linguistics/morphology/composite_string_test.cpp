/*
 * Checks CCompositeStringAdapter by feeding it lines and asking for positions in both directions.
 * The first test walks a table of lines whose characters are kept, dropped or expanded, the second
 * covers an adapter without a line and one that is reused, and the third a line that outgrows the
 * first buffer. The position queries answer from the map left by the latest SetCompositeString, so
 * that call comes first wherever a mapped position is expected.
 */
#include "engine/linguistics/morphology/composite_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CompositeStringAdapter, MapsClicksIntoTheBaseLineAndWordsBack) {
  struct SCase {
    const char* what;
    std::wstring composite;
    std::wstring base;
    // GetBaseClickIndex of every composite index, then one past the end.
    std::vector<int32_t> baseClicks;
    // GetCompositePosition of base indices 0 .. base length.
    std::vector<int32_t> compositePositions;
  };
  const SCase cases[] = {
      {"empty line", L"", L"", {-1}, {0}},
      {"identity", L"abc", L"abc", {0, 1, 2, -1}, {0, 1, 2, 3}},
      // A combining mark the table drops between two letters.
      {"dropped mark", L"a\u20D0b", L"ab", {0, 1, 1, -1}, {0, 2, 3}},
      // The ligature fi expands into two base characters (the table writes
      // them as capitals).
      {"expansion", L"x\uFB01y", L"xFIy", {0, 1, 3, -1}, {0, 1, 1, 2, 3}},
  };
  for (const SCase& c : cases) {
    CCompositeStringAdapter adapter;
    // The base starts out non-empty, so a call that appended instead of replacing would fail the
    // comparison.
    TVO::BaseString<wchar_t> base(L"old");
    adapter.SetCompositeString(TVO::BaseString<wchar_t>(c.composite), base);
    EXPECT_EQ(base, c.base) << c.what;
    for (size_t i = 0; i < c.baseClicks.size(); ++i) {
      EXPECT_EQ(adapter.GetBaseClickIndex(static_cast<int32_t>(i)), c.baseClicks[i]) << c.what << " click " << i;
    }
    for (size_t i = 0; i < c.compositePositions.size(); ++i) {
      EXPECT_EQ(adapter.GetCompositePosition(static_cast<int32_t>(i)), c.compositePositions[i])
          << c.what << " base " << i;
    }
    EXPECT_EQ(adapter.GetBaseClickIndex(-1), -1) << c.what;
    EXPECT_EQ(adapter.GetCompositePosition(-1), -1) << c.what;
    // Index 1000 lies past all these base lines; the backward search then stops at once on the
    // map's end entry, which is the composite length.
    EXPECT_EQ(adapter.GetCompositePosition(1000), static_cast<int32_t>(c.composite.size())) << c.what;
  }
}

TEST(CompositeStringAdapter, AnswersBeforeAnyLineAndReplacesTheMapEachTime) {
  CCompositeStringAdapter adapter;
  EXPECT_EQ(adapter.GetBaseClickIndex(0), -1);
  EXPECT_EQ(adapter.GetCompositePosition(0), 0);
  // Without a map a base index gives 0, while a click gives -1.
  EXPECT_EQ(adapter.GetCompositePosition(5), 0);

  TVO::BaseString<wchar_t> base;
  adapter.SetCompositeString(TVO::BaseString<wchar_t>(L"\uFB01\uFB01\uFB01"), base);
  EXPECT_EQ(base, L"FIFIFI");
  adapter.SetCompositeString(TVO::BaseString<wchar_t>(L"ab"), base);
  EXPECT_EQ(base, L"ab");
  // Index 2 was valid in the three-ligature line; the answer must follow the length of the new
  // line.
  EXPECT_EQ(adapter.GetBaseClickIndex(2), -1);
  EXPECT_EQ(adapter.GetCompositePosition(5), 2);
}

TEST(CompositeStringAdapter, LongLineOfExpandingCharactersTakesASecondPass) {
  // More than the inline buffer, every character doubling.
  std::wstring composite(1000, L'\uFB01');
  CCompositeStringAdapter adapter;
  TVO::BaseString<wchar_t> base;
  adapter.SetCompositeString(TVO::BaseString<wchar_t>(composite), base);
  ASSERT_EQ(base.size(), 2000u);
  // Two base characters per ligature: number 999 begins at 2 * 999 = 1998, and 1999 is its second
  // half.
  EXPECT_EQ(adapter.GetBaseClickIndex(999), 1998);
  EXPECT_EQ(adapter.GetCompositePosition(1999), 999);
}

}  // namespace
