// The line driver over a block tree, with the classifier scripted by box.

#include "ocr/cjkcore/cjk_rotation.h"
#include "ocr/kanjirec/line.h"
#include "ocr/libfolder/lib_folder.h"
#include "testsupport/linerender/line_renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using kanjirec::J;
using pixeltools::_BNODE;
using pixeltools::_MYRECT;

// A paper line image, a block list and a line of character boxes.
class CLineFixture {
 public:
  CLineFixture(int32_t width, int32_t height, const std::vector<_MYRECT>& boxes, uint16_t bitCount = 1) {
    header_[0] = 40;
    for (int i = 0; i < 4; ++i) header_[4 + i] = static_cast<uint8_t>(width >> (8 * i)), header_[8 + i] = static_cast<uint8_t>(height >> (8 * i));
    header_[12] = 1;
    header_[14] = static_cast<uint8_t>(bitCount);
    bits_.assign(static_cast<size_t>(cjkcore::RowBytes(width)) * height, 0xFF);
    EXPECT_EQ(list_.Constructor(400, 100), 1);
    group_ = list_.RequestGroup(nullptr, nullptr, _MYRECT{0, static_cast<int16_t>(height - 1), static_cast<int16_t>(width - 1), 0, 0});
    line_ = list_.RequestLine(group_, nullptr, nullptr, group_->rect);
    _BNODE* prev = nullptr;
    for (const _MYRECT& b : boxes) prev = list_.RequestCharacter(line_, prev, nullptr, b);
  }
  ~CLineFixture() { list_.Destructor(); }

  void Read(int32_t orientation, const kanjirec::ClassifyFn& classify, uint16_t charSet = 0x04F0,
            uint32_t stagesOff = 0) {
    kanjirec::ReadLine(_BITMAPPTR{header_, palette_, bits_.data()}, &list_, line_, orientation, 0, charSet, 0, classify,
                       stagesOff);
  }
  std::vector<_BNODE*> Children() const {
    std::vector<_BNODE*> out;
    for (_BNODE* c = line_->child; c != nullptr; c = c->next) out.push_back(c);
    return out;
  }
  pixeltools::_BLIST list_{};
  _BNODE* group_ = nullptr;
  _BNODE* line_ = nullptr;
  uint8_t header_[40] = {};
  uint8_t palette_[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  std::vector<uint8_t> bits_;
};

// Boxes of w x h at the given lefts, bottom row 5.
std::vector<_MYRECT> Boxes(const std::vector<int16_t>& lefts, int16_t w, int16_t h) {
  std::vector<_MYRECT> out;
  for (int16_t l : lefts) out.push_back(_MYRECT{l, static_cast<int16_t>(5 + h - 1), static_cast<int16_t>(l + w - 1), 5, 0});
  return out;
}

// Reads every box as code at distance, and restricted reads as restricted.
kanjirec::ClassifyFn Script(uint16_t code, uint16_t distance, uint16_t restricted = 0, int* restrictedCalls = nullptr) {
  return [=](const _MYRECT&, CharInfo&, _RECOGRESULT& r, const uint16_t* codes) {
    std::memset(&r, 0, sizeof r);
    if (codes != nullptr && restrictedCalls != nullptr) ++*restrictedCalls;
    r.wCount = 2;
    r.wCodes[0] = codes != nullptr ? restricted : code;
    r.wDistances[0] = codes != nullptr ? static_cast<uint16_t>(distance - 500) : distance;
    r.wCodes[1] = 'x';
    r.wDistances[1] = 5000;
    return true;
  };
}

TEST(KanjirecLineTest, BlocksAreReadAndTheRingIsWrittenAsZero) {
  CLineFixture f(200, 40, Boxes({10, 50, 90}, 30, 30));
  f.Read(0, Script(J(0x815A), 900));
  const auto children = f.Children();
  ASSERT_EQ(children.size(), 3u);
  for (_BNODE* c : children) {
    EXPECT_EQ(c->wCandNum, 2);
    EXPECT_EQ(c->wCandCode[0], '0');
    EXPECT_EQ(c->wCandScore[0], 900);
    EXPECT_EQ(c->dwMark2, 0u);
    EXPECT_EQ(c->type, pixeltools::BLOCK_CHARACTER);
  }
  EXPECT_EQ(children[1]->rect.left, 50);
}

TEST(KanjirecLineTest, PiecesJoinedIntoOneCharacterReturnTheSurplusNodes) {
  // Three narrow touching pieces of one character beside two whole ones.
  std::vector<_MYRECT> boxes = Boxes({10}, 30, 30);
  for (_MYRECT b : Boxes({50, 60, 70}, 9, 30)) boxes.push_back(b);
  boxes.push_back(Boxes({100}, 30, 30)[0]);
  CLineFixture f(200, 40, boxes);
  const uint32_t before = f.list_.dwChars;
  f.Read(0, Script(J(0x93FA), 900));
  const auto children = f.Children();
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(f.list_.dwChars, before - 2);
  EXPECT_EQ(children[1]->rect.left, 50);
  EXPECT_EQ(children[1]->rect.right, 78);
}

TEST(KanjirecLineTest, MissingRowsAreRequestedInFrontAndWrittenInOrder) {
  CLineFixture f(200, 40, Boxes({10}, 30, 30));
  kanjirec::ParamStruct p;
  RECT_RECOG_RESULT records[3] = {};
  int16_t out[3] = {0, 1, 2};
  for (int i = 0; i < 3; ++i) {
    records[i].rect = Boxes({static_cast<int16_t>(10 + 40 * i)}, 30, 30)[0];
    records[i].result.wCount = 1;
    records[i].result.wCodes[0] = static_cast<uint16_t>('a' + i);
  }
  p.pRecog = records;
  p.pOut = out;
  p.nOut = 3;
  p.pLine = f.line_;
  p.pBlist = &f.list_;
  kanjirec::DumpResult(&p);
  const auto children = f.Children();
  ASSERT_EQ(children.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(children[i]->wCandCode[0], 'a' + i);
    EXPECT_EQ(children[i]->rect.left, 10 + 40 * i);
    EXPECT_EQ(children[i]->parent, f.line_);
  }
  EXPECT_EQ(children[1]->prev, children[0]);
}

TEST(KanjirecLineTest, VerticalLinesOfSixEntriesGetTheNumeralOpinion) {
  // Tall boxes (h = 2.5 w) standing apart: one entry each.
  for (int entries : {5, 6}) {
    std::vector<int16_t> lefts;
    for (int i = 0; i < entries; ++i) lefts.push_back(static_cast<int16_t>(10 + 30 * i));
    CLineFixture f(300, 60, Boxes(lefts, 16, 40));
    int restricted = 0;
    f.Read(1, Script(J(0x82B5), 1500, J(0x88EA), &restricted));
    const auto children = f.Children();
    ASSERT_EQ(static_cast<int>(children.size()), entries);
    EXPECT_EQ(restricted, entries == 6 ? 6 : 0);
    EXPECT_EQ(children[0]->wCandCode[0], entries == 6 ? J(0x88EA) : J(0x82B5)) << entries;
  }
}

TEST(KanjirecLineTest, UnreadableLinesComeBackRejected) {
  // No template file: every node has no candidate, distance 0xFFFF, flag 1.
  kanjirec::FreeDatabase();
  szPath = "/nonexistent/";
  CLineFixture missing(200, 40, Boxes({10, 50}, 30, 30));
  missing.Read(0, kanjirec::ClassifyFn());
  for (_BNODE* c : missing.Children()) {
    EXPECT_EQ(c->wCandNum, 0);
    EXPECT_EQ(c->wCandScore[0], 0xFFFF);
    EXPECT_EQ(c->dwMark2, 1u);
  }
  szPath.clear();
  // Over 300 blocks: each keeps its box, unread and rejected.
  std::vector<int16_t> lefts;
  for (int i = 0; i < 301; ++i) lefts.push_back(static_cast<int16_t>(2 + 20 * i));
  CLineFixture wide(6100, 40, Boxes(lefts, 10, 30));
  int calls = 0;
  wide.Read(0, [&](const _MYRECT&, CharInfo&, _RECOGRESULT&, const uint16_t*) { return ++calls > 0; });
  EXPECT_EQ(calls, 0);
  const auto children = wide.Children();
  ASSERT_EQ(children.size(), 301u);
  EXPECT_EQ(children[300]->rect.left, 6002);
  EXPECT_EQ(children[300]->dwMark2, 1u);
  // An 8-bit image: the tree stays as it was.
  CLineFixture grey(200, 40, Boxes({10}, 30, 30), 8);
  grey.Read(0, Script('a', 100));
  EXPECT_EQ(grey.Children()[0]->wCandNum, 0);
  EXPECT_EQ(grey.Children()[0]->dwMark2, 0u);
}

TEST(KanjirecLineTest, CostsOfShapesAndTheSquareCorrection) {
  CLineFixture f(200, 60, Boxes({10}, 30, 30));
  kanjirec::ParamStruct p;
  p.pLine = f.line_;
  p.pLine->rect = _MYRECT{0, 59, 199, 0, 0};
  struct SCase {
    const char* what;
    uint16_t code;
    uint16_t distance;
    int32_t w, h, bottom;
    int32_t cost;
  } cases[] = {
      {"2100 counts double beyond 2000", J(0x93FA), 2100, 30, 30, 5, 2200},
      {"2000 stays", J(0x93FA), 2000, 30, 30, 5, 2000},
      {"a plus costs 150 more", '+', 800, 20, 20, 5, 950},
      {"a dash in the top third", '-', 800, 20, 4, 50, 2 * (800 + 1300) - 2000},
      {"a dash low in the line", '-', 800, 20, 4, 10, 800},
      {"a narrow kanji", J(0x93FA), 800, 10, 30, 5, 800 + 450},
      {"a narrow vertical-form kana", J(0x82E8), 800, 10, 30, 5, 800},
  };
  for (const SCase& c : cases) {
    RECT_RECOG_RESULT r{};
    r.rect = _MYRECT{10, static_cast<int16_t>(c.bottom + c.h - 1), static_cast<int16_t>(10 + c.w - 1), static_cast<int16_t>(c.bottom), 0};
    r.result.wCount = 1;
    r.result.wCodes[0] = c.code;
    r.result.wDistances[0] = c.distance;
    EXPECT_EQ(kanjirec::BlockCost(&p, &r, c.w, c.h, 30), c.cost) << c.what;
  }
  // A square box of size 30 read "1" first and a kanji second: the kanji.
  RECT_RECOG_RESULT r{};
  r.rect = Boxes({10}, 30, 30)[0];
  r.result.wCount = 3;
  r.result.wCodes[0] = '1';
  r.result.wCodes[1] = '-';
  r.result.wCodes[2] = J(0x93FA);
  r.result.wDistances[0] = 700;
  r.result.wDistances[1] = 800;
  r.result.wDistances[2] = 900;
  kanjirec::BlockCost(&p, &r, 30, 30, 30);
  EXPECT_EQ(r.result.wCodes[0], J(0x93FA));
}

TEST(KanjirecLineTest, FirstColonAndTheSizeOfWhatStandsBeforeIt) {
  std::vector<int16_t> lefts;
  for (int i = 0; i < 9; ++i) lefts.push_back(static_cast<int16_t>(10 + 40 * i));
  CLineFixture f(400, 40, Boxes(lefts, 30, 30));
  kanjirec::ParamStruct seen;
  f.Read(0, [&](const _MYRECT& box, CharInfo&, _RECOGRESULT& r, const uint16_t*) {
    std::memset(&r, 0, sizeof r);
    r.wCount = 1;
    r.wCodes[0] = box.left == 10 + 40 * 7 ? ':' : J(0x93FA);
    r.wDistances[0] = 800;
    return true;
  });
  // The dump writes what was read; the colon sits at block 7.
  EXPECT_EQ(f.Children()[7]->wCandCode[0], ':');
  kanjirec::ParamStruct p;
  RECT_RECOG_RESULT records[6 * 3] = {};
  uint16_t states[18] = {};
  int16_t path[3] = {0, 1, 2}, out[3] = {};
  p.nBlock = 3;
  p.pRecog = records;
  p.pState = states;
  p.pPath = path;
  p.pOut = out;
  p.nPath = 3;
  p.fCharSize = 30;
  p.pLine = f.line_;
  p.pBlist = &f.list_;
  p.image = _BITMAPPTR{f.header_, f.palette_, f.bits_.data()};
  for (int i = 0; i < 3; ++i) records[i].rect = Boxes({static_cast<int16_t>(10 + 40 * i)}, i == 0 ? 28 : 30, 30)[0];
  p.classify = [&](const _MYRECT& box, CharInfo&, _RECOGRESULT& r, const uint16_t*) {
    std::memset(&r, 0, sizeof r);
    r.wCount = 1;
    r.wCodes[0] = box.left == 90 ? ':' : J(0x93FA);
    r.wDistances[0] = 800;
    return true;
  };
  kanjirec::RecogLineBlock(&p);
  EXPECT_EQ(p.nColonPos, 2);
  EXPECT_EQ(p.nColonRefSize, 30);
  EXPECT_EQ(p.nOut, 3);
}

}  // namespace

namespace {

// A column rendered upright and laid along the width either way: cutting a
// character's box out of the laid line and turning it by the orientation
// (ccw rendering: 1, cw: 3) gives the pixels of the upright column's box.
TEST(KanjirecLineTest, LaidColumnsStandUprightThroughTheRotation) {
  linerender::CLineRenderer renderer;
  std::string error;
  ASSERT_TRUE(renderer.Open("/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", 0, &error)) << error;
  linerender::SRenderOptions options;
  options.pixelSize = 28;
  options.vertical = true;
  linerender::SLineImage upright;
  ASSERT_TRUE(renderer.Render(U"日本「語」", options, &upright, &error)) << error;
  for (int32_t turn : {1, 3}) {
    options.turn = turn;
    linerender::SLineImage laid;
    ASSERT_TRUE(renderer.Render(U"日本「語」", options, &laid, &error)) << error;
    ASSERT_EQ(laid.width, upright.height);
    ASSERT_EQ(laid.boxes.size(), upright.boxes.size());
    // The first character lies at the left for 1, at the right for 3.
    EXPECT_EQ(laid.boxes[0].left < laid.boxes[1].left, turn == 1);
    uint8_t header[40] = {40};
    for (int i = 0; i < 4; ++i)
      header[4 + i] = static_cast<uint8_t>(laid.width >> (8 * i)), header[8 + i] = static_cast<uint8_t>(laid.height >> (8 * i));
    header[12] = header[14] = 1;
    const uint8_t palette[8] = {};
    for (size_t b = 0; b < laid.boxes.size(); ++b) {
      const linerender::SCharBox& box = laid.boxes[b];
      _BITMAPPTR cut{};
      ASSERT_EQ(cjkcore::RotateImage_OCRJP(_BITMAPPTR{header, palette, laid.bits.data()},
                                           _MYRECT{static_cast<int16_t>(box.left), static_cast<int16_t>(box.top),
                                                   static_cast<int16_t>(box.right), static_cast<int16_t>(box.bottom), 0},
                                           static_cast<int16_t>(turn), cut),
                1);
      const linerender::SCharBox& u = upright.boxes[b];
      ASSERT_EQ(cjkcore::BitmapWidth(cut.header), u.right - u.left + 1) << b;
      ASSERT_EQ(cjkcore::BitmapHeight(cut.header), u.top - u.bottom + 1) << b;
      int32_t differing = 0;
      for (int32_t y = 0; y <= u.top - u.bottom; ++y)
        for (int32_t x = 0; x <= u.right - u.left; ++x)
          differing += cjkcore::InkAt(cut, x, y) != upright.IsInk(u.left + x, u.bottom + y);
      EXPECT_EQ(differing, 0) << "turn " << turn << ", character " << b;
      cjkcore::FreeBitmap(cut);
    }
  }
}

}  // namespace

namespace {

TEST(KanjirecLineTest, BlockMeasuresShapesAndPositions) {
  // A square block, a high small mark after it, a low one, a tall bar and a
  // wide bar, each judged against its predecessor.
  std::vector<_MYRECT> boxes = {
      {10, 39, 39, 10, 0},  // 30 x 30
      {45, 39, 49, 35, 0},  // above the top quarter of the first: high
      {55, 14, 84, 10, 0},  // below the bottom quarter of the one before: low, wide
      {90, 39, 94, 10, 0},  // tall
  };
  CLineFixture f(200, 50, boxes);
  kanjirec::ParamStruct p;
  p.pLine = f.line_;
  ASSERT_EQ(kanjirec::GetLineInfo(&p), 4);
  EXPECT_EQ(p.pBlkSize[0].cx, 30);
  EXPECT_EQ(p.pBlkSize[0].cy, 30);
  EXPECT_EQ(p.pBlkShape[0], 0);
  EXPECT_EQ(p.pBlkShape[1] & 0x100, 0x100);
  EXPECT_EQ(p.pBlkShape[2], 16 | 0x400);  // 30 x 5: very wide, low
  EXPECT_EQ(p.pBlkShape[3] & 0xFF, 1);    // 5 x 30: very tall
  EXPECT_EQ(p.pBlkGap[0], 5);
  EXPECT_EQ(p.pBlkGap[2], 5);
  // One block: no gaps, a gap average of 0.
  CLineFixture one(100, 50, {boxes[0]});
  kanjirec::ParamStruct q;
  q.pLine = one.line_;
  ASSERT_EQ(kanjirec::GetLineInfo(&q), 1);
  EXPECT_EQ(q.sfGap.cx, 0);
  EXPECT_EQ(q.sfWidth.cx, 30);
}

}  // namespace

namespace {

// Three characters broken into two narrow pieces each, then a whole one:
// the widths and the gaps each fall into two clusters, so the first
// segmentation is judged between the estimate of a piece (every block
// alone) and that of a character (the pieces joined), stretch by stretch.
TEST(KanjirecLineTest, TheTwoEstimatesAreJudgedByRecognition) {
  const std::vector<_MYRECT> boxes = {{0, 39, 9, 10, 0},  {12, 39, 21, 10, 0}, {32, 39, 41, 10, 0}, {44, 39, 53, 10, 0},
                                      {64, 39, 73, 10, 0}, {76, 39, 85, 10, 0}, {96, 39, 125, 10, 0}};
  // What the driver's judgement chose, before the correction stages rework it.
  const uint32_t firstPathOnly = kanjirec::kStagePostProcess | kanjirec::kStageFinalCheck | kanjirec::kStageUnderstand;
  for (const uint16_t pairDistance : {600, 4000}) {
    CLineFixture f(200, 50, boxes);
    f.Read(0, [&](const _MYRECT& box, CharInfo&, _RECOGRESULT& r, const uint16_t*) {
      std::memset(&r, 0, sizeof r);
      r.wCount = 1;
      r.wCodes[0] = J(0x93FA);
      const int32_t w = box.right - box.left + 1;
      r.wDistances[0] = w == 22 ? pairDistance : w == 30 ? 500 : 1500;
      return true;
    }, 0x04F0, firstPathOnly);
    const auto children = f.Children();
    if (pairDistance == 600) {
      // Joined pieces read better: the character estimate wins.
      ASSERT_EQ(children.size(), 4u);
      EXPECT_EQ(children[0]->rect.right, 21);
      EXPECT_EQ(children[2]->rect.left, 64);
      EXPECT_EQ(children[2]->wCandScore[0], 600);
    } else {
      ASSERT_EQ(children.size(), 7u);
      EXPECT_EQ(children[1]->rect.left, 12);
    }
  }
}

}  // namespace
