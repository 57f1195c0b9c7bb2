// The Russian build's own steps on hand-made lines (no classifier): the
// character sets, the dictionary search and word collector, the case pass
// and the script pass. Codes are code page 1251.
#include "ocr/alpharec/dict_builder.h"
#include "ocr/alpharec/postprocess.h"
#include "ocr/alpharec/russian_steps.h"
#include "ocr/alpharec/steps.h"
#include "ocr/alpharec/test_classifier.h"
#include "ocr/alpharec/test_line.h"
#include "ocr/alpharecRus/russian_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using alpharec_test::SLine;

class RussianSteps : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitCharAttr_grr(), 1);
    // Small letters as the file stores them.
    UseWords({"\xF1\xF7\xE5\xF2", "\xF1\xF7\xB8\xF2", "\xF2\xE5\xEA\xF1\xF2", "\xEE\xF2", "\xE4\xE0", "coke", "pop",
              "\xE6\xE8\xF0", "no", "\xEF\xEE"});
  }
  void TearDown() override { SetDictionaryImage(nullptr, 0); }
  void UseWords(const std::vector<std::string>& words) {
    const SWordFormat format{kRussianCode2Index.data(), kRussianClasses, EWordFold::kCyrillic, 25, true};
    dictionary_ = BuildWordImage(words, format, nullptr);
    ASSERT_TRUE(CheckDictionaryImage(dictionary_.data(), static_cast<uint32_t>(dictionary_.size()), nullptr));
    SetDictionaryImage(dictionary_.data(), static_cast<uint32_t>(dictionary_.size()));
  }
  std::vector<uint8_t> dictionary_;
};

TEST(RussianCharacterSets, ModeAndSubsetChooseTheClasses) {
  struct SCase {
    int16_t mode;
    int16_t subset;
    bool cyrillic;  // a Cyrillic letter may be chosen
    bool latin;
  };
  const SCase cases[] = {
      {5, 2, true, true},   // letters and symbols with subset 2
      {7, 2, true, true},
      {6, 2, false, false},  // digits and symbols: no letters whatever the subset
      {6, 3, false, false},
      {7, 1, false, true},   // subset 1: the ASCII classes only
      {7, 0, false, true},
  };
  const uint16_t cyrillic = kRussianCode2Index[0xE6], latin = kRussianCode2Index['f'];
  for (const SCase& c : cases) {
    uint16_t valid[kMaxClasses];
    DecideCharSet(valid, c.subset);
    const int16_t mode = ExpandFlags(c.mode, c.subset);
    EXPECT_EQ((valid[cyrillic] & mode) != 0, c.cyrillic) << c.mode << "/" << c.subset;
    EXPECT_EQ((valid[latin] & mode) != 0, c.latin) << c.mode << "/" << c.subset;
  }
  uint16_t valid[kMaxClasses];
  DecideCharSet(valid, 1);
  for (int32_t k = kRussianFirstCyrillic; k < kRussianClasses; ++k) EXPECT_EQ(valid[k], 0) << k;
}

TEST(RussianLifecycle, AStopWithoutAStartIsHarmless) {
  EXPECT_EQ(EngineCtlClose(), 1);
  EXPECT_EQ(EngineCtlClose(), 1);
  EXPECT_EQ(KernelCount(), 0);
  EXPECT_EQ(EngineCtlIni(), 1);
  EXPECT_EQ(KernelCount(), 1);
  EXPECT_EQ(EngineCtlClose(), 1);
  EXPECT_EQ(KernelCount(), 0);
}

TEST_F(RussianSteps, WordSearchFoldsCapitalsAndYoAndRefusesWhatItCannotSearch) {
  struct SCase {
    const char* word;
    int32_t expected;
  };
  const SCase cases[] = {
      {"\xD1\xD7\xC5\xD2", 1},           // capitals find the small form
      {"\xD1\xF7\xA8\xF2", 1},           // capital Yo as small yo
      {"\xEE\xF2", 1},
      {"\xEE", -2},                      // one letter
      {"\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE", -2},
      {"\xEE\xEE\xEE", -1},
      {"COKE", 1},
  };
  for (const SCase& c : cases) EXPECT_EQ(WordSearch_grr(c.word, 0), c.expected) << c.word;
  SetDictionaryImage(nullptr, 0);
  EXPECT_EQ(WordSearch_grr("\xEE\xF2", 0), -2);  // no dictionary
}

TEST_F(RussianSteps, WordCollectorKeepsTwentyOneSmallLettersAndPointsBehindTheWord) {
  SLine l;
  std::string word22;
  for (int i = 0; i < 22; ++i) word22 += static_cast<char>(0xC0 + i);  // capitals A to Khe
  l.AddText(word22 + " \xEE\xF2");
  char word[32];
  _BNODE* first = nullptr;
  _BNODE* after = nullptr;
  bool cutShort = false;
  GetWord_grr(l.line->child, first, after, word, false, &cutShort);
  std::string small;
  for (int i = 0; i < 21; ++i) small += static_cast<char>(0xE0 + i);
  EXPECT_EQ(std::string(word), small);
  EXPECT_TRUE(cutShort);
  EXPECT_EQ(after, l.At(23));
}

TEST_F(RussianSteps, CasePassMakesAWordCapitalWhenACapitalYeStandsInside) {
  SLine l;
  l.AddText("\xD2\xC5\xEA\xD1\xD2");  // Te Ye ka Es Te
  SLine::Also(l.At(2), 0xCA, 1700);
  CheckUpperOrLowerRussian(l.line, l.list, false);
  EXPECT_EQ(l.Text(), "\xD2\xC5\xCA\xD1\xD2");
  // A capital missing from the candidates replaces the last one.
  SLine m;
  m.AddText("\xD2\xC5\xEA\xD1\xD2");
  CheckUpperOrLowerRussian(m.line, m.list, false);
  EXPECT_EQ(m.Text(), "\xD2\xC5\xCA\xD1\xD2");
  EXPECT_EQ(m.At(2)->result.count, 1);
}

TEST_F(RussianSteps, ScriptPassWritesEachWordInTheScriptTheDictionaryAndItsLettersGive) {
  struct SCase {
    const char* what;
    const char* read;      // as the classifier read it
    const char* expected;  // after the pass
  };
  const SCase cases[] = {
      {"a Latin word of same-shape letters", "\xF1\xEE\xEA\xE5", "coke"},
      {"a Cyrillic word read in Latin letters", "oT", "\xEE\xD2"},
      {"in neither form, with zhe: Cyrillic", "\xE6yp", "\xE6\xF3\xF0"},
      {"in neither form, with f: Latin", "f\xEE\xEE", "foo"},
      {"in neither form, with s: Latin", "s\xEE\xF0", "sop"},
      {"an e-mail address keeps its Latin letters", "\xEE@\xF1\xEE.\xF0\xF3", "o@co.py"},
      {"3 between Cyrillic letters", "\xE6\xE8" "3\xE0", "\xE6\xE8\xC7\xE0"},
      {"3 beside no Cyrillic byte stays", "\xE6 3", "\xE6 3"},
      {"J and l make El", "Jl\xE0", "\xCB\xE0"},
      {"a word of both scripts after a Cyrillic word is Cyrillic", "\xE6\xE8\xF0 no", "\xE6\xE8\xF0 \xEF\xEE"},
      {"a word of both scripts first on the line stays as read", "no", "no"},
      {"a mail line's words outside the address keep their script", "x@y.ru \xF1\xEE\xF0", "x@y.ru \xF1\xEE\xF0"},
      {"b and 1 inside a Cyrillic word make small yeru", "\xEC" "b1\xEB", "\xEC\xFB\xEB"},
  };
  for (const SCase& c : cases) {
    SLine l;
    l.AddText(c.read);
    CheckRussiaOrEnglish(l.line, l.list, false);
    EXPECT_EQ(l.Text(), c.expected) << c.what;
  }
}

TEST_F(RussianSteps, JoinedPairsTakeTheJoinedImageOfTheirWholeBox) {
  SLine l;
  _BNODE* j = l.Add('J', MYRECT{0, 20, 9, 1});
  _BNODE* stroke = l.Add('l', MYRECT{8, 24, 12, 1});  // taller, overlapping
  (void)j;
  CheckRussiaOrEnglish(l.line, l.list, false);
  ASSERT_EQ(l.line->child, stroke);
  EXPECT_EQ(TopCode(stroke), 0xCB);
  const MYRECT b = stroke->box;
  EXPECT_EQ(b.left, 0);
  EXPECT_EQ(b.right, 12);
  EXPECT_EQ(b.top, 24);
  // Every byte of the box is the image's (the sanitizer build reads past a
  // smaller one).
  uint32_t ink = 0;
  for (int32_t i = 0; i < BoxWidth(b) * BoxHeight(b); ++i) ink += stroke->image[i] == 0 ? 1 : 0;
  EXPECT_GT(ink, 0u);
}

// The lexical pass over hand-made nodes: each case a line, the node under
// test with its candidates, and what it reads afterwards.
class RussianRules : public RussianSteps {
 protected:
  void SetUp() override {
    RussianSteps::SetUp();
    ASSERT_EQ(InitialOcrEngine_grr(&engine_), 1);
    for (int32_t c = 0; c < kRussianClasses; ++c) valid_[c] = kRussianValidChars[static_cast<size_t>(c)];
    alpharec_test::PrepareTestEngine(engine_);
  }
  void TearDown() override {
    CloseOcrEngine_grr(&engine_);
    RussianSteps::TearDown();
  }
  void Lexical(SLine& l, bool second = false) {
    LexicalAnalyze(&engine_, l.list, l.line, CharSetAttr(), 20, 10, false, valid_, second ? 1 : 0);
  }
  _OCRENGINE engine_{};
  uint16_t valid_[kMaxClasses] = {};
};

TEST_F(RussianRules, NumeroStaysBeforeANumberAndGivesWayElsewhere) {
  struct SCase {
    const char* text;  // the numero sign is at position 0
    uint16_t expected;
  };
  const SCase cases[] = {
      {"\xB9" "5", 0xB9},     // before a digit
      {"\xB9 5", 0xB9},       // a space, then a digit
      {"\xB9\xE0", 'N'},       // before a letter
      {"\xB9", 'N'},          // at the line's end
  };
  for (const SCase& c : cases) {
    SLine l;
    l.AddText(c.text);
    SLine::Also(l.At(0), 'N', 1600);
    Lexical(l);
    EXPECT_EQ(TopCode(l.At(0)), c.expected) << c.text;
  }
}

TEST_F(RussianRules, CyrillicCodesAreNotReadByTheGreekLetterRules) {
  // A lone caret reads as A, not as El (code 0xCB, capital lambda in Greek).
  SLine l;
  l.AddText("^");
  SLine::Also(l.At(0), 0xCB, 1600);
  SLine::Also(l.At(0), 'A', 1700);
  Lexical(l);
  EXPECT_EQ(TopCode(l.At(0)), 'A');
  // A short i (0xC9, capital iota in Greek) is no stroke.
  SLine m;
  m.AddText("\xC9\xE0");
  SLine::Also(m.At(0), 'I', 1550);
  SLine::Also(m.At(0), 'l', 1550);
  Lexical(m);
  EXPECT_EQ(TopCode(m.At(0)), 0xC9);
}

// The test classifier: counts the images the cut search asks about and reads
// each as a poor x, so that no cut is taken.
int32_t gAsked = 0;
int32_t PoorX(const CharInfo* /*info*/, _RECOGRESULT* result) {
  ++gAsked;
  result->count = 1;
  result->classes[0] = kRussianCode2Index['x'];
  result->distances[0] = 3500;
  result->flag = 1;
  return 1;
}

TEST_F(RussianRules, CutSearchIsReachedByWideOrPoorlyReadNodesOnly) {
  struct SCase {
    const char* what;
    int16_t width;
    uint16_t code;
    uint16_t distance;
    uint16_t secondDistance;  // of a second candidate "o"
    bool searched;
  };
  const SCase cases[] = {
      {"wider than 2.5 usual heights, distance above 1000", 51, 'm', 1100, 1150, true},
      {"a well-read node is never cut", 51, 'm', 1000, 1150, false},
      {"an ampersand at 2200 with a distant second", 20, '&', 2200, 2600, false},
      {"an ampersand at 2600", 20, '&', 2600, 2700, true},
      {"an h at 1750 with a close second", 20, 'h', 1750, 1800, true},
      {"another letter at 1750", 20, 'k', 1750, 1800, false},
  };
  SetTestClassifier(PoorX);
  for (const SCase& c : cases) {
    SLine l;
    l.AddText("\xE0");
    _BNODE* n = l.Add(static_cast<uint8_t>(c.code), MYRECT{12, 20, static_cast<int16_t>(12 + c.width - 1), 1}, c.distance);
    SLine::Also(n, 'o', c.secondDistance);
    // Two blocks of ink with paper between them: columns the search may cut at.
    const int32_t h = BoxHeight(n->box);
    for (int32_t r = 0; r < h; ++r) {
      for (int32_t x = 0; x < c.width; ++x) {
        n->image[r * c.width + x] = 3 * x > c.width && 3 * x < 2 * c.width ? 255 : 0;
      }
    }
    gAsked = 0;
    CutTwoConnectChar(&engine_, l.line, l.list, 10, 20, false, valid_, 7, CharSetAttr());
    EXPECT_EQ(gAsked > 0, c.searched) << c.what;
  }
  SetTestClassifier(nullptr);
}

}  // namespace
