// The steps the Japanese recognizer offers beside its line pipeline and its
// small code tests: one case each.

#include "ocr/cjkcore/cjk_rotation.h"
#include "ocr/kanjirec/classifier.h"
#include "ocr/kanjirec/line.h"
#include "ocr/libfolder/lib_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using kanjirec::J;
using pixeltools::_MYRECT;

RECT_RECOG_RESULT Record(_MYRECT box, uint16_t code, uint16_t distance) {
  RECT_RECOG_RESULT r{};
  r.rect = box;
  r.result.wCount = 1;
  r.result.wCodes[0] = code;
  r.result.wDistances[0] = distance;
  return r;
}

TEST(KanjirecOfferedTest, CodeClassesAndSmallTests) {
  EXPECT_EQ(kanjirec::GetType(0), 0);
  EXPECT_EQ(kanjirec::GetType(J(0x93FA)), 256);
  EXPECT_EQ(kanjirec::GetType(0x868D), 257);
  EXPECT_EQ(kanjirec::GetType('5'), 1024);
  EXPECT_EQ(kanjirec::GetType('1'), 1025);
  EXPECT_EQ(kanjirec::GetType('O'), 513);
  EXPECT_EQ(kanjirec::GetType('W'), 512);
  EXPECT_TRUE(kanjirec::IsChiNum(J(0x8E4F)));
  EXPECT_FALSE(kanjirec::IsChiNum(0));
  EXPECT_TRUE(kanjirec::IsEngNum('l') && kanjirec::IsEngNum(J(0x815A)) && !kanjirec::IsEngNum('a'));
  EXPECT_FALSE(kanjirec::isSquareCode(J(0x815B)));
  EXPECT_TRUE(kanjirec::isSquareCode(J(0x93FA)));
  EXPECT_TRUE(kanjirec::isVerJap(J(0x8175)) && kanjirec::isVerJap(J(0x8367)) && !kanjirec::isVerJap(J(0x838C)));
  EXPECT_TRUE(kanjirec::IsJapRTPCode(J(0x82A9)) && kanjirec::IsJapRTPCode(J(0x8394)) && !kanjirec::IsJapRTPCode(J(0x82A0)));
  EXPECT_TRUE(kanjirec::IsSplitChar(0x93F1, 1) && !kanjirec::IsSplitChar(0x93F1, 0) && kanjirec::IsSplitChar(0x966B, 0));
  EXPECT_FALSE(kanjirec::IsExcludCode(J(0x93FA)));
  EXPECT_TRUE(kanjirec::isSymbol('#') && !kanjirec::isSymbol('a') && !kanjirec::isSymbol(0));
}

TEST(KanjirecOfferedTest, LegalCharactersForAWidth) {
  std::vector<RECT_RECOG_RESULT> r(12);
  // Two initial blocks (n = 2): records 0, 1 single, 2 the pair.
  r[0] = Record({0, 40, 29, 11, 0}, '5', 900);
  r[1] = Record({30, 30, 59, 20, 0}, '1', 900);
  struct SCase {
    const char* what;
    RECT_RECOG_RESULT record;
    int16_t width;
    bool legal;
  } cases[] = {
      {"a digit", Record({0, 29, 19, 0, 0}, '5', 900), 30, true},
      {"the digit one", Record({0, 29, 19, 0, 0}, '1', 900), 30, false},
      {"a wide m", Record({0, 19, 19, 0, 0}, 'm', 900), 30, true},
      {"a tall m", Record({0, 39, 19, 0, 0}, 'm', 900), 30, false},
      {"a close kana", Record({0, 29, 9, 0, 0}, J(0x82A0), 1500), 30, true},
      {"a kanji of the width", Record({0, 29, 28, 0, 0}, J(0x93FA), 2500), 30, true},
      {"a narrow kanji", Record({0, 29, 9, 0, 0}, J(0x93FA), 2500), 30, false},
      {"八 anyway", Record({0, 29, 9, 0, 0}, J(0x94AA), 2500), 30, true},
  };
  for (const SCase& c : cases) {
    r[3] = c.record;
    EXPECT_EQ(kanjirec::IsLegalChar(r.data(), 3, c.width, 2, 0), c.legal) << c.what;
  }
  // い over two blocks: the first at least 5 rows taller, the second's
  // bottom 3 rows higher.
  r[2] = Record({0, 40, 59, 11, 0}, J(0x82A2), 2500);
  EXPECT_TRUE(kanjirec::IsLegalChar(r.data(), 2, 10, 2, 0));
  r[1].rect.bottom = 12;
  EXPECT_FALSE(kanjirec::IsLegalChar(r.data(), 2, 10, 2, 0));
}

// A paper line image 64 x 32 with a line state over two blocks.
struct SLineState {
  uint8_t header[40] = {40, 0, 0, 0, 64, 0, 0, 0, 32, 0, 0, 0, 1, 0, 1, 0};
  uint8_t palette[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  std::vector<uint8_t> bits = std::vector<uint8_t>(8 * 32, 0xFF);
  RECT_RECOG_RESULT records[12] = {};
  uint16_t states[12] = {};
  kanjirec::ParamStruct p;
  pixeltools::_BNODE line{};
  SLineState() {
    p.nBlock = 2;
    p.pRecog = records;
    p.pState = states;
    p.image = _BITMAPPTR{header, palette, bits.data()};
    p.pLine = &line;
    p.fCharSize = 30;
    records[0].rect = {2, 25, 12, 5, 1};
    records[1].rect = {14, 29, 24, 3, 2};
  }
  void Ink(int32_t x, int32_t y) { bits[static_cast<size_t>(y) * 8 + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8))); }
};

TEST(KanjirecOfferedTest, BoxesAndByteImagesOfBlocks) {
  SLineState s;
  _MYRECT box = kanjirec::GetRect(&s.p, 0, 1);
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.right, 24);
  EXPECT_EQ(box.top, 29);
  EXPECT_EQ(box.bottom, 3);
  EXPECT_EQ(box.wRectExtra, 1);
  s.states[2] = 2;
  s.records[2].rect = {0, 31, 30, 0, 9};
  EXPECT_EQ(kanjirec::GetRect(&s.p, 0, 1).right, 30);  // a recognized record keeps its own box
  s.Ink(3, 10);
  const std::vector<uint8_t> image = kanjirec::GetRectImg(&s.p, {2, 11, 5, 9, 0});
  ASSERT_EQ(image.size(), 12u);
  EXPECT_EQ(image[1 * 4 + 1], 1);  // row 10 is the second from the top, column 3 the second
  EXPECT_EQ(std::count(image.begin(), image.end(), 1), 1);
}

TEST(KanjirecOfferedTest, FlatNumeralsAndPiecesOfABox) {
  SLineState s;
  // A tall narrow record read as し; the numeral set reads 一 closer.
  RECT_RECOG_RESULT record = Record({2, 29, 13, 2, 0}, J(0x82B5), 1500);
  s.p.classify = [](const _MYRECT&, CharInfo&, _RECOGRESULT& r, const uint16_t* codes) {
    std::memset(&r, 0, sizeof r);
    r.wCount = 1;
    r.wCodes[0] = codes != nullptr ? J(0x88EA) : 'x';
    r.wDistances[0] = codes != nullptr ? 1000 : 3000;
    return true;
  };
  kanjirec::RecogFlatChiNum(&s.p, &record);
  EXPECT_EQ(record.result.wCodes[0], J(0x88EA));
  EXPECT_EQ(record.result.wDistances[0], 1000);
  EXPECT_EQ(record.result.wDistances[1], 1500);
  // Pieces of a 30-column box cut at columns 9 and 19: the two left pieces
  // read best together (scripted by width), the right one alone.
  s.p.nKanjiWidth = 30;
  s.p.classify = [](const _MYRECT& box, CharInfo&, _RECOGRESULT& r, const uint16_t*) {
    std::memset(&r, 0, sizeof r);
    r.wCount = 1;
    r.wCodes[0] = J(0x93FA);
    r.wDistances[0] = box.right - box.left + 1 == 20 ? 500 : 1500;
    return true;
  };
  const _MYRECT box{0, 29, 29, 0, 0};
  std::vector<uint8_t> image(30 * 30, 0);
  for (int x = 0; x < 30; ++x) image[5 * 30 + x] = image[20 * 30 + x] = 1;
  RECT_RECOG_RESULT pieces[18] = {};
  const int16_t cuts[2] = {9, 19};
  int16_t path[3] = {};
  ASSERT_EQ(kanjirec::SearchBestPath(&s.p, box, image.data(), pieces, cuts, 2, path), 2);
  EXPECT_EQ(path[0], 2);      // the last piece alone
  EXPECT_EQ(path[1], 3 + 0);  // pieces 0 and 1
  EXPECT_EQ(pieces[3].rect.top, 29 - 5);  // trimmed to the rows with ink
  EXPECT_EQ(pieces[3].rect.bottom, 29 - 20);
}

TEST(KanjirecOfferedTest, SizeEstimatesOfTheRecognizedPath) {
  SLineState s;
  RECT_RECOG_RESULT records[18] = {};
  int16_t out[3] = {0, 1, 2};
  records[0] = Record({0, 29, 29, 0, 0}, J(0x93FA), 800);   // a kanji 30 x 30
  records[1] = Record({40, 24, 63, 0, 0}, J(0x82A0), 800);  // a kana 24 x 25
  records[2] = Record({70, 29, 89, 0, 0}, '5', 800);        // a digit 20 x 30
  s.p.nBlock = 3;
  s.p.pRecog = records;
  s.p.pOut = out;
  s.p.nOut = 3;
  kanjirec::EstAvgSizeByRecogResult(&s.p);
  EXPECT_EQ(s.p.nKanjiWidth, 30);
  EXPECT_EQ(s.p.nKanjiHeight, 30);
  EXPECT_EQ(s.p.nKanaWidth, 24);
  EXPECT_EQ(s.p.nKanaHeight, 25);
  EXPECT_EQ(s.p.nNumWidth, 20);
  EXPECT_EQ(s.p.nNumHeight, 30);
  EXPECT_EQ(s.p.nEngHeight, 0);
}

TEST(KanjirecOfferedTest, ImageGapsAndCandidateLists) {
  // A one-pixel gap in a bar of 3 + 3 is filled; one beside a run of 2 is not.
  std::vector<uint8_t> image = {1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0,
                                1, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
  kanjirec::PreProcess(14, 2, image.data());
  EXPECT_EQ(image[3], 1);
  EXPECT_EQ(image[14 + 2], 0);
  _RECOGRESULT r{};
  r.wCount = 2;
  r.wCodes[0] = 'a';
  r.wCodes[1] = 'b';
  r.wDistances[0] = 5;
  kanjirec::SwapCandidate(&r, 0, 1);
  EXPECT_EQ(r.wCodes[0], 'b');
  EXPECT_EQ(r.wDistances[0], 5);
  // The digit classes' templates, sorted and cut by the first feature page.
  kanjirec::FreeDatabase();
  szPath = std::string(KANJIREC_SOURCE_DIR) + "/data/";
  const cjkcore::STemplateFile* file = kanjirec::Templates();
  ASSERT_NE(file, nullptr);
  kanjirec::SClassifier g;
  g.file = *file;
  g.candTmpl.assign(kanjirec::kTemplateCount + 1, 0xFFFF);
  g.candDist.assign(kanjirec::kTemplateCount + 1, 0);
  kanjirec::AddNum2Cand(&g);
  const int32_t digits = static_cast<int32_t>(file->classStarts[kanjirec::kHalfSymStart] - file->classStarts[kanjirec::kNumStart]);
  EXPECT_EQ(g.nCand, digits);
  EXPECT_EQ(kanjirec::DSMatch(&g, 5), std::min(5, digits));
  for (int i = 1; i < g.nBest; ++i) EXPECT_LE(g.bestDist[i - 1], g.bestDist[i]);
  EXPECT_EQ(kanjirec::LevelCluster(&g, 0), 10000u);  // fewer than 600: all kept
  EXPECT_EQ(g.nCand, digits);
  EXPECT_EQ(kanjirec::LevelCluster(&g, 4), 10000u);
  kanjirec::FreeDatabase();
  szPath.clear();
}

}  // namespace
