#include "tools/hanseg_dict/dict_sources.h"

#include <gtest/gtest.h>

namespace seg::tools {
namespace {

TEST(DictSourcesTest, PinyinTakesToneNumbers) {
  EXPECT_EQ(NumberedPinyin("shū"), "shu1");
  EXPECT_EQ(NumberedPinyin("lǜ"), "lv4");
  EXPECT_EQ(NumberedPinyin("de"), "de5");
}

}  // namespace
}  // namespace seg::tools
