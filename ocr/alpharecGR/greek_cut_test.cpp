// Cutting of touching characters in the Greek build: candidate columns on
// hand-made profiles, de-slanting, the word helpers of the one-cut search,
// a full pool, and rendered lines whose glyphs touch.
#include "ocr/alpharec/cutting.h"
#include "ocr/alpharec/merging.h"
#include "ocr/alpharec/dict_builder.h"
#include "ocr/alpharec/engine.h"
#include "ocr/alpharecGR/greek_tables.h"
#include "ocr/alpharecGR/render_fixture.h"
#include "ocr/alpharecGR/test_classes.h"
#include "testsupport/linerender/line_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using alpharec_gr_test::Cls;

// Exercises the cutting of touching glyphs and the rejoining of broken ones, from single helpers
// up to the full search. The first tests feed plain numbers or solid blocks to the column finder
// and the de-slanting step. The GreekCut tests need a started engine and a dictionary in memory,
// which the fixture sets up and takes down. RenderedNode turns drawn text into one recognized node
// on an SList, and the cut or merge call then changes that line in place, so the tests judge the
// result by walking the line's children.
struct SList {
  SList() {
    // Zeroed before Constructor runs, so that no member starts with an indeterminate value. The
    // cast to void* tells the compiler that overwriting a class object this way is intended.
    std::memset(static_cast<void*>(&list), 0, sizeof(list));
    EXPECT_EQ(list.Constructor(100, 50), 1);
    _BNODE* group = list.RequestGroup(nullptr, nullptr, MYRECT{0, 0, 0, 0});
    // The line starts with an empty zero box; tests whose calls look at the line's extent set it
    // later.
    line = list.RequestLine(group, nullptr, nullptr, MYRECT{0, 0, 0, 0});
  }
  ~SList() { EngineFreeBlist(&list); }
  // A copy would hold the same pool, and both destructors would then release it.
  SList(const SList&) = delete;
  SList& operator=(const SList&) = delete;

  // Appends after the last child, so nodes stand in call order and callers must add them from left
  // to right. On an empty line last is null and the node becomes the first child.
  _BNODE* Add(MYRECT box) {
    _BNODE* last = line->child;
    while (last != nullptr && last->next != nullptr) last = last->next;
    return list.RequestCharacter(line, last, nullptr, box);
  }
  _BLIST_GRR list;
  _BNODE* line = nullptr;
};

// Expected columns count from the node's left edge, not from the page: the boxes start at 100, yet
// the bridge is reported as 8. In the close pair, columns 20 and 22 are 2 apart, less than 16 / 4
// = 4, and 22 wins with 1 ink pixel against 2.
TEST(GreekCutColumns, CandidatesFromProfiles) {
  struct SCase {
    const char* name;
    int16_t width;
    int16_t height;
    uint16_t major;
    std::vector<uint16_t> projection;
    std::vector<uint16_t> contour;
    std::vector<uint16_t> expected;
  };
  const std::vector<SCase> cases = {
      {"one column", 1, 20, 10, {20}, {20}, {}},
      // Two solid stems joined by a one-pixel bridge: the bridge column is the
      // only one thin enough and the extent drops there.
      {"bridge", 20, 20, 8,
       {20, 20, 20, 20, 20, 20, 20, 20, 1, 1, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20},
       {20, 20, 20, 20, 20, 20, 20, 20, 1, 1, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20},
       {8}},
      // Two strong marks closer than a quarter of the major width: only the
      // one with less ink is kept.
      {"close pair", 40, 20, 16,
       {20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20,
        2,  20, 1,  20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20},
       {20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20,
        2,  20, 1,  20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20},
       {22}},
      {"solid block", 20, 20, 8, std::vector<uint16_t>(20, 20), std::vector<uint16_t>(20, 20), {}},
  };
  for (const SCase& c : cases) {
    _BNODE node{};
    // Box edges are inclusive and y grows upward, so top is height - 1 and bottom is 0. A width of
    // 20 gives left 100 and right 119.
    node.box = MYRECT{100, static_cast<int16_t>(c.height - 1), static_cast<int16_t>(100 + c.width - 1), 0};
    std::vector<uint16_t> out(static_cast<size_t>(c.width) + 1, 0);
    const uint8_t n = CalcCutPosCandidate_grr(out.data(), &node, c.major, 20, c.projection.data(), c.contour.data());
    // Drops the unused tail, so that just the reported columns are compared.
    out.resize(n);
    EXPECT_EQ(out, c.expected) << c.name;
  }
  // A box one row high and 31 columns wide, 0 to 30, which is why the profile below has 31
  // entries. Such a node offers no cut columns.
  _BNODE flat{};
  flat.box = MYRECT{0, 5, 30, 5};  // bottom == top
  uint16_t out[40] = {};
  const std::vector<uint16_t> p(31, 1);
  EXPECT_EQ(CalcCutPosCandidate_grr(out, &flat, 8, 8, p.data(), p.data()), 0);
}

TEST(GreekCutColumns, DeSlantKeepsEveryInkPixel) {
  struct SCase {
    int16_t width;
    int16_t height;
  };
  for (const SCase c : {SCase{1, 1}, SCase{1, 12}, SCase{3, 40}, SCase{1, 3000}}) {
    _BNODE node{};
    node.box = MYRECT{10, static_cast<int16_t>(c.height - 1), static_cast<int16_t>(10 + c.width - 1), 0};
    const size_t size = static_cast<size_t>(c.width) * static_cast<size_t>(c.height);
    // Taken from malloc because the node's image changes hands: the sheared picture is wider than
    // this block can hold, so the block freed at the end is the one the node holds by then.
    node.image = static_cast<uint8_t*>(std::malloc(size));
    ASSERT_NE(node.image, nullptr);
    // Zero is ink in a node's image and 255 is background, so this makes a solid block.
    std::memset(node.image, 0, size);
    ASSERT_EQ(OcrSlant_Removal_grr(&node), 1);
    const int32_t w = BoxWidth(node.box), h = BoxHeight(node.box);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(node.box.left, 10);
    // Every row keeps its ink (two pixels where one was), and the sheared
    // shape reaches from the top row's column to the bottom row's.
    for (int32_t r = 0; r < h; ++r) {
      int32_t ink = 0;
      for (int32_t x = 0; x < w; ++x) ink += node.image[r * w + x] == 0 ? 1 : 0;
      EXPECT_GE(ink, std::min(2, w)) << c.width << "x" << c.height << " row " << r;
    }
    // The shear is a 16.16 fixed-point factor of about 0.268 columns per row, plus one column for
    // the doubled pixel. For 3 x 40 that is 39 x 17560 / 65536 = 10, so the width becomes 3 + 1 +
    // 10 = 14; for 1 x 1 it is 2.
    EXPECT_EQ(w, c.width + 1 + static_cast<int32_t>((static_cast<int64_t>(c.height) - 1) * 17560 / 65536))
        << c.width << "x" << c.height;
    // The stored ink count has to describe the new image, since doubling the pixels changed it.
    EXPECT_EQ(node.pixelCount, CountInk(node.image, w, h));
    std::free(node.image);
  }
}

class GreekCut : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitCharAttr_grr(), 1);
    ASSERT_EQ(InitialOcrEngine_grr(&engine_), 1);
    // Entries from kGreekClasses up to kMaxClasses stay 0, which marks a class as not allowed.
    for (int32_t c = 0; c < kGreekClasses; ++c) valid_[c] = _pValidChars_grr[static_cast<size_t>(c)];
    const std::vector<std::string> words = {"rain", "clan", "modern", "house"};
    // Kept in a member so that the bytes outlast every call a test makes. The words matter: "rain"
    // and "house" decide the outcome of tests below.
    dictionary_ = BuildDictionaryImage(words, nullptr);
    SetDictionaryImage(dictionary_.data(), static_cast<uint32_t>(dictionary_.size()));
  }
  void TearDown() override {
    // The dictionary is a setting shared by the whole process, so it is cleared here, while
    // dictionary_ still exists, and does not leak into the next test.
    SetDictionaryImage(nullptr, 0);
    CloseOcrEngine_grr(&engine_);
  }
  _OCRENGINE engine_{};
  uint16_t valid_[kMaxClasses] = {};
  std::vector<uint8_t> dictionary_;
};

// Builds the line R, a, m, comma, blank, x as nodes 0 to 5 with hand-written results, so no image
// or recognizer is involved. The word around a node comes back in lower case, ends at the comma or
// the blank, and repeats the node's letter to make room for the two halves of a cut.
TEST_F(GreekCut, WordOfANodeWithTheNodeRepeatedAndTheDictionaryTest) {
  SList l;
  const std::string text = "Ram, x";
  std::vector<_BNODE*> nodes;
  int16_t x = 0;
  for (char ch : text) {
    _BNODE* n = l.Add(MYRECT{x, 20, static_cast<int16_t>(x + 9), 1});
    x = static_cast<int16_t>(x + 12);
    n->result.count = 1;
    if (ch == ' ') {
      n->blank = 1;
      n->result.codes[0] = 0x20;
    } else {
      n->result.codes[0] = Cls(static_cast<uint8_t>(ch));
    }
    n->result.scores[0] = 1500;
    nodes.push_back(n);
  }
  char word[32];
  int32_t pos = -1, len = -1;
  // The buffer gets four letters, while len stays 3, the length of the word as it stands on the
  // line. Position 2 is where the two replacement letters will go.
  GetCurrentWord_grr(nodes[2], word, pos, len, 2);  // the m of "Ram", read as if it were two letters
  EXPECT_STREQ(word, "ramm");
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(len, 3);
  GetCurrentWord_grr(nodes[5], word, pos, len, 2);
  EXPECT_STREQ(word, "xx");
  EXPECT_EQ(len, 1);

  // m split into i and n gives "rain", a dictionary word: costs drop to 5/6.
  uint16_t costs[2] = {1800, 1201};
  const uint16_t in[2] = {Cls('i'), Cls('n')};
  // The word is fetched again before each check, so every check starts from the same "ramm"
  // whatever an earlier one did to the buffer.
  GetCurrentWord_grr(nodes[2], word, pos, len, 2);
  EXPECT_EQ(CheckWordExist_grr(costs, in, 2, word, pos), 1);
  EXPECT_EQ(costs[0], 1500);
  EXPECT_EQ(costs[1], 1000);
  const uint16_t digit[2] = {Cls('i'), Cls('1')};
  GetCurrentWord_grr(nodes[2], word, pos, len, 2);
  EXPECT_EQ(CheckWordExist_grr(costs, digit, 2, word, pos), 0);
  // This would give "raon", which is not in the dictionary. A failed check leaves the costs alone,
  // so the first is still 1500 afterwards.
  const uint16_t other[2] = {Cls('o'), Cls('n')};
  GetCurrentWord_grr(nodes[2], word, pos, len, 2);
  EXPECT_EQ(CheckWordExist_grr(costs, other, 2, word, pos), 0);
  EXPECT_EQ(costs[0], 1500);

  EXPECT_EQ(GetNumberAmount_grr("a12b3", 1, 2), 1);
  EXPECT_EQ(GetNumberAmount_grr("a12b3", 0, 0), 3);
}

// A node of rendered text: its image and box from the line's only component
// run, recognised.
bool RenderedNode(_OCRENGINE* engine, const char32_t* text, int32_t size, int32_t tracking, SList& l,
                  const uint16_t* valid, _BNODE** out) {
  linerender::CLineRenderer renderer;
  std::string error;
  if (!renderer.Open(alpharec_fixture::kSerifFont, 0, &error)) return false;
  linerender::SRenderOptions options;
  options.pixelSize = size;
  options.tracking = tracking;
  linerender::SLineImage img;
  if (!renderer.Render(text, options, &img, &error)) return false;
  // The bounds start inside out, so the first ink pixel sets all four. With no ink at all, right
  // stays -1, which is the test for an empty picture below.
  int32_t left = img.width, right = -1, low = img.height, high = -1;
  auto ink = [&](int32_t x, int32_t y) {
    // Rows hold one bit per pixel, leftmost pixel in the highest bit, padded to whole 4-byte
    // units: a width of 40 takes (40 + 31) / 32 x 4 = 8 bytes. A clear bit is ink.
    const uint32_t row = (static_cast<uint32_t>(img.width) + 31) / 32 * 4;
    return (img.bits[static_cast<size_t>(y) * row + static_cast<size_t>(x / 8)] & (0x80 >> (x % 8))) == 0;
  };
  for (int32_t y = 0; y < img.height; ++y) {
    for (int32_t x = 0; x < img.width; ++x) {
      if (!ink(x, y)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      low = std::min(low, y);
      high = std::max(high, y);
    }
  }
  if (right < 0) return false;
  const int32_t w = right - left + 1, h = high - low + 1;
  _BNODE* n = l.Add(MYRECT{static_cast<int16_t>(left), static_cast<int16_t>(high), static_cast<int16_t>(right),
                           static_cast<int16_t>(low)});
  // Allocated with malloc to match the free that a node's image gets when it is replaced.
  n->image = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * static_cast<size_t>(h)));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) n->image[y * w + x] = ink(left + x, low + y) ? 0 : 255;
  }
  n->pixelCount = CountInk(n->image, w, h);
  l.line->box = n->box;
  // These values come from the font size and the ink box instead of a layout pass. With low 10 and
  // h 30 the reference lines are 39, 30, 10 and 3, from the top down.
  engine->majorWidth = static_cast<uint16_t>(size / 2);
  engine->majorHeight = static_cast<uint16_t>(h);
  engine->refLines[0] = static_cast<int16_t>(high);
  engine->refLines[1] = static_cast<int16_t>(low + h * 2 / 3);
  engine->refLines[2] = static_cast<int16_t>(low);
  engine->refLines[3] = static_cast<int16_t>(low - h / 4);
  // The cut and merge calls compare against the node's present reading, so it needs a result
  // before it is handed out.
  RecogOneChar_grr(engine, n, static_cast<uint16_t>(size / 2), static_cast<uint16_t>(h), valid, 7);
  *out = n;
  return true;
}

// A cut needs a second node for the right half. With none left, the search must return 0 and leave
// box, ink count and links as they were, and not a node that is already half cut.
TEST_F(GreekCut, FullPoolLeavesTheNodeAsItWas) {
  SList l;
  _BNODE* node = nullptr;
  ASSERT_TRUE(RenderedNode(&engine_, U"rn", 40, -4, l, valid_, &node));
  // Requests nodes until the pool answers null, so that none is left when the search runs.
  std::vector<_BNODE*> taken;
  while (_BNODE* n = l.list.RequestCharacter(l.line, node, node->next, MYRECT{0, 0, 0, 0})) taken.push_back(n);
  // Copies, because the search works on the node itself.
  const MYRECT before = node->box;
  const uint32_t ink = node->pixelCount;
  const int32_t w = BoxWidth(node->box);
  std::vector<uint16_t> projection(static_cast<size_t>(w), 0), contour(static_cast<size_t>(w), 0);
  VProjection_grr(node->image, static_cast<int16_t>(w), static_cast<int16_t>(BoxHeight(node->box)), projection.data());
  EXPECT_EQ(OcrFindOneCutPoint1(&engine_, l.list, node, tagSIZE{20, BoxHeight(node->box)}, projection.data(),
                                contour.data(), 0xFFFF, 3, valid_, 7),
            0);
  EXPECT_EQ(node->box.left, before.left);
  EXPECT_EQ(node->box.right, before.right);
  EXPECT_EQ(node->pixelCount, ink);
  EXPECT_EQ(node->prev, nullptr);
}

// Negative tracking pushes the glyphs together until they form one shape. Each case gets its own
// list, so the children counted at the end come from that case alone.
TEST_F(GreekCut, TouchingPairsAreCutAndLookAlikeWholesAreNot) {
  struct SCase {
    const char32_t* text;
    int32_t tracking;
    int32_t pieces;  // nodes after the cut; 1: the node is left whole
  };
  const SCase cases[] = {
      {U"24", -4, 2},
      {U"ok", -3, 2},
      {U"ΑΒ", -3, 2},
      // Touching r n and c l that read as m and d stay whole: the cut search
      // refuses m -> r n and d -> c l, whatever the costs.
      {U"rn", -3, 1},
      {U"cl", -3, 1},
      {U"w", 0, 1},
      {U"d", 0, 1},
      {U"m", 0, 1},
  };
  for (const SCase& c : cases) {
    SList l;
    _BNODE* node = nullptr;
    ASSERT_TRUE(RenderedNode(&engine_, c.text, 40, c.tracking, l, valid_, &node));
    const int32_t h = BoxHeight(node->box);
    // The expected character size is the node's share per piece, but at least two thirds of its
    // height. For a node 44 wide and 27 high that should give two pieces, it is max(22, 18) = 22.
    OcrFindCutPoint3(&engine_, l.list, node, tagSIZE{std::max(BoxWidth(node->box) / c.pieces, 2 * h / 3), h}, valid_,
                     7);
    int32_t n = 0;
    std::string read;
    for (const _BNODE* p = l.line->child; p != nullptr; p = p->next, ++n) read += static_cast<char>(TopCode(p));
    std::string name;
    // The text is narrowed to bytes for the failure message; the check itself compares the number
    // of nodes.
    for (const char32_t* t = c.text; *t != 0; ++t) name += static_cast<char>(*t);
    EXPECT_EQ(n, c.pieces) << name << " read " << read;
  }
}

}  // namespace

namespace {

// Splits a rendered h at its middle into two nodes with a blank column
// between them, then adds "ouse" as plain letters: the word of the line is
// not in the dictionary until the two pieces are joined.
TEST_F(GreekCut, BrokenLetterRejoinsWhenTheJoinedWordIsInTheDictionary) {
  for (const bool inDictionary : {true, false}) {
    // The second round swaps in a dictionary without "house". The new image has its own storage,
    // so its address and size must be registered again.
    if (!inDictionary) {
      const std::vector<std::string> words = {"rain"};
      dictionary_ = BuildDictionaryImage(words, nullptr);
      SetDictionaryImage(dictionary_.data(), static_cast<uint32_t>(dictionary_.size()));
    }
    SList l;
    _BNODE* whole = nullptr;
    ASSERT_TRUE(RenderedNode(&engine_, U"h", 40, 0, l, valid_, &whole));
    // Column cut itself is dropped. With w = 20 the halves are columns 0 to 9 and 11 to 19, and
    // column 10 becomes the gap.
    const int32_t w = BoxWidth(whole->box), h = BoxHeight(whole->box), cut = w / 2;
    // Each half works on its own copy, since the new edges below are still computed from the
    // undivided box.
    MYRECT leftBox = whole->box, rightBox = whole->box;
    uint8_t* leftImage = CutSubImage_grr(whole->image, leftBox, static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0,
                                         static_cast<uint16_t>(cut - 1));
    uint8_t* rightImage = CutSubImage_grr(whole->image, rightBox, static_cast<uint16_t>(w), static_cast<uint16_t>(h),
                                          static_cast<uint16_t>(cut + 1), static_cast<uint16_t>(w - 1));
    ASSERT_NE(leftImage, nullptr);
    ASSERT_NE(rightImage, nullptr);
    leftBox.right = static_cast<int16_t>(whole->box.left + cut - 1);
    rightBox.left = static_cast<int16_t>(whole->box.left + cut + 1);
    // Released after both halves have been copied out of it. The node then serves as the left half
    // and so keeps its place at the head of the line.
    std::free(whole->image);
    whole->image = leftImage;
    whole->box = leftBox;
    _BNODE* right = l.Add(rightBox);
    right->image = rightImage;
    // Both halves are read afresh, because the result stored in the node still belongs to the
    // undivided letter.
    RecogOneChar_grr(&engine_, whole, engine_.majorWidth, engine_.majorHeight, valid_, 7);
    RecogOneChar_grr(&engine_, right, engine_.majorWidth, engine_.majorHeight, valid_, 7);
    int16_t x = static_cast<int16_t>(rightBox.right + 4);
    for (char ch : std::string("ouse")) {
      // The plain letters share the bottom of the h, are half as tall and 16 columns wide, and
      // follow each other with 2 blank columns between them. They carry a hand-set reading with a
      // fixed score.
      _BNODE* n = l.Add(MYRECT{x, static_cast<int16_t>(whole->box.bottom + h / 2), static_cast<int16_t>(x + 15),
                               whole->box.bottom});
      x = static_cast<int16_t>(x + 18);
      n->result.count = 1;
      n->result.codes[0] = Cls(static_cast<uint8_t>(ch));
      n->result.scores[0] = 900;
    }
    // After the loop x is 18 past the start of the last letter, whose right edge is 15 past it, so
    // x - 3 is that edge.
    l.line->box.right = static_cast<int16_t>(x - 3);
    const std::string before = {static_cast<char>(TopCode(whole)), static_cast<char>(TopCode(right))};
    ASSERT_NE(before, "h");
    // The call returns 1 in both rounds, so its result does not tell whether a join took place;
    // the line's text does.
    EXPECT_EQ(MergeBrokenByDict(&engine_, l.line, l.list, nullptr, engine_.majorWidth, engine_.majorHeight, false,
                                valid_, 7),
              1);
    std::string read;
    for (const _BNODE* p = l.line->child; p != nullptr; p = p->next) read += static_cast<char>(TopCode(p));
    if (inDictionary) {
      // The two halves have become one node, so five nodes spell the word, and the joined one must
      // be marked recognized with a score of at most 2300.
      EXPECT_EQ(read, "house") << "pieces read " << before;
      EXPECT_EQ(l.line->child->recognized, 1);
      EXPECT_LE(TopScore(l.line->child), 2300);
    } else {
      // Without the word in the dictionary both halves stay separate nodes with their own
      // readings.
      EXPECT_EQ(read, before + "ouse");
    }
  }
}

}  // namespace
