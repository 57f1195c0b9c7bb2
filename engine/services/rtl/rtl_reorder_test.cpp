#include "engine/services/rtl/rtl_reorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Hebrew letters of code page 1255 in logical order, and Arabic letters of
// code page 1256.
#define HA "\xE0"
#define HB "\xE1"
#define HC "\xE2"
#define HD "\xE3"
#define AA "\xC7"
#define AB "\xC8"

std::string Rtl(std::string text, char letter, e_dir base, e_dir display) {
  EXPECT_EQ(invert_rtl(text.data(), letter, base, display, nullptr), 0);
  return text;
}

TEST(InvertRtl, ReordersPlainTextForDisplay) {
  struct Case {
    const char* in;
    char letter;
    e_dir base;
    e_dir display;
    const char* out;
  };
  const Case cases[] = {
      {HA HB HC " ab", 'L', DIR_RTL, DIR_LTR, "ab " HC HB HA},
      {HA " 123 " HB, 'L', DIR_RTL, DIR_LTR, HB " 123 " HA},
      {HA " 1,000.50 " HB, 'L', DIR_RTL, DIR_LTR, HB " 1,000.50 " HA},
      {HA " 12:30 " HB, 'L', DIR_RTL, DIR_LTR, HB " 12:30 " HA},
      {HA " $5 " HB, 'L', DIR_RTL, DIR_LTR, HB " $5 " HA},
      {HA " 5% " HB, 'L', DIR_RTL, DIR_LTR, HB " 5% " HA},
      // A separator that no digit follows is neutral and goes with the letters.
      {HA " 5- " HB, 'L', DIR_RTL, DIR_LTR, HB " -5 " HA},
      // Brackets are mirrored in right-to-left runs only.
      {HA "(" HB ")", 'L', DIR_RTL, DIR_LTR, "(" HB ")" HA},
      {HA " f(x)y " HB, 'L', DIR_RTL, DIR_LTR, HB " f(x)y " HA},
      // A Hebrew word inside left-to-right text.
      {"ab " HA HB " cd", 'L', DIR_LTR, DIR_LTR, "ab " HB HA " cd"},
      // Display in the base direction reverses only the runs against it.
      {HA HB " ab", 'L', DIR_RTL, DIR_RTL, HA HB " ba"},
      // Arabic letters of code page 1256.
      {AA AB " 12", 'M', DIR_RTL, DIR_LTR, "12 " AB AA},
      // Without a right-to-left charset the high bytes are neutral.
      {HA HB " ab", 'A', DIR_LTR, DIR_LTR, HA HB " ab"},
      {"", 'L', DIR_RTL, DIR_LTR, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Rtl(c.in, c.letter, c.base, c.display), c.out) << c.in;
  }
}

TEST(InvertRtl, PositionsGiveTheInputOffsetOfEachOutputByte) {
  std::string text = HA HB " ab";
  std::vector<int> positions(text.size(), -9);
  ASSERT_EQ(invert_rtl(text.data(), 'L', DIR_RTL, DIR_LTR, positions.data()), 0);
  EXPECT_EQ(positions, (std::vector<int>{3, 4, 2, 1, 0}));
}

TEST(InvertHtml, NeverWritesPastTheCallersBuffers) {
  // Printing stops before an item whose bytes and the terminator would reach
  // the end of the caller's buffer.
  char small[4];
  char* out = small;
  std::vector<int> positions(8, -9);
  ASSERT_EQ(invert_html(&out, sizeof(small), "abcdef", DIR_LTR, 'A', false, DIR_LTR, positions.data()), 0);
  EXPECT_STREQ(small, "ab");
  EXPECT_EQ(positions, (std::vector<int>{0, 1, -9, -9, -9, -9, -9, -9}));

  // With a positions capacity, no more entries are written.
  char big[16];
  out = big;
  positions.assign(8, -9);
  ASSERT_EQ(invert_html(&out, sizeof(big), "abcdef", DIR_LTR, 'A', false, DIR_LTR, positions.data(), 3), 0);
  EXPECT_STREQ(big, "abcdef");
  EXPECT_EQ(positions, (std::vector<int>{0, 1, 2, -9, -9, -9, -9, -9}));
}

TEST(InvertHtml, AllocatesTheOutputWhenAskedAndRefusesNullArguments) {
  char* out = nullptr;
  ASSERT_EQ(invert_html(&out, 0, HA HB " ab", DIR_RTL, 'L', false, DIR_LTR, nullptr), 0);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out, "ab " HB HA);
  free(out);

  out = nullptr;
  EXPECT_EQ(invert_html(&out, 10, "ab", DIR_LTR, 'A', false, DIR_LTR, nullptr), 1);
  EXPECT_EQ(invert_html(nullptr, 0, "ab", DIR_LTR, 'A', false, DIR_LTR, nullptr), 1);
  EXPECT_EQ(invert_html(&out, 0, nullptr, DIR_LTR, 'A', false, DIR_LTR, nullptr), 1);
}

TEST(InvertRtlExpr, KeepsSlashesAndTokensWithTheirWords) {
  struct Case {
    const char* in;
    char letter;
    const char* out;
  };
  const Case cases[] = {
      {HA HB " /" HC HD, 'L', "/" HD HC " " HB HA},
      {HA HB "$x$", 'L', HB HA "$x$"},
      {HA HB "$x$ " HC, 'L', HC " " HB HA "$x$"},
      // A token at the very start goes to the start.
      {"$x$ " HA HB, 'L', "$x$" HB HA " "},
      // A dollar sign whose token a delimiter interrupts stays a character.
      {HA "$x " HB, 'L', HB " x$" HA},
      {AA AB " /" AA, 'M', "/" AA " " AB AA},
      // Terms of left-to-right charsets stay as they are.
      {HA HB " /" HC HD, 'A', HA HB " /" HC HD},
      {"abc", 'Z', "abc"},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    EXPECT_EQ(invert_rtl_expr(text.data(), c.letter), 0) << c.in;
    EXPECT_EQ(text, c.out) << c.in;
  }
}

TEST(RtlCharset, LettersSelectCharsets) {
  EXPECT_EQ(RtlCharsetOfLetter('L'), 177);
  EXPECT_EQ(RtlCharsetOfLetter('M'), 178);
  EXPECT_EQ(RtlCharsetOfLetter('U'), 253);
  EXPECT_EQ(RtlCharsetOfLetter('A'), 0);
  EXPECT_EQ(RtlCharsetOfLetter('V'), 1);
  EXPECT_EQ(RtlCharsetOfLetter('l'), 1);
}

}  // namespace
