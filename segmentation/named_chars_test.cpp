// Every character the segmenter names must have the code that glibc's
// converters give it, in both code pages.
#include "segmentation/named_chars.h"

#include <gtest/gtest.h>

#include "segmentation/test_support.h"

namespace seg::HANSEG_NS {
namespace {

struct SNamed {
  const char* name;
  const char* gb_text;
  const char* gb;
  const char* big5_text;
  const char* big5;
};

#define HANSEG_LIST_CHAR(name, gb_text, gb, big5_text, big5) SNamed{#name, gb_text, gb, big5_text, big5},
const SNamed kNamed[] = {HANSEG_NAMED_CHARS(HANSEG_LIST_CHAR) HANSEG_ADJECTIVE_CHARS(HANSEG_LIST_CHAR)};
#undef HANSEG_LIST_CHAR

TEST(NamedCharsTest, CodesMatchTheConverters) {
  for (const SNamed& n : kNamed) {
    EXPECT_EQ(test::Enc(n.gb_text, false), n.gb) << n.name;
    if (n.big5_text[0] != '\0') {
      EXPECT_EQ(test::Enc(n.big5_text, true), n.big5) << n.name;
    } else {
      EXPECT_STREQ(n.big5, "") << n.name;
    }
  }
  EXPECT_EQ(test::T("个", "個"), ch::kGe);
}

TEST(NamedCharsTest, AbsentCharactersNeverMatch) {
  EXPECT_EQ(ch::starts("\xC8\xFE", ch::kSanCap), !test::kBig5);
  EXPECT_FALSE(ch::starts(nullptr, ch::kYi));
}

}  // namespace
}  // namespace seg::HANSEG_NS
