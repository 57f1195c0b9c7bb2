/*
 * Pins the exact output text of the three functions on short Hebrew, Latin and ideographic
 * samples, along with two inputs they must refuse.
 */
#include "tools/rtlshow/rtl_show.h"

#include <gtest/gtest.h>

namespace {

// Hebrew alef, bet, gimel as UTF-8.
#define U_HA "\xD7\x90"
#define U_HB "\xD7\x91"
#define U_HG "\xD7\x92"

TEST(RtlShow, ReordersThroughTheCharsetAndBack) {
  rtlshow::SReorderRequest request;
  request.utf8 = U_HA U_HB U_HG " ab";
  rtlshow::SShown shown = rtlshow::Reorder(request);
  ASSERT_TRUE(shown.ok) << shown.error;
  // Offsets count code page bytes, one per Hebrew letter: "ab" sits at 4 and 5, the space at 3. In
  // UTF-8 "ab" would be at 7 and 8.
  EXPECT_EQ(shown.text, "visual: ab " U_HG U_HB U_HA "\npositions: 4 5 3 2 1 0\n");

  request.utf8 = U_HA U_HB " /" U_HG;
  request.term = true;
  shown = rtlshow::Reorder(request);
  ASSERT_TRUE(shown.ok) << shown.error;
  EXPECT_EQ(shown.text, "visual: /" U_HG " " U_HB U_HA "\n");

  // term is still set from above, but the conversion fails before that branch is reached.
  request.utf8 = "\xE4\xB8\x80";  // not in code page 1255
  EXPECT_FALSE(rtlshow::Reorder(request).ok);
}

TEST(RtlShow, ShowsBidiAndParseLine) {
  rtlshow::SShown shown = rtlshow::Bidi(U_HA U_HB " 12", -1);
  ASSERT_TRUE(shown.ok);
  EXPECT_EQ(shown.text, "direction: right-to-left\nvisual: 12 " U_HB U_HA "\npositions: 3 4 2 1 0\n");

  // Ideographs are left-to-right letters wherever they are in their range.
  shown = rtlshow::Bidi("\xE4\xB8\xAD\xE6\x96\x87 " U_HA U_HB, -1);
  ASSERT_TRUE(shown.ok);
  // Only the Hebrew run, logical 3 and 4, is reversed.
  EXPECT_EQ(shown.text, "direction: left-to-right\nvisual: \xE4\xB8\xAD\xE6\x96\x87 " U_HB U_HA "\npositions: 0 1 2 4 3\n");
  shown = rtlshow::Bidi("\xE4\xB8\xAD \xE6\x96\x87", 1);
  ASSERT_TRUE(shown.ok);
  EXPECT_EQ(shown.text, "direction: right-to-left\nvisual: \xE4\xB8\xAD \xE6\x96\x87\npositions: 0 1 2\n");

  rtlshow::SParseRequest parse;
  parse.utf8 = "abc def";
  parse.position = 5;
  parse.delimiters = "default";
  parse.patterns = {"[a-z]+"};
  shown = rtlshow::Parse(parse);
  ASSERT_TRUE(shown.ok);
  EXPECT_EQ(shown.text, "ranges: 1\n  4 7 \"def\"\n");
  // Byte 3 is the space, a default delimiter, so the position is refused.
  parse.position = 3;
  EXPECT_FALSE(rtlshow::Parse(parse).ok);
}

}  // namespace
