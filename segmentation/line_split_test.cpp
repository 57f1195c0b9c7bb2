/*
 * Runs lines through TransHanseg with a fixture dictionary and compares the words that come back,
 * then checks the time and number tests on their own. The shared helper joins the words with '/',
 * verifies the shape of the list on the way and frees it, so the cases hold just a line and its
 * expected split. Expectations are in UTF-8, with a traditional variant where the Big5 build gives
 * different text.
 */
#include "segmentation/line_split.h"

#include <gtest/gtest.h>

#include <cstring>

#include "segmentation/test_support.h"

namespace seg::HANSEG_NS {
namespace {

using test::FromT;
using test::T;

class LineSplitTest : public testing::Test {
 protected:
  void SetUp() override { test::InstallFixtureDictionary(); }
  void TearDown() override { CloseDictFiles(); }

  // Entries of a line in UTF-8 joined by '/'; *count receives their number.
  static std::string Split(const std::string& line, int max = 256, int* count_out = nullptr) {
    std::vector<LEXICAL> out(static_cast<size_t>(max), LEXICAL{'2', nullptr});
    int count = -1;
    EXPECT_EQ(HANSEG_NS::TransHanseg(line.c_str(), out.data(), max, &count), 1);
    std::string joined;
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(out[static_cast<size_t>(i)].tag, '0');
      EXPECT_LE(std::strlen(out[static_cast<size_t>(i)].word), 47u);
      joined += (i > 0 ? "/" : "") + FromT(out[static_cast<size_t>(i)].word);
    }
    // The last slot is reserved for the end marker, so even a full list reports at most max - 1
    // words.
    EXPECT_LT(count, max);
    EXPECT_EQ(out[static_cast<size_t>(count)].tag, '2');
    for (LEXICAL& e : out) {
      HANSEG_NS::free_lexical(&e);
    }
    if (count_out != nullptr) {
      *count_out = count;
    }
    return joined;
  }
};

TEST_F(LineSplitTest, SplitsLinesAtPunctuationAndScriptChanges) {
  struct SCase {
    std::string line;
    std::string words;       // UTF-8 (simplified)
    std::string words_big5;  // when the traditional text differs
  };
  // Context decides what a colon does. In 在12：30 the piece is already Chinese and has digits on
  // both sides, so the colon stays; in 12：30 the piece is still single-byte, so 12 is flushed
  // first. Likewise a(中 has its open bracket blanked at the end of the line, while a(b is flushed
  // whole by its last byte.
  const SCase cases[] = {
      {"", "", ""},
      {"hello, world.", "hello,/world.", ""},
      {T("你好。"), "你好", ""},
      {T("你好、中国", "你好、中國"), "你好/、/中国", "你好/、/中國"},
      {T("在12：30开会", "在12：30開會"), "在/12:30/开会", "在/12:30/開會"},
      {T("12：30开会", "12：30開會"), "12/30/开会", "12/30/開會"},
      {T("价格3·5元", "價格3·5元"), "价格/3.5/元", "價格/3.5/元"},
      {T("abc。def"), "abc/def", ""},
      {T("2008年12月起"), "2008年12月/起", ""},
      {"a(" + T("中"), "a/中", ""},
      {"a(b", "a(b", ""},
      {T("中") + ".a b", "中/a b", ""},  // the character after the space is kept
      {T("中国", "中國") + "\r\n" + T("你好"), "中国/你好", "中國/你好"},
      {T("ＡＢＣ１２３中国", "ＡＢＣ１２３中國"), "ABC123/中国", "ABC123/中國"},
      {"9:30 ok", "9:30 ok", ""},
      {"25:00 x", "25:/00 x", ""},
      {"9:305 x", "9:/305 x", ""},
      {"   " + T("你好") + "\t  ok", "你好/ok", ""},
  };
  for (const SCase& c : cases) {
    const std::string expected = test::kBig5 && !c.words_big5.empty() ? c.words_big5 : c.words;
    EXPECT_EQ(Split(c.line), expected) << FromT(c.line);
  }
}

TEST_F(LineSplitTest, LongPiecesAreCutWithoutLosingText) {
  const std::string latin(100, 'q');
  // At 100 bytes the piece is below the long-piece limit of 125; the cuts come from the 47 bytes
  // an entry can hold: 47 + 47 + 6.
  EXPECT_EQ(Split(latin), latin.substr(0, 47) + "/" + latin.substr(0, 47) + "/" + latin.substr(0, 6));
  // 200 characters without a terminator: every one of them comes back.
  std::string run;
  // A piece of 126 bytes is still kept whole; at 128 the first 126 are segmented and the last
  // character is carried into the next piece.
  for (int i = 0; i < 50; ++i) {
    run += T("中国人民", "中國人民");
  }
  int count = 0;
  const std::string words = Split(run + "abc", 256, &count);
  std::string rejoined;
  for (const char c : words) {
    if (c != '/') {
      rejoined += c;
    }
  }
  EXPECT_EQ(rejoined, FromT(run) + "abc");
  // Each repeat gives two words, 中国人 and 民, so 50 repeats and abc make 101; a cut inside a repeat
  // may add more.
  EXPECT_GE(count, 101);
  // A long piece with signs in it is cut at them; every word stays.
  std::string signs;
  for (int i = 0; i < 60; ++i) {
    signs += T("你好") + "-";
  }
  const std::string cut = Split(signs);
  size_t hellos = 0;
  for (size_t at = cut.find("你好"); at != std::string::npos; at = cut.find("你好", at + 1)) {
    ++hellos;
  }
  EXPECT_EQ(hellos, 60u);
}

TEST_F(LineSplitTest, AFullResultListKeepsItsEndMarker) {
  int count = 0;
  // One sentence leaves room for two entries of a list of 4 ...
  EXPECT_EQ(Split(T("中国人民你好北京今天"), 4, &count), test::U("中国人/民"));
  EXPECT_EQ(count, 2);
  // ... and pieces fill the list up to its end marker.
  EXPECT_EQ(Split(T("中国，你好，北京，今天"), 4, &count), test::U("中国/你好/北京"));
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Split("a, b, c, d, e", 4, &count), "a,/b,/c,");
  LEXICAL one{'x', nullptr};
  // A max of 0 is refused before the list is touched.
  EXPECT_EQ(HANSEG_NS::TransHanseg("abc", &one, 0, &count), 0);
}

TEST_F(LineSplitTest, TimesAndNumbers) {
  const std::string text = "9:30 25:00 9:305 12:30" + T("年");
  EXPECT_EQ(IsTime("9", 1, text.c_str(), 1), 1);
  EXPECT_EQ(IsTime("25", 2, text.c_str(), 7), 0);
  EXPECT_EQ(IsTime("9", 1, text.c_str(), 12), 0);
  EXPECT_EQ(IsTime("12", 2, text.c_str(), 19), 0);  // 年 follows
  // An hour of three digits fails on its length alone.
  EXPECT_EQ(IsTime("123", 3, "123:45", 3), 0);
  struct SCase {
    const char* s;
    int result;
  };
  // Trailing spaces are ignored and the last character is not examined, so 12a passes. A point may
  // be neither first nor next to last: 1.25 passes, but 1.5 does not.
  for (const SCase& c : {SCase{"12a", 1}, SCase{"1.25", 1}, SCase{"1.5", 0}, SCase{".5", 0}, SCase{"1..5", 0},
                         SCase{"", 0}, SCase{"12  ", 1}}) {
    EXPECT_EQ(IsStrNum(c.s, static_cast<int>(std::strlen(c.s))), c.result) << c.s;
  }
}

}  // namespace
}  // namespace seg::HANSEG_NS
