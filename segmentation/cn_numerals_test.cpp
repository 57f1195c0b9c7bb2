/*
 * Checks the numeral helpers on small literal texts, table by table where many inputs share one
 * rule. Chinese text passes through T first, and the expected widths and lengths count two bytes
 * per Chinese character. GetNum and ReplaceNumericChar take an inclusive end index, hence the size
 * minus one, while the other helpers that take a number get a byte count. Results come back
 * through out parameters, so several cases preset these to show that they are written.
 */
#include "segmentation/cn_numerals.h"

#include <gtest/gtest.h>

#include "segmentation/test_support.h"

namespace seg::HANSEG_NS {
namespace {

using test::T;

// Converts the whole text. A refusal is recorded with the text but does not stop the test, so the
// caller still compares whatever out holds.
std::string Num(const std::string& text) {
  std::string out;
  int count = 0;
  EXPECT_EQ(GetNum(text.c_str(), 0, static_cast<int>(text.size()) - 1, &out, &count), 1) << text;
  return out;
}

TEST(CnNumeralsTest, ReadsChineseNumerals) {
  struct SCase {
    const char* gb;
    const char* big5;
    const char* digits;
  };
  // Two rows are easy to misread: 一千二 is 1000 + 2 = 1002, not 1200, and 1.234百 is 123.4 with the
  // leftover fraction dropped.
  const SCase cases[] = {
      {"三百二十五", "", "325"},       {"三点五万", "三點五萬", "35000"}, {"一万零五", "一萬零五", "10005"},
      {"十五", "", "15"},              {"二十", "", "20"},                {"一千零五十", "", "1050"},
      {"两万", "兩萬", "20000"},       {"三点一四", "三點一四", "3.14"},  {"二十三点五", "二十三點五", "23.5"},
      {"1.5亿", "1.5億", "150000000"}, {"3,000万", "3,000萬", "30000000"}, {"一千二", "", "1002"},
      {"十", "", "10"},                {"百", "", "100"},                 {"零", "", "0"},
      {"一百零三", "", "103"},         {"三千二点五", "三千二點五", "3002.5"}, {"1.234百", "", "123"},
      {"壹佰", "", "100"},             {"拾五", "", "15"},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(Num(T(c.gb, c.big5)), c.digits) << c.gb;
  }
}

TEST(CnNumeralsTest, FractionDigitsStopBeforeTheEndIndex) {
  const std::string text = "3" + T("点", "點") + "5";
  // The one-byte 5 sits on the end index itself and is not read; a two-byte 五 in last place starts
  // one byte earlier, so 三点一四 keeps its 四.
  EXPECT_EQ(Num(text), "3");
  std::string out = "x";
  int count = 0;
  EXPECT_EQ(GetNum("abc", 2, 1, &out, &count), 1);  // empty range
  EXPECT_EQ(out, "");
}

// A magnitude's second form (佰) counts only where its first form (百) is
// nowhere in the rest of the text, even past the number's end.
TEST(CnNumeralsTest, SecondFormOfAMarkerYieldsToTheFirstAnywhereAfter) {
  std::string out;
  int count = 0;
  const std::string number = T("五佰");
  EXPECT_EQ(Num(number), "500");
  // The added 百 lies beyond the end index passed below, yet it turns 500 into 5.
  const std::string text = number + T("百");
  EXPECT_EQ(GetNum(text.c_str(), 0, static_cast<int>(number.size()) - 1, &out, &count), 1);
  EXPECT_EQ(out, "5");
}

TEST(CnNumeralsTest, RefusesANumberLongerThanItsParts) {
  std::string out;
  int count = 0;
  // Forty digits overflow the 31 a part may hold, here ahead of 万 and below in the units.
  const std::string huge = std::string(40, '9') + T("万", "萬");
  EXPECT_EQ(GetNum(huge.c_str(), 0, static_cast<int>(huge.size()) - 1, &out, &count), 0);
  const std::string long_units(40, '7');
  EXPECT_EQ(GetNum(long_units.c_str(), 0, 39, &out, &count), 0);
}

TEST(CnNumeralsTest, FractionsAndPercentages) {
  struct SCase {
    const char* text;
    const char* out;
  };
  const SCase cases[] = {{"百分之五十", "50%"}, {"千分之三", "3/1000"}, {"五分之二", "2/5"}, {"三分之一", "1/3"},
                         {"十二", "12"},       {"12.5", "12.5"}};
  for (const SCase& c : cases) {
    const std::string text = T(c.text);
    std::string out;
    int len = 0;
    const int result = ReplaceNumericChar(text.c_str(), &out, &len, 0, static_cast<int>(text.size()) - 1);
    EXPECT_EQ(result, static_cast<int>(out.size()));
    EXPECT_EQ(out, c.out) << c.text;
    EXPECT_EQ(len, static_cast<int>(out.size()));
  }
  // A zero length passes, but blanks alone do not.
  EXPECT_EQ(is_ArabNum(" 1,000.5 ", 9), 1);
  EXPECT_EQ(is_ArabNum("   ", 3), 0);
  EXPECT_EQ(is_ArabNum("", 0), 1);
  EXPECT_EQ(is_ArabNum("1a", 2), 0);
}

TEST(CnNumeralsTest, NumberOpenings) {
  struct SCase {
    const char* gb;
    const char* big5;
    int result;
    int width;
  };
  // Width can be set without a match: 壹号 gives 0 with width 2, 一个 gives 0 with width 0.
  const SCase cases[] = {{"2a", "", 1, 1},   {"壹号", "壹號", 0, 2}, {"壹万", "壹萬", 1, 2}, {"一个", "一個", 0, 0},
                         {"一百", "", 1, 2}, {"十", "", 1, 2},       {"廿", "", 1, 2},       {"好", "", 0, 0}};
  for (const SCase& c : cases) {
    int width = -1;
    EXPECT_EQ(IsNumFirstChar(T(c.gb, c.big5).c_str(), &width), c.result) << c.gb;
    EXPECT_EQ(width, c.width) << c.gb;
  }
  // Bytes to check on entry; a failed check sets it to 0.
  int n = 6;
  EXPECT_EQ(AllDigitCharNumer(T("三点五", "三點五").c_str(), &n), 1);
  EXPECT_EQ(n, 6);
  n = 4;
  EXPECT_EQ(AllDigitCharNumer(T("点五", "點五").c_str(), &n), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(AllDigitCharDenom(T("三十").c_str(), 4), 1);
  EXPECT_EQ(AllDigitCharDenom(T("三个", "三個").c_str(), 4), 0);
  EXPECT_EQ(AllDigitCharDenom(nullptr, 0), 0);
}

TEST(CnNumeralsTest, WeekNames) {
  EXPECT_EQ(IsWeekName(T("天").c_str()), 1);
  EXPECT_EQ(IsWeekName(T("七").c_str()), 0);
  std::string out;
  // Of a range such as 一至五, only the first day is written.
  CopyWeekJPString(&out, T("一至五").c_str(), 6);
  EXPECT_EQ(out, "Monday");
  out.clear();
  CopyWeekJPString(&out, T("日").c_str(), 2);
  EXPECT_EQ(out, "Sunday");
}

}  // namespace
}  // namespace seg::HANSEG_NS
