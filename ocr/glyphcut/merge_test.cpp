// The merges of a CJK line's mixed reading with its Latin reading, on
// readings built by hand: whole lines replaced, Latin words taken over the
// CJK characters under them, look-alike CJK characters kept, runs of three
// capitals and of narrow letters, and the origin mark of what was taken.
#include "ocr/glyphcut/block_tools.h"
#include "ocr/glyphcut/segment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using glyphcut::CCharSegment;
using glyphcut::Held;
using pixeltools::_BLIST;
using pixeltools::_BNODE;
using pixeltools::_MYRECT;

constexpr uint16_t kCjk = Held(0xA4A4);  // a CJK character that looks like nothing Latin (Big5, GB alike)
constexpr uint16_t kBig5One = Held(0xA440);
constexpr uint16_t kGbOne = Held(0xD2BB);

struct SList {
  _BLIST list{};
  _BNODE* line = nullptr;
  SList() {
    list.Constructor(500, 300);
    _BNODE* g = list.RequestGroup(nullptr, nullptr, _MYRECT{0, 27, 0, 4, 0});
    line = list.RequestLine(g, nullptr, nullptr, _MYRECT{0, 27, 0, 4, 0});
  }
  ~SList() { list.Destructor(); }
  SList(const SList&) = delete;
  SList& operator=(const SList&) = delete;

  // Appends a character, the line's box grown to hold it.
  _BNODE* Add(uint16_t code, uint16_t score, int left, int right, int top = 27, int bottom = 4) {
    _BNODE* last = line->child;
    while (last && last->next) last = last->next;
    const _MYRECT box{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
                      static_cast<int16_t>(bottom), 0};
    _BNODE* c = list.RequestCharacter(line, last, nullptr, box);
    c->wCandNum = 1;
    c->wCandCode[0] = code;
    c->wCandScore[0] = score;
    if (!last) line->rect = box;
    line->rect.left = std::min(line->rect.left, box.left);
    line->rect.right = std::max(line->rect.right, box.right);
    line->rect.top = std::max(line->rect.top, box.top);
    line->rect.bottom = std::min(line->rect.bottom, box.bottom);
    return c;
  }
  // One character of text per cell of width w from left on, one score.
  void Text(const std::string& text, uint16_t score, int left, int w = 20) {
    for (char ch : text) {
      Add(static_cast<uint8_t>(ch), score, left, left + w - 1);
      left += w;
    }
  }
};

// The first line of the head group: ASCII as itself, two-byte codes in the
// code page's notation in brackets; "+" after a character with origin mark 69.
std::string Read(_BLIST& list) {
  const _BNODE* line = glyphcut::FirstLine(list);
  std::string out;
  for (const _BNODE* c = line ? line->child : nullptr; c; c = c->next) {
    const uint16_t code = c->wCandCode[0];
    if (code < 256) {
      out += static_cast<char>(code);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "[%04X]", static_cast<unsigned>(Held(code)));
      out += hex;
    }
    if (c->dwCustom2 == 69) out += "+";
  }
  return out;
}

struct SMerge {
  SList main, latin;
  std::string Run(uint16_t charSetHigh, bool vertical) {
    CCharSegment segment(nullptr);
    segment.charSetHigh = charSetHigh;
    if (vertical) segment.Merge2OcrResultVer(main.list, latin.list);
    else segment.Merge2OcrResultHor(main.list, latin.list);
    return Read(main.list);
  }
};

// A horizontal line whose Latin reading is good across (almost) the whole
// line, or whose CJK reading holds nothing but single-byte characters, is
// the Latin reading; a clear Japanese character in the CJK reading keeps it.
TEST(MergeReadings, WholeLinesTakeTheLatinReading) {
  struct SCase {
    const char* name;
    uint16_t cs;
    std::vector<std::pair<uint16_t, uint16_t>> cjk;  // code and distance, 20 pixels each from 0
    int latinLeft;                                   // "Word" from here, 20 pixels a letter
    std::string expected;
  };
  const SCase cases[] = {
      {"Big5, good across the line", 0x0200, {{kCjk, 1500}, {kCjk, 1500}, {kCjk, 1500}, {kCjk, 1500}}, 0, "Word"},
      // 80 of 100 pixels is too narrow for the whole line; the CJK
      // characters read well, so nothing is taken.
      {"Big5, too narrow", 0x0200,
       {{kCjk, 500}, {kCjk, 500}, {kCjk, 500}, {kCjk, 500}, {kCjk, 500}}, 20,
       "[A4A4][A4A4][A4A4][A4A4][A4A4]"},
      {"only single-byte", 0x0300, {{'W', 900}, {'o', 900}, {'r', 1900}, {'c', 900}, {'l', 900}}, 0, "Word"},
      {"Japanese, only single-byte", 0x0400, {{'W', 900}, {'o', 900}, {'n', 900}}, 30, "Word"},
      // Not replaced: only the letters past the CJK reading's end are added.
      {"Japanese, a clear kanji", 0x0400, {{'W', 900}, {Held(0x8EE8), 700}, {'n', 900}}, 30, "W[8EE8]nrd"},
      {"Japanese, a yen sign", 0x0400, {{'W', 900}, {0x5C, 1900}, {'n', 900}}, 30, "W\\nrd"},
  };
  for (const SCase& c : cases) {
    SMerge m;
    int x = 0;
    for (const auto& [code, score] : c.cjk) {
      m.main.Add(code, score, x, x + 19);
      x += 20;
    }
    m.latin.Text("Word", 10, c.latinLeft);
    EXPECT_EQ(m.Run(c.cs, false), c.expected) << c.name;
  }
}

// The copy of the Latin reading takes the place of main's head group only:
// main's other groups stay, and the copy goes from latin into main.
TEST(MergeReadings, AWholeLineReplacementKeepsTheOtherGroups) {
  SMerge m;
  m.main.Text("rn", 900, 0, 40);
  _BNODE* second = m.main.list.RequestGroup(m.main.list.GetHead(), nullptr, _MYRECT{0, 60, 50, 40, 0});
  _BNODE* other = m.main.list.RequestLine(second, nullptr, nullptr, second->rect);
  m.main.list.RequestCharacter(other, nullptr, nullptr, second->rect)->wCandCode[0] = 'x';
  m.latin.Text("m", 10, 0, 80);
  EXPECT_EQ(m.Run(0x0200, false), "m");
  ASSERT_NE(m.main.list.GetHead()->next, nullptr);
  EXPECT_EQ(m.main.list.GetHead()->next->child->child->wCandCode[0], 'x');
  EXPECT_EQ(m.main.list.TotalGroups(), 2u);
  EXPECT_EQ(Read(m.latin.list), "m");
}

// Vertically read GB text with an English word: the CJK characters under
// four good letters give way to them (marked 69); a CJK character read
// below distance 1000 stays, and the letter over it is not taken. The
// set's horizontal stroke gives way to any good letter, whatever its
// distance.
TEST(MergeReadings, VerticalWordsReplaceTheCjkCharactersUnderThem) {
  struct SCase {
    uint16_t underS;  // the CJK character under the word's last letter
    uint16_t underSScore;
    std::string expected;
  };
  const SCase cases[] = {
      {kCjk, 1500, "[A4A4]W+o+r+d+s+[A4A4]"},
      {kCjk, 900, "[A4A4]W+o+r+d+[A4A4][A4A4]"},
      {kGbOne, 500, "[A4A4]W+o+r+d+s+[A4A4]"},
  };
  for (const SCase& c : cases) {
    SMerge m;
    m.main.Add(kCjk, 800, 0, 19);
    for (int i = 0; i < 4; ++i) m.main.Add(kCjk, 1500, 20 + 20 * i, 39 + 20 * i);
    m.main.Add(c.underS, c.underSScore, 100, 119);
    m.main.Add(kCjk, 800, 120, 139);
    m.latin.Add('x', 200, 0, 19);
    m.latin.Text("Words", 10, 20);
    m.latin.Add('x', 200, 120, 139);
    EXPECT_EQ(m.Run(0x0300, true), c.expected) << c.underSScore;
  }
}

// A "-" read over the horizontal stroke that is more than twice as wide as
// high keeps the stroke (horizontal); over a squarer one it is taken, and
// what the horizontal merge adds carries no origin mark.
TEST(MergeReadings, HorizontalDashOverTheStroke) {
  for (const int strokeHeight : {8, 20}) {
    SMerge m;
    m.main.Add(kCjk, 1500, 0, 19);
    m.main.Add(kBig5One, 1500, 20, 59, 20, 21 - strokeHeight);
    m.main.Add(kCjk, 1500, 60, 79);
    m.main.Add(kCjk, 600, 80, 159);
    m.latin.Add('a', 10, 0, 19);
    m.latin.Add('-', 10, 20, 59, 14, 12);
    m.latin.Add('b', 10, 60, 79);
    EXPECT_EQ(m.Run(0x0200, false), strokeHeight == 8 ? "[A4A4][A440][A4A4][A4A4]" : "a-b[A4A4]")
        << strokeHeight;
  }
}

// Vertically, a run of exactly three is taken only when it is capitals or
// letters that look alike in both cases, and not all of l, I, o and O; the
// line needs a run of four good letters elsewhere.
TEST(MergeReadings, VerticalRunsOfThree) {
  struct SCase {
    std::string three;
    bool taken;
  };
  const SCase cases[] = {{"ABC", true}, {"kox", true}, {"IOl", false}, {"abc", false}};
  for (const SCase& c : cases) {
    SMerge m;
    for (int i = 0; i < 10; ++i) m.main.Add(kCjk, i == 4 || i == 8 ? 800 : 1500, 20 * i, 20 * i + 19);
    m.latin.Text("Text", 10, 0);
    m.latin.Add('#', 200, 80, 99);
    m.latin.Text(c.three, 10, 100);
    m.latin.Add('#', 200, 160, 179);
    m.latin.Add('#', 200, 180, 199);
    std::string three = "[A4A4][A4A4][A4A4]";
    if (c.taken) three = std::string() + c.three[0] + "+" + c.three[1] + "+" + c.three[2] + "+";
    EXPECT_EQ(m.Run(0x0200, true), "T+e+x+t+[A4A4]" + three + "[A4A4][A4A4]") << c.three;
  }
}

// Vertically, a run of narrow letters inside a word whose heights differ by
// more than 3 pixels is not Latin text: the word falls apart into pieces
// too short to take.
TEST(MergeReadings, VerticalNarrowRunsMustLineUp) {
  for (const int shorter : {0, 3, 4}) {
    SMerge m;
    for (int i = 0; i < 8; ++i) m.main.Add(kCjk, 1500, 20 * i, 20 * i + 19);
    m.latin.Text("Wo", 10, 0);
    m.latin.Add('l', 10, 46, 49);
    m.latin.Add('l', 10, 66, 69, 27 - shorter);
    m.latin.Add('1', 10, 86, 89);
    m.latin.Text("rd", 10, 100);
    m.latin.Add('#', 200, 140, 159);
    const std::string taken = "W+o+l+l+1+r+d+[A4A4]";
    std::string kept;
    for (int i = 0; i < 8; ++i) kept += "[A4A4]";
    EXPECT_EQ(m.Run(0x0200, true), shorter > 3 ? kept : taken)
        << shorter;
  }
}

// Nothing happens without a Latin character that has candidates, and a
// Latin line of many more characters than the CJK one is taken in one call
// without reading past either table.
TEST(MergeReadings, DegenerateReadings) {
  {
    SMerge m;
    m.main.Add(kCjk, 1500, 0, 19);
    m.latin.Add('W', 10, 0, 19)->wCandNum = 0;
    EXPECT_EQ(m.Run(0x0200, false), "[A4A4]");
    EXPECT_EQ(m.Run(0x0200, true), "[A4A4]");
  }
  for (const bool vertical : {false, true}) {
    SMerge m;
    m.main.Add(kCjk, 1500, 0, 299);
    m.main.Add(kCjk, 600, 300, 319);
    for (int i = 0; i < 300; ++i) m.latin.Add('a', 10, i, i);
    const std::string out = m.Run(0x0400, vertical);
    EXPECT_FALSE(out.empty());
  }
}

TEST(MergeReadings, LineStatistics) {
  SList l;
  l.Add('H', 10, 0, 9, 30, 10);    // a capital of 21
  l.Add('b', 10, 10, 19, 30, 9);   // an ascender of 22
  l.Add('a', 10, 20, 29, 24, 10);  // x height 15
  l.Add('O', 10, 30, 39, 40, 10);  // left out
  l.Add(kCjk, 1500, 40, 59, 30, 11);
  l.Add(kCjk, 2500, 60, 79, 60, 11);  // too far
  int cap = 0, x = 0, w = 0, h = 0;
  CCharSegment::GetEngHeight(l.line, cap, x);
  EXPECT_EQ(cap, 21);
  EXPECT_EQ(x, 15);
  l.line->child->wCandScore[0] = 55;  // no good capital: the taller average
  CCharSegment::GetEngHeight(l.line, cap, x);
  EXPECT_EQ(cap, 22);
  CCharSegment::GetChiWH(l.line, w, h);
  EXPECT_EQ(w, 20);
  EXPECT_EQ(h, 20);
}

}  // namespace
