#include "tools/cjk_phrase/phrase_builder.h"

#include "ocr/cjkcore/cjk_phrase_file.h"
#include "ocr/hangulrec/hangulrec.h"

#include <gtest/gtest.h>

#include <cstring>

namespace cjk_phrase {
namespace {

TEST(CjkPhraseTest, ComposesConjoiningJamo) {
  // 각각 and 한국 as the Korean dictionary spells them.
  EXPECT_EQ(DictionaryWord("\u1100\u1161\u11a8\u1100\u1161\u11a8/67"), U"각각");
  EXPECT_EQ(DictionaryWord("\u1112\u1161\u11ab\u1100\u116e\u11a8"), U"한국");
  EXPECT_EQ(ComposeHangul(U"\u1100\u1161A\u1102"), U"가A\u1102");
  EXPECT_EQ(DictionaryWord("1\xFF/2"), U"");
}

TEST(CjkPhraseTest, FollowersByWordsThenCode) {
  // 가 is followed by 나 in two words, by 다 and 각 in one each (각 has
  // the lower code); 나 by 가 and 다 once each; the Hanja 一 by 가.
  const std::vector<std::u32string> words = {U"가나", U"가나가나", U"가다", U"가각", U"나다", U"一가", U"A가"};
  std::vector<uint8_t> file;
  std::string error;
  ASSERT_TRUE(BuildKoreanPhraseFile(words, &file, &error)) << error;
  ASSERT_TRUE(cjkcore::CheckPhraseFile(file.data(), file.size(), kPhraseOffsets, &error)) << error;
  const auto list = [&file](uint8_t lead, uint8_t trail) {
    const int32_t s = lead * 94 + trail - 16705;
    uint32_t from, to;
    std::memcpy(&from, file.data() + 4 * s, 4);
    std::memcpy(&to, file.data() + 4 * (s + 1), 4);
    return std::vector<uint8_t>(file.begin() + from, file.begin() + to);
  };
  EXPECT_EQ(list(0xB0, 0xA1), (std::vector<uint8_t>{0xB3, 0xAA, 0xB0, 0xA2, 0xB4, 0xD9}));  // 나 각 다
  EXPECT_EQ(list(0xB3, 0xAA), (std::vector<uint8_t>{0xB0, 0xA1, 0xB4, 0xD9}));  // 가 다
  EXPECT_EQ(list(0xEC, 0xE9), (std::vector<uint8_t>{0xB0, 0xA1}));
  EXPECT_TRUE(list(0xB4, 0xD9).empty());
}

}  // namespace
}  // namespace cjk_phrase
