// The Chinese recognizer's codes, data files and classifier, read with the
// committed template files.

#include "ocr/cjkcore/cjk_template_file.h"
#include "ocr/hanzirec/chinese_tables.h"
#include "ocr/hanzirec/classifier.h"
#include "ocr/hanzirec/hanzirec.h"
#include "ocr/libfolder/lib_folder.h"
#include "testsupport/linerender/line_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using hanzirec::B;
using hanzirec::ESet;

// The cases sit on the edges of the code areas. GB has 94 codes to a lead byte: D7 F9 is 39 * 94 +
// 88 = 3754, and D8 A1 is phrase row 40 * 94 = 3760 but class 3755, since classes skip the five
// empty places after D7 F9 and rows count them. Big5 has 157 to a lead byte, 63 trail bytes from
// 40 and 94 from A1, so A4 7E is 62, A4 A1 is 63 and C6 7E is 34 * 157 + 62 = 5400.
TEST(HanzirecCodesTest, ClassesAndPhraseRowsByTheirFormulas) {
  struct SCase {
    ESet set;
    uint16_t leadFirst;
    int32_t cls, row;
  } cases[] = {
      {ESet::kGb, 0xB0A1, 0, 0},        {ESet::kGb, 0xD7F9, 3754, 3754},  {ESet::kGb, 0xD7FA, -1, 3755},
      {ESet::kGb, 0xD8A0, -1, -1},      {ESet::kGb, 0xD8A1, 3755, 3760},  {ESet::kGb, 0xF7FE, 6762, 6767},
      {ESet::kGb, 0xF8A1, -1, -1},      {ESet::kGb, 0xB0A0, -1, -1},      {ESet::kBig5, 0xA440, 0, 0},
      {ESet::kBig5, 0xA47E, 62, 62},    {ESet::kBig5, 0xA4A1, 63, 63},    {ESet::kBig5, 0xC67E, 5400, 5400},
      {ESet::kBig5, 0xC6A1, -1, -1},    {ESet::kBig5, 0xC940, 5401, 5401}, {ESet::kBig5, 0xF9D5, 13052, 13052},
      {ESet::kBig5, 0xF9D6, 13053, -1}, {ESet::kBig5, 0xF9DC, 13059, -1}, {ESet::kBig5, 0xF9DD, -1, -1},
      {ESet::kBig5, 0xA480, -1, -1},
  };
  for (const SCase& c : cases) {
    // The table is written lead byte first for reading; B swaps the bytes into the result order,
    // so 0xB0A1 is passed as 0xA1B0.
    EXPECT_EQ(hanzirec::HanziClass(c.set, B(c.leadFirst)), c.cls) << std::hex << c.leadFirst;
    EXPECT_EQ(hanzirec::PhraseIndex(c.set, B(c.leadFirst)), c.row) << std::hex << c.leadFirst;
  }
  // The two-argument form: set 1 Big5, any other GB.
  EXPECT_EQ(hanzirec::ChinaCodeToSeq(B(0xF7FE), 2), 6767);
  // The same two bytes under both set numbers: the first Big5 hanzi, but no GB code, because GB
  // hanzi start at lead byte B0.
  EXPECT_EQ(hanzirec::ChinaCodeToSeq(B(0xA440), 1), 0);
  EXPECT_EQ(hanzirec::ChinaCodeToSeq(B(0xA440), 2), -1);
  // Every fixed class's code maps back to it.
  for (const ESet set : {ESet::kGb, ESet::kBig5}) {
    const hanzirec::SLayout& l = hanzirec::Layout(set);
    for (int32_t c = 0; c < l.classEnd; ++c) {
      // The additional classes take their codes from the mapped template file, and this test maps
      // none; FixedClassCode gives 0 for them. The range is half open: 6763 to 8784 for GB.
      if (c >= l.additionalStart && c < l.fullStart) continue;
      const uint16_t code = hanzirec::FixedClassCode(set, c);
      if (code == B(0x85D0)) continue;  // a symbol of no hanzi area: found through the map
      ASSERT_EQ(hanzirec::ClassOfCode(set, code), c) << c;
    }
  }
  // Classes of both hanzi levels back to their codes by the data-set word.
  struct SSeqCase {
    int32_t seq;
    uint16_t dataSet, leadFirst;
  } seqs[] = {{0, 32, 0xB0A1}, {3754, 32, 0xD7F9}, {3755, 32, 0xD8A1}, {6762, 32, 0xF7FE}, {6763, 32, 0},
              {0, 16, 0xA440}, {5400, 16, 0xC67E}, {5401, 16, 0xC940}, {13059, 16, 0xF9DC}, {13060, 16, 0},
              {0, 0, 0xB0A1}, {-1, 32, 0}};
  // The cases take the first and last class of each level and the first class past them: 6763 and
  // 13060 are already additional classes and give 0. Data-set word 0 reads as GB because only the
  // bit 16 is tested.
  for (const SSeqCase& c : seqs) {
    const uint16_t code = hanzirec::SeqToChinaCode(c.seq, c.dataSet);
    EXPECT_EQ(code, c.leadFirst == 0 ? 0 : B(c.leadFirst)) << c.seq << " in " << c.dataSet;
    // A 0 stands for no code, so only real codes are taken back through HanziClass, with the set
    // chosen by the same data-set word.
    if (code != 0) {
      EXPECT_EQ(hanzirec::HanziClass(hanzirec::SetOfWord(c.dataSet), code), c.seq);
    }
  }
  // The ends of the fixed ranges: 8785 and 17244 are fullStart, the first class after the
  // additional ones, 8868 is engStart, and 17439 is the last Big5 class, one below classEnd.
  EXPECT_EQ(hanzirec::FixedClassCode(ESet::kGb, 8785), B(0xA1A2));
  EXPECT_EQ(hanzirec::FixedClassCode(ESet::kBig5, 17244), B(0xA142));
  EXPECT_EQ(hanzirec::FixedClassCode(ESet::kGb, 8868), 'a');
  EXPECT_EQ(hanzirec::FixedClassCode(ESet::kBig5, 17439), '|');
}

TEST(HanzirecCodesTest, ListsComeThroughTheConverter) {
  // A few codes of the character-written lists, checked against their bytes.
  EXPECT_TRUE(hanzirec::Lists(ESet::kGb).splitB.Has(B(0xB1B1)));    // 北
  EXPECT_TRUE(hanzirec::Lists(ESet::kBig5).splitB.Has(B(0xA55F)));  // 北
  // C6 B3 lies between the two Big5 hanzi levels, where HanziClass gives -1, so the list has to
  // hold codes that are not hanzi classes.
  EXPECT_TRUE(hanzirec::Lists(ESet::kBig5).splitB.Has(B(0xC6B3)));
  // The sizes show an entry lost in the conversion, which the few codes checked above would miss.
  EXPECT_EQ(hanzirec::Lists(ESet::kGb).splitB.Size(), 55);
  EXPECT_EQ(hanzirec::Lists(ESet::kBig5).splitB.Size(), 105);
  EXPECT_EQ(hanzirec::Lists(ESet::kBig5).splitA.Size(), 9);
  EXPECT_EQ(hanzirec::Lists(ESet::kGb).splitA.Size(), 10);
  EXPECT_EQ(hanzirec::Lists(ESet::kBig5).fullN.Size(), 75);
}

// The closing slash is needed: file names are appended to this string as they are.
std::string Data() { return std::string(HANZIREC_SOURCE_DIR) + "/data/"; }

// A file that cannot be opened gives an empty vector, not an error; the size assertion of the
// caller stops the test then.
std::vector<uint8_t> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(HanzirecFilesTest, TemplateFilesAreCheckedAgainstTheirSet) {
  for (const auto& [set, name] : {std::pair{ESet::kGb, "cocr_sim"}, std::pair{ESet::kBig5, "cocr_trad"}}) {
    std::vector<uint8_t> file = ReadWhole(Data() + name);
    // Has to be an assertion: the steps below index into the file by offsets from the layout,
    // which would run past a shorter one.
    ASSERT_EQ(file.size(), hanzirec::Layout(set).Counts().FileSize()) << name;
    std::string why;
    EXPECT_TRUE(hanzirec::CheckTemplateFile(set, file.data(), file.size(), &why)) << why;
    // The other set's layout, a short file, a template that names a code not
    // of its class, and an additional class labelled outside its area.
    const ESet other = set == ESet::kGb ? ESet::kBig5 : ESet::kGb;
    EXPECT_FALSE(hanzirec::CheckTemplateFile(other, file.data(), file.size(), &why));
    EXPECT_FALSE(hanzirec::CheckTemplateFile(set, file.data(), file.size() - 2, &why));
    // The tables are read from the intact file, which is never written, so the class starts stay
    // right while the copies are damaged.
    const cjkcore::STemplateFile t = cjkcore::TablesAt(file.data(), hanzirec::Layout(set).Counts());
    std::vector<uint8_t> damaged = file;
    const size_t codes = hanzirec::Layout(set).Counts().CodesOffset();
    // Codes are stored lead byte first, two bytes a template, so this flips the lowest bit of the
    // first template's lead byte. The code may still be a good one, such as B1 A1 for B0 A1, but
    // it belongs to another class.
    damaged[codes] ^= 1;
    EXPECT_FALSE(hanzirec::CheckTemplateFile(set, damaged.data(), damaged.size(), &why));
    damaged = file;
    // A class start is a template number; it is doubled below because each code takes two bytes.
    const uint32_t firstAdditional = t.classStarts[hanzirec::Layout(set).additionalStart];
    // An ASCII letter may label an additional class in neither set: GB wants a hanzi code there,
    // Big5 a lead byte of 0x89 or above.
    damaged[codes + 2 * firstAdditional] = 'A';
    damaged[codes + 2 * firstAdditional + 1] = 0;
    EXPECT_FALSE(hanzirec::CheckTemplateFile(set, damaged.data(), damaged.size(), &why)) << name;
  }
}

TEST(HanzirecFilesTest, PhraseFilesAreCheckedAgainstTheirSet) {
  // Zero entries pass the check, so a file of zeros with the right row count is valid and each
  // step below changes just one thing.
  std::vector<uint8_t> gb(static_cast<size_t>(hanzirec::kGbPhraseRows) * 72, 0);
  gb[0] = 0xD6, gb[1] = 0xD0;  // 中
  std::string why;
  EXPECT_TRUE(hanzirec::CheckPhraseFile(ESet::kGb, gb.data(), gb.size(), &why)) << why;
  // The row counts alone tell the sets apart: 6768 * 72 bytes against 5401 * 72.
  EXPECT_FALSE(hanzirec::CheckPhraseFile(ESet::kBig5, gb.data(), gb.size(), &why));
  // D8 A1 is class 3755, the first one past the first level, so it tests the limit exactly.
  gb[2] = 0xD8, gb[3] = 0xA1;  // a second-level code is never favoured
  EXPECT_FALSE(hanzirec::CheckPhraseFile(ESet::kGb, gb.data(), gb.size(), &why));
  std::vector<uint8_t> big5(static_cast<size_t>(hanzirec::kBig5PhraseRows) * 72, 0);
  // Byte 72 is the first entry of the second row, so the check must look beyond row 0.
  big5[72] = 0xA4, big5[73] = 0x40;
  EXPECT_TRUE(hanzirec::CheckPhraseFile(ESet::kBig5, big5.data(), big5.size(), &why)) << why;
}

// One byte a pixel, 1 for ink, without padding between rows. A width of 0 means that nothing was
// rendered.
struct SImage {
  int16_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

// A character rendered in a face no template was trained on, cropped to
// its ink, rows top first.
SImage RenderHeldOut(char32_t c, int32_t face) {
  linerender::CLineRenderer renderer;
  std::string error;
  SImage out;
  // The face is an index into the font collection; the reading test pairs 2 with simplified
  // characters and 3 with traditional ones. A missing font returns the empty image.
  if (!renderer.Open("/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", face, &error)) return out;
  linerender::SRenderOptions options;
  options.pixelSize = 40;
  linerender::SLineImage line;
  if (!renderer.Render(std::u32string(1, c), options, &line, &error)) return out;
  // The box starts inside out, so the first ink pixel sets all four sides, and right stays -1 when
  // the line holds no ink.
  int32_t left = line.width, right = -1, bottom = line.height, top = -1;
  for (int32_t y = 0; y < line.height; ++y)
    for (int32_t x = 0; x < line.width; ++x)
      if (line.IsInk(x, y)) left = std::min(left, x), right = std::max(right, x), bottom = std::min(bottom, y), top = std::max(top, y);
  if (right < 0) return out;
  out.width = static_cast<int16_t>(right - left + 1);
  out.height = static_cast<int16_t>(top - bottom + 1);
  // In the rendered line y grows upwards, so the top row has the greatest y and the walk goes down
  // to put it first.
  for (int32_t y = top; y >= bottom; --y)
    for (int32_t x = left; x <= right; ++x) out.pixels.push_back(line.IsInk(x, y) ? 1 : 0);
  return out;
}

// The record points into the image and copies nothing, so the image must outlive it; the non-const
// reference keeps temporaries out. As the tests use the flag, 0x80 allows digits, 0x40 letters and
// 0x10 hanzi; 0x20 together with 0x10 asks for both sets.
CharInfo InfoOf(SImage& image, uint16_t dataSet, uint16_t flag = 0xD0) {
  CharInfo info{};
  info.wFlag = flag;
  info.wSubset = dataSet;
  info.wExtSet = 1;
  info.wHanja = 1;
  info.width = image.width;
  info.height = image.height;
  info.pImage = image.pixels.data();
  return info;
}

class HanzirecModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Mapped files outlive a test, so they are dropped before the folder is set. Otherwise the
    // missing-file test could go on reading files mapped by an earlier one.
    hanzirec::FreeDatabase();
    szPath = Data();
  }
  void TearDown() override {
    hanzirec::FreeDatabase();
    szPath.clear();
  }
};

TEST_F(HanzirecModelTest, ReadsHeldOutCharactersOfBothSets) {
  struct SCase {
    char32_t c;
    uint16_t dataSet;
    int32_t face;
    uint16_t leadFirst;
    int32_t within;  // the rank it must reach (简 and 筒 differ in a detail the features blur)
  } cases[] = {
      {U'简', 32, 2, 0xBCF2, 3}, {U'识', 32, 2, 0xCAB6, 1}, {U'别', 32, 2, 0xB1F0, 1},
      {U'體', 16, 3, 0xC5E9, 1}, {U'辨', 16, 3, 0xBFEB, 1}, {U'識', 16, 3, 0xC3D1, 1},
  };
  for (const SCase& c : cases) {
    SImage image = RenderHeldOut(c.c, c.face);
    ASSERT_GT(image.width, 0);
    CharInfo info = InfoOf(image, c.dataSet);
    _RECOGRESULT r{};
    ASSERT_EQ(hanzirec::RecogChar(&info, &r, nullptr), 0);
    ASSERT_GT(r.wCount, 0);
    // The rank counts from 0, so a limit of 1 demands the first place and 3 one of the first
    // three.
    const auto rank = std::find(r.wCodes, r.wCodes + r.wCount, B(c.leadFirst)) - r.wCodes;
    EXPECT_LT(rank, c.within) << static_cast<uint32_t>(c.c);
    EXPECT_LE(r.wDistances[0], hanzirec::kReject);
    EXPECT_EQ(r.dwReject, 0u);
  }
}

TEST_F(HanzirecModelTest, TheDataSetWordChoosesTheFile) {
  // One image, two sets: 的 is AA BA in Big5 and B5 C4 in GB.
  SImage image = RenderHeldOut(U'的', 2);
  CharInfo big5 = InfoOf(image, 16), gb = InfoOf(image, 32);
  _RECOGRESULT a{}, b{};
  ASSERT_EQ(hanzirec::RecogChar(&big5, &a, nullptr), 0);
  ASSERT_EQ(hanzirec::RecogChar(&gb, &b, nullptr), 0);
  EXPECT_EQ(a.wCodes[0], B(0xAABA));
  EXPECT_EQ(b.wCodes[0], B(0xB5C4));
  // Without hanzi allowed the record reads from the traditional set.
  CharInfo latin = InfoOf(image, 32, 0xC0);
  _RECOGRESULT c{};
  ASSERT_EQ(hanzirec::RecogChar(&latin, &c, nullptr), 0);
  // A two-byte code has its trail byte in the high byte and so is never below 0x100; the check
  // admits single-byte codes only.
  for (int i = 0; i < c.wCount; ++i) EXPECT_LT(c.wCodes[i], 0x100);
}

TEST_F(HanzirecModelTest, ARecordAskingForBothSetsIsRejected) {
  SImage image = RenderHeldOut(U'中', 2);
  // The two ways to ask for both sets: by the flag, 0xF0 holding 0x10 and 0x20, and by the
  // data-set word, 48 being 16 + 32.
  for (const auto& [flag, dataSet] : {std::pair<uint16_t, uint16_t>{0xF0, 32}, {0xD0, 48}}) {
    CharInfo info = InfoOf(image, dataSet, flag);
    _RECOGRESULT r{};
    // A stale count that the refusal has to clear, unlike a missing file, which leaves the result
    // as it was.
    r.wCount = 3;
    EXPECT_EQ(hanzirec::RecogChar(&info, &r, nullptr), -1);
    EXPECT_EQ(r.wCount, 0);
    EXPECT_EQ(r.dwReject, 1u);
    EXPECT_EQ(hanzirec::RecogSpecifyCharSet(&info, &r, nullptr), -1);
  }
}

TEST_F(HanzirecModelTest, AMissingFileIsReportedAndTheResultLeftAlone) {
  // Set after SetUp has unmapped the files, so the recognition has to look for them here.
  szPath = "/nonexistent/";
  SImage image = RenderHeldOut(U'中', 2);
  CharInfo info = InfoOf(image, 32);
  _RECOGRESULT r{};
  r.wCount = 7;
  // With -2 the result still holds the caller's old contents, so a caller must look at the return
  // value before the count.
  EXPECT_EQ(hanzirec::RecogChar(&info, &r, nullptr), -2);
  EXPECT_EQ(r.wCount, 7);
}

TEST_F(HanzirecModelTest, FavouredAndSpecifiedCharacters) {
  SImage image = RenderHeldOut(U'识', 2);
  CharInfo info = InfoOf(image, 32);
  // Only the listed codes compete.
  const uint16_t codes[] = {B(0xD6D0), B(0xB9FA), 0};  // 中 国
  _RECOGRESULT r{};
  ASSERT_EQ(hanzirec::RecogSpecifyCharSet(&info, &r, codes), 0);
  ASSERT_GT(r.wCount, 0);
  // The image shows 识, which is not on the list, so an unrestricted reading would bring in other
  // codes. The list ends at its 0.
  for (int i = 0; i < r.wCount; ++i) EXPECT_TRUE(r.wCodes[i] == codes[0] || r.wCodes[i] == codes[1]);
  // RecogChar resets the map distance, RecogCharL leaves it.
  hanzirec::PCost[0] = 12345;
  ASSERT_EQ(hanzirec::RecogCharL(&info, &r, nullptr), 0);
  EXPECT_EQ(hanzirec::PCost[0], 12345u);
  ASSERT_EQ(hanzirec::RecogChar(&info, &r, nullptr), 0);
  // RecogChar sets the entry to all ones before it reads, so the planted value cannot survive,
  // whether or not a distance is stored afterwards.
  EXPECT_NE(hanzirec::PCost[0], 12345u);
}

TEST_F(HanzirecModelTest, DigitTemplatesIntoTheShortList) {
  // A held-out digit against the ten digit classes alone: every digit
  // template competes and the short list holds the digit nearest.
  for (const auto& [digit, dataSet] : {std::pair<char32_t, uint16_t>{U'7', 32}, {U'4', 16}}) {
    SImage image = RenderHeldOut(digit, 2);
    ASSERT_GT(image.width, 0);
    CharInfo info = InfoOf(image, dataSet, 0x80);
    auto g = std::make_unique<hanzirec::SClassifier>();
    // The order matters: ReadDataBase provides the layout and file tables, ComputeFeatures the
    // features of the image, AddNum2Cand the candidates, and DSMatch ranks those candidates.
    ASSERT_EQ(hanzirec::ReadDataBase(g.get(), &info), 0);
    ASSERT_TRUE(hanzirec::ComputeFeatures(g.get()));
    const int32_t digits = g->layout->numStart;
    // The ten digit classes are neighbours, so their templates form one half-open range that ends
    // where the class after the last digit starts.
    const uint32_t first = g->file.classStarts[digits], end = g->file.classStarts[digits + 10];
    hanzirec::AddNum2Cand(g.get());
    ASSERT_EQ(static_cast<uint32_t>(g->nCand), end - first);
    for (int32_t i = 0; i < g->nCand; ++i) ASSERT_TRUE(g->candTmpl[i] >= first && g->candTmpl[i] < end) << i;
    // DSMatch returns how many places it filled. Asked for three, it fills 0 to 2 in rising
    // distance and leaves 0xFFFF in place 3 as the end mark.
    EXPECT_EQ(hanzirec::DSMatch(g.get(), 3), 3);
    EXPECT_EQ(g->file.codes[g->bestTmpl[0]], static_cast<uint16_t>(digit));
    EXPECT_LE(g->bestDist[0], g->bestDist[1]);
    EXPECT_LE(g->bestDist[1], g->bestDist[2]);
    EXPECT_EQ(g->bestTmpl[3], 0xFFFF);
    // A request past the list's size is cut to 15, or to the number of candidates when there are
    // fewer.
    EXPECT_EQ(hanzirec::DSMatch(g.get(), 40), std::min(hanzirec::kBestCount, g->nCand));
    EXPECT_EQ(hanzirec::DSMatch(g.get(), 0), 0);
  }
}

TEST_F(HanzirecModelTest, ARecognitionDoesNotDependOnTheOneBefore) {
  // The same traditional record read first, after a restricted reading,
  // after the other set with other favoured classes, and after a rejected
  // record, reads the same.
  SImage image = RenderHeldOut(U'體', 3), other = RenderHeldOut(U'识', 2);
  CharInfo info = InfoOf(image, 16), gb = InfoOf(other, 32), both = InfoOf(image, 16, 0xF0);
  // The record is read with itself favoured (its distance at 95 %).
  const uint8_t favour[72] = {0xC5, 0xE9};
  _RECOGRESULT first{};
  ASSERT_EQ(hanzirec::RecogChar(&info, &first, favour), 0);
  ASSERT_EQ(first.wCodes[0], B(0xC5E9));
  uint8_t row[72] = {0xB0, 0xA1, 0xB6, 0xFE};
  const uint16_t codes[] = {B(0xA4A4), 0};
  const std::function<void()> before[] = {
      [&] { _RECOGRESULT r{}; hanzirec::RecogSpecifyCharSet(&info, &r, codes); },
      [&] { _RECOGRESULT r{}; hanzirec::RecogChar(&gb, &r, row); },
      [&] { _RECOGRESULT r{}; hanzirec::RecogChar(&both, &r, nullptr); },
  };
  // The steps add up: the third reading follows all three. Each leaves different state in the
  // globals: a restricted list, the other set with its favoured classes, and a record refused
  // early.
  for (size_t k = 0; k < std::size(before); ++k) {
    before[k]();
    _RECOGRESULT again{};
    ASSERT_EQ(hanzirec::RecogChar(&info, &again, favour), 0);
    // Asserted because the loop below compares entry by entry up to the first reading's count.
    ASSERT_EQ(again.wCount, first.wCount) << k;
    for (int i = 0; i < first.wCount; ++i) {
      EXPECT_EQ(again.wCodes[i], first.wCodes[i]) << k << " " << i;
      // A favoured class left over from another call could shift a distance without changing the
      // order, so the codes alone would not show it.
      EXPECT_EQ(again.wDistances[i], first.wDistances[i]) << k << " " << i;
    }
  }
}

TEST_F(HanzirecModelTest, AFirstDistanceOver2000IsARejection) {
  // Two blocks far apart: the split check's penalty for the empty band
  // lifts every distance past 2000 (a rejection here, not only past 9000).
  SImage image;
  image.width = 200;
  image.height = 30;
  // Columns 20 to 179 are empty, 160 of them. At the 16 a column that the split check charges an
  // unlisted code, that is 2560, past 2000 whatever the templates give.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 200; ++x) image.pixels.push_back(x < 20 || x >= 180 ? 1 : 0);
  CharInfo info = InfoOf(image, 32, 0x40);  // letters only: no quote mark to excuse the band
  _RECOGRESULT r{};
  // A rejection by distance still returns 0 and keeps its candidates; only dwReject tells it,
  // whereas a refused record returns -1.
  ASSERT_EQ(hanzirec::RecogChar(&info, &r, nullptr), 0);
  ASSERT_GT(r.wCount, 0);
  EXPECT_GT(r.wDistances[0], 2000);
  EXPECT_LE(r.wDistances[0], 9000);
  EXPECT_EQ(r.dwReject, 1u);
}

// The detail match and split check on small hand-made images.
struct SHandMade {
  // The record points into these pixels and the classifier at the record, so an object must stay
  // where it was built: a copy would still point into the first one.
  std::vector<uint8_t> pixels;
  CharInfo info{};
  hanzirec::SClassifier g;
  // Starts as solid ink and fills by hand the classifier fields the checks read, so these tests
  // need no template file.
  SHandMade(int16_t w, int16_t h, ESet set) : pixels(static_cast<size_t>(w) * h, 1) {
    info.width = w;
    info.height = h;
    info.pImage = pixels.data();
    g.pInfo = &info;
    g.set = set;
    g.layout = &hanzirec::Layout(set);
    g.lists = &hanzirec::Lists(set);
    g.bCjk = true;
  }
  // Clears the columns from the first up to but not including the second; equal bounds clear
  // nothing.
  void ClearColumns(int32_t from, int32_t to) {
    for (int32_t y = 0; y < info.height; ++y)
      for (int32_t x = from; x < to; ++x) pixels[static_cast<size_t>(y) * info.width + x] = 0;
  }
};

// Keeps the entries in the order given and does not sort, so they are to be written nearest first,
// ten at most.
_RECOGRESULT Result(std::initializer_list<std::pair<uint16_t, uint16_t>> entries) {
  _RECOGRESULT r{};
  for (const auto& [code, distance] : entries) {
    r.wCodes[r.wCount] = code;
    r.wDistances[r.wCount] = distance;
    ++r.wCount;
  }
  return r;
}

TEST(HanzirecDetailTest, DetailMatchCases) {
  struct SCase {
    const char* what;
    int16_t w, h;
    ESet set;
    uint16_t first, expected;
  } cases[] = {
      {"a long dash in a hanzi line is one", 25, 3, ESet::kGb, '-', B(0xD2BB)},
      {"the same in Big5", 25, 3, ESet::kBig5, '-', B(0xA440)},
      {"a square dash is a full stop", 8, 8, ESet::kGb, '-', '.'},
      {"a short dash stays", 14, 3, ESet::kGb, '-', '-'},
      {"a tall full stop is a comma", 4, 7, ESet::kGb, '.', ','},
      {"a wide t is seven", 20, 20, ESet::kBig5, 't', B(0xA443)},
      {"Big5 roman five is V", 20, 20, ESet::kBig5, B(0xA2BD), 'V'},
      {"GB 夭 is 天", 20, 20, ESet::kGb, B(0xD8B2), B(0xCCEC)},
      {"a narrow 曰 is 日", 14, 20, ESet::kBig5, B(0xA4EA), B(0xA4E9)},
      {"a wide 日 is 曰", 22, 20, ESet::kGb, B(0xC8D5), B(0xD4BB)},
  };
  for (const SCase& c : cases) {
    // The image is solid, so only its size can decide: '-' becomes 一 at 25 by 3, stays at 14 by 3
    // and becomes '.' at 8 by 8.
    SHandMade m(c.w, c.h, c.set);
    _RECOGRESULT r = Result({{c.first, 900}, {'x', 1200}});
    hanzirec::DetailMatch(&m.g, &r);
    EXPECT_EQ(r.wCodes[0], c.expected) << c.what;
  }
}

TEST(HanzirecDetailTest, SplitCheckPenaltiesAndBonuses) {
  struct SCase {
    const char* what;
    ESet set;
    uint16_t first;
    int32_t gapFrom, gapTo;
    int32_t delta, flagged;
  } cases[] = {
      {"北 with a band between w/8 and w/4 gains 600", ESet::kGb, B(0xB1B1), 17, 24, -600, 0},
      {"Big5 北 the same", ESet::kBig5, B(0xA55F), 17, 24, -600, 0},
      {"a listed code gains 250", ESet::kGb, B(0xB0CB), 17, 24, -250, 0},       // 八
      {"an unlisted one pays 16 a column", ESet::kGb, B(0xD6D0), 17, 24, 16 * 7, 1},
      {"a band of w/8 counts", ESet::kGb, B(0xD6D0), 17, 22, 16 * 5, 1},
      {"no band: 心 gains 250", ESet::kGb, B(0xD0C4), 0, 0, -250, 0},
      {"no band: anything else is left", ESet::kGb, B(0xD6D0), 0, 0, 0, 0},
  };
  for (const SCase& c : cases) {
    // At a width of 40, w/8 is 5 and w/4 is 10. Columns 17 to 23 make a band of 7, and 17 to 21
    // one of exactly 5, which still counts.
    SHandMade m(40, 40, c.set);
    m.ClearColumns(c.gapFrom, c.gapTo);
    _RECOGRESULT r = Result({{c.first, 1000}, {'x', 1200}});
    // The return is 1 only when a penalty was charged; a bonus or an unchanged result gives 0.
    EXPECT_EQ(hanzirec::CheckSplit(&m.g, &r), c.flagged) << c.what;
    EXPECT_EQ(r.wDistances[0], 1000 + c.delta) << c.what;
    // The first code decides, but the change goes to every candidate, so their order holds: for 北,
    // 1000 and 1200 become 400 and 600.
    EXPECT_EQ(r.wDistances[1], 1200 + c.delta) << c.what;
  }
}

TEST(HanzirecDetailTest, SwappingInsertion) {
  _RECOGRESULT r = Result({{'a', 100}, {'b', 200}, {'c', 300}});
  hanzirec::InsertCand(&r, 'c', 0);  // present after the place: codes trade, distances stay
  EXPECT_EQ(r.wCodes[0], 'c');
  EXPECT_EQ(r.wCodes[2], 'a');
  // Distances belong to the places and not to the codes, so the list stays in rising order after a
  // trade.
  EXPECT_EQ(r.wDistances[0], 100);
  hanzirec::InsertCand(&r, 'z', 1);  // absent: inserted, keeping the distance there
  EXPECT_EQ(r.wCount, 4);
  EXPECT_EQ(r.wCodes[1], 'z');
  // The new code takes over the 200 of its place, and 'b' moves down to place 2.
  EXPECT_EQ(r.wDistances[1], 200);
  EXPECT_EQ(r.wCodes[2], 'b');
}

TEST(HanzirecDetailTest, OperationsWithoutACaller) {
  // Two dots: a mark; ink runs across the middle row of a ring.
  SHandMade dots(6, 14, ESet::kGb);
  // The size stays the same, so the vector keeps its storage and the record's pointer into it
  // stays good.
  dots.pixels.assign(6 * 14, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 1; x < 5; ++x) dots.pixels[y * 6 + x] = dots.pixels[(y + 10) * 6 + x] = 1;
  EXPECT_TRUE(hanzirec::IsMark(&dots.g));
  EXPECT_FALSE(hanzirec::IsSemiColon(&dots.g));
  SHandMade ring(10, 10, ESet::kGb);
  for (int y = 2; y < 8; ++y)
    for (int x = 2; x < 8; ++x) ring.pixels[y * 10 + x] = 0;
  EXPECT_EQ(hanzirec::GetCrossCount(&ring.g, 5, false), 2);
  EXPECT_EQ(hanzirec::GetCrossCount(&ring.g, 0, true), 1);
  // A cost at half the second argument gives 128, and a second argument of 0 gives 0.
  EXPECT_EQ(hanzirec::Cost2Conf(500, 1000), 128);
  EXPECT_EQ(hanzirec::Cost2Conf(500, 0), 0);
  // A gap between two ink pixels of a row is filled; a lone pixel goes.
  std::vector<uint8_t> image = {1, 0, 1, 0, 0,
                                0, 0, 0, 0, 0,
                                0, 0, 0, 0, 1};
  // Works in place. Both pixels checked lie on the edge of the image, the lone one in its last
  // corner, so the edges have to be handled too.
  hanzirec::Smooth(5, 3, image.data());
  EXPECT_EQ(image[1], 1);
  EXPECT_EQ(image[14], 0);
}

}  // namespace
