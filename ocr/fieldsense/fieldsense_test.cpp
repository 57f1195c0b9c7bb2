/*
 * Checks the line corrections on block lists laid out by hand from boxes and codes, and on lines
 * rendered from a font. SBlocks owns a list of one group; SRun sends it through
 * Understanding_4_Lum, where sorting, spacing and the look-alike rules act together, while
 * SCorrector prepares a CLumentaUdStd so that one rule can be called by itself. The corrections
 * edit nodes in place, so a case builds its own list and reads the result back, often through
 * Codes. Many thresholds are pinned by two inputs that differ by one column, so changing a layout
 * number by one can change what a test proves.
 */
#include "ocr/fieldsense/code_forms.h"
#include "ocr/fieldsense/fieldsense.h"
#include "ocr/fieldsense/understand.h"
#include "testsupport/linerender/line_renderer.h"
#include "testsupport/lineblocks/line_blocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace fieldsense {
namespace {

// A 1-bit image, all paper unless inked, with the packed header the
// corrections read.
struct SImage {
  // The stride is the row length in bytes, rounded up to a multiple of 4 as a DIB needs: 40 pixels
  // give (40 + 31) / 32 * 4 = 8 bytes.
  int width, height, stride;
  std::vector<uint8_t> block;
  SImage(int w, int h) : width(w), height(h), stride((w + 31) / 32 * 4) {
    // One allocation holds the 40-byte header, the 8-byte palette and the rows, in that order.
    // Filling it with 0xFF makes each pixel 1, which is paper; header and palette are then written
    // over the front.
    block.assign(40 + 8 + static_cast<size_t>(stride) * h, 0xFF);
    pixeltools::BITMAPINFOHEADER header{40, w, h, 1, 1, 0, static_cast<uint32_t>(stride * h), 0, 0, 2, 2};
    std::memcpy(block.data(), &header, sizeof header);
    // Entry 0 is black and entry 1 is white, so a cleared bit is ink.
    const uint8_t palette[8] = {0, 0, 0, 0, 255, 255, 255, 0};
    std::memcpy(block.data() + 40, palette, 8);
  }
  // Blackens a rectangle whose four edges are inclusive. Row 0 is the bottom row, because the
  // height in the header is positive, and the leftmost pixel of a byte is its high bit. Nothing is
  // clipped, so the rectangle must lie inside the image.
  void Ink(int left, int bottom, int right, int top) {
    for (int y = bottom; y <= top; ++y)
      for (int x = left; x <= right; ++x) block[48 + static_cast<size_t>(y) * stride + x / 8] &= ~(0x80 >> (x % 8));
  }
  // The pointers lead into block, so they hold only while this image lives and its vector is not
  // resized.
  _BITMAPPTR Ptr() { return {block.data(), block.data() + 40, block.data() + 48}; }
};

// Takes the edges as left, bottom, right, top, although the record stores top before right and
// bottom last. Edges are inclusive: a character 10 wide at x runs from x to x + 9. Coordinates
// must fit in 16 bits.
_MYRECT Box(int left, int bottom, int right, int top) {
  return {static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
          static_cast<int16_t>(bottom), 0};
}

// A block list of one group; lines are added with their characters.
struct SBlocks {
  _BLIST list{};
  _BNODE* group = nullptr;
  // The group must exist before a line is requested, since Line hangs its lines from it.
  SBlocks() {
    list.Constructor(1000, 500);
    group = list.RequestGroup(nullptr, nullptr, Box(0, 0, 4000, 60));
  }
  ~SBlocks() { list.Destructor(); }
  // Appends a line after the last one, with a null predecessor for the first. An attribute of 64
  // marks a Latin line; the default 128 is what the tests of CJK and mixed lines use.
  _BNODE* Line(uint16_t attr = 128) {
    _BNODE* last = group->child;
    while (last && last->next) last = last->next;
    _BNODE* line = list.RequestLine(group, last, nullptr, Box(0, 0, 4000, 40));
    line->wAttr = attr;
    return line;
  }
  // Appends a character at the end of the line whatever its box says, which lets a test build a
  // line whose list order differs from its order on the page. The code becomes the first candidate
  // and the entries of more follow it, up to ten together. Double-byte codes must already be in
  // memory form.
  _BNODE* Add(_BNODE* line, uint16_t code, _MYRECT box, std::vector<uint16_t> more = {}) {
    _BNODE* last = line->child;
    while (last && last->next) last = last->next;
    _BNODE* c = list.RequestCharacter(line, last, nullptr, box);
    c->wCandCode[0] = code;
    c->wCandNum = 1;
    for (uint16_t m : more) c->wCandCode[c->wCandNum++] = m;
    c->wMark = 1;
    return c;
  }
  // Characters of equal size from left to right: one code per entry, each
  // gap the number of empty columns before the character.
  void Row(_BNODE* line, const std::vector<uint16_t>& codes, const std::vector<int>& gaps, int w = 10, int h = 14) {
    int x = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
      // A gap counts empty columns, so the left edge of a character minus the right edge of the
      // one before is the gap plus 1. Characters beyond the end of gaps touch the one before.
      x += i < gaps.size() ? gaps[i] : 0;
      Add(line, codes[i], Box(x, 0, x + w - 1, h - 1));
      x += w;
    }
  }
};

// Reads the first candidate of each node in list order, inserted spaces included. The values are
// raw node codes widened to 16 bits, not Unicode, so an ideograph must be compared with its code.
std::u16string Codes(_BNODE* line) {
  std::u16string s;
  for (_BNODE* c = line->child; c; c = c->next) s.push_back(static_cast<char16_t>(c->wCandCode[0]));
  return s;
}

std::u16string Ascii(const char* text) {
  std::u16string s;
  // The cast to an unsigned byte keeps codes above 127 positive: 0xE0 becomes 0x00E0, where a
  // signed char would give 0xFFE0 and match no node.
  for (const char* p = text; *p; ++p) s.push_back(static_cast<uint8_t>(*p));
  return s;
}

// GB2312 codes as the nodes hold them.
const uint16_t kZhong = InMemory(0xD6D0);  // 中
// The lead byte moves to the low half: 0xCEC4 becomes 0xC4CE.
const uint16_t kWen = InMemory(0xCEC4);    // 文

// Runs a list through the exported entry over a blank image, so no result can come from ink. The
// settings outlive a run, but Run writes the character set and the flags each time, so an omitted
// flag argument clears the one from the run before.
struct SRun {
  SImage image{64, 64};
  SEGMENTATION::_SETTINGS settings{};
  int Run(SBlocks& b, uint16_t charSet, uint8_t orientation = 0, uint16_t flags = 0) {
    settings.wCharSet = charSet;
    settings.wFlags = flags;
    _BITMAPPTR ptr = image.Ptr();
    return Understanding_4_Lum(&ptr, 64, 64, &b.list, &settings, orientation);
  }
};

// A corrector over an image, set up as the dispatcher sets it up.
struct SCorrector {
  // Members are initialized in the order they are declared, and c receives the address of bitmap,
  // so bitmap has to come first.
  pixeltools::CHDBitmap bitmap;
  CLumentaUdStd c;
  SCorrector(SImage& image, uint16_t charSet) : bitmap(image.Ptr()), c(&bitmap) {
    c.SetCharSetWord(charSet);
    // Only the high byte of the word selects the set, so the low byte is masked off before the
    // comparison.
    c.SetGB((charSet & 0xFF00) == kSetGB);
  }
};

// ---- the driver -----------------------------------------------------------

TEST(Understanding, LatinLinesOfSetsWithoutCorrectionsAreOnlySorted) {
  for (uint16_t set : {kSetEnglish, kSetDutch, kSetFrench}) {
    SBlocks b;
    _BNODE* line = b.Line(64);
    // The nodes go in from right to left, so a result that reads from left to right proves that
    // the line was sorted.
    b.Add(line, 'b', Box(24, 0, 33, 13));
    b.Add(line, '1', Box(12, 0, 21, 13));
    b.Add(line, 'a', Box(0, 0, 9, 13));
    SRun run;
    EXPECT_EQ(run.Run(b, set), 1);
    // French settles the 1 between letters; the others only sort.
    EXPECT_EQ(Codes(line), Ascii(set == kSetFrench ? "alb" : "a1b")) << set;
  }
}

TEST(Understanding, SpacesNeedOneDoubleByteCharacterInTheLine) {
  for (bool wide : {false, true}) {
    SBlocks b;
    _BNODE* line = b.Line();
    // Twenty empty columns before d stand out against gaps of 3 in both rounds; only the last
    // character differs. The gap alone is therefore not enough: without a double-byte character
    // the line gets no space.
    b.Row(line, {'a', 'b', 'c', 'd', 'e', 'f', static_cast<uint16_t>(wide ? kZhong : 'g')}, {0, 3, 3, 20, 3, 3, 3});
    SRun run;
    run.Run(b, kSetGB);
    EXPECT_EQ(Codes(line).find(u' ') != std::u16string::npos, wide);
  }
}

TEST(Understanding, LinesAfterTheEndMarkerAreLeftAlone) {
  SBlocks b;
  _BNODE* first = b.Line();
  b.Row(first, {kZhong, '0', '1', 'l', '2'}, {0, 2, 2, 2, 2});
  _BNODE* marker = b.Line();
  // The marker is a line without characters, recognized by dwCustom. Both neighbours hold the same
  // text, so the l that turns into 1 before it and stays l after it shows where the work stops.
  marker->dwCustom = kEndMarkerLine;
  _BNODE* after = b.Line();
  b.Row(after, {kZhong, '0', '1', 'l', '2'}, {0, 2, 2, 2, 2});
  SRun run;
  run.Run(b, kSetGB);
  EXPECT_EQ(first->child->next->next->next->wCandCode[0], '1');
  EXPECT_EQ(after->child->next->next->next->wCandCode[0], 'l');
}

// Every measured line goes through its own rule chain, not the first line's.
TEST(Understanding, EveryLineOfTheGroupGoesThroughTheRules) {
  SBlocks b;
  _BNODE* first = b.Line();
  // The first line has only large ideographs and the second only small digits, so reusing the
  // first line's measurements or choices for the second would show in the l between 3 and 4.
  b.Row(first, {kZhong, kWen}, {0, 2}, 30, 30);
  _BNODE* second = b.Line();
  b.Row(second, {'3', 'l', '4'}, {0, 2, 2});
  SRun run;
  run.Run(b, kSetGB);
  EXPECT_EQ(Codes(second), Ascii("314"));
}

TEST(Understanding, OrderFlagKeepsOrderAndSpacesButStillSettlesLookAlikes) {
  SBlocks b;
  _BNODE* line = b.Line();
  b.Add(line, '4', Box(24, 0, 33, 13));
  b.Add(line, 'l', Box(12, 0, 21, 13));
  b.Add(line, '3', Box(0, 0, 9, 13));
  b.Add(line, 'a', Box(100, 0, 109, 13));
  b.Add(line, kZhong, Box(200, 0, 229, 29));
  SRun run;
  // With the flag set the nodes stay as 4, l, 3, and the l still becomes 1 because its neighbours
  // in the list are digits. The wide gap before a stays without a space.
  run.Run(b, kSetGB, 0, kKeepOrderFlag);
  EXPECT_EQ(Codes(line), Ascii("413a") + char16_t(kZhong));

  SBlocks sorted;
  _BNODE* other = sorted.Line();
  sorted.Add(other, '4', Box(24, 0, 33, 13));
  sorted.Add(other, 'l', Box(12, 0, 21, 13));
  sorted.Add(other, '3', Box(0, 0, 9, 13));
  sorted.Add(other, 'a', Box(100, 0, 109, 13));
  sorted.Add(other, kZhong, Box(200, 0, 229, 29));
  run.Run(sorted, kSetGB);
  // After sorting, one space falls between 4 and a. The 90 empty columns between a and the
  // ideograph get none, since one side is double-byte.
  EXPECT_EQ(Codes(other), Ascii("314 a") + char16_t(kZhong));
}

TEST(Understanding, NothingHappensOnAnImageThatIsNotOneBit) {
  SBlocks b;
  _BNODE* line = b.Line(64);
  b.Add(line, 'b', Box(12, 0, 21, 13));
  b.Add(line, 'a', Box(0, 0, 9, 13));
  SRun run;
  // Only the depth in the header changes; the boxes would still sort to "ab". The call reports
  // success and leaves the order "ba", so a caller cannot tell from the return value that nothing
  // was done.
  reinterpret_cast<pixeltools::BITMAPINFOHEADER*>(run.image.block.data())->biBitCount = 8;
  EXPECT_EQ(run.Run(b, kSetEnglish), 1);
  EXPECT_EQ(Codes(line), Ascii("ba"));
}

// ---- candidate placement ----------------------------------------------------

_RESULT Result(std::initializer_list<uint16_t> codes) {
  _RESULT r{};
  for (uint16_t c : codes) {
    // The start values 100 + n and 200 + n name the place a candidate came from, so a test can see
    // whether its scores moved with it. The count is raised last, in the code assignment, because
    // all three lines index with the old count.
    r.wCandAux[r.wCandNum] = static_cast<uint16_t>(100 + r.wCandNum);
    r.wCandScore[r.wCandNum] = static_cast<uint16_t>(200 + r.wCandNum);
    r.wCandCode[r.wCandNum++] = c;
  }
  return r;
}

TEST(PutCandidateCode, PlacesCodesAtTheHeadInOrder) {
  SImage image(8, 8);
  SCorrector made(image, kSetGB);
    CLumentaUdStd& c = made.c;
  _RESULT r = Result({'a', 'b', 'c'});
  // The codes are a variable argument list closed by 0, so a call must end with it.
  c.PutCandidateCode(&r, 0xFFFF, false, 'a', 0);  // already at the head
  EXPECT_EQ(r.wCandNum, 3);
  EXPECT_EQ(r.wCandCode[0], 'a');
  EXPECT_EQ(r.wCandAux[0], 100);

  // The c from index 2 brings 102 and 202 to the head; the new x has no scores to bring and gets
  // zeros. The old a and b move back by two without changing their order.
  c.PutCandidateCode(&r, 0xFFFF, false, 'c', 'x', 0);  // c moves with its scores, x is new
  EXPECT_EQ((std::u16string(r.wCandCode, r.wCandCode + r.wCandNum)), u"cxab");
  EXPECT_EQ(r.wCandAux[0], 102);
  EXPECT_EQ(r.wCandScore[0], 202);
  EXPECT_EQ(r.wCandAux[1], 0);
  EXPECT_EQ(r.wCandScore[1], 0);

  // A digit is outside the mask of letters: skipped, and the next code still
  // takes the first free head place.
  _RESULT s = Result({'a', 'b'});
  // The z stands after the closing 0 and must not be read, so the list keeps two codes.
  c.PutCandidateCode(&s, kTypeLower | kTypeUpper, false, '7', 'b', 0, 'z');
  EXPECT_EQ((std::u16string(s.wCandCode, s.wCandCode + s.wCandNum)), u"ba");
}

TEST(PutCandidateCode, StopsWhenTenHeadPlacesAreFilled) {
  SImage image(8, 8);
  SCorrector made(image, kSetGB);
    CLumentaUdStd& c = made.c;
  _RESULT r = Result({'z'});
  // Eleven codes are offered for ten places: a to j fill them, k is dropped, and the old z is
  // pushed off the end.
  c.PutCandidateCode(&r, 0xFFFF, false, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 0);
  EXPECT_EQ(r.wCandNum, 10);
  EXPECT_EQ((std::u16string(r.wCandCode, r.wCandCode + 10)), u"abcdefghij");
}

// ---- Latin lines ------------------------------------------------------------

TEST(LatinLines, SplitNeedsSixTimesTheLetterGap) {
  // Here a gap is left edge minus right edge, so letters with one empty column between them are 2
  // apart and the limit is 6 * 2 = 12. Twelve splits and eleven does not.
  struct SCase {
    int gap, mode;
    bool split;
  } cases[] = {{12, 100, true}, {11, 100, false}, {12, 101, true}, {11, 101, false}};
  for (const SCase& k : cases) {
    SBlocks b;
    _BNODE* line = b.Line(64);
    // Letters 2 apart, the tested gap around the node at index 3.
    if (k.mode == 100) b.Row(line, {'a', 'a', 'a', 'd', 'x', 'x', 'x', 'x'}, {0, 1, 1, 1, k.gap - 1, 1, 1, 1});
    else b.Row(line, {'x', 'x', 'x', 'x', 'e', 'a', 'a'}, {0, 1, 1, 1, k.gap - 1, 1, 1});
    _BNODE* node = line->child;
    // Mode 100 tests the gap after its node, so it stops on d at index 3; mode 101 tests the gap
    // before its node, so it stops on e at index 4. In both layouts the wide gap lies before index
    // 4.
    for (int i = 0; i < (k.mode == 100 ? 3 : 4); ++i) node = node->next;
    EXPECT_EQ(CLumentaUdStd::Is_Need_Split(node, 4, k.mode), k.split) << k.gap << " " << k.mode;
  }
  SBlocks b;
  _BNODE* line = b.Line(64);
  // With two letters the tested gap is the only one, leaving no other letter gap to compare it
  // with, so even 40 empty columns do not split.
  b.Row(line, {'a', 'b'}, {0, 40});
  EXPECT_FALSE(CLumentaUdStd::Is_Need_Split(line->child, 1, 100));
}

// Lays out a text: a letter every 12 columns, "|" in the text marks a wide
// (glued but far) gap before the next letter.
void Text(SBlocks& b, _BNODE* line, const char* text) {
  // Letters are 10 wide at a pitch of 12, which leaves 2 empty columns, or 32 where a "|" stands.
  // A blank in the text becomes a node of its own with code 0x20, so it already separates words
  // before a rule runs.
  int x = 0;
  for (const char* p = text; *p; ++p) {
    if (*p == '|') {
      x += 30;
      continue;
    }
    b.Add(line, static_cast<uint8_t>(*p), Box(x, 0, x + 9, 13));
    x += 12;
  }
}

TEST(LatinLines, GluedStopWordsGetTheirSpace) {
  struct SCase {
    uint16_t set;
    const char* in;
    const char* out;
  } cases[] = {
      // Two glued "de" on one line: each space lands after its own "de".
      {kSetFrench, "xx de|xxxxx xx de|xxxxx", "xx de xxxxx xx de xxxxx"},
      // Glued to the preceding word.
      {kSetGerman, "xxxxx|und xx", "xxxxx und xx"},
      // A one-letter word splits only before.
      {kSetItalian, "bbbb|e zzzz", "bbbb e zzzz"},
      {kSetItalian, "bbbb e|zzzz", "bbbb ezzzz"},
      // Nothing before the word at the start of the line.
      {kSetFrench, "de|xxxxx xx", "dexxxxx xx"},
      // A glued word whose gap is no wider than the letters' stays glued.
      {kSetFrench, "xx dexxxxx xx", "xx dexxxxx xx"},
  };
  for (const SCase& k : cases) {
    SBlocks b;
    _BNODE* line = b.Line(64);
    Text(b, line, k.in);
    SImage image(8, 8);
    SCorrector made(image, k.set);
    CLumentaUdStd& c = made.c;
    // The rule is called directly, so the line is neither sorted nor spaced by gap width first. A
    // blank in the result that was not in the input comes from the stop-word rule alone.
    c.Adjust_Conjunction(b.list);
    EXPECT_EQ(Codes(line), Ascii(k.out)) << k.in;
  }
}

TEST(LatinLines, CaseAndDigitsInsideWords) {
  // A 0 between letters becomes a capital O only when both neighbours are capitals, otherwise a
  // small o; a 1 becomes l whatever their case. A capital between small letters is lowered. Digits
  // at either end of a word stay, and so does a letter between digits.
  struct SCase {
    const char* in;
    const char* out;
  } cases[] = {{"a1b", "alb"}, {"A0B", "AOB"}, {"a0B", "aoB"}, {"xAy", "xay"}, {"1ab", "1ab"}, {"ab0", "ab0"},
               {"A1B", "AlB"}, {"3A4", "3A4"}};
  for (const SCase& k : cases) {
    SBlocks b;
    _BNODE* line = b.Line(64);
    Text(b, line, k.in);
    SImage image(8, 8);
    SCorrector made(image, kSetSpanish);
    CLumentaUdStd& c = made.c;
    c.UpperLowCase_Modify(b.list);
    EXPECT_EQ(Codes(line), Ascii(k.out)) << k.in;
  }
}

TEST(LatinLines, FrenchAGraveStandsApart) {
  // The letter is parted from a neighbouring letter on either side, a blank already there is not
  // doubled, and between digits nothing is added. The last literals are written in two pieces
  // because "\xE02" would be read as one hexadecimal escape.
  struct SCase {
    const char* in;
    const char* out;
  } cases[] = {{"\xE0paris", "\xE0 paris"}, {"va\xE0", "va \xE0"}, {"va\xE0 x", "va \xE0 x"}, {"1\xE0" "2", "1\xE0" "2"}};
  for (const SCase& k : cases) {
    SBlocks b;
    _BNODE* line = b.Line(64);
    Text(b, line, k.in);
    SRun run;
    run.Run(b, kSetFrench);
    EXPECT_EQ(Codes(line), Ascii(k.out)) << k.in;
  }
}

TEST(LatinLines, InsteadCharSwapsOrInsertsDroppingTheTenth) {
  SBlocks b;
  _BNODE* line = b.Line(64);
  // All ten candidate places are filled, so an insertion has to drop one. The values written below
  // mark each candidate's original index.
  _BNODE* c = b.Add(line, 'a', Box(0, 0, 9, 9), {'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'});
  for (int i = 0; i < 10; ++i) {
    c->wCandAux[i] = static_cast<uint16_t>(i);
    c->wCandScore[i] = static_cast<uint16_t>(10 + i);
  }
  // z is not among the candidates, so it is inserted: the others move back one place, j falls off
  // the end and the count stays 10.
  CLumentaUdStd::InsteadChar(c, 'z', 0);
  EXPECT_EQ(c->wCandNum, 10);
  EXPECT_EQ((std::u16string(c->wCandCode, c->wCandCode + 10)), u"zabcdefghi");
  EXPECT_EQ(c->wCandScore[1], 10);  // the second scores moved with their codes
  EXPECT_EQ(c->wCandAux[1], 1);     // the first scores stay
  // c is now at index 3 of "zabc", so it changes places with z instead of being inserted again.
  // Its score 12 comes to the head. The 10 that z leaves at index 3 shows that the inserted code
  // had kept the score of the head it displaced.
  CLumentaUdStd::InsteadChar(c, 'c', 0);
  EXPECT_EQ((std::u16string(c->wCandCode, c->wCandCode + 4)), u"cabz");
  EXPECT_EQ(c->wCandScore[0], 12);
  EXPECT_EQ(c->wCandScore[3], 10);
}

// ---- CJK lines --------------------------------------------------------------

TEST(CjkLines, StackedDotsOfVerticalTextMerge) {
  // Exactly two dots in a row merge into a colon, and a dot with a comma into a semicolon, at
  // either end of the line. A run of three is left as it is, and dots with a character between
  // them are not a pair.
  struct SCase {
    const char* in;
    const char* out;
  } cases[] = {{"..x", ":x"}, {"...x", "...x"}, {"x..", "x:"}, {".,x", ";x"}, {".x.", ".x."}};
  for (const SCase& k : cases) {
    SBlocks b;
    _BNODE* line = b.Line();
    Text(b, line, k.in);
    SImage image(8, 8);
    SCorrector made(image, kSetGB);
    CLumentaUdStd& c = made.c;
    c.Merge2Dot(b.list);
    EXPECT_EQ(Codes(line), Ascii(k.out)) << k.in;
    if (std::string(k.in) == "..x") {
      // The merged node covers both boxes, 0 to 9 and 12 to 21, and the second dot leaves the
      // list, so three nodes become two.
      EXPECT_EQ(line->child->rect.left, 0);
      EXPECT_EQ(line->child->rect.right, 21);
      EXPECT_EQ(b.list.TotalCharacters(), 2u);
    }
  }
}

TEST(CjkLines, VerticalStrokesAreSplitAtTheirColumnGaps) {
  SImage image(64, 64);
  // A "-" 8 wide and 17 tall whose ink is two runs of columns.
  image.Ink(22, 20, 24, 36);
  // Columns 25 and 26 stay empty between the two runs, and that is where the stroke can be cut.
  image.Ink(27, 20, 29, 36);
  // A 二 whose ink is one run of columns.
  image.Ink(2, 20, 17, 24);
  // The two bars lie one above the other over the same columns 2 to 17. The gap between them is a
  // gap of rows, so no empty column divides the ink.
  image.Ink(2, 31, 17, 35);
  SBlocks b;
  _BNODE* line = b.Line();
  line->rect = Box(0, 0, 40, 60);
  const uint16_t two = InMemory(kTwo.gb);
  // The stroke goes in first and is therefore the line's first child, although it stands to the
  // right of the other character. The checks below rely on that order.
  b.Add(line, '-', Box(22, 20, 29, 36));
  b.Add(line, two, Box(2, 20, 17, 35));
  SCorrector made(image, kSetGB);
    CLumentaUdStd& c = made.c;
  c.MergeChiDig(b.list, line, 1);
  ASSERT_EQ(b.list.TotalCharacters(), 2u);
  // The stroke became two pieces, joined again as 二.
  EXPECT_EQ(line->child->wCandCode[0], two);
  EXPECT_EQ(line->child->rect.left, 22);
  EXPECT_EQ(line->child->rect.right, 29);
  // The 二 that gave one piece stays as it was.
  EXPECT_EQ(line->child->next->wCandCode[0], two);
  EXPECT_EQ(line->child->next->rect.left, 2);

  EXPECT_EQ(c.SplitChar(b.list, line->child, 1, 0, false), 0);
  EXPECT_EQ(b.list.TotalCharacters(), 2u);
}

TEST(CjkLines, BarsAndDigitsByTheirNeighbours) {
  struct SCase {
    uint16_t set;
    std::vector<uint16_t> in;
    std::u16string out;
  } cases[] = {
      {kSetGB, {'3', 'l', '4'}, u"314"},
      {kSetGB, {'a', 'l', 'b'}, u"alb"},
      {kSetGB, {kZhong, 'l', kWen}, u"中1文"},
      // After a bar beside a digit the Chinese chain stops; the Japanese goes on.
      {kSetGB, {'1', '|', 'c', 'x'}, u"11cx"},
      {kSetJapanese, {'1', '|', 'c', 'x'}, u"11Cx"},
      {kSetKorean, {'1', '|', 'c', 'x'}, u"11cx"},
      {kSetGB, {'a', '|', 'b'}, u"alb"},
      {kSetGB, {'A', '|', 'B'}, u"AIB"},
  };
  for (const SCase& k : cases) {
    SBlocks b;
    _BNODE* line = b.Line();
    int x = 0;
    for (uint16_t code : k.in) {
      b.Add(line, code, Box(x, 0, x + 9, 19));
      x += 12;
    }
    line->rect = Box(0, 0, x, 19);  // the reference height: "c" is not small
    SImage image(8, 8);
    SCorrector made(image, k.set);
    CLumentaUdStd& c = made.c;
    c.ParseUnDef(b.list, line, 0);
    // Codes returns raw GB codes while the table holds Unicode text, so the two ideographs are
    // mapped before the comparison.
    std::u16string got = Codes(line);
    // The ideographs stand for themselves in the expectation.
    for (char16_t& ch : got) {
      if (ch == kZhong) ch = u'中';
      if (ch == kWen) ch = u'文';
    }
    EXPECT_EQ(got, k.out) << k.set << " " << std::string(got.begin(), got.end());
  }
}

TEST(CjkLines, HorizontalCirclesBetweenIdeographs) {
  const uint16_t circle = InMemory(kCircle.gb), fullStop = InMemory(kFullStop.gb);
  struct SCase {
    // Size decides what an o between ideographs is. Against the reference height 27, a mark 28
    // high is a circle when 28 or 24 wide but a zero when only 20 wide, and a mark of 15 by 15 is
    // a full stop.
    int w, h;
    uint16_t out;
  } cases[] = {{28, 28, circle}, {24, 28, circle}, {20, 28, '0'}, {15, 15, fullStop}};
  for (const SCase& k : cases) {
    SBlocks b;
    _BNODE* line = b.Line();
    b.Add(line, kZhong, Box(0, 0, 29, 29));
    // The widest mark ends at column 59, so no case touches the ideograph that starts at 70.
    b.Add(line, 'o', Box(32, 0, 32 + k.w - 1, k.h - 1));
    b.Add(line, kWen, Box(70, 0, 99, 29));
    SImage image(8, 8);
    SCorrector made(image, kSetGB);
    CLumentaUdStd& c = made.c;
    c.ParseUnDef(b.list, line, 0);  // the reference height is 27, from the ideographs
    EXPECT_EQ(line->child->next->wCandCode[0], k.out) << k.w << "x" << k.h;
  }
}

TEST(CjkLines, RaisedCommaStaysAComma) {
  SBlocks b;
  _BNODE* line = b.Line();
  b.Add(line, kZhong, Box(0, 0, 29, 29));
  // The comma fills rows 20 to 29 beside an ideograph of rows 0 to 29, where an apostrophe would
  // stand, and the apostrophe is already its second candidate. Height alone must not reorder the
  // two.
  _BNODE* comma = b.Add(line, ',', Box(32, 20, 36, 29), {'\''});
  SImage image(8, 8);
  SCorrector made(image, kSetGB);
    CLumentaUdStd& c = made.c;
  c.Symbol_Correct(b.list, line);
  EXPECT_EQ(comma->wCandNum, 2);
  EXPECT_EQ(comma->wCandCode[0], ',');
  EXPECT_EQ(comma->wCandCode[1], '\'');
}

// ---- spacing ----------------------------------------------------------------

int Spaces(_BNODE* line) {
  int n = 0;
  // Counts by node type, so a character node that merely holds code 0x20 is not counted.
  for (_BNODE* c = line->child; c; c = c->next) n += c->type == pixeltools::BLOCK_SPACE;
  return n;
}

TEST(Spacing, ChineseWithoutLatinGetsNoSpace) {
  SBlocks b;
  _BNODE* line = b.Line();
  b.Row(line, {kZhong, kWen, kZhong, kWen}, {0, 2, 40, 2}, 30, 30);
  // The gap of 40 would be wide beside the gaps of 2, but with no Latin character in the line the
  // call succeeds without inserting.
  EXPECT_EQ(Insert_Space(line, b.list, 10, false, 0), 1);
  EXPECT_EQ(Spaces(line), 0);
}

TEST(Spacing, OneSpaceAtThreeTimesTheLetterGap) {
  SBlocks b;
  _BNODE* line = b.Line();
  b.Row(line, {'a', 'b', 'c', 'd', 'e', 'f'}, {0, 3, 3, 9, 3, 3});
  SImage image(8, 8);
  SCorrector made(image, kSetGB);
    CLumentaUdStd& c = made.c;
  c.AddSpace(b.list, line, 0);
  EXPECT_EQ(Codes(line), Ascii("abc def"));
  ASSERT_EQ(Spaces(line), 1);
  _BNODE* space = line->child->next->next->next;
  // c ends at column 35 and d begins at 45, so the box of the space covers exactly the nine empty
  // columns 36 to 44.
  EXPECT_EQ(space->rect.left, 36);
  EXPECT_EQ(space->rect.right, 44);
}

TEST(Spacing, ThinLetterNeedsTwoFifthsOfItsHeight) {
  // Space width 5 from the letter gaps; the gap after a tall "l" must pass
  // two fifths of its height, 40 / 5 * 2 = 16.
  for (int gap : {12, 17}) {
    SBlocks b;
    _BNODE* line = b.Line();
    b.Row(line, {'a', 'b', 'c', 'd', 'e'}, {0, 3, 3, 3, 3});
    int x = 70;
    // The l is 4 wide and 40 high. A gap of 12 already exceeds the space width 5, so only the
    // limit of 16 taken from the height can hold the space back; 17 passes it.
    b.Add(line, 'l', Box(x, 0, x + 3, 39));
    x += 4 + gap;
    b.Add(line, 'x', Box(x, 0, x + 9, 13));
    b.Add(line, 'y', Box(x + 13, 0, x + 22, 13));
    Insert_Space(line, b.list, 10, false, 0);
    EXPECT_EQ(Codes(line).find(Ascii("l x")) != std::u16string::npos, gap == 17) << gap;
  }
}

TEST(Spacing, ASpaceRightAfterANarrowSpaceReplacesIt) {
  SBlocks b;
  _BNODE* line = b.Line();
  // Space width 10: the space after d goes in on the run before it, the one
  // after e, wider than the space width, replaces it.
  b.Row(line, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}, {0, 3, 3, 3, 10, 14, 3, 3});
  Insert_Space(line, b.list, 10, false, 0);
  EXPECT_EQ(Codes(line), Ascii("abcde fgh"));
  // Eight letters and one space: the first space was taken out of the list, not just moved or
  // overwritten in the text.
  EXPECT_EQ(b.list.TotalCharacters(), 9u);
}

TEST(Spacing, OnlyTheFirst200GapsMakeTheStatistics) {
  // 200 gaps of 3, then gaps of 7: measured on the first 200, each 7 is a
  // word space; measured on all of them, none would be.
  SBlocks b;
  _BNODE* line = b.Line();
  std::vector<uint16_t> codes(301, 'x');
  std::vector<int> gaps(301, 3);
  gaps[0] = 0;
  // Entry i is the gap before character i, so entries 1 to 200 are the 200 narrow gaps and 201 to
  // 300 are a hundred wide ones. Starting one entry earlier would put a 7 into the measured part.
  for (size_t i = 201; i < gaps.size(); ++i) gaps[i] = 7;
  b.Row(line, codes, gaps);
  Insert_Space(line, b.list, 10, false, 0);
  // A lower bound of 90 out of the 100 wide gaps, not an exact count.
  EXPECT_GE(Spaces(line), 90);
}

TEST(Spacing, KoreanSpacesAtWideGapsButNotBeforePunctuation) {
  const uint16_t ga = InMemory(0xB0A1), na = InMemory(0xB3AA);  // 가 나
  for (uint16_t last : {na, InMemory(0xA1A3), InMemory(0xA3AC)}) {
    SBlocks b;
    _BNODE* line = b.Line();
    // Measured from edge to edge the gaps are 6, 6, 6 and 11, and with the column at the line's
    // end the average is 30 / 5 = 6. The last gap is well above 1.3 times that, so it earns a
    // space for na, and only the punctuation codes explain its absence in the other two rounds.
    b.Row(line, {ga, na, ga, na, last}, {0, 5, 5, 5, 10}, 20, 20);
    line->rect = Box(0, 0, line->child->next->next->next->next->rect.right, 19);
    SImage image(200, 30);
    SCorrector made(image, kSetKorean);
    CLumentaUdStd& c = made.c;
    c.Space_Evaluation(b.list, line);
    EXPECT_EQ(Spaces(line), last == na ? 1 : 0) << last;
    if (last == na) {
      EXPECT_EQ(line->child->next->next->next->next->type, pixeltools::BLOCK_SPACE);
    }
  }
}

TEST(Spacing, AverageInkRunIsBoundedByTheImage) {
  SBlocks b;
  _BNODE* line = b.Line();
  b.Row(line, {'a', 'b'}, {0, 5});
  SImage image(20, 20);
  SCorrector made(image, kSetKorean);
    CLumentaUdStd& c = made.c;
  // A range that starts after its end holds no run, and the result is 0.
  EXPECT_EQ(c.AVGWIDTH(line, 30, 10), 0);
  // Clamped to the 20 columns of the image, b lies outside: one run of 9
  // columns and the empty stretch after it.
  EXPECT_EQ(c.AVGWIDTH(line, -5000, 30000), 4);
}

// ---- members the corrections keep beside the driver -------------------------

TEST(LetterTests, ClassesAtTheirBoundaries) {
  // The rows sit on the edges of the ASCII ranges, one code inside and one outside. S2B and B2S
  // change only some letters: c, o and z have their case changed, while a and b stay. 0xC0 counts
  // as a symbol and as a letter at once, so the two tests are not opposites.
  struct SCase {
    uint16_t code;
    int letterType;
    bool symbol, neuLetter;
    uint8_t upper, lower;  // S2B, B2S
  } cases[] = {
      {'/', 1, true, false, '/', '/'},   {'0', 1, false, false, '0', '0'}, {'9', 1, false, false, '9', '9'},
      {':', 1, true, false, ':', ':'},   {'@', 1, true, false, '@', '@'},  {'A', 0, false, true, 'A', 'A'},
      {'Z', 0, false, true, 'Z', 'z'},   {'[', 2, true, false, '[', '['},  {'`', 1, true, false, '`', '`'},
      {'a', 0, false, true, 'a', 'a'},   {'z', 0, false, true, 'Z', 'z'},  {'{', 1, true, false, '{', '{'},
      {'l', 2, false, true, 'l', 'l'},   {'I', 2, false, true, 'I', 'i'},  {'o', 1, false, true, 'O', 'o'},
      {'c', 0, false, true, 'C', 'c'},   {'b', 0, false, true, 'b', 'b'},  {0xBF, 1, true, false, 0xBF, 0xBF},
      {0xC0, 1, true, true, 0xC0, 0xC0}, {0, 1, true, false, 0, 0},
  };
  for (const SCase& k : cases) {
    EXPECT_EQ(CLumentaUdStd::GetLetterType(k.code), k.letterType) << k.code;
    EXPECT_EQ(CLumentaUdStd::isSymbol(k.code), k.symbol) << k.code;
    // Three of these functions take a byte. The codes in the table are below 256, so the cast
    // loses nothing.
    EXPECT_EQ(CLumentaUdStd::Is_NEU_Letter(static_cast<uint8_t>(k.code)), k.neuLetter) << k.code;
    EXPECT_EQ(CLumentaUdStd::S2B(static_cast<uint8_t>(k.code)), k.upper) << k.code;
    EXPECT_EQ(CLumentaUdStd::B2S(static_cast<uint8_t>(k.code)), k.lower) << k.code;
  }
}

TEST(LetterTests, CirclesAndNumeralsOfEachSet) {
  struct SCase {
    // A code counts only in its own set: 0xA1F0 is a circle and a numeral in GB and neither in
    // Big5. A full stop is a circle but no numeral, the ten is the reverse, and the capital O
    // passes both tests even in an English line.
    uint16_t set, code;  // code lead byte first
    bool circle, numeral;
  } cases[] = {
      {kSetGB, 0xA1A3, true, false},     {kSetGB, 0xA1F0, true, true},      {kSetGB, 0xCAAE, false, true},
      {kSetBig5, 0xA1B3, true, true},    {kSetBig5, 0xA1F0, false, false},  {kSetBig5, 0xA143, true, false},
      {kSetJapanese, 0x815A, true, true}, {kSetJapanese, 0x8142, true, false}, {kSetKorean, 0xECE9, false, true},
      {kSetKorean, 0xA1DB, true, true},  {kSetEnglish, 0xA1A3, false, false}, {kSetEnglish, 'O', true, true},
  };
  SImage image(8, 8);
  for (const SCase& k : cases) {
    SCorrector made(image, k.set);
    // The table is written lead byte first while the tests take node codes, hence InMemory; the
    // single-byte O passes through it unchanged.
    EXPECT_EQ(made.c.isCircle(InMemory(k.code)), k.circle) << k.set << " " << k.code;
    EXPECT_EQ(made.c.isChiNum(InMemory(k.code)), k.numeral) << k.set << " " << k.code;
  }
}

TEST(LetterTests, CaseBetweenNeighbours) {
  SImage image(8, 8);
  SCorrector made(image, kSetGB);
  // SimilarAgain follows two neighbours of one case; Decided_Upper_Lower puts
  // the case of a letter whose shape shows it first on its neighbours.
  struct SCase {
    const char* in;
    const char* again;
    const char* decided;
  } cases[] = {
      {"aCb", "acb", "acb"}, {"AcB", "ACB", "ACB"}, {"acB", "acB", "acB"},
      {"bSo", "bso", "bso"}, {"BsO", "BSO", "BSO"}, {"b.S", "b.S", "b.S"},
  };
  for (const SCase& k : cases) {
    SBlocks b;
    _BNODE* line = b.Line();
    Text(b, line, k.in);
    made.c.SimilarAgain(b.list, line);
    EXPECT_EQ(Codes(line), Ascii(k.again)) << k.in;
    // SimilarAgain has already changed the first list in place, so Decided_Upper_Lower needs a
    // fresh copy of the same text.
    SBlocks d;
    _BNODE* other = d.Line();
    Text(d, other, k.in);
    made.c.Decided_Upper_Lower(d.list, other);
    EXPECT_EQ(Codes(other), Ascii(k.decided)) << k.in;
  }
  // A letter that Latin-line segmentation made is left alone.
  SBlocks d;
  _BNODE* line = d.Line();
  Text(d, line, "bS");
  line->child->next->dwMark2 = 1;
  made.c.Decided_Upper_Lower(d.list, line);
  EXPECT_EQ(Codes(line), Ascii("bS"));
}

TEST(LetterTests, LoneAByItsGapAndTheShareOfAscii) {
  for (int gap : {14, 15}) {
    SBlocks b;
    _BNODE* line = b.Line();
    b.Add(line, 'a', Box(0, 0, 9, 9));
    // The x starts gap columns after the right edge 9 of the a, so the tested distance is edge to
    // edge: at 14 the a is not alone, at 15 it is.
    b.Add(line, 'x', Box(9 + gap, 0, 18 + gap, 9));
    b.Add(line, 'y', Box(40 + gap, 0, 49 + gap, 9));
    EXPECT_EQ(CLumentaUdStd::SingleChar(line->child, 0, 10), gap == 15) << gap;
    EXPECT_FALSE(CLumentaUdStd::SingleChar(line->child->next, 0, 1)) << "no a";
    b.Add(line, kZhong, Box(100, 0, 129, 29));
    // Three of the four characters are single-byte, 3 / 4. The line without characters further
    // down gives 0, so an empty line needs no check by the caller.
    EXPECT_DOUBLE_EQ(CLumentaUdStd::CountEngRate(line), 0.75);
  }
  SBlocks b;
  EXPECT_EQ(CLumentaUdStd::CountEngRate(b.Line()), 0);
}

TEST(LetterTests, NearGapOfANode) {
  SBlocks b;
  _BNODE* line = b.Line();
  b.Add(line, 'a', Box(0, 0, 9, 9));
  _BNODE* mid = b.Add(line, 'b', Box(13, 0, 22, 9));  // 4 after a
  b.Add(line, 'c', Box(28, 0, 37, 9));                // 6 after b
  // The distances are 13 - 9 = 4 before b and 28 - 22 = 6 after it, and their mean is 5. The first
  // node has a neighbour on one side only, so its single distance of 4 is the result.
  EXPECT_EQ(CLumentaUdStd::CalNearGap(line, mid), 5);
  EXPECT_EQ(CLumentaUdStd::CalNearGap(line, line->child), 4);
  SBlocks touching;
  _BNODE* other = touching.Line();
  touching.Add(other, 'a', Box(0, 0, 9, 9));
  _BNODE* t = touching.Add(other, 'b', Box(9, 0, 20, 9));
  // The boxes share column 9, so the distance is 0 and gives no usable gap. The result 12 equals
  // the width of the node itself, columns 9 to 20.
  EXPECT_EQ(CLumentaUdStd::CalNearGap(other, t), 12);
}

TEST(LetterTests, SwapCandMovesCodesAndSecondScores) {
  SBlocks b;
  _BNODE* c = b.Add(b.Line(), 'a', Box(0, 0, 9, 9), {'b', 'c'});
  for (int i = 0; i < 3; ++i) {
    c->wCandAux[i] = static_cast<uint16_t>(i);
    c->wCandScore[i] = static_cast<uint16_t>(10 + i);
  }
  // Codes and wCandScore change places while wCandAux stays with its index, as in InsteadChar.
  // PutCandidateCode differs: it moves both.
  CLumentaUdStd::swapCand(c, 0, 2);
  EXPECT_EQ((std::u16string(c->wCandCode, c->wCandCode + 3)), u"cba");
  EXPECT_EQ(c->wCandScore[0], 12);
  EXPECT_EQ(c->wCandScore[2], 10);
  EXPECT_EQ(c->wCandAux[0], 0);
}

TEST(CharacterImage, InkBoxAndProjections) {
  SImage image(40, 20);
  // A block of 5 columns by 4 rows and a separate column 6 rows high, so the counts of columns and
  // rows below cannot be confused.
  image.Ink(5, 3, 9, 6);
  image.Ink(12, 10, 12, 15);
  _BITMAPPTR ptr = image.Ptr();
  _MYRECT box = Box(0, 0, 39, 19);
  EXPECT_FALSE(CLumentaUdStd::isEmptyCol(ptr, box, 5));
  EXPECT_TRUE(CLumentaUdStd::isEmptyCol(ptr, box, 10));
  EXPECT_TRUE(CLumentaUdStd::isEmptyRow(ptr, box, 8));
  ASSERT_TRUE(CLumentaUdStd::Extract_Char(ptr, box));
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.right, 12);
  EXPECT_EQ(box.bottom, 3);
  EXPECT_EQ(box.top, 15);
  // This part of the image has no ink. The call returns false and the box keeps its left edge, so
  // a caller must test the result before using the box as an ink box.
  _MYRECT empty = Box(20, 0, 39, 19);
  EXPECT_FALSE(CLumentaUdStd::Extract_Char(ptr, empty));
  EXPECT_EQ(empty.left, 20);

  // The -1 shows which entries were written. The range 4 to 13 is inclusive and gives ten counts,
  // the first for column 4: the block adds 4 in columns 5 to 9 and the single stroke adds 6 in
  // column 12.
  std::vector<int> counts(10, -1);
  CLumentaUdStd::XY_Projection(40, 20, ptr.bits, 4, 0, 13, 19, counts.data(), false);
  EXPECT_EQ(counts, (std::vector<int>{0, 4, 4, 4, 4, 4, 0, 0, 6, 0}));
  counts.assign(4, -1);
  // With the last argument true the counts are per row: row 2 is empty and rows 3 to 5 each cross
  // the 5 columns of the block.
  CLumentaUdStd::XY_Projection(40, 20, ptr.bits, 0, 2, 39, 5, counts.data(), true);
  EXPECT_EQ(counts, (std::vector<int>{0, 5, 5, 5}));
  // An empty rectangle (end before start) counts nothing and writes nothing.
  counts.assign(4, -1);
  CLumentaUdStd::XY_Projection(40, 20, ptr.bits, 10, 0, 8, 19, counts.data(), false);
  EXPECT_EQ(counts, (std::vector<int>{-1, -1, -1, -1}));
}

// ---- rendered lines -----------------------------------------------------------

constexpr char kNotoCjk[] = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
// Face indexes inside the font collection file; they must match the order in which the .ttc lists
// its regional faces.
constexpr int kNotoCjkSC = 2, kNotoCjkKR = 1;

// Ties the list's explicit Constructor and Destructor calls to a lifetime. Unlike SBlocks it adds
// no group, because BuildBlocks fills the list.
struct SList {
  _BLIST list{};
  SList() { list.Constructor(1000, 500); }
  ~SList() { list.Destructor(); }
};

// Renders a text, builds its block list and keeps the true codes beside it. built.line is a node
// of blocks, so it may be used only while this object lives.
struct SRendered {
  linerender::SLineImage image;
  lineblocks::SPackedImage packed;
  SList blocks;
  lineblocks::SBuiltLine built;
  SRendered(std::u32string_view text, int face, const lineblocks::SBuildOptions& options) {
    linerender::CLineRenderer renderer;
    std::string error;
    // The chain stops at the first step that fails, leaving its message in error. ADD_FAILURE
    // records it and goes on, since a fatal assertion cannot be used in a constructor.
    if (!renderer.Open(kNotoCjk, face, &error) ||
        !renderer.Render(text, linerender::SRenderOptions{}, &image, &error) ||
        !lineblocks::BuildBlocks(image, text, options, &blocks.list, &built, &error))
      ADD_FAILURE() << error;
    packed = lineblocks::PackImage(image);
  }
  void Understand(uint16_t charSet) {
    SEGMENTATION::_SETTINGS settings{};
    settings.wCharSet = charSet;
    _BITMAPPTR ptr = packed.Pointer();
    Understanding_4_Lum(&ptr, image.width, image.height, &blocks.list, &settings, 0);
  }
  // The true text: a blank wherever the rendered text had one between Latin
  // characters, which is where the spacing is meant to put one.
  std::vector<uint16_t> Expected(bool everyBlank) const {
    std::vector<uint16_t> codes;
    for (size_t i = 0; i < built.truth.size(); ++i) {
      // The character before is read only where a blank precedes character i, so spaceBefore must
      // be 0 for the first character. With everyBlank set, the neighbours are not looked at.
      if (built.spaceBefore[i] && (everyBlank || (built.truth[i] < 256 && built.truth[i - 1] < 256)))
        codes.push_back(0x20);
      codes.push_back(built.truth[i]);
    }
    return codes;
  }
};

TEST(RenderedLines, BuilderGivesTheRecognizersBlockList) {
  lineblocks::SBuildOptions options;
  options.charSet = kSetGB;
  SRendered r(U"\u4E2D\u6587 ab", kNotoCjkSC, options);
  _BNODE* line = r.built.line;
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(r.blocks.list.GetHead()->child, line);
  EXPECT_EQ(line->wAttr, 128);
  // truth holds no blanks; spaceBefore runs parallel to it and marks the character that follows
  // one, here the a.
  EXPECT_EQ(r.built.truth, (std::vector<uint16_t>{kZhong, kWen, 'a', 'b'}));
  EXPECT_EQ(r.built.spaceBefore, (std::vector<uint8_t>{0, 0, 1, 0}));
  EXPECT_EQ(line->child->dwCustom2, 0u);
  EXPECT_EQ(line->child->next->next->dwCustom2, kAlphabeticMark);
  EXPECT_GT(line->child->dwCustom, 0u);

  options.charSet = kSetKorean;
  // At rate 1 both the l and the 0 are given a wrong first candidate. The true code stays as the
  // second one, so a correction can still find it.
  options.confusionRate = 1;
  SRendered k(U"\uAC00 l0", kNotoCjkKR, options);
  EXPECT_EQ(k.built.truth, (std::vector<uint16_t>{InMemory(0xB0A1), 'l', '0'}));
  EXPECT_EQ(k.built.confusions, 2u);
  _BNODE* l = k.built.line->child->next;
  EXPECT_NE(l->wCandCode[0], 'l');
  EXPECT_EQ(l->wCandCode[1], 'l');
  EXPECT_EQ(l->wCandNum, 2);
}

TEST(RenderedLines, ChineseLineGetsItsLatinWordSpaces) {
  lineblocks::SBuildOptions options;
  options.charSet = kSetGB;
  SRendered r(U"\u4E2D\u6587 hello world and more \u4E2D\u6587", kNotoCjkSC, options);
  r.Understand(kSetGB);
  // The blanks beside the ideographs are not expected back: only those with a single-byte
  // character on both sides are.
  EXPECT_EQ(lineblocks::LineCodes(r.built.line), r.Expected(false));
}

TEST(RenderedLines, KoreanLineGetsItsWordSpaces) {
  lineblocks::SBuildOptions options;
  options.charSet = kSetKorean;
  // 한국어 문장을 씁니다
  SRendered r(U"\uD55C\uAD6D\uC5B4 \uBB38\uC7A5\uC744 \uC501\uB2C8\uB2E4", kNotoCjkKR, options);
  r.Understand(kSetKorean);
  // Every word space is found. The rule measures gaps against the line's
  // average, so a wide gap inside a word can take one too: the benchmark
  // counts those.
  const std::vector<uint16_t> got = lineblocks::LineCodes(r.built.line);
  std::vector<uint16_t> withoutExtra;
  size_t node = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    // node counts the characters passed so far, which makes it the index of the next true
    // character. A blank is dropped when the text had none there. Blanks do not advance node, so a
    // doubled blank at a true place is kept and fails the comparison.
    if (got[i] == 0x20 && !r.built.spaceBefore[node]) continue;
    withoutExtra.push_back(got[i]);
    node += got[i] != 0x20;
  }
  EXPECT_EQ(withoutExtra, r.Expected(true));
}

TEST(RenderedLines, SeededLookAlikesBetweenDigitsAreSettled) {
  lineblocks::SBuildOptions options;
  options.charSet = kSetGB;
  options.confusionRate = 1;
  SRendered r(U"\u4E2D 10 \u6587", kNotoCjkSC, options);
  ASSERT_EQ(r.built.confusions, 2u);
  r.Understand(kSetGB);
  // truth has no blanks, so this also checks that none was inserted between the number and the
  // ideographs, although the rendered text had them.
  EXPECT_EQ(lineblocks::LineCodes(r.built.line), r.built.truth);
}

TEST(Spacing, KoreanSpaceNeedsOnePointThreeGapsAndAQuarterInkRun) {
  // Five Hangul characters. The average gap counts the four gaps and the one
  // empty column after the last character; the average ink run counts each
  // character's columns but its right edge, and that empty column once more.
  struct SCase {
    // Case 1 averages (12 + 12 + 12 + 13 + 1) / 5 = 10. Case 2 has a tail of 1, which makes up for
    // its smaller last gap: (48 + 2) / 5 is 10 again. For the ink run the closing stretch adds a
    // run but no columns: case 3 gives 312 / 6 = 52, whose quarter 13 is not exceeded, and case 4
    // gives 311 / 6, truncated to 51.
    std::vector<int> widths, gaps;
    int tail;    // empty columns of the line's box after the last character
    bool space;  // before the last character
  } cases[] = {
      {{20, 20, 20, 20, 20}, {12, 12, 12, 13}, 0, true},   // average gap 10: 13 is 1.3 times it
      {{20, 20, 20, 20, 20}, {12, 12, 12, 12}, 1, false},  // average gap 10: 12 is 1.2 times it
      {{63, 63, 63, 64, 64}, {12, 12, 12, 13}, 0, false},  // ink run 52: 13 is only a quarter of it
      {{63, 63, 63, 63, 64}, {12, 12, 12, 13}, 0, true},   // ink run 51
  };
  const uint16_t ga = InMemory(0xB0A1);
  for (const SCase& k : cases) {
    SBlocks b;
    _BNODE* line = b.Line();
    int x = 0;
    for (size_t i = 0; i < k.widths.size(); ++i) {
      if (i > 0) x += k.gaps[i - 1];
      b.Add(line, ga, Box(x, 0, x + k.widths[i] - 1, 19));
      // x is left on the last column of the character, not behind it, so a gap in this table is
      // left edge minus right edge, one more than the empty columns between the boxes.
      x += k.widths[i] - 1;
    }
    line->rect = Box(0, 0, x + k.tail, 19);
    // The widest line ends at column 361, so a width of 400 keeps the image's edge from cutting
    // the measured range.
    SImage image(400, 30);
    SCorrector made(image, kSetKorean);
    made.c.Space_Evaluation(b.list, line);
    _BNODE* lastGap = line->child;
    // Stops on the fourth character, whose next node is either the inserted space or the fifth
    // character.
    for (int i = 0; i < 3; ++i) lastGap = lastGap->next;
    EXPECT_EQ(lastGap->next->type == pixeltools::BLOCK_SPACE, k.space) << k.widths[0] << " " << k.gaps[3];
    EXPECT_EQ(Spaces(line), k.space ? 1 : 0) << k.widths[0] << " " << k.gaps[3];
  }
}

}  // namespace
}  // namespace fieldsense
