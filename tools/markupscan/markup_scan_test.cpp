/*
 * Fixes the exact report of ScanReport for one narrow and one wide markup, so a change in wording,
 * order or positions fails here.
 */
#include "tools/markupscan/markup_scan.h"

#include <gtest/gtest.h>

namespace {

TEST(MarkupScan, ReportsTagsRunsAndLinksOfNarrowText) {
  const std::string markup = "ab<charset c=D>cd</charset><a href='file:x.gif'>e";
  // The link is the attribute value without its quotes: the tag starts at 27, the value nine bytes
  // later at 36, and "file:" makes the 5 scheme characters.
  EXPECT_EQ(markupscan::ScanReport(markup, {}),
            "tags: 3 (scanned to the end)\n"
            "  2-15 open charset c=D\n"
            "  17-27 close charset\n"
            "  27-48 open a href='file:x.gif'\n"
            "charset runs: 3\n"
            "  0-2 charset 0\n"
            "  15-17 charset 204\n"
            "  27-49 charset 0\n"
            "file links: 1\n"
            "  36-46 scheme characters 5\n");
}

TEST(MarkupScan, ReportsWideTextInFourBytePositionsAndCutMarkup) {
  markupscan::SScanOptions wide;
  wide.wide = true;
  // The two UTF-8 bytes of the first letter become one wide character, so the tag starts at 4; its
  // 15 characters take 60 bytes and end at 64. The cut "<b" is not counted.
  EXPECT_EQ(markupscan::ScanReport("\xc3\xa9<img src=a.png><b", wide),
            "tags: 1 (not scanned to the end: malformed or cut markup)\n"
            "  4-64 open img src=a.png\n"
            "file links: 1\n"
            "  40-60 scheme characters 0\n");
}

}  // namespace
