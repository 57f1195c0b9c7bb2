// The segmentation driver in this program, with spies in place of the
// segmenters and the fake kernels of a Chinese set loaded from a folder of
// their own: which segmenter runs in each mode, on which list and in what
// order, and how the line-type decision judges scripted Latin readings.
#include "ocr/glyphcut/kernels.h"
#include "ocr/glyphcut/segment.h"
#include "ocr/libfolder/lib_folder.h"
#include "testsupport/fakekernels/fake_log.h"
#include "testsupport/fakekernels/kernel_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using fakekernels::SChar;
using fakekernels::Script;
using pixeltools::_BLIST;
using pixeltools::_BNODE;
using pixeltools::_MYRECT;

class Driver : public testing::Test {
 protected:
  void SetUp() override {
    fakekernels::Reset();
    folder_.AddAllFakes();
    szPath = folder_.Path();
    ASSERT_EQ(glyphcut::LoadLib(0x0200, 0xD0), 1);
    fakekernels::Reset();
  }
  void TearDown() override {
    glyphcut::FreeLib(glyphcut::LastKernel());
    szPath.clear();
  }

  // DoCharSegment of the line with a character-set word and a layout code.
  int32_t Run(fakekernels::SLine& line, uint16_t charSet, int mode, uint8_t layout = 19) {
    view_ = std::make_unique<glyphcut::SLineBitmap>(line.record);
    glyphcut::CCharSegment segment(view_.get());
    line.settings.wCharSet = charSet;
    segment.settings = &line.settings;
    segment.charSetHigh = charSet & 0xFF00;
    segment.layoutCode = layout;
    Script().mainList = &line.blocks;
    uint8_t orientation = layout;
    return segment.DoCharSegment(line.blocks, orientation, mode);
  }

  fakekernels::CKernelFolder folder_;
  std::unique_ptr<glyphcut::SLineBitmap> view_;
};

TEST_F(Driver, EachModeRunsItsSegmentersOnTheirLists) {
  const std::string mixed = "mixed on main (layout 19, set 0x0200, orientation 19)";
  const std::string recog = "RecogLine(0, 0x0200, 0, 0, gb 0)";
  struct SCase {
    uint16_t charSet;
    int mode;
    uint8_t layout;
    std::vector<std::string> calls;
  };
  const SCase cases[] = {
      {0x02D0, 1, 19, {}},
      {0x02D0, 2, 19, {"Latin on main (layout 19, set 0x0200, orientation 19)", "QRKGetResult(7)"}},
      // The Japanese set reads the list itself, with neither the splitter
      // nor the line-type decision.
      {0x04D0, 3, 19, {"mixed on main (layout 19, set 0x0400, orientation 19)", "RecogLineJAP(0, 0x0400, 0)"}},
      {0x0210, 3, 19, {"splitter on copy (layout 19, set 0x0200, orientation 19)", mixed, recog}},
      // The decision reads the split copy; the detector (answering CJK by
      // default here) leaves no Latin line, so the mixed reading runs on
      // the list.
      {0x02D0, 3, 19,
       {"splitter on copy (layout 19, set 0x0200, orientation 19)",
        "Latin on copy (layout 19, set 0x0000, orientation 19)", "QRKGetResult(7)", "EngDetect(94x32) = 0",
        "mixed on main (layout 19, set 0x0200, orientation 0)", recog}},
      {0x02D0, 4, 19, {"splitter on main (layout 19, set 0x0200, orientation 19)"}},
      {0x02D0, 5, 19, {mixed, recog}},
      {0x02D0, 6, 19,
       {mixed, recog, "Latin on copy (layout 19, set 0x0000, orientation 0)", "QRKGetResult(7)",
        "merge copy into main (horizontal)"}},
      {0x02D0, 0, 19,
       {mixed, recog, "Latin on copy (layout 19, set 0x0000, orientation 0)", "QRKGetResult(7)",
        "merge copy into main (horizontal)"}},
      // A vertical reading gives the Latin segmenter the set and keeps the
      // mixed reading's orientation.
      {0x02D0, 6, 17,
       {"mixed on main (layout 17, set 0x0200, orientation 17)", "RecogLine(0, 0x0200, 0, 0, gb 0)",
        "Latin on copy (layout 17, set 0x0200, orientation 1)", "QRKGetResult(7)",
        "merge copy into main (vertical)"}},
      {0x0210, 6, 19, {mixed, recog}},
      {0x02D0, 7, 19, {}},
  };
  for (const SCase& c : cases) {
    ASSERT_EQ(glyphcut::LoadLib(c.charSet & 0xFF00, c.charSet & 0xFF), 1);
    fakekernels::Reset();
    Script().detectDefault = 0;
    fakekernels::SLine line;
    const std::string before = line.Shape();
    EXPECT_EQ(Run(line, c.charSet, c.mode, c.layout), 1);
    EXPECT_EQ(fakekernels::Calls(), c.calls) << "set 0x" << std::hex << c.charSet << std::dec << " mode " << c.mode;
    if (c.mode == 1 || c.mode == 7) {
      EXPECT_EQ(line.Shape(), before) << "mode " << c.mode;
    }
  }
}

TEST_F(Driver, ModeTwoMarksTheFirstLineLatin) {
  fakekernels::SLine line;
  ASSERT_EQ(Run(line, 0x02D0, 2), 1);
  EXPECT_EQ(line.blocks.GetHead()->child->wAttr, 64);
}

// Mode 3 without the flags byte 0x10: once a line of the split copy reads
// as Latin text, the copy's mixed reading becomes the list, one line.
TEST_F(Driver, ModeThreeTakesTheSplitCopyWhenALineReadsAsLatin) {
  fakekernels::SLine line;
  Script().latinLines = {fakekernels::Reading("Hello wo"), fakekernels::Reading("Hello wo")};
  ASSERT_EQ(Run(line, 0x02D0, 3), 1);
  const std::vector<std::string> calls = fakekernels::Calls();
  const std::vector<std::string> expected = {
      "splitter on copy (layout 19, set 0x0200, orientation 19)",
      "Latin on copy (layout 19, set 0x0000, orientation 19)",
      "QRKGetResult(7)",
      "EngDetect(94x32) = 1",
      "mixed on copy (layout 19, set 0x0200, orientation 0)",
      "RecogLine(0, 0x0200, 0, 0, gb 0)",
      "Latin runs on main",
      "Latin on main (layout 19, set 0x0000, orientation 0)",
      "QRKGetResult(7)",
      "EngDetect(94x32) = 1",
  };
  EXPECT_EQ(calls, expected) << fakekernels::CallsText();
  ASSERT_NE(line.blocks.GetHead(), nullptr);
  EXPECT_EQ(line.blocks.GetHead()->next, nullptr) << "one group";
  const _BNODE* merged = line.blocks.GetHead()->child;
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->next, nullptr) << "one line";
  EXPECT_EQ(merged->wAttr, 128);
  std::string text;
  for (const _BNODE* c = merged->child; c; c = c->next) text += static_cast<char>(c->wCandCode[0]);
  EXPECT_EQ(text, "Hello wo");
}

// One group of one line with `characters` grouped characters, `width`
// wide and 24 high, and a second line when asked.
struct SGroup {
  fakekernels::SLine line;
  explicit SGroup(int characters, bool secondLine = false, int width = 10) {
    line.blocks.Destructor();
    line.blocks.Constructor(1000, 500);
    const auto right = static_cast<int16_t>(4 + width * characters - 1);
    _BNODE* g = line.blocks.RequestGroup(nullptr, nullptr, _MYRECT{4, 27, right, 4, 0});
    _BNODE* l = line.blocks.RequestLine(g, nullptr, nullptr, _MYRECT{4, 27, right, 4, 0});
    _BNODE* previous = nullptr;
    for (int i = 0; i < characters; ++i) {
      const auto left = static_cast<int16_t>(4 + width * i);
      previous = line.blocks.RequestCharacter(l, previous, nullptr,
                                              _MYRECT{left, 27, static_cast<int16_t>(left + width - 1), 4, 0});
    }
    if (secondLine) line.blocks.RequestLine(g, l, nullptr, _MYRECT{200, 27, 300, 4, 0});
  }
};

std::vector<SChar> Scored(const std::string& text, const std::vector<uint16_t>& scores) {
  std::vector<SChar> chars = fakekernels::Reading(text);
  for (size_t i = 0; i < chars.size() && i < scores.size(); ++i) chars[i].score = scores[i];
  return chars;
}

TEST_F(Driver, LineTypeDecisionJudgesTheLatinReadingOfEachLine) {
  struct SCase {
    const char* what;
    int grouped;
    std::vector<SChar> reading;
    int useDetector;
    int32_t result;
    int width = 10;
  };
  const SCase cases[] = {
      {"letters and a space", 8, fakekernels::Reading("Hello wo"), 0, 2},
      {"symbols", 8, fakekernels::Reading("#$%&*+=!"), 0, 3},
      {"7 of 8 characters", 8, fakekernels::Reading("Hello w"), 0, 3},
      {"19 of 20 characters", 20, fakekernels::Reading("abcdefghijklmnopqrs"), 0, 2},
      {"18 of 20 characters", 20, fakekernels::Reading("abcdefghijklmnopqr"), 0, 3},
      // A trailing space is bad: a third of three characters.
      {"trailing space", 3, fakekernels::Reading("ab "), 0, 2},
      {"trailing space, detector", 3, fakekernels::Reading("ab "), 1, 3},
      // Narrow letters wider than half their height are bad.
      {"narrow letters", 4, fakekernels::Reading("Illl"), 0, 2, 10},
      {"narrow letters wider than half their height", 4, fakekernels::Reading("Illl"), 0, 3, 14},
      // Four Latin characters pass with three good ones (74 %), others need
      // 85 %, or 81 % with the detector.
      {"3 of 4 good", 4, Scored("abcd", {10, 10, 10, 90}), 0, 2},
      {"4 of 5 good", 5, Scored("abcde", {10, 10, 10, 10, 90}), 0, 3},
      {"5 of 6 good", 6, Scored("abcdef", {10, 10, 10, 10, 10, 90}), 0, 3},
      {"5 of 6 good, detector", 6, Scored("abcdef", {10, 10, 10, 10, 10, 90}), 1, 2},
  };
  for (const SCase& c : cases) {
    fakekernels::Reset();
    SGroup group(c.grouped, false, c.width);
    Script().latinLines = {c.reading};
    Script().mainList = &group.line.blocks;
    view_ = std::make_unique<glyphcut::SLineBitmap>(group.line.record);
    glyphcut::CCharSegment segment(view_.get());
    segment.settings = &group.line.settings;
    segment.layoutCode = 19;
    uint8_t orientation = 19;
    int16_t lineCount = 0;
    EXPECT_EQ(segment.DecideLineType(group.line.blocks, orientation, lineCount, c.useDetector), c.result) << c.what;
    EXPECT_EQ(lineCount, 1) << c.what;
    const _BNODE* head = group.line.blocks.GetHead();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->next, nullptr) << c.what << ": the Latin reading's group went back";
    ASSERT_NE(head->child, nullptr);
    EXPECT_EQ(head->child->wAttr, c.result == 2 ? 64 : 128) << c.what;
    if (c.result == 2) {
      std::string text;
      for (const _BNODE* ch = head->child->child; ch; ch = ch->next) text += static_cast<char>(ch->wCandCode[0]);
      std::string expected;
      for (const SChar& ch : c.reading) expected += static_cast<char>(ch.code);
      std::sort(text.begin(), text.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(text, expected) << c.what << ": the Latin characters replace the grouped ones";
    }
  }
}

TEST_F(Driver, LinesTheDetectorDoesNotCallLatinAreNotJudged) {
  for (const int32_t answer : {0, 2, -1}) {
    fakekernels::Reset();
    SGroup group(8);
    Script().latinLines = {fakekernels::Reading("Hello wo")};
    Script().detectDefault = answer;
    view_ = std::make_unique<glyphcut::SLineBitmap>(group.line.record);
    glyphcut::CCharSegment segment(view_.get());
    uint8_t orientation = 19;
    int16_t lineCount = 0;
    EXPECT_EQ(segment.DecideLineType(group.line.blocks, orientation, lineCount, 1), 3) << answer;
    EXPECT_EQ(lineCount, 1);
    EXPECT_EQ(group.line.blocks.GetHead()->child->wAttr, 0) << "the grouped line is untouched";
    // The detector saw the line's box widened by 5 pixels, within the image.
    EXPECT_EQ(fakekernels::CallsStartingWith("EngDetect"),
              std::vector<std::string>{"EngDetect(89x32) = " + std::to_string(answer)});
  }
  glyphcut::CCharSegment segment(view_.get());
  EXPECT_FALSE(segment.IsEngLine(nullptr));
}

// With a second line compared, a Latin first line answers 3; lineCount
// says how many lines were compared.
TEST_F(Driver, ALatinLineAmongTwoAnswersThreeWithTheCount) {
  SGroup group(8, true);
  Script().latinLines = {fakekernels::Reading("Hello wo"), fakekernels::Reading("Hello wo")};
  view_ = std::make_unique<glyphcut::SLineBitmap>(group.line.record);
  glyphcut::CCharSegment segment(view_.get());
  uint8_t orientation = 19;
  int16_t lineCount = 0;
  EXPECT_EQ(segment.DecideLineType(group.line.blocks, orientation, lineCount, 0), 3);
  EXPECT_EQ(lineCount, 2);
  const _BNODE* first = group.line.blocks.GetHead()->child;
  EXPECT_EQ(first->wAttr, 64);
  EXPECT_EQ(first->next->wAttr, 128) << "the second line has no grouped characters: not Latin";
}

}  // namespace
