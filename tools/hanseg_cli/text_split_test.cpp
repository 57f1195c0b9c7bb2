/*
 * Checks how words from a segmenter are laid back over their line, with a scripted segmenter that
 * returns a fixed word list, so no dictionary is needed. Split decodes the UTF-8 text, hands the
 * words over in GBK and returns what SplitText prints. Other tests call DecodeText and
 * EncodingOfCharset directly, for bad byte offsets and locale names.
 */
#include "tools/hanseg_cli/text_split.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <string>
#include <vector>

namespace {

using HansegCli::CLineSegmenter;
using HansegCli::ESegmenterPage;

// Converts in a single iconv call, so the buffer must hold the whole result from the start; the
// unused tail is cut off at the end. Two Chinese characters, 6 bytes of UTF-8, get 6 * 4 + 8 = 32
// bytes and shrink to 4 in GBK. A failed conversion marks the test as failed but still returns
// what was converted.
std::string Iconv(const std::string& text, const char* to, const char* from) {
  const iconv_t cd = iconv_open(to, from);
  std::string out(text.size() * 4 + 8, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  const size_t done = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  EXPECT_NE(done, static_cast<size_t>(-1)) << text;
  out.resize(out.size() - outLeft);
  return out;
}

// Splits UTF-8 text with a segmenter that gives the words listed (UTF-8),
// whatever the line; *seen receives the lines it was handed, in GBK.
std::string Split(const std::string& text, const std::vector<std::string>& words, bool wordsOnly,
                  std::vector<std::string>* seen = nullptr) {
  HansegCli::SDecodedText decoded;
  size_t bad = 0;
  EXPECT_TRUE(HansegCli::DecodeText(text, "UTF-8", decoded, &bad));
  CLineSegmenter segmenter(ESegmenterPage::gbk, [&](const std::string& line, std::vector<std::string>& out) {
    if (seen) seen->push_back(line);
    out.clear();
    // The words must be in the page the segmenter was built for, because CLineSegmenter decodes
    // them from it before matching.
    for (const std::string& w : words) out.push_back(Iconv(w, "GBK", "UTF-8"));
    return true;
  });
  EXPECT_TRUE(segmenter.Ok());
  std::string out;
  EXPECT_TRUE(HansegCli::SplitText(text, decoded, segmenter, wordsOnly, out));
  return out;
}

TEST(HansegSplit, ShowsTheWholeLineWithTheWordsLaidOverIt) {
  struct SCase {
    const char* what;
    std::string text;
    std::vector<std::string> words;
    std::string whole;      // the default output
    std::string wordsOnly;  // with wordsOnly
  };
  // The same words are offered for each line of a text, so in the case with two lines the word of
  // the other line is searched for and passed over. A word that is not found leaves the search
  // position alone, which is why 你好 is still found after 再见.
  const SCase cases[] = {
      {"a stop between words", "你好。世界", {"你好", "世界"}, "你好 / 。 / 世界\n", "你好 / 世界\n"},
      {"a dropped particle", "我的书", {"我", "书"}, "我 / 的 / 书\n", "我 / 书\n"},
      {"full-width digits read as a number", "价格３．５元", {"价格", "3.5", "元"}, "价格 / ３．５ / 元\n",
       "价格 / ３．５ / 元\n"},
      {"runs of spaces collapsed", "hello,   big  world.", {"hello,", "big world."}, "hello, / big  world.\n",
       "hello, / big  world.\n"},
      {"the line end mark", "中文abc", {"中文", "abc#"}, "中文 / abc\n", "中文 / abc\n"},
      {"an unclosed bracket read as a space", "a(b中", {"a b", "中"}, "a(b / 中\n", "a(b / 中\n"},
      {"an ideographic space inside a word", "中　国", {"中国"}, "中　国\n", "中　国\n"},
      {"the rest of a word cut at its limit", "abcdef", {"abc"}, "abc / def\n", "abc\n"},
      {"a word the line lacks", "你好", {"再见", "你好"}, "你好\n", "你好\n"},
      {"left-out characters one by one", "好 ，。 “好”了ab1", {"好", "好"}, "好 / ， / 。 / “ / 好 / ” / 了 / ab1\n",
       "好 / 好\n"},
      {"nothing but punctuation", "。！", {}, "。 / ！\n", "\n"},
      {"lines and their ends", "一\r\n\n二", {"一", "二"}, "一\n\n二\n", "一\n\n二\n"},
      {"nothing", "", {"x"}, "", ""},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(Split(c.text, c.words, false), c.whole) << c.what;
    EXPECT_EQ(Split(c.text, c.words, true), c.wordsOnly) << c.what;
  }
}

TEST(HansegSplit, GivesTheSegmenterAStandInForWhatItsCodePageLacks) {
  std::vector<std::string> seen;
  // The stand-in is a white square; NUL would end the segmenter's text.
  const std::string text = std::string("好\xF0\x9F\x98\x80") + '\0' + "\xC2\xA0好";
  // Pieces are copied from the input by byte offset, so the emoji and the NUL come back unchanged
  // although the segmenter saw a white square for both.
  EXPECT_EQ(Split(text, {"好", "□", "□", "好"}, false, &seen),
            std::string("好 / \xF0\x9F\x98\x80 / ") + '\0' + " / 好\n");
  // Stops the test here on a wrong count, since seen[0] below needs an entry.
  ASSERT_EQ(seen.size(), 1u);
  // The no-break space is handed over as a space and belongs to no piece.
  EXPECT_EQ(seen[0], Iconv("好□□ 好", "GBK", "UTF-8"));
}

TEST(HansegSplit, RefusesTextThatIsNotValidInItsEncoding) {
  struct SCase {
    std::string bytes;
    const char* encoding;
    size_t badOffset;
  };
  const SCase cases[] = {
      {"ab\xFF", "UTF-8", 2},
      {"ab\xE4\xB8", "UTF-8", 2},    // cut off at the end
      {"\xED\xA0\x80", "UTF-8", 0},  // a surrogate
      {"\xC0\x80", "UTF-8", 0},      // an overlong NUL
      {"x\xC4\xE3\xBA", "GBK", 3},
      {"\xA4\xA4\xFF\xFF", "BIG5", 2},
  };
  for (const SCase& c : cases) {
    HansegCli::SDecodedText text;
    // A start value that no case expects, so an expected offset of 0 passes only if DecodeText
    // wrote it.
    size_t bad = 99;
    EXPECT_FALSE(HansegCli::DecodeText(c.bytes, c.encoding, text, &bad)) << c.encoding << " " << c.badOffset;
    EXPECT_EQ(bad, c.badOffset) << c.encoding;
  }
  HansegCli::SDecodedText text;
  size_t bad = 0;
  ASSERT_TRUE(HansegCli::DecodeText("a\xE4\xB8\xAD\n", "UTF-8", text, &bad));
  EXPECT_EQ(text.chars, U"a中\n");
  // The Chinese character takes bytes 1 to 3, so the newline starts at 4; the last entry is the
  // input's size, 5.
  EXPECT_EQ(text.offsets, (std::vector<size_t>{0, 1, 4, 5}));
}

TEST(HansegSplit, TakesTheEncodingFromTheLocalesCharacterSet) {
  const std::pair<const char*, const char*> cases[] = {
      {"UTF-8", "utf-8"}, {"utf8", "utf-8"},     {"GB2312", "gbk"}, {"GBK", "gbk"},
      {"GB18030", "gb18030"}, {"BIG5", "big5"}, {"BIG5-HKSCS", "big5"}, {"ANSI_X3.4-1968", ""},
      {"ISO-8859-1", ""},
  };
  for (const auto& [codeset, encoding] : cases) EXPECT_EQ(HansegCli::EncodingOfCharset(codeset), encoding) << codeset;
}

}  // namespace
