// The Latin-script line segmenter of the shipped library, reading the
// fixture line through fake alphabetic engines whose line results and
// single-character answers are scripted: which lines are read, with which
// class flags and subset, how the engine's boxes come back into the line
// image, and the accent pass of the Western European sets.
#include "testsupport/fakekernels/fake_log.h"
#include "testsupport/fakekernels/kernel_folder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using fakekernels::CallsStartingWith;
using fakekernels::Script;
using Lines = std::vector<std::string>;
using pixeltools::_BNODE;

constexpr int kCutHeight = 24;  // the fixture line's box, rows 4 to 27

// One character of an engine line result, rows counted from the cut's bottom.
std::vector<short> Entry(uint8_t code, uint8_t score, int left, int right, int rowTop, int rowBottom) {
  return {static_cast<short>(code | score << 8), static_cast<short>(left), static_cast<short>(right),
          static_cast<short>(kCutHeight - rowTop), static_cast<short>(kCutHeight - rowBottom)};
}

std::vector<short> Result(const std::vector<std::vector<short>>& entries) {
  std::vector<short> r{static_cast<short>(entries.size())};
  for (const auto& e : entries) r.insert(r.end(), e.begin(), e.end());
  return r;
}

// The first line's attribute and characters (code:left,top,right,bottom),
// in list order.
std::string Read(const fakekernels::SLine& line) {
  const _BNODE* l = line.blocks.pHead ? line.blocks.pHead->child : nullptr;
  if (!l) return "no line";
  std::string text = "L" + std::to_string(l->wAttr) + " top " + std::to_string(l->rect.top) + ":";
  for (const _BNODE* c = l->child; c; c = c->next)
    text += " " + std::to_string(c->wCandCode[0]) + ":" + std::to_string(c->rect.left) + "," +
            std::to_string(c->rect.top) + "," + std::to_string(c->rect.right) + "," + std::to_string(c->rect.bottom);
  return text;
}

class LatinLines : public testing::Test {
 protected:
  void SetUp() override {
    fakekernels::Reset();
    folder_.Add(GLYPHCUT_LIBRARY, "libglyphcut.so");
    folder_.AddAllFakes();
    segmentation_ = std::make_unique<fakekernels::SSegmentation>(folder_);
    ASSERT_NE(segmentation_->TestSegment, nullptr);
  }
  uint32_t Segment(fakekernels::SLine& line, uint16_t charSet, uint8_t layout = 19) {
    return line.Segment(segmentation_->TestSegment, charSet, 2, layout);
  }
  Lines EngineCalls() const {
    Lines calls = CallsStartingWith("QRKGetResult");
    for (const std::string& c : CallsStartingWith("QRKGetCharResult")) calls.push_back(c);
    return calls;
  }

  fakekernels::CKernelFolder folder_;
  std::unique_ptr<fakekernels::SSegmentation> segmentation_;
};

// Which lines the engine reads, and with which class flags and subset: the
// fixture's line is always read; a second line of the group, of the case's
// height and attribute, is read or marked 128.
TEST_F(LatinLines, LinesReadAndTheEngineModeAndSubset) {
  struct SCase {
    const char* name;
    uint16_t charSet;
    int lineHeight;  // the second line's rows, from row 4 up
    uint16_t lineAttr;
    const char* call;  // the engine's call for each line read
    bool secondRead;
  };
  const SCase cases[] = {
      {"letters and symbols", 0x0640, 24, 0, "QRKGetResult(5)", true},
      {"digits and symbols", 0x0680, 24, 0, "QRKGetResult(6)", true},
      {"every class", 0x06C0, 24, 0, "QRKGetResult(7)", true},
      {"no kernel set with all classes", 0x00C0, 24, 0, "QRKGetResult(7)", true},
      {"a 19-pixel line is not read", 0x0640, 19, 0, "QRKGetResult(5)", false},
      {"a 20-pixel line is read", 0x0640, 20, 0, "QRKGetResult(5)", true},
      {"Japanese reads a line of attribute 0", 0x0440, 24, 0, "QRKGetResult(5)", true},
      {"Japanese leaves a marked line", 0x0440, 24, 128, "QRKGetResult(5)", false},
      {"Western European country", 0x0940, 24, 0, "QRKGetResult_NEU(5, 4)", true},
      {"Eastern European country", 0x1580, 24, 0, "QRKGetResult_EEU(6, 4)", true},
      {"Greek", 0x1AC0, 24, 0, "QRKGetResult_GR(7, 2)", true},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    fakekernels::Reset();
    fakekernels::SLine line;
    _BNODE* group = line.blocks.pHead;
    _BNODE* second = line.blocks.RequestLine(group, group->child, nullptr,
                                             pixeltools::_MYRECT{4, static_cast<int16_t>(4 + c.lineHeight - 1), 88, 4, 0});
    ASSERT_NE(second, nullptr);
    second->wAttr = c.lineAttr;
    EXPECT_EQ(Segment(line, c.charSet), 1u);
    EXPECT_EQ(CallsStartingWith("QRKGetResult"), Lines(c.secondRead ? 2 : 1, c.call));
    const _BNODE* after = line.blocks.pHead->child->next;
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->wAttr, c.secondRead ? 64 : 128);
    EXPECT_EQ(line.blocks.pHead->wAttr, 255);
  }
}

// The engine's boxes come back into the line image: upright, and mirrored
// into the turned line for orientation 2; boxes the engine puts outside its
// cut are kept within it, at most 256 characters are taken, and a failing
// engine leaves the line empty.
TEST_F(LatinLines, BoxesMapBackIntoTheLineImage) {
  struct SCase {
    const char* name;
    uint8_t layout;
    std::vector<short> result;
    int lineAnswer;
    uint8_t orientation;
    std::string read;
  };
  const SCase cases[] = {
      {"upright", 19, Result({Entry('A', 20, 0, 9, 23, 0), Entry('b', 30, 20, 27, 15, 3)}), 1, 0,
       "L64 top 27: 98:24,19,31,7 65:4,27,13,4"},
      {"turned", 2, Result({Entry('A', 20, 0, 9, 23, 0), Entry('b', 30, 20, 27, 15, 3)}), 1, 2,
       "L64 top 27: 98:61,24,68,12 65:79,27,88,4"},
      {"outside the cut, upright", 19, Result({{'x', -3, 200, -10, 99}}), 1, 0, "L64 top 27: 120:4,27,88,4"},
      {"outside the cut, turned", 2, Result({{'x', -3, 200, -10, 99}}), 1, 2, "L64 top 27: 120:4,27,88,4"},
      {"engine fails", 19, Result({Entry('A', 20, 0, 9, 23, 0)}), 0, 0, "L64 top 27:"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    fakekernels::Reset();
    Script().lineResults.push_back(c.result);
    Script().lineAnswer = c.lineAnswer;
    fakekernels::SLine line;
    uint8_t layout = c.layout;
    EXPECT_EQ(line.Segment(segmentation_->TestSegment, 0x06C0, 2, layout), 1u);
    EXPECT_EQ(layout, c.orientation);
    EXPECT_EQ(Read(line), c.read);
  }

  // A count past 256 is taken as 256, within the engine's 2,048 entries.
  fakekernels::Reset();
  std::vector<std::vector<short>> many(256, Entry('i', 5, 1, 2, 20, 0));
  std::vector<short> result = Result(many);
  result[0] = 2000;
  result.resize(2048, 0);
  Script().lineResults.push_back(result);
  fakekernels::SLine line;
  EXPECT_EQ(Segment(line, 0x06C0), 1u);
  EXPECT_EQ(line.blocks.pHead->child->dwCustom, 0u);
  int n = 0;
  for (const _BNODE* c = line.blocks.pHead->child->child; c; c = c->next) ++n;
  EXPECT_EQ(n, 256);
}

// Under the Japanese set the engine's yen sign is a backslash.
TEST_F(LatinLines, JapaneseYenIsABackslash) {
  Script().lineResults.push_back(Result({Entry(0xA5, 10, 0, 9, 23, 0)}));
  fakekernels::SLine line;
  EXPECT_EQ(Segment(line, 0x0440), 1u);
  EXPECT_EQ(Read(line), "L64 top 27: 92:4,27,13,4");
}

// The fixture line with its first block cut down to a letter in rows 4 to
// 17 and a small accent above it (columns 6 to 9, rows 19 to 21).
void MakeAccentedLetter(fakekernels::SLine& line) {
  constexpr int kRowBytes = 12;
  for (int y = 18; y <= 27; ++y)
    for (int x = 4; x < 12; ++x) {
      const bool accent = y >= 19 && y <= 21 && x >= 6 && x <= 9;
      uint8_t& byte = line.bits[static_cast<size_t>(y) * kRowBytes + x / 8];
      const auto bit = static_cast<uint8_t>(0x80 >> (x % 8));
      byte = accent ? static_cast<uint8_t>(byte & ~bit) : static_cast<uint8_t>(byte | bit);
    }
}

// The accent pass: a letter that may carry an accent is read again with the
// mark found above it; an accepted code takes its place (O and o keep the
// letter's case) and the letter's box grows up to the mark.
TEST_F(LatinLines, AccentsAboveVowels) {
  struct SCase {
    const char* name;
    uint8_t letter;
    int answer;      // of the single-character entry
    uint8_t code;    // its best code
    uint8_t layout;
    std::string read;
    bool asked;
  };
  const SCase cases[] = {
      {"e with an acute accent", 'e', 1, 0xE9, 19, "L64 top 27: 233:4,21,11,4", true},
      {"o read with a capital accent", 'o', 1, 0xD3, 19, "L64 top 27: 243:4,21,11,4", true},
      {"O read with a small accent", 'O', 1, 0xF6, 19, "L64 top 27: 214:4,21,11,4", true},
      {"e read as a capital A with grave", 'e', 1, 0xC0, 19, "L64 top 27: 101:4,17,11,4", true},
      {"a consonant is not looked at", 'b', 1, 0xE9, 19, "L64 top 27: 98:4,17,11,4", false},
      {"no pass for a turned line", 'e', 1, 0xE9, 2, "L64 top 27: 101:81,27,88,14", false},
      {"the entry fails", 'e', 0, 0xE9, 19, "L64 top 27: 101:4,17,11,4", true},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    fakekernels::Reset();
    Script().lineResults.push_back(Result({Entry(c.letter, 10, 0, 7, 13, 0)}));
    Script().neuCharAnswer = c.answer;
    Script().neuCodes.push_back(c.code);
    fakekernels::SLine line;
    MakeAccentedLetter(line);
    uint8_t layout = c.layout;
    EXPECT_EQ(line.Segment(segmentation_->TestSegment, 0x07C0, 2, layout), 1u);
    EXPECT_EQ(Read(line), c.read);
    EXPECT_EQ(CallsStartingWith("QRKGetCharResult_NEU"), c.asked ? Lines{"QRKGetCharResult_NEU(7, 2)"} : Lines{});
  }
}

// A mark that touches the band's side, or one too small for the letter, is
// not an accent; the letter stays as the engine read it.
TEST_F(LatinLines, MarksThatAreNoAccents) {
  fakekernels::SLine line;  // the full block above the letter touches every side
  Script().lineResults.push_back(Result({Entry('e', 10, 0, 7, 13, 0)}));
  Script().neuCodes.push_back(0xE9);
  EXPECT_EQ(line.Segment(segmentation_->TestSegment, 0x07C0, 2), 1u);
  EXPECT_EQ(Read(line), "L64 top 27: 101:4,17,11,4");
  EXPECT_TRUE(CallsStartingWith("QRKGetCharResult_NEU").empty());
}

}  // namespace
