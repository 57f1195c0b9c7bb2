#include "segmentation/sentence_cut.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "segmentation/test_support.h"

namespace seg::HANSEG_NS {
namespace {

using test::FromT;
using test::T;

class SentenceCutTest : public testing::Test {
 protected:
  void SetUp() override { test::InstallFixtureDictionary(); }
  void TearDown() override { CloseDictFiles(); }

  // The entries of a sentence in UTF-8, joined by '/'; with an inventory,
  // FindAllWordSimple records the words in it.
  static std::string Cut(const std::string& sentence, int capacity = 256, SENWORD* inventory = nullptr) {
    std::vector<LEXICAL> list(static_cast<size_t>(capacity), LEXICAL{'2', nullptr});
    int count = -1;
    if (inventory != nullptr) {
      EXPECT_EQ(FindAllWordSimple(sentence.c_str(), list.data(), capacity, &count, inventory), 1);
    } else {
      EXPECT_EQ(CutSentence(sentence.c_str(), list.data(), capacity, &count), 1);
    }
    std::string joined;
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(list[static_cast<size_t>(i)].tag, '0');
      joined += (i > 0 ? "/" : "") + FromT(list[static_cast<size_t>(i)].word);
    }
    EXPECT_EQ(list[static_cast<size_t>(count)].tag, '2');
    for (LEXICAL& e : list) {
      std::free(e.word);
    }
    return joined;
  }
};

TEST_F(SentenceCutTest, CutsSentencesIntoWords) {
  struct SCase {
    std::string sentence;
    std::string words;  // UTF-8, traditional for Big5 where it differs
    std::string words_big5;
  };
  const std::string latin48(48, 'x');
  const SCase cases[] = {
      {T("你好#"), "你好", ""},
      {T("中") + "abc#", "中/abc", ""},  // the splitter's closing '#' is not part of the text
      {T("中") + "a#b#", "中/a#b", ""},
      {T("中") + latin48 + T("国"), "中/" + latin48.substr(0, 47) + "/x/国", "中/" + latin48.substr(0, 47) + "/x/國"},
      {T("中") + "---" + T("国"), "中/-/国", "中/-/國"},
      {T("书的书们"), "书/书们", "書/書們"},       // 们 joins an unmatched word ...
      {T("书的们"), "书/们", "書/們"},             // ... but not after 的
      {T("的"), "", ""},                           // an unmatched 的 gives no entry
      {T("实现在家里", "實現在家裡"), "实现/在/家里", "實現/在/家裡"},  // a fixed split first
      {T("研究生命科学", "研究生命科學"), "研究/生命/科学", "研究/生命/科學"},  // AB marked, BC unmarked
      {T("大学生活", "大學生活"), "大学/生活", "大學/生活"},  // AB, BC marked, CD unmarked
      {T("在家里", "在家裡"), "在/家里", "在/家裡"},  // 在 opens a two-character word that may overlap
      {"a " + T("中") + " b,c.", "a/中/b,c.", ""},
  };
  for (const SCase& c : cases) {
    const std::string expected = test::kBig5 && !c.words_big5.empty() ? c.words_big5 : c.words;
    EXPECT_EQ(Cut(c.sentence), expected) << FromT(c.sentence);
  }
}

// The segmenter keeps no inventory and looks words up for their lengths and
// marks only; recording one must not change a word.
TEST_F(SentenceCutTest, RecordingAnInventoryLeavesTheWordsAsTheyAre) {
  for (const std::string& sentence :
       {T("研究生命科学", "研究生命科學"), T("大学生活", "大學生活"), T("实现在家里", "實現在家裡"),
        T("书的书们"), T("中国人民你好北京", "中國人民你好北京"), "a " + T("中") + " b,c."}) {
    SENWORD inventory;
    const std::string recorded = Cut(sentence, 256, &inventory);
    EXPECT_EQ(recorded, Cut(sentence)) << FromT(sentence);
    EXPECT_GT(inventory.word_is.count + inventory.noun_is.count, 0) << FromT(sentence);
  }
  SENWORD inventory;
  Cut(T("研究生命科学", "研究生命科學"), 256, &inventory);
  EXPECT_EQ(findoneword(T("科学", "科學").c_str(), "word", inventory), 1);
}

TEST_F(SentenceCutTest, ManyUnmatchedCharactersDoNotEndTheSentence) {
  // 60 different characters that no dictionary word holds.
  std::string sentence;
  std::string expected;
  const std::string all =
      T("甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未申酉戌亥东南西北春夏秋冬金木水火土日月星山川河海风雨雷电江湖桥路村城松柏竹梅兰菊",
        "甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未申酉戌亥東南西北春夏秋冬金木水火土日月星山川河海風雨雷電江湖橋路村城松柏竹梅蘭菊");
  for (size_t i = 0; i < all.size(); i += 2) {
    if (!expected.empty()) {
      expected += "/";
    }
    expected += FromT(all.substr(i, 2));
  }
  EXPECT_GT(all.size() / 2, 41u);
  EXPECT_EQ(Cut(all), expected);
}

TEST_F(SentenceCutTest, AFullListEndsTheSentence) {
  // Capacity 5 leaves room for three entries and the end marker.
  EXPECT_EQ(Cut(T("中国人民你好北京", "中國人民你好北京"), 5), test::kBig5 ? "中國人/民/你好" : "中国人/民/你好");
}

TEST_F(SentenceCutTest, OverlapChainsGiveTheirSegments) {
  SWaveSegment segments[kMaxWaveSegments];
  const std::string text = T("研究生命");
  ASSERT_EQ(GetWaveInfo(text.c_str(), 4, segments), 2);
  EXPECT_EQ(segments[0].pos, 0);
  EXPECT_EQ(segments[0].len, 4);
  EXPECT_EQ(segments[1].pos, 4);
  EXPECT_EQ(segments[1].len, 4);
  EXPECT_EQ(IsNum("\xA3\xB5", 2), 1);
  EXPECT_EQ(IsNum("7", 1), 1);
  EXPECT_EQ(IsNum("77", 2), 0);
  EXPECT_EQ(IsAscString("abc"), 1);
  EXPECT_EQ(IsAscString(T("中").c_str()), 0);
  EXPECT_EQ(IsAlorNum('z'), 1);
}

}  // namespace
}  // namespace seg::HANSEG_NS
