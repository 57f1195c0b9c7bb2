// The Western European cut of touching characters: which nodes the first
// pass tries, and the one-column cut's digit context and refusals, with a
// test classifier that reads each piece by its width.
#include "ocr/alpharec/cutting.h"
#include "ocr/alpharec/steps.h"
#include "ocr/alpharec/test_classifier.h"
#include "ocr/alpharec/test_line.h"
#include "ocr/alpharecNEU/western_tables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using alpharec_test::SLine;

// Pieces at most gNarrowWidth wide read gNarrow, wider ones gWide.
int32_t gPieces = 0;
int32_t gNarrowWidth = 8;
// A lower score is a better reading. These globals keep their values from one test to the next, so
// each test sets both codes and both scores before it cuts anything.
uint16_t gNarrow = '1', gWide = 'n', gNarrowScore = 2600, gWideScore = 2400;
// Gives one candidate and counts the call. Of the pieces drawn by Between, the stroke is 5 columns
// wide and reads gNarrow, while the body is 12 wide and reads gWide.
int32_t ReadPieceByWidth(const CharInfo* info, _RECOGRESULT* result) {
  ++gPieces;
  const bool narrow = info->width <= gNarrowWidth;
  result->count = 1;
  result->classes[0] = kWesternCode2Index[narrow ? gNarrow : gWide];
  result->distances[0] = narrow ? gNarrowScore : gWideScore;
  result->flag = 1;
  return 1;
}

// The country is 2 in three places that must agree: the engine record, the valid_ table and the
// ExpandFlags calls. A class is offered only where its valid_ bits meet the expanded flags.
class WesternCuts : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitCharAttr_grr(), 1);
    alpharec_test::PrepareTestEngine(engine_);
    engine_.country = 2;
    DecideCharSet(valid_, 2);
    SetTestClassifier(ReadPieceByWidth);
  }
  void TearDown() override { SetTestClassifier(nullptr); }
  // A node of width 20 between two neighbours: a stroke (columns 0-4), paper
  // (5-7) and a body (8-19), each as tall as the line's capitals or as its
  // small letters (13 rows), so that the pieces' readings fit their layout.
  _BNODE* Between(SLine& l, char before, uint16_t code, char after, uint16_t score, bool leftTall, bool rightTall) {
    l.AddText(std::string(1, before));
    _BNODE* n = l.Add(code, MYRECT{12, 20, 31, 1}, score);
    // The count is rebuilt together with the image so that the two agree.
    n->pixelCount = 0;
    for (int32_t r = 0; r < 20; ++r) {
      for (int32_t x = 0; x < 20; ++x) {
        // Columns 5 to 7 fail both branches and stay paper. With leftTall alone the ink is 5 x 20
        // + 12 x 13 = 256 pixels.
        const bool ink = x < 5 ? leftTall || r < 13 : x > 7 && (rightTall || r < 13);
        n->image[r * 20 + x] = ink ? 0 : 255;
        n->pixelCount += ink ? 1 : 0;
      }
    }
    l.Add(static_cast<uint8_t>(after), MYRECT{34, 20, 43, 1});
    return n;
  }
  // Measures the node's image afresh on each call, then tries the cut. The two column arrays hold
  // 64 entries, so the node must not be wider than that; Between makes it 20.
  int32_t CutAtOneColumn(SLine& l, _BNODE* n, uint16_t toBeat, uint8_t mode) {
    uint16_t* contour = nullptr;
    const int32_t w = BoxWidth(n->box), h = BoxHeight(n->box);
    uint16_t projection[64] = {};
    uint16_t profile[64] = {};
    VProjection_grr(n->image, static_cast<int16_t>(w), static_cast<int16_t>(h), projection);
    VContourProfile_grr(n->image, static_cast<int16_t>(w), static_cast<int16_t>(h), profile);
    contour = profile;
    return OcrFindOneCutPoint1(&engine_, l.list, n, tagSIZE{10, 20}, projection, contour, toBeat, mode, valid_,
                               ExpandFlags(7, 2));
  }
  _OCRENGINE engine_{};
  uint16_t valid_[kMaxClasses] = {};
};

// Both rows use the same image, score and piece readings. Only the neighbours differ, so they
// alone decide between 1 and 0.
TEST_F(WesternCuts, AnMBetweenDigitsIsCutIntoOneAndNWhereBetweenLettersItStaysWhole) {
  gNarrow = '1';
  gWide = 'n';
  gNarrowScore = 2600;
  gWideScore = 2400;
  for (const auto& [before, after, cut] : {std::tuple{'3', '4', 1}, std::tuple{'a', 'e', 0}}) {
    SLine l;
    _BNODE* m = Between(l, before, 'm', after, 3000, true, false);
    EXPECT_EQ(CutAtOneColumn(l, m, 3000, 4), cut) << before << after;
    const std::string expected = cut != 0 ? std::string{before, '1', 'n', after} : std::string{before, 'm', after};
    EXPECT_EQ(l.Text(), expected);
  }
}

// The node, neighbours and scores are those of the digit row above, which is cut there. The
// used-up pool is the only difference.
TEST_F(WesternCuts, AFullPoolLeavesTheNodeWhole) {
  gNarrow = '1';
  gWide = 'n';
  gNarrowScore = 2600;
  gWideScore = 2400;
  SLine l;
  _BNODE* m = Between(l, '3', 'm', '4', 3000, true, false);
  _BNODE* other = l.list.RequestLine(l.line->parent, l.line, nullptr, MYRECT{0, 0, 0, 0});
  ASSERT_NE(other, nullptr);
  // Takes characters until the pool returns null, chaining each after the last. They go to a
  // second line, so the text of the tested line is not disturbed.
  for (_BNODE* last = nullptr; _BNODE* n = l.list.RequestCharacter(other, last, nullptr, MYRECT{0, 0, 0, 0});) last = n;
  EXPECT_EQ(CutAtOneColumn(l, m, 3000, 4), 0);
  EXPECT_EQ(l.Text(), "3m4");
  EXPECT_EQ(BoxWidth(m->box), 20);
  EXPECT_NE(m->image, nullptr);
}

// The pieces read at 1500, half the node's own 3000, so poor piece scores do not explain the
// refusals.
TEST_F(WesternCuts, RefusedSplits) {
  struct SCase {
    const char* what;
    uint16_t code, narrow, wide;
    bool leftTall, rightTall;
    uint16_t toBeat;
    uint8_t mode;
    int32_t cut;
  };
  // The rows for F and d differ from each other in one value at a time. F at 2400 is refused in
  // mode 3 but cut in mode 4, and raising the score to beat to 2500 also lets mode 3 cut it.
  const SCase cases[] = {
      {"w never becomes v v", 'w', 'v', 'v', false, false, 3000, 4, 0},
      {"m never becomes r n", 'm', 'r', 'n', false, false, 3000, 4, 0},
      {"m into o and n is no refusal", 'm', 'o', 'n', false, false, 3000, 4, 1},
      {"F into l and a colon in a dictionary word (mode 3)", 'F', 'l', ':', true, false, 2400, 3, 0},
      {"F into l and a colon elsewhere (mode 4)", 'F', 'l', ':', true, false, 2400, 4, 1},
      {"F into l and a colon against 2500, mode 3", 'F', 'l', ':', true, false, 2500, 3, 1},
      {"d into c and a stroke against 2400", 'd', 'c', 'l', false, true, 2400, 4, 0},
      {"d into c and a stroke against 2500", 'd', 'c', 'l', false, true, 2500, 4, 1},
  };
  for (const SCase& c : cases) {
    gNarrow = c.narrow;
    gWide = c.wide;
    gNarrowScore = 1500;
    gWideScore = 1500;
    SLine l;
    _BNODE* n = Between(l, 'a', c.code, 'e', 3000, c.leftTall, c.rightTall);
    EXPECT_EQ(CutAtOneColumn(l, n, c.toBeat, c.mode), c.cut) << c.what;
  }
}

TEST_F(WesternCuts, ANarrowPoorlyReadNIsTriedByTheFirstPassAndAnMAtTheSameScoreIsNot) {
  // A poor x for every piece: nothing is cut, only asked.
  gNarrow = 'x';
  gWide = 'x';
  gNarrowScore = gWideScore = 3900;
  for (const auto& [code, tried] : {std::pair<uint16_t, bool>{'n', true}, {'m', false}, {'w', false}}) {
    SLine l;
    l.AddText("aaaa");
    // 15 x 20: narrower than 9/10 of the usual height, 9 x 15 >= 5 x 20.
    _BNODE* n = l.Add(code, MYRECT{60, 20, 74, 1}, 3200);
    // Two full-height strokes, columns 0 to 5 and 9 to 14, with three columns of paper between
    // them.
    for (int32_t i = 0; i < 15 * 20; ++i) n->image[i] = i % 15 >= 6 && i % 15 <= 8 ? 255 : 0;
    l.AddText("aaaa");
    // Reset just before the pass, so a count above zero means that this pass asked for a reading.
    // The rows for m and w expect none, which shows that the surrounding letters cause no calls
    // either.
    gPieces = 0;
    Cut_Connect_Char3(&engine_, nullptr, l.list, 0, false, 10, valid_, ExpandFlags(7, 2));
    EXPECT_EQ(gPieces > 0, tried) << static_cast<char>(code);
  }
}

}  // namespace
