/*
 * Pins the edge cases of the ini readers and path helpers. Trimming and number reading run through
 * tables that print the failing input, while the other tests call the helpers in turn and reuse
 * the same output variables. The last test uses the real folder of the test program, so it
 * compares the helpers with each other instead of with a fixed path.
 */
#include "setup/setup_misc.h"

#include <gtest/gtest.h>

#include <climits>

namespace LumentaSetup {
namespace {

TEST(SetupTrimPlus, FoldsBlanksTabsAndQuotes) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"\"  abc\t\"", "abc"},
      {"a  b", "a b"},
      {" \t\" ", ""},
      {"", ""},
      {"x", "x"},
      {"\"OnCtlClick_ID1\"", "OnCtlClick_ID1"},
  };
  for (const auto& c : cases) {
    std::string text = c.in;
    // TrimPlus works in place, so each case starts from its own copy.
    TrimPlus(text);
    EXPECT_EQ(text, c.out) << "from [" << c.in << "]";
  }
}

TEST(SetupNumbers, ReadDecimalAndHexWithComments) {
  const struct {
    const char* in;
    int32_t value;
  } cases[] = {
      {"0xff", 255},
      {"0XFF // c", 255},
      {"0x1G", 0},
      {"42", 42},
      {"-7 // below", -7},
      {"12abc", 12},
      {"", 0},
      {"0x0X1", 0},  // both prefixes
      {"0xFFFFFFFF", -1},
      {"0x123456789", 0x23456789},  // digits shift out of 32 bits
      {"99999999999", INT32_MAX},   // saturates
      {"-99999999999", INT32_MIN},
      {"0x00BBGGRR", 0},
      {"0x000000FF", 255},
  };
  // Hexadecimal text with one bad character is 0 as a whole ("0x1G"), while decimal text keeps the
  // digits before it ("12abc" is 12).
  for (const auto& c : cases) EXPECT_EQ(GetString2Value(c.in), c.value) << c.in;
}

TEST(SetupHexText, DecodesUnitsAndRefusesBadDigitsAndLengths) {
  std::u16string out;
  std::string error;
  ASSERT_TRUE(Hex2StringU("004F004B", out, error));
  EXPECT_EQ(out, u"OK");
  ASSERT_TRUE(Hex2StringU("65E5672C", out, error));
  EXPECT_EQ(out, u"\u65E5\u672C");
  EXPECT_TRUE(Hex2StringU("", out, error));
  EXPECT_TRUE(out.empty());
  // The first two fail by length. "004F004 " has eight characters, so it passes that test and
  // fails at its last one, the blank.
  for (const char* bad : {"004F00", "004", "00G0", "004F004 ", "-04F"}) {
    // Emptied each time, or the message of the case before would satisfy the check below.
    error.clear();
    EXPECT_FALSE(Hex2StringU(bad, out, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
  // The rule of the single-digit helper, which reads any letter.
  EXPECT_EQ(Hex2Value('7'), 7);
  EXPECT_EQ(Hex2Value('f'), 15);
  EXPECT_EQ(Hex2Value('Z'), 35);
  EXPECT_EQ(Hex2Value('-'), '-');
}

TEST(SetupHexText, StrictUtf8RefusesNulAndLoneSurrogates) {
  std::string out;
  std::string error;
  // The four characters take one, two, three and four bytes in UTF-8; the last is a surrogate pair
  // in UTF-16.
  ASSERT_TRUE(Utf16ToUtf8Strict(u"a\u00E9\u65E5\U0001F600", out, error));
  EXPECT_EQ(out, "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80");
  // The explicit length 3 keeps the NUL and the "b" in the string.
  EXPECT_FALSE(Utf16ToUtf8Strict(std::u16string(u"a\0b", 3), out, error));
  EXPECT_FALSE(Utf16ToUtf8Strict(u"\xD800", out, error));
  EXPECT_FALSE(Utf16ToUtf8Strict(u"\xDC00x", out, error));
}

TEST(SetupPaths, CutAndTakeExtensions) {
  std::string path = "/media/disc/data/bg.jpeg";
  EXPECT_TRUE(GetFullPathNameFileExt(path, true));
  EXPECT_EQ(path, "JPEG");
  path = "a\\b\\name.BmP";
  EXPECT_TRUE(GetFullPathNameFileExt(path, false));
  EXPECT_EQ(path, "BmP");
  path = "/x/noext";
  EXPECT_TRUE(GetFullPathNameFileExt(path, true));
  EXPECT_EQ(path, "noext");
  path = "bare.bmp";
  EXPECT_FALSE(GetFullPathNameFileExt(path, true));
  EXPECT_EQ(path, "bare.bmp");

  path = "/a/b/c";
  EXPECT_TRUE(GetFullPathNamePath(path));
  EXPECT_EQ(path, "/a/b");
  path = "plain";
  EXPECT_TRUE(GetFullPathNamePath(path));
  EXPECT_EQ(path, "plain");
  path.clear();
  EXPECT_FALSE(GetFullPathNamePath(path));
}

TEST(SetupPaths, ProgramFolderInBothWidths) {
  const std::string folder = GetApDir("");
  ASSERT_FALSE(folder.empty());
  // Holds only when the program's link could be read, since the fallback folder starts with a dot.
  EXPECT_EQ(folder.front(), '/');
  EXPECT_EQ(GetApDir("data/setup.ini"), folder + "data/setup.ini");
  const std::u16string wide = GetApDatasDirW(u"a.pkg");
  std::string back;
  std::string error;
  ASSERT_TRUE(Utf16ToUtf8Strict(wide, back, error));
  EXPECT_EQ(back, folder + "data/a.pkg");
  // The sizes agree when the folder's name is ASCII, where one byte matches one unit.
  EXPECT_EQ(GetApDirW(u"x").size(), GetApDir("x").size());
  EXPECT_EQ(CoordConvertXY(100, 10, 0), 90);
}

}  // namespace
}  // namespace LumentaSetup
