// The Eastern European build's own steps on hand-made lines: the letters of
// each country, the case attributes, the word collector and fold, the case
// pass, the cut refusals and the accented-O rule. Codes are code page 1250.
#include "ocr/alpharec/accented_o_rule.h"
#include "ocr/alpharec/dict_builder.h"
#include "ocr/alpharec/latin_case_steps.h"
#include "ocr/alpharec/postprocess.h"
#include "ocr/alpharec/steps.h"
#include "ocr/alpharec/test_line.h"
#include "ocr/alpharec/test_piece_cut.h"
#include "ocr/alpharecEEU/eastern_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using alpharec_test::SLine;

// The accented letters a country's line may be read with.
std::string LettersOf(int16_t country, int16_t mode) {
  uint16_t valid[kMaxClasses];
  DecideCharSet(valid, country);
  const int16_t flags = ExpandFlags(mode, country);
  std::string letters;
  for (int32_t c = kEasternFirstAccented; c < kEasternClasses; ++c) {
    if ((valid[c] & flags) != 0) letters += static_cast<char>(kEasternIndex2Code[static_cast<size_t>(c)]);
  }
  return letters;
}

TEST(EasternCharacterSets, EachCountryEnablesItsOwnLetters) {
  const std::string croatia = LettersOf(8, 7);
  EXPECT_EQ(croatia, "\x8A\x8E\x9A\x9E\xC6\xC8\xD0\xE6\xE8\xF0");  // Š Ž š ž Ć Č Đ ć č đ
  const std::string poland = LettersOf(2, 5);
  EXPECT_EQ(poland.size(), 18u);
  EXPECT_EQ(poland.find('\xC8'), std::string::npos);  // Č
  EXPECT_EQ(poland.find('\xD0'), std::string::npos);  // Đ
  EXPECT_NE(poland.find('\xA3'), std::string::npos);  // Ł
  EXPECT_EQ(LettersOf(3, 7).size(), 18u);
  EXPECT_EQ(LettersOf(4, 7).size(), 6u);
  EXPECT_EQ(LettersOf(5, 7).size(), 10u);
  EXPECT_EQ(LettersOf(6, 7).size(), 30u);
  EXPECT_EQ(LettersOf(7, 7).size(), 34u);
  // All of Eastern Europe: the 82, with the six of no single country.
  const std::string all = LettersOf(9, 7);
  EXPECT_EQ(all.size(), 82u);
  for (char c : std::string("\xB5\xDF\xC7\xE7\xCB\xEB")) {
    EXPECT_NE(all.find(c), std::string::npos) << static_cast<int>(static_cast<uint8_t>(c));
    for (int16_t country = 2; country <= 8; ++country) EXPECT_EQ(LettersOf(country, 7).find(c), std::string::npos);
  }
  // No letters bit, or a country outside 2 to 9: no accented letter.
  for (int16_t country : {0, 1, 2, 8, 9, 10, 15}) EXPECT_EQ(LettersOf(country, 6), "") << country;
  for (int16_t country : {0, 1, 10, 15, -1}) EXPECT_EQ(LettersOf(country, 7), "") << country;
}

TEST(EasternCharacterSets, SharpSCountsAsCapitalAndMicroAsSmall) {
  ASSERT_EQ(InitCharAttr_grr(), 1);
  EXPECT_EQ(CharSetAttr()[kEasternCode2Index[0xDF]], 5);
  EXPECT_EQ(CharSetAttr()[kEasternCode2Index[0xB5]], 3);
  EXPECT_EQ(CharSetAttr()[kEasternCode2Index[0xAF]], 5);  // Ż
  EXPECT_EQ(CharSetAttr()[kEasternCode2Index[0xBF]], 3);  // ż
  EXPECT_EQ(CharSetAttr()[kEasternCode2Index[0xFE]], 3);  // ţ
  EXPECT_EQ(CentralCasePartner(0xDF), 0);
  EXPECT_EQ(CentralCasePartner(0xB5), 0);
  EXPECT_EQ(CentralCasePartner(0x8D), 0x9D);  // Ť ť
  EXPECT_EQ(CentralCasePartner(0xA5), 0xB9);  // Ą ą
}

class EasternWords : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitCharAttr_grr(), 1);
    UseWords({"\x9Ex\xF3\xB3w", "\x9D" "ava", "kot", "zielony", "\x9Ar\xF3" "t", "mo\xBF" "e", "u\xBA" "or",
              "abcdefghijklmn", "abcdefghijklmno"});
  }
  void TearDown() override { SetDictionaryImage(nullptr, 0); }
  void UseWords(const std::vector<std::string>& words) {
    const SWordFormat format{kEasternCode2Index.data(), kEasternClasses, EWordFold::kCentral, 25, true};
    dictionary_ = BuildWordImage(words, format, nullptr);
    ASSERT_TRUE(CheckDictionaryImage(dictionary_.data(), static_cast<uint32_t>(dictionary_.size()), nullptr));
    SetDictionaryImage(dictionary_.data(), static_cast<uint32_t>(dictionary_.size()));
  }
  std::vector<uint8_t> dictionary_;
};

TEST_F(EasternWords, TheCollectorKeepsFifteenFoldedLettersAndTellsALongerWordCutShort) {
  SLine l;
  l.AddText("\x8Ex\xD3\xA3W \x8D" "AVA ABCDEFGHIJKLMNOPQ");
  char word[64];
  _BNODE* first = nullptr;
  _BNODE* after = nullptr;
  bool cut = false;
  GetWord_grr(l.line->child, first, after, word, false, &cut);
  EXPECT_STREQ(word, "\x9Ex\xF3\xB3w");
  EXPECT_FALSE(cut);
  GetWord_grr(after, first, after, word, false, &cut);
  EXPECT_STREQ(word, "\x9D" "ava");  // Ť folds to ť: the word is found
  EXPECT_EQ(WordSearch_grr(word, 0), 1);
  GetWord_grr(after, first, after, word, false, &cut);
  EXPECT_EQ(std::strlen(word), 15u);
  EXPECT_TRUE(cut);
}

TEST_F(EasternWords, TheProofReadsWordsOfFourteenLettersAndPassesOverLongerOnes) {
  // A poorly read letter with the right one behind it: corrected in a word
  // of 14 letters, left in one of 15 (the collector's limit).
  struct SCase {
    const char* text;
    uint16_t right;
    const char* expected;
  };
  for (const SCase& c : {SCase{"abcdefghijklmx", 'n', "abcdefghijklmn"}, SCase{"abcdefghijklmnx", 'o', "abcdefghijklmnx"}}) {
    const char* text = c.text;
    const char* expected = c.expected;
    SLine l;
    l.AddText(text);
    _BNODE* last = l.At(static_cast<int32_t>(std::strlen(text)) - 1);
    last->result.scores[0] = 2600;
    SLine::Also(last, c.right, 2650);
    DictProof(l.line, l.list, nullptr, false);
    EXPECT_EQ(l.Text(), expected) << text;
  }
}

TEST_F(EasternWords, TheProofCorrectsALetterByACountrysLetterBehindIt) {
  // The country's letters hold no letter bit of their own in the
  // valid-character words; as letters by their case attribute they correct
  // words as the Latin letters do.
  const alpharec_test::SProofCase cases[] = {
      {"moze", 2, 0xBF, "mo\xBF" "e"},              // z, ż behind it
      {"\x9Ex\xF3lw", 3, 0xB3, "\x9Ex\xF3\xB3w"},   // l, ł behind it
      {"kat", 1, 'o', "kot"},                       // a Latin letter as before
      {"moze", 2, 0xB5, "moze"},                    // µ makes no word
  };
  for (const alpharec_test::SProofCase& c : cases) {
    EXPECT_EQ(alpharec_test::ProofWithCloseSecond(c.text, c.at, c.right), c.expected) << c.text;
  }
}

TEST_F(EasternWords, DictionaryWordsTakeTheirMajorityCaseAndLookAlikeCapitalsTheirNeighbours) {
  struct SCase {
    const char* line;
    int32_t at;        // a node given a further candidate (-1: none)
    uint16_t other;
    uint16_t score;
    const char* expected;
  };
  const SCase cases[] = {
      {"zIELONY", -1, 0, 0, "ZIELONY"},                   // mostly capitals: the first letter too
      {"ZIeLONY", -1, 0, 0, "ZIELONY"},
      {"Zielony", -1, 0, 0, "Zielony"},                   // the first letter stays
      {"zieLony", -1, 0, 0, "zielony"},
      {"KoT", -1, 0, 0, "KoT"},                           // three letters: never
      {"\x9Ex\xD3\xB3w", -1, 0, 0, "\x9Ex\xF3\xB3w"},     // Ó in a small word
      {"mo\xAF" "e", -1, 0, 0, "mo\xBF" "e"},             // Ż becomes ż, never another letter
      {"u\xAA" "or", -1, 0, 0, "u\xBA" "or"},             // Ş becomes ş
      {"\x9Ar\xF3T", -1, 0, 0, "\x9Ar\xF3t"},
      {"a\xAF" "b", 1, 0xBF, 1900, "a\xBF" "b"},          // Ż between small letters: ż, nothing else
      {"a\x8A" "b", 1, 0x9A, 1900, "a\x9A" "b"},          // Š within 30 percent
      {"a\x8A" "b", 1, 0x9A, 2000, "a\x8A" "b"},          // Š beyond 30 percent
      {" \x8A" "b", 1, 0x9A, 1600, " \x8A" "b"},          // an isolated Š stays
      {"a\x8D" "b", 1, 0x9D, 1600, "a\x8D" "b"},          // Ť's small letter has another shape
      {"A\x8A" "b ", 1, 0x9A, 1600, "A\x9A" "b "},        // after a capital, before small then a space
      {"aBCDEFGHIJKLMNO", -1, 0, 0, "ABCDEFGHIJKLMNO"},   // 15 letters: a dictionary word
      // 16 letters: the collector keeps the first 15, a dictionary word,
      // but the word is another and is not looked up.
      {"aBCDEFGHIJKLMNOP", -1, 0, 0, "aBCDEFGHIJKLMNOP"},
  };
  for (const SCase& c : cases) {
    SLine l;
    l.AddText(c.line);
    if (c.at >= 0) SLine::Also(l.At(c.at), c.other, c.score);
    CheckUpperOrLowerEastern(l.line, l.list, false);
    EXPECT_EQ(l.Text(), c.expected) << c.line;
  }
}

TEST(EasternCuts, TheEngineRefusalsOfDIntoCAndStrokeAreNotMadeHere) {
  ASSERT_EQ(InitCharAttr_grr(), 1);
  _OCRENGINE engine{};
  alpharec_test::PrepareTestEngine(engine);
  uint16_t valid[kMaxClasses];
  DecideCharSet(valid, 6);
  struct SCase {
    uint16_t code, narrow, wide;
    int32_t cut;
  };
  for (const SCase& c : {SCase{'d', 'c', 'l', 1}, SCase{'w', 'v', 'v', 0}, SCase{'m', 'r', 'n', 0}}) {
    alpharec_test::PieceReading() = {c.narrow, c.wide, 1500};
    SLine l;
    _BNODE* n = alpharec_test::AddTwoPieceNode(l, c.code, 3000, false, true);
    EXPECT_EQ(alpharec_test::SearchOneCut(&engine, l, n, 3000, 0, valid, ExpandFlags(7, 6)) != 0, c.cut != 0)
        << static_cast<char>(c.code);
  }
}

// An accented O of 10 x 20 whose accent (rows 0-4) stands apart from the
// body by an empty row 5, or touches it.
void DrawAccentedO(_BNODE* n, bool separated) {
  for (int32_t row = 0; row < 20; ++row) {
    for (int32_t col = 0; col < 10; ++col) n->image[row * 10 + col] = row == 5 && separated ? 255 : (col == 4 ? 0 : 255);
  }
}

class EasternAccentedO : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(InitCharAttr_grr(), 1); }
  // Runs the rule on the line's node at `at`, an ó with 6 behind it; what
  // the node reads afterwards.
  static uint16_t After(const char* text, int32_t at, bool separated, uint16_t sixScore, EAccentedOSix where) {
    SLine l;
    l.AddText(text);
    _BNODE* o = l.At(at);
    DrawAccentedO(o, separated);
    SLine::Also(o, '6', sixScore);
    uint8_t before = 0, after = 0;
    bool lonely = false, prevSkipped = false, nextSkipped = false;
    GetContextInfo_grr(o, o->prev, o->next, before, after, CharSetAttr(), lonely, prevSkipped, nextSkipped);
    AccentedOToSix(o, &o->result, before, after, where);
    return TopCode(o);
  }
};

TEST_F(EasternAccentedO, AnOAmongDigitsReadsSixWhenNoRowIsEmpty) {
  struct SCase {
    const char* text;
    int32_t at;
    bool separated;
    uint16_t sixScore;
    uint16_t eastern, western;
  };
  const SCase cases[] = {
      {"2\xF3" "5", 1, false, 1900, '6', '6'},        // between digits, within 30 percent
      {"2\xF3" "5", 1, true, 1900, 0xF3, 0xF3},       // an accent apart: stays
      {"2\xF3" "5", 1, false, 2000, 0xF3, 0xF3},      // 6 too far behind
      {"a\xF3" "b", 1, false, 1900, 0xF3, 0xF3},      // between letters: never
      {"2\xF3", 1, false, 1900, 0xF3, 0xF3},          // the line's end: never
      {"\xF3" "5", 0, false, 1900, 0xF3, 0xF3},       // the line's start: never
      {"2\xD3-", 1, false, 1900, 0xD3, '6'},   // after a digit, before the line's last symbol
      {"1\xD3- ", 1, false, 1900, '6', '6'},          // ... with a space beyond it
      {" o\xF3" "5", 2, false, 1900, '6', '6'},       // an o that stands for a 0 before it
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(After(c.text, c.at, c.separated, c.sixScore, EAccentedOSix::kBeyondPresent), c.eastern) << c.text;
    EXPECT_EQ(After(c.text, c.at, c.separated, c.sixScore, EAccentedOSix::kBeyondOptional), c.western) << c.text;
  }
}

}  // namespace
