// The dictionaries made at build time: every word they hold is found where
// the segmenter looks for it.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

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

// What FindInTable gives for the first n bytes of text in a table, through
// the main dictionary's index (filter) or by walking the chain (null).
std::tuple<int, int, uint8_t, std::string> LookUp(int table, const std::string& text, int n,
                                                  const format::CDictIndex* filter) {
  SENONEWORD info;
  uint8_t attribute = 0;
  int length = 0;
  const int result =
      FindInTable(table, text.c_str(), n, format::BytePrefix(text.c_str()), filter, kDicMain, &info, &length, &attribute);
  std::string lines;
  WordinfoToString(info, &lines);
  return {result, length, attribute, lines};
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
        const auto lookup = [&](const format::CDictIndex* with) { return LookUp(1, text, 2, with); };
        const auto kept = lookup(filter);
        ASSERT_EQ(kept, lookup(nullptr)) << "character " << lead << "/" << trail << ", pass " << pass;
        found += std::get<1>(kept) > 0 ? 1 : 0;
      }
    }
  }
  EXPECT_GT(found, 2u * 5000u);
  CloseDictFiles();
}

// The same for pairs of characters in the two-unit table, whose outcomes are
// kept for the pairs met last: every two-character word of the dictionary,
// the pair with its second character changed, and the pair again once kept.
TEST(BuiltDictionaryTest, KeptTwoUnitLookupsAgreeWithTheWalk) {
  ASSERT_EQ(OpenDictFiles(HANSEG_BUILT_DICT_DIR), 1);
  const format::CDictIndex* filter = TableFilter();
  ASSERT_NE(filter, nullptr);
  const std::string after = test::T("　");
  std::vector<std::string> pairs;
  ASSERT_TRUE(format::ForEachWord(*Dicts().bfp, [&](int table, const std::string& key, const auto&) {
    if (table != 0 && key.size() == 4 && static_cast<uint8_t>(key[0]) >= 0x81 && static_cast<uint8_t>(key[2]) >= 0x81) {
      pairs.push_back(key);
      std::string other = key;
      other[3] = static_cast<char>(static_cast<uint8_t>(other[3]) == 0xFE ? 0x40 : static_cast<uint8_t>(other[3]) + 1);
      pairs.push_back(other);
    }
  }));
  ASSERT_GT(pairs.size(), 100000u);
  size_t found = 0;
  for (const std::string& pair : pairs) {
    const std::string text = pair + after;
    const auto lookup = [&](const format::CDictIndex* with) { return LookUp(2, text, 4, with); };
    const auto walked = lookup(nullptr);
    ASSERT_EQ(lookup(filter), walked) << "pair at " << found;
    ASSERT_EQ(lookup(filter), walked) << "pair at " << found << ", kept";
    found += std::get<1>(walked) > 0 ? 1 : 0;
  }
  EXPECT_GT(found, pairs.size() / 2);
  CloseDictFiles();
}

}  // namespace
}  // namespace seg::HANSEG_NS
