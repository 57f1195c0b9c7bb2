/*
 * Checks the reader with small dictionaries written as UTF-8 literals and converted to EUC-JP by
 * EucJp. The first test covers the sorting of readings and candidates by length, the second the
 * recovery after each kind of damaged line. The third passes the lists on to the phrase cutter
 * that is meant to read them, so a change of format in ListText shows up here.
 */
#include "tools/jpwords/skk_words.h"

#include "scanner/cutters/phrase_cutter.h"

#include <gtest/gtest.h>

#include <iconv.h>

namespace jpwords {
namespace {

// UTF-8 text as an SKK dictionary holds it.
std::string EucJp(const std::string& utf8) {
  // ASCII passes through this conversion unchanged, so the section markers in the literals still
  // match.
  iconv_t cd = iconv_open("EUC-JP", "UTF-8");
  std::string out(utf8.size() * 2 + 4, '\0');
  char* from = const_cast<char*>(utf8.data());
  size_t left = utf8.size(), room = out.size();
  char* to = out.data();
  EXPECT_NE(iconv(cd, &from, &left, &to, &room), static_cast<size_t>(-1));
  iconv_close(cd);
  out.resize(out.size() - room);
  return out;
}

std::set<std::string> Words(const SSkkWords& words, size_t k) { return words.byLength[k - 1]; }

TEST(SkkWords, OkuriNasiReadingsAndCandidatesWithoutAnnotationsGoToTheListOfTheirLength) {
  const std::string dictionary = EucJp(
      ";; -*- coding: euc-jp -*-\n"
      ";; okuri-ari entries.\n"
      "かえr /帰/返/\n"
      ";; okuri-nasi entries.\n"
      "ねこ /猫;animal/寝子/\n"
      "いぬ /犬/狗;rare/猫/\n"   // 猫 again: once in its list
      "#ねん /#1年/\n"           // a number template and its reading
      "cpu /中央処理装置/\r\n"   // a Latin reading; CRLF
      "ながいことば /長い長い長い長い言葉/\n"  // 10 characters: too long
      "かっこ /(concat \"括弧\")/（/\n"
      "\n");
  SSkkWords words;
  std::string error;
  ASSERT_TRUE(ReadSkkDictionary(dictionary, words, error)) << error;
  // The okuri-ari line isn't counted. The entry "#ねん" is, although neither its reading nor its
  // candidate is kept.
  EXPECT_EQ(words.entries, 6u);
  EXPECT_EQ(words.malformed, 0u);
  EXPECT_EQ(Words(words, 1), (std::set<std::string>{"猫", "犬", "狗", "（"}));
  EXPECT_EQ(Words(words, 2), (std::set<std::string>{"ねこ", "寝子", "いぬ"}));
  EXPECT_EQ(Words(words, 3), (std::set<std::string>{"かっこ"}));
  // The reading ながいことば has six characters and stays, although its only candidate is too long; the
  // Latin reading "cpu" drops out while its candidate stays. Each word is judged on its own.
  EXPECT_EQ(Words(words, 6), (std::set<std::string>{"中央処理装置", "ながいことば"}));
  EXPECT_TRUE(Words(words, 8).empty());
  // Byte order in UTF-8 follows the code points: い (U+3044), ね (U+306D), 寝 (U+5BDD).
  EXPECT_EQ(ListText(Words(words, 2)), "いぬ\nねこ\n寝子\n");
}

// Each damaged line stands before a good one, with a fresh result every time. One malformed line
// and one entry together show that the reader carried on, even after a line cut inside a
// character.
TEST(SkkWords, MalformedLinesAreCountedAndSkipped) {
  const std::string good = EucJp("ねこ /猫/\n");
  const std::string lines[] = {
      EucJp("ねこ猫\n"),           // no separator
      EucJp(" /猫/\n"),            // no reading
      EucJp("ねこ 猫/\n"),         // no opening slash
      EucJp("ねこ /猫\n"),         // no closing slash
      EucJp("ねこ /\n"),           // nothing after the reading
      "\xA4\n",                    // cut inside a character
      "\x8E\xFF /x/\n",            // not EUC-JP
  };
  for (const std::string& line : lines) {
    SSkkWords words;
    std::string error;
    ASSERT_TRUE(ReadSkkDictionary(";; okuri-nasi entries.\n" + line + good, words, error));
    EXPECT_EQ(words.malformed, 1u) << line;
    EXPECT_EQ(words.entries, 1u) << line;
    EXPECT_EQ(Words(words, 1), std::set<std::string>{"猫"}) << line;
  }
}

TEST(SkkWords, TheListsLoadIntoTheJapaneseCutterWithoutASkippedLine) {
  SSkkWords words;
  std::string error;
  ASSERT_TRUE(ReadSkkDictionary(EucJp(";; okuri-nasi entries.\nねこ /猫/寝子/\nいぬ /犬/\n"), words, error));
  Lumenta::CJapanPhraseCutter cutter;
  // All eight lists are passed on, including those without words, and the cutter must accept as
  // many words as each set holds.
  for (size_t k = 1; k <= kLongestWord; ++k) {
    const Lumenta::SWordListReport report = cutter.AddWords(static_cast<int>(k), ListText(Words(words, k)));
    EXPECT_EQ(report.skipped, 0u) << k;
    EXPECT_EQ(report.words, Words(words, k).size()) << k;
  }
  // The text has no spaces, so the cutter has to find 寝子 through the two-character list.
  ASSERT_TRUE(cutter.SetCutString(u"寝子と犬"));
  const std::optional<Lumenta::SPhrase> first = cutter.GetFirstPhrase();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->text, u"寝子");
}

}  // namespace
}  // namespace jpwords
