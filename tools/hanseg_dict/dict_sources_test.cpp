#include "tools/hanseg_dict/dict_sources.h"

#include <gtest/gtest.h>

namespace seg::tools {
namespace {

TEST(DictSourcesTest, PinyinTakesToneNumbers) {
  EXPECT_EQ(NumberedPinyin("shū"), "shu1");
  EXPECT_EQ(NumberedPinyin("lǜ"), "lv4");
  EXPECT_EQ(NumberedPinyin("de"), "de5");
}

// A folder opens as a stream that fails on its first read; the lists would
// come out empty and the dictionaries be built without words.
TEST(DictSourcesTest, ListsThatCannotBeReadAreRefused) {
  const std::string folder = testing::TempDir();
  std::vector<SSourceWord> words;
  SHandLists lists;
  std::string error;
  EXPECT_FALSE(LoadWordList(folder, &words, &error));
  EXPECT_NE(error.find(folder), std::string::npos) << error;
  EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(LoadHandLists(folder, &lists, &error));
  EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
  EXPECT_FALSE(LoadWordList(folder + "/none.txt", &words, &error));
}

}  // namespace
}  // namespace seg::tools
