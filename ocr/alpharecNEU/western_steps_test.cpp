// The Western European layout fit and re-ranking, look-alike rules and image
// turns, on hand-made candidates and images. Codes are code page 1252.
#include "ocr/alpharec/rotation.h"
#include "ocr/alpharec/steps.h"
#include "ocr/alpharec/test_image.h"
#include "ocr/alpharecNEU/western_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

uint16_t W(uint16_t code) { return kWesternCode2Index[code]; }

// A node whose candidates are the codes with their distances, best first.
_BNODE LayoutNode(uint16_t layout, uint8_t state, const std::vector<std::pair<uint16_t, uint16_t>>& candidates) {
  // The candidates keep the order given, even where their distances do not rise; the tests use
  // this to put a fitting mark with a worse distance first.
  _BNODE n{};
  n.layoutAttr = layout;
  n.layoutLevel = state;
  n.result.count = static_cast<uint16_t>(candidates.size());
  for (size_t i = 0; i < candidates.size(); ++i) {
    n.result.codes[i] = W(candidates[i].first);
    n.result.scores[i] = candidates[i].second;
  }
  return n;
}

std::string LayoutOrder(const _BNODE& n) {
  std::string s;
  for (int i = 0; i < n.result.count; ++i) s += static_cast<char>(kWesternIndex2Code[n.result.codes[i]]);
  return s;
}

class WesternLayout : public testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp keeps the test body from running. Country 2 is France, which keeps
    // the Italian exception, country 5, out of the re-sorting tests.
    ASSERT_EQ(InitCharAttr_grr(), 1);
    engine_.country = 2;
  }
  _OCRENGINE engine_{};
};

TEST_F(WesternLayout, NoLayoutFitsEveryClassAndABaselineMarkFitsCommaAndStopOnly) {
  for (int32_t c = 0; c < kWesternClasses; ++c) {
    EXPECT_EQ(IsLayoutFit_neu(static_cast<uint16_t>(c), 0, 2, 0), 1) << c;
  }
  EXPECT_EQ(IsLayoutFit_neu(W(','), 0x0110, 2, 0), 1);
  EXPECT_EQ(IsLayoutFit_neu(W('.'), 0x0110, 2, 0), 1);
  EXPECT_EQ(IsLayoutFit_neu(W('\''), 0x0110, 2, 0), 0);
  // An Italian raised o or a read first fits a small high mark; nowhere else.
  EXPECT_EQ(IsLayoutFit_neu(W('o'), 0x0090, 5, 0), 1);
  EXPECT_EQ(IsLayoutFit_neu(W('a'), 0x0090, 5, 0), 1);
  // Only the last argument differs from the accepted o above: 0 for the candidate read first, 1
  // for a later one.
  EXPECT_EQ(IsLayoutFit_neu(W('o'), 0x0090, 5, 1), 0);
  EXPECT_EQ(IsLayoutFit_neu(W('o'), 0x0090, 2, 0), 0);
  // The layout cost never knows a country: twice the best when nothing fits.
  const uint16_t codes[2] = {W('o'), W('e')}, scores[2] = {900, 1000};
  // Neither o nor e fits a small high mark here, so the cost is 2 x 900. The call takes no
  // country, so the Italian exception cannot apply.
  EXPECT_EQ(GetCostLayoutFit_grr(codes, scores, 2, 0x0090), 1800);
}

TEST_F(WesternLayout, MarksAreMeasuredByTheirSizeAndPlace) {
  // Reference lines 20 (top), 14 (x-height), 1 (base), -4 (descender);
  // usual width 10, height 20.
  const int16_t lines[4] = {20, 14, 1, -4};
  struct SCase {
    const char* what;
    MYRECT box;
    uint16_t expected;
  };
  // Boxes are left, top, right, bottom, with rows counted upwards and both ends inside. The comma
  // covers rows -2 to 3 and passes below the base line at 1. The second mark covers rows 2 to 12,
  // 11 rows against half of 20. The two letters differ only in their top, which is at the x-height
  // line or at the top line.
  const SCase cases[] = {
      {"a comma at the baseline", MYRECT{0, 3, 2, -2}, 0x0110},
      {"a narrow mark one row above half the height", MYRECT{0, 12, 2, 2}, 0x0010},
      {"an apostrophe high in the line", MYRECT{0, 20, 2, 15}, 0x0090},
      {"a dash in the middle", MYRECT{0, 8, 5, 6}, 0x0220},
      {"a small letter", MYRECT{0, 14, 9, 1}, 0x0002},
      {"a capital", MYRECT{0, 20, 9, 1}, 0x0004},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(DetermineLayoutAttr_grr(&c.box, lines, 10, 20, false), c.expected) << c.what;
  }
}

TEST_F(WesternLayout, AFittingCandidateTakesTheHeadWithinItsRatio) {
  struct SCase {
    const char* what;
    uint16_t layout;
    uint8_t state;
    std::vector<std::pair<uint16_t, uint16_t>> candidates;
    const char* order;
    uint8_t stateAfter;
  };
  // With state 128 a fitting candidate may reach 18 tenths of the best: 10 x 1900 = 19000 is over
  // 18 x 1000, so that comma stays second. With state 0 the limit is 11 tenths: 10 x 1095 = 10950
  // is under 11000 and k moves up, while 11500 is not. State 1 afterwards marks a node whose first
  // candidate does not fit and found no replacement.
  const SCase cases[] = {
      {"a comma under an apostrophe, 18 x 1000 > 10 x 1500", 0x0110, 128, {{'\'', 1000}, {',', 1500}}, ",'", 128},
      {"the comma too far behind", 0x0110, 128, {{'\'', 1000}, {',', 1900}}, "',", 1},
      {"a fitting best keeps its place", 0x0110, 128, {{'.', 3000}, {',', 100}}, ".,", 128},
      {"nothing fits: marked", 0x0110, 128, {{'a', 1000}, {'e', 1100}}, "ae", 1},
      {"no layout state: the ratio 11", 0x0004, 0, {{'c', 1000}, {'k', 1095}}, "kc", 0},
      {"no layout state, beyond 11", 0x0004, 0, {{'c', 1000}, {'k', 1150}}, "ck", 1},
  };
  for (const SCase& c : cases) {
    _BNODE n = LayoutNode(c.layout, c.state, c.candidates);
    ReSortByLayoutInfo_neu(&engine_, &n);
    EXPECT_EQ(LayoutOrder(n), c.order) << c.what;
    EXPECT_EQ(n.layoutLevel, c.stateAfter) << c.what;
  }
}

TEST_F(WesternLayout, AcGivesWayToTheCBehindItsGWithTheGsDistanceLessOne) {
  // The capital layout lets G pass c, but the C close behind the G takes the head instead, with
  // 1050 - 1 = 1049. The c stays second, although it came with the smaller distance 1000.
  _BNODE n = LayoutNode(0x0004, 128, {{'c', 1000}, {'G', 1050}, {'C', 1100}});
  ReSortByLayoutInfo_neu(&engine_, &n);
  EXPECT_EQ(LayoutOrder(n), "CcG");
  EXPECT_EQ(n.result.scores[0], 1049);
  // A C too far behind the G leaves the G at the head.
  _BNODE far = LayoutNode(0x0004, 128, {{'c', 1000}, {'G', 1050}, {'C', 1300}});
  ReSortByLayoutInfo_neu(&engine_, &far);
  EXPECT_EQ(LayoutOrder(far), "GcC");
}

// A 64 x 64 normalized image with ink in the given rows and columns.
std::vector<uint8_t> NormWith(int32_t rowFrom, int32_t rowTo, int32_t colFrom, int32_t colTo,
                              std::vector<uint8_t> norm = std::vector<uint8_t>(64 * 64, 0)) {
  // Both ends of each range are inked. The start image comes by value, so nested calls lay several
  // patches into one image.
  for (int32_t y = rowFrom; y <= rowTo; ++y) {
    for (int32_t x = colFrom; x <= colTo; ++x) norm[static_cast<size_t>(y * 64 + x)] = 1;
  }
  return norm;
}

_RECOGRESULT Candidates(const std::vector<std::pair<uint16_t, uint16_t>>& list) {
  _RECOGRESULT r{};
  r.count = static_cast<uint16_t>(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    r.classes[i] = W(list[i].first);
    r.distances[i] = list[i].second;
  }
  r.flag = 1;
  return r;
}

std::string RecogOrder(const _RECOGRESULT& r) {
  std::string s;
  for (int i = 0; i < r.count; ++i) s += static_cast<char>(kWesternIndex2Code[r.classes[i]]);
  return s;
}

// A character image (0 ink, 255 paper) from text rows, the first the top.
struct SCharImage {
  // Text rows run from the top but pixels are stored from the bottom, so of 6 rows the last fills
  // pixel row 0. The first row sets the width for all.
  explicit SCharImage(const std::vector<std::string>& rows) {
    const int32_t h = static_cast<int32_t>(rows.size()), w = static_cast<int32_t>(rows[0].size());
    pixels.assign(static_cast<size_t>(w * h), 255);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        if (rows[static_cast<size_t>(h - 1 - y)][static_cast<size_t>(x)] == '#') pixels[static_cast<size_t>(y * w + x)] = 0;
      }
    }
    // info points into pixels, so this object must outlive every use of its info, and the info of
    // a copy would still point at the first object's pixels.
    info = CharInfo{static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0, pixels.data()};
  }
  std::vector<uint8_t> pixels;
  CharInfo info{};
};

TEST(WesternLookAlikes, EachRuleMovesItsAlternativeOnlyWhenCloseAndTheShapeSaysSo) {
  ASSERT_EQ(InitCharAttr_grr(), 1);
  // Closed at top and bottom: it supplies the foot in the F case and the closed top in the H case,
  // where the normalized image is blank.
  const SCharImage box({"########", "#......#", "#......#", "#......#", "#......#", "########"});
  const std::vector<uint8_t> twoBars = NormWith(20, 22, 0, 63, NormWith(2, 4, 0, 63));
  struct SCase {
    const char* what;
    std::vector<std::pair<uint16_t, uint16_t>> candidates;
    std::vector<uint8_t> norm;
    const char* order;
  };
  const std::vector<uint8_t> blank(64 * 64, 0);
  // Upper right 32 x 4 = 128 pixels, lower right 32 x 4 + 20 = 148: 9 x 20 < 2 x 128.
  const std::vector<uint8_t> gShape = NormWith(40, 40, 32, 51, NormWith(36, 39, 32, 63, NormWith(10, 13, 32, 63)));
  // The limit for e is inclusive: 1300 against 1000 passes, 1310 does not. E has the distance 1030
  // in both F cases, so its place in the list decides, third or fourth. R is relatively nearer to
  // the well-read H, 2000 to 1800, than to the poor one, 2500 to 2000, yet stays behind it: the
  // H's own distance counts.
  const SCase cases[] = {
      {"one candidate is never changed", {{'c', 1000}}, twoBars, "c"},
      {"e at 1.31 times is not close", {{'c', 1000}, {'e', 1310}}, twoBars, "ce"},
      {"e at 1.3 times with two runs in every column", {{'c', 1000}, {'e', 1300}}, twoBars, "ec"},
      {"e at 1.3 times, one run a column", {{'c', 1000}, {'e', 1300}}, NormWith(2, 4, 0, 63), "ce"},
      {"G, c second, C fifth", {{'G', 1000}, {'c', 1100}, {'o', 1200}, {'O', 1250}, {'C', 1290}}, gShape, "CGcoO"},
      {"G with a far c", {{'G', 1000}, {'c', 1400}, {'C', 1410}}, gShape, "GcC"},
      {"F with E fourth", {{'F', 1000}, {'P', 1010}, {'T', 1020}, {'E', 1030}}, blank, "FPTE"},
      {"F with E third and a foot", {{'F', 1000}, {'P', 1010}, {'E', 1030}}, blank, "EFP"},
      {"H poorly read, closed top", {{'H', 2000}, {'R', 2500}}, blank, "RH"},
      {"H read well", {{'H', 1800}, {'R', 2000}}, blank, "HR"},
  };
  for (const SCase& c : cases) {
    _RECOGRESULT r = Candidates(c.candidates);
    SimilarCharDiscriminateWestern(c.norm.data(), &box.info, &r, false);
    EXPECT_EQ(RecogOrder(r), c.order) << c.what;
    if (std::string(c.what) == "G, c second, C fifth") {
      EXPECT_EQ(r.distances[0], 999) << c.what;  // the old first less one
    }
  }
  // An H open between its stems stays an H.
  const SCharImage h({"#......#", "#......#", "#......#", "#......#", "#......#", "#......#", "########", "#......#",
                      "#......#", "#......#", "#......#", "#......#"});
  _RECOGRESULT r = Candidates({{'H', 2000}, {'R', 2500}});
  SimilarCharDiscriminateWestern(blank.data(), &h.info, &r, false);
  EXPECT_EQ(RecogOrder(r), "HR");
}

TEST(WesternLookAlikes, GroupsGiveEveryMemberTheOthers) {
  ASSERT_EQ(InitCharAttr_grr(), 1);
  // Lists the look-alikes as codes in stored order. A character is not in its own list, so a group
  // of two gives one character and the group of i gives four.
  auto alikes = [](uint16_t code) {
    std::string s;
    const uint16_t c = W(code);
    for (int k = 0; k < SameShapeCharCount()[c]; ++k) s += static_cast<char>(kWesternIndex2Code[SameShapeChars()[c][k]]);
    return s;
  };
  EXPECT_EQ(alikes(0xFA), "\xF9");  // ú: ù only
  EXPECT_EQ(alikes(0xF9), "\xFA");
  EXPECT_EQ(alikes('i'), "\xCC\xCD\xEC\xED");
  EXPECT_EQ(alikes('B'), "\xDF");
  EXPECT_EQ(alikes('e'), "");
}

using alpharec_test::STestImage;

std::vector<std::string> Rows(const _BITMAPPTR& image) {
  int32_t w = 0, h = 0;
  EXPECT_TRUE(ImageSize(image, &w, &h));
  // Rows are padded to whole 4-byte units: 5 pixels give (5 + 31) / 32 x 4 = 4 bytes, 33 pixels
  // give 8.
  const size_t stride = (static_cast<size_t>(w) + 31) / 32 * 4;
  std::vector<std::string> rows;
  // The last stored row is the top of the picture, so it is read first. Within a byte the highest
  // bit is the leftmost pixel, and a clear bit is ink.
  for (int32_t y = h - 1; y >= 0; --y) {
    std::string row;
    for (int32_t x = 0; x < w; ++x) {
      row += (image.bits[static_cast<size_t>(y) * stride + static_cast<size_t>(x / 8)] & (0x80 >> (x % 8))) == 0 ? '#'
                                                                                                                 : '.';
    }
    rows.push_back(row);
  }
  return rows;
}

void* FailingAllocator(size_t /*size*/) { return nullptr; }

TEST(WesternRotation, CutOutsTurnAndTurnBack) {
  STestImage source({"#....", "##...", "#.#..", "....#"});
  // A 1 x 1 cut-out holds its pixel.
  for (const auto& [x, y, ink] : {std::tuple{0, 3, true}, std::tuple{1, 3, false}}) {
    _BITMAPPTR one{};
    // Both ends belong to the box, so equal ends give one pixel. Row 3 is the top row, where
    // column 0 is ink and column 1 is paper.
    ASSERT_EQ(RotateImage_neu(source.Record(), MYRECT{static_cast<int16_t>(x), static_cast<int16_t>(y),
                                                      static_cast<int16_t>(x), static_cast<int16_t>(y)},
                              0, one),
              1);
    EXPECT_EQ(Rows(one), std::vector<std::string>{ink ? "#" : "."});
    FreeImageBlock(one);
  }
  const std::vector<std::string> whole = {"#....", "##...", "#.#..", "....#"};
  _BITMAPPTR image{};
  ASSERT_EQ(RotateImage_neu(source.Record(), MYRECT{0, 3, 4, 0}, 0, image), 1);
  EXPECT_EQ(Rows(image), whole);
  ASSERT_EQ(Rotate_BinaryBitmap_neu(image, 90), 1);
  // (row y, column x) goes to (row 4 - x, column y).
  EXPECT_EQ(Rows(image), (std::vector<std::string>{".###", "..#.", ".#..", "....", "#..."}));
  ASSERT_EQ(Rotate_BinaryBitmap_neu(image, 270), 1);
  EXPECT_EQ(Rows(image), whole);
  ASSERT_EQ(Rotate_BinaryBitmap_neu(image, 180), 1);
  ASSERT_EQ(Rotate_BinaryBitmap_neu(image, 180), 1);
  EXPECT_EQ(Rows(image), whole);
  EXPECT_EQ(Rotate_BinaryBitmap_neu(image, 45), -1);
  EXPECT_EQ(Rows(image), whole);
  // Mode 5 swaps left and right, and mode 4 then turns that result upside down, so the last
  // picture equals a half turn of the whole image.
  ASSERT_NE(MirrorImage_neu(5, &image), nullptr);
  EXPECT_EQ(Rows(image), (std::vector<std::string>{"....#", "...##", "..#.#", "#...."}));
  ASSERT_NE(MirrorImage_neu(4, &image), nullptr);
  EXPECT_EQ(Rows(image), (std::vector<std::string>{"#....", "..#.#", "...##", "....#"}));
  EXPECT_EQ(MirrorImage_neu(3, &image), nullptr);
  FreeImageBlock(image);
}

TEST(WesternRotation, NoBlockMeansFailureAndNoImage) {
  STestImage source({"##", "#."});
  // The allocator set here outlasts the call, so null must bring the normal one back before a
  // block is needed again. The checks in between are EXPECTs, which carry on after a failure, so
  // the reset is still reached.
  SetImageBlockAllocator(FailingAllocator);
  _BITMAPPTR out{};
  EXPECT_EQ(RotateImage_neu(source.Record(), MYRECT{0, 1, 1, 0}, 1, out), 0);
  EXPECT_EQ(out.header, nullptr);
  EXPECT_EQ(out.bits, nullptr);
  SetImageBlockAllocator(nullptr);
  // A box outside the image is refused too.
  EXPECT_EQ(RotateImage_neu(source.Record(), MYRECT{0, 2, 1, 0}, 0, out), 0);
  EXPECT_EQ(out.header, nullptr);
  // The turn itself keeps its image when no block comes.
  ASSERT_EQ(RotateImage_neu(source.Record(), MYRECT{0, 1, 1, 0}, 0, out), 1);
  // The cut-out reports failure as 0 with no image, the turn as -1 with the old image kept, which
  // is read and freed below.
  SetImageBlockAllocator(FailingAllocator);
  EXPECT_EQ(Rotate_BinaryBitmap_neu(out, 90), -1);
  SetImageBlockAllocator(nullptr);
  EXPECT_EQ(Rows(out), (std::vector<std::string>{"##", "#."}));
  FreeImageBlock(out);
}

TEST(WesternRotation, BoxesMapBetweenTurnedAndUnturnedImages) {
  struct SCase {
    int16_t code;
    MYRECT expected;
  };
  // A box of a 10 x 6 image: columns 1-3, rows 2-4.
  const SCase cases[] = {
      {0, MYRECT{1, 4, 3, 2}}, {1, MYRECT{2, 8, 4, 6}}, {2, MYRECT{6, 3, 8, 1}},
      {3, MYRECT{1, 3, 3, 1}}, {5, MYRECT{1, 3, 3, 1}}, {9, MYRECT{1, 4, 3, 2}},
  };
  for (const SCase& c : cases) {
    MYRECT box{1, 4, 3, 2};
    // Code 1 takes row y, column x to row 9 - x, column y: columns 1 to 3 become rows 8 to 6. Code
    // 2 counts from the other end both ways: columns 9 - 3 = 6 to 9 - 1 = 8, rows 5 - 4 = 1 to 5 -
    // 2 = 3. Codes 0 and 9 leave the box as it is.
    deRotationRECT_neu(10, 6, box, c.code);
    EXPECT_EQ(box.left, c.expected.left) << c.code;
    EXPECT_EQ(box.top, c.expected.top) << c.code;
    EXPECT_EQ(box.right, c.expected.right) << c.code;
    EXPECT_EQ(box.bottom, c.expected.bottom) << c.code;
  }
}

}  // namespace
