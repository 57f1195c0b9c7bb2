// The dictionaries made at build time: every word they hold is found where
// the segmenter looks for it.
#include <gtest/gtest.h>

#include "segmentation/dict_writer.h"
#include "segmentation/dictionary.h"
#include "segmentation/test_support.h"

namespace seg::HANSEG_NS {
namespace {

TEST(BuiltDictionaryTest, EveryWordIsFoundWhereTheSegmenterLooks) {
  ASSERT_EQ(OpenDictFiles(HANSEG_BUILT_DICT_DIR), 1);
  format::CDictFile* file = Dicts().bfp.get();
  size_t words = 0;
  size_t missed = 0;
  size_t specials = 0;
  const std::string after = test::T("　");  // any double-byte character ends the last unit
  ASSERT_TRUE(format::ForEachWord(*file, [&](int table, const std::string& key, const auto& meanings) {
    if (table == 0) {
      ++specials;
      return;
    }
    ++words;
    EXPECT_FALSE(meanings.empty());
    const std::string text = key + after;
    int n = 0;
    const format::ETable where = format::PlaceKey(key, &n);
    SENONEWORD info;
    uint8_t attribute = 0;
    int length = 0;
    switch (where) {
      case format::ETable::kThree:
        FindlongWordWithThreeHash(text.c_str(), &info, format::CreateThreeHash(text.c_str(), n, 1), &length,
                                  kDicMain, &attribute);
        break;
      case format::ETable::kTwo:
        FindlongWordWithTwoHash(text.c_str(), &info, format::CreateTwoHash(text.c_str(), n, 1), &length,
                                kDicMain, &attribute);
        break;
      case format::ETable::kOne:
        FindlongWordWithOneHash(text.c_str(), &info, format::CreateOneHash(text.c_str(), n, 1), &length,
                                kDicMain, &attribute, n);
        break;
      default:
        break;
    }
    if (length != static_cast<int>(key.size())) {
      ++missed;
    }
  }));
  EXPECT_GT(words, 200000u);
  EXPECT_GT(specials, 10u);
  EXPECT_EQ(missed, 0u);
  CloseDictFiles();
}

}  // namespace
}  // namespace seg::HANSEG_NS
