/*
 * Checks the punctuation classifier and the numeral converters in whichever code page the build
 * uses. Inputs are written in UTF-8 and pass through test::T before each call, with kBig5 choosing
 * the expectations that differ. Besides single examples, one test runs through all 65536 two-byte
 * codes to hold KeptAsItIs and changepunct to the same answer.
 */
#include "segmentation/punctuation.h"

#include <gtest/gtest.h>

#include "segmentation/test_support.h"

namespace seg::HANSEG_NS {
namespace {

using test::kBig5;
using test::T;

struct SClassCase {
  const char* ch;
  unsigned cls;
  const char* rep;  // UTF-8
};

void CheckClasses(std::initializer_list<SClassCase> cases) {
  for (const SClassCase& c : cases) {
    // Filled with x so that a byte changepunct should have written but did not shows up in the
    // comparison.
    char rep[3] = {'x', 'x', 'x'};
    const std::string ch = T(c.ch);
    EXPECT_EQ(changepunct(ch.c_str(), rep), c.cls) << c.ch;
    EXPECT_EQ(std::string(rep), T(c.rep)) << c.ch;
  }
}

TEST(PunctuationTest, ClassifiesCharacters) {
  CheckClasses({
      {"「", 3, "\""}, {"　", 12, ""}, {"ｂ", 2, "b"}, {"中", 2, "中"}, {"、", 16, "、"}, {"﹑", 16, "、"},
      {"。", 0, "."}, {"，", 1, ","}, {"）", 8, ")"}, {"（", 7, "("}, {"＼", 2, "\\"}, {"’", 6, "'"},
      {"３", 2, "3"}, {"Ｚ", 2, "Z"}, {"！", 0, "!"}, {"：", 0, ":"}, {"？", 0, "?"}, {"”", 5, "\""},
  });
  if (kBig5) {
    // ｖ and ｗ lie on either side of the change of lead byte in the Big5 letters, so they test both
    // ranges.
    CheckClasses({{"《", 7, "<"}, {"ｗ", 2, "w"}, {"ｖ", 2, "v"}, {"〃", 5, "\""}});
  } else {
    CheckClasses({{"《", 7, "("}, {"〃", 10, "\""}, {"ｚ", 2, "z"}});
  }
  char rep[3];
  EXPECT_EQ(changepunct("\r\n", rep), 9u);
  EXPECT_EQ(changepunct("\t", rep), 9u);
  EXPECT_EQ(changepunct("]", rep), 8u);
  // A lone "?" is listed only in the Big5 rows; in GBK it is an ordinary byte and is kept.
  EXPECT_EQ(changepunct("?", rep), kBig5 ? 0u : 2u);
}

// The splitter appends the characters KeptAsItIs names without classifying
// them, so every one must be one that changepunct keeps unchanged.
TEST(PunctuationTest, CharactersKeptAsTheyAreAreThoseChangepunctKeeps) {
  int kept = 0;
  for (unsigned code = 0; code < 65536; ++code) {
    // Codes with a low byte of zero reach changepunct as lone bytes.
    const char c[3] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF), '\0'};
    char rep[3] = {};
    const unsigned cls = changepunct(c, rep);
    const bool unchanged = cls == kPunctKeep && rep[0] == c[0] && rep[1] == c[1] && rep[2] == '\0';
    if (KeptAsItIs(c)) {
      ++kept;
      EXPECT_TRUE(unchanged) << std::hex << code;
    } else if (static_cast<unsigned char>(c[0]) >= 0x80 && c[1] != '\0') {
      // The other direction: a double-byte code that KeptAsItIs refuses must really be changed, or
      // the shortcut would be missing characters.
      EXPECT_FALSE(unchanged) << std::hex << code;
    }
  }
  // Out of 128 * 255 = 32640 possible codes with a high lead byte, this many at least must take
  // the shortcut.
  EXPECT_GT(kept, 20000);
}

TEST(PunctuationTest, NumeralAndSignTests) {
  EXPECT_EQ(IsCnNum(T("三十五").c_str(), 6), 1);
  EXPECT_EQ(IsCnNum((T("三十") + "a").c_str(), 5), 1);
  // The second pair is "a" with the lead byte of 十, which matches no numeral.
  EXPECT_EQ(IsCnNum((T("三") + "a" + T("十")).c_str(), 5), 0);
  EXPECT_EQ(IsCnNum(T("一万", "一萬").c_str(), 4), 1);
  EXPECT_EQ(IsCnNum("a", 1), 0);
  EXPECT_EQ(IsMiniChar('-'), 1);
  EXPECT_EQ(IsMiniChar('('), 0);
  EXPECT_EQ(IsMiniChar('a'), 0);
  EXPECT_EQ(IsMiniChar('\xB0'), 0);
}

TEST(PunctuationTest, NumeralConverters) {
  std::string out;
  EXPECT_EQ(CNToNum(T("二零零八").c_str(), &out), 1);
  EXPECT_EQ(out, "2");
  EXPECT_EQ(CNToNum(("a" + T("二")).c_str(), &out), 1);
  EXPECT_EQ(out, "2");
  // No numeral and an odd length of three give 0.
  EXPECT_EQ(CNToNum("abc", &out), 0);
  EXPECT_EQ(is_CnHeadNum(T("二零零八年").c_str(), &out), 1);
  EXPECT_EQ(out, "2008");
  struct SCase {
    const char* gb;
    const char* big5;
    const char* digits;
  };
  for (const SCase& c : {SCase{"一千二百三十四", "", "1234"}, SCase{"三千五百", "", "3500"},
                         SCase{"一千零一", "", "1001"}, SCase{"十五", "", "15"}, SCase{"三点五", "三點五", "3.5"},
                         SCase{"一千二百三十四万五千", "一千二百三十四萬五千", "12,345,000"},
                         SCase{"百分之五", "", "5%"}, SCase{"三分之一", "", "1/3"}}) {
    EXPECT_EQ(GetCNumToNum(T(c.gb, c.big5).c_str(), &out), 1) << c.gb;
    EXPECT_EQ(out, c.digits) << c.gb;
  }
  // 200 bytes exceed the limit of 120, so the text is refused before any conversion.
  EXPECT_EQ(GetCNumToNum(std::string(200, 'x').c_str(), &out), 0);
  for (const auto& [in, expected] : {std::pair{"1000", "1000"}, std::pair{"1234567", "1,234,567"},
                                     std::pair{"12345678", "12,345,678"}, std::pair{"123456789", "123,456,789"},
                                     std::pair{"1,234567", "1,234567"}}) {
    // three_comma edits its argument, so each case needs its own copy.
    std::string d = in;
    EXPECT_EQ(three_comma(&d), 1);
    EXPECT_EQ(d, expected);
  }
  int consumed = 0;
  EXPECT_EQ(BgCNToNum(T("一千二百三十四个", "一千二百三十四個").c_str(), &out, &consumed, 1), 1);
  // Seven numerals of two bytes each; 个 is not accepted and ends the expression.
  EXPECT_EQ(consumed, 14);
  EXPECT_EQ(out, "1234");
  EXPECT_EQ(BgCNToNum(("5" + T("千")).c_str(), &out, &consumed, 1), 1);
  // One ASCII digit and one double-byte character.
  EXPECT_EQ(consumed, 3);
  EXPECT_EQ(out, "5000");
  EXPECT_EQ(BgCNToNum(T("百八十").c_str(), &out, &consumed, 1), 1);
  EXPECT_EQ(out, "a hundred or so");
  EXPECT_EQ(BgCNToNum(T("点五", "點五").c_str(), &out, &consumed, 1), 0);
  EXPECT_EQ(BgCNToNum(T("好").c_str(), &out, &consumed, 1), 0);
  // Also shows that consumed is reset, since an earlier call had left a positive count.
  EXPECT_EQ(consumed, -1);
}

}  // namespace
}  // namespace seg::HANSEG_NS
