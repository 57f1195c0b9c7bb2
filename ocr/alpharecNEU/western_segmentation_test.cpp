// The Western European segmentation steps on hand-made lines: spaces before
// the last character, the vertical cut of stacked parts and the wide-over-
// narrow test of the component merge. A test classifier reads the parts.
#include "ocr/alpharec/steps.h"
#include "ocr/alpharec/test_classifier.h"
#include "ocr/alpharec/test_image.h"
#include "ocr/alpharec/test_line.h"
#include "ocr/alpharecNEU/western_tables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using alpharec_test::SLine;

// Letters 10 x 20 at the given gaps (left edge minus the previous right edge).
void LettersWithGaps(SLine& l, const std::vector<int16_t>& gaps) {
  int16_t left = 0;
  l.Add('a', MYRECT{left, 20, static_cast<int16_t>(left + 9), 1});
  for (int16_t gap : gaps) {
    left = static_cast<int16_t>(left + 9 + gap);
    l.Add('a', MYRECT{left, 20, static_cast<int16_t>(left + 9), 1});
  }
}

TEST(WesternSpaces, TheLastCharacterTakesASpaceFromFourteenFifthsOfTheMeanGap) {
  struct SCase {
    const char* what;
    std::vector<int16_t> gaps;
    const char* text;
  };
  // Letter gaps of 3 and a last gap between the limits (11 and 20 with a
  // usual width of 40): 18 is 3 x the mean 6, 13 is 2.6 x the mean 5.
  const SCase cases[] = {
      {"3 x the mean", {3, 3, 3, 3, 18}, "aaaaa a"},
      {"2.6 x the mean", {3, 3, 3, 3, 13}, "aaaaaa"},
      {"a gap inside the line between the limits", {3, 3, 13, 3, 3}, "aaa aaa"},
      // A blank run of 300 columns counts 255 in the mean, not its low byte
      // 44: the limits stay above 30 (with 44 the gap of 30 took a space).
      {"a run wider than a byte", {3, 3, 30, 3, 300}, "aaaaa a"},
  };
  for (const SCase& c : cases) {
    SLine l;
    LettersWithGaps(l, c.gaps);
    ASSERT_EQ(Insert_Space(l.line, l.list, 40, false), 1);
    EXPECT_EQ(l.Text(), c.text) << c.what;
  }
}

// A one-column mark covers no column of its own, so the gap before a line's
// last such mark is no blank run: with no run the mean is 0 and both limits
// are a quarter of the usual width, and any wider gap takes a space.
TEST(WesternSpaces, WithoutABlankRunAGapPastAQuarterOfTheUsualWidthIsASpace) {
  for (const auto& [gap, text] : {std::pair<int16_t, const char*>{11, "a l"}, {10, "al"}}) {
    SLine l;
    l.Add('a', MYRECT{0, 20, 9, 1});
    const int16_t left = static_cast<int16_t>(9 + gap);
    l.Add('l', MYRECT{left, 20, left, 1});
    ASSERT_EQ(Insert_Space(l.line, l.list, 40, false), 1);
    EXPECT_EQ(l.Text(), text) << gap;
  }
}

// Takes every free node of the line's pool into a line of its own.
void ExhaustPool(SLine& l) {
  _BNODE* other = l.list.RequestLine(l.line->parent, l.line, nullptr, MYRECT{0, 0, 0, 0});
  ASSERT_NE(other, nullptr);
  _BNODE* last = nullptr;
  while (_BNODE* n = l.list.RequestCharacter(other, last, nullptr, MYRECT{0, 0, 0, 0})) last = n;
}

TEST(WesternSpaces, AFullPoolStopsTheInsertionWithTheLineWhole) {
  SLine l;
  LettersWithGaps(l, {3, 3, 30, 3, 30});
  ExhaustPool(l);
  EXPECT_EQ(Insert_Space(l.line, l.list, 40, false), 1);
  EXPECT_EQ(l.Text(), "aaaaaa");
  for (_BNODE* c = l.line->child; c != nullptr; c = c->next) {
    if (c->next != nullptr) {
      EXPECT_EQ(c->next->prev, c);
    }
  }
}

// The test classifier: the kept part of a cut reads as gKept at 1000.
uint16_t gKeptCode = 'o';
int32_t ReadKeptPart(const CharInfo* /*info*/, _RECOGRESULT* result) {
  result->count = 1;
  result->classes[0] = kWesternCode2Index[gKeptCode];
  result->distances[0] = 1000;
  result->flag = 1;
  return 1;
}

// A stacked node of width w: an ink part of `lower` rows, one blank row,
// then `upper` rows of which the top `upperInk` hold ink; the part of fewer
// rows holds ink in its first column only, so that the other keeps most of
// the ink.
_BNODE* StackedNode(SLine& l, uint16_t code, int16_t left, int16_t w, int32_t lower, int32_t upper, int32_t upperInk) {
  const int32_t h = lower + 1 + upper;
  _BNODE* n = l.Add(code, MYRECT{left, static_cast<int16_t>(h), static_cast<int16_t>(left + w - 1), 1}, 2500);
  std::memset(n->image, 255, static_cast<size_t>(w * h));
  const bool thinUpper = lower - 1 > upper;
  const int32_t lowerWidth = thinUpper ? w : 1, upperWidth = thinUpper ? 1 : w;
  for (int32_t y = 0; y < lower; ++y) std::memset(n->image + y * w, 0, static_cast<size_t>(lowerWidth));
  for (int32_t y = h - upperInk; y < h; ++y) std::memset(n->image + y * w, 0, static_cast<size_t>(upperWidth));
  n->pixelCount = static_cast<uint32_t>(lowerWidth * lower + upperWidth * upperInk);
  n->mergedInside = 1;
  return n;
}

// The vertical cut's engine record, valid classes and classifier.
class WesternVerticalCut : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitCharAttr_grr(), 1);
    alpharec_test::PrepareTestEngine(engine_);
    DecideCharSet(valid_, 2);
    SetTestClassifier(ReadKeptPart);
  }
  void TearDown() override { SetTestClassifier(nullptr); }
  void Cut(SLine& l) { VerticalCut_grr(&engine_, l.line, 10, 20, valid_, ExpandFlags(7, 2)); }
  _OCRENGINE engine_{};
  uint16_t valid_[kMaxClasses] = {};
};

TEST_F(WesternVerticalCut, StackedPartsAreCutUnlessNarrowMarksOrAccentedLetters) {
  struct SCase {
    const char* what;
    uint16_t code;
    int16_t width;
    int32_t lower, upper, upperInk;
    int32_t keptHeight;  // 0: left whole
    bool lowerKept;
  };
  const SCase cases[] = {
      {"parts of 5 and 6 rows keep the upper", 'B', 10, 5, 6, 6, 6, false},
      {"parts of 8 and 6 rows keep the lower", 'B', 10, 8, 6, 6, 8, true},
      {"a narrow i is left whole", 'i', 4, 8, 6, 6, 0, false},
      {"a narrow ; is left whole", ';', 4, 8, 6, 6, 0, false},
      {"a wide i is cut", 'i', 10, 8, 6, 6, 8, true},
      {"an accented capital is never cut", 0xC9, 10, 8, 6, 6, 0, false},
  };
  for (const SCase& c : cases) {
    SLine l;
    _BNODE* n = StackedNode(l, c.code, 0, c.width, c.lower, c.upper, c.upperInk);
    const MYRECT before = n->box;
    Cut(l);
    if (c.keptHeight == 0) {
      EXPECT_EQ(n->box.top, before.top) << c.what;
      EXPECT_EQ(n->result.codes[0], kWesternCode2Index[c.code]) << c.what;
      continue;
    }
    EXPECT_EQ(BoxHeight(n->box), c.keptHeight) << c.what;
    EXPECT_EQ(n->box.bottom == before.bottom, c.lowerKept) << c.what;
    EXPECT_EQ(n->box.left, before.left) << c.what;  // the columns stay
    EXPECT_EQ(n->box.right, before.right) << c.what;
    EXPECT_EQ(TopScore(n), 1000) << c.what;
  }
}

TEST_F(WesternVerticalCut, AKeptPartWithLessThanFourFifthsOfTheInkEndsThePass) {
  for (const auto& [lowerRows, cut] : {std::pair{79, false}, std::pair{80, true}}) {
    // A node one column wide whose kept lower part holds lowerRows of the 100 ink pixels.
    SLine l;
    _BNODE* first = StackedNode(l, 'B', 0, 1, lowerRows, 100 - lowerRows + 1, 100 - lowerRows);
    const int32_t height = BoxHeight(first->box);
    _BNODE* second = StackedNode(l, 'B', 20, 10, 8, 6, 6);
    Cut(l);
    EXPECT_EQ(BoxHeight(first->box) != height, cut) << lowerRows;
    EXPECT_EQ(BoxHeight(second->box), cut ? 8 : 15) << lowerRows;  // the pass went on, or ended
  }
}

// The components of a line image (text rows, the first the top) after the
// merge inside blocks with the given usual size.
int32_t ComponentsAfterMerge(const std::vector<std::string>& rows, int32_t majorWidth, int32_t majorHeight,
                             int32_t expectedBefore) {
  alpharec_test::STestImage image(rows);
  _BLIST_GRR list;
  std::memset(static_cast<void*>(&list), 0, sizeof(list));
  EXPECT_EQ(list.Constructor(100, 50), 1);
  std::vector<uint32_t> labels(static_cast<size_t>(image.width * image.height), 0);
  CC_Label label{labels.data(), 0};
  _BITMAPPTR record = image.Record();
  EXPECT_EQ(Extract_Eight_Connected_Components_grr(record, list, label), 1);
  _BNODE* line = list.head->child;
  list.SortCharacter(line, true);
  int32_t before = 0;
  for (_BNODE* c = line->child; c != nullptr; c = c->next) ++before;
  EXPECT_EQ(before, expectedBefore);
  Merge_Inside_Block2(line, list, false, label, image.width, static_cast<uint16_t>(majorWidth),
                      static_cast<uint16_t>(majorHeight), before);
  int32_t after = 0;
  for (_BNODE* c = line->child; c != nullptr; c = c->next) ++after;
  EngineFreeBlist(&list);
  return after;
}

// A wide component and a low narrow one inside its columns, on its foot and
// far from its ink.
TEST(WesternComponentMerge, AWideAndANarrowComponentAtTwoPointNineToOneStayApart) {
  ASSERT_EQ(InitCharAttr_grr(), 1);
  std::vector<std::string> rows(20, std::string(29, '.'));
  for (int32_t y = 0; y < 3; ++y) rows[static_cast<size_t>(y)] = std::string(29, '#');  // a roof over 29 columns
  for (auto& row : rows) row.replace(0, 3, "###");                                      // and a post
  for (int32_t y = 15; y < 20; ++y) rows[static_cast<size_t>(y)].replace(19, 10, "##########");
  // 10 x 29 > 28 x 10 (the Russian 30 would join them)
  EXPECT_EQ(ComponentsAfterMerge(rows, 10, 20, 2), 2);
}

// The two dots of a bold umlaut two rows over its body, on a line of
// x-height letters whose usual height is the body's: a quarter of it is less
// than the gap, a third is not.
TEST(WesternComponentMerge, TheDotsOfABoldUmlautJoinTheirBody) {
  ASSERT_EQ(InitCharAttr_grr(), 1);
  std::vector<std::string> rows = {
      "...####..####...", "...####..####...", "...####..####...", "...####..####...", "................",
      "................",
  };
  for (int32_t y = 0; y < 14; ++y) rows.push_back(y < 3 || y > 10 ? "################" : "####........####");
  EXPECT_EQ(ComponentsAfterMerge(rows, 16, 14, 3), 1);
}

}  // namespace
