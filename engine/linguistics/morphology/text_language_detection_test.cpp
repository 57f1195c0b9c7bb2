/*
 * Tests language detection in two stages: the scripts found in a text give a set of candidate
 * languages, and when several remain, common words loaded from a file narrow them further.
 * Expected sets come from the charset index in the language table or are written out as language
 * numbers. Loading has to precede a lookup that depends on words; without it the script alone
 * decides. Most word lists are written to a temporary file by a small helper; the last test loads
 * one from the data directory.
 */
#include "engine/linguistics/morphology/text_language_detection.h"

#include "engine/foundation/languages/language_tables.h"
#include "engine/linguistics/morphology/lexical_parser.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// The languages of the table whose charset index is one of these.
IntSet LanguagesOfCharsets(std::initializer_list<int> charsets) {
  IntSet out;
  for (int i = 0; i < TargetLanguage::kCount; ++i) {
    for (int c : charsets) {
      if (TargetLanguage::GetCharsetIndex(i) == c) {
        out.insert(i);
      }
    }
  }
  return out;
}

// Keeps a temporary word file for one scope: written on construction, removed on destruction. The
// name is built from the process id and the running test, so two objects alive in the same test
// would share one file.
class CWordsFile {
public:
  explicit CWordsFile(const std::string& text) {
    m_path = testing::TempDir() + "common_words_" + std::to_string(getpid()) + "_" +
             testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    // The unnamed stream is destroyed at the end of this statement, so the text is on file before
    // the path is used. Binary mode keeps the malformed bytes as given.
    std::ofstream(m_path, std::ios::binary) << text;
  }
  ~CWordsFile() { std::remove(m_path.c_str()); }
  std::wstring Path() const { return std::wstring(m_path.begin(), m_path.end()); }

private:
  std::string m_path;
};

TEST(TextLanguageDetection, ScriptsNarrowTheLanguages) {
  struct SCase {
    const char* what;
    std::wstring text;
    IntSet want;
  };
  // The ideographic full stop moves a text from charsets 5 and 6 to charset 4, while Latin letters
  // beside ideographs change nothing. A text without letters gives an empty set and a return value
  // of 0.
  const SCase cases[] = {
      {"Hebrew", L"שלום עולם", LanguagesOfCharsets({11})},
      {"kana and ideographs", L"日本語のテキスト", LanguagesOfCharsets({4})},
      {"ideographs alone", L"中文字", LanguagesOfCharsets({5, 6})},
      {"ideographs and ideographic full stop", L"中文。", LanguagesOfCharsets({4})},
      {"Latin inside Chinese does not count", L"中文 abc", LanguagesOfCharsets({5, 6})},
      {"Korean", L"한국어", LanguagesOfCharsets({9})},
      {"Greek", L"λόγος", LanguagesOfCharsets({8})},
      {"Cyrillic", L"слово", LanguagesOfCharsets({3})},
      {"Arabic", L"كلمة", LanguagesOfCharsets({12})},
      {"Latin", L"word", LanguagesOfCharsets({0, 1, 2, 7, 10})},
      {"Greek and Cyrillic", L"λόγος слово", LanguagesOfCharsets({3, 8})},
      {"digits and punctuation", L"12, 34!", {}},
  };
  CTextLanguageDetection detection;
  for (const SCase& c : cases) {
    IntSet got;
    EXPECT_EQ(detection.FindTextLanguages(TVO::BaseString<wchar_t>(c.text), got), static_cast<int>(c.want.size()))
        << c.what;
    EXPECT_EQ(got, c.want) << c.what;
  }
  // Pins charset 11 to language 14 alone; the next test relies on it when it expects 14 for Hebrew
  // text.
  EXPECT_TRUE(LanguagesOfCharsets({11}) == IntSet{14});
}

TEST(TextLanguageDetection, CommonWordsKeepTheLanguagesNearTheBest) {
  // English scores one point per word of "a", French one per word of "b";
  // "ab" counts for both.
  CWordsFile file(
      "\xEF\xBB\xBF"
      "English: a1 a2 a3 a4 a5 a6 ab\n"
      "french: b1, b2. b3 b4 ab\n"
      "Klingon: a1 b1\n"
      "\n"
      "Spanish: twice\n"
      "Spanish: twice\n"
      "Italian \xC3\x28: a1\n"
      "Dutch: bad\xFF word\n"
      "German: ok\n");
  CTextLanguageDetection detection;
  ASSERT_TRUE(detection.InitCommonWordsForLanguageMap(file.Path().c_str(), CDefaultLexicalParser::s_wszWordSeperators));
  struct SCase {
    const char* what;
    std::wstring text;
    IntSet want;
  };
  // Against a best score of 6, a score of 4 is kept and 3 is dropped. "twice b1" gives Spanish 2
  // and French 1, so Spanish stands alone; counted once, the word would only tie 1 to 1. In the
  // last case only German scores, since the malformed Dutch line gives no words.
  const SCase cases[] = {
      {"English 6, French 4: both reach 4.0", L"a1 a2 a3 A4 a5 a6 b1 b2 b3 b4", {0, 1}},
      {"English 6, French 3: English alone", L"a1 a2 a3 a4 a5 a6 b1 b2 b3", {0}},
      {"a word of two languages counts for both", L"ab", {0, 1}},
      {"a word listed twice counts twice", L"twice b1", {3}},
      {"no common word keeps the script's languages", L"zzz yyy", LanguagesOfCharsets({0, 1, 2, 7, 10})},
      {"a line that is not UTF-8 is skipped alone", L"bad word ok", {6}},
  };
  for (const SCase& c : cases) {
    IntSet got;
    detection.FindTextLanguages(TVO::BaseString<wchar_t>(c.text), got);
    EXPECT_EQ(got, c.want) << c.what;
  }
  // Hebrew and Latin together give several languages, so the words decide;
  // Hebrew alone gives one, and the words are not consulted.
  IntSet hebrew;
  detection.FindTextLanguages(TVO::BaseString<wchar_t>(L"a1 שלום"), hebrew);
  EXPECT_EQ(hebrew, IntSet{0});
  IntSet hebrewOnly;
  detection.FindTextLanguages(TVO::BaseString<wchar_t>(L"שלום"), hebrewOnly);
  EXPECT_EQ(hebrewOnly, IntSet{14});
}

TEST(TextLanguageDetection, LoadingFailsCleanlyAndASecondLoadReplacesTheFirst) {
  CTextLanguageDetection detection;
  // A missing file, a directory and a null path are each refused, and the lookup below still
  // answers from the script.
  EXPECT_FALSE(detection.InitCommonWordsForLanguageMap(L"/nonexistent/common_words.txt", L" "));
  EXPECT_FALSE(detection.InitCommonWordsForLanguageMap(L"/", L" "));
  EXPECT_FALSE(detection.InitCommonWordsForLanguageMap(nullptr, L" "));
  IntSet got;
  detection.FindTextLanguages(TVO::BaseString<wchar_t>(L"the word"), got);
  EXPECT_EQ(got, LanguagesOfCharsets({0, 1, 2, 7, 10}));

  {
    // The delimiter set given at loading need not outlive the call.
    std::wstring delimiters = L" ";
    // The file is removed at the end of the block, so the lookup after it also shows that the
    // words are kept in memory.
    CWordsFile first("English: one\n");
    ASSERT_TRUE(detection.InitCommonWordsForLanguageMap(first.Path().c_str(), delimiters.c_str()));
    // Overwrites the delimiters, so a pointer kept from the load would no longer find the space.
    delimiters.assign(100, L'x');
  }
  detection.FindTextLanguages(TVO::BaseString<wchar_t>(L"one two"), got);
  EXPECT_EQ(got, IntSet{0});
  CWordsFile second("French: two\n");
  ASSERT_TRUE(detection.InitCommonWordsForLanguageMap(second.Path().c_str(), L" "));
  // Had the second load added to the first, both languages would score 1 and the result would be
  // {0, 1}. The set still holds the earlier answer, so the call must replace its contents.
  detection.FindTextLanguages(TVO::BaseString<wchar_t>(L"one two"), got);
  EXPECT_EQ(got, IntSet{1});
}

TEST(TextLanguageDetection, InterfaceFormWritesWithinTheCapacity) {
  CTextLanguageDetection detection;
  const wchar_t* chinese = L"中文字";  // Chinese (T), Chinese (S) and the other dialects
  IntSet all;
  const int count = detection.FindTextLanguages(TVO::BaseString<wchar_t>(chinese), all);
  ASSERT_GE(count, 3);

  // The element past the capacity holds 99 as a marker, so a write beyond the limit shows. The
  // return value is the full count, whatever the capacity.
  int32_t one[2] = {99, 99};
  EXPECT_EQ(detection.FindTextLanguages(chinese, one, 1), count);
  EXPECT_EQ(one[0], *all.begin());
  EXPECT_EQ(one[1], 99);

  int32_t none[1] = {99};
  EXPECT_EQ(detection.FindTextLanguages(chinese, none, 0), count);
  EXPECT_EQ(detection.FindTextLanguages(chinese, none, -5), count);
  EXPECT_EQ(none[0], 99);

  // With room to spare, -1 follows the last language; this needs count to be below 10.
  int32_t room[10];
  EXPECT_EQ(detection.FindTextLanguages(chinese, room, 10), count);
  int i = 0;
  for (int32_t language : all) {
    EXPECT_EQ(room[i++], language);
  }
  EXPECT_EQ(room[i], -1);
}

TEST(TextLanguageDetection, ShippedCommonWordsTellTheEightLanguagesApart) {
  CTextLanguageDetection detection;
  // The path is relative, so the test must run from the directory that contains data.
  ASSERT_TRUE(detection.InitCommonWordsForLanguageMap(L"data/common_words.txt",
                                                      CDefaultLexicalParser::s_wszWordSeperators));
  struct SCase {
    std::wstring text;
    int32_t language;
  };
  // Sentences written for this test, each in one language.
  const SCase cases[] = {
      {L"Lena found the key under the old mat and went back into the house", 0},
      {L"Marc a trouvé la clé sous le vieux tapis et il est rentré dans la maison", 1},
      {L"Marco ha trovato la chiave sotto il vecchio tappeto ed è tornato in casa", 2},
      {L"Lucía encontró las llaves debajo del sofá y volvió con ellas a su casa", 3},
      {L"Sanne vond de sleutel onder de oude mat en ging terug naar het huis", 4},
      {L"O Tiago não sabia que você já estava em casa com os seus pais", 5},
      {L"Jonas hat den Schlüssel unter der alten Matte gefunden und ist ins Haus gegangen", 6},
      {L"Elif anahtarı eski paspasın altında buldu ve eve geri döndü, çok mutlu oldu", 13},
  };
  for (const SCase& c : cases) {
    IntSet got;
    detection.FindTextLanguages(TVO::BaseString<wchar_t>(c.text), got);
    EXPECT_EQ(got.count(c.language), 1u) << c.language;
    EXPECT_LE(got.size(), 2u) << c.language << ": " << ::testing::PrintToString(got);
  }
}

}  // namespace
