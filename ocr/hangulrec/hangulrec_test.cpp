/*
 * Exercises the recognizer at two levels. The first tests call the code conversions and the
 * component record check directly, with no data file. The model tests build a small synthetic
 * template model, install it in a folder and read drawn glyphs through the exported entries,
 * comparing codes, distances and return values. Within a model test the order matters: teach the
 * classes, set the map's member list, install, then recognize, because the library reads its model
 * from process-wide state and not from the fixture.
 */
#include "ocr/hangulrec/hangulrec.h"
#include "ocr/hangulrec/test_model_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace hangulrec_test {
namespace {

// The lead byte goes into the low half: Ksc(0xB0, 0xA1) is 0xA1B0, not 0xB0A1.
constexpr uint16_t Ksc(uint8_t lead, uint8_t trail) { return static_cast<uint16_t>(trail << 8 | lead); }

constexpr uint16_t kHan = Ksc(0xC7, 0xD1);  // 한
constexpr uint16_t kGa = Ksc(0xB0, 0xA1);   // 가

TEST(HangulrecCodesTest, CodeAndClassConversions) {
  struct SCase {
    uint16_t code;
    int16_t seq;
  };
  // These cases sit on the edges of the two ranges. C8FE gives 200 * 94 + 254 - 16705 = 2349, the
  // last Hangul class; CAA1 gives 202 * 94 + 161 - 16799 = 2350, the first Hanja class. The C9 row
  // between them has no class. A1AE gets -1 here although it is a class of its own, since only
  // ClassOfCode knows the symbols.
  const SCase cases[] = {
      {Ksc(0xB0, 0xA1), 0},       {Ksc(0xC8, 0xFE), 2349}, {Ksc(0xCA, 0xA1), 2350},
      {Ksc(0xC9, 0xA1), -1},      {Ksc(0xC9, 0xFE), -1},   {0x41, -1},
      {Ksc(0xFD, 0xFE), 7237},    {Ksc(0xEC, 0xE9), 5618}, {Ksc(0xA1, 0xAE), -1},
  };
  for (const SCase& c : cases) EXPECT_EQ(ChinaCodeToSeq(c.code), c.seq) << std::hex << c.code;
  EXPECT_EQ(SeqToChinaCode(2350), Ksc(0xCA, 0xA1));
  for (uint16_t s = 0; s < kFullSymbolBase; ++s) ASSERT_EQ(ChinaCodeToSeq(SeqToChinaCode(s)), s);
  // Every class has its own code and comes back from it.
  for (int32_t c = 0; c < kClassEnd; ++c) ASSERT_EQ(hangulrec::ClassOfCode(hangulrec::ClassCode(c)), c) << c;
  EXPECT_EQ(hangulrec::ClassCode(kFullSymbolBase), Ksc(0xA1, 0xAE));
  EXPECT_EQ(hangulrec::ClassCode(kFullSymbolBase + 3), Ksc(0xA1, 0xB1));
  EXPECT_EQ(hangulrec::ClassCode(kLatinBase + 26), 'A');
  EXPECT_EQ(hangulrec::ClassCode(kHalfSymbolBase + 21), ':');
  // HorChina is relative to the Hanja base: 5618 - 2350 = 3268, so the base has to be added back
  // before comparing.
  EXPECT_EQ(kHanjaBase + HorChina[0], ChinaCodeToSeq(Ksc(0xEC, 0xE9)));
  EXPECT_EQ(hangulrec::ClassOfCode(Ksc(0xB0, 0x10)), -1);  // no such trail byte
}

TEST(HangulrecCodesTest, ComponentRecordsOfTheNineLayouts) {
  struct SCase {
    const char* name;
    std::vector<uint8_t> record;
    bool ok;
  };
  // The first byte selects the layout, and the components follow in the order initial, vowels,
  // finals. Valid ranges are 40 to 58 for consonants, 0 to 8 for vertical vowels and 20 to 24 for
  // horizontal ones, so 59 is the first value past the consonants.
  const SCase cases[] = {
      {"가", {21, 40, 1}, true},          {"고", {22, 40, 20}, true},
      {"과", {31, 40, 20, 1}, true},      {"곡", {32, 40, 20, 40}, true},
      {"각", {33, 40, 1, 40}, true},      {"값", {41, 40, 1, 45, 46}, true},
      {"광", {42, 40, 20, 1, 47}, true},  {"옮", {43, 47, 20, 43, 44}, true},
      {"괆", {51, 40, 20, 1, 43, 44}, true},
      {"unknown layout", {23, 40, 1}, false}, {"vowel as initial", {21, 1, 1}, false},
      {"consonant as vowel", {21, 40, 41}, false}, {"vertical for horizontal", {22, 40, 1}, false},
      {"code past the consonants", {33, 40, 1, 59}, false},
  };
  for (const SCase& c : cases) {
    // Every record must pass, so all 2350 start as a valid layout 21. Only the record under test,
    // number 1200, can then decide the outcome.
    std::vector<uint8_t> records(kHangulClasses * 6, 0);
    for (int s = 0; s < kHangulClasses; ++s) {
      records[s * 6] = 21;
      records[s * 6 + 1] = 40;
      records[s * 6 + 2] = 1;
    }
    std::copy(c.record.begin(), c.record.end(), records.begin() + 1200 * 6);
    std::string why;
    EXPECT_EQ(hangulrec::CheckComponentRecords(records.data(), &why), c.ok) << c.name << ": " << why;
  }
}

SGlyph Box() {
  return Drawn(30, 30, [](int x, int y) { return x < 3 || x > 26 || y < 3 || y > 26; });
}
SGlyph Cross() {
  return Drawn(30, 30, [](int x, int y) { return (x > 13 && x < 17) || (y > 13 && y < 17); });
}
SGlyph Bar() {
  return Drawn(30, 30, [](int x, int) { return x > 4 && x < 10; });
}
// A stroke along the top and down the right side, like ㄱ.
SGlyph Hook() {
  return Drawn(30, 30, [](int x, int y) { return y < 5 || x > 24; });
}

class HangulrecModelTest : public ::testing::Test {
 protected:
  // GoogleTest creates a new fixture object for each test, so taught classes do not carry over
  // from one test to the next.
  CTestModel model_;
};

TEST_F(HangulrecModelTest, ReadsTheTaughtCharacter) {
  const int32_t han = ChinaCodeToSeq(kHan), ga = ChinaCodeToSeq(kGa);
  model_.Teach(han, Box());
  model_.Teach(ga, Cross());
  // 가 is listed before 한, so 한 coming first in the result is due to its distance and not to the
  // order of the members.
  model_.SetMembers({static_cast<uint16_t>(ga), static_cast<uint16_t>(han)});
  model_.Install("reads");
  SGlyph box = Box();
  CharInfo info = InfoOf(box, 0x30);
  OcrRecogResult result{};
  ASSERT_EQ(RecogCharKSC(&info, &result, nullptr), 0);
  ASSERT_EQ(result.wCount, 2);
  EXPECT_EQ(result.wCodes[0], kHan);
  EXPECT_EQ(result.wDistances[0], 0);
  EXPECT_EQ(result.wCodes[1], kGa);
  EXPECT_GT(result.wDistances[1], 0);
  EXPECT_EQ(result.dwReject, 0u);
  // With digits on they compete too, however far.
  info.wFlag = 0xB0;
  ASSERT_EQ(RecogCharKSC(&info, &result, nullptr), 0);
  EXPECT_EQ(result.wCodes[0], kHan);
  EXPECT_EQ(result.wCodes[2], '0');
  // The Hangul classes switched off: nothing competes, rejected.
  info.wFlag = 0x40;
  ASSERT_EQ(RecogCharKSC(&info, &result, nullptr), 0);
  // The return value is still 0: an empty candidate list is a rejected reading, not a failed call,
  // so a caller has to look at the count or the reject flag.
  EXPECT_EQ(result.wCount, 0);
  EXPECT_EQ(result.dwReject, 1u);
}

TEST_F(HangulrecModelTest, ImagesWithoutPixelsLeaveTheResult) {
  model_.Install("empty_images");
  SGlyph box = Box();
  struct SCase {
    const char* name;
    int16_t width, height;
    bool image;
  };
  const SCase cases[] = {{"no image", 30, 30, false}, {"no width", 0, 30, true}, {"no height", 30, 0, true},
                         {"negative width", -5, 30, true}};
  for (const SCase& c : cases) {
    CharInfo info = InfoOf(box);
    info.width = c.width;
    info.height = c.height;
    if (!c.image) info.pImage = nullptr;
    OcrRecogResult result;
    // The fill pattern makes any write visible: an untouched 16-bit count still reads 0x5A5A.
    std::memset(&result, 0x5A, sizeof result);
    EXPECT_EQ(RecogCharKSC(&info, &result, nullptr), -1) << c.name;
    EXPECT_EQ(result.wCount, 0x5A5A) << c.name;
  }
}

TEST_F(HangulrecModelTest, MissingOrDamagedTemplateFileIsNotUsed) {
  SGlyph box = Box();
  CharInfo info = InfoOf(box);
  OcrRecogResult result;
  std::memset(&result, 0x5A, sizeof result);
  // No file in the folder, and no folder at all.
  const std::string folder = ::testing::TempDir() + "/no_model/";
  std::filesystem::create_directories(folder);
  // The model lives in process-wide state, so whatever an earlier test loaded is dropped before
  // the path changes.
  FreeDatabase();
  szPath = folder;
  EXPECT_EQ(RecogCharKSC(&info, &result, nullptr), -2);
  szPath.clear();
  EXPECT_EQ(RecogCharKSC(&info, &result, nullptr), -2);
  EXPECT_EQ(result.wCount, 0x5A5A);
  // A file that passes every check but one is refused as a whole, with one
  // diagnostic however often it is tried.
  model_.Bytes()[kKoreanCounts.ExtraOffset() + 6 * 100] = 99;  // no such layout
  // The byte just changed is the layout of record 100, 600 bytes into the component records; 99 is
  // none of the nine layouts.
  model_.Install("damaged");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RecogCharKSC(&info, &result, nullptr), -2);
  EXPECT_EQ(RecogCharKSC(&info, &result, nullptr), -2);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("component record 100"), std::string::npos) << said;
  // The first newline is also the last character, so both calls together wrote a single line.
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  EXPECT_EQ(result.wCount, 0x5A5A);
  // A file a byte long.
  model_.Bytes()[kKoreanCounts.ExtraOffset() + 6 * 100] = 21;
  // The layout byte was restored first, so the extra byte is the only reason left for refusing the
  // file.
  model_.Bytes().push_back(0);
  model_.Install("long");
  EXPECT_EQ(RecogCharKSC(&info, &result, nullptr), -2);
}

TEST_F(HangulrecModelTest, FavouredHangulClasses) {
  _MY_GLOBAL global;
  const uint8_t hanjaOnly[] = {0xCA, 0xA1, 0xEC, 0xE9, 0};
  // The mode follows from the list not being empty, not from what was kept: two Hanja pairs switch
  // it on and still leave no favoured class.
  hangulrec::SetFavoured(&global, hanjaOnly);
  EXPECT_EQ(global.dwFavourMode, 1u);
  EXPECT_EQ(global.wFavouredCount, 0);
  std::vector<uint8_t> forty;
  // The pairs run from B0A1 to B0C8, classes 0 to 39. The first 36 are kept, so the last slot
  // holds class 35.
  for (int i = 0; i < 40; ++i) {
    forty.push_back(0xB0);
    forty.push_back(static_cast<uint8_t>(0xA1 + i));
  }
  forty.push_back(0);
  hangulrec::SetFavoured(&global, forty.data());
  ASSERT_EQ(global.wFavouredCount, 36);
  EXPECT_EQ(global.favoured[35], 35);
  const uint8_t none[] = {0};
  hangulrec::SetFavoured(&global, none);
  EXPECT_EQ(global.dwFavourMode, 0u);

  // A favoured class competes though the map does not list it, at 95 % of
  // its distance.
  const int32_t han = ChinaCodeToSeq(kHan), ga = ChinaCodeToSeq(kGa);
  model_.Teach(han, Box(), 0, 20);
  // Both classes are taught alike, so their distances to the box are equal and the favour discount
  // alone puts 한 in front.
  model_.Teach(ga, Box(), 0, 20);
  model_.SetMembers({static_cast<uint16_t>(ga)});
  model_.Install("favoured");
  SGlyph box = Box();
  CharInfo info = InfoOf(box, 0x30);
  OcrRecogResult plain{}, favoured{};
  ASSERT_EQ(RecogCharKSC(&info, &plain, nullptr), 0);
  ASSERT_EQ(plain.wCount, 1);
  const uint8_t favourHan[] = {0xC7, 0xD1, 0};
  ASSERT_EQ(RecogCharKSC(&info, &favoured, favourHan), 0);
  ASSERT_EQ(favoured.wCount, 2);
  EXPECT_EQ(favoured.wCodes[0], kHan);
  // The division truncates: a plain distance of 250 would become 237.
  EXPECT_EQ(favoured.wDistances[0], plain.wDistances[0] * 95 / 100);
}

TEST_F(HangulrecModelTest, SpecifiedSetCompetesAlone) {
  const int32_t han = ChinaCodeToSeq(kHan), ga = ChinaCodeToSeq(kGa);
  model_.Teach(han, Box());
  model_.Teach(ga, Box(), 1);
  model_.Teach(kLatinBase + 11, Bar());  // 'l'
  model_.SetMembers({static_cast<uint16_t>(han)});
  model_.Install("specified");
  SGlyph box = Box();
  CharInfo info = InfoOf(box);
  OcrRecogResult result{};
  // The zero ends the list. The repeated 가 counts once and 0x3000 belongs to no class, so four
  // entries leave two competitors.
  const uint16_t codes[] = {kGa, 'l', kGa, 0x3000, 0};
  ASSERT_EQ(RecogSpecifyCharSetKSC(&info, &result, codes), 0);
  ASSERT_EQ(result.wCount, 2);  // 가 once, then l; 한 of the map is not asked for
  EXPECT_EQ(result.wCodes[0], kGa);
  EXPECT_EQ(result.wCodes[1], 'l');
}

TEST_F(HangulrecModelTest, DetectAngleReadsTurnedCharacters) {
  // 한 is taught upright, 가 as the same image turned by a quarter.
  const int32_t han = ChinaCodeToSeq(kHan), ga = ChinaCodeToSeq(kGa);
  // The hook changes when turned by a quarter; the box would map onto itself and could not tell
  // the two classes apart.
  const std::vector<uint8_t> raw = CTestModel::RawOf(Hook());
  std::vector<uint8_t> turnedRaw(640);
  int16_t map[640];
  cjkcore::BuildTurnMap(1, map);
  // The map gives, for each target position, the source position to copy from.
  for (int j = 0; j < 640; ++j) turnedRaw[j] = raw[map[j]];
  model_.TeachRaw(han, raw);
  model_.TeachRaw(ga, turnedRaw);
  model_.SetMembers({static_cast<uint16_t>(han), static_cast<uint16_t>(ga)});
  model_.Install("angle");
  SGlyph hook = Hook();
  CharInfo info = InfoOf(hook);
  // Layout of the 928 bytes as checked below: the 640-byte raw image at 6, results of 68 bytes
  // each from 648, and two bytes per orientation from 920. Four orientations fill it exactly: 648
  // + 4 * 68 = 920 and 920 + 4 * 2 = 928.
  std::vector<uint8_t> buffer(928, 0xCC);
  EXPECT_EQ(DetectAngleVerKSC(&info, buffer.data(), 4), -1);
  EXPECT_EQ(DetectAngleVerKSC(&info, buffer.data(), -1), -1);
  for (uint8_t b : buffer) ASSERT_EQ(b, 0xCC);
  ASSERT_EQ(DetectAngleVerKSC(&info, buffer.data(), 0), 0);
  EXPECT_EQ(0, std::memcmp(buffer.data() + 6, raw.data(), 640));
  // The same buffer is passed again, and the upright result is copied out only afterwards, so this
  // call must leave orientation 0 intact.
  ASSERT_EQ(DetectAngleVerKSC(&info, buffer.data(), 1), 0);
  OcrRecogResult upright, turned;
  std::memcpy(&upright, buffer.data() + 648, sizeof upright);
  std::memcpy(&turned, buffer.data() + 648 + 68, sizeof turned);
  EXPECT_EQ(upright.wCodes[0], kHan);
  EXPECT_EQ(upright.wDistances[0], 0);
  EXPECT_EQ(turned.wCodes[0], kGa);
  EXPECT_EQ(turned.wDistances[0], 0);
  EXPECT_EQ(turned.dwReject, 0u);
  EXPECT_EQ(buffer[920 + 2], 0);
  EXPECT_EQ(buffer[920 + 3], 0);
  EXPECT_EQ(buffer[920 + 4], 0xCC);  // orientation 2 not written
}

TEST_F(HangulrecModelTest, PhraseFileIsCheckedOnce) {
  const std::string folder = model_.Install("phrase");
  const auto write = [&folder](const std::vector<uint32_t>& offsets, size_t lists) {
    std::vector<uint8_t> bytes(offsets.size() * 4 + lists, 0xB0);
    std::memcpy(bytes.data(), offsets.data(), offsets.size() * 4);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // library opens it.
    std::ofstream(folder + "Bphrase1.ksc", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  // The table takes 7333 * 4 = 29332 bytes and four list bytes follow, so each offset starts out
  // as the file's end, 29336.
  std::vector<uint32_t> offsets(kPhraseOffsets, kPhraseOffsets * 4 + 4);
  offsets[0] = kPhraseOffsets * 4;
  offsets[1] = kPhraseOffsets * 4 + 3;  // half a pair
  write(offsets, 4);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(GetForeBackWords(0), nullptr);
  EXPECT_EQ(GetForeBackWords(0), nullptr);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  // The first list now runs from 29332 to 29334, one whole pair. There is no FreeDatabase before
  // the next call, so the earlier refusal must not be final.
  offsets[1] = kPhraseOffsets * 4 + 2;
  write(offsets, 4);
  // The pointer is to the start of the file's contents, offset table included, so list bytes are
  // reached through the stored offsets.
  const uint8_t* base = GetForeBackWords(0);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base[kPhraseOffsets * 4], 0xB0);
  FreeDatabase();
}

}  // namespace
}  // namespace hangulrec_test
