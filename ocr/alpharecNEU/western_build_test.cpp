// The Western European build's countries, dictionaries and entry points on
// hand-made data (a test classifier answers where a character is read).
// Codes are code page 1252.
#include "ocr/alpharec/dict_builder.h"
#include "ocr/alpharec/steps.h"
#include "ocr/alpharec/test_classifier.h"
#include "ocr/alpharec/test_image.h"
#include "ocr/alpharec/test_line.h"
#include "ocr/alpharecNEU/western_tables.h"
#include "ocr/libfolder/lib_folder.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using alpharec_test::SLine;

const SWordFormat kWesternWords{kWesternCode2Index.data(), kWesternClasses, EWordFold::kLatin1, 30, true};

// The accented classes a call with these flags and this country may answer.
std::vector<uint16_t> OfferedAccented(int16_t flags, int16_t country) {
  uint16_t valid[kMaxClasses];
  DecideCharSet(valid, country);
  const uint16_t mask = static_cast<uint16_t>(ExpandFlags(flags, country));
  std::vector<uint16_t> codes;
  for (int32_t c = kWesternFirstAccented; c < kWesternClasses; ++c) {
    if ((valid[c] & mask) != 0) codes.push_back(kWesternIndex2Code[static_cast<size_t>(c)]);
  }
  return codes;
}

TEST(WesternCountries, EachCountryOffersItsOwnLetters) {
  struct SCase {
    int16_t country;
    size_t letters;
  };
  const SCase cases[] = {{0, 0},  {1, 0},  {2, 26}, {3, 7},  {4, 20}, {5, 20}, {6, 14}, {7, 8},
                         {8, 28}, {9, 16}, {10, 10}, {11, 8}, {12, 62}, {13, 0}, {14, 0}, {15, 0}};
  for (const SCase& c : cases) EXPECT_EQ(OfferedAccented(7, c.country).size(), c.letters) << c.country;
  // Germany: exactly the umlauts and sharp s; Holland: small letters only.
  EXPECT_EQ(OfferedAccented(5, 3), (std::vector<uint16_t>{0xC4, 0xD6, 0xDC, 0xDF, 0xE4, 0xF6, 0xFC}));
  for (uint16_t code : OfferedAccented(7, 4)) EXPECT_GE(code, 0xE0) << code;
}

TEST(WesternCountries, FlagsWithoutLettersOfferNoLetterWhateverTheCountry) {
  for (int16_t country = 0; country <= 15; ++country) {
    EXPECT_TRUE(OfferedAccented(6, country).empty()) << country;
    uint16_t valid[kMaxClasses];
    DecideCharSet(valid, country);
    const uint16_t mask = static_cast<uint16_t>(ExpandFlags(6, country));
    EXPECT_EQ(valid[kWesternCode2Index['a']] & mask, 0) << country;
    EXPECT_NE(valid[kWesternCode2Index['7']] & mask, 0) << country;
  }
  // Letters requested: the country bit joins the flags for 2 to 15 only.
  EXPECT_EQ(ExpandFlags(1, 2), 1 | 0x0008);
  EXPECT_EQ(ExpandFlags(7, 12), 7 | 0x2000);
  EXPECT_EQ(ExpandFlags(7, 16), 7);
  EXPECT_EQ(ExpandFlags(7, 1), 7);
}

// The classes offered to a mark of a shape kind (0x0400 small, 0x0100 flat,
// 0x0200 tall and thin) of width x height.
std::vector<uint16_t> OfferedToMark(uint16_t kind, uint16_t width, uint16_t height, int16_t flags, int16_t country) {
  uint16_t valid[kMaxClasses];
  DecideCharSet(valid, country);
  const uint8_t pixels[1] = {0};
  const CharInfo info{width, height, kind, pixels};
  uint16_t classes[kMaxClasses];
  const int32_t n = GetCandidateSet_grr(&info, classes, valid, ExpandFlags(flags, country));
  std::vector<uint16_t> codes;
  for (int32_t i = 0; i < n; ++i) codes.push_back(kWesternIndex2Code[classes[i]]);
  return codes;
}

TEST(WesternCountries, AnItalianMarkMayReadARaisedVowelAndOnlyAThinMarkWithoutCountryBitReadsJ) {
  const std::vector<uint16_t> small = {'`', '^', '*', '-', '\'', '"', ',', '.'};
  std::vector<uint16_t> italianSmall = small;
  italianSmall.push_back('o');
  italianSmall.push_back('a');
  EXPECT_EQ(OfferedToMark(0x0400, 3, 3, 7, 5), italianSmall);
  EXPECT_EQ(OfferedToMark(0x0400, 3, 3, 7, 2), small);
  EXPECT_EQ(OfferedToMark(0x0400, 3, 3, 6, 5), std::vector<uint16_t>({'`', '^', '*', '-', '\'', '"', ',', '.'}));
  // A flat mark reads a vowel only while 2 x width < 3 x height.
  const std::vector<uint16_t> flatNarrow = OfferedToMark(0x0100, 5, 4, 7, 5);
  EXPECT_EQ(flatNarrow.back(), 'a');
  EXPECT_EQ(OfferedToMark(0x0100, 6, 4, 7, 5).back(), '~');
  // A tall thin mark: "J" only when the flags are exactly 1, 3, 5 or 7.
  EXPECT_EQ(OfferedToMark(0x0200, 3, 20, 7, 20).back(), 'J');  // letters, no country bit
  EXPECT_NE(OfferedToMark(0x0200, 3, 20, 7, 3).back(), 'J');
  const std::vector<uint16_t> germanThin = OfferedToMark(0x0200, 3, 20, 7, 3);
  EXPECT_EQ(std::count(germanThin.begin(), germanThin.end(), 'J'), 0);
}

TEST(WesternLines, TooManyOrTooCloseComponentsAreRefused) {
  struct SCase {
    int32_t components;
    int16_t width;
    int32_t expected;
  };
  const SCase cases[] = {
      {1025, 30000, 2},  // more than 1024
      {15, 14, 2},       // 14 x 15 >= 15 x 14
      {15, 15, 1},       // 14 x 15 < 15 x 15, and 5 x 15 < 48 x 15: thickened
      {10, 10, 0},       // fewer than 11 are never thickened
      {20, 200, 0},      // 5 x 200 >= 48 x 20
  };
  for (const SCase& c : cases) {
    std::vector<_BNODE> nodes(static_cast<size_t>(c.components));
    for (size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i].next = &nodes[i + 1];
    _BNODE line{};
    line.child = nodes.data();
    line.box = MYRECT{0, 10, static_cast<int16_t>(c.width - 1), 0};
    EXPECT_EQ(EstimateCcAmount_neu(&line), c.expected) << c.components << " in " << c.width;
  }
}

// The country dictionaries in a folder of the test's own, standing in for
// the library's folder.
class WesternDictionaries : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::path(testing::TempDir()) / ("western_dicts_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    saved_ = szPath;
    szPath = folder_.string() + "/";
    ASSERT_EQ(InitCharAttr_grr(), 1);
  }
  void TearDown() override {
    EngineCtlClose();
    szPath = saved_;
    std::filesystem::remove_all(folder_);
  }
  void Write(const char* name, const std::vector<std::string>& words) {
    const std::vector<uint8_t> image = BuildWordImage(words, kWesternWords, nullptr);
    std::ofstream(folder_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  std::filesystem::path folder_;
  std::string saved_;
};

TEST_F(WesternDictionaries, EveryStartMapsItsOwnCountrysDictionaryOrNone) {
  Write("dict_fr.dat", {"bonjour", "bien", "\xE9t\xE9"});  // été
  Write("dict_it.dat", {"ciao"});
  EXPECT_EQ(EngineCtlIniCountry(2), 1);
  EXPECT_EQ(WordSearch_grr("BONJOUR", 0), 1);
  EXPECT_EQ(WordSearch_grr("\xC9T\xC9", 0), 1);  // ÉTÉ folds to été
  // Italy after France without a stop: the Italian words, not the French.
  EXPECT_EQ(EngineCtlIniCountry(5), 1);
  EXPECT_EQ(WordSearch_grr("ciao", 0), 1);
  EXPECT_EQ(WordSearch_grr("bien", 0), -1);
  EXPECT_EQ(WordSearch_grr("bonjour", 0), -2);  // no Italian word of 7 letters
  // Holland and country 12 have none; a start for them leaves none mapped.
  for (int16_t country : {4, 12, 0, 15}) {
    EXPECT_EQ(EngineCtlIniCountry(country), 1) << country;
    EXPECT_EQ(WordSearch_grr("ciao", 0), -2) << country;
  }
  EXPECT_EQ(EngineCtlIniCountry(5), 1);
  EXPECT_EQ(EngineCtlClose(), 1);
  EXPECT_EQ(WordSearch_grr("ciao", 0), -2);
  EXPECT_EQ(EngineCtlClose(), 1);  // a second stop is harmless
}

TEST_F(WesternDictionaries, AMissingOrDamagedFileCountsAsAbsentAndTheStartStillSucceeds) {
  EXPECT_EQ(EngineCtlIniCountry(3), 1);  // no dict_ger.dat
  EXPECT_EQ(WordSearch_grr("gr\xF6\xDF" "e", 0), -2);
  Write("dict_ger.dat", {"gr\xF6\xDF" "e", "\xF6l"});
  const std::string path = (folder_ / "dict_ger.dat").string();
  std::filesystem::resize_file(path, 100);  // shorter than the 32-word header
  EXPECT_EQ(EngineCtlIniCountry(3), 1);
  EXPECT_EQ(WordSearch_grr("\xF6l", 0), -2);
}

TEST_F(WesternDictionaries, WordsOfALineFoldAsTheStoredWordsAre) {
  // Stored words are small letters: the line's fold (to 0xDE) and the
  // dictionary's order (0xC0-0xDD) agree on them.
  Write("dict_ger.dat", {"gr\xF6\xDF" "e", "j\xFCrgen", "\xFEorn"});
  ASSERT_EQ(EngineCtlIniCountry(3), 1);
  EXPECT_EQ(StrNiCmp("\xC4", "\xE4", 1), 0);
  EXPECT_EQ(StrNiCmp("\xDE", "\xFE", 1), -1);  // thorn is outside the order's fold
  EXPECT_EQ(LineWordFold(0xDE), 0xFE);
  EXPECT_EQ(LineWordFold(0xDF), 0xDF);         // sharp s has no capital
  for (const char* text : {"GR\xD6\xDF" "E", "J\xDCRGEN", "\xDEORN"}) {
    SLine l;
    l.AddText(text);
    char word[32];
    _BNODE* first = nullptr;
    _BNODE* after = nullptr;
    GetWord_grr(l.line->child, first, after, word, false);
    EXPECT_EQ(WordSearch_grr(word, 0), 1) << text;
  }
}

// The test classifier's answer: "é" then "e", or nothing readable.
bool gReadable = true;
int32_t AnswerAccent(const CharInfo* /*info*/, _RECOGRESULT* result) {
  if (!gReadable) return -1;
  result->count = 2;
  result->classes[0] = kWesternCode2Index[0xE9];
  result->classes[1] = kWesternCode2Index['e'];
  result->distances[0] = 900;
  result->distances[1] = 4200;
  result->flag = 1;
  return 2;
}

TEST(WesternCharacters, OneCharacterResultIsCountCodesAndScoreOrASpace) {
  ASSERT_EQ(InitCharAttr_grr(), 1);
  alpharec_test::STestImage image({"##", "##"});
  SetTestClassifier(AnswerAccent);
  uint8_t out[256] = {};
  gReadable = true;
  ASSERT_EQ(EngineGetWholeCharResult(image.Record(), out, 0, 5, 2), 1);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{2, 0xE9, 'e', 900 >> 5}));
  gReadable = false;
  ASSERT_EQ(EngineGetWholeCharResult(image.Record(), out, 0, 5, 2), 1);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{1, 0x20, 0}));
  SetTestClassifier(nullptr);
}

}  // namespace
