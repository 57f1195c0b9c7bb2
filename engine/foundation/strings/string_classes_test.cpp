/*
 * Pins down what the string classes and conversion helpers store, which code page they record and
 * how they report loss. Expected values are spelled as escaped bytes or code points, so they do
 * not depend on the encoding of the source. Results that own memory are either held by a
 * BSTRKeeper or released with free inside the test.
 */
#include "engine/foundation/strings/string_classes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(BString, EncodesWideTextInItsCodePage) {
  // U+4E2D has no form in 1252, so the text becomes empty, yet the code page is still recorded.
  const BString lost(L"\x4E2D", 1252);
  EXPECT_TRUE(lost.empty());
  EXPECT_EQ(lost.GetCodePage(), 1252u);
  const BString utf8(L"\x4E2D", 65001);
  EXPECT_EQ(utf8, "\xE4\xB8\xAD");
  EXPECT_EQ(utf8.GetCodePage(), 65001u);
  // Characters above U+FFFF are encoded, not the end of the text.
  EXPECT_EQ(BString(L"a\x1F600" L"b", 65001), "a\xF0\x9F\x98\x80" "b");
  EXPECT_EQ(BString(TVO::BaseString<wchar_t>(L"\xE9")), "\xE9");
  EXPECT_EQ(BString(TVO::BaseString<wchar_t>(L"\xE9")).GetCodePage(), 1252u);
  EXPECT_EQ(BString(L"\x439", 1251), "\xE9");

  BString fromNull(static_cast<const wchar_t*>(nullptr), 1252);
  EXPECT_TRUE(fromNull.empty());
}

TEST(BString, TextAssignmentsKeepTheCodePage) {
  BString s("abc", 1251);
  EXPECT_STREQ(static_cast<const char*>(s), "abc");
  s = "xyz";
  EXPECT_EQ(s.GetCodePage(), 1251u);
  s = TVO::BaseString<char>("q");
  EXPECT_EQ(s, "q");
  EXPECT_EQ(s.GetCodePage(), 1251u);
  // Copying a BString carries its code page along; building one from a bare BaseString cannot, and
  // falls back to the default 0.
  BString copy(s);
  EXPECT_EQ(copy.GetCodePage(), 1251u);
  EXPECT_EQ(BString(TVO::BaseString<char>("t")).GetCodePage(), 0u);
}

TEST(BString, BstrDecodesFromItsOwnOrAGivenCodePage) {
  BSTRKeeper plain(BString("abc", 0).Bstr(kAllOnesCodePage));
  EXPECT_EQ(SysStringLen(plain.Get()), 3u);
  const BString cyrillic("\xE9", 1251);
  BSTRKeeper own(cyrillic.Bstr());
  EXPECT_STREQ(own.Get(), L"\x439");
  // The argument overrides the recorded 1251: byte E9 is U+0439 there but U+00E9 in 1252.
  BSTRKeeper latin(cyrillic.Bstr(1252));
  EXPECT_STREQ(latin.Get(), L"\xE9");
}

TEST(BWString, DecodesBytesFromACodePage) {
  struct Case {
    const char* bytes;
    uint32_t codePage;
    const wchar_t* expected;
    uint32_t recorded;
  };
  // The recorded code page differs from the requested one only in the 65001 rows, which record
  // 1252.
  const Case cases[] = {
      {"a\xC3\xA9" "b", 65001, L"a\xE9" L"b", 1252},
      {"a\xFF" "b", 65001, L"a", 1252},                // stops at the first invalid sequence
      {"a\xC0\xAF" "b", 65001, L"a", 1252},            // overlong forms are invalid
      {"a\xED\xA0\x80" "b", 65001, L"a", 1252},        // so are surrogates
      {"\xF0\x9F\x98\x80", 65001, L"\x1F600", 1252},
      {"\xE9", 1252, L"\xE9", 1252},
      {"\xE9", 1251, L"\x439", 1251},
      {"a\xFF" "b", 0, L"ab", 0},                      // the default code page drops bad bytes
      {"\xE9\xC4", 1255, L"\x5D9\x5B4", 1255},
  };
  for (const Case& c : cases) {
    const BWString text(c.bytes, c.codePage);
    EXPECT_EQ(text, c.expected) << c.bytes;
    EXPECT_EQ(text.GetCodePage(), c.recorded) << c.bytes;
  }
  BWString utf8;
  utf8.FromUTF8("\xCE\xA9");
  EXPECT_EQ(utf8, L"\x3A9");
  utf8.FromAscii(nullptr, 1252);
  EXPECT_TRUE(utf8.empty());
  BWString wide(L"w");
  EXPECT_EQ(wide.GetCodePage(), 1252u);
  BSTRKeeper bstr(wide.Bstr());
  EXPECT_EQ(SysStringLen(bstr.Get()), 1u);
}

TEST(UtfString, HoldsUtf8AndRecordsTheSourceCodePage) {
  // Byte F9 is U+05E9 in code page 1255, and that character is D7 A9 in UTF-8.
  BWString hebrew("\xF9", 1255);
  const UtfString fromHebrew(hebrew);
  EXPECT_EQ(fromHebrew, "\xD7\xA9");
  EXPECT_EQ(fromHebrew.GetCodePage(), 1255u);
  EXPECT_EQ(UtfString(L"x", 65001).GetCodePage(), 0u);
  EXPECT_EQ(UtfString(L"x", kAllOnesCodePage).GetCodePage(), 1252u);
  EXPECT_EQ(UtfString(TVO::BaseString<wchar_t>(L"\x1F600")), "\xF0\x9F\x98\x80");

  UtfString assigned;
  assigned = "abc";
  EXPECT_EQ(assigned, "abc");
  assigned.FromStr("\xE9", 1252);
  EXPECT_EQ(assigned, "\xC3\xA9");
  EXPECT_EQ(assigned.GetCodePage(), 1252u);
  assigned.FromWStr(nullptr, 1251);  // a null text changes nothing
  EXPECT_EQ(assigned, "\xC3\xA9");
  assigned.assign("\xE2\x82\xAC", 3);
  EXPECT_EQ(assigned, "\xE2\x82\xAC");
}

TEST(HeapConversions, ReportLossThroughTheOkFlag) {
  bool ok = false;
  wchar_t* wide = AllocateWideString("a\xE9", 1252, ok);
  EXPECT_TRUE(ok);
  EXPECT_STREQ(wide, L"a\xE9");
  free(wide);
  // 81 is a lead byte in code page 932 with nothing after it, so it is dropped and reported.
  wide = AllocateWideString("a\x81", 932, ok);
  EXPECT_FALSE(ok);
  EXPECT_STREQ(wide, L"a");
  free(wide);
  wide = AllocateWideString("", 1252, ok);
  EXPECT_TRUE(ok);
  EXPECT_STREQ(wide, L"");
  free(wide);
  // Reset first, so the check below proves that a null text sets the flag to true.
  ok = false;
  EXPECT_EQ(AllocateWideString(nullptr, 1252, ok), nullptr);
  EXPECT_TRUE(ok);

  // A default character replaces what 1252 lacks, where the BString constructor would leave it
  // out.
  char* bytes = AllocateMultibyteString(L"a\x4E2D", 1252, ok);
  EXPECT_FALSE(ok);
  EXPECT_STREQ(bytes, "a?");
  free(bytes);
  bytes = AllocateMultibyteString(L"\x1F600\x4E2D", 65001, ok);
  EXPECT_TRUE(ok);
  EXPECT_STREQ(bytes, "\xF0\x9F\x98\x80\xE4\xB8\xAD");
  free(bytes);
  EXPECT_EQ(AllocateMultibyteString(L"x", 437, ok), nullptr);
  EXPECT_FALSE(ok);
}

TEST(ConversionHelpers, ResultIsAlwaysTerminated) {
  char bytes[4];
  EXPECT_STREQ(TVO_W2AHELPER(bytes, L"ab\x4E2D", sizeof bytes, 1252), "ab");
  // Seven bytes are needed and four are there: the result is empty, and the "ab" of the call
  // before is gone too.
  EXPECT_STREQ(TVO_W2AHELPER(bytes, L"abcdef", sizeof bytes, 1252), "");
  wchar_t wide[4];
  EXPECT_STREQ(TVO_A2WHELPER(wide, "a\x81", 4, 932), L"a");
  // The text would fit, so the empty result comes from the code page and not from the room.
  EXPECT_STREQ(TVO_A2WHELPER(wide, "abc", 4, 437), L"");
}

TEST(StringClasses, LongTextsUseHeapScratchSpace) {
  const std::wstring longText(40000, L'\x4E2D');  // 160 KB of scratch
  // UTF-8 is written straight into the string without scratch space: 40000 characters of 3 bytes
  // each.
  const BString utf8(longText.c_str(), 65001);
  EXPECT_EQ(utf8.size(), 120000u);
  // This call needs the heap: 40000 * 4 + 4 = 160004 bytes of scratch exceed the 65536 on the
  // stack. Decoding the 80000 bytes below takes 80001 wide characters, again too many for the
  // stack.
  const BString gb(longText.c_str(), 936);
  EXPECT_EQ(gb.size(), 80000u);
  const BWString back(gb.c_str(), 936);
  EXPECT_EQ(back, longText);
}
