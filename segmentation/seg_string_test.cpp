/*
 * Checks the string functions on small literal inputs, with expected values for the edge cases:
 * trail bytes that look like ASCII, buffers filled to the last byte, null and empty arguments. The
 * cases share no state, and each edits buffers of its own. Within a case the order can matter, as
 * several edits are run one after another on the same buffer.
 */
#include "segmentation/seg_string.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "segmentation/test_support.h"

namespace seg::HANSEG_NS {
namespace {

using test::Enc;
using test::T;

TEST(SegStringTest, ByteSearchMayMatchAcrossCharactersButCharacterSearchNever) {
  // A text whose bytes hold the code of 中 (D6 D0) across two characters.
  const std::string zhong = T("中");
  std::string text = "a";
  text += '\xB0';
  text += zhong[0];  // a character whose trail byte is D6
  text += zhong[1];
  text += '\xB0';    // and one that starts with D0
  // The 'a' and the first B0 take offsets 0 and 1, so the match begins on the trail byte at 2.
  EXPECT_EQ(Pstrstr(text.c_str(), zhong.c_str()), 2);
  EXPECT_EQ(Pstrstr("ab", "abc"), -1);
  // ppos steps over double-byte characters: the 'A' inside 中A... is a trail byte here.
  const std::string big5_like = std::string("\xA4") + "A" + "xA";
  // A4 and the first 'A' form one character at 0 and 1, 'x' is at 2, so the first 'A' that counts
  // is at 3.
  EXPECT_EQ(ppos('A', big5_like.c_str()), 3);
  EXPECT_EQ(findchar(big5_like.c_str(), 'A'), 1);
  const char* list = "a,b,c";
  EXPECT_EQ(FindCharRInString(list, ','), list + 3);
  EXPECT_EQ(FindCharInString(list, ','), list + 1);
  EXPECT_EQ(FindCharInString(nullptr, ','), nullptr);
}

// The Latin-run class, for every value a caller may pass: a sign is what
// strchr finds in the list, the list's ending NUL included.
TEST(SegStringTest, LatinRunClassIsLettersDigitsSpaceAndTheListedSigns) {
  const char* const signs = "~`#$%^&*()-_+=<>/\\|,'\".@";
  // The range goes beyond one byte because strchr narrows its argument to char. 256 narrows to NUL
  // and counts as a sign, while 0 itself does not; the letter and digit tests do not narrow, so
  // 256 + 'a' is in no class.
  for (int c = -300; c < 600; ++c) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool expected = alnum || c == ' ' || (c != 0 && std::strchr(signs, c) != nullptr);
    EXPECT_EQ(isalpha_B(c), expected ? 1 : 0) << c;
    EXPECT_EQ(isalnum_A(c), alnum ? 1 : 0) << c;
  }
}

TEST(SegStringTest, MemberJudgesTheFirstOccurrence) {
  const std::string list = T("零*一*二");
  EXPECT_EQ(member(T("一").c_str(), list.c_str()), 1);
  // A word at the start of the list needs a '*' after it, so a list of one item does not match.
  EXPECT_EQ(member(T("二").c_str(), T("二").c_str()), 0);
  // The first 十 is the start of 十九 and is followed by 九, which settles the answer; the item 十 at
  // the end is not tried.
  EXPECT_EQ(member(T("十").c_str(), T("十九*十").c_str()), 0);
  EXPECT_EQ(member(T("二").c_str(), list.c_str()), 1);  // last item, no '*' after
  EXPECT_EQ(member(nullptr, list.c_str()), 0);
}

TEST(SegStringTest, DeleteBlankKeepsOneSpaceOnlyBetweenLettersAndDigits) {
  struct SCase {
    std::string in;
    std::string out;
  };
  const SCase cases[] = {
      {"a b", "a b"},
      {"a " + T("中"), "a" + T("中")},
      {"   ", ""},
      {" ab  12 " + T("中") + " " + T("文") + " ", "ab 12" + T("中文")},
      {"a ,b", "a,b"},
  };
  for (const SCase& c : cases) {
    // The edit is made in place, so each case works on a copy.
    std::string s = c.in;
    int n = static_cast<int>(s.size());
    DeleteBlank(s.data(), &n);
    // Going through c_str() stops at the NUL that DeleteBlank wrote, as s itself still has its old
    // size.
    EXPECT_EQ(std::string(s.c_str()), c.out) << c.in;
    EXPECT_EQ(n, static_cast<int>(c.out.size()));
  }
  // Big5 trail bytes can be ASCII letters; a space after such a character goes.
  std::string big5 = Enc("三", true) + " a";
  // 三 is A4 54 in Big5 and 54 is the letter T, so a bytewise test would see a letter on both sides
  // of the space.
  int n = static_cast<int>(big5.size());
  DeleteBlank(big5.data(), &n);
  EXPECT_EQ(std::string(big5.c_str()), Enc("三", true) + "a");
}

TEST(SegStringTest, AddBlankSeparatesDigitsFromLettersWithinItsBuffer) {
  char s[16] = "12abc";
  EXPECT_EQ(AddBlank(s, sizeof(s)), 1);
  EXPECT_STREQ(s, "12 abc");
  // In turn: no leading digit, no letter after the digits, a letter that is the last byte, and a
  // digit run that ends at '.' instead of at a letter.
  for (const char* unchanged : {"abc", "12", "12a", "3.5kg"}) {
    char t[16];
    std::strcpy(t, unchanged);
    AddBlank(t, sizeof(t));
    EXPECT_STREQ(t, unchanged);
  }
  char full[6] = "12abc";  // no spare byte: refused, not overrun
  EXPECT_EQ(AddBlank(full, sizeof(full)), 0);
  EXPECT_STREQ(full, "12abc");
}

TEST(SegStringTest, InPlaceEditsAreBounded) {
  char s[8] = "abcd";
  // 4 + 3 characters and the NUL fill the 8 bytes exactly.
  EXPECT_EQ(str_insert(s, 2, "XYZ", sizeof(s)), 1);
  EXPECT_STREQ(s, "abXYZcd");
  EXPECT_EQ(str_insert(s, 0, "Q", sizeof(s)), 0);  // would need 9 bytes
  EXPECT_EQ(str_insert(s, 9, "", sizeof(s)), 0);
  // Only 5 bytes follow position 2, so the count of 100 is cut to 5.
  EXPECT_EQ(str_delete(s, 2, 100), 1);
  EXPECT_STREQ(s, "ab");
  // Position 2 is now the NUL, where an insertion would be allowed but a deletion is not.
  EXPECT_EQ(str_delete(s, 2, 1), 0);
  EXPECT_EQ(str_replace(s, 0, 1, "xyz", sizeof(s)), 1);
  EXPECT_STREQ(s, "xyzb");
  // 4 + 5 characters do not fit in 8 bytes, even though nothing is removed first.
  EXPECT_EQ(str_replace(s, 0, 0, "12345", sizeof(s)), 0);
  char dst[4];
  EXPECT_EQ(CopyWord(dst, sizeof(dst), "abcdef", 1, 3), 1);
  EXPECT_STREQ(dst, "bcd");
  // Positions 0 to 4 are five bytes, and dst has room for three and the NUL.
  EXPECT_EQ(CopyWord(dst, sizeof(dst), "abcdef", 0, 4), 0);
}

TEST(SegStringTest, HeadsTailsAndConcat) {
  std::string b = "b";
  std::string s;
  EXPECT_EQ(concat(3, nullptr, &b, &s), 1);
  EXPECT_EQ(s, "b");
  std::string head = "ab";
  std::string rest;
  s = "abcd";
  // rest stands in the place of b here and receives what follows the head; in mode 1 below it
  // stands for a.
  EXPECT_EQ(concat(2, &head, &rest, &s), 1);
  EXPECT_EQ(rest, "cd");
  std::string tail = "cd";
  EXPECT_EQ(concat(1, &rest, &tail, &s), 1);
  EXPECT_EQ(rest, "ab");
  EXPECT_EQ(concat(0, &head, &tail, &s), 1);
  EXPECT_EQ(concat(7, &head, &tail, &s), 0);
  // "abc" does occur, but at offset 1, so it is not a head.
  EXPECT_EQ(DeleteHead("xabc", "abc", nullptr), 0);
  EXPECT_EQ(spw_cpy("a b", "ab"), 1);
  EXPECT_EQ(spw_cpy("ab", "abc"), 0);
}

TEST(SegStringTest, NumbersInAscii) {
  char buf[12];
  EXPECT_STREQ(itoa(-305, buf), "-305");
  EXPECT_STREQ(itoa(0, buf), "0");
  EXPECT_EQ(itoa(INT32_MIN, buf), nullptr);
  EXPECT_EQ(CE_atoi("42abc"), 42);
  EXPECT_EQ(CE_atoi("x"), 0);
  EXPECT_EQ(str_int("123"), 1);
  EXPECT_EQ(str_int(""), 0);
  EXPECT_EQ(str_int("1a"), 0);
}

TEST(SegStringTest, FrontTokenSplitsTheFirstToken) {
  char head[16];
  char tail[16];
  // The leading spaces are skipped and the number ends at 'k', with no space needed between the
  // two tokens.
  EXPECT_EQ(fronttoken("  3.5kg left", head, tail, 16, 16), 1);
  EXPECT_STREQ(head, "3.5");
  EXPECT_STREQ(tail, "kg left");
  EXPECT_EQ(fronttoken("don't go", head, tail, 16, 16), 1);
  EXPECT_STREQ(head, "don't");
  // The first token has 17 bytes, and a size of 16 accepts at most 14.
  EXPECT_EQ(fronttoken("abcdefghijklmnopq x", head, tail, 16, 16), 0);  // head too long
  EXPECT_EQ(fronttoken("", head, tail, 16, 16), 0);
}

TEST(SegStringTest, FixedOpeningsGiveTheirTwoCuts) {
  struct SCaseB {
    const char* gb;
    const char* big5;
    int first;
    int second;
  };
  // 的 and 代 follow two of the openings to show that only the start of the text has to match.
  const SCaseB cases[] = {{"很多姿多彩的", "很多姿多彩的", 1, 9}, {"实现在", "實現在", 3, 5},
                          {"一家住", "一家住", 1, 3}, {"大学时代", "大學時代", 3, 5}};
  for (const SCaseB& c : cases) {
    int cut[2] = {0, 0};
    ASSERT_EQ(FindFixSegString(T(c.gb, c.big5).c_str(), cut), 1) << c.gb;
    EXPECT_EQ(cut[0], c.first);
    EXPECT_EQ(cut[1], c.second);
  }
  int cut[2];
  // 很 begins several openings, so this text passes the first-character test and is turned down by
  // the full comparison.
  EXPECT_EQ(FindFixSegString(T("很多").c_str(), cut), 0);
}

TEST(SegStringTest, OverlapWordsRepeatTheirCharacters) {
  EXPECT_EQ(isOverlapWord(T("高高兴兴", "高高興興").c_str()), 1);
  // 不 at the start rules the word out before its bytes are compared.
  EXPECT_EQ(isOverlapWord(T("不不兴兴", "不不興興").c_str()), 0);
  EXPECT_EQ(isOverlapWord(T("高兴", "高興").c_str()), 0);
}

TEST(SegStringTest, TemplateMatchCoversTheSourceText) {
  // Pattern 11年11月 (8 bytes) on 2008年12月起: parts 0..3 and 6..7.
  const std::string src = "2008" + T("年") + "12" + T("月起");
  // 2008 is at 0 to 3 and 12 at 6 to 7, which leaves the two bytes of 年 as the gap.
  const int starts[] = {0, 6};
  const int ends[] = {3, 7};
  const int kinds[] = {11, 11};
  int n = 8;
  EXPECT_EQ(GetInitOrigText(src.c_str(), starts, ends, kinds, 1, &n), "2008" + T("年") + "12" + T("月"));
  // The source has 12 bytes. The match covers 8 up to the end of 12 and 2 more for 月, so 起 stays
  // outside.
  EXPECT_EQ(n, 10);
}

}  // namespace
}  // namespace seg::HANSEG_NS
