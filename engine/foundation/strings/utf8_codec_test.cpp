/*
 * Pins the codec's contract from both sides: code points are encoded and decoded back against
 * fixed byte strings, malformed sequences are checked for the bytes they consume, and whole texts
 * go through the buffer-based functions and the string-based one. The expected bytes are written
 * out by hand, so an error shared by encoder and decoder still shows. The wide literals hold
 * characters above U+FFFF in one element, which relies on a 32-bit wchar_t.
 */
#include "engine/foundation/strings/utf8_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(Utf8Codec, EncodesEveryCodePointUpToTheLastPlane) {
  struct Case {
    uint32_t codePoint;
    const char* bytes;
  };
  const Case cases[] = {
      {0x41, "A"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x4E2D, "\xE4\xB8\xAD"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, ""},  // surrogates and values beyond U+10FFFF have no form
      {0xDFFF, ""},
      {0x110000, ""},
  };
  for (const Case& c : cases) {
    unsigned char out[4] = {};
    const int n = int2utf8(c.codePoint, out);
    // The string is built from the returned length because the encoder adds no NUL. A length of 0
    // gives an empty string, which matches the empty entries for code points without a form.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n)), c.bytes) << c.codePoint;

    int count = 0;
    if (n > 0) {
      EXPECT_EQ(utf8toInt(reinterpret_cast<const unsigned char*>(c.bytes), &count),
                static_cast<int32_t>(c.codePoint));
      EXPECT_EQ(count, n);
    }
  }
}

TEST(Utf8Codec, RejectsOverlongSurrogateAndBrokenSequences) {
  struct Case {
    const char* bytes;
    int count;
  };
  const Case cases[] = {
      {"\xC0\xAF", 1},              // overlong '/'
      {"\xC1\xBF", 1},              // overlong
      {"\xE0\x80\xAF", 1},          // overlong three-byte form
      {"\xF0\x80\x80\xAF", 1},      // overlong four-byte form
      {"\xED\xA0\x80", 1},          // surrogate U+D800
      {"\xF4\x90\x80\x80", 1},      // above U+10FFFF
      {"\xF8\x88\x80\x80\x80", 1},  // five-byte lead
      {"\xC3" "A", 1},              // continuation expected
      {"\xE4\xB8", 2},              // cut short by the end of the text
      {"\x80\x80\x80\x80\x80", 4},  // stray continuation bytes, 4 at most
  };
  for (const Case& c : cases) {
    int count = 0;
    EXPECT_EQ(utf8toInt(reinterpret_cast<const unsigned char*>(c.bytes), &count), -1) << c.bytes;
    // The consumed count matters as much as the -1, since a caller resumes decoding there: \xC3
    // before 'A' consumes 1, so the 'A' is still read.
    EXPECT_EQ(count, c.count) << c.bytes;
  }
}

TEST(Utf8Codec, WideTextRoundTripsAndStopsAtTheFirstInvalidSequence) {
  const wchar_t* text = L"a\xE9\x4E2D\x1F600z";
  EXPECT_EQ(Wide2UTF8Len(text), 1 + 2 + 3 + 4 + 1);
  EXPECT_EQ(Wide2UTF8Len(nullptr), 0);
  char bytes[32];
  ASSERT_EQ(Wide2UTF8(text, bytes, sizeof bytes), bytes);
  EXPECT_STREQ(bytes, "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z");

  wchar_t wide[16];
  ASSERT_EQ(UTF8toWide(bytes, wide, 16), wide);
  EXPECT_STREQ(wide, text);

  UTF8toWide("ab\xFF" "cd", wide, 16);
  EXPECT_STREQ(wide, L"ab");
  UTF8toWide("abcdef", wide, 3);
  // Three characters fill the three places and leave no room for a NUL, so the comparison takes an
  // explicit length.
  EXPECT_EQ(std::wstring(wide, 3), L"abc");
  EXPECT_EQ(UTF8toWide(nullptr, wide, 3), nullptr);
  EXPECT_EQ(UTF8toWide("a", wide, 0), nullptr);
}

TEST(Utf8Codec, EncodingNeverSplitsACharacterAndAlwaysTerminates) {
  char out[6];
  // The filler makes a missing terminator visible, because an untouched array would hold unknown
  // bytes.
  memset(out, 'z', sizeof out);
  Wide2UTF8(L"ab\x4E2D", out, 5);  // 'a' 'b' and 3 bytes need 6
  EXPECT_STREQ(out, "ab");
  Wide2UTF8(L"ab\x4E2D", out, 6);
  EXPECT_STREQ(out, "ab\xE4\xB8\xAD");
  // The literal is split because 'b' is a hexadecimal digit and would otherwise be read as part of
  // the escape.
  Wide2UTF8(L"a\xD800" L"b", out, 6);  // a lone surrogate is left out
  EXPECT_STREQ(out, "ab");
  EXPECT_EQ(Wide2UTF8(L"a", out, 0), nullptr);
  EXPECT_EQ(Wide2UTF8(L"a", nullptr, 4), nullptr);
}

TEST(Utf8ToWideText, DecodesWholeTextsAndRefusesWhatIsNotUtf8) {
  std::wstring wide;
  EXPECT_TRUE(Utf8ToWideText("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", wide));
  EXPECT_EQ(wide, (std::wstring{L'a', 0xE9, 0x4E2D, static_cast<wchar_t>(0x1F600)}));
  EXPECT_TRUE(Utf8ToWideText("", wide));
  EXPECT_TRUE(wide.empty());
  for (const std::string_view bad : {std::string_view("\xC3"), std::string_view("a\xE4\xB8"),
                                     std::string_view("\xC0\xAF"), std::string_view("\xED\xA0\x80"),
                                     std::string_view("\xF4\x90\x80\x80"), std::string_view("a\0b", 3)}) {
    // The old content proves that a failure empties the result, even when valid characters came
    // before the bad sequence.
    wide = L"old";
    EXPECT_FALSE(Utf8ToWideText(bad, wide));
    EXPECT_TRUE(wide.empty());
  }
}
