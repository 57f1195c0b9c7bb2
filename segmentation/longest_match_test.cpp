#include "segmentation/longest_match.h"

#include <gtest/gtest.h>

#include "segmentation/test_support.h"

namespace seg::HANSEG_NS {
namespace {

using test::FromT;
using test::T;

class LongestMatchTest : public testing::Test {
 protected:
  void SetUp() override { test::InstallFixtureDictionary(); }
  void TearDown() override { CloseDictFiles(); }

  // The word found at the start of text (UTF-8), or "" when none.
  static std::string Longest(const std::string& text, uint8_t* mark = nullptr) {
    char buffer[kWordBufferBytes] = {};
    LEXICAL entry{'2', buffer};
    SENONEWORD info;
    uint8_t m = 0;
    int length = -1;
    const int found = FindLongWord(text.c_str(), &entry, &info, &length, &m, kDicAll);
    if (mark != nullptr) {
      *mark = m;
    }
    if (found < 0) {
      EXPECT_EQ(found, -2);
      EXPECT_EQ(length, 0);
      return "";
    }
    EXPECT_EQ(entry.tag, '0');
    EXPECT_EQ(found, length);
    return FromT(entry.word);
  }
};

TEST_F(LongestMatchTest, TakesTheLongestDictionaryWord) {
  struct SCase {
    const char* gb;
    const char* big5;
    const char* word;  // simplified; compared after conversion
    const char* word_big5;
  };
  const SCase cases[] = {
      {"中国人民", "中國人民", "中国人", "中國人"},
      {"中华人民共和国万岁", "中華人民共和國萬歲", "中华人民共和国", "中華人民共和國"},  // found by its first four units
      {"北京大学生", "北京大學生", "北京大学", "北京大學"},
      {"你好吗", "你好嗎", "你好", "你好"},
      {"好", "", "好", "好"},
      {"火星", "", "", ""},
  };
  for (const SCase& c : cases) {
    const std::string expected = test::kBig5 ? c.word_big5 : c.word;
    EXPECT_EQ(Longest(T(c.gb, c.big5)), expected) << c.gb;
  }
  EXPECT_EQ(Longest("abc"), "");  // a letter run at the end is no unit
}

TEST_F(LongestMatchTest, SpecialWordsCoverPatterns) {
  struct SCase {
    const char* gb;
    const char* big5;
    const char* word;
    const char* word_big5;
  };
  const SCase cases[] = {
      {"2008年12月起", "", "2008年12月", ""},   // one step for 11年11月
      {"2008年起", "", "2008年", ""},
      {"三个人", "三個人", "三个", "三個"},      // a number and a measure word
      {"星期三下午", "", "星期三", ""},          // a day of the week
      {"第3章", "", "第3", ""},
  };
  for (const SCase& c : cases) {
    const std::string expected = test::kBig5 && c.word_big5[0] != '\0' ? c.word_big5 : c.word;
    EXPECT_EQ(Longest(T(c.gb, c.big5)), expected) << c.gb;
  }
}

// A pattern of a number and a sign matches only where that sign follows the
// whole number; the same number before another sign or character, or a
// number cut short, takes what the other patterns and the words give.
TEST_F(LongestMatchTest, NumberPatternsNeedTheirSignRightAfterTheNumber) {
  struct SCase {
    std::string text;
    const char* word;       // UTF-8
    const char* word_big5;  // where the Big5 build's differs
  };
  const SCase cases[] = {
      {"12:30" + T("开", "開"), "12:30", ""},
      {"12" + T("年") + "5", "12年", ""},
      {T("三年"), "三年", ""},
      {"1.5" + T("年"), "1.5年", ""},
      {T("十二") + ":30", "十二:30", ""},
      {"12" + T("月"), "", ""},  // no pattern of the fixture has 月 after a number
      {"12;30", "", ""},
      {"12:" + T("开", "開"), "", ""},  // the sign, but no number after it
      {"12" + T("个年", "個年"), "12个", "12個"},  // the measure word, not 年
  };
  for (const SCase& c : cases) {
    const std::string expected = test::kBig5 && c.word_big5[0] != '\0' ? c.word_big5 : c.word;
    EXPECT_EQ(Longest(c.text), expected) << FromT(c.text);
  }
}

TEST_F(LongestMatchTest, NumbersAndLatinWords) {
  struct SCase {
    std::string text;
    int mode;
    int result;
    int length;
  };
  const SCase cases[] = {
      {T("三分之一是"), 1, 1, 8}, {"3.5" + T("元"), 1, 1, 3},  {"50%" + T("的"), 1, 1, 3},
      {"3,000" + T("元"), 1, 1, 5}, {"3,000", 1, 1, 1},           {"3a", 1, 0, 0},
      {T("十二月"), 1, 1, 4},        {"hello" + T("中"), 2, 1, 5}, {"q\"r", 2, 1, 1},
      {T("中"), 2, 0, 0},
  };
  for (const SCase& c : cases) {
    int length = -1;
    EXPECT_EQ(FindlongSameChar(c.text.c_str(), c.mode, &length), c.result) << FromT(c.text);
    EXPECT_EQ(length, c.length) << FromT(c.text);
  }
  EXPECT_EQ(IsChiNumFirstChar(T("一个", "一個").c_str()), 1);  // 个 is a measure word here
  EXPECT_EQ(IsChiNumFirstChar(T("一直").c_str()), 0);
  EXPECT_EQ(IsChiNumFirstChar(T("壹").c_str()), 0);
  EXPECT_EQ(IsChiNumFirstChar(T("壹佰").c_str()), 1);
  EXPECT_EQ(IsChiNumFirstChar(T("三").c_str()), 1);
  EXPECT_EQ(ChangeFirstChar(("2008" + T("年")).c_str()), "11" + T("年"));
  EXPECT_EQ(ChangeFirstChar(("abc1" + T("中")).c_str()), "eng_idiom" + T("中"));
  EXPECT_EQ(ChangeFirstChar(T("中").c_str()), T("中"));
}

TEST_F(LongestMatchTest, AtEqualLengthANumberPartWinsOverALatinPart) {
  const std::string text = T("第") + "3" + T("章");
  std::string sense;
  std::string matched;
  std::string pattern;
  SParts parts;
  uint8_t mark = 0;
  int length = 0;
  const uint32_t slot = format::SCreateOneHash(T("第").c_str(), 2);
  ASSERT_EQ(MatchHashLongWord(text.c_str(), &sense, &length, slot, kDicAll, &parts, &mark, &matched, &pattern), 1);
  EXPECT_EQ(pattern, T("第") + "11");
  EXPECT_EQ(length, 3);
  EXPECT_EQ(parts.count, 1);
  EXPECT_EQ(parts.kinds[0], 11);
}

TEST_F(LongestMatchTest, MarksComeWithTheWord) {
  uint8_t mark = 0;
  EXPECT_EQ(Longest(T("研究生命"), &mark), "研究生");
  EXPECT_EQ(mark, kMarkOverlap);
  EXPECT_EQ(Longest(T("生命"), &mark), "生命");
  EXPECT_EQ(mark, 0);
  // A word marked 3 is emitted as its first 8 bytes.
  test::InstallTestDictionary({{"中华人民共和国", "中華人民共和國", "noun", "", kMarkEightBytes}}, {});
  char buffer[kWordBufferBytes] = {};
  LEXICAL entry{'2', buffer};
  SENONEWORD info;
  int length = 0;
  const std::string text = T("中华人民共和国", "中華人民共和國");
  EXPECT_EQ(FindLongWord(text.c_str(), &entry, &info, &length, &mark, kDicAll), 14);
  EXPECT_EQ(std::string(entry.word), text.substr(0, 8));
}

}  // namespace
}  // namespace seg::HANSEG_NS
