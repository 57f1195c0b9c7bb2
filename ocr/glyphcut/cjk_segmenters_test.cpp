// The mixed CJK line segmenter and the connected-component splitter of the
// shipped library, in this program, reading through fake CJK kernels whose
// line readings (codes, distances, re-cut boxes) are scripted: orientation
// choice, the "vv" correction, the gap split, line costs, the recognizers'
// contract, component widening and the cutting of Latin runs.
#include "ocr/glyphcut/block_tools.h"
#include "ocr/glyphcut/glyphcut.h"
#include "ocr/glyphcut/kernels.h"
#include "ocr/glyphcut/segment.h"
#include "ocr/libfolder/lib_folder.h"
#include "testsupport/fakekernels/fake_log.h"
#include "testsupport/fakekernels/kernel_folder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using fakekernels::CallsStartingWith;
using fakekernels::SCjkChar;
using fakekernels::Script;
using pixeltools::_BLIST;
using pixeltools::_BNODE;
using pixeltools::_MYRECT;
using Lines = std::vector<std::string>;

constexpr uint16_t kHan = 0xA4A4;  // Big5 A4A4 as held, a CJK character in these readings

// A reading of three characters 8 x 24 at x = 4, 15, 26 with one distance.
std::vector<SCjkChar> Three(uint16_t code, uint16_t score) {
  return {{code, score, 4, 27, 11, 4}, {code, score, 15, 27, 22, 4}, {code, score, 26, 27, 33, 4}};
}

// The characters of a line as text: ASCII as itself, anything else "#";
// with boxes when asked.
std::string Text(const _BNODE* line, bool boxes = false) {
  std::string text;
  for (const _BNODE* c = line->child; c; c = c->next) {
    const uint16_t code = c->wCandNum ? c->wCandCode[0] : 0;
    text += code >= 0x20 && code < 0x7F ? static_cast<char>(code) : '#';
    if (boxes)
      text += "(" + std::to_string(c->rect.left) + "," + std::to_string(c->rect.top) + "," +
              std::to_string(c->rect.right) + "," + std::to_string(c->rect.bottom) + ")";
  }
  return text;
}

// Every line of every group, "attribute:text", in list order.
Lines AllLines(_BLIST& blocks, bool boxes = false) {
  Lines out;
  for (_BNODE* g = blocks.GetHead(); g; g = g->next)
    for (_BNODE* l = g->child; l; l = l->next) out.push_back(std::to_string(l->wAttr) + ":" + Text(l, boxes));
  return out;
}

// Replaces the fixture's block list by one group of lines, each of the
// boxes given (characters without candidates), lines of attribute attr.
void Build(fakekernels::SLine& line, const std::vector<std::vector<_MYRECT>>& lines, uint16_t attr = 0) {
  while (line.blocks.GetHead()) line.blocks.ReturnGroup(line.blocks.GetHead());
  _BNODE* group = line.blocks.RequestGroup(nullptr, nullptr, _MYRECT{0, 31, 95, 0, 0});
  _BNODE* previous = nullptr;
  for (const auto& boxes : lines) {
    const _MYRECT box = glyphcut::Bounds(boxes.begin(), boxes.end());
    _BNODE* l = line.blocks.RequestLine(group, previous, nullptr, box);
    l->wAttr = attr;
    _BNODE* last = nullptr;
    for (const _MYRECT& b : boxes) last = line.blocks.RequestCharacter(l, last, nullptr, b);
    previous = l;
  }
}

class CjkSegmenters : public testing::Test {
 protected:
  void SetUp() override {
    fakekernels::Reset();
    folder_.AddAllFakes();
    szPath = folder_.Path();
    ASSERT_EQ(glyphcut::LoadLib(0x0200, 0xD0), 1);
    fakekernels::Reset();
  }
  void TearDown() override {
    SetPenVersionC(2);
    glyphcut::FreeLib(glyphcut::LastKernel());
    szPath.clear();
  }

  // The mixed segmenter over the line's list; the orientation it reports.
  int Mixed(fakekernels::SLine& line, uint8_t layout, uint16_t charSet = 0x02D0) {
    view_ = std::make_unique<glyphcut::SLineBitmap>(line.record);
    glyphcut::CChiEngCharSeg segmenter(view_.get());
    line.settings.wCharSet = charSet;
    segmenter.settings = &line.settings;
    segmenter.charSetHigh = charSet & 0xFF00;
    segmenter.layoutCode = layout;
    uint8_t orientation = 9;
    EXPECT_EQ(segmenter.CharSegmentation(line.blocks, orientation), 1);
    return orientation;
  }
  static Lines Orientations() {
    Lines o;
    for (const std::string& call : CallsStartingWith("RecogLine(")) o.push_back(call.substr(10, 1));
    return o;
  }

  fakekernels::CKernelFolder folder_;
  std::unique_ptr<glyphcut::SLineBitmap> view_;
};

// A fixed layout reads one orientation, by the pen model; an open one tries
// horizontal and vertical readings and keeps the cheaper.
TEST_F(CjkSegmenters, LayoutAndPenModelGiveTheOrientation) {
  struct SCase {
    uint8_t layout;
    int pen;
    std::vector<std::vector<SCjkChar>> readings;  // in call order
    Lines tried;
    int orientation;
  };
  const SCase cases[] = {
      {18, 2, {Three(kHan, 900)}, {"0"}, 0},
      {18, 1, {Three(kHan, 900)}, {"0"}, 0},
      {34, 2, {Three(kHan, 900)}, {"0"}, 0},
      {34, 1, {Three(kHan, 900)}, {"2"}, 2},
      {17, 2, {Three(kHan, 900)}, {"3"}, 3},
      {17, 1, {Three(kHan, 900)}, {"1"}, 1},
      {33, 2, {Three(kHan, 900)}, {"1"}, 1},
      // Layout 19 under pen model 2: the vertical reading (3) is cheaper.
      {19, 2, {Three(kHan, 1500), Three(kHan, 800)}, {"0", "3"}, 3},
      {19, 2, {Three(kHan, 800), Three(kHan, 1500)}, {"0", "3"}, 0},
      {19, 1, {Three(kHan, 1500), Three(kHan, 800)}, {"0", "1"}, 1},
      {35, 1, {Three(kHan, 1500), Three(kHan, 800)}, {"2", "3"}, 3},
      // Without a reliable character (all "0" here) the horizontal reading
      // stays and the line reports 0.
      {19, 2, {Three('0', 100), Three(kHan, 800)}, {"0", "3"}, 0},
  };
  for (const SCase& c : cases) {
    fakekernels::Reset();
    SetPenVersionC(c.pen);
    Script().cjkLines.assign(c.readings.begin(), c.readings.end());
    fakekernels::SLine line;
    EXPECT_EQ(Mixed(line, c.layout), c.orientation) << "layout " << int{c.layout} << " pen " << c.pen;
    EXPECT_EQ(Orientations(), c.tried) << "layout " << int{c.layout} << " pen " << c.pen;
    EXPECT_EQ(line.blocks.TotalLines(), 1u) << "the reading not kept goes back";
  }
}

// The image takes the most frequent line orientation; after two lines read
// vertically the third tries the vertical reading first.
TEST_F(CjkSegmenters, TheImageTakesTheMostFrequentLineOrientation) {
  fakekernels::SLine line;
  const std::vector<_MYRECT> boxes = {{4, 27, 11, 4, 0}, {15, 27, 22, 4, 0}, {26, 27, 33, 4, 0}};
  Build(line, {boxes, boxes, boxes});
  Script().cjkLines = {Three(kHan, 1500), Three(kHan, 800),  // line 1: vertical
                       Three(kHan, 1500), Three(kHan, 800),  // line 2: vertical
                       Three(kHan, 2500), Three(kHan, 900)}; // line 3: vertical first, too dear
  EXPECT_EQ(Mixed(line, 19), 3);
  EXPECT_EQ(Orientations(), (Lines{"0", "3", "0", "3", "3", "0"}));
  EXPECT_EQ(line.blocks.TotalLines(), 3u);
}

// Two "v" cut at the same column of a horizontal line become one "w" with
// the union box, "r" and "n" one "m"; turned by 180 degrees they stay.
TEST_F(CjkSegmenters, LettersSplitAtACutAreJoinedInHorizontalReadingsOnly) {
  struct SCase {
    uint8_t layout;
    int pen;
    uint16_t first, second;
    const char* text;
  };
  const SCase cases[] = {
      {18, 2, 'v', 'v', "#(4,27,11,4)w(15,27,33,4)"},
      {18, 2, 'r', 'n', "#(4,27,11,4)m(15,27,33,4)"},
      {18, 2, 'n', 'r', "#(4,27,11,4)n(15,27,24,4)r(24,27,33,4)"},
      {34, 1, 'v', 'v', "#(4,27,11,4)v(15,27,24,4)v(24,27,33,4)"},
  };
  for (const SCase& c : cases) {
    fakekernels::Reset();
    SetPenVersionC(c.pen);
    Script().cjkLines = {{{kHan, 900, 4, 27, 11, 4}, {c.first, 900, 15, 27, 24, 4}, {c.second, 900, 24, 27, 33, 4}}};
    fakekernels::SLine line;
    Mixed(line, c.layout);
    EXPECT_EQ(AllLines(line.blocks, true), (Lines{std::string("0:") + c.text})) << c.first << c.second;
  }
}

// What a recognizer leaves against its contract is removed: a node of
// another kind, more than 10 candidates, a box outside the image.
TEST_F(CjkSegmenters, NodesAgainstTheRecognizersContractAreRemoved) {
  SCjkChar group{kHan, 900, 15, 27, 22, 4};
  group.kind = 8;
  SCjkChar many{kHan, 900, 26, 27, 33, 4};
  many.count = 11;
  Script().cjkLines = {{{kHan, 900, 4, 27, 11, 4}, group, many, {kHan, 900, 40, 40, 47, 4}, {kHan, 900, 90, 27, 99, 4},
                        {' ', 900, 50, 27, 55, 4, 1, 2}}};
  fakekernels::SLine line;
  testing::internal::CaptureStderr();
  Mixed(line, 18);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(AllLines(line.blocks), (Lines{"0:# "}));
  EXPECT_NE(log.find("kind 8"), std::string::npos) << log;
  EXPECT_NE(log.find("11 candidates"), std::string::npos) << log;
}

// A set whose CJK line recognizer is not bound keeps grouping's characters
// and reports orientation 0; the English set's lines all cost -1.
TEST_F(CjkSegmenters, NoRecognizerNoCost) {
  glyphcut::FreeLib(glyphcut::LastKernel());
  folder_.AddFake("libhanzirec.so", true);
  ASSERT_EQ(glyphcut::LoadLib(0x0200, 0xD0), 0) << "a kernel missing its line entry is not loaded";
  fakekernels::Reset();
  fakekernels::SLine line;
  const std::string before = line.Shape();
  EXPECT_EQ(Mixed(line, 19), 0);
  EXPECT_EQ(line.Shape(), before);
  EXPECT_TRUE(CallsStartingWith("RecogLine").empty());

  fakekernels::SLine read;
  Build(read, {{{4, 27, 11, 4, 0}, {15, 27, 22, 4, 0}, {26, 27, 33, 4, 0}}});
  _BNODE* l = read.blocks.GetHead()->child;
  const uint16_t codes[] = {'A', '0', 0x40A4};
  int i = 0;
  for (_BNODE* c = l->child; c; c = c->next, ++i) {
    c->wCandNum = 1;
    c->wCandCode[0] = codes[i];
    c->wCandScore[0] = static_cast<uint16_t>(300 * (i + 1));
  }
  glyphcut::CChiEngCharSeg costs(nullptr);
  int count = 0;
  costs.charSetHigh = 0x0200;
  EXPECT_EQ(costs.CalAvgCost(l, count), 300) << "'0' and the stroke A440 are not counted";
  EXPECT_EQ(count, 1);
  costs.charSetHigh = 0x0600;
  EXPECT_EQ(costs.CalAvgCost(l, count), -1);
  EXPECT_EQ(count, 0);
}

// A line splits at a gap wider than twice its largest character size
// within 300 pixels of one of its ends, and only there.
TEST_F(CjkSegmenters, LinesSplitAtAWideGapNearAnEnd) {
  struct SCase {
    const char* name;
    std::vector<_MYRECT> boxes;
    Lines lines;
  };
  const SCase cases[] = {
      {"gap near the left end", {{4, 27, 11, 4, 0}, {60, 27, 67, 4, 0}, {71, 27, 78, 4, 0}},
       {"0:#(4,27,11,4)", "0:#(60,27,67,4)#(71,27,78,4)"}},
      // The split goes on with the right part only: the part cut off is
      // not split again.
      {"two gaps", {{4, 27, 11, 4, 0}, {60, 27, 67, 4, 0}, {71, 27, 78, 4, 0}, {200, 27, 207, 4, 0}},
       {"0:#(4,27,11,4)#(60,27,67,4)#(71,27,78,4)", "0:#(200,27,207,4)"}},
      {"gap no wider than twice the size", {{4, 27, 11, 4, 0}, {50, 27, 57, 4, 0}, {61, 27, 68, 4, 0}},
       {"0:#(4,27,11,4)#(50,27,57,4)#(61,27,68,4)"}},
      {"gap 300 from both ends",
       {{0, 27, 7, 4, 0}, {300, 27, 307, 4, 0}, {400, 27, 407, 4, 0}, {700, 27, 707, 4, 0}},
       {"0:#(0,27,7,4)#(300,27,307,4)#(400,27,407,4)#(700,27,707,4)"}},
      // A one-pixel character at the gap's start: nothing moves, the line
      // stays as it was.
      {"gap at the line's own edge", {{4, 27, 4, 4, 0}, {70, 27, 77, 20, 0}, {79, 27, 86, 20, 0}},
       {"0:#(4,27,4,4)#(70,27,77,20)#(79,27,86,20)"}},
  };
  for (const SCase& c : cases) {
    fakekernels::SLine line;
    Build(line, {c.boxes});
    glyphcut::CChiEngCharSeg segmenter(nullptr);
    segmenter.SplitByGap_4_Lum(line.blocks);
    EXPECT_EQ(AllLines(line.blocks, true), c.lines) << c.name;
  }
  {
    // Turned by 180 degrees the line reads right to left: the right part first.
    fakekernels::SLine line;
    Build(line, {{{4, 27, 11, 4, 0}, {60, 27, 67, 4, 0}, {71, 27, 78, 4, 0}}});
    glyphcut::CChiEngCharSeg segmenter(nullptr);
    segmenter.readingOrientation = 2;
    segmenter.SplitByGap_4_Lum(line.blocks);
    EXPECT_EQ(AllLines(line.blocks, true), (Lines{"0:#(60,27,67,4)#(71,27,78,4)", "0:#(4,27,11,4)"}));
  }
  // Through the segmenter, the image's orientation decides: the text comes
  // out line by line in reading order.
  for (const int pen : {2, 1}) {
    SetPenVersionC(pen);
    fakekernels::SLine line;
    Script().cjkLines = {{{'A', 900, 4, 27, 11, 4}, {'B', 900, 60, 27, 67, 4}, {'C', 900, 71, 27, 78, 4}}};
    const int orientation = Mixed(line, 34);
    EXPECT_EQ(orientation, pen == 1 ? 2 : 0);
    EXPECT_EQ(AllLines(line.blocks), pen == 1 ? (Lines{"0:BC", "0:A"}) : (Lines{"0:A", "0:BC"})) << pen;
  }
  fakekernels::SLine latin;
  Build(latin, {{{4, 27, 11, 4, 0}, {60, 27, 67, 4, 0}, {71, 27, 78, 4, 0}}}, 64);
  glyphcut::CChiEngCharSeg segmenter(nullptr);
  segmenter.SplitByGap_4_Lum(latin.blocks);
  EXPECT_EQ(latin.blocks.TotalLines(), 1u) << "a Latin line is not split";
}

// Widening: a low component is raised by 30; a component whose shape is not
// near square is extended toward its nearer neighbour to 10 beyond the gap.
TEST_F(CjkSegmenters, ComponentsAreRaisedAndExtendedTowardTheirNeighbour) {
  struct SCase {
    const char* name;
    std::vector<_MYRECT> boxes;
    Lines lines;
  };
  const SCase cases[] = {
      {"50 x 10 alone", {{10, 10, 59, 1, 0}}, {"0:(10,40,59,1)"}},
      {"100 x 40 with a neighbour 6 to its right", {{0, 40, 99, 1, 0}, {105, 40, 144, 1, 0}},
       {"0:(0,40,115,1)", "0:(105,40,144,1)"}},
      {"near square keeps its width", {{0, 40, 43, 1, 0}, {50, 40, 93, 1, 0}},
       {"0:(0,40,43,1)", "0:(50,40,93,1)"}},
  };
  for (const SCase& c : cases) {
    fakekernels::SLine line;
    Build(line, {c.boxes});
    auto* header = reinterpret_cast<pixeltools::BITMAPINFOHEADER*>(line.header.data());
    header->biWidth = 400;
    header->biHeight = 64;
    glyphcut::SLineBitmap view(line.record);
    glyphcut::CMixSegCCExt splitter(&view);
    uint8_t o = 0;
    splitter.ExtCCRect2(line.blocks, o);
    Lines out;
    for (const _BNODE* ch = line.blocks.GetHead()->child->child; ch; ch = ch->next)
      out.push_back("0:(" + std::to_string(ch->rect.left) + "," + std::to_string(ch->rect.top) + "," +
                    std::to_string(ch->rect.right) + "," + std::to_string(ch->rect.bottom) + ")");
    EXPECT_EQ(out, c.lines) << c.name;
  }
}

// The splitter's line pass: overlapping widened components become one line
// holding the components inside it; a line without tall components is not
// split.
TEST_F(CjkSegmenters, TheSplitterMakesALineOfEachMergedBox) {
  fakekernels::SLine line;
  // Components 40 high, widened by 4 on each side: the first two overlap
  // and merge into a box too wide to extend, the third is near square.
  Build(line, {{{4, 40, 63, 1, 0}, {66, 40, 125, 1, 0}, {200, 40, 239, 1, 0}}});
  auto* header = reinterpret_cast<pixeltools::BITMAPINFOHEADER*>(line.header.data());
  header->biWidth = 400;
  header->biHeight = 64;
  glyphcut::SLineBitmap view(line.record);
  glyphcut::CMixSegCCExt splitter(&view);
  uint8_t o = 0;
  ASSERT_EQ(splitter.CharSegmentation(line.blocks, o), 1);
  Lines lines = AllLines(line.blocks, true);
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (Lines{"0:#(200,40,239,1)", "0:#(4,40,63,1)#(66,40,125,1)"}));

  fakekernels::SLine low;
  Build(low, {{{4, 10, 11, 4, 0}}});
  const std::string before = low.Shape();
  EXPECT_EQ(splitter.CharSegmentation(low.blocks, o), 0);
  EXPECT_EQ(low.Shape(), before);
}

// Latin runs of more than three characters inside a line read as CJK are
// cut out into sub-lines of their own.
TEST_F(CjkSegmenters, LatinRunsAreCutOutOfCjkLines) {
  struct SCase {
    const char* name;
    uint16_t charSet;
    const char* text;  // '#' a CJK character
    Lines lines;       // in list order: sub-lines are put at the front
  };
  const SCase cases[] = {
      {"four letters between CJK", 0x0200, "##ABCD##", {"0:##", "128:ABCD", "0:##"}},
      {"three letters are not cut out", 0x0200, "##ABC###", {"0:##ABC###"}},
  };
  for (const SCase& c : cases) {
    fakekernels::SLine line;
    std::vector<_MYRECT> boxes;
    for (int i = 0; c.text[i]; ++i) {
      const auto left = static_cast<int16_t>(2 + 11 * i);
      boxes.push_back({left, 27, static_cast<int16_t>(left + 8), 4, 0});
    }
    Build(line, {boxes}, 128);
    int i = 0;
    for (_BNODE* ch = line.blocks.GetHead()->child->child; ch; ch = ch->next, ++i) {
      ch->wCandNum = 1;
      ch->wCandCode[0] = c.text[i] == '#' ? kHan : static_cast<uint16_t>(c.text[i]);
    }
    glyphcut::SLineBitmap view(line.record);
    glyphcut::CMixSegCCExt splitter(&view);
    splitter.charSetHigh = c.charSet;
    splitter.FindSucsiveEng(line.blocks);
    Lines lines = AllLines(line.blocks);
    std::reverse(lines.begin(), lines.end());
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

TEST(SdkPoint, AddsSubtractsAndCompares) {
  CSDKPoint p(3, 4);
  const CSDKtagSIZE s{10, 20};
  EXPECT_EQ(p + s, CSDKPoint(13, 24));
  EXPECT_EQ(p - CSDKPoint(1, 1), CSDKPoint(2, 3));
  p += s;
  p -= CSDKPoint(3, 4);
  EXPECT_EQ(p, CSDKPoint(s));
  p.Offset(1, -1);
  EXPECT_NE(p, CSDKPoint(s));
  EXPECT_EQ(CSDKPoint(), CSDKPoint(0, 0));
}

}  // namespace
