/*
 * Checks the Hangul component records against literal expected bytes and the Korean class table at
 * chosen positions, then joins the two by passing the records of the table's syllables to the
 * recognizer's own check.
 */
#include "tools/cjk_train/ksc_set.h"

#include "ocr/hangulrec/hangulrec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cjk_train {
namespace {

TEST(KscSetTest, ComponentRecordsOfEachLayout) {
  struct SCase {
    char32_t syllable;
    std::vector<uint8_t> record;
  };
  // 값 is U+AC12, index 18: initial 0 gives 40, vowel 0 gives 1 and final 18 gives 45 and 46, so
  // the layout is 41.
  const SCase cases[] = {
      {U'가', {21, 40, 1}},         {U'고', {22, 40, 20}},        {U'과', {31, 40, 20, 1}},
      {U'곡', {32, 40, 20, 40}},    {U'각', {33, 40, 1, 40}},     {U'값', {41, 40, 1, 45, 46}},
      {U'광', {42, 40, 20, 1, 47}}, {U'옮', {43, 47, 20, 43, 44}}, {U'괆', {51, 40, 20, 1, 43, 44}},
      {U'깎', {33, 54, 1, 54}},     {U'있', {33, 47, 2, 57}},     {U'의', {31, 47, 22, 2}},
  };
  for (const SCase& c : cases) {
    std::vector<uint8_t> want = c.record;
    // The cases list only the bytes in use, while a record has six with zeros after the last part.
    want.resize(6, 0);
    const auto got = HangulComponents(c.syllable);
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end()), want) << static_cast<uint32_t>(c.syllable);
  }
  EXPECT_EQ(HangulComponents(U'A')[0], 0);
}

TEST(KscSetTest, ClassCharactersAndTheirRecords) {
  std::vector<char32_t> unicode;
  std::string error;
  // The assertions stop the test here, because the lines below index the table.
  ASSERT_TRUE(KoreanClassCharacters(&unicode, &error)) << error;
  ASSERT_EQ(unicode.size(), kClassEnd);
  EXPECT_EQ(unicode[0], U'가');
  EXPECT_EQ(unicode[2349], U'힝');
  EXPECT_EQ(unicode[5618], U'一');
  EXPECT_EQ(unicode[kFullSymbolBase], U'‘');
  EXPECT_EQ(unicode[kFullSymbolBase + 3], U'”');
  EXPECT_EQ(unicode[kLatinBase], U'a');
  // Every syllable's record passes the library's check.
  std::vector<uint8_t> records;
  // The syllables are the first classes of the table, so the records lie in class order, six bytes
  // each.
  for (int s = 0; s < kHangulClasses; ++s) {
    const auto r = HangulComponents(unicode[s]);
    records.insert(records.end(), r.begin(), r.end());
  }
  EXPECT_TRUE(hangulrec::CheckComponentRecords(records.data(), &error)) << error;
}

}  // namespace
}  // namespace cjk_train
