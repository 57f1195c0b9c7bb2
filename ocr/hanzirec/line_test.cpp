// The Chinese line reader over scripted readings: the driver, block
// recognition, the box mapping and the rules of the final check.

#include "ocr/hanzirec/line.h"
#include "ocr/hanzirec/line_fixture.h"
#include "ocr/hanzirec/projection.h"

#include "ocr/libfolder/lib_folder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using hanzirec::B;
using hanzirec::CHanziLine;
using hanzirec::HBox;
using hanzirec::HRow;
using pixeltools::_MYRECT;

// Leaves out wRectExtra, so a test that cares about that field has to compare it separately.
bool SameBox(const _MYRECT& a, const _MYRECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Code 3 takes the old rows to columns counted back from the height and the old columns to rows:
// with height 50, rows 30 to 40 become columns 49 - 40 = 9 to 49 - 30 = 19, and columns 10 to 20
// become rows 10 to 20.
TEST(HanzirecRotationTest, BoxMappingBothWays) {
  _MYRECT box{10, 40, 20, 30, 0};
  hanzirec::deRotationRECT(100, 50, box, 3);
  EXPECT_TRUE(SameBox(box, _MYRECT{9, 20, 19, 10, 0}));  // (19, 20, 9, 10) before ordering
  // The way back is given the sizes of the turned frame, so 100 and 50 trade places, as they do
  // when the driver writes its characters back. Rows then come from 49 - 9 = 40 and 49 - 19 = 30.
  hanzirec::deRotationRECT(50, 100, box, 1);
  EXPECT_TRUE(SameBox(box, _MYRECT{10, 40, 20, 30, 0}));
  for (const int16_t o : {4, 5}) {
    _MYRECT other{10, 40, 20, 30, 0};
    hanzirec::deRotationRECT(100, 50, other, o);
    EXPECT_TRUE(SameBox(other, _MYRECT{9, 20, 19, 10, 0})) << o;
  }
  // A half turn mirrors both axes within 100 x 50: columns 10 to 20 become 79 to 89, and rows 30
  // to 40 become 9 to 19.
  _MYRECT half{10, 40, 20, 30, 0};
  hanzirec::deRotationRECT(100, 50, half, 2);
  EXPECT_TRUE(SameBox(half, _MYRECT{79, 19, 89, 9, 0}));
  pixeltools::_BNODE node{};
  // The extra field is set to a value of its own to show that mapping a node touches only the four
  // sides.
  node.rect = _MYRECT{10, 40, 20, 30, 7};
  hanzirec::deRotationNODE(100, 50, &node, 3);
  EXPECT_TRUE(SameBox(node.rect, _MYRECT{9, 20, 19, 10, 0}));
  EXPECT_EQ(node.rect.wRectExtra, 7);
  _MYRECT left{20, 30, 10, 40, 0};  // another code only orders the sides
  hanzirec::deRotationRECT(100, 50, left, 7);
  EXPECT_TRUE(SameBox(left, _MYRECT{10, 40, 20, 30, 0}));
}

TEST(HanzirecRotationTest, BitmapsTurnByQuarterTurnsOnly) {
  CHanziLine line({HBox(4, 5, 20, 10)}, 0, true);
  _BITMAPPTR made{};
  // Rotation works on a bitmap this call allocates, not on the fixture's page, whose buffers
  // belong to the line object; the test releases it at the end.
  ASSERT_EQ(cjkcore::RotateImage_OCRJP(line.Image(), HBox(4, 5, 20, 10), 0, made), 1);
  // Keeping the pointer shows that a refused angle leaves the bitmap in place and does not swap in
  // a new one. The quarter turn after it trades the 20 x 10 sides.
  const uint8_t* before = made.header;
  EXPECT_EQ(hanzirec::Rotate_BinaryBitmap(made, 45), -1);
  EXPECT_EQ(made.header, before);
  EXPECT_EQ(hanzirec::Rotate_BinaryBitmap(made, 90), 1);
  EXPECT_EQ(cjkcore::BitmapWidth(made.header), 10);
  EXPECT_EQ(cjkcore::BitmapHeight(made.header), 20);
  cjkcore::FreeBitmap(made);
}

// The single box ends at column 11 and row 14, so the page is 15 x 18. The three cut-outs are one
// inside the page, one past it on three sides and one wholly outside.
TEST(HanzirecRotationTest, CutOutsAreClippedAndOneRowHigh) {
  CHanziLine line({HBox(2, 5, 10, 10)}, 0, true);
  hanzirec::SCrop crop;
  // Top and bottom are the same row, which still counts as one row because the sides are
  // inclusive; columns 3 to 9 make 7.
  EXPECT_EQ(hanzirec::RotateImage(line.Image(), _MYRECT{3, 7, 9, 7, 0}, 0, &crop), 1);
  EXPECT_EQ(crop.height, 1);
  EXPECT_EQ(crop.width, 7);
  // Columns -5 to 5 are clipped to 0 to 5, six of them, and the quarter turn makes that the height
  // of the cut-out.
  EXPECT_EQ(hanzirec::RotateImage(line.Image(), _MYRECT{-5, 300, 5, 0, 0}, 1, &crop), 1);
  EXPECT_EQ(crop.width, 18);  // rows 0 to 17 of the 18-row image, turned
  EXPECT_EQ(crop.height, 6);
  // The same crop still holds the pixels of the call before, so the empty check also shows that a
  // failed cut-out leaves no stale pixels behind.
  EXPECT_EQ(hanzirec::RotateImage(line.Image(), _MYRECT{200, 7, 300, 3, 0}, 0, &crop), -1);
  EXPECT_TRUE(crop.pixels.empty());
}

// A code's type depends on the character set: 0xC5BA is 257 in GB but 256 in Big5. Within a class
// the stroke-like characters are one higher than the plain ones, '1' at 1025 against '7' at 1024
// and 'l' at 513 against 'a' at 512.
TEST(HanzirecCodeTestsTest, TypesSplitCodesAndNumerals) {
  struct SCase {
    uint16_t code;
    bool gb;
    int32_t type;
  } types[] = {{0xC5BA, true, 257}, {0xC5BA, false, 256}, {0xB9B8, false, 257}, {0xAAD7, true, 258},
               {0xE0C2, false, 258}, {'7', true, 1024},  {'1', false, 1025},   {'l', true, 513},
               {'a', true, 512},     {0, true, 0}};
  for (const SCase& c : types) EXPECT_EQ(hanzirec::GetType(c.code, c.gb), c.type) << std::hex << c.code;
  // Seven probes from the middle never reach index 0: the first GB entry
  // answers 0; the entries probed first answer 1.
  EXPECT_EQ(hanzirec::IsSplitChar(0xA1AD, true), 0);
  EXPECT_EQ(hanzirec::IsSplitChar(0xBCB4, true), 1);
  EXPECT_EQ(hanzirec::IsSplitChar(0xAB44, false), 1);
  EXPECT_EQ(hanzirec::IsSplitChar(0x1234, false), 0);
  // The numeral 一 counts only in the set it is encoded for; the same two bytes taken as Big5 are
  // no numeral.
  EXPECT_EQ(hanzirec::ChiNum(0xBBD2, true), 1);
  EXPECT_EQ(hanzirec::ChiNum(0xBBD2, false), 0);
  // The distance limit is inclusive: 2000 passes and 2001 does not.
  EXPECT_EQ(hanzirec::IsLegalChar('x', 2000, 0, 0, 0), 1);
  EXPECT_EQ(hanzirec::IsLegalChar('x', 2001, 0, 0, 0), 0);
}

// Narrow and wide blocks, small and large gaps: the line gets two
// estimates of each, and MergeLineBlock needs its scratch.
std::vector<_MYRECT> TwoEstimateLine() {
  // Widths of 14 and 30 with gaps of 2 and 12 put the left sides at 4, 20, 46, 78, 94, 120, 152,
  // 168 and 194. Evening out either list could remove the second estimate that the merge test
  // depends on.
  const int16_t widths[] = {14, 14, 30, 14, 14, 30, 14, 14, 30};
  const int16_t gaps[] = {2, 12, 2, 2, 12, 2, 2, 12};
  std::vector<_MYRECT> boxes;
  int16_t x = 4;
  for (int i = 0; i < 9; ++i) {
    boxes.push_back(HBox(x, 5, widths[i], 30));
    // Nine blocks have eight gaps, so the last block must not look one up.
    if (i < 8) x = static_cast<int16_t>(x + widths[i] + gaps[i]);
  }
  return boxes;
}

// The simulated failure sits after the point where MergeLineBlock returns early for a line with
// one estimate. A line without two estimates of both width and gap would be read normally and show
// nothing about the failure.
TEST(HanzirecDriverTest, AFailedMergeStopsTheLineAndLeavesTheTree) {
  const std::vector<_MYRECT> boxes = TwoEstimateLine();
  {
    // A separate object measures the line, because Path also recognizes the blocks and would raise
    // the read count that has to stay 0 on the line under test.
    CHanziLine probe(boxes, 0, true);
    ASSERT_TRUE(probe.Path({1, 1, 1, 1, 1, 1, 1, 1, 1}));
    ASSERT_NE(probe->sfGap.cy, 0);  // the scratch path is taken
    ASSERT_NE(probe->sfWidth.cy, 0);
  }
  CHanziLine line(boxes, 0, true);
  line.ReadAll(true);
  // Candidate paths are weighed by recognizing records on demand, but only after the scratch has
  // been allocated, so a failed allocation means no classifier call at all.
  EXPECT_EQ(line.reads, 0);
  const std::vector<_MYRECT> after = line.Boxes();
  ASSERT_EQ(after.size(), boxes.size());
  for (size_t i = 0; i < boxes.size(); ++i) EXPECT_TRUE(SameBox(after[i], boxes[i])) << i;
  // A node without candidates reports 0, so this shows that the driver wrote no result, not even a
  // rejected one.
  for (const uint16_t c : line.Codes()) EXPECT_EQ(c, 0);
  // Without the failure the same line is read.
  CHanziLine read(boxes, 0, true);
  read.ReadAll();
  EXPECT_GT(read.reads, 0);
  EXPECT_EQ(read.Codes().front(), 0xD0D6);
}

// Expected runs follow from the gaps. The two halves cover columns 42 to 55 and 57 to 70, one
// blank column apart while their neighbours are 8 and 9 away, so they join. The high dot has 12
// blank columns before it and stays alone, while the high piece has one and joins.
TEST(HanzirecDriverTest, FirstGrouping) {
  struct SCase {
    const char* what;
    std::vector<_MYRECT> boxes;
    std::vector<int32_t> runs;
  } cases[] = {
      {"square characters apart", HRow(4, 4, 30, 30, 8), {1, 1, 1, 1}},
      {"two halves close together", {HBox(4, 5, 30, 30), HBox(42, 5, 14, 30), HBox(57, 5, 14, 30), HBox(80, 5, 30, 30),
                                     HBox(118, 5, 30, 30)},
       {1, 2, 1, 1}},
      // A small high mark after a wide gap opens its own run: there is no
      // rule that joins tiny blocks.
      {"a high dot apart", {HBox(4, 5, 30, 30), HBox(42, 5, 30, 30), HBox(84, 28, 4, 4), HBox(100, 5, 30, 30),
                            HBox(138, 5, 30, 30)},
       {1, 1, 1, 1, 1}},
      // A block high against its predecessor and almost touching it joins.
      {"a high piece touching", {HBox(4, 5, 30, 30), HBox(42, 5, 20, 30), HBox(63, 28, 8, 6), HBox(80, 5, 30, 30),
                                 HBox(118, 5, 30, 30)},
       {1, 2, 1, 1}},
  };
  for (const SCase& c : cases) {
    CHanziLine line(c.boxes, 0, true);
    // Path is needed here only for what it measures, the gaps and shapes; the single-block
    // segmentation it takes plays no part in the grouping.
    ASSERT_TRUE(line.Path(std::vector<int32_t>(c.boxes.size(), 1)));
    hanzirec::ParamStruct* p = line.get();
    // The grouping gets arrays of its own, since the line's states are already marked as taken by
    // Path.
    std::vector<uint16_t> states(static_cast<size_t>(6) * p->nBlock, 0);
    std::vector<int16_t> path(p->nBlock, 0);
    const int16_t count =
        hanzirec::SimpleMerge(p->PathLine(), 30, 30, p->sfGap.cx, states.data(), path.data());
    std::vector<int32_t> runs;
    for (int16_t i = 0; i < count; ++i) runs.push_back(path[i] / p->nBlock + 1);
    EXPECT_EQ(runs, c.runs) << c.what;
  }
}

// The driver turns the boxes, restores the tree and then maps each record's box back, and the two
// turns must cancel. On this 189 x 38 page the first box, columns 4 to 33 and rows 5 to 34,
// becomes columns 3 to 32 and rows 4 to 33, and returns. Equal counts also show that no blocks
// were merged, since spare nodes are given back to the list.
TEST(HanzirecDriverTest, ARotatedLineGetsItsBoxesBack) {
  const std::vector<_MYRECT> boxes = HRow(5, 4, 30, 30, 8);
  CHanziLine line(boxes, 0, true, 1);
  line.ReadAll();
  const std::vector<_MYRECT> after = line.Boxes();
  ASSERT_EQ(after.size(), boxes.size());
  for (size_t i = 0; i < boxes.size(); ++i) EXPECT_TRUE(SameBox(after[i], boxes[i])) << i;
}

// Smallness depends on the character size as well as the box: 10 x 9 is not small at size 12 but
// is at 40, while 9 x 9 is small at both 12 and 60. At 60 a box of 25 x 25 is not.
TEST(HanzirecDriverTest, SmallBoxes) {
  struct SCase {
    int16_t w, h;
    int32_t size;
    bool small;
  } cases[] = {{9, 9, 12, true}, {9, 9, 60, true}, {10, 9, 12, false}, {10, 9, 40, true}, {25, 25, 60, false}};
  for (const SCase& c : cases) {
    CHanziLine line({HBox(4, 5, c.w, c.h)}, 0, true);
    ASSERT_TRUE(line.Path({1}));
    // A copy of the record is recognized again at the size of the case, because Path recognizes at
    // a fixed 30. The path's own record stays as it was.
    RECT_RECOG_RESULT record = line.At(0);
    hanzirec::RecogBlock(line.get(), &record, c.size, 0, 1);
    // The call just made has replaced the classifier input that Path left in lastInfo, so this
    // looks at the size of the case and not at 30.
    EXPECT_EQ((line.lastInfo.wCharType & 0x400) != 0, c.small) << c.w << "x" << c.h << " at " << c.size;
    EXPECT_EQ(line.lastInfo.wSubset, 32);
  }
}

// The cost of a record is its distance plus a penalty for a shape or place that does not suit the
// code, and it can fall below the distance. At distance 900 a dash in its place costs 900 - 700 =
// 200, and the same dash level with the top of its neighbour costs 900 + 5000 = 5900.
TEST(HanzirecDriverTest, ShapePenalties) {
  struct SCase {
    const char* what;
    bool gb;
    uint16_t code;
    int16_t bottom, w, h;
    int32_t penalty;
  } cases[] = {
      {"a dash high against a full neighbour", true, '-', 30, 10, 3, 5000},
      {"a dash in its place", true, '-', 18, 10, 3, -700},
      {"a full stop high", true, '.', 30, 4, 4, 5000},
      {"Big5 《 pays for its narrowness", false, B(0xA16D), 5, 10, 30, 450},
      {"GB 《 does not", true, B(0xA1B6), 5, 10, 30, 0},
      {"a square digit", true, '8', 5, 20, 30, 0},
      {"a thin digit", true, '8', 5, 6, 30, 5000},
      {"a trusted address word", true, 0xB7C2, 5, 30, 30, -700},
  };
  for (const SCase& c : cases) {
    // The first box is a full character over rows 5 to 34, the neighbour the second is placed
    // against. A bottom of 30 puts a small mark near its top, and 18 puts a dash at mid height.
    CHanziLine line({HBox(4, 5, 30, 30), HBox(40, c.bottom, c.w, c.h)}, 0, c.gb);
    line.Read(40, static_cast<int16_t>(40 + c.w - 1), c.code, 900);
    ASSERT_TRUE(line.Path({1, 1}));
    EXPECT_EQ(line.At(1).lCost, 900 + c.penalty) << c.what;
  }
}

// Forcing a code fills a record without asking the classifier, with distance and cost both at
// 1500.
TEST(HanzirecRulesTest, AForcedCodeOnAnUnreadRecordIsItsOneCandidate) {
  CHanziLine line(HRow(3, 4, 14, 30, 2), 0, true);
  ASSERT_TRUE(line.Path({1, 1, 1}));
  // Taken after Path, which has already read the three single blocks.
  const int32_t reads = line.reads;
  const int32_t record = hanzirec::RecogMergeBlock(line.get(), 0, 1, 0xD0D6);
  ASSERT_GE(record, 0);
  const RECT_RECOG_RESULT& r = line->pRecog[record];
  EXPECT_EQ(r.result.wCount, 1);
  EXPECT_EQ(r.result.wCodes[0], 0xD0D6);
  EXPECT_EQ(r.result.wDistances[0], 1500);
  EXPECT_EQ(r.lCost, 1500);
  // State 2 stands for a recognized record. Staying below it keeps a forced code from passing for
  // a real reading.
  EXPECT_LT(line->pState[record], 2);
  EXPECT_EQ(line.reads, reads);
  // Three blocks past six are refused.
  EXPECT_EQ(hanzirec::SplitBlockTest(line.get(), 0, '-', 0), 0);
}

// The two halves span columns 4 to 33, exactly a character's width, so width alone would favour
// joining them. A character size of 30 x 40 is what holds the rule back.
TEST(HanzirecRulesTest, MergeByRatioWantsNearlySquareCharacters) {
  CHanziLine line({HBox(4, 5, 14, 30), HBox(20, 5, 14, 30), HBox(40, 5, 30, 30)}, 0, true);
  ASSERT_TRUE(line.Path({1, 1, 1}));
  line->nKanjiWidth = 30;
  line->nKanjiHeight = 40;
  const int32_t reads = line.reads;
  EXPECT_EQ(line.Run(hanzirec::MergeByRatio), "");
  EXPECT_EQ(line.Lengths(), (std::vector<int32_t>{1, 1, 1}));
  // An unchanged count shows that the rule stops before it tries any union, and does not merely
  // reject one after reading it.
  EXPECT_EQ(line.reads, reads);
}

TEST(HanzirecRulesTest, MergeByRatioJoinsTallHalvesThatReadBetterTogether) {
  // The two values lie on either side of the limit: twice 800 is 1600, well under the 5076 of the
  // halves, while twice 2600 is 5200 and just over it.
  for (const uint16_t together : {uint16_t{800}, uint16_t{2600}}) {
    CHanziLine line({HBox(4, 5, 30, 30), HBox(40, 5, 13, 30), HBox(55, 5, 13, 30), HBox(80, 5, 30, 30)}, 0, true);
    line.Read(40, 52, 0xD0D6, 1500);
    line.Read(55, 67, 0xD0D6, 1500);
    // The union is keyed by the left side of the first half and the right side of the second, 40
    // and 67. Moving either box without this key would let the union read the fallback.
    line.Read(40, 67, 0xF7BA, together);  // 好
    ASSERT_TRUE(line.Path({1, 1, 1, 1}));
    line->nKanjiWidth = line->nKanjiHeight = 30;
    EXPECT_EQ(line.Run(hanzirec::MergeByRatio), "");
    // Each half costs 1500 + 346 for its narrowness, and weighs 692 more
    // here: 5076 for the two, against twice the union's cost.
    if (together == 800) EXPECT_EQ(line.Lengths(), (std::vector<int32_t>{1, 2, 1}));
    else EXPECT_EQ(line.Lengths(), (std::vector<int32_t>{1, 1, 1, 1}));
  }
}

TEST(HanzirecRulesTest, MergeSpecVerCodeNeverOpensAtTheFirstEntry) {
  // Two tall strokes then a hanzi: 州 when the strokes are at 1 and 2, not
  // when they are at 0 and 1.
  for (const bool atStart : {true, false}) {
    std::vector<_MYRECT> boxes;
    // The extra hanzi in front moves the strokes from entries 0 and 1 to entries 1 and 2; nothing
    // else about them changes.
    if (!atStart) boxes.push_back(HBox(4, 5, 30, 30));
    const int16_t x = atStart ? 4 : 40;
    boxes.push_back(HBox(x, 5, 5, 30));
    boxes.push_back(HBox(static_cast<int16_t>(x + 12), 5, 5, 30));
    boxes.push_back(HBox(static_cast<int16_t>(x + 26), 5, 30, 30));
    boxes.push_back(HBox(static_cast<int16_t>(x + 62), 5, 30, 30));
    CHanziLine line(boxes, 0, true);
    // The second stroke starts 12 columns after the first and is 5 wide, so the union ends at x +
    // 16.
    line.Read(x, static_cast<int16_t>(x + 16), 0xDDD6, 800);
    std::vector<int32_t> singles(boxes.size(), 1);
    ASSERT_TRUE(line.Path(singles));
    line->nKanjiWidth = 30;
    line->nKanjiHeight = 30;
    EXPECT_EQ(line.Run(hanzirec::MergeSpecVerCode), "");
    if (atStart) {
      // The union would read well here too, so it is the position at the start of the line that
      // stops the merge.
      EXPECT_EQ(line.Lengths(), singles);
    } else {
      EXPECT_EQ(line.Lengths(), (std::vector<int32_t>{1, 2, 1, 1}));
      EXPECT_EQ(line.At(1).result.wCodes[0], 0xDDD6);
    }
  }
}

TEST(HanzirecRulesTest, BrokenDashes) {
  // Two low pieces between hanzi are one stroke, 一 beside hanzi; the same
  // pieces at the end of the line are left alone.
  for (const bool atEnd : {false, true}) {
    std::vector<_MYRECT> boxes = {HBox(4, 5, 30, 30)};
    // Pieces of 8 x 3 at rows 17 to 19 lie at mid height of the hanzi, with two blank columns
    // between them.
    const std::vector<_MYRECT> pieces = {HBox(40, 17, 8, 3), HBox(50, 17, 8, 3)};
    const std::vector<_MYRECT> hanzi = {HBox(64, 5, 30, 30), HBox(100, 5, 30, 30)};
    if (atEnd) {
      // Both variants have five boxes, so one segmentation of single blocks serves them both.
      boxes.insert(boxes.end(), {HBox(40, 5, 30, 30), HBox(76, 5, 30, 30), HBox(112, 17, 8, 3), HBox(122, 17, 8, 3)});
    } else {
      boxes.insert(boxes.end(), pieces.begin(), pieces.end());
      boxes.insert(boxes.end(), hanzi.begin(), hanzi.end());
    }
    CHanziLine line(boxes, 0, true);
    ASSERT_TRUE(line.Path({1, 1, 1, 1, 1}));
    line->nKanjiWidth = 30;
    line->nKanjiHeight = 30;
    EXPECT_EQ(line.Run(hanzirec::MergeBreakedOne), "");
    if (atEnd) {
      EXPECT_EQ(line.Lengths(), (std::vector<int32_t>{1, 1, 1, 1, 1}));
    } else {
      EXPECT_EQ(line.Lengths(), (std::vector<int32_t>{1, 2, 1, 1}));
      // The union of columns 40 to 57 has no scripted reading and would answer the fallback, so 一
      // and the dash behind it come from the rule itself.
      EXPECT_EQ(line.At(1).result.wCodes[0], 0xBBD2);
      EXPECT_EQ(line.At(1).result.wCodes[1], '-');
    }
  }
}

// An entry of two blocks is cut only when both parts read as letters that are clear enough. The
// pair 'l' and 'I' fails, as does a part that reads a hanzi, and the whole 0xB1B1 is kept even
// when its parts read 'a' and 'b'.
TEST(HanzirecRulesTest, SplitTest2WantsTwoWellReadLetters) {
  struct SCase {
    uint16_t whole, left, right;
    bool split;
  } cases[] = {{0xD0D6, 'a', 'b', true}, {0xD0D6, 'l', 'I', false}, {0xB1B1, 'a', 'b', false},
               {0xD0D6, 'a', 0xD0D6, false}};
  for (const SCase& c : cases) {
    CHanziLine line({HBox(4, 5, 30, 30), HBox(40, 5, 14, 30), HBox(56, 5, 14, 30), HBox(76, 5, 30, 30),
                     HBox(112, 5, 30, 30), HBox(148, 5, 30, 30)},
                    0, true);
    line.Read(40, 69, c.whole);
    line.Read(40, 53, c.left);
    line.Read(56, 69, c.right);
    // Six blocks in five entries, with blocks 1 and 2 joined over columns 40 to 69; a cut
    // therefore shows up as a sixth entry.
    ASSERT_TRUE(line.Path({1, 2, 1, 1, 1}));
    line->nKanjiWidth = 30;
    EXPECT_EQ(line.Run(hanzirec::SplitTest2), "");
    EXPECT_EQ(line->nOut, c.split ? 6 : 5) << std::hex << c.whole << " " << c.left;
  }
}

// The half at columns 95 to 105 has one blank column before it and six after it, so it belongs to
// the block on its left, and a merge gives {1, 1, 2, 1}. What the half reads, and in which
// character set, decides whether it may join.
TEST(HanzirecRulesTest, MergeFullVPartJoinsATallHalfToItsHanzi) {
  struct SCase {
    const char* what;
    bool gb;
    uint16_t half;
    int16_t halfHeight;
    std::vector<int32_t> lengths;
  } cases[] = {
      {"a tall half beside a hanzi", true, 'l', 30, {1, 1, 2, 1}},
      {"a bracket never", true, '(', 30, {1, 1, 1, 1, 1}},
      {"GB 《 never", true, B(0xA1B6), 30, {1, 1, 1, 1, 1}},
      {"an unread half in Big5 text", false, 0, 30, {1, 1, 1, 1, 1}},
      {"the same half in GB text", true, 0, 30, {1, 1, 2, 1}},
  };
  for (const SCase& c : cases) {
    CHanziLine line({HBox(4, 5, 30, 30), HBox(40, 5, 30, 30), HBox(76, 5, 18, 30), HBox(95, 5, 11, c.halfHeight),
                     HBox(112, 5, 30, 30)},
                    0, c.gb);
    // The fallback must be a hanzi of the set under test, because it is also what the neighbours
    // and the union read.
    line.Otherwise(c.gb ? 0xD0D6 : B(0xA4A4), 900);
    // Code 0 at the largest distance plays a block that could not be read; the fixture still
    // reports two candidates for it.
    line.Read(95, 105, c.half, c.half == 0 ? 0xFFFF : 900);
    ASSERT_TRUE(line.Path({1, 1, 1, 1, 1}));
    EXPECT_EQ(line.Run(hanzirec::MergeFullVPart), "") << c.what;
    EXPECT_EQ(line.Lengths(), c.lengths) << c.what;
  }
}

TEST(HanzirecRulesTest, CodeSequences) {
  const uint16_t zhongBig5 = B(0xA4A4), zhongGb = 0xD0D6;
  {
    // Four entries: nothing.
    CHanziLine line(HRow(4, 4, 30, 30, 6), 0, false);
    // The dash and the F are a pair the rule would join in a longer line, so the number of entries
    // is the only reason it does nothing.
    line.Otherwise(zhongBig5, 900);
    line.Read(40, 69, '-');
    line.Read(76, 105, 'F');
    ASSERT_TRUE(line.Path({1, 1, 1, 1}));
    EXPECT_EQ(line.Run(hanzirec::MergeBySpcCodeSeq), "");
    EXPECT_EQ(line->nOut, 4);
  }
  {
    // A Big5 '-' 'F' between hanzi is 下.
    CHanziLine line({HBox(4, 5, 30, 30), HBox(40, 18, 8, 3), HBox(50, 5, 14, 30), HBox(70, 5, 30, 30),
                     HBox(106, 5, 30, 30)},
                    0, false);
    line.Otherwise(zhongBig5, 900);
    line.Read(40, 47, '-');
    line.Read(50, 63, 'F');
    ASSERT_TRUE(line.Path({1, 1, 1, 1, 1}));
    EXPECT_EQ(line.Run(hanzirec::MergeBySpcCodeSeq), "");
    EXPECT_EQ(line.Lengths(), (std::vector<int32_t>{1, 2, 1, 1}));
    // Columns 40 to 63 are not scripted and would read the fallback, so this code is put in by the
    // rule for the sequence it found.
    EXPECT_EQ(line.At(1).result.wCodes[0], B(0xA455));
  }
  for (const int16_t secondBottom : {31, 33}) {
    // Quote marks high in the line: merged when their bottoms are within 4.
    CHanziLine line({HBox(4, 5, 30, 30), HBox(40, 28, 4, 6), HBox(48, secondBottom, 4, 6), HBox(60, 5, 30, 30),
                     HBox(96, 5, 30, 30)},
                    0, true);
    line.Otherwise(zhongGb, 900);
    line.Read(40, 43, '\'');
    line.Read(48, 51, '\'');
    ASSERT_TRUE(line.Path({1, 1, 1, 1, 1}));
    EXPECT_EQ(line.Run(hanzirec::MergeBySpcCodeSeq), "");
    // The first mark has its bottom at 28: a second one at 31 is 3 away and joins, one at 33 is 5
    // away and does not.
    EXPECT_EQ(line->nOut, secondBottom == 31 ? 4 : 5) << secondBottom;
  }
}

}  // namespace

// The joined entry covers columns 40 to 81, 42 wide where a character is 30, and reads at 1900
// while its parts read at 500. Both facts favour a cut, so what keeps the entry whole in the
// second case is its code together with the GB set; the same code is cut in Big5 text.
TEST(HanzirecRulesTest, SplitTestBySizeCutsWideEntriesButKeepsTheGbDoor) {
  struct SCase {
    bool gb;
    uint16_t whole;
    bool split;
  } cases[] = {{true, 0xD0D6, true}, {true, B(0xC3C5), false}, {false, B(0xC3C5), true}};
  for (const SCase& c : cases) {
    CHanziLine line({HBox(4, 5, 30, 30), HBox(40, 5, 20, 30), HBox(62, 5, 20, 30), HBox(88, 5, 30, 30),
                     HBox(124, 5, 30, 30), HBox(160, 5, 30, 30)},
                    0, c.gb);
    line.Otherwise(c.gb ? 0xD0D6 : B(0xA4A4), 500);
    line.Read(40, 81, c.whole, 1900);
    ASSERT_TRUE(line.Path({1, 2, 1, 1, 1}));
    line->nKanjiWidth = line->nKanjiHeight = 30;
    EXPECT_EQ(line.Run(hanzirec::SplitTestBySize), "");
    EXPECT_EQ(line->nOut, c.split ? 6 : 5) << c.gb << std::hex << " " << c.whole;
  }
}

TEST(HanzirecPostProcessTest, APoorReadingWithAFairCostIsLeftAlone) {
  // The middle block reads poorly; with its neighbour it reads well. Only a
  // poor cost as well opens the window over both neighbours.
  for (const bool fairCost : {true, false}) {
    CHanziLine line({HBox(4, 5, 30, 30), HBox(40, 5, 20, 30), HBox(62, 5, 20, 30), HBox(88, 5, 30, 30)}, 0, true);
    line.Read(40, 59, 0xD0D6, 2500);
    line.Read(40, 81, 0xC3BA, 500);  // 好
    ASSERT_TRUE(line.Path({1, 1, 1, 1}));
    // Overwrites the cost but leaves the distance at 2500, so the two tests the rule makes can be
    // told apart. It has to come after Path, which computes the cost.
    if (fairCost) line->pRecog[line->pOut[1]].lCost = 1500;
    line.Run(hanzirec::PostProcess);
    EXPECT_EQ(line.Check(), "");
    // Joining the second and third block gives columns 40 to 81, which are scripted to read at
    // 500; without the window that union would not be tried.
    EXPECT_EQ(line.Lengths(), fairCost ? (std::vector<int32_t>{1, 1, 1, 1}) : (std::vector<int32_t>{1, 2, 1}));
  }
}

// The joined entry is 42 x 8, and its two parts read at 500 against 1800 for the whole. A wide
// flat shape is suspicious for 二 but natural for 一, which is why only the first is cut.
TEST(HanzirecPostProcessTest, WideFlatBig5EntriesAreReadAgainExceptTheOneStroke) {
  struct SCase {
    uint16_t whole;
    bool split;
  } cases[] = {{B(0xA447), true}, {B(0xA440), false}};  // 二, 一
  for (const SCase& c : cases) {
    CHanziLine line({HBox(4, 5, 30, 30), HBox(40, 15, 20, 8), HBox(62, 15, 20, 8), HBox(88, 5, 30, 30)}, 0, false);
    line.Otherwise(B(0xA4A4), 500);
    line.Read(40, 81, c.whole, 1800);
    ASSERT_TRUE(line.Path({1, 2, 1}));
    EXPECT_EQ(line.Run(hanzirec::PostProcess), "");
    EXPECT_EQ(line->nOut, c.split ? 4 : 3) << std::hex << c.whole;
  }
}

TEST(HanzirecPostProcessTest, TheOlderFormKeepsWideGbSmallWhole) {
  // A wide flat merged entry is read again over its own blocks, unless it
  // reads one of the flat characters such as 小.
  struct SCase {
    uint16_t whole;
    int16_t entries;
  } cases[] = {{0xD0D6, 4}, {B(0xD0A1), 3}};
  for (const SCase& c : cases) {
    CHanziLine line({HBox(4, 5, 30, 30), HBox(40, 15, 20, 8), HBox(62, 15, 20, 8), HBox(88, 5, 30, 30)}, 0, true);
    line.Otherwise(0xD0D6, 500);
    line.Read(40, 81, c.whole, 1800);
    // The first and last blocks are full characters, so a change in the number of entries can only
    // come from the flat pair between them.
    ASSERT_TRUE(line.Path({1, 2, 1}));
    EXPECT_EQ(line.Run(hanzirec::PostProcess2), "");
    EXPECT_EQ(line->nOut, c.entries) << std::hex << c.whole;
  }
}

TEST(HanzirecPostProcessTest, AnEmptyParenthesisPairIsZero) {
  // Whatever their sizes and in every orientation.
  for (const int32_t orientation : {0, 1, 3}) {
    CHanziLine line({HBox(4, 5, 30, 30), HBox(40, 5, 25, 30), HBox(70, 5, 25, 30), HBox(100, 5, 30, 30)}, orientation,
                    true);
    line.Read(40, 64, '(');
    line.Read(70, 94, ')');
    ASSERT_TRUE(line.Path({1, 1, 1, 1}));
    // The pair together covers columns 40 to 94, which have no scripted reading; the '0' expected
    // below is therefore written by the rule and is not a reading of the union.
    EXPECT_EQ(line.Run(hanzirec::BraceCheck), "");
    if (orientation == 1) {
      EXPECT_EQ(line->nOut, 4);  // upright columns pair their own brackets
    } else {
      ASSERT_EQ(line->nOut, 3) << orientation;
      EXPECT_EQ(line.At(1).result.wCodes[0], '0');
    }
  }
}

// Apart, the letters read at 1500 each, and together at 1000, so the union is the better reading
// in both variants. The address words decide whether it is looked for at all.
TEST(HanzirecPostProcessTest, AnAddressLineReadsItsNarrowLettersAgain) {
  // Two narrow letters that together read a hanzi are one on a line with
  // two address words, and stay two without them.
  for (const bool address : {true, false}) {
    std::vector<_MYRECT> boxes = {HBox(4, 5, 10, 30), HBox(16, 5, 10, 30)};
    // Seven full characters follow, with left sides from 32 to 248 in steps of 36. The first two
    // become the address words, and in the other variant they read the fallback.
    for (int16_t k = 0; k < 7; ++k) boxes.push_back(HBox(static_cast<int16_t>(32 + 36 * k), 5, 30, 30));
    CHanziLine line(boxes, 0, true);
    line.Read(4, 13, 'a', 1500);
    line.Read(16, 25, 'a', 1500);
    line.Read(4, 25, 0xD0D6, 1000);
    if (address) line.Read(32, 61, B(0xC2B7)), line.Read(68, 97, B(0xBAC5));  // 路 号
    ASSERT_TRUE(line.Path(std::vector<int32_t>(boxes.size(), 1)));
    EXPECT_EQ(line.Run(hanzirec::CheckByAddress), "");
    // Nine blocks in all: the two letters read as one leave eight entries.
    EXPECT_EQ(line->nOut, address ? 8 : 9);
  }
}

// The opening bracket is hidden: blocks 1 and 2 were joined and read as a hanzi, while block 1
// alone reads '('. The unmatched ')' at the end makes the rule look back into that entry and cut
// it.
TEST(HanzirecPostProcessTest, ALoneClosingBracketIsFoundInsideAPairBeforeIt) {
  CHanziLine line({HBox(4, 5, 30, 30), HBox(40, 5, 12, 30), HBox(54, 5, 12, 30), HBox(70, 5, 30, 30),
                   HBox(106, 5, 10, 30)},
                  0, true);
  line.Read(40, 51, '(');
  line.Read(40, 65, 0xD0D6, 900);
  line.Read(106, 115, ')');
  ASSERT_TRUE(line.Path({1, 2, 1, 1}));
  // Replaces the measured shapes with the value for blocks at least four times as high as wide,
  // and clears the position flags with it. Measured, a block of 12 x 30 would only get the next
  // shape, as 60 reaches 5 x 12 but 30 does not reach 48.
  for (int32_t b = 0; b < 5; ++b) line->pBlkShape[b] = 1;
  EXPECT_EQ(line.Run(hanzirec::BraceCheck), "");
  EXPECT_EQ(line.Lengths(), (std::vector<int32_t>{1, 1, 1, 1, 1}));
}

// The four halves pair up as columns 40 to 69 and 76 to 105, each 30 wide and so exactly one
// character.
TEST(HanzirecVerticalTest, UnreadableRunsAreCutAgainAboutACharacterWide) {
  // Four unread halves between hanzi are two characters again; beside a
  // bracket too; never beside a letter. The hanzi at either end, as wide
  // as a character, stand outside the run.
  struct SCase {
    const char* what;
    uint16_t before;
    std::vector<int32_t> lengths;
  } cases[] = {
      {"between hanzi", 0xD0D6, {1, 2, 2, 1}},
      {"after a parenthesis", '(', {1, 2, 2, 1}},
      {"after a letter", 'a', {1, 1, 1, 1, 1, 1}},
  };
  for (const SCase& c : cases) {
    CHanziLine line({HBox(4, 5, 30, 30), HBox(40, 5, 14, 30), HBox(56, 5, 14, 30), HBox(76, 5, 14, 30),
                     HBox(92, 5, 14, 30), HBox(112, 5, 30, 30)},
                    1, true);
    line.Read(4, 33, c.before);
    // Only the single halves are unread; both pairs get good readings just below, so the cut the
    // rule should find is also one that reads.
    for (const int16_t x : {40, 56, 76, 92}) line.Read(x, static_cast<int16_t>(x + 13), 0, 0xFFFF);
    line.Read(40, 69, 0xC3BA, 700);
    line.Read(76, 105, 0xC3BA, 700);
    ASSERT_TRUE(line.Path({1, 1, 1, 1, 1, 1}));
    line->nKanjiWidth = line->nKanjiHeight = 30;
    EXPECT_EQ(line.Run(hanzirec::MergeContinueVerBlock), "") << c.what;
    EXPECT_EQ(line.Lengths(), c.lengths) << c.what;
  }
}

// Codes as written, lead byte first.
constexpr uint16_t kBig5Wen = B(0xB0DD), kBig5Jian = B(0xB6A1), kBig5Ti = B(0xC344), kBig5Shi = B(0xAEC9);

// Covers three kinds of change: letters turned into the Big5 corner brackets 「 and 」, two
// characters put back in order inside the phrase for a question of time, and 曰 turned into 日 by
// its shape. The other cases show what must stay as it is.
TEST(HanzirecUnderstandTest, CharactersRelabelledByContextAndShape) {
  struct SCase {
    const char* what;
    bool gb;
    std::vector<uint16_t> codes, expected;
  } cases[] = {
      {"Big5 r and J around hanzi", false, {'r', B(0xA4A4), B(0xA4A4), 'J', B(0xA4A4)},
       {B(0xA175), B(0xA4A4), B(0xA4A4), B(0xA176), B(0xA4A4)}},
      {"Big5 time and question", false, {kBig5Shi, kBig5Wen, kBig5Jian, kBig5Ti, B(0xA4A4)},
       {kBig5Shi, kBig5Jian, kBig5Wen, kBig5Ti, B(0xA4A4)}},
      {"GB time and question", true, {B(0xCAB1), B(0xCECA), B(0xBCE4), B(0xCCE2), 0xD0D6},
       {B(0xCAB1), B(0xBCE4), B(0xCECA), B(0xCCE2), 0xD0D6}},
      {"GB r stays", true, {'r', 0xD0D6, 0xD0D6, 'J', 0xD0D6}, {'r', 0xD0D6, 0xD0D6, 'J', 0xD0D6}},
      {"an unread entry stays unread", true, {0, 0xD0D6, 0xD0D6, 0xD0D6, 0xD0D6}, {0, 0xD0D6, 0xD0D6, 0xD0D6, 0xD0D6}},
  };
  for (const SCase& c : cases) {
    CHanziLine line(HRow(5, 4, 30, 30, 6), 0, c.gb);
    for (size_t k = 0; k < c.codes.size(); ++k) {
      // The boxes are 30 wide and 6 apart, so entry k starts at 4 + 36 * k and ends 29 columns
      // later.
      const int16_t x = static_cast<int16_t>(4 + 36 * k);
      line.Read(x, static_cast<int16_t>(x + 29), c.codes[k], c.codes[k] == 0 ? 0xFFFF : 900);
    }
    ASSERT_TRUE(line.Path({1, 1, 1, 1, 1}));
    // The scripted classifier reports two candidates even for code 0, so an empty result has to be
    // made by hand once Path has read the line.
    if (c.codes[0] == 0) line->pRecog[line->pOut[0]].result.wCount = 0;
    EXPECT_EQ(line.Run(hanzirec::Understand), "");
    EXPECT_EQ(line.PathCodes(), c.expected) << c.what;
    if (c.codes[0] == 0) {
      EXPECT_EQ(line.At(0).result.wDistances[0], 0xFFFF);
    }
  }
  // 曰 is 日 when narrower than high across a horizontal line.
  for (const int16_t w : {20, 36}) {
    CHanziLine line({HBox(4, 5, 30, 30), HBox(40, 5, w, 30), HBox(80, 5, 30, 30)}, 0, true);
    line.Read(40, static_cast<int16_t>(40 + w - 1), B(0xD4BB));
    ASSERT_TRUE(line.Path({1, 1, 1}));
    line.Run(hanzirec::Understand);
    EXPECT_EQ(line.At(1).result.wCodes[0], w < 30 ? B(0xC8D5) : B(0xD4BB)) << w;
  }
}

// Phrase files of the traditional set with the rows of a few words.
class HanzirecPhraseCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = ::testing::TempDir() + "hanzi_phrases/";
    std::filesystem::create_directories(folder_);
    // Each character has a row of 72 bytes, read as two-byte codes and ended by a zero byte, so a
    // file of zeros lists nothing for any character.
    std::vector<uint8_t> fore(static_cast<size_t>(hanzirec::kBig5PhraseRows) * 72, 0), back = fore;
    // Adds a code in the first free pair of the row that belongs to the character. The low byte is
    // written first, and since these codes keep their lead byte there, the file holds the usual
    // lead, trail order.
    const auto list = [](std::vector<uint8_t>& file, uint16_t code, uint16_t listed) {
      uint8_t* row = file.data() + static_cast<size_t>(hanzirec::ChinaCodeToSeq(code, 1)) * 72;
      while (row[0] != 0) row += 2;
      row[0] = static_cast<uint8_t>(listed & 0xFF), row[1] = static_cast<uint8_t>(listed >> 8);
    };
    // The fore file lists for a character those that come before it, the back file those that
    // follow. A two-character word therefore needs one entry in each, filed under its second and
    // its first character.
    list(fore, kBig5Ti, kBig5Wen);     // 問題
    list(back, kBig5Wen, kBig5Ti);
    list(fore, kBig5Jian, kBig5Shi);   // 時間
    list(back, kBig5Shi, kBig5Jian);
    std::ofstream(folder_ + "fphrase.big", std::ios::binary).write(reinterpret_cast<const char*>(fore.data()), fore.size());
    std::ofstream(folder_ + "bphrase.big", std::ios::binary).write(reinterpret_cast<const char*>(back.data()), back.size());
    // Drops rows loaded by an earlier test, so that the next check reads the files just written.
    hanzirec::FreeDatabase();
    szPath = folder_;
  }
  void TearDown() override {
    // The loaded rows and the path are shared by the whole program, so both are reset before the
    // folder goes; later tests would otherwise see these few words.
    hanzirec::FreeDatabase();
    szPath.clear();
    std::filesystem::remove_all(folder_);
  }
  // A line (previous) X 題 中 whose second entry reads first, then second at distance.
  std::vector<uint16_t> Check(uint16_t first, uint16_t second, uint16_t distance, uint16_t previous = B(0xA4A4)) {
    CHanziLine line(HRow(4, 4, 30, 30, 6), 0, false);
    line.Otherwise(B(0xA4A4), 900);
    line.Read(4, 33, previous);
    line.Read(76, 105, kBig5Ti);
    // An empty vector matches none of the expected lines, so a failed setup shows up as a failed
    // comparison in the caller.
    if (!line.Path({1, 1, 1, 1})) return {};
    // The two candidates are written in after Path because the scripted classifier gives 'x' as
    // its second one. The first distance is fixed at 1000, which is what the passed distance is
    // weighed against.
    _RECOGRESULT& r = line->pRecog[line->pOut[1]].result;
    r.wCodes[0] = first, r.wDistances[0] = 1000;
    r.wCodes[1] = second, r.wDistances[1] = distance;
    line.Run(hanzirec::CheckByForePhrase);
    return line.PathCodes();
  }
  std::string folder_;
};

// The second candidate is weighed at nine tenths of its distance. At 1100 that is 990, under the
// first candidate's 1000, so it is still considered and the word list can choose it.
TEST_F(HanzirecPhraseCheckTest, TheNextCharactersPredecessorsDecide) {
  const uint16_t z = B(0xA4A4);
  // 間題 is 問題 when 問 is close enough behind.
  EXPECT_EQ(Check(kBig5Jian, kBig5Wen, 1100), (std::vector<uint16_t>{z, kBig5Wen, kBig5Ti, z}));
  // Nine tenths of 1120 is 1008, past the first distance: the scan ends.
  EXPECT_EQ(Check(kBig5Jian, kBig5Wen, 1120), (std::vector<uint16_t>{z, kBig5Jian, kBig5Ti, z}));
  // After 時, whose usual followers list 間, 間 is confirmed.
  EXPECT_EQ(Check(kBig5Jian, kBig5Wen, 1100, kBig5Shi), (std::vector<uint16_t>{kBig5Shi, kBig5Jian, kBig5Ti, z}));
  // Without phrase files every character is confirmed.
  szPath = "/nonexistent/";
  // Changing the path alone is not enough: the rows loaded by the checks above would still answer.
  hanzirec::FreeDatabase();
  EXPECT_EQ(Check(kBig5Jian, kBig5Wen, 1100), (std::vector<uint16_t>{z, kBig5Jian, kBig5Ti, z}));
}

// A list of one marked group with one line from 0 to 199, 40 high, holding
// the given character boxes (bottom 5).
struct SProjectionList {
  // The line is 200 columns wide and 40 rows high whatever the characters are, so a test can count
  // the blank space at both of its ends.
  explicit SProjectionList(const std::vector<std::pair<int16_t, int16_t>>& spans, int16_t height = 30) {
    list.Constructor(400, 100);
    const _MYRECT all{0, 44, 199, 5, 0};
    group = list.RequestGroup(nullptr, nullptr, all);
    group->dwCustom = 1002;
    line = list.RequestLine(group, nullptr, nullptr, all);
    pixeltools::_BNODE* prev = nullptr;
    for (const auto& [l, r] : spans)
      prev = list.RequestCharacter(line, prev, nullptr, _MYRECT{l, static_cast<int16_t>(5 + height - 1), r, 5, 0});
  }
  ~SProjectionList() { list.Destructor(); }
  std::vector<std::pair<int16_t, int16_t>> Spans() const {
    std::vector<std::pair<int16_t, int16_t>> out;
    for (const pixeltools::_BNODE* c = line->child; c != nullptr; c = c->next) out.emplace_back(c->rect.left, c->rect.right);
    // Sorted by left side, so a comparison does not depend on the order in which merged characters
    // hang in the tree.
    std::sort(out.begin(), out.end());
    return out;
  }
  pixeltools::_BLIST list{};
  pixeltools::_BNODE* group = nullptr;
  pixeltools::_BNODE* line = nullptr;
};

// A gap is counted from the right side of one character to the column before the next, so 19 to 29
// counts as 11. The average of 10, 11 and 161 is 182 / 3 = 60 in whole numbers.
TEST(HanzirecProjectionTest, LineStatistics) {
  SProjectionList l({{10, 19}, {30, 39}});
  // Empty 0-9, 19-29 and 39-199: three gaps.
  EXPECT_EQ(hanzirec::AVGGAP(l.line, 0, 199), (10 + 11 + 161) / 3);
  // The range is all blank, yet the answer is 0 and not its width: without a character there is no
  // gap to average.
  EXPECT_EQ(hanzirec::AVGGAP(l.line, 50, 120), 0);   // no character in it
  EXPECT_EQ(hanzirec::AVGGAP(l.line, 120, 50), 0);   // reversed
  EXPECT_EQ(hanzirec::AVGGAP(l.line, -5000, 5000), (10 + 11 + 161) / 3);  // clipped to the line
  EXPECT_EQ(hanzirec::AvMaxGap(l.line, 5), 999);     // no gap under 5
  EXPECT_EQ(hanzirec::AvMaxGap(l.line, 20), 999);    // 11 is not under 10
  EXPECT_EQ(hanzirec::AvMaxGap(l.line, 30), 11);
  // The blank end of the line is far wider, but the widest gap is looked for between characters.
  EXPECT_EQ(hanzirec::MaxGap(l.line, 0, 199), (std::pair<int16_t, int16_t>{19, 30}));
  EXPECT_EQ(hanzirec::AVGSIZE(l.line), (std::pair<int32_t, int32_t>{10, 30}));
  // The second character starts at 30, before the range does, and is still counted with its full
  // width of 10.
  EXPECT_EQ(hanzirec::AVGSIZER(l.line, 35, 300), (std::pair<int32_t, int32_t>{10, 30}));
  EXPECT_EQ(hanzirec::MaxWidthHeight(l.line, 0, 20), (std::pair<int32_t, int32_t>{10, 30}));
  EXPECT_EQ(hanzirec::MaxWidthHeight(l.line, 60, 20), (std::pair<int32_t, int32_t>{0, 0}));
}

TEST(HanzirecProjectionTest, BothLibrariesKeepTheirOwnLineStatistics) {
  // The image tools export statistics of the same names; the recognizer's
  // stay hidden, so loading it first, globally, leaves the image tools
  // answering with theirs: they count the empty columns of a range past
  // the line, which the recognizer clips to the line.
  void* own = dlopen(HANZIREC_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(own, nullptr) << dlerror();
  void* tools = dlopen(PIXELTOOLS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(tools, nullptr) << dlerror();
  for (const char* name : {"AVGGAP", "MaxGap", "AvMaxGap", "AVGSIZE", "AVGSIZER", "MaxWidthHeight"})
    EXPECT_EQ(dlsym(own, name), nullptr) << name;
  using FAvgGap = int32_t (*)(pixeltools::_BNODE*, int32_t, int32_t);
  using FAvgSize = uint64_t (*)(pixeltools::_BNODE*);
  const auto toolsGap = reinterpret_cast<FAvgGap>(dlsym(tools, "AVGGAP"));
  const auto toolsSize = reinterpret_cast<FAvgSize>(dlsym(tools, "AVGSIZE"));
  ASSERT_NE(toolsGap, nullptr);
  ASSERT_NE(toolsSize, nullptr);
  SProjectionList l({{10, 19}, {30, 39}});
  // Only the last gap differs: 39 to 399 is 361 columns, which gives 382 / 3 = 127, against 182 /
  // 3 = 60 when the range is clipped to the line.
  EXPECT_EQ(toolsGap(l.line, 0, 399), (10 + 11 + 361) / 3);
  EXPECT_EQ(hanzirec::AVGGAP(l.line, 0, 399), (10 + 11 + 161) / 3);
  EXPECT_EQ(toolsSize(l.line), uint64_t{30} << 32 | 10);
  EXPECT_EQ(hanzirec::AVGSIZE(l.line), (std::pair<int32_t, int32_t>{10, 30}));
  // The recognizer stays loaded until the image tools are closed, since the test is about the two
  // being present together.
  dlclose(tools);
  dlclose(own);
}

TEST(HanzirecProjectionTest, RegroupingOperations) {
  // Characters whose columns all overlap become one.
  SProjectionList overlapping({{10, 30}, {25, 50}, {45, 60}});
  EXPECT_EQ(hanzirec::ProjectLineAndMergeCharacter(&overlapping.list), 1);
  EXPECT_EQ(overlapping.Spans(), (std::vector<std::pair<int16_t, int16_t>>{{10, 60}}));
  // Modes 0 and 2 leave the list as it was.
  for (const int32_t mode : {0, 2}) {
    // The first two characters are the close halves that mode 1 joins at the end of this test, so
    // it is the mode and not the distance that leaves them apart.
    SProjectionList l({{10, 24}, {26, 40}, {100, 130}});
    hanzirec::Gap_Merge(&l.list, mode);
    EXPECT_FALSE(hanzirec::MergeByCharNo(&l.list, mode));
    EXPECT_EQ(l.Spans().size(), 3u);
    EXPECT_EQ(l.list.TotalLines(), 1u);
  }
  // A level line just to the right joins the first, its characters after.
  SProjectionList two({{10, 40}});
  // The line is shortened so that the second one, from column 150, lies beside it and not inside
  // it. Both keep rows 5 to 44, which makes them level.
  two.line->rect.right = 60;
  pixeltools::_BNODE* second = two.list.RequestLine(two.group, two.line, nullptr, _MYRECT{150, 44, 199, 5, 0});
  two.list.RequestCharacter(second, nullptr, nullptr, _MYRECT{150, 34, 180, 5, 0});
  EXPECT_TRUE(hanzirec::MergeByCharNo(&two.list, 1));
  EXPECT_EQ(two.list.TotalLines(), 1u);
  EXPECT_EQ(two.Spans(), (std::vector<std::pair<int16_t, int16_t>>{{10, 40}, {150, 180}}));
  // Two close halves make a square character.
  SProjectionList halves({{10, 24}, {26, 40}, {100, 130}, {136, 166}});
  hanzirec::Gap_Merge(&halves.list, 1);
  EXPECT_EQ(halves.Spans(), (std::vector<std::pair<int16_t, int16_t>>{{10, 40}, {100, 130}, {136, 166}}));
}

TEST(HanzirecProjectionTest, NodeOperationsAndRuns) {
  // A pool of three is chained to its last node; a filled node keeps its
  // marks but no candidates.
  pixeltools::_BNODE pool[3]{};
  EXPECT_EQ(hanzirec::InitFreeList(pool, 3), &pool[2]);
  EXPECT_EQ(pool[0].next, &pool[1]);
  EXPECT_EQ(pool[2].next, nullptr);
  EXPECT_EQ(hanzirec::InitFreeList(pool, 0), nullptr);
  // Both fields get values beforehand to show what filling a node resets: the candidate count goes
  // to 0 while the mark keeps its 7.
  pool[1].wCandNum = 4;
  pool[1].wMark = 7;
  hanzirec::SetNode(&pool[1], _MYRECT{1, 9, 5, 2, 0}, pixeltools::_BLOCKTYPE{}, &pool[0], nullptr, &pool[2], &pool[0]);
  EXPECT_EQ(pool[1].wCandNum, 0);
  EXPECT_EQ(pool[1].wMark, 7);
  EXPECT_TRUE(SameBox(pool[1].rect, _MYRECT{1, 9, 5, 2, 0}));
  EXPECT_EQ(pool[1].parent, &pool[2]);
  EXPECT_FALSE(hanzirec::IsEmptyChild(&pool[1]));
  EXPECT_TRUE(hanzirec::IsEmptyChild(&pool[2]));
  // Row runs touch when they share a column or meet at a corner.
  struct SRunCase {
    int32_t a0, a1, b0, b1;
    bool touch;
  } runs[] = {{2, 5, 4, 9, true}, {2, 5, 6, 9, true}, {2, 5, 7, 9, false}, {6, 9, 2, 5, true}, {7, 9, 2, 5, false},
              {3, 3, 0, 10, true}};
  // Ends are inclusive. A run 2 to 5 touches one that starts at 6, its diagonal neighbour in the
  // next row, but not one that starts at 7, which leaves column 6 between them. The order of the
  // two runs makes no difference.
  for (const SRunCase& r : runs)
    EXPECT_EQ(hanzirec::RunOverlap(r.a0, r.a1, r.b0, r.b1), r.touch) << r.a0 << "-" << r.a1 << " " << r.b0 << "-" << r.b1;
}

TEST(HanzirecProjectionTest, ProjectionsStayInsideTheImageAndTheArray) {
  // A 16 x 8 image with ink in columns 2-3 of rows 1-4.
  uint8_t header[40] = {40, 0, 0, 0, 16, 0, 0, 0, 8, 0, 0, 0, 1, 0, 1, 0};
  uint8_t palette[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  // Sixteen pixels take two bytes, padded to four per row; set bits are white.
  std::vector<uint8_t> bits(4 * 8, 0xFF);
  // 0xCF is 11001111 in binary: the third and fourth bits from the left are clear, which puts ink
  // in columns 2 and 3.
  for (int y = 1; y <= 4; ++y) bits[static_cast<size_t>(4 * y)] = 0xCF;
  const _BITMAPPTR image{header, palette, bits.data()};
  std::vector<int32_t> counts(6, 0);
  // The box reaches far past the 16 x 8 image and the array holds only six counts, so both limits
  // have to hold at once. Rows 1 to 4 give 4 for each inked column.
  hanzirec::XY_Projection(image, _MYRECT{0, 500, 400, 0, 0}, counts.data(), counts.size(), 0);
  EXPECT_EQ(counts, (std::vector<int32_t>{0, 0, 4, 4, 0, 0}));
  std::vector<int32_t> rows(3, 0);
  // Counts rows this time, and the array ends after row 2: row 0 is blank, and rows 1 and 2 have
  // two inked pixels each.
  hanzirec::XY_Projection(image, _MYRECT{0, 7, 15, 0, 0}, rows.data(), rows.size(), 1);
  EXPECT_EQ(rows, (std::vector<int32_t>{0, 2, 2}));
  // Filled with -1 so that an entry the function skips would be noticed. A column without ink
  // answers the full height of 8.
  std::vector<int32_t> extent(4, -1);
  hanzirec::Contour_Projection(image, _MYRECT{0, 7, 3, 0, 0}, extent.data(), extent.size(), 0);
  EXPECT_EQ(extent, (std::vector<int32_t>{8, 8, 4, 4}));
}

TEST(HanzirecVerticalTest, ARunOfMoreThanFiftyPiecesIsLeftAlone) {
  // Unread blocks 6 wide side by side between two hanzi, cut in pairs at
  // width 12: 100 blocks give 50 pieces, 102 give 51.
  for (const int32_t count : {10, 100, 102}) {
    std::vector<_MYRECT> boxes = {HBox(4, 5, 12, 30)};
    for (int32_t k = 0; k < count; ++k) boxes.push_back(HBox(static_cast<int16_t>(20 + 6 * k), 5, 6, 30));
    // Three blank columns separate the last piece from the closing hanzi, as four separate the
    // opening one from the run, so neither hanzi touches it.
    boxes.push_back(HBox(static_cast<int16_t>(20 + 6 * count + 3), 5, 12, 30));
    CHanziLine line(boxes, 1, true);
    // The joined pairs read nothing either, so the cut rests on widths alone and not on a better
    // reading.
    line.Otherwise(0, 0xFFFF);
    line.Read(4, 15, 0xD0D6);
    line.Read(boxes.back().left, boxes.back().right, 0xD0D6);
    ASSERT_TRUE(line.Path(std::vector<int32_t>(boxes.size(), 1)));
    line->nKanjiWidth = 12;
    line->nKanjiHeight = 30;
    EXPECT_EQ(line.Run(hanzirec::MergeContinueVerBlock), "");
    // The two hanzi are added to the pieces: 10 blocks give 5 + 2 entries and 100 give 50 + 2,
    // while 102 would need 51 pieces and stay as 102 + 2.
    EXPECT_EQ(line->nOut, count <= 100 ? count / 2 + 2 : count + 2) << count;
  }
}

TEST(HanzirecVerticalTest, NumeralStrokes) {
  // Lines of hanzi 30 x 30 with thin strokes between them, read top to
  // bottom; the readings not scripted are 中 (no codes: as before the step).
  constexpr uint16_t kZhong = 0xD0D6, kGbOne = B(0xD2BB), kGbTwo = B(0xB6FE), kGbThree = B(0xC8FD);
  struct SRead {
    int16_t left, right;
    uint16_t code;
  };
  struct SCase {
    const char* what;
    int32_t orientation, rotated, height;
    bool gb;
    std::vector<_MYRECT> boxes;
    std::vector<int32_t> path;
    std::vector<SRead> reads;
    std::vector<int32_t> lengths;
    std::vector<uint16_t> codes;
  };
  // The strokes are 16 and 22 rows high here, and 16 and 19 in the next list, so a second stroke
  // six rows taller is joined and one three rows taller is not.
  const std::vector<_MYRECT> strokes = {HBox(4, 5, 30, 30), HBox(40, 12, 3, 16), HBox(50, 9, 3, 22), HBox(60, 5, 30, 30)};
  const std::vector<_MYRECT> shorter = {HBox(4, 5, 30, 30), HBox(40, 12, 3, 16), HBox(50, 9, 3, 19), HBox(60, 5, 30, 30)};
  // The union is scripted as 二, so a merge has a fitting reading waiting; the cases that expect
  // none are stopped by a condition of the rule.
  const std::vector<SRead> dashes = {{40, 42, '-'}, {50, 52, '-'}, {40, 52, kGbTwo}};
  const std::vector<uint16_t> apart = {kZhong, '-', '-', kZhong};
  const std::vector<_MYRECT> single = {HBox(4, 5, 30, 30), HBox(40, 10, 10, 10), HBox(56, 5, 3, 25), HBox(80, 5, 30, 30)};
  // Varies only the third block, after a small block of 10 x 10, so one stroke can be tried at
  // several shapes with the same neighbours.
  const auto one = [&](int16_t w, int16_t h) {
    return std::vector<_MYRECT>{HBox(4, 5, 30, 30), HBox(40, 10, 10, 10), HBox(56, 5, w, h), HBox(80, 5, 30, 30)};
  };
  const std::vector<int32_t> ones = {1, 1, 1, 1};
  // Two strokes for entries that start out joined, given by their heights. Two thirds of a
  // character of 30 is 20: a first stroke of 22 is over it and is cut off, one of 19 is not.
  const auto pair = [](int16_t first, int16_t second) {
    return std::vector<_MYRECT>{HBox(4, 5, 30, 30), HBox(40, 6, 3, first), HBox(46, 8, 3, second), HBox(60, 5, 30, 30)};
  };
  const std::vector<SRead> pairReads = {{40, 42, '-'}, {46, 48, '-'}, {40, 48, kGbTwo}};
  // In the case of the low numeral, six blocks start as {1, 1, 1, 2, 1}. The thin block 3, columns
  // 56 to 59, leaves the run it opened and joins the strokes before it, so blocks 1 to 3 read 三
  // and block 4 stands alone: {1, 3, 1, 1}. Where no codes are given, those from before the step
  // are expected.
  const SCase cases[] = {
      {"two strokes, the second 4 rows taller, are one numeral", 1, 0, 30, true, strokes, ones, dashes, {1, 2, 1},
       {kZhong, kGbTwo, kZhong}},
      {"3 rows taller is not enough", 1, 0, 30, true, shorter, ones, dashes, ones, apart},
      {"nothing when read bottom to top", 3, 0, 30, true, strokes, ones, dashes, ones, apart},
      {"nothing across a horizontal line", 0, 0, 30, true, strokes, ones, dashes, ones, apart},
      {"nothing on a rotated line", 1, 1, 30, true, strokes, ones, dashes, ones, {}},
      {"nothing without a character height", 1, 0, 0, true, strokes, ones, dashes, ones, apart},
      {"Big5 strokes of the set's 一", 1, 0, 30, false, strokes, ones, {{40, 42, B(0xA440)}, {50, 52, B(0xA440)},
       {40, 52, B(0xA447)}}, {1, 2, 1}, {kZhong, B(0xA447), kZhong}},
      {"a low numeral takes a thin first block of the run after it", 1, 0, 30, true,
       {HBox(4, 5, 30, 30), HBox(40, 12, 3, 10), HBox(50, 9, 3, 15), HBox(56, 8, 4, 14), HBox(62, 5, 24, 30),
        HBox(90, 5, 30, 30)},
       {1, 1, 1, 2, 1}, {{40, 42, '-'}, {50, 52, '-'}, {40, 59, kGbThree}}, {1, 3, 1, 1},
       {kZhong, kGbThree, kZhong, kZhong}},
      {"a two-stroke entry with a tall first stroke is cut, the tall one 一", 1, 0, 30, true, pair(22, 16),
       {1, 2, 1}, pairReads, ones, {kZhong, kGbOne, '-', kZhong}},
      {"a second stroke taller than the first is kept", 1, 0, 30, true, pair(16, 22), {1, 2, 1}, pairReads,
       {1, 2, 1}, {kZhong, kGbTwo, kZhong}},
      {"a first stroke of two thirds of the height or less is kept", 1, 0, 30, true, pair(19, 16), {1, 2, 1},
       pairReads, {1, 2, 1}, {kZhong, kGbTwo, kZhong}},
      {"a tall dash is 一", 1, 0, 30, true, single, ones, {{56, 58, '-'}}, ones, {kZhong, kZhong, kGbOne, kZhong}},
      {"a short dash stays", 1, 0, 30, true, one(3, 12), ones, {{56, 58, '-'}}, ones, {kZhong, kZhong, '-', kZhong}},
      {"a tall tilde is 一", 1, 0, 30, true, one(6, 25), ones, {{56, 61, '~'}}, ones, {kZhong, kZhong, kGbOne, kZhong}},
      {"a low tilde is a dash", 1, 0, 30, true, one(6, 12), ones, {{56, 61, '~'}}, ones, {kZhong, kZhong, '-', kZhong}},
      {"a flat 2 is a tilde", 1, 0, 30, true, one(20, 5), ones, {{56, 75, '2'}}, ones, {kZhong, kZhong, '~', kZhong}},
      {"a flat comma takes its second reading", 1, 0, 30, true, one(20, 4), ones, {{56, 75, ','}}, ones,
       {kZhong, kZhong, 'x', kZhong}},
      {"l after a hanzi past an o is a bar", 1, 0, 30, true, one(3, 20), ones, {{40, 49, 'o'}, {56, 58, 'l'}}, ones,
       {kZhong, 'o', '|', kZhong}},
      {"l after a letter stays", 1, 0, 30, true, one(3, 20), ones, {{40, 49, 'a'}, {56, 58, 'l'}}, ones,
       {kZhong, 'a', 'l', kZhong}},
  };
  for (const SCase& c : cases) {
    CHanziLine line(c.boxes, c.orientation, c.gb, c.rotated);
    for (const SRead& r : c.reads) line.Read(r.left, r.right, r.code);
    ASSERT_TRUE(line.Path(c.path)) << c.what;
    line->nKanjiWidth = 30;
    // A height of 0 stands for a line whose character height is not known; the width stays set so
    // that only the height is tested.
    line->nKanjiHeight = static_cast<int16_t>(c.height);
    // Has to be taken before the run, because the rule rewrites codes in the records themselves.
    const std::vector<uint16_t> before = line.PathCodes();
    EXPECT_EQ(line.Run(hanzirec::MergeChinaNum), "") << c.what;
    EXPECT_EQ(line.Lengths(), c.lengths) << c.what;
    EXPECT_EQ(line.PathCodes(), c.codes.empty() ? before : c.codes) << c.what;
  }
}

// With the hanzi 28 wide, the halves start at column 80 and join as 80 to 109. With 20, the run
// starts at 40 and is cut into 40 to 69 and 72 to 101; both pieces are 30 wide, and the first one
// takes in the hanzi.
TEST(HanzirecVerticalTest, AHanziAboutACharacterWideStandsBetweenRuns) {
  // An unread piece, a hanzi, two unread halves. At 28 wide (within 3 of
  // 30) the hanzi stands and only the halves are joined; at 20 it is part
  // of the run, which is cut into two characters.
  for (const int16_t w : {28, 20}) {
    // The halves move with the width of the hanzi, so the two blank columns between the blocks of
    // the run are the same in both cases.
    const int16_t after = static_cast<int16_t>(50 + w + 2);
    CHanziLine line({HBox(4, 5, 30, 30), HBox(40, 5, 8, 30), HBox(50, 5, w, 30), HBox(after, 5, 14, 30),
                     HBox(static_cast<int16_t>(after + 16), 5, 14, 30), HBox(static_cast<int16_t>(after + 36), 5, 30, 30)},
                    1, true);
    // The piece at 40 is 8 wide and the two halves are 14, hence the different right sides. Their
    // unions are not scripted and read the fallback hanzi.
    for (const int16_t left : {int16_t{40}, after, static_cast<int16_t>(after + 16)})
      line.Read(left, static_cast<int16_t>(left + (left == 40 ? 7 : 13)), 0, 0xFFFF);
    ASSERT_TRUE(line.Path({1, 1, 1, 1, 1, 1}));
    line->nKanjiWidth = line->nKanjiHeight = 30;
    EXPECT_EQ(line.Run(hanzirec::MergeContinueVerBlock), "");
    EXPECT_EQ(line.Lengths(), w == 28 ? (std::vector<int32_t>{1, 1, 1, 2, 1}) : (std::vector<int32_t>{1, 2, 2, 1})) << w;
  }
}
