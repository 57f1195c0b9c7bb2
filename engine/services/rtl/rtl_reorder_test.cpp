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

// One reordering: input, charset letter, base and display direction, output.
struct SReorderCase {
  const char* in;
  char letter;
  e_dir base;
  e_dir display;
  const char* out;
};

std::string Rtl(std::string text, char letter, e_dir base, e_dir display) {
  EXPECT_EQ(invert_rtl(text.data(), letter, base, display, nullptr), 0);
  return text;
}

TEST(InvertRtl, ReordersPlainTextForDisplay) {
  const SReorderCase cases[] = {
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
  for (const SReorderCase& c : cases) {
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

std::string Html(const std::string& text, char letter, e_dir base, e_dir display) {
  char* out = nullptr;
  EXPECT_EQ(invert_html(&out, 0, text.c_str(), base, letter, true, display, nullptr), 0);
  std::string result = out != nullptr ? out : "";
  free(out);
  return result;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

TEST(InvertHtml, KeepsMarkupBalancedWhileReversing) {
  const SReorderCase cases[] = {
      // An element crossing the border of a reversed run is closed before
      // the border and reopened after it.
      {"<B>ab " HA "</B>", 'L', DIR_RTL, DIR_LTR, "<B>" HA " </B><B>ab</B>"},
      // An element wholly inside a reversed run keeps its tags in order.
      {"x " HA "<B>" HB "</B>" HC " y", 'L', DIR_LTR, DIR_LTR, "x " HC "<B>" HB "</B>" HA " y"},
      // Unmatched end tags and nested starts of an open name disappear;
      // unclosed tags are closed at the end; a second FONT closes the first.
      {"a</I>b", 'A', DIR_LTR, DIR_LTR, "ab"},
      {"<B>a<B>b</B>", 'A', DIR_LTR, DIR_LTR, "<B>ab</B>"},
      {"<b>a", 'A', DIR_LTR, DIR_LTR, "<b>a</B>"},
      {"<font size=1>a<font size=2>b", 'A', DIR_LTR, DIR_LTR, "<font size=1>a</FONT><font size=2>b</FONT>"},
      // Entities come back as their character, re-escaped where needed.
      {"a &amp; &lt;b&gt; &#65;&eacute;", 'A', DIR_LTR, DIR_LTR, "a &amp; &lt;b&gt; A\xE9"},
      // A charset element switches the right-to-left letters inside it only.
      {"<charset c=L>" HA HB "</charset> " HA HB, 'A', DIR_LTR, DIR_LTR,
       "<charset c=L>" HB HA "</charset> " HA HB},
      // Brackets mirrored in a right-to-left run are still escaped.
      {HA "&lt;" HB, 'L', DIR_RTL, DIR_LTR, HB "&gt;" HA},
      // Main direction tags take the base direction; a bracket that starts
      // no tag is a character.
      {HA "<br>" HB " a < b", 'L', DIR_RTL, DIR_LTR, "a &lt; b " HB "<br>" HA},
  };
  for (const SReorderCase& c : cases) {
    EXPECT_EQ(Html(c.in, c.letter, c.base, c.display), c.out) << c.in;
  }
}

TEST(InvertHtml, ManyElementsCrossingRunBordersStayBalanced) {
  // Each element starts in a right-to-left run and ends in a left-to-right
  // one, so each is closed and reopened at the border.
  std::string text = "<I>";
  for (int i = 0; i < 1000; ++i) {
    text += "<B>" HA "b</B>";
  }
  std::string out = Html(text, 'L', DIR_LTR, DIR_LTR);
  EXPECT_EQ(Count(out, "<B>"), 2000u);
  EXPECT_EQ(Count(out, "</B>"), 2000u);
  EXPECT_EQ(Count(out, "<I>"), Count(out, "</I>"));
  EXPECT_EQ(Count(out, "<B>" HA "</B><B>b</B>"), 999u);
}

TEST(InvertHtml, ClosingTagPoolLimits) {
  // Unclosed tags are closed from a 200-byte pool: "</" name ">" and a
  // terminator each. Seven 19-letter names and one of 13 letters use 178
  // bytes; another 19-letter name no longer fits and the call fails.
  auto tag = [](char c, int length) { return "<" + std::string(static_cast<size_t>(length), c) + ">"; };
  std::string text;
  for (char c = 'A'; c < 'H'; ++c) {
    text += tag(c, 19);
  }
  text += tag('H', 13);
  char* out = nullptr;
  std::string failing = text + tag('I', 19) + "x";
  EXPECT_EQ(invert_html(&out, 0, failing.c_str(), DIR_LTR, 'A', true, DIR_LTR, nullptr), 1);
  EXPECT_EQ(out, nullptr);
  // With fewer than 20 bytes left, later unclosed tags get empty closings.
  std::string full = text + tag('I', 14) + tag('J', 19) + "x";
  std::string result = Html(full, 'A', DIR_LTR, DIR_LTR);
  std::string lastClosing = "</" + std::string(14, 'I') + ">";
  ASSERT_GT(result.size(), lastClosing.size());
  EXPECT_EQ(result.substr(result.size() - lastClosing.size()), lastClosing);
  EXPECT_EQ(result.find("</J"), std::string::npos);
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

}  // namespace
