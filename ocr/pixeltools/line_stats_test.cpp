/*
 * Checks the character tests and the line statistics on small block lists whose averages can be
 * worked out by hand. The code tests run from one table, with the flag each should leave behind.
 * The statistics tests build a list of one group and one line in SRecognised and append characters
 * through Add, so list order matches the order of the boxes. Boxes are given as left, top, right,
 * bottom, with top as the larger value.
 */
#include "ocr/pixeltools/test_images.h"

#include <gtest/gtest.h>

namespace pixeltools {
namespace {

using test::Box;
using test::SList;

uint16_t Code(uint8_t first, uint8_t second) { return static_cast<uint16_t>(first | second << 8); }

TEST(CodePage, TestsClassifyCodesAndLeaveTheFlagOnFalse) {
  const struct {
    const char* name;
    bool (*test)(uint16_t, int32_t&);
    uint16_t code;
    bool expected;
    int32_t flag;
  } cases[] = {
      {"GB ideograph", IsChineseGB, Code(0xB0, 0xA1), true, 1},
      {"GB symbol is no ideograph", IsChineseGB, Code(0xA1, 0xA1), false, -1},
      {"GB symbol", IsSymbolGB, Code(0xA1, 0xA1), true, 32},
      {"JIS kanji", IsChineseJAP, Code(0x83, 0xA0), true, 1},
      {"JIS below kanji", IsChineseJAP, Code(0x83, 0x9F), false, -1},
      {"JIS symbol", IsSymbolJAP, Code(0x81, 0x40), true, 32},
      {"KSC hangul", IsChineseKSC, Code(0xB0, 0xA1), true, 1},
      {"KSC symbol", IsSymbolKSC, Code(0xA3, 0xAF), true, 32},
      {"Big5 ideograph", IsChineseBIG5, Code(0xA4, 0x40), true, 1},
      {"Big5 lead C6 is a symbol too", IsSymbolBIG5, Code(0xC6, 0xA1), true, 32},
      {"Big5 bad trail", IsChineseBIG5, Code(0xA4, 0x80), false, -1},
      {"upper", IsAlphabet, 'Q', true, 2},
      {"lower", IsAlphabet, 'q', true, 4},
      {"digit x", IsDigit, 'x', false, -1},
      {"digit 7", IsDigit, '7', true, 8},
      {"punctuation", IsSymbolA, '~', true, 16},
  };
  for (const auto& c : cases) {
    // No test writes -1, so finding it afterwards shows that a miss left the flag untouched.
    int32_t flag = -1;
    EXPECT_EQ(c.test(c.code, flag), c.expected) << c.name;
    EXPECT_EQ(flag, c.flag) << c.name;
  }
}

struct SRecognised {
  SList s;
  _BNODE* line;
  SRecognised() {
    _BNODE* g = s.list.RequestGroup(nullptr, nullptr, Box(0, 0, 0, 0));
    // The line box spans 0 to 20, a height of 21, which is the cap that AVGSIZE and MaxWidthHeight
    // put on widths.
    line = s.list.RequestLine(g, nullptr, nullptr, Box(0, 20, 100, 0));
  }
  _BNODE* Add(int32_t l, int32_t t, int32_t r, int32_t b, uint16_t code) {
    // Finds the tail so that the new character follows it; on an empty line last stays null.
    _BNODE* last = line->child;
    while (last && last->next) last = last->next;
    _BNODE* c = s.list.RequestCharacter(line, last, nullptr, Box(l, t, r, b));
    c->wCandNum = 1;
    c->wCandCode[0] = code;
    return c;
  }
};

TEST(LineStats, AveragesSkipNarrowAndFlatCodes) {
  SRecognised f;
  f.Add(0, 9, 9, 0, 'A');   // 10 x 10
  f.Add(12, 19, 15, 0, 'B');  // 4 x 20
  f.Add(20, 1, 40, 0, '-');   // flat: skipped by the height
  f.Add(45, 9, 46, 0, 'i');   // narrow: skipped by the width and the gap
  // The dash is 21 wide and does count here, while the i is left out: 35 / 3 gives 11.
  EXPECT_EQ(Static_Avg_Width_AfterRecog(f.s.list), (10 + 4 + 21) / 3);
  // Here it is the other way round: the i counts with its height of 10 and the dash does not, so
  // 40 / 3 gives 13.
  EXPECT_EQ(Static_Avg_Height_AfterRecog(f.s.list), (10 + 20 + 10) / 3);
  EXPECT_EQ(Static_Avg_Space_AfterRecog(f.s.list, 0), 3);  // only A-B counts: 12 - 9

  SRecognised dots;
  dots.Add(0, 9, 1, 0, 'i');
  dots.Add(3, 1, 4, 0, '.');
  // Both codes are listed as narrow and as gapless, so nothing is counted and the result is -1,
  // not 0.
  EXPECT_EQ(Static_Avg_Width_AfterRecog(dots.s.list), -1);
  EXPECT_EQ(Static_Avg_Space_AfterRecog(dots.s.list, 0), -1);
}

TEST(LineStats, AvgGapMeasuresEmptyColumnRuns) {
  SRecognised f;
  f.Add(0, 9, 9, 0, 'a');
  f.Add(15, 9, 24, 0, 'b');
  EXPECT_EQ(AVGGAP(f.line, 0, 24), 3);  // runs 9..14 and 24: 7 / 2
  EXPECT_EQ(AVGGAP(f.line, 24, 0), 0);  // an empty range
}

TEST(LineStats, SizesPackWidthLowAndHeightHigh) {
  SRecognised f;
  f.Add(0, 9, 39, 0, 'a');   // 40 wide, limited to the line's 21
  f.Add(50, 14, 59, 5, 'b');  // 10 x 10
  const uint64_t avg = AVGSIZE(f.line);
  // The cap turns 40 into 21, and 31 / 2 truncates to 15.
  EXPECT_EQ(static_cast<uint32_t>(avg), (21u + 10u) / 2);
  EXPECT_EQ(static_cast<uint32_t>(avg >> 32), 10u);
  const uint64_t max = MaxWidthHeight(f.line, 40, 60);
  // The centre of a is 19 and that of b is 54, so the range 40 to 60 picks b alone.
  EXPECT_EQ(static_cast<uint32_t>(max), 10u);
  EXPECT_EQ(MaxWidthHeight(f.line, 70, 90), 0u);
  SRecognised empty;
  EXPECT_EQ(AVGSIZE(empty.line), (uint64_t{1} << 32) | 1u);
}

TEST(LineStats, SortBListTurnsMarkedGroupsByOrientation) {
  SList s;
  _BLIST& l = s.list;
  _BNODE* marked = l.RequestGroup(nullptr, nullptr, Box(0, 0, 0, 0));
  marked->dwCustom = 1002;
  _BNODE* plain = l.RequestGroup(marked, nullptr, Box(0, 0, 0, 0));
  for (_BNODE* g : {marked, plain}) {
    _BNODE* line = l.RequestLine(g, nullptr, nullptr, Box(0, 9, 50, 0));
    // The lefts 20, 5 and 40 are sorted in neither direction, so an ascending and a descending
    // sort both have work to do.
    for (int32_t left : {20, 5, 40}) l.RequestCharacter(line, nullptr, line->child, Box(left, 9, left + 3, 0));
  }
  // Orientation 2 reverses the group marked 1002; the plain group is still sorted ascending.
  SortBList(l, 2);
  EXPECT_EQ(marked->child->child->rect.left, 40);
  EXPECT_EQ(plain->child->child->rect.left, 5);
  // Orientation 0 reverses nothing, so the marked group returns to ascending order whatever the
  // call before did.
  SortBList(l, 0);
  EXPECT_EQ(marked->child->child->rect.left, 5);
}

TEST(LineStats, IsFileExistingOpensForReading) {
  // One of the two files is enough, as a system may lack the other.
  EXPECT_TRUE(IsFileExisting("/etc/hostname") || IsFileExisting("/etc/passwd"));
  EXPECT_FALSE(IsFileExisting("/nonexistent/file"));
  EXPECT_FALSE(IsFileExisting(nullptr));
}

}  // namespace
}  // namespace pixeltools
