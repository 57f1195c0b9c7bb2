// The Russian build's own steps on hand-made lines (no classifier): the
// character sets, the dictionary search and word collector, the case pass
// and the script pass. Codes are code page 1251.
#include "ocr/alpharec/dict_builder.h"
#include "ocr/alpharec/merging.h"
#include "ocr/alpharec/postprocess.h"
#include "ocr/alpharec/russian_steps.h"
#include "ocr/alpharec/steps.h"
#include "ocr/alpharec/test_classifier.h"
#include "ocr/alpharec/test_line.h"
#include "ocr/alpharec/test_rule_merge.h"
#include "ocr/alpharecRus/russian_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The test classifier: counts the images it is asked about and reads each as
// gAnswer at gAnswerScore, or as gTallAnswer when the image is taller than 14
// rows and gTallAnswer is set; an image wider than gAnswerWidth (when set)
// reads as a poor x.
int32_t gAsked = 0;
uint16_t gAnswer = 'x', gTallAnswer = 0, gAnswerScore = 3500, gAnswerWidth = 0;
int32_t Answer(const CharInfo* info, _RECOGRESULT* result) {
  ++gAsked;
  const bool wide = gAnswerWidth != 0 && info->width > gAnswerWidth;
  result->count = 1;
  result->classes[0] = kRussianCode2Index[wide ? 'x' : gTallAnswer != 0 && info->height > 14 ? gTallAnswer : gAnswer];
  result->distances[0] = wide ? 3500 : gAnswerScore;
  result->flag = 1;
  return 1;
}
void AnswerWith(uint16_t code, uint16_t score, uint16_t tall = 0, uint16_t width = 0) {
  gAnswer = code;
  gAnswerScore = score;
  gTallAnswer = tall;
  gAnswerWidth = width;
  SetTestClassifier(Answer);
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
  // A poor x for every piece: no cut is taken.
  AnswerWith('x', 3500);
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

TEST_F(RussianRules, StrokesReadByTheirNeighbours) {
  struct SCase {
    const char* what;
    const char* text;  // the stroke is at position 1
    uint16_t also;     // a second candidate, 0 for none
    uint16_t expected;
  };
  const SCase cases[] = {
      {"l between two capitals", "AlB", 'I', 'I'},
      {"I between two small letters", "aIb", 'l', 'l'},
      {"l between two digits", "3l4", '1', '1'},
      {"I between two digits", "3I4", '1', '1'},
      {"a bar between small letters", "a|b", 'l', 'l'},
      {"a bar in a number, 1 no candidate", "2|3", 'I', '1'},
      {"a bar in a number, no other candidate", "2|3", 0, '1'},
  };
  for (const SCase& c : cases) {
    SLine l;
    l.AddText(c.text);
    if (c.also != 0) SLine::Also(l.At(1), c.also, 1550);
    Lexical(l);
    EXPECT_EQ(TopCode(l.At(1)), c.expected) << c.what;
  }
}

TEST_F(RussianRules, ShortDashIsAFullStopUnlessTheLineIsAnAddress) {
  struct SCase {
    const char* what;
    const char* before;  // text before the dash
    int16_t width, height;
    uint16_t expected;
  };
  const SCase cases[] = {
      {"a dash as tall as wide", "ab ", 4, 4, '.'},
      {"a dash 1.1 times as wide as tall", "ab ", 11, 10, '.'},
      {"a wider dash", "ab ", 12, 10, '-'},
      {"a line with an at sign", "a@b ", 4, 4, '-'},
      {"a line with www", "www ", 4, 4, '-'},
  };
  for (const SCase& c : cases) {
    SLine l;
    l.AddText(c.before);
    const int16_t left = static_cast<int16_t>(l.line->box.right + 3);
    _BNODE* dash = l.Add('-', MYRECT{left, static_cast<int16_t>(8 + c.height), static_cast<int16_t>(left + c.width - 1), 9});
    Lexical(l);
    EXPECT_EQ(TopCode(dash), c.expected) << c.what;
  }
}

TEST_F(RussianRules, CReadFirstTakesTheCapitalBehindACloseG) {
  struct SCase {
    const char* what;
    uint16_t layout;  // 4: the box reaches the capital line
    uint16_t gScore, cScore;
    uint16_t expected;
  };
  const SCase cases[] = {
      {"G and C close behind, the box is tall", 4, 1600, 1620, 'C'},
      {"C far behind G", 4, 1600, 1900, 'G'},
      {"a box of x-height keeps the c", 2, 1600, 1620, 'c'},
  };
  for (const SCase& c : cases) {
    SLine l;
    l.AddText("c");
    _BNODE* n = l.At(0);
    SLine::Also(n, 'G', c.gScore);
    SLine::Also(n, 'C', c.cScore);
    n->layoutAttr = c.layout;
    n->layoutLevel = 64;
    ReSortByLayoutInfo_grr(&engine_, n);
    EXPECT_EQ(TopCode(n), c.expected) << c.what;
  }
}

TEST_F(RussianRules, WidePoorlyReadWIsSplitInTheSecondPassOnly) {
  struct SCase {
    const char* what;
    int32_t gaps;  // one-column gaps, evenly spaced
    uint16_t score;
    bool second;
    int32_t nodes;  // nodes the W becomes
  };
  const SCase cases[] = {
      {"first pass", 2, 3000, false, 1},
      {"second pass", 2, 3000, true, 3},
      {"second pass, four cuts", 4, 3000, true, 5},
      {"second pass, five cuts: left whole", 5, 3000, true, 1},
      {"second pass, read fairly", 2, 2600, true, 1},
  };
  AnswerWith('v', 1300);  // every piece a fair v
  for (const SCase& c : cases) {
    SLine l;
    const int16_t w = 42, h = 20;
    _BNODE* node = l.Add('W', MYRECT{0, h, static_cast<int16_t>(w - 1), 1}, c.score);
    for (int32_t k = 1; k <= c.gaps; ++k) {
      const int32_t x = 6 + (k - 1) * 30 / std::max(c.gaps - 1, 1);
      for (int32_t r = 0; r < h; ++r) node->image[r * w + x] = 255;
    }
    node->pixelCount = static_cast<uint32_t>((w - c.gaps) * h);
    Lexical(l, c.second);
    int32_t nodes = 0;
    for (const _BNODE* n = l.line->child; n != nullptr; n = n->next) ++nodes;
    EXPECT_EQ(nodes, c.nodes) << c.what;
  }
  SetTestClassifier(nullptr);
}

TEST_F(RussianRules, StackedNodeKeepsItsBodyWhenTheBodyReadsBetter) {
  struct SCase {
    const char* what;
    uint8_t stacked;
    uint16_t score;       // of the node
    uint16_t bodyScore;   // of the body alone
    int32_t markColumns;  // ink columns of the three mark rows
    bool cut;
  };
  const SCase cases[] = {
      {"a poor stacked node whose body reads better", 1, 2000, 1200, 3, true},
      {"a node not stacked", 0, 2000, 1200, 3, false},
      {"a fair stacked node", 1, 1900, 1200, 3, false},
      {"the body reads no better", 1, 2000, 2100, 3, false},
      {"the mark holds more than a fifth of the ink", 1, 2000, 1200, 10, false},
  };
  for (const SCase& c : cases) {
    // The body (14 rows) reads as an o; a taller image, such as the mark
    // joined with the i, as a hard sign.
    AnswerWith('o', c.bodyScore, 0xFA);
    SLine l;
    // Rows 0-13 (from the box's bottom) a body of 7 columns, 14-16 paper,
    // 17-19 a mark.
    _BNODE* node = l.Add('x', MYRECT{0, 20, 9, 1}, c.score);
    for (int32_t r = 0; r < 20; ++r) {
      for (int32_t x = 0; x < 10; ++x) {
        node->image[r * 10 + x] = (r < 14 && x < 7) || (r >= 17 && x < c.markColumns) ? 0 : 255;
      }
    }
    node->pixelCount = 98 + 3 * static_cast<uint32_t>(c.markColumns);
    node->mergedInside = c.stacked;
    // An i after it: the mark is not given to it in this build.
    _BNODE* i = l.Add('i', MYRECT{12, 20, 21, 1});
    VerticalCut_grr(&engine_, l.line, 10, 20, valid_, 7);
    EXPECT_EQ(TopCode(node), c.cut ? 'o' : 'x') << c.what;
    EXPECT_EQ(node->box.top, c.cut ? 14 : 20) << c.what;
    EXPECT_EQ(TopCode(i), 'i') << c.what;
    EXPECT_EQ(i->box.top, 20) << c.what;
  }
  SetTestClassifier(nullptr);
}

TEST_F(RussianRules, NumeroCutIntoNAndAPoorPieceIsJoined) {
  struct SCase {
    const char* what;
    uint16_t X;  // the second piece's top code
    int32_t cost1, costA, costB;
    int32_t expected;
  };
  const SCase cases[] = {
      {"N and a poor ring", 'g', 1542, 1399, 2946, kRuleMergeTwo},
      {"N and a poor e, the N two fifths better", 'e', 1607, 1159, 2919, kRuleMergeTwo},
      {"N and a well-read o, as in No.", 'o', 1542, 1399, 1500, kRuleMergeNone},
      {"the N far better alone", 'g', 1700, 1100, 2946, kRuleMergeNone},
      {"the numero read poorly", 'g', 2200, 1800, 2946, kRuleMergeNone},
  };
  struct SRow {
    uint16_t N, X, M, M2 = 0, M3 = 0;
    int32_t same = 4, costA, costB, costC = 65535, cost1, cost2 = 65535, cost3 = 65535;
  };
  for (const SCase& c : cases) {
    SLine l;
    _BNODE* a = l.Add('N', MYRECT{0, 20, 13, 1}, static_cast<uint16_t>(c.costA));
    _BNODE* b = l.Add(c.X, MYRECT{18, 14, 24, 1}, static_cast<uint16_t>(c.costB));
    const SRow row{.N = 'N', .X = c.X, .M = 0xB9, .costA = c.costA, .costB = c.costB, .cost1 = c.cost1};
    const SRuleMergeCase k = alpharec_test::PairCase(row, a, b, nullptr, nullptr, 10, 20);
    bool toDoubleQuote = false;
    EXPECT_EQ(DecideRuleMerge(k, toDoubleQuote), c.expected) << c.what;
  }
}

TEST_F(RussianRules, LineOfLettersOfOneHeightIsSmallUnlessATallShapeSaysOtherwise) {
  struct SCase {
    const char* what;
    const char* text;
    bool small;  // the top line is raised over the letters
  };
  const SCase cases[] = {
      // Letters whose forms differ only in size, read as capitals.
      {"capital look-alikes only", "\xCE\xCF\xD2\xCE\xCC \xCD\xCE\xCC", true},
      // The same with a Latin M, the shape of a small em.
      {"and a Latin look-alike", "\xCE\xCF\xD2\xCEM \xCD\xCE\xCC", true},
      // A capital A has a shape of its own: the letters are capitals.
      {"with a capital A", "\xCE\xCF\xD2\xCE\xCC \xC0\xCE\xCC", false},
  };
  for (const SCase& c : cases) {
    SLine l;
    l.AddText(c.text);
    int16_t lines[4] = {};
    ASSERT_EQ(GetBaseLinePos_grr(l.line, lines, 20), 1) << c.what;
    EXPECT_EQ(lines[0] > lines[1], c.small) << c.what << ": " << lines[0] << " " << lines[1];
  }
}

TEST_F(RussianRules, PiecesOfALetterThatReadWellJoinedAreJoinedWithoutADictionaryWord) {
  struct SCase {
    const char* what;
    uint16_t pieceScore, joined, joinedScore;
    bool join;
  };
  const SCase cases[] = {
      {"poor pieces, a clear pe joined", 1800, 0xEF, 1100, true},
      {"a fair pe of poorer pieces", 1750, 0xEF, 1550, true},
      {"the join reads only fairly", 1800, 0xEF, 1650, false},
      {"the pieces read nearly as well", 1200, 0xEF, 1100, false},
      {"a clear digit is no letter", 1800, '0', 1100, false},
  };
  // Both merge passes: the rule merge and the dictionary merge.
  for (const bool dictionaryPass : {false, true}) {
    for (const SCase& c : cases) {
      SLine l;
      // "a l t a": not a word, nor is "a pe a"; the stems of a pe whose bar
      // wore away read as an el and a te.
      l.Add(0xE0, MYRECT{0, 14, 9, 1});
      l.Add('l', MYRECT{12, 14, 15, 1}, c.pieceScore);
      l.Add('t', MYRECT{19, 14, 22, 1}, c.pieceScore);
      l.Add(0xE0, MYRECT{25, 14, 34, 1});
      AnswerWith(c.joined, c.joinedScore, 0, 11);  // a stem joined with an a reads as nothing
      const int32_t done = dictionaryPass
                               ? MergeBrokenByDict(&engine_, l.line, l.list, nullptr, 10, 20, false, valid_, 7)
                               : Merge_Broken_Char2(&engine_, l.line, l.list, nullptr, 10, 20, false, valid_, 7);
      ASSERT_EQ(done, 1) << c.what;
      if (c.join) {
        EXPECT_EQ(l.Text(), std::string("\xE0\xEF\xE0")) << c.what << (dictionaryPass ? " (dictionary)" : "");
        EXPECT_EQ(l.At(1)->box.left, 12) << c.what;
        EXPECT_EQ(l.At(1)->box.right, 22) << c.what;
        EXPECT_EQ(BoxWidth(l.At(1)->box) * BoxHeight(l.At(1)->box), 11 * 14) << c.what;
      } else {
        EXPECT_EQ(l.Text(), std::string("\xE0lt\xE0")) << c.what << (dictionaryPass ? " (dictionary)" : "");
      }
    }
  }
  SetTestClassifier(nullptr);
}

}  // namespace
