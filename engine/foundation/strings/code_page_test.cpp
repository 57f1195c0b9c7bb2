#include "engine/foundation/strings/code_page.h"

#include "engine/foundation/threads/thread_global_data.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

TEST(ConvertTextFormat, BytesToWideAcrossCodePages) {
  struct Case {
    uint32_t codePage;
    std::string bytes;
    std::wstring expected;
    int result;
  };
  const Case cases[] = {
      {65001, "a\xFF" "b", L"ab", 0},  // UTF-8 is always lenient
      {1252, "a\xFF" "b", L"a\xFF" L"b", 0},
      {1252, "\x80", L"\x20AC", 0},
      {1251, "\xE9", L"\x439", 0},
      {1253, "\xD9", L"\x3A9", 0},
      {932, "\x82\xA0", L"\x3042", 0},
      {932, "a\x81", L"a", 1113},  // incomplete double-byte character dropped
      {936, "\xD6\xD0", L"\x4E2D", 0},
      {950, "\xA4\xA4", L"\x4E2D", 0},
      {949, "\xB0\xA1", L"\xAC00", 0},
      {0, "h\xC3\xA9", L"h\xE9", 0},  // the default code page is UTF-8
      {0, "a\xFF", L"a", 1113},       // strictly, then leniently
      {42, "abc", L"", 1113},
      {437, "abc", L"", 1113},
  };
  for (const Case& c : cases) {
    WString out(L"stale");
    EXPECT_EQ(ConvertTextFormat(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), c.codePage, out), c.result)
        << c.codePage << " " << c.bytes;
    EXPECT_EQ(out, c.expected) << c.codePage << " " << c.bytes;
  }
  WString out(L"stale");
  EXPECT_EQ(ConvertTextFormat("abc", 0, 1252, out), 0);
  EXPECT_TRUE(out.empty());
}

// The table path of a glossary's terms agrees with the converter wherever it
// answers, and leaves to it every byte it cannot take alone: invalid bytes
// (dropped or refused by the converter) and combining marks (joined with the
// letter before, as in Hebrew points and Vietnamese tones).
TEST(WidenSingleByte, AnswersAsTheConverterOrLeavesTheTextToIt) {
  for (const uint32_t codePage : {1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u, 1257u, 1258u, 874u}) {
    int answered = 0;
    for (int byte = 0; byte < 256; ++byte) {
      // The byte alone and between letters.
      const std::string alone(1, static_cast<char>(byte));
      for (const std::string& text : {alone, "a" + alone + "b"}) {
        WString fast;
        WString converted;
        const int result = ConvertTextFormat(text.data(), static_cast<uint32_t>(text.size()), codePage, converted);
        if (WidenSingleByte(text.data(), text.size(), codePage, fast)) {
          EXPECT_EQ(result, 0) << codePage << " " << byte;
          EXPECT_EQ(fast, converted) << codePage << " " << byte;
          ++answered;
        }
      }
    }
    EXPECT_GT(answered, 2 * 200) << codePage;  // nearly every byte has its character
  }
  WString out;
  const std::string hebrew = "\xF9\xEC\xE5\xED";  // shalom, no points
  ASSERT_TRUE(WidenSingleByte(hebrew.data(), hebrew.size(), 1255, out));
  EXPECT_EQ(out, WString(L"\x5E9\x5DC\x5D5\x5DD"));
  EXPECT_FALSE(WidenSingleByte("\xE0\xC8", 2, 1255, out));  // a point: the converter's work
  EXPECT_FALSE(WidenSingleByte("\x82\xA0", 2, 932, out));   // not a single-byte code page
  EXPECT_FALSE(WidenSingleByte("abc", 3, 65001, out));
  EXPECT_TRUE(WidenSingleByte("", 0, 1252, out));
  EXPECT_TRUE(out.empty());
}

TEST(ConvertTextFormat, LenientPassThatDropsEverythingReportsNoEarlierError) {
  WString out;
  ASSERT_EQ(ConvertTextFormat("abc", 3, 42, out), 1113);
  EXPECT_EQ(ConvertTextFormat("\xFF\xFE", 2, 65001, out), 0);
  EXPECT_TRUE(out.empty());
}

TEST(ConvertTextFormat, DefaultCodePageIgnoresTheProcessLocale) {
  const std::string previous = setlocale(LC_ALL, nullptr);
  setlocale(LC_ALL, "C");
  std::thread([] {  // a fresh thread opens its converters under this locale
    WString out;
    EXPECT_EQ(ConvertTextFormat("\xE4\xB8\xAD", 3, 0, out), 0);
    EXPECT_EQ(out, L"\x4E2D");
  }).join();
  setlocale(LC_ALL, previous.c_str());
}

TEST(ConvertTextFormat, WideToBytesSubstitutesAndReportsGeneralFailure) {
  struct Case {
    uint32_t codePage;
    std::wstring text;
    std::string expected;
    int result;
  };
  const Case cases[] = {
      {1252, L"a\x4E2D", "a?", kGeneralFailure},
      {65001, L"a\x4E2D", "a\xE4\xB8\xAD", 0},
      {65001, L"\x1F600\x1F600\x1F600", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 0},
      {932, L"\x3042" L"b", "\x82\xA0" "b", 0},
      {1251, L"\x439", "\xE9", 0},
      {1255, L"\xFB1D", "\xE9\xC4", 0},
  };
  for (const Case& c : cases) {
    NString out("stale");
    EXPECT_EQ(ConvertTextFormat(c.text.data(), static_cast<uint32_t>(c.text.size()), c.codePage, out), c.result)
        << c.codePage;
    EXPECT_EQ(out, c.expected) << c.codePage;
  }
  NString kept("kept");
  EXPECT_EQ(ConvertTextFormat(L"abc", 3, 42, kept), 1113);
  EXPECT_EQ(kept, "kept");
  EXPECT_TRUE(AllocatePString(WString(L"abc"), 1252, kept));
  EXPECT_FALSE(AllocatePString(WString(L"\x4E2D"), 1252, kept));
  WString wide;
  EXPECT_TRUE(AllocatePWString(NString("\xE9"), 1252, wide));
  EXPECT_EQ(wide, L"\xE9");
}

TEST(WideCharToMultiByte, CountsTheNulOfATerminatedTextAndMeasures) {
  char out[8] = {};
  EXPECT_EQ(WideCharToMultiByte(1252, 0, L"ab", -1, out, sizeof out, nullptr, nullptr), 3);
  EXPECT_STREQ(out, "ab");
  EXPECT_EQ(WideCharToMultiByte(65001, 0, L"a\x4E2D", -1, nullptr, 0, nullptr, nullptr), 5);
  wchar_t wide[8];
  wmemset(wide, L'x', 8);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "ab", -1, wide, 8), 2);
  EXPECT_EQ(wide[2], L'\0');
  EXPECT_EQ(MultiByteToWideChar(65001, 0, "a\xE4\xB8\xAD", 4, nullptr, 0), 2);
}

TEST(WideCharToMultiByte, FailuresSetTheWindowsErrorNumbers) {
  char small[2];
  EXPECT_EQ(WideCharToMultiByte(1252, 0, L"abc", 3, small, sizeof small, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), 122u);
  wchar_t tiny[1];
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, tiny, 1), 0);
  EXPECT_EQ(GetLastError(), 122u);

  char out[8];
  EXPECT_EQ(WideCharToMultiByte(1252, kErrInvalidChars, L"a\x4E2D", 2, out, sizeof out, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), 1113u);
  out[0] = 'x';
  EXPECT_EQ(WideCharToMultiByte(437, 0, L"a", 1, out, sizeof out, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), 1113u);
  EXPECT_EQ(out[0], '\0');
  wchar_t wide[4];
  EXPECT_EQ(MultiByteToWideChar(932, kErrInvalidChars, "a\x81", 2, wide, 4), 0);
  EXPECT_EQ(GetLastError(), 1113u);
  EXPECT_EQ(WideCharToMultiByte(1252, 0, nullptr, 1, out, sizeof out, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), 87u);
}

TEST(WideCharToMultiByte, DefaultCharacterOnlyWhenAskedToFlagIt) {
  char out[8] = {};
  int used = -1;
  EXPECT_EQ(WideCharToMultiByte(1252, 0, L"a\x4E2D" L"b", 3, out, sizeof out, "#", &used), 3);
  EXPECT_EQ(std::string(out, 3), "a#b");
  EXPECT_EQ(used, 1);
  EXPECT_EQ(WideCharToMultiByte(1252, 0, L"a\x4E2D" L"b", 3, out, sizeof out, "#", nullptr), 2);
  EXPECT_EQ(std::string(out, 2), "ab");
}

TEST(WideCharToMultiByte, FarsiYehConvertsIntoTheArabicCodePage) {
  char yeh[4] = {};
  char farsi[4] = {};
  ASSERT_EQ(WideCharToMultiByte(1256, 0, L"\x64A", 1, yeh, sizeof yeh, nullptr, nullptr), 1);
  ASSERT_EQ(WideCharToMultiByte(1256, 0, L"\x6CC", 1, farsi, sizeof farsi, nullptr, nullptr), 1);
  EXPECT_EQ(farsi[0], yeh[0]);
}

TEST(MultiByteToWideChar, HebrewComesBackAsBaseLettersAndPoints) {
  // glibc joins a letter and its points into presentation forms (yod and
  // hiriq become U+FB1D) and holds the last letter back until flushed.
  struct Case {
    std::string bytes;
    std::wstring expected;
  };
  const Case cases[] = {
      {"\xE9\xC4", L"\x5D9\x5B4"},
      {"\xF9\xCC\xD1x", L"\x5E9\x5BC\x5C1x"},
      {"\xF9", L"\x5E9"},  // a lone final letter is not lost
      {"\xE5\xC9\xF9", L"\x5D5\x5B9\x5E9"},
      {"\xF9\xE9\xC4", L"\x5E9\x5D9\x5B4"},
      // Bet, kaf and pe with rafe come back as letter and rafe.
      {"\xE1\xCF\xEB\xCF\xF4\xCF", L"\x5D1\x5BF\x5DB\x5BF\x5E4\x5BF"},
  };
  for (const Case& c : cases) {
    wchar_t out[8];
    const int n = MultiByteToWideChar(1255, 0, c.bytes.data(), static_cast<int>(c.bytes.size()), out, 8);
    EXPECT_EQ(std::wstring(out, static_cast<size_t>(n > 0 ? n : 0)), c.expected);
    // The same through a NUL-terminated text, and when only measuring.
    EXPECT_EQ(MultiByteToWideChar(1255, 0, c.bytes.c_str(), -1, out, 8), static_cast<int>(c.expected.size()));
    EXPECT_EQ(std::wstring(out), c.expected);
    EXPECT_EQ(MultiByteToWideChar(1255, 0, c.bytes.data(), static_cast<int>(c.bytes.size()), nullptr, 0),
              static_cast<int>(c.expected.size()));
  }
  wchar_t tooSmall[2];
  EXPECT_EQ(MultiByteToWideChar(1255, 0, "\xF9\xCC\xD1", 3, tooSmall, 2), 0);
  EXPECT_EQ(GetLastError(), 122u);
}

TEST(MultiByteToWideChar, VietnameseLastLetterIsFlushed) {
  wchar_t out[4];
  EXPECT_EQ(MultiByteToWideChar(1258, 0, "a\xEC", 2, out, 4), 1);
  EXPECT_EQ(out[0], L'\xE1');
  EXPECT_EQ(MultiByteToWideChar(1258, 0, "xa", 2, out, 4), 2);
  EXPECT_EQ(std::wstring(out, 2), L"xa");
}

TEST(CodePageTables, CharsetsAndCodePages) {
  struct Case {
    uint32_t charset;
    uint32_t codePage;
  };
  for (Case c : {Case{0, 1252}, Case{253, 65001}, Case{177, 1255}, Case{222, 874}, Case{2, 42}, Case{130, 1361}}) {
    EXPECT_EQ(CStoCP(c.charset), c.codePage);
    EXPECT_EQ(CPtoCS(c.codePage), c.charset);
  }
  EXPECT_EQ(CStoCP(255), 0u);
  EXPECT_EQ(CStoCP(0x100 | 177), 1255u);  // only the low byte counts
  EXPECT_EQ(CPtoCS(437), 0u);
}

TEST(Bstr, LengthWordCharactersAndTerminator) {
  BSTR text = SysAllocStringLen(L"abcdefg", 5);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(SysStringLen(text), 5u);
  EXPECT_STREQ(text, L"abcde");
  SysFreeString(text);
  SysFreeString(nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);

  bool ok = false;
  BSTRKeeper keeper(AllocateBSTR("\xE4\xB8\xAD!", 4, 65001, ok));
  EXPECT_TRUE(ok);
  EXPECT_EQ(SysStringLen(keeper.Get()), 2u);
  EXPECT_STREQ(keeper.Get(), L"\x4E2D!");
  BSTRKeeper copy(AllocateBSTR(WString(L"xy")));
  EXPECT_EQ(SysStringLen(copy.Get()), 2u);
}

TEST(TextHelpers, ReverseAndDuplicate) {
  char empty[] = "";
  EXPECT_STREQ(_strrev(empty), "");
  char abc[] = "abc";
  EXPECT_STREQ(_strrev(abc), "cba");
  char* copy = _strdup("text");
  EXPECT_STREQ(copy, "text");
  free(copy);
  wchar_t* wide = _wcsdup(L"\x3A9");
  EXPECT_STREQ(wide, L"\x3A9");
  free(wide);
}

TEST(LastError, IsKeptPerThreadAndConvertersPerThread) {
  WString out;
  ConvertTextFormat("abc", 3, 42, out);
  ASSERT_EQ(GetLastError(), 1113u);
  std::thread([] {
    EXPECT_EQ(GetLastError(), 0u);
    WString text;
    // A double-byte page (single-byte pages decode through shared tables).
    EXPECT_EQ(ConvertTextFormat("\x82\xA0", 2, 932, text), 0);
    EXPECT_NE(CThreadGlobalData::Get()->GetIconvHandles(), nullptr);
    EXPECT_NE(CThreadGlobalData::Get()->GetIconvHandles(), nullptr);
  }).join();
  EXPECT_EQ(GetLastError(), 1113u);
  SetLastError(0);
  EXPECT_EQ(GetLastError(), 0u);
}

TEST(MultiByteToWideChar, InvalidPairTheConverterStepsOverDropsNothingElse) {
  // glibc's UHC decoder reports A2 E8 as invalid after it has read past it.
  struct Case {
    std::string bytes;
    std::wstring expected;
  };
  const Case cases[] = {
      {"\xA2\xE8\nx", L"\nx"},
      {"a\xA2\xE8\nb", L"a\nb"},
      {"ab\xA2\xE8", L"ab"},
      {"\xA2\xE8", L""},
      {"\xA2\xE8\xA2\xE8z", L"z"},
      {"a\xFF\xA2\xE8", L"a"},
  };
  for (const Case& c : cases) {
    WString out(L"stale");
    EXPECT_EQ(ConvertTextFormat(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), 949, out), 1113);
    EXPECT_EQ(out, c.expected) << c.bytes.size();
  }
  // A long text ending with the pair: the end is never stepped past.
  const std::string big = std::string(2 * 1024 * 1024, 'x') + "\xA2\xE8";
  WString out;
  EXPECT_EQ(ConvertTextFormat(big.data(), static_cast<uint32_t>(big.size()), 949, out), 1113);
  EXPECT_EQ(out.size(), big.size() - 2);
  // Measuring counts the same.
  EXPECT_EQ(MultiByteToWideChar(949, 0, "ab\xA2\xE8\n", 5, nullptr, 0), 3);
}

TEST(CodePages, JohabKeepsTheBackslash) {
  WString wide;
  EXPECT_EQ(ConvertTextFormat("C:\\dir", 6, 1361, wide), 0);
  EXPECT_EQ(wide, L"C:\\dir");
  NString bytes;
  EXPECT_EQ(ConvertTextFormat(L"C:\\dir", 6, 1361, bytes), 0);
  EXPECT_EQ(bytes, "C:\\dir");
  // The won sign has no form of its own there.
  EXPECT_EQ(ConvertTextFormat(L"\x20A9" L"5", 2, 1361, bytes), kGeneralFailure);
  EXPECT_EQ(bytes, "?5");
}

// Wide text of scalar values is encoded without the converter: the bytes
// must be the converter's, at every length boundary, with zeros, and with
// values the converter alone handles (surrogates, past U+10FFFF) in between.
TEST(ConvertTextFormat, WideToUtf8GivesTheConvertersBytes) {
  const std::wstring cases[] = {
      L"",
      L"plain ASCII",
      std::wstring(L"a\0b", 3),
      L"\x7F\x80\x7FF\x800\xD7FF\xE000\xFFFD\xFFFF\x10000\x10FFFF",
      L"Stra\xDF" L"e \x4E2D\x6587 \x1F600",
      L"a\xD800" L"b",
      std::wstring(1, static_cast<wchar_t>(0x110000)) + L"z",
  };
  for (const std::wstring& text : cases) {
    const int length = static_cast<int>(text.size());
    std::string expected(static_cast<size_t>(length) * 4 + 1, '\0');
    const int produced = length == 0 ? 0
                                     : WideCharToMultiByte(65001, 0, text.data(), length, expected.data(),
                                                           static_cast<int>(expected.size()), "?", nullptr);
    expected.resize(static_cast<size_t>(produced));
    NString out("stale");
    EXPECT_EQ(ConvertTextFormat(text.data(), static_cast<uint32_t>(length), 65001, out), 0);
    EXPECT_EQ(std::string(out), expected) << length;
  }
}

TEST(CodePages, Utf8BeyondU10FFFFIsRefusedLikeOverlongForms) {
  struct Case {
    std::string bytes;
    std::wstring lenient;
  };
  const Case cases[] = {
      {"a\xF4\x90\x80\x80" "b", L"ab"},
      {"a\xF7\xBF\xBF\xBF" "b", L"ab"},
      {"\xF8\x88\x80\x80\x80", L""},       // old five-byte form
      {"\xFC\x84\x80\x80\x80\x80z", L"z"},  // old six-byte form
      {"\xC0\x80z", L"z"},                     // overlong, for comparison
      {"\xF4", L""},
  };
  for (uint32_t codePage : {0u, 65001u}) {
    for (const Case& c : cases) {
      wchar_t out[8];
      const int size = static_cast<int>(c.bytes.size());
      EXPECT_EQ(MultiByteToWideChar(codePage, kErrInvalidChars, c.bytes.data(), size, out, 8), 0);
      EXPECT_EQ(GetLastError(), 1113u);
      const int n = MultiByteToWideChar(codePage, 0, c.bytes.data(), size, out, 8);
      EXPECT_EQ(std::wstring(out, static_cast<size_t>(n)), c.lenient) << size;
    }
    // Many invalid bytes in a long text are dropped one by one, each once.
    std::string noisy;
    for (int i = 0; i < 64 * 1024; ++i) {
      noisy += "\x80" "a";
    }
    WString dropped;
    EXPECT_EQ(ConvertTextFormat(noisy.data(), static_cast<uint32_t>(noisy.size()), codePage, dropped),
              codePage == kUtf8CodePage ? 0 : 1113);
    EXPECT_EQ(dropped.size(), noisy.size() / 2);
    // The last code point still converts both ways.
    wchar_t last[2];
    ASSERT_EQ(MultiByteToWideChar(codePage, kErrInvalidChars, "\xF4\x8F\xBF\xBF", 4, last, 2), 1);
    EXPECT_EQ(last[0], static_cast<wchar_t>(0x10FFFF));
    char bytes[8];
    ASSERT_EQ(WideCharToMultiByte(codePage, kErrInvalidChars, last, 1, bytes, 8, nullptr, nullptr), 4);
    EXPECT_EQ(std::string(bytes, 4), "\xF4\x8F\xBF\xBF");
    // Beyond it there is no UTF-8 form to write.
    const wchar_t beyond[] = {L'a', static_cast<wchar_t>(0x110000), static_cast<wchar_t>(0x7FFFFFFF), L'b'};
    EXPECT_EQ(WideCharToMultiByte(codePage, kErrInvalidChars, beyond, 4, bytes, 8, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), 1113u);
    ASSERT_EQ(WideCharToMultiByte(codePage, 0, beyond, 4, bytes, 8, nullptr, nullptr), 2);
    EXPECT_EQ(std::string(bytes, 2), "ab");
  }
}

TEST(Utf8Text, WideFromUtf8AndBackKeepEveryCharacterAndDropOnlyInvalidBytes) {
  using namespace std::string_view_literals;
  struct SCase {
    std::string_view utf8;
    std::wstring_view wide;
    std::string_view back;
  };
  const SCase cases[] = {
      {"", L"", ""},
      {"caf\xC3\xA9 \xE6\xBC\xA2 \xF0\x9F\x98\x80", L"caf\u00E9 \u6F22 \U0001F600",
       "caf\xC3\xA9 \xE6\xBC\xA2 \xF0\x9F\x98\x80"},
      {"a\0b"sv, L"a\0b"sv, "a\0b"sv},
      {"a\xFF"
       "b\xC3",
       L"ab", "ab"},
  };
  for (const SCase& c : cases) {
    const TVO::BaseString<wchar_t> wide = WideFromUtf8(c.utf8);
    EXPECT_EQ(std::wstring_view(wide), c.wide) << c.utf8;
    EXPECT_EQ(Utf8FromWide(wide), c.back) << c.utf8;
  }
  const wchar_t lone[] = {L'x', static_cast<wchar_t>(0xD800), L'y', 0};
  EXPECT_EQ(Utf8FromWide(lone), "xy");
}

TEST(ByteText, EachByteIsOneCharacterAndBackWithQuestionMarksBeyondLatin1) {
  using namespace std::string_view_literals;
  struct SCase {
    std::wstring_view wide;
    std::string_view bytes;
    bool fromBytes;  // the wide text is what the bytes widen to
  };
  const wchar_t negative[] = {L'a', static_cast<wchar_t>(-23), 0};
  const SCase cases[] = {
      {L"", "", true},
      {L"a\0b"sv, "a\0b"sv, true},
      // High bytes are characters U+0080 to U+00FF, never sign-extended.
      {L"\u0080\u00E9\u00FF", "\x80\xE9\xFF", true},
      // Bytes that are not UTF-8 are kept as they are.
      {L"\u00C3(", "\xC3(", true},
      {L"\u0100\u6F22\U0001F600", "???", false},
      {negative, "a?", false},
  };
  for (const SCase& c : cases) {
    if (c.fromBytes) {
      EXPECT_EQ(std::wstring_view(WideFromBytes(c.bytes)), c.wide) << c.bytes;
    }
    EXPECT_EQ(BytesFromWide(c.wide), c.bytes) << c.bytes;
  }
}

// UTF-8 is decoded without the converter when it is well-formed: the wide
// text and the result must be the converter's for every kind of sequence
// (each lead byte before every second byte, the edges of the three- and
// four-byte ranges, truncated forms) and for a seeded batch of random bytes
// mixing valid and broken sequences, in both code pages that mean UTF-8.
TEST(ConvertTextFormat, Utf8DecodingWithoutTheConverterGivesTheConvertersText) {
  std::vector<std::string> samples = {"", "plain", std::string("a\0b", 3), "Stra\xC3\x9F" "e \xE4\xB8\xAD \xF0\x9F\x98\x80"};
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int second = 0; second <= 0xFF; second += (second >= 0x7E && second <= 0xC1) ? 1 : 7) {
      samples.push_back("a" + std::string{static_cast<char>(lead), static_cast<char>(second)} + "\x80\xBF" "z");
      samples.push_back(std::string{static_cast<char>(lead), static_cast<char>(second)});
    }
  }
  for (uint32_t cp : {0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD7FFu, 0xD800u, 0xDFFFu, 0xE000u, 0xFFFFu, 0x10000u,
                      0x10FFFFu, 0x110000u}) {
    // Encoded by hand so that surrogates and values past the range get
    // their (ill-formed) bytes too.
    const int n = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    std::string bytes(static_cast<size_t>(n), '\0');
    for (int i = n - 1; i > 0; --i) {
      bytes[static_cast<size_t>(i)] = static_cast<char>(0x80 | ((cp >> (6 * (n - 1 - i))) & 0x3F));
    }
    static const unsigned char kLeads[] = {0, 0xC0, 0xE0, 0xF0};
    bytes[0] = static_cast<char>(n == 1 ? cp : (kLeads[n - 1] | (cp >> (6 * (n - 1)))));
    samples.push_back("x" + bytes + "y");
    samples.push_back(bytes.substr(0, bytes.size() - 1) + "y");
  }
  uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  static const char* const kPieces[] = {"a", " ", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x90\x8D\x88", "\x80", "\xC3",
                                        "\xE2\x82", "\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80", "\xFF"};
  for (int i = 0; i < 400; ++i) {
    std::string text;
    const uint32_t count = next() % 12;
    for (uint32_t k = 0; k < count; ++k) {
      // Mostly valid pieces, so that most texts are well-formed.
      text += kPieces[next() % 8 < 6 ? next() % 5 : next() % std::size(kPieces)];
    }
    samples.push_back(text);
  }
  for (uint32_t codePage : {0u, 65001u}) {
    for (const std::string& bytes : samples) {
      const int size = static_cast<int>(bytes.size());
      std::wstring expected;
      int expectedResult = 0;
      if (size > 0) {
        std::vector<wchar_t> room(bytes.size());
        int n = MultiByteToWideChar(codePage, codePage == 65001 ? 0 : kErrInvalidChars, bytes.data(), size,
                                    room.data(), size);
        if (n == 0 && GetLastError() == 1113) {
          expectedResult = 1113;
          n = MultiByteToWideChar(codePage, 0, bytes.data(), size, room.data(), size);
        }
        expected.assign(room.data(), static_cast<size_t>(n));
      }
      WString out(L"stale");
      EXPECT_EQ(ConvertTextFormat(bytes.data(), static_cast<uint32_t>(size), codePage, out), expectedResult)
          << codePage << " " << ::testing::PrintToString(bytes);
      EXPECT_EQ(std::wstring(out), expected) << codePage << " " << ::testing::PrintToString(bytes);
      WString direct;
      const bool wellFormed = DecodeWellFormedUtf8(bytes.data(), bytes.size(), direct);
      if (wellFormed) {
        EXPECT_EQ(std::wstring(direct), expected) << ::testing::PrintToString(bytes);
      }
      // The strict converter refuses exactly what is not well-formed.
      if (codePage == 0) {
        EXPECT_EQ(wellFormed, expectedResult == 0) << ::testing::PrintToString(bytes);
      }
    }
  }
}
