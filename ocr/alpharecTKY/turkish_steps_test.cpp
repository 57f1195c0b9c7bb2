// The Turkish build's own steps on hand-made lines: the letters subset 2
// enables, the word fold and the dictionary's spellings, the proof and the
// case pass, the cut refusals, the spaces of tall lines, the strokes between
// Turkish capitals and the vertical cut of letters with marks. Codes are code
// page 1254.
#include "ocr/alpharec/dict_builder.h"
#include "ocr/alpharec/latin_case_steps.h"
#include "ocr/alpharec/postprocess.h"
#include "ocr/alpharec/steps.h"
#include "ocr/alpharec/test_classifier.h"
#include "ocr/alpharec/test_line.h"
#include "ocr/alpharec/test_piece_cut.h"
#include "ocr/alpharecTKY/turkish_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using alpharec_test::SLine;

constexpr uint16_t kTurkishLetterCodes[] = {0xC7, 0xD0, 0xD6, 0xDC, 0xDD, 0xDE, 0xE7, 0xF0, 0xF6, 0xFC, 0xFD, 0xFE};

TEST(TurkishCharacterSets, SubsetTwoEnablesTheTurkishLettersWhereverLettersAreAsked) {
  struct SCase {
    int16_t mode;
    int16_t subset;
    bool turkish;
  };
  const SCase cases[] = {
      {5, 2, true}, {7, 2, true}, {6, 2, false},  // subset 2: with the letters bit only
      {7, 1, false}, {7, 0, false}, {7, 3, false}, {5, 7, false}, {7, 9, false},
  };
  for (const SCase& c : cases) {
    uint16_t valid[kMaxClasses];
    DecideCharSet(valid, c.subset);
    const int16_t flags = ExpandFlags(c.mode, c.subset);
    for (uint16_t code : kTurkishLetterCodes) {
      EXPECT_EQ((valid[kTurkishCode2Index[code]] & flags) != 0, c.turkish) << c.mode << "/" << c.subset << " " << code;
    }
    EXPECT_EQ((valid[kTurkishCode2Index['k']] & flags) != 0, (c.mode & 1) != 0);
  }
}

class TurkishWords : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitCharAttr_grr(), 1);
    // As the dictionary tool stores them: "iyi" also as the fold of "İyi"
    // and "İYİ", "ırmak" as that of "Irmak".
    UseWords({"kitap", "k\xFDtap", "masa", "iyi", "\xFDyi", "\xFDy\xFD", "\xFDrmak", "irmak", "ev"});
  }
  void TearDown() override { SetDictionaryImage(nullptr, 0); }
  void UseWords(const std::vector<std::string>& words) {
    const SWordFormat format{kTurkishCode2Index.data(), kTurkishClasses, EWordFold::kTurkish, 25, true};
    dictionary_ = BuildWordImage(words, format, nullptr);
    ASSERT_TRUE(CheckDictionaryImage(dictionary_.data(), static_cast<uint32_t>(dictionary_.size()), nullptr));
    SetDictionaryImage(dictionary_.data(), static_cast<uint32_t>(dictionary_.size()));
  }
  static std::string Word(const char* text) {
    SLine l;
    l.AddText(text);
    char word[64];
    _BNODE* first = nullptr;
    _BNODE* after = nullptr;
    GetWord_grr(l.line->child, first, after, word, false);
    return word;
  }
  std::vector<uint8_t> dictionary_;
};

TEST_F(TurkishWords, TheFoldAddsThirtyTwoSoThatCapitalDottedIIsSearchedAsDotlessI) {
  EXPECT_EQ(Word("K\xDDTAP"), "k\xFDtap");
  EXPECT_EQ(Word("\xC7\xD0\xD6\xDC\xDE"), "\xE7\xF0\xF6\xFC\xFE");
  // Found through the spellings the tool stores beside the word.
  for (const char* line : {"K\xDDTAP", "\xDDY\xDD", "\xDDyi", "iyi", "IRMAK", "Irmak", "kitap"}) {
    EXPECT_EQ(WordSearch_grr(Word(line).c_str(), 0), 1) << line;
  }
  EXPECT_EQ(WordSearch_grr(Word("KEDI").c_str(), 0), -1);
}

TEST_F(TurkishWords, ADictionaryWordTakesItsMajorityCaseWithTheTurkishPartnersOfI) {
  struct SCase {
    const char* line;
    const char* expected;
  };
  const SCase cases[] = {
      {"KiTAP", "K\xDDTAP"},  // i's capital is the dotted one, never I
      {"mASA", "MASA"},        // small first letter, three capitals: all capital
      {"KitAP", "KitAP"},      // a tie changes nothing
      {"MAsa", "Masa"},        // more small letters: the capitals after the first turn small
      {"eV", "eV"},            // three letters or fewer are left alone
      {"KEDi", "KEDi"},        // not a dictionary word
  };
  for (const SCase& c : cases) {
    SLine l;
    l.AddText(c.line);
    CheckUpperOrLowerTurkish(l.line, l.list, false);
    EXPECT_EQ(l.Text(), c.expected) << c.line;
  }
  // The partner comes from the candidates when it is one of them.
  SLine l;
  l.AddText("mASA");
  SLine::Also(l.At(0), 'M', 1700);
  CheckUpperOrLowerTurkish(l.line, l.list, false);
  EXPECT_EQ(l.At(0)->result.scores[0], 1700);
  EXPECT_EQ(l.Text(), "MASA");
}

TEST_F(TurkishWords, TheProofCorrectsALetterByATurkishLetterBehindIt) {
  // Subset 2 gives the Turkish letters no letter bit of their own in the
  // valid-character words; by their case attribute they are letters that
  // correct words.
  const alpharec_test::SProofCase cases[] = {
      {"kltap", 1, 0xFD, "k\xFDtap"},  // l, ı behind it
      {"lrmak", 0, 0xFD, "\xFDrmak"},
      {"masu", 3, 'a', "masa"},        // a Latin letter as before
      {"kltap", 1, 0xF0, "kltap"},      // ğ makes no word
  };
  for (const alpharec_test::SProofCase& c : cases) {
    EXPECT_EQ(alpharec_test::ProofWithCloseSecond(c.text, c.at, c.right), c.expected) << c.text;
  }
}

TEST_F(TurkishWords, LettersWhoseCasesLookAlikeTakeTheCaseOfTheirNeighbours) {
  struct SCase {
    const char* line;
    int32_t at;
    uint16_t other;
    uint16_t score;
    const char* expected;
  };
  const SCase cases[] = {
      {"KA\xFE" "AR", 2, 0xDE, 1700, "KA\xDE" "AR"},   // ş between capitals
      {"Y\xDDK", 1, 0xDD, 1700, "Y\xDDK"},             // İ stays between capitals
      {"YiK", 1, 0xDD, 1700, "Y\xDDK"},                 // i between capitals with İ behind
      {"ka\xDE" "ar", 2, 0xFE, 1700, "ka\xFE" "ar"},   // Ş between small letters
      {"ka\xDE", 2, 0xFE, 1700, "ka\xFE"},              // Ş ending a small word
      {"KA\xFE" "AR", 2, 0xDE, 2100, "KA\xFE" "AR"},   // the capital too far behind
      {"ka\xFE" "ar", 2, 0xDE, 1500, "ka\xFE" "ar"},   // small neighbours keep ş
      {"KA\xF0" "AR", 2, 0xD0, 1500, "KA\xF0" "AR"},   // ğ is not among the look-alikes
  };
  for (const SCase& c : cases) {
    SLine l;
    l.AddText(c.line);
    SLine::Also(l.At(c.at), c.other, c.score);
    CheckUpperOrLowerTurkish(l.line, l.list, false);
    EXPECT_EQ(l.Text(), c.expected) << c.line << " " << c.score;
  }
}

class TurkishSegmentation : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitCharAttr_grr(), 1);
    alpharec_test::PrepareTestEngine(engine_);
    DecideCharSet(valid_, 2);
  }
  _OCRENGINE engine_{};
  uint16_t valid_[kMaxClasses] = {};
};

TEST_F(TurkishSegmentation, CutsIntoTheLettersOfAnotherWordAreRefused) {
  struct SCase {
    const char* what;
    uint16_t code, narrow, wide;
    int32_t cut;
  };
  const SCase cases[] = {
      {"u with umlaut never becomes i i", 0xFC, 'i', 'i', 0},
      {"U with umlaut never becomes i i", 0xDC, 'i', 'i', 0},
      {"n never becomes r and dotless i", 'n', 'r', 0xFD, 0},
      {"w never becomes v v", 'w', 'v', 'v', 0},
      {"m into o and n is no refusal", 'm', 'o', 'n', 1},
  };
  for (const SCase& c : cases) {
    alpharec_test::PieceReading() = {c.narrow, c.wide, 1500};
    SLine l;
    _BNODE* n = alpharec_test::AddTwoPieceNode(l, c.code, 3000, false, false);
    EXPECT_EQ(alpharec_test::SearchOneCut(&engine_, l, n, 3000, 0, valid_, ExpandFlags(7, 2)) != 0, c.cut != 0)
        << c.what;
  }
}

TEST(TurkishSpaces, ANarrowGapAfterAWideLetterOfATallLineIsWeighedAsASpace) {
  // Letters 35 wide and 60 high; the gap of 10 after the third is below the
  // larger limit and above the word-gap estimate. The engine takes the
  // larger limit for it on lines over 49 rows (and finds no space); this
  // build weighs every gap against the estimate.
  SLine l;
  int16_t left = 0;
  for (int16_t gap : {0, 3, 3, 10, 3, 3}) {
    left = static_cast<int16_t>(left + gap);
    l.Add('a', MYRECT{left, 60, static_cast<int16_t>(left + 34), 1});
    left = static_cast<int16_t>(left + 35);
  }
  ASSERT_EQ(Insert_Space(l.line, l.list, 40, false), 1);
  EXPECT_EQ(l.Text(), "aaa aaa");
}

class TurkishRules : public TurkishSegmentation {
 protected:
  void SetUp() override {
    TurkishSegmentation::SetUp();
    ASSERT_EQ(InitialOcrEngine_grr(&engine_), 1);
    alpharec_test::PrepareTestEngine(engine_);
  }
  void TearDown() override { CloseOcrEngine_grr(&engine_); }
};

TEST_F(TurkishRules, AStrokeBetweenTurkishCapitalsReadsCapitalI) {
  for (const char* text : {"\xDE|\xDC", "\xC7" "1\xD6", "A|B"}) {
    SLine l;
    l.AddText(text);
    SLine::Also(l.At(1), 'I', 1600);
    SLine::Also(l.At(1), 'l', 1650);
    LexicalAnalyze(&engine_, l.list, l.line, CharSetAttr(), 20, 10, false, valid_, 0);
    EXPECT_EQ(TopCode(l.At(1)), 'I') << text;
  }
}


// The test classifier of the vertical cut: every image reads as an o.
int32_t ReadAsO(const CharInfo* /*info*/, _RECOGRESULT* result) {
  result->count = 1;
  result->classes[0] = kTurkishCode2Index['o'];
  result->distances[0] = 1200;
  result->flag = 1;
  return 1;
}

TEST_F(TurkishRules, TheVerticalCutTakesASpeckOffALetterWithMarksButLeavesItsMarks) {
  struct SCase {
    const char* what;
    uint16_t code;
    int32_t markColumns;  // ink columns of the three rows above the body
    bool cut;
  };
  const SCase cases[] = {
      {"o with umlaut, a speck of 3 pixels above", 0xF6, 1, true},
      {"o with umlaut, marks of 9 pixels: more than a twelfth of the body", 0xF6, 3, false},
      {"dotless i, a speck above", 0xFD, 1, true},
      {"a letter without marks, marks of 9 pixels", 'x', 3, true},
  };
  SetTestClassifier(ReadAsO);
  for (const SCase& c : cases) {
    SLine l;
    // Rows 0-13 (from the box's bottom) a body of 7 columns, 14-16 paper,
    // 17-19 the mark.
    _BNODE* node = l.Add(c.code, MYRECT{0, 20, 9, 1}, 2000);
    for (int32_t r = 0; r < 20; ++r) {
      for (int32_t x = 0; x < 10; ++x) {
        node->image[r * 10 + x] = (r < 14 && x < 7) || (r >= 17 && x < c.markColumns) ? 0 : 255;
      }
    }
    node->pixelCount = 98 + 3 * static_cast<uint32_t>(c.markColumns);
    node->mergedInside = 1;
    VerticalCut_grr(&engine_, l.line, 10, 20, valid_, 7);
    EXPECT_EQ(TopCode(node), c.cut ? 'o' : c.code) << c.what;
    EXPECT_EQ(node->box.top, c.cut ? 14 : 20) << c.what;
  }
  SetTestClassifier(nullptr);
}

}  // namespace
