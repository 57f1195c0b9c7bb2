/*
 * Exercises the path, hexadecimal, line-ending and display helpers with literal inputs and
 * expected texts. Wide strings carry most cases, with a few narrow ones to reach the other
 * overloads. Several tests reuse one out string or fill it beforehand, to show whether a call
 * replaces it, leaves it alone or inserts in front.
 */
#include "engine/foundation/strings/path_helpers.h"

#include <gtest/gtest.h>

namespace {

using W = TVO::BaseString<wchar_t>;
using N = TVO::BaseString<char>;

TEST(PathHelpers, DriveAndNetworkPrefixes) {
  EXPECT_TRUE(PathHasDrive(W(L"c:")));
  EXPECT_TRUE(PathHasDrive(N("Z:\\x")));
  EXPECT_FALSE(PathHasDrive(W(L"1:")));
  EXPECT_FALSE(PathHasDrive(W(L"\u00E9:")));
  // U+10041 has the low 16 bits of 'A', so it would pass as a drive letter if the character were
  // narrowed before the comparison.
  EXPECT_FALSE(PathHasDrive(W(L"\U00010041:")));
  EXPECT_TRUE(IsNetworkPath(N("\\\\srv")));
  EXPECT_FALSE(IsNetworkPath(N("\\")));
}

TEST(PathHelpers, DirectoryAndFullPath) {
  W out;
  GetDirectory(W(L"a/b\\c.txt"), out);
  EXPECT_EQ(out, L"a/b\\");
  GetDirectory(W(L"c.txt"), out);
  EXPECT_EQ(out, L"");

  // One row for each way a path can resolve: joined to base, rooted on the drive of base, rooted
  // with no drive to take, absolute, network and empty.
  const struct {
    const wchar_t* path;
    const wchar_t* base;
    const wchar_t* expected;
  } cases[] = {
      {L"x.txt", L"C:\\dir\\", L"C:\\dir\\x.txt"},
      {L"\\x.txt", L"C:\\dir\\", L"C:\\x.txt"},
      {L"\\x.txt", L"/dir/", L"\\x.txt"},
      {L"/x", L"/anything/", L"/x"},
      {L"\\\\srv\\x", L"/dir/", L"\\\\srv\\x"},
      {L"", L"/dir/", L""},
  };
  for (const auto& c : cases) {
    GetFullPath(W(c.path), W(c.base), out);
    EXPECT_EQ(out, c.expected) << c.path;
  }
  N narrow;
  GetFullPath(N("x"), N("/d/"), narrow);
  EXPECT_EQ(narrow, "/d/x");
}

TEST(PathHelpers, SafeNamesStayInsideTheirFolder) {
  for (const wchar_t* bad : {L"", L".", L"..", L"../x", L"a/b", L"a\\b", L"/etc", L"c:x", L"a\nb", L"a\x7F"}) {
    EXPECT_FALSE(IsSafeFileName(W(bad))) << bad;
  }
  // "..." and "..x" begin like a parent reference but are plain names, so a test for leading dots
  // alone would refuse too much.
  for (const wchar_t* good : {L"en_fr.tvd", L"...", L"..x", L"\u00E9t\u00E9 dict"}) {
    EXPECT_TRUE(IsSafeFileName(W(good))) << good;
  }
  W joined(L"unchanged");
  // A refused name must leave the earlier content of joined in place.
  EXPECT_FALSE(JoinSafeFileName(W(L"/g/"), W(L".."), joined));
  EXPECT_EQ(joined, L"unchanged");
  EXPECT_TRUE(JoinSafeFileName(W(L"/g"), W(L"a.tvd"), joined));
  EXPECT_EQ(joined, L"/g/a.tvd");
  N narrow;
  EXPECT_TRUE(JoinSafeFileName(N("/g/"), N("a"), narrow));
  EXPECT_EQ(narrow, "/g/a");
  EXPECT_FALSE(JoinSafeFileName(N("/g/"), N("a\x01"), narrow));
}

TEST(PathHelpers, ExtensionsAndBaseNames) {
  const W a(L"a.b/c");
  EXPECT_STREQ(GetFileExtension(a), L"");
  const W b(L"c.tar.gz");
  EXPECT_STREQ(GetFileExtension(b), L".gz");
  // Compares addresses, not text: the result must point into b itself, at index 5, right after
  // "c.tar".
  EXPECT_EQ(GetFileExtension(b), b.c_str() + 5);
  EXPECT_STREQ(GetFileExtension(W(L"c.")), L".");
  W out;
  // Has a dot in the folder and two in the file name, so it depends on the folder being removed
  // before the cut at the first dot.
  ExtractBaseFilePart(W(L"C:/a.b/file.tar.gz"), out);
  EXPECT_EQ(out, L"file");
}

TEST(PathHelpers, HexText) {
  const unsigned char bytes[] = {0x0A, 0xFF};
  W hex;
  GetHexStringFromBuffer(bytes, 2, hex);
  EXPECT_EQ(hex, L"0AFF");

  N out("keep");
  EXPECT_TRUE(GetBufferFromHexString(W(L"0aFF"), out));
  EXPECT_EQ(out, N("\x0A\xFF"));
  out = "keep";
  // An odd length is refused before out is resized, so "keep" survives; the bad digit in "410G" is
  // found later, when out already has two bytes and the first is decoded.
  EXPECT_FALSE(GetBufferFromHexString(W(L"0A1"), out));
  EXPECT_EQ(out, "keep");
  EXPECT_FALSE(GetBufferFromHexString(W(L"410G"), out));
  EXPECT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], 'A');
  EXPECT_TRUE(GetBufferFromHexString(W(L""), out));
  EXPECT_TRUE(out.empty());
}

TEST(PathHelpers, LineFeedsBecomeCrLf) {
  W out;
  // The lone line feeds after 'a' and at the end gain a CR; the one already preceded by a CR does
  // not get a second.
  ReplaceLFWithCRLF(W(L"a\nb\r\n\n"), out);
  EXPECT_EQ(out, L"a\r\nb\r\n\r\n");
}

TEST(PathHelpers, ReadableNumbersAndSpans) {
  const struct {
    long long value;
    // 1000005 checks the zero padding inside groups, and -1234 that a negative value is printed
    // without grouping.
    const char* text;
  } numbers[] = {{999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {1000005, "1,000,005"}, {-1234, "-1234"}};
  for (const auto& c : numbers) {
    N out;
    GetReadableNumberDisplay(c.value, out);
    EXPECT_EQ(out, c.text);
  }
  const struct {
    int32_t seconds;
    const char* text;
  } spans[] = {
      {0, "0 seconds"},
      {1, "1 second"},
      {61, "1 minute and 1 second"},
      {90, "1 minute and 30 seconds"},
      {3600, "1 hour, 0 minutes and 0 seconds"},
      {86400 + 3600 + 61, "1 day, 1 hour, 1 minute and 1 second"},
      {604800 + 86400 + 3600 + 61, "1 week, 1 day, 1 hour, 1 minute and 1 second"},
  };
  for (const auto& c : spans) {
    // Starting with " left" shows that the span is inserted in front of existing text and does not
    // replace it.
    N out(" left");
    GetReadableTimeSpanDisplay(c.seconds, out);
    EXPECT_EQ(out, N(c.text) + " left");
  }
}

}  // namespace
