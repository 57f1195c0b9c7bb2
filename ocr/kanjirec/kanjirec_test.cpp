// The Japanese recognizer's codes, data files and classifier, read with the
// committed template file.

#include "ocr/cjkcore/cjk_template_file.h"
#include "ocr/kanjirec/classifier.h"
#include "ocr/kanjirec/kanjirec.h"
#include "ocr/libfolder/lib_folder.h"
#include "testsupport/linerender/line_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using kanjirec::J;

TEST(KanjirecCodesTest, CodeToClassEdges) {
  // The pairs sit on both sides of each range end. 88FC and 8940 are neighbours, classes 240 and
  // 241, across a change of lead byte, and 9FFC and E040 are neighbours, 4521 and 4522, across the
  // gap in the lead bytes.
  struct SCase {
    uint16_t sjis;
    int32_t cls;
  } cases[] = {
      {0x8157, 0},    {0x8158, 1},    {0x81A7, 2},    {0x8142, -1},  // 。 is a symbol, not mapped here
      {0x82A0, 3},    {0x82A1, -1},   {0x82F1, 75},   {0x8341, 76},  {0x8394, 146}, {0x8377, -1},  // ヘ has no class
      {0x889E, -1},   {0x889F, 147},  {0x88FC, 240},  {0x8940, 241}, {0x897F, -1},  {0x9872, 3111},
      {0x9873, -1},   {0x989E, -1},   {0x989F, 3112}, {0x9FFC, 4521}, {0xE040, 4522}, {0xEAA4, 6501},
      {0xEAA5, -1},   {0xA0A0, -1},   {0x8840, -1},   {0x88FD, -1},
  };
  for (const SCase& c : cases) EXPECT_EQ(kanjirec::CodeToSeq(J(c.sjis)), c.cls) << std::hex << c.sjis;
  EXPECT_EQ(kanjirec::CodeToSeq('A'), -1);
  // Every class's code maps back to it, symbols and letters through the maps.
  for (int32_t c = 0; c < kanjirec::kClassEnd; ++c) ASSERT_EQ(kanjirec::ClassOfCode(kanjirec::ClassCode(c)), c) << c;
  EXPECT_EQ(kanjirec::ClassOfCode(J(0x8142)), 6517);
  EXPECT_EQ(kanjirec::ClassOfCode('a'), kanjirec::kEngStart);
  EXPECT_EQ(kanjirec::ClassOfCode('7'), kanjirec::kNumStart + 7);
  EXPECT_EQ(kanjirec::ClassOfCode(0xAE), kanjirec::kClassEnd - 1);
}

TEST(KanjirecCodesTest, PhraseRowsStopAtTheLastRowOfTheFile) {
  EXPECT_EQ(kanjirec::PhraseRowOfCode(J(0x8140)), 0);
  // 82 is the second lead byte, so its rows start at 189, and A0 - 40 is 0x60.
  EXPECT_EQ(kanjirec::PhraseRowOfCode(J(0x82A0)), 189 + 0x60);
  EXPECT_EQ(kanjirec::PhraseRowOfCode(J(0x9871)), 4396);
  EXPECT_EQ(kanjirec::PhraseRowOfCode(J(0x9872)), 4397);  // past the file: the reader takes no row
  EXPECT_EQ(kanjirec::PhraseRowOfCode(J(0xE040)), -1);  // second level: no row
  EXPECT_EQ(kanjirec::PhraseRowOfCode('a'), -1);
}

// Ends in a slash because file names, here and in the library's szPath, are appended to it
// directly.
std::string SourceData() { return std::string(KANJIREC_SOURCE_DIR) + "/data/"; }

std::vector<uint8_t> ReadFile(const std::string& path) {
  // A file that can't be opened gives an empty vector, which the size assertion in the caller then
  // reports.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(KanjirecFilesTest, TemplateFileRefusals) {
  const std::vector<uint8_t> good = ReadFile(SourceData() + "jocr");
  // The damage offsets below are used without a bounds check, so the test must stop here if the
  // file has another size.
  ASSERT_EQ(good.size(), kanjirec::kTemplateFileSize);
  std::string why;
  EXPECT_TRUE(kanjirec::CheckTemplateFile(good.data(), good.size(), &why)) << why;
  const cjkcore::STemplateCounts counts{kanjirec::kClassEnd, kanjirec::kTemplateCount, kanjirec::kMemberSlots, 0, 0};
  // Each entry overwrites two bytes with a value that is plausible in itself: 10310 is one less
  // than the template count, J(0x82A2) is the real code of class 4, and 6627 is the first number
  // past the last class.
  struct SDamage {
    const char* what;
    size_t offset;
    uint16_t value;
  } damage[] = {
      {"last class start is not the template count", counts.ClassStartsOffset() + 2 * kanjirec::kClassEnd, 10310},
      {"a template's code is another class's", counts.CodesOffset(), J(0x82A2)},
      {"a member names no class", counts.MembersOffset(), 6627},
      {"a node start falls", counts.NodeStartsOffset() + 4 * 128, 1},
  };
  for (const SDamage& d : damage) {
    // Every case starts from a fresh copy, so a refusal comes from that one change.
    std::vector<uint8_t> bad = good;
    std::memcpy(bad.data() + d.offset, &d.value, 2);
    EXPECT_FALSE(kanjirec::CheckTemplateFile(bad.data(), bad.size(), &why)) << d.what;
  }
  EXPECT_FALSE(kanjirec::CheckTemplateFile(good.data(), good.size() - 1, &why));
}

// A character rendered in a face the model was not trained on, cut to its
// ink, rows top first.
struct SRendered {
  int16_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

// On failure the result has no pixels and size 0, so a test that needs the image should check for
// that. A missing font ends here too.
SRendered Render(char32_t c, int32_t size = 40, const char* font = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc") {
  linerender::CLineRenderer renderer;
  std::string error;
  SRendered out;
  if (!renderer.Open(font, 0, &error)) return out;
  linerender::SRenderOptions options;
  options.pixelSize = size;
  linerender::SLineImage line;
  if (!renderer.Render(std::u32string(1, c), options, &line, &error) || line.boxes.empty()) return out;
  // The limits start reversed, so the first ink pixel sets all four. The line image counts y
  // upward: bottom is the smallest y and top the largest.
  int32_t left = line.width, right = -1, bottom = line.height, top = -1;
  for (int32_t y = 0; y < line.height; ++y)
    for (int32_t x = 0; x < line.width; ++x)
      if (line.IsInk(x, y)) left = std::min(left, x), right = std::max(right, x), bottom = std::min(bottom, y), top = std::max(top, y);
  out.width = static_cast<int16_t>(right - left + 1);
  out.height = static_cast<int16_t>(top - bottom + 1);
  // Runs y downward to put the top row first, the order the recognizer's image has.
  for (int32_t y = top; y >= bottom; --y)
    for (int32_t x = left; x <= right; ++x) out.pixels.push_back(line.IsInk(x, y) ? 1 : 0);
  return out;
}

// The record only points at the pixels of r, so r must outlive it and must not be refilled while
// it is in use. wExtSet 1 lets the second-level kanji compete as well.
CharInfo InfoFor(SRendered& r, uint16_t flag = 0xF0) {
  CharInfo info{};
  info.wFlag = flag;
  info.wExtSet = 1;
  info.width = r.width;
  info.height = r.height;
  info.pImage = r.pixels.data();
  return info;
}

class KanjirecModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The data files stay mapped across calls, so they are dropped before szPath changes.
    // Otherwise the mapping of an earlier test could serve this one.
    kanjirec::FreeDatabase();
    szPath = SourceData();
  }
  void TearDown() override {
    kanjirec::FreeDatabase();
    szPath.clear();
  }
};

TEST_F(KanjirecModelTest, ReadsHeldOutCharactersFirst) {
  for (char32_t c : std::u32string(U"日本語のあアを字読")) {
    SRendered r = Render(c);
    ASSERT_FALSE(r.pixels.empty());
    CharInfo info = InfoFor(r);
    _RECOGRESULT result{};
    ASSERT_EQ(kanjirec::RecogChar(&info, &result, nullptr), 0);
    ASSERT_GT(result.wCount, 0);
    EXPECT_EQ(result.dwReject, 0u);
    const int32_t cls = kanjirec::ClassOfCode(result.wCodes[0]);
    // The class's character, through the kana and kanji positions.
    EXPECT_GE(cls, 0);
    // Spelled out as Shift-JIS values so that the expectation does not depend on the class tables
    // under test.
    const uint16_t expected = [&] {
      // The first-level and kana codes of the test characters.
      switch (c) {
        case U'日': return J(0x93FA);
        case U'本': return J(0x967B);
        case U'語': return J(0x8CEA);
        case U'の': return J(0x82CC);
        case U'あ': return J(0x82A0);
        case U'ア': return J(0x8341);
        case U'を': return J(0x82F0);
        case U'字': return J(0x8E9A);
        default: return J(0x93C7);  // 読
      }
    }();
    EXPECT_EQ(result.wCodes[0], expected) << static_cast<uint32_t>(c);
    // Later candidates may lie up to 4 below the first, so the list need not be strictly sorted:
    // with a first distance of 100, a second of 96 passes and 95 fails. The condition keeps the
    // bound from going below 0.
    for (int i = 1; i < result.wCount; ++i) EXPECT_GE(result.wDistances[i], result.wDistances[0] > 4 ? result.wDistances[0] - 4 : 0);
  }
}

TEST_F(KanjirecModelTest, FlagsChooseTheClassesThatCompete) {
  SRendered a = Render(U'A', 40, "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf");
  CharInfo info = InfoFor(a, 0x10);  // kana, kanji and symbols only
  _RECOGRESULT result{};
  ASSERT_EQ(kanjirec::RecogChar(&info, &result, nullptr), 0);
  for (int i = 0; i < result.wCount; ++i) EXPECT_FALSE(std::isalnum(result.wCodes[i]) && result.wCodes[i] < 0x80) << i;
  // The same image with another flag word: the letters left out under 0x10 now compete, and 'A'
  // has to win.
  info = InfoFor(a, 0x40);
  ASSERT_EQ(kanjirec::RecogChar(&info, &result, nullptr), 0);
  ASSERT_GT(result.wCount, 0);
  EXPECT_EQ(result.wCodes[0], 'A');
  // A box of special shape that is neither small, wide nor tall: nothing
  // competes, the result is empty and rejected.
  info = InfoFor(a, 0xF0);
  info.wCharType = 0x800;
  ASSERT_EQ(kanjirec::RecogChar(&info, &result, nullptr), 0);
  EXPECT_EQ(result.wCount, 0);
  EXPECT_EQ(result.dwReject, 1u);
}

TEST_F(KanjirecModelTest, EmptyImagesAndMissingFiles) {
  CharInfo info{};
  info.wFlag = 0xF0;
  _RECOGRESULT result{};
  // 7 is a marker: an empty image must clear the count, whereas the missing file further down must
  // leave it alone.
  result.wCount = 7;
  ASSERT_EQ(kanjirec::RecogChar(&info, &result, nullptr), 0);
  EXPECT_EQ(result.wCount, 0);
  EXPECT_EQ(result.dwReject, 1u);
  EXPECT_EQ(kanjirec::RecogChar(nullptr, &result, nullptr), -1);
  // Without the template file: -2, the result untouched.
  kanjirec::FreeDatabase();
  // This works only after FreeDatabase, since files that are still mapped would go on being used
  // whatever the path says.
  szPath = "/nonexistent/";
  SRendered r = Render(U'日');
  info = InfoFor(r);
  result.wCount = 7;
  EXPECT_EQ(kanjirec::RecogChar(&info, &result, nullptr), -2);
  // The code list is null here, and the missing file still decides the return value.
  EXPECT_EQ(kanjirec::RecogSpecifyCharSet(&info, &result, nullptr), -2);
  EXPECT_EQ(result.wCount, 7);
}

TEST_F(KanjirecModelTest, PhraseRowFavoursItsCharactersAndStopsAt72Bytes) {
  SRendered r = Render(U'木');
  CharInfo info = InfoFor(r);
  _RECOGRESULT plain{}, favoured{}, emptyRow{};
  ASSERT_EQ(kanjirec::RecogChar(&info, &plain, nullptr), 0);
  ASSERT_GT(plain.wCount, 2);
  // Favour the third candidate (a kana or kanji): it comes at 95 %.
  int32_t pick = -1;
  // Starts at 1 because a candidate already in first place could not show the effect. Symbols,
  // letters and digits are passed over, as the favoured character must be a kana or kanji.
  for (int i = 1; i < plain.wCount && pick < 0; ++i)
    if (plain.wCodes[i] >= 0x100 && kanjirec::ClassOfCode(plain.wCodes[i]) < kanjirec::kLevel2End) pick = i;
  ASSERT_GT(pick, 0);
  uint8_t row[72];
  std::memset(row, 0x20, sizeof row);  // no terminator: the reader stops at 72 bytes
  // The row is a byte string with the lead byte first, which is the low byte of a result code.
  row[0] = static_cast<uint8_t>(plain.wCodes[pick] & 0xFF);
  row[1] = static_cast<uint8_t>(plain.wCodes[pick] >> 8);
  ASSERT_EQ(kanjirec::RecogChar(&info, &favoured, row), 0);
  const uint16_t* at = std::find(favoured.wCodes, favoured.wCodes + favoured.wCount, plain.wCodes[pick]);
  ASSERT_NE(at, favoured.wCodes + favoured.wCount);
  // Not above the plain distance is all that is asked, so the test does not depend on the exact
  // reduction.
  EXPECT_LE(favoured.wDistances[at - favoured.wCodes], plain.wDistances[pick]);
  // Each code once.
  std::vector<uint16_t> codes(favoured.wCodes, favoured.wCodes + favoured.wCount);
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(std::adjacent_find(codes.begin(), codes.end()), codes.end());
  // A row whose first byte is 0 is no row.
  uint8_t zero[72] = {};
  ASSERT_EQ(kanjirec::RecogChar(&info, &emptyRow, zero), 0);
  // Both records start zeroed, so comparing them whole also covers the entries past wCount.
  EXPECT_EQ(std::memcmp(&emptyRow, &plain, sizeof plain), 0);
}

TEST_F(KanjirecModelTest, SpecifiedCodesCompeteAlone) {
  SRendered r = Render(U'日');
  CharInfo info = InfoFor(r);
  // The list is closed by 0 and mixes a first-level kanji, a second-level kanji and a digit.
  const uint16_t codes[] = {J(0x93FA), J(0x9E48), '0', 0};
  _RECOGRESULT result{};
  ASSERT_EQ(kanjirec::RecogSpecifyCharSet(&info, &result, codes), 0);
  ASSERT_GE(result.wCount, 2);
  EXPECT_EQ(result.wCodes[0], J(0x93FA));
  // The search covers the three real codes only, so a candidate with code 0 would fail.
  for (int i = 0; i < result.wCount; ++i) EXPECT_NE(std::find(codes, codes + 3, result.wCodes[i]), codes + 3);
}

// あ turned a quarter counter-clockwise, then read at each probe turn: the
// turn that stands it upright again reads it first.
TEST_F(KanjirecModelTest, ProbeTurnsReuseTheFeaturesOfTurnZero) {
  SRendered r = Render(U'あ');
  SRendered turned;
  // Width and height change places with the quarter turn.
  turned.width = r.height;
  turned.height = r.width;
  turned.pixels.assign(r.pixels.size(), 0);
  // Pixel (x, y) goes to row width - 1 - x, column y. The top right corner, x = width - 1 and y =
  // 0, lands at row 0, column 0, so the right edge becomes the top row.
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x)
      turned.pixels[static_cast<size_t>(r.width - 1 - x) * turned.width + y] = r.pixels[static_cast<size_t>(y) * r.width + x];
  CharInfo info = InfoFor(turned);
  SAngleProbe probe{};
  // The pattern in head shows later that none of the four calls wrote there.
  std::memset(probe.head, 0x5A, sizeof probe.head);
  // One probe record goes through all four calls, starting with turn 0, and each turn leaves its
  // reading in result[k].
  for (int k = 0; k < 4; ++k) ASSERT_EQ(kanjirec::DetectAngleVer(&info, reinterpret_cast<uint8_t*>(&probe), k), 0);
  EXPECT_EQ(probe.result[1].wCodes[0], J(0x82A0));
  EXPECT_NE(probe.result[0].wCodes[0], J(0x82A0));
  for (uint8_t b : probe.head) EXPECT_EQ(b, 0x5A);
  // A turn outside 0 to 3 writes nothing.
  SAngleProbe before = probe;
  EXPECT_EQ(kanjirec::DetectAngleVer(&info, reinterpret_cast<uint8_t*>(&probe), 4), -1);
  EXPECT_EQ(kanjirec::DetectAngleVer(&info, reinterpret_cast<uint8_t*>(&probe), -1), -1);
  EXPECT_EQ(std::memcmp(&before, &probe, sizeof probe), 0);
}

}  // namespace
