/*
 * Checks the words and offsets of each cutter, and the stepping that they share. The Japanese
 * tests add small lists by hand. The Chinese tests put a fake segmenter behind SSegmenterEntries:
 * g_pieces tells it how to cut, and its counters record how often the dictionaries were opened and
 * closed. As these are globals, a test sets them before it cuts or counts.
 */
#include "scanner/cutters/phrase_cutter.h"

#include "scanner/codeconv/code_conv.h"
#include "scanner/cutters/text_units.h"
#include "segmentation/hanseg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace Lumenta {
namespace {

// The result of SetCutString is ignored, so a line that yields no words can be listed as a case
// with an empty list.
std::vector<SPhrase> Words(CPhraseCutter& cutter, const std::u16string& line) {
  cutter.SetCutString(line);
  return cutter.Words();
}

TEST(PhraseCutterTest, EuropeanWordsLieBetweenSeparators) {
  const std::u16string longRun(70, u'x');
  const std::u16string accented(40, u'\u00E9');  // 80 bytes of UTF-8
  struct SCase {
    std::u16string line;
    std::vector<SPhrase> words;
  } cases[] = {
      {u"Hello, world!", {{u"Hello", 0}, {u"world", 7}}},
      {u"a b", {}},
      {u"", {}},
      {u"to be: or not", {{u"to", 0}, {u"be", 3}, {u"or", 7}, {u"not", 10}}},
      {u"end\r\nnext", {{u"end", 0}, {u"next", 5}}},
      {longRun + u" ok", {{std::u16string(63, u'x'), 0}, {u"ok", 71}}},
      {accented, {{std::u16string(31, u'\u00E9'), 0}}},
      {u"\U0001F600\U0001F600", {{u"\U0001F600\U0001F600", 0}}},
  };
  CErupLangPhraseCutter cutter;
  for (const SCase& c : cases) EXPECT_EQ(Words(cutter, c.line), c.words) << Utf8Of(c.line);
  // A line longer than the cutters take is cut at a character boundary.
  std::u16string many;
  // 200 times three bytes make 600, over the limit of 512, which is 170 x 3 + 2.
  for (int i = 0; i < 200; ++i) many += u"ab ";
  EXPECT_EQ(Words(cutter, many).size(), 171u);  // 512 bytes: 170 whole words and "ab" of the 171st
}

TEST(PhraseCutterTest, StepsWrapToTheFirstWord) {
  CErupLangPhraseCutter cutter;
  EXPECT_FALSE(cutter.GetFirstPhrase());
  EXPECT_FALSE(cutter.GetNextPhrase());
  cutter.SetCutString(u"one two three");
  EXPECT_EQ(cutter.GetFirstPhrase()->text, u"one");
  std::vector<std::u16string> presses;
  // From cursor 0 the four presses visit 1, 2, 0 and 1, so the first step back reaches "one" and
  // the second stays there.
  for (int i = 0; i < 4; ++i) presses.push_back(cutter.GetNextPhrase()->text);
  EXPECT_EQ(presses, (std::vector<std::u16string>{u"two", u"three", u"one", u"two"}));
  EXPECT_EQ(cutter.GetPrePhrase()->text, u"one");
  EXPECT_EQ(cutter.GetPrePhrase()->text, u"one");
  cutter.SetCutString(u"alone");
  EXPECT_EQ(cutter.GetFirstPhrase()->text, u"alone");
  EXPECT_FALSE(cutter.GetNextPhrase());
}

TEST(PhraseCutterTest, JapaneseTakesTheLongestListedWordAndGoesOnRightAfterIt) {
  CJapanPhraseCutter cutter;
  cutter.AddWords(1, "の\nは\n");
  // 本語 overlaps 日本語, so it would turn up among the words if the scan went on inside a word already
  // found.
  cutter.AddWords(2, "日本\n言葉\n本語\n");
  cutter.AddWords(3, "日本語\n");
  struct SCase {
    std::u16string line;
    std::vector<SPhrase> words;
  } cases[] = {
      // The particle right after a word is a word of its own.
      {u"日本の言葉", {{u"日本", 0}, {u"の", 2}, {u"言葉", 3}}},
      // The longest word wins; the scan goes on after it.
      {u"日本語は言葉", {{u"日本語", 0}, {u"は", 3}, {u"言葉", 4}}},
      // Characters in no list are passed over one by one.
      {u"xy言葉z", {{u"言葉", 2}}},
  };
  for (const SCase& c : cases) EXPECT_EQ(Words(cutter, c.line), c.words) << Utf8Of(c.line);
  cutter.SetCutString(u"日本の言葉");
  EXPECT_EQ(cutter.GetFirstPhrase()->text, u"日本");
  EXPECT_EQ(cutter.GetNextPhrase()->text, u"の");
  EXPECT_EQ(cutter.GetNextPhrase()->text, u"言葉");
  EXPECT_EQ(cutter.GetNextPhrase()->text, u"日本");
}

TEST(PhraseCutterTest, JapaneseListLinesOfTheWrongFormAreSkipped) {
  CJapanPhraseCutter cutter;
  // The three skipped lines are the single 言, the bytes that are not UTF-8 and the three
  // characters of 言葉語. The empty line is not counted, the \r is stripped from 日本, and the second
  // 言葉 is a duplicate, which leaves two words.
  const SWordListReport report = cutter.AddWords(2, "日本\r\n言\n\xFF\xFE\n言葉語\n\n言葉\n言葉\n");
  EXPECT_EQ(report.words, 2u);
  EXPECT_EQ(report.skipped, 3u);
  EXPECT_EQ(Words(cutter, u"言葉日本"), (std::vector<SPhrase>{{u"言葉", 0}, {u"日本", 2}}));
  // There are eight lists, so 9 adds nothing and gives an empty report.
  EXPECT_EQ(cutter.AddWords(9, "x").words, 0u);
}

// A segmenter that cuts its input at spaces, and each run of double-byte
// characters into the lengths of g_pieces (characters), one after another.
std::vector<int> g_pieces;
std::string g_lastFeed;
int g_opened = 0, g_closed = 0;

// Succeeds only for a null folder, so InitCutter returns true only if it passes null.
int FakeOpen(const char* folder) {
  ++g_opened;
  return folder == nullptr ? 1 : 0;
}
void FakeClose() { ++g_closed; }
void Put(LEXICAL* entry, const std::string& word) {
  entry->tag = '0';
  // The extra zeroed byte ends the string; FakeFree releases the block with the matching free.
  entry->word = static_cast<char*>(std::calloc(word.size() + 1, 1));
  std::memcpy(entry->word, word.data(), word.size());
}
int FakeTrans(const char* text, LEXICAL* out, int max, int* count) {
  g_lastFeed = text;
  int n = 0;
  size_t piece = 0;
  // Stops at max - 1 entries, to leave room for the closing entry with tag '2'.
  for (size_t i = 0; text[i] && n < max - 1;) {
    if (text[i] == ' ') {
      Put(&out[n++], " ");
      ++i;
      continue;
    }
    const bool wide = static_cast<unsigned char>(text[i]) >= 0x80;
    size_t end = i;
    if (wide) {
      // When g_pieces runs out, each further piece is one character. The position starts over on
      // every call.
      const int want = piece < g_pieces.size() ? g_pieces[piece++] : 1;
      // A double-byte character takes two bytes, and the lead byte is tested before each step, so
      // a piece ends early at ASCII text or at the end.
      for (int k = 0; k < want && text[end] && static_cast<unsigned char>(text[end]) >= 0x80; ++k) end += 2;
    } else {
      while (text[end] && text[end] != ' ' && static_cast<unsigned char>(text[end]) < 0x80) ++end;
    }
    Put(&out[n++], std::string(text + i, end - i));
    i = end;
  }
  out[n].tag = '2';
  *count = n;
  return 1;
}
// The cutter calls this for all 256 entries, most of them never filled; free does nothing on a
// null pointer.
void FakeFree(LEXICAL* entry) {
  std::free(entry->word);
  entry->word = nullptr;
  entry->tag = '2';
}
const SSegmenterEntries kFake{FakeOpen, FakeClose, FakeTrans, FakeFree};

std::string Gb(char16_t c) {
  uint16_t code = 0;
  EXPECT_TRUE(codeconv::GetGBcode(c, &code)) << static_cast<int>(c);
  return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

TEST(PhraseCutterTest, ChineseFeedKeepsAsciiAndParksOtherCharactersAsSpaces) {
  CGBPhraseCutter cutter(kFake);
  // Full-width punctuation and a character outside GB2312 become spaces;
  // Latin words, digits and ASCII punctuation pass.
  EXPECT_EQ(cutter.Feed(u"我们，Hi 2024年!\u00E9"), Gb(u'我') + Gb(u'们') + " Hi 2024" + Gb(u'年') + "! ");
}

TEST(PhraseCutterTest, ChineseWordsOfTwoCharactersOrMoreWithTheirPlaces) {
  g_opened = g_closed = 0;
  {
    CGBPhraseCutter cutter(kFake);
    EXPECT_TRUE(cutter.InitCutter());
    EXPECT_TRUE(cutter.InitCutter());
    EXPECT_EQ(g_opened, 1);
    g_pieces = {2, 1, 2, 12};
    // This holds 13 characters: the piece of 12 is offered, and the one left over is dropped as
    // too short. It starts at 17, since 爱, the comma and the two spaces count in the offsets
    // although they are not offered.
    const std::u16string twelve = u"中华人民共和国国务院办公厅";
    ASSERT_EQ(twelve.size(), 13u);
    const std::u16string line = u"我们爱北京，Hello 2024 " + twelve;
    // 我们 | 爱 | 北京 | (，) | Hello | 2024 | the first 12 of the long run, then its last one alone.
    EXPECT_EQ(Words(cutter, line), (std::vector<SPhrase>{{u"我们", 0},
                                                         {u"北京", 3},
                                                         {u"Hello", 6},
                                                         {u"2024", 12},
                                                         {twelve.substr(0, 12), 17}}));
    cutter.GetFirstPhrase();
    EXPECT_EQ(cutter.GetNextPhrase()->text, u"北京");
    // The same word twice keeps each place.
    g_pieces = {2, 2};
    EXPECT_EQ(Words(cutter, u"北京北京"), (std::vector<SPhrase>{{u"北京", 0}, {u"北京", 2}}));
  }
  // The end of the block destroyed the cutter, whose destructor closed the dictionaries once, to
  // match the one opening.
  EXPECT_EQ(g_closed, 1);
}

TEST(PhraseCutterTest, ChineseCutterWithoutItsLibraryFindsNothing) {
  std::vector<std::string> logged;
  // The constructor logs the failed load; InitCutter and SetCutString then return false without
  // logging, so one message is expected in all.
  CBig5PhraseCutter cutter("/nonexistent", [&](const std::string& s) { logged.push_back(s); });
  EXPECT_FALSE(cutter.InitCutter());
  EXPECT_FALSE(cutter.SetCutString(u"我們"));
  EXPECT_FALSE(cutter.GetFirstPhrase());
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("libbig5seg.so"), std::string::npos);
}

}  // namespace
}  // namespace Lumenta
