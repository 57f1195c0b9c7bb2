// The dictionaries made at build time: every word they hold is found where
// the segmenter looks for it.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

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

// The one-unit lookup of a double-byte character is kept per character once
// made; the kept outcome must be what walking the table's chain finds, for
// every character, the first time and afterwards.
TEST(BuiltDictionaryTest, KeptOneUnitLookupsAgreeWithTheWalk) {
  ASSERT_EQ(OpenDictFiles(HANSEG_BUILT_DICT_DIR), 1);
  const format::CDictIndex* filter = TableFilter();
  ASSERT_NE(filter, nullptr);
  const std::string after = test::T("　");
  size_t found = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        const std::string text = std::string{static_cast<char>(lead), static_cast<char>(trail)} + after;
        const auto lookup = [&](const format::CDictIndex* with) {
          SENONEWORD info;
          uint8_t attribute = 0;
          int length = 0;
          const int result = FindInTable(1, text.c_str(), 2, format::BytePrefix(text.c_str()), with, kDicMain, &info,
                                         &length, &attribute);
          std::string lines;
          WordinfoToString(info, &lines);
          return std::make_tuple(result, length, attribute, lines);
        };
        const auto kept = lookup(filter);
        ASSERT_EQ(kept, lookup(nullptr)) << "character " << lead << "/" << trail << ", pass " << pass;
        found += std::get<1>(kept) > 0 ? 1 : 0;
      }
    }
  }
  EXPECT_GT(found, 2u * 5000u);
  CloseDictFiles();
}

}  // namespace
}  // namespace seg::HANSEG_NS
