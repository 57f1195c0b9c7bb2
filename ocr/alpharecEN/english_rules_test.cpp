// The English build's own forms of the space, cutting and post-processing
// steps, on small lines made by hand or cut from rendered glyphs.
#include "ocr/alpharec/english_dict_builder.h"
#include "ocr/alpharec/merging.h"
#include "ocr/alpharec/test_rule_merge.h"
#include "ocr/alpharec/postprocess.h"
#include "ocr/alpharec/steps.h"
#include "ocr/alpharecEN/english_tables.h"
#include "ocr/alpharecGR/render_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One line of a block list, freed with the list.
struct SHandLine {
  _BLIST_GRR list{};
  _BNODE* line = nullptr;
  _BNODE* last = nullptr;

  SHandLine() {
    std::memset(static_cast<void*>(&list), 0, sizeof(list));
    list.Constructor(100, 50);
    _BNODE* group = list.RequestGroup(nullptr, nullptr, MYRECT{0, 60, 2000, 0});
    line = list.RequestLine(group, nullptr, nullptr, MYRECT{0, 60, 2000, 0});
  }
  ~SHandLine() {
    for (_BNODE* n = line->child; n != nullptr; n = n->next) {
      std::free(n->image);
      n->image = nullptr;
    }
    list.Destructor();
  }
  // A character with its candidates (code, score), best first; code 0 makes
  // a blank node.
  _BNODE* Add(MYRECT box, std::initializer_list<std::pair<char, uint16_t>> candidates) {
    _BNODE* n = list.RequestCharacter(line, last, nullptr, box);
    last = n;
    if (candidates.size() == 0 || candidates.begin()->first == 0) {
      n->blank = 1;
      return n;
    }
    for (const auto& [code, score] : candidates) {
      n->result.codes[n->result.count] = ClassOfCode(static_cast<uint8_t>(code));
      n->result.scores[n->result.count] = score;
      ++n->result.count;
    }
    return n;
  }
  int32_t Count() const {
    int32_t k = 0;
    for (const _BNODE* n = line->child; n != nullptr; n = n->next) ++k;
    return k;
  }
  std::string Text() const {
    std::string s;
    for (const _BNODE* n = line->child; n != nullptr; n = n->next) {
      s += n->blank != 0 ? ' ' : static_cast<char>(CodeOfClass(TopClass(n)));
    }
    return s;
  }
};

// The ink of a rendered line between two columns (the last excluded) as a
// node image (0 ink, rows bottom-up) with its box, cropped to the ink.
struct SGlyphPiece {
  std::vector<uint8_t> image;
  MYRECT box{};
};

SGlyphPiece CutInk(const linerender::SLineImage& img, int32_t from, int32_t to) {
  int32_t left = to, right = from - 1, bottom = img.height, top = -1;
  for (int32_t y = 0; y < img.height; ++y) {
    for (int32_t x = from; x < to; ++x) {
      if (!img.IsInk(x, y)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      bottom = std::min(bottom, y);
      top = std::max(top, y);
    }
  }
  SGlyphPiece p;
  if (top < 0) return p;
  p.box = MYRECT{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
                 static_cast<int16_t>(bottom)};
  const int32_t w = right - left + 1, h = top - bottom + 1;
  p.image.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 255);
  for (int32_t y = bottom; y <= top; ++y) {
    for (int32_t x = left; x <= right; ++x) {
      if (img.IsInk(x, y)) p.image[static_cast<size_t>(y - bottom) * static_cast<size_t>(w) + (x - left)] = 0;
    }
  }
  return p;
}

void GiveImage(_BNODE* n, const SGlyphPiece& p) {
  n->box = p.box;
  n->image = static_cast<uint8_t*>(std::malloc(p.image.size()));
  ASSERT_NE(n->image, nullptr);
  std::memcpy(n->image, p.image.data(), p.image.size());
  n->pixelCount = CountInk(n->image, BoxWidth(p.box), BoxHeight(p.box));
}

linerender::SLineImage Render(const std::u32string& text, int32_t size, int32_t tracking) {
  linerender::CLineRenderer renderer;
  std::string error;
  linerender::SLineImage img;
  EXPECT_TRUE(renderer.Open(alpharec_fixture::kSerifFont, 0, &error)) << error;
  linerender::SRenderOptions options;
  options.pixelSize = size;
  options.tracking = tracking;
  EXPECT_TRUE(renderer.Render(text, options, &img, &error)) << error;
  return img;
}

class EnglishEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitCharAttr_grr(), 1);
    ASSERT_EQ(InitialOcrEngine_grr(&engine_), 1);
  }
  void TearDown() override { CloseOcrEngine_grr(&engine_); }
  _OCRENGINE engine_{};
};

// Narrow gaps on lines of wide characters: the same gap between s and t
// (here 15 and 30) is a space only from 7/12 of t on, and only when the
// major width is 40 or more.
TEST(EnglishSpaces, NarrowGapsOnWideLinesNeedSevenTwelfthsOfT) {
  struct SCase {
    uint16_t majorWidth;
    int16_t gap;
    bool space;
  };
  for (const SCase c : {SCase{40, 16, false}, SCase{40, 17, false}, SCase{40, 18, true}, SCase{39, 16, true}}) {
    SHandLine l;
    int16_t x = 0;
    for (int32_t i = 0; i < 14; ++i) {
      l.Add(MYRECT{x, 40, static_cast<int16_t>(x + 29), 10}, {{'a', 1000}});
      x = static_cast<int16_t>(x + 29 + (i == 6 ? c.gap : 9));
    }
    ASSERT_EQ(Insert_Space(l.line, l.list, c.majorWidth, false), 1);
    EXPECT_EQ(l.Count(), c.space ? 15 : 14) << c.majorWidth << " " << c.gap;
  }
}

// The first cutting pass leaves a node read as M or W alone when it reads
// well enough and is narrower than two major heights; any other class, or a
// worse reading, is cut. The node is two touching letters read as a capital.
TEST_F(EnglishEngine, FirstPassLeavesAWellReadMOrWWhole) {
  const linerender::SLineImage img = Render(U"nu", 48, -4);
  ASSERT_GT(img.width, 0);
  const SGlyphPiece fused = CutInk(img, 0, img.width);
  const int32_t width = BoxWidth(fused.box), height = BoxHeight(fused.box);
  struct SCase {
    char code;
    uint16_t score;
    bool cut;
  };
  for (const SCase c : {SCase{'M', 1650, false}, SCase{'W', 1699, false}, SCase{'M', 1750, true},
                        SCase{'N', 1650, true}}) {
    SHandLine l;
    _BNODE* node = l.Add(fused.box, {{c.code, c.score}, {'m', 2600}});
    GiveImage(node, fused);
    // Three more characters (already read, without images) make the major
    // height 26 and keep the node between 5/3 and 2 major heights wide.
    int16_t x = static_cast<int16_t>(fused.box.right + 8);
    for (int32_t i = 0; i < 3; ++i) {
      _BNODE* n = l.Add(MYRECT{x, static_cast<int16_t>(fused.box.bottom + 25), static_cast<int16_t>(x + 20),
                               fused.box.bottom},
                        {{'o', 900}});
      n->recognized = 1;
      x = static_cast<int16_t>(x + 28);
    }
    uint16_t mw = 0, mh = 0;
    GetMajorSize_grr(l.line, mw, mh);
    ASSERT_TRUE(3 * width > 5 * mh && width < 2 * mh) << width << " x " << height << ", major height " << mh;
    Cut_Connect_Char3(&engine_, nullptr, l.list, 0, false, mw, _pValidChars.data(), 7, false);
    EXPECT_EQ(l.Count() > 4, c.cut) << c.code << " " << c.score << ": " << l.Text();
  }
}

// The look-alike rules of the English build, each on a node between two
// neighbours with the context categories the lexical pass would give.
TEST(EnglishLookAlikes, StrokeZeroAndOtherRules) {
  ASSERT_EQ(InitCharAttr_grr(), 1);
  _OCRENGINE engine{};
  struct SCase {
    const char* around;  // previous, node and next top codes (' ': a space)
    std::initializer_list<std::pair<char, uint16_t>> candidates;
    uint8_t E;
    uint16_t layout;
    uint16_t p;
    uint16_t n;
    char expected;
  };
  const SCase cases[] = {
      // A lone l stays l: no digit without a digit beside it ...
      {" l ", {{'l', 1000}, {'1', 1050}}, 0, 0x00, 0, 0, 'l'},
      // ... but at x-height it may be an i, with or without context.
      {" l ", {{'l', 1000}, {'i', 1400}}, 0, 0x02, 0, 0, 'i'},
      // Between digits it is a one.
      {"3l4", {{'l', 1000}, {'1', 2500}}, 8, 0x00, 8, 8, '1'},
      // An I between small letters whose context was skipped stays I.
      {"aIb", {{'I', 1000}, {'l', 2000}}, 0, 0x00, 0, 0, 'I'},
      // An I after a small letter is an l.
      {"aIb", {{'I', 1000}, {'l', 2000}}, 1, 0x00, 3, 3, 'l'},
      // O after a digit stays O; O between parentheses is a zero.
      {"3O ", {{'O', 1000}, {'0', 1100}}, 8, 0x00, 8, 0, 'O'},
      {"(O)", {{'O', 1000}, {'0', 1100}}, 0, 0x00, 0, 0, '0'},
      // A zero beside a period stays a zero.
      {".0 ", {{'0', 1000}, {'O', 1050}}, 0, 0x00, 0, 0, '0'},
      // An i reaching below the base line is a j, neighbours or not.
      {" i ", {{'i', 1000}, {'j', 1400}}, 0, 0x08, 0, 0, 'j'},
      // A caret that is not flat is an A.
      {" ^ ", {{'^', 1000}, {'A', 1900}}, 0, 0x00, 0, 0, 'A'},
      {" ^ ", {{'^', 1000}, {'A', 1900}}, 0, 0x10, 0, 0, '^'},
      // No rule for a 9 between small letters.
      {"a9b", {{'9', 1000}, {'g', 1100}}, 1, 0x00, 3, 3, '9'},
  };
  for (const SCase& c : cases) {
    SHandLine l;
    _BNODE* nodes[3] = {};
    for (int32_t i = 0; i < 3; ++i) {
      const auto x = static_cast<int16_t>(20 * i);
      const MYRECT box{x, 30, static_cast<int16_t>(x + 10), 0};
      if (c.around[i] == ' ') {
        nodes[i] = l.Add(box, {});
      } else if (i == 1) {
        nodes[i] = l.Add(box, c.candidates);
      } else {
        nodes[i] = l.Add(box, {{c.around[i], 900}});
      }
    }
    _BNODE* node = nodes[1];
    CaseByCaseHandle(&engine, l.list, node, &node->result, c.E, c.layout, c.p, c.n, 30, 20, false, false, false,
                     _pValidChars.data(), true);
    EXPECT_EQ(static_cast<char>(CodeOfClass(TopClass(node))), c.expected) << c.around;
  }
}

// A stroke with a colon close behind it is joined into an F, and the join
// stands only when the joined shape reads as F.
TEST_F(EnglishEngine, StrokeAndColonJoinOnlyIntoF) {
  struct SCase {
    std::u32string text;
    const char* expected;
  };
  for (const SCase& c : {SCase{U"F", "F"}, SCase{U"l:", "l:"}}) {
    const linerender::SLineImage img = Render(c.text, 48, 1);
    // Split at the first blank column; a single glyph at the first column
    // right of its stem, where the ink count drops below a third of the
    // stem's.
    const SGlyphPiece whole = CutInk(img, 0, img.width);
    auto columnInk = [&](int32_t x) {
      int32_t k = 0;
      for (int32_t y = 0; y < img.height; ++y) k += img.IsInk(x, y) ? 1 : 0;
      return k;
    };
    int32_t split = whole.box.left;
    while (split <= whole.box.right && columnInk(split) > 0) ++split;
    if (split > whole.box.right) {
      int32_t stroke = 0;
      split = whole.box.left;
      while (split <= whole.box.right && 3 * columnInk(split) >= stroke) {
        stroke = std::max(stroke, columnInk(split));
        ++split;
      }
    }
    ASSERT_LT(split, whole.box.right);
    const SGlyphPiece left = CutInk(img, 0, split), right = CutInk(img, split, img.width);
    ASSERT_GT(BoxWidth(left.box), 0);
    ASSERT_GT(BoxWidth(right.box), 0);
    SHandLine l;
    _BNODE* a = l.Add(left.box, {{'l', 1200}, {'I', 1300}});
    GiveImage(a, left);
    _BNODE* b = l.Add(right.box, {{':', 1500}, {';', 1900}});
    GiveImage(b, right);
    engine_.majorHeight = static_cast<uint16_t>(BoxHeight(whole.box));
    engine_.majorWidth = static_cast<uint16_t>(BoxHeight(whole.box) * 2 / 3);
    ASSERT_LT(4 * (b->box.left - a->box.right), engine_.majorHeight);
    CaseByCaseHandle(&engine_, l.list, a, &a->result, 0, 0, 0, 0, engine_.majorHeight, engine_.majorWidth, false,
                     false, false, _pValidChars.data(), true);
    EXPECT_EQ(l.Text(), c.expected);
  }
}

// The vertical cut keeps a merged node's body when it reads better without
// its mark; on an italic line a wide, fairly read i ends the cut, and the
// nodes after it keep their marks.
TEST_F(EnglishEngine, VerticalCutStopsAtAWideItalicI) {
  const linerender::SLineImage img = Render(U"n", 48, 0);
  const SGlyphPiece n = CutInk(img, 0, img.width);
  const int32_t w = BoxWidth(n.box), h = BoxHeight(n.box);
  // The n with a dot three empty rows above it.
  SGlyphPiece marked;
  marked.box = n.box;
  marked.box.top = static_cast<int16_t>(n.box.top + 6);
  marked.image.assign(static_cast<size_t>(w) * static_cast<size_t>(h + 6), 255);
  std::copy(n.image.begin(), n.image.end(), marked.image.begin());
  for (int32_t r = h + 3; r < h + 6; ++r) {
    for (int32_t x = w / 2 - 2; x < w / 2 + 2; ++x) marked.image[static_cast<size_t>(r) * static_cast<size_t>(w) + x] = 0;
  }
  for (const bool italic : {false, true}) {
    SHandLine l;
    // A wide i, all ink (no empty row to cut at), read fairly.
    SGlyphPiece block;
    block.box = MYRECT{0, static_cast<int16_t>(n.box.top), 29, n.box.bottom};
    block.image.assign(static_cast<size_t>(30) * static_cast<size_t>(BoxHeight(block.box)), 0);
    _BNODE* wide = l.Add(block.box, {{'i', 2000}, {'l', 2200}});
    GiveImage(wide, block);
    wide->mergedInside = 1;
    SGlyphPiece shifted = marked;
    shifted.box.left = static_cast<int16_t>(40);
    shifted.box.right = static_cast<int16_t>(40 + w - 1);
    _BNODE* node = l.Add(shifted.box, {{'h', 2500}, {'n', 2600}});
    GiveImage(node, shifted);
    node->mergedInside = 1;
    VerticalCut_grr(&engine_, l.line, 20, static_cast<uint16_t>(h), _pValidChars.data(), 7, italic);
    EXPECT_EQ(BoxHeight(node->box), italic ? h + 6 : h) << italic;
    EXPECT_EQ(BoxWidth(wide->box), 30);
  }
}

// The layout re-sort: a flat double quote keeps the ordinary factor, so a
// flat candidate half again as far does not take its place; another flat
// top that does not fit gives way to it.
TEST(EnglishLayout, AFlatDoubleQuoteKeepsItsPlace) {
  ASSERT_EQ(InitCharAttr_grr(), 1);
  struct SCase {
    char top;
    char expected;
  };
  for (const SCase c : {SCase{'"', '"'}, SCase{'v', '-'}}) {
    SHandLine l;
    _BNODE* node = l.Add(MYRECT{0, 30, 10, 0}, {{c.top, 1000}, {'-', 1500}});
    node->layoutAttr = 0x20;
    node->layoutLevel = 64;
    ReSortByLayoutInfo_grr(nullptr, node);
    EXPECT_EQ(static_cast<char>(CodeOfClass(TopClass(node))), c.expected) << c.top;
  }
}

// Proofreading takes words of at most 14 letters: a doubtful last letter of a
// 14-letter word is corrected by the dictionary, that of a 15-letter word not.
TEST(EnglishDictionary, ProofreadsWordsOfAtMostFourteenLetters) {
  ASSERT_EQ(InitCharAttr_grr(), 1);
  const std::vector<uint8_t> image = BuildEnglishWordImage({"representation", "representations"}, nullptr);
  ASSERT_TRUE(CheckDictionaryImage(image.data(), static_cast<uint32_t>(image.size()), nullptr));
  SetDictionaryImage(image.data(), static_cast<uint32_t>(image.size()));
  struct SCase {
    const char* read;
    int32_t doubtful;  // position of the letter read m, second candidate n
    const char* expected;
  };
  for (const SCase c : {SCase{"representatiom", 13, "representation"}, SCase{"representatioms", 13, "representatioms"}}) {
    SHandLine l;
    int16_t x = 0;
    for (int32_t i = 0; c.read[i] != 0; ++i) {
      const MYRECT box{x, 30, static_cast<int16_t>(x + 10), 0};
      if (i == c.doubtful) {
        l.Add(box, {{'m', 1000}, {'n', 1050}});
      } else {
        l.Add(box, {{c.read[i], 1000}, {'x', 1400}});
      }
      x = static_cast<int16_t>(x + 12);
    }
    DictProof(l.line, l.list, nullptr, false);
    EXPECT_EQ(l.Text(), c.expected);
  }
  SetDictionaryImage(nullptr, 0);
}

// The rule merge's decision in this build once the joined images are read:
// the L from a bar and an underscore or hyphen and the trademark sign from a
// raised T and M (pair rules, tried only when no cost rule took the pair),
// the m from r and n as two pieces and as three, the vetoes of a merge a
// cost rule took, and the quote pairs, which are never joined as three.
TEST(EnglishRuleMergeDecision, PairRulesVetoesAndQuotes) {
  ASSERT_EQ(InitCharAttr_grr(), 1);
  constexpr int32_t kNo = 65535;
  // a and b stand side by side (gap 0) unless given: b touching a (its left
  // on a's right), or both raised to half the line height.
  const MYRECT touching{8, 20, 17, 1};
  const MYRECT highA{0, 20, 8, 11}, highB{9, 20, 17, 11}, highApart{13, 20, 21, 11};
  struct SCase {
    const char* what;
    char N, X;
    uint16_t M;
    char M2 = 0, M3 = 0;
    // By default no cost rule takes the pair: cost1 is above the 185 % rule
    // and above the better piece.
    int32_t cost1 = 1300, costA = 1400, costB = 1000, cost2 = kNo, cost3 = kNo, costC = kNo;
    int32_t same = 0;
    MYRECT boxA = MYRECT{0, 20, 8, 1}, boxB = MYRECT{9, 20, 17, 1};
    uint16_t layoutA = 0, layoutB = 0;
    bool quote = false;
    int32_t expected = kRuleMergeNone;
    bool doubleQuote = false;
    bool cInsideB = false;  // else c stands right of b
  };
  const SCase cases[] = {
      {.what = "l _ -> L", .N = 'l', .X = '_', .M = 'L', .same = 1, .expected = kRuleMergeTwo},
      {.what = "I - -> L", .N = 'I', .X = '-', .M = 'L', .expected = kRuleMergeTwo},
      {.what = "1 _ -> L", .N = '1', .X = '_', .M = 'L', .same = -1, .expected = kRuleMergeTwo},
      {.what = "L over 1399", .N = 'l', .X = '_', .M = 'L', .cost1 = 1400},
      {.what = "L same-row gap 2", .N = 'l', .X = '_', .M = 'L', .same = 2},
      {.what = "L from o _", .N = 'o', .X = '_', .M = 'L'},
      {.what = "L from l ,", .N = 'l', .X = ',', .M = 'L'},
      {.what = "raised T M -> TM", .N = 'T', .X = 'M', .M = 0x99, .boxA = highA, .boxB = highB,
       .expected = kRuleMergeTwo},
      {.what = "TM at any cost", .N = 'T', .X = 'M', .M = 0x99, .cost1 = 3200, .boxA = highA, .boxB = highB,
       .expected = kRuleMergeTwo},
      {.what = "TM at full height", .N = 'T', .X = 'M', .M = 0x99},
      {.what = "TM with a full-height M", .N = 'T', .X = 'M', .M = 0x99, .boxA = highA},
      {.what = "TM 4 apart", .N = 'T', .X = 'M', .M = 0x99, .boxA = highA, .boxB = highApart},
      {.what = "TM from t M", .N = 't', .X = 'M', .M = 0x99, .boxA = highA, .boxB = highB},
      // The m from touching r and n, by the joined cost against the pieces'.
      {.what = "r n -> m", .N = 'r', .X = 'n', .M = 'm', .cost1 = 2099, .costA = 1800, .costB = 1800,
       .boxB = touching, .expected = kRuleMergeTwo},
      {.what = "r n -> m over 2099", .N = 'r', .X = 'n', .M = 'm', .cost1 = 2100, .costA = 1800, .costB = 1800,
       .boxB = touching},
      {.what = "r n -> m not touching", .N = 'r', .X = 'n', .M = 'm', .cost1 = 2099, .costA = 1800,
       .costB = 1800},
      {.what = "r n -> m at 1.4 x", .N = 'r', .X = 'n', .M = 'm', .cost1 = 1800, .costA = 1400, .costB = 1120,
       .boxB = touching},
      {.what = "r u -> m", .N = 'r', .X = 'u', .M = 'm', .cost1 = 2099, .costA = 1800, .costB = 1800,
       .boxB = touching},
      // Three pieces: a + b costs more than b + c, so the three are weighed.
      {.what = "r i h -> m", .N = 'r', .X = 'i', .M = 'h', .M2 = 'n', .M3 = 'm', .cost1 = 1500, .costA = 1000,
       .costB = 2400, .cost2 = 1200, .cost3 = 1700, .costC = 2400, .same = 1, .expected = kRuleMergeThree},
      {.what = "r i h -> m same-row gap 2", .N = 'r', .X = 'i', .M = 'h', .M2 = 'n', .M3 = 'm', .cost1 = 1500,
       .costA = 1000, .costB = 2400, .cost2 = 1200, .cost3 = 1700, .costC = 2400, .same = 2},
      // Vetoes of a merge a cost rule took (the joined cost below both).
      {.what = "o . -> a", .N = 'o', .X = '.', .M = 'a', .cost1 = 900},
      {.what = "c . -> a", .N = 'c', .X = '.', .M = 'a', .cost1 = 900, .expected = kRuleMergeTwo},
      {.what = "l , -> L", .N = 'l', .X = ',', .M = 'L', .cost1 = 900, .same = 2},
      {.what = "l , -> L same-row gap 1", .N = 'l', .X = ',', .M = 'L', .cost1 = 900, .same = 1,
       .expected = kRuleMergeTwo},
      {.what = "r n -> m apart, dearer than the mean", .N = 'r', .X = 'n', .M = 'm', .cost1 = 2000, .costA = 2400,
       .boxB = MYRECT{10, 20, 17, 1}},
      {.what = "r n -> m side by side, dearer than the mean", .N = 'r', .X = 'n', .M = 'm', .cost1 = 2000,
       .costA = 2400, .expected = kRuleMergeTwo},
      // Quotes: two apostrophes read as one become a double quote; a comma
      // and a period at the top join into one whatever they cost.
      {.what = "' ' -> '", .N = '\'', .X = '\'', .M = '\'', .cost1 = 3200, .quote = true,
       .expected = kRuleMergeTwo, .doubleQuote = true},
      {.what = "' ' -> \"", .N = '\'', .X = '\'', .M = '"', .cost1 = 3200, .quote = true,
       .expected = kRuleMergeTwo},
      {.what = "high . ' -> \"", .N = '.', .X = '\'', .M = '"', .cost1 = 3200, .layoutA = 0x90, .quote = true,
       .expected = kRuleMergeTwo},
      {.what = "low . ' -> \"", .N = '.', .X = '\'', .M = '"', .cost1 = 3200, .layoutA = 0x02, .quote = true},
      {.what = "high , . -> \"", .N = ',', .X = '.', .M = '"', .cost1 = 3200, .layoutA = 0x90, .layoutB = 0x90,
       .quote = true, .expected = kRuleMergeTwo},
      {.what = "high , low . -> \"", .N = ',', .X = '.', .M = '"', .cost1 = 3200, .layoutA = 0x90,
       .layoutB = 0x08, .quote = true},
      // A quote pair is two pieces even where three would be cheaper.
      {.what = "quote pair, three cheaper", .N = '\'', .X = '\'', .M = '"', .cost1 = 900, .cost3 = 1000,
       .costC = 1000, .quote = true, .expected = kRuleMergeTwo, .cInsideB = true},
      {.what = "other pair, three cheaper", .N = 'r', .X = 'i', .M = 'h', .cost1 = 900, .cost3 = 1000,
       .costC = 1000, .expected = kRuleMergeThree, .cInsideB = true},
      // The Greek letter rules do not exist here: T and r, and r and a bar.
      {.what = "T r -> pi", .N = 'T', .X = 'r', .M = 0xF0, .same = 1},
      {.what = "r I -> eta", .N = 'r', .X = 'I', .M = 0xE7, .cost1 = 1500, .costA = 1600,
       .boxB = MYRECT{9, 20, 11, -7}},
  };
  for (const SCase& c : cases) {
    SHandLine l;
    _BNODE* na = l.Add(c.boxA, {{c.N, 1500}});
    _BNODE* nb = l.Add(c.boxB, {{c.X, 1500}});
    const MYRECT boxC = c.cInsideB ? MYRECT{static_cast<int16_t>(c.boxB.left + 2), 20, c.boxB.right, 1}
                                   : MYRECT{static_cast<int16_t>(c.boxB.right + 2), 20,
                                            static_cast<int16_t>(c.boxB.right + 10), 1};
    _BNODE* nc = l.Add(boxC, {{'n', 1500}});
    na->layoutAttr = c.layoutA;
    nb->layoutAttr = c.layoutB;
    SRuleMergeCase k = alpharec_test::PairCase(c, na, nb, c.cost3 != kNo ? nc : nullptr, nc, 15, 20);
    k.quote = c.quote;
    bool toDoubleQuote = false;
    EXPECT_EQ(DecideRuleMerge(k, toDoubleQuote), c.expected) << c.what;
    EXPECT_EQ(toDoubleQuote, c.doubleQuote) << c.what;
  }
}

}  // namespace

namespace {

// A '(' and a ')' that blur broke off a round letter stand farther apart
// than a quarter of the major height; arcs that stay above the base line
// are tried as one letter up to half of it, parentheses (which reach below
// the base line) are not.
TEST_F(EnglishEngine, ArcsOfABrokenRoundLetterJoinAcrossAWideGap) {
  const linerender::SLineImage img = Render(U"o", 48, 0);
  const SGlyphPiece whole = CutInk(img, 0, img.width);
  const int32_t middle = (whole.box.left + whole.box.right) / 2;
  const int32_t majorHeight = 32;
  for (const int32_t band : {2, 6, 10}) {
    for (const uint16_t layout : {0x0002, 0x000C}) {
      const SGlyphPiece left = CutInk(img, 0, middle - band / 2), right = CutInk(img, middle + (band + 1) / 2, img.width);
      SHandLine l;
      _BNODE* a = l.Add(left.box, {{'(', 1500}, {'c', 1900}});
      GiveImage(a, left);
      _BNODE* b = l.Add(right.box, {{')', 1500}, {'j', 1900}});
      GiveImage(b, right);
      a->layoutAttr = b->layoutAttr = layout;
      engine_.majorHeight = majorHeight;
      engine_.majorWidth = 20;
      const int32_t gap = b->box.left - a->box.right;
      ASSERT_LT(gap, majorHeight / 2);
      LexicalAnalyze(&engine_, l.list, l.line, CharSetAttr(), engine_.majorHeight, engine_.majorWidth, false,
                     _pValidChars.data(), 0);
      const bool joined = gap < majorHeight / 4 || layout == 0x0002;
      EXPECT_EQ(l.Count(), joined ? 1 : 2) << "gap " << gap << " layout " << layout << ": " << l.Text();
      if (joined) {
        EXPECT_NE(std::string("0Oo").find(l.Text()), std::string::npos) << l.Text();
      }
    }
  }
}

}  // namespace
