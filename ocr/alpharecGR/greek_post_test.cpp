// The steps after the first cut in the Greek build: the spell check with its
// substitution search, the web and e-mail repair, the candidate steering of
// the particular merge, the lexical pass and its look-alike rules, the rule
// merge of broken pieces, and the shape measures on images of every size.
#include "ocr/alpharec/cutting.h"
#include "ocr/alpharec/dict_builder.h"
#include "ocr/alpharec/engine.h"
#include "ocr/alpharec/merging.h"
#include "ocr/alpharec/test_line.h"
#include "ocr/alpharec/test_rule_merge.h"
#include "ocr/alpharec/postprocess.h"
#include "ocr/alpharecGR/greek_tables.h"
#include "ocr/alpharecGR/render_fixture.h"
#include "ocr/alpharecGR/test_classes.h"
#include "testsupport/linerender/line_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using alpharec_gr_test::Cls;

using alpharec_test::SLine;

class GreekPost : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitCharAttr_grr(), 1);
    ASSERT_EQ(InitialOcrEngine_grr(&engine_), 1);
    for (int32_t c = 0; c < kGreekClasses; ++c) valid_[c] = _pValidChars_grr[static_cast<size_t>(c)];
    UseWords({"hello", "modern", "turn", "cat", "internationa", "tellallhello", "house", "tell"});
    alpharec_test::PrepareTestEngine(engine_);
  }
  void TearDown() override {
    SetDictionaryImage(nullptr, 0);
    CloseOcrEngine_grr(&engine_);
  }
  void UseWords(const std::vector<std::string>& words) {
    dictionary_ = BuildDictionaryImage(words, nullptr);
    SetDictionaryImage(dictionary_.data(), static_cast<uint32_t>(dictionary_.size()));
  }
  void Lexical(SLine& l, bool second = false) {
    LexicalAnalyze(&engine_, l.list, l.line, CharSetAttr(), 20, 10, false, valid_, second ? 1 : 0);
  }
  _OCRENGINE engine_{};
  uint16_t valid_[kMaxClasses] = {};
  std::vector<uint8_t> dictionary_;
};

// ---- spell check ----------------------------------------------------------------------

TEST(GreekSpellMasks, ExactlyKBitsInAscendingOrderAsThePlainDefinition) {
  for (int32_t e = 0; e <= 12; ++e) {
    for (int32_t k = 1; k <= 4; ++k) {
      std::vector<uint64_t> plain, fast;
      for (uint64_t m = 1; m < (uint64_t{1} << e); ++m) {
        if (__builtin_popcountll(m) == k) plain.push_back(m);
      }
      ForEachMaskWithBits(e, k, [&](uint64_t m) {
        fast.push_back(m);
        return true;
      });
      EXPECT_EQ(fast, plain) << e << " " << k;
    }
  }
  int64_t n = 0;
  ForEachMaskWithBits(30, 3, [&](uint64_t) { return ++n > 0; });
  EXPECT_EQ(n, 4060);
}

TEST_F(GreekPost, MatchFindsConfusionsWithinTheSubstitutionDepth) {
  struct SCase {
    const char* word;
    int32_t result;
    const char* first;
    int32_t distance;
  };
  const SCase cases[] = {
      {"hello", 0, "hello", 0},
      {"heIlo", 2, "hello", 3},   // I read for l: one substitution
      {"rnodern", 1, "modern", 0},  // r n read for m: one rewrite
      {"tum", 1, "turn", 0},      // m read for r n
      {"cot", 2, "cat", 3},       // three letters: one substitution
      {"coI", -1, "", 0},         // ... never two
      {"intermatiomo", -1, "", 0},  // twelve letters, but n read as m is no confusion
      {"imternatioma", -1, "", 0},
      {"iuternatioua", -1, "", 0},
      {"lnternatIona", 2, "InternatIona", 3},  // the dictionary ignores case
      {"te1lallhello", 2, "tellallhello", 3},
      {"te1lallhe1lo", 2, "tellallhello", 6},
      {"te1la1lhe1lo", 2, "tellallhello", 9},  // three substitutions from twelve letters
      {"te1la1lhe1l1", -1, "", 0},             // ... never four
      {"xyz", -1, "", 0},
  };
  for (const SCase& c : cases) {
    StrCandType cand[kMaxSpellCandidates];
    int32_t count = -1;
    EXPECT_EQ(StrMatch(c.word, cand, count), c.result) << c.word;
    EXPECT_LE(count, kMaxSpellCandidates);
    if (c.result >= 0) {
      ASSERT_GT(count, 0) << c.word;
      EXPECT_STREQ(cand[0].text, c.first) << c.word;
      EXPECT_EQ(cand[0].distance, c.distance) << c.word;
      EXPECT_LE(cand[0].fixCount, kMaxFixes);
    }
  }
  std::string longWord(31, 'a');
  StrCandType cand[kMaxSpellCandidates];
  int32_t count = 0;
  EXPECT_EQ(StrMatch(longWord.c_str(), cand, count), -1);
  SetDictionaryImage(nullptr, 0);
  EXPECT_EQ(StrMatch("hello", cand, count), -1);
}

TEST(GreekSpellCandidates, ListKeepsTwentyByDistanceAndFixesByPosition) {
  StrCandType cand[kMaxSpellCandidates];
  int32_t count = 0;
  for (int32_t i = 0; i < 25; ++i) InsertCand(cand, count, "w", 100 - i, nullptr, 0);
  EXPECT_EQ(count, 20);
  EXPECT_EQ(cand[0].distance, 76);
  EXPECT_EQ(cand[19].distance, 95);
  EXPECT_EQ(InsertCand(cand, count, "x", 95, nullptr, 0), 20);  // not better than the last: not inserted
  EXPECT_EQ(cand[19].distance, 95);
  EXPECT_STREQ(cand[19].text, "w");
  const FixStruct fixes[5] = {{4, 11}, {1, 12}, {4, 21}, {0, 11}, {2, 22}};
  InsertCand(cand, count, "y", 76, fixes, 5);
  EXPECT_STREQ(cand[1].text, "y");  // after the equal distance already there
  ASSERT_EQ(cand[1].fixCount, 5);
  const int16_t positions[5] = {0, 1, 2, 4, 4};
  const int16_t kinds[5] = {11, 12, 22, 21, 11};
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(cand[1].fixes[i].position, positions[i]);
    EXPECT_EQ(cand[1].fixes[i].kind, kinds[i]);
  }
}

TEST_F(GreekPost, SpellCheckRewritesNodesMergingAndSplitting) {
  struct SCase {
    const char* read;
    const char* expected;
    int32_t nodes;
  };
  const SCase cases[] = {
      {"rnodern, he1lo", "modern, hello", 13},
      {"the tum", "the turn", 8},
      {"tum", "turn", 4},
      {"hello cot", "hello cat", 9},
      {"xx-yy", "xx-yy", 5},
  };
  for (const SCase& c : cases) {
    SLine l;
    l.AddText(c.read);
    SpellChk(l.line, l.list);
    EXPECT_EQ(l.Text(), c.expected) << c.read;
    int32_t n = 0;
    for (const _BNODE* p = l.line->child; p != nullptr; p = p->next, ++n) {
      if (p->image != nullptr) {
        EXPECT_EQ(p->pixelCount, CountInk(p->image, BoxWidth(p->box), BoxHeight(p->box)));
      }
    }
    EXPECT_EQ(n, c.nodes) << c.read;
  }
  // The merged m spans both pieces; the split r n share the m's box.
  SLine merged;
  merged.AddText("rnodern");
  SpellChk(merged.line, merged.list);
  EXPECT_EQ(merged.At(0)->box.left, 0);
  EXPECT_EQ(merged.At(0)->box.right, 21);
  SLine split;
  split.AddText("tum");
  SpellChk(split.line, split.list);
  EXPECT_EQ(split.At(2)->box.left, 24);
  EXPECT_EQ(split.At(2)->box.right, 28);
  EXPECT_EQ(split.At(3)->box.left, 28);
  EXPECT_EQ(split.At(3)->box.right, 33);
  EXPECT_EQ(split.At(3)->result.scores[0], split.At(2)->result.scores[0]);
}

TEST_F(GreekPost, SpellCheckLeavesAWordThatIsADictionaryWordInEitherScript) {
  // και is a word; its Latin reading "kal" is one substitution from "kai".
  UseWords({"\xEA\xE1\xE9", "kai"});
  SLine l;
  l.AddText("\xEA\xE1\xE9 kal");
  SpellChk(l.line, l.list);
  // Neither changes: "kal" reads as the Greek word too. Matching the other
  // script's reading of a found word used to turn both into "kaI".
  EXPECT_EQ(l.Text(), "\xEA\xE1\xE9 kal");
}

TEST_F(GreekPost, SpellCheckSkipsOverlongRunsAndSplitsOnlyWithAFreeNode) {
  {
    SLine l;
    std::string run(300, 'a');
    l.AddText(run.substr(0, 290));  // the pool holds them all
    const std::string before = l.Text();
    SpellChk(l.line, l.list);
    EXPECT_EQ(l.Text(), before);
  }
  {
    SLine l;
    l.AddText("tum");
    std::vector<_BNODE*> taken;
    while (_BNODE* n = l.list.RequestCharacter(l.line, l.At(2), nullptr, MYRECT{100, 1, 100, 1})) {
      n->blank = 1;
      taken.push_back(n);
    }
    SpellChk(l.line, l.list);
    EXPECT_EQ(l.Text().substr(0, 3), "tum");  // no node for the n: the m stays whole
  }
}

// ---- web and e-mail lines ---------------------------------------------------------------

TEST_F(GreekPost, WebLinesGetSlashesAndMailLinesLoseNarrowSpaces) {
  struct SCase {
    const char* read;
    const char* expected;
  };
  const SCase cases[] = {
      {"http:llwww.a,b", "http://www.a.b"},
      {"a1www", "a1www"},  // the stroke before the one is not a stroke
      {"x, y:l|www, z", "x, y://www, z"},  // the words around the address keep spaces and commas
      {"ab , cd@ef , gh", "ab.cd@ef.gh"},  // separators standing alone belong to the address
      {"un, ab@cd.gr, de 1,5", "un, ab@cd.gr, de 1,5"},
      {"un ab @cd ,gr de", "un ab@cd.gr de"},
      {"@ab , c", "@ab , c"},  // an @ first does not make an e-mail line
  };
  for (const SCase& c : cases) {
    SLine l;
    l.AddText(c.read, 7);
    CheckEmailComma(l.line, l.list, 10);
    EXPECT_EQ(l.Text(), c.expected) << c.read;
  }
  SLine wide;
  wide.AddText("ab , cd@ef", 7);
  wide.At(2)->box.right = static_cast<int16_t>(wide.At(2)->box.left + 7);  // 0.8 major widths: stays
  CheckEmailComma(wide.line, wide.list, 10);
  EXPECT_EQ(wide.Text(), "ab .cd@ef");
}

TEST(GreekParticularMerge, TargetsMoveBeforeEveryFartherCandidate) {
  _RECOGRESULT r{};
  const uint16_t classes[6] = {Cls('a'), Cls('b'), Cls('c'), Cls('O'), Cls('e'), Cls('0')};
  const uint16_t distances[6] = {800, 850, 950, 1000, 1100, 1200};
  r.count = 6;
  std::copy(classes, classes + 6, r.classes);
  std::copy(distances, distances + 6, r.distances);
  const uint16_t targets[2] = {Cls('O'), Cls('0')};
  SteerTargets(r, targets, 2);
  const uint16_t wantClasses[6] = {Cls('a'), Cls('b'), Cls('O'), Cls('c'), Cls('0'), Cls('e')};
  const uint16_t wantDistances[6] = {800, 850, 900, 950, 1080, 1100};
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(r.classes[i], wantClasses[i]) << i;
    EXPECT_EQ(r.distances[i], wantDistances[i]) << i;
  }
  r.classes[0] = Cls('O');  // nothing moves once a target is on top
  const _RECOGRESULT before = r;
  SteerTargets(r, targets, 2);
  EXPECT_EQ(std::memcmp(&before, &r, sizeof(r)), 0);
}

// ---- lexical pass -------------------------------------------------------------------------

TEST_F(GreekPost, PunctuationRulesByShapeAndLine) {
  {  // A tall narrow period: iota when the height is over 0.8 of the line's.
    SLine l;
    l.AddText("ab");
    _BNODE* p = l.Add('.', MYRECT{30, 9, 32, 1});
    SLine::Also(p, 0xE9, 3000);
    l.AddText("cd");
    Lexical(l);
    EXPECT_EQ(CodeOfClass(TopClass(p)), '.');  // 9 of 20 rows: not an iota ...
    SLine m;
    m.AddText("ab");
    _BNODE* q = m.Add('.', MYRECT{30, 17, 32, 1});
    SLine::Also(q, ',', 2500);
    SLine::Also(q, 0xE9, 3000);
    Lexical(m);
    EXPECT_EQ(CodeOfClass(TopClass(q)), 0xE9);
  }
  {  // 3 x 8: comma, whatever its distance.
    SLine l;
    l.AddText("ab");
    _BNODE* p = l.Add('.', MYRECT{30, 8, 32, 1});
    SLine::Also(p, ',', 4000);
    Lexical(l);
    EXPECT_EQ(CodeOfClass(TopClass(p)), ',');
  }
  for (const bool withAt : {false, true}) {  // a short dash is a period unless the line holds an address
    SLine l;
    l.AddText(withAt ? "a@b" : "aab");
    _BNODE* d = l.Add('-', MYRECT{40, 5, 44, 1});
    l.AddText("cd");
    Lexical(l);
    EXPECT_EQ(CodeOfClass(TopClass(d)), withAt ? '-' : '.');
  }
  {  // ( after t e with no ) later: l, forced when it is no candidate.
    SLine l;
    l.AddText("te(");
    l.AddText("ephone");
    Lexical(l);
    EXPECT_EQ(l.Text(), "telephone");
    EXPECT_EQ(l.At(2)->result.scores[0], 1);
    SLine k;
    k.AddText("te(x)");
    Lexical(k);
    EXPECT_EQ(k.Text(), "te(x)");
  }
}

TEST_F(GreekPost, ContextPromotesLettersDigitsAndCase) {
  {  // O between digits becomes 0; between parentheses too.
    SLine l;
    l.AddText("1O2 (O)");
    SLine::Also(l.At(1), '0', 1600);
    SLine::Also(l.At(5), '0', 1600);
    Lexical(l);
    EXPECT_EQ(l.Text(), "102 (0)");
  }
  {  // 0 beside a period with no context: O.
    SLine l;
    l.AddText(" 0.");
    SLine::Also(l.At(1), 'O', 1600);
    Lexical(l);
    EXPECT_EQ(CodeOfClass(TopClass(l.At(1))), 'O');
  }
  for (const char follower : {'t', 'a'}) {  // l heading a word before t reads I; before a it stays
    SLine l;
    l.AddText(" l");
    l.AddText(std::string(1, follower) + "x");
    SLine::Also(l.At(1), 'I', 1600);
    Lexical(l);
    EXPECT_EQ(CodeOfClass(TopClass(l.At(1))), follower == 't' ? 'I' : 'l') << follower;
  }
  {  // A capital between small letters gives way to a small look-alike.
    SLine l;
    l.AddText("aKa");
    SLine::Also(l.At(1), 'k', 1600);
    Lexical(l);
    EXPECT_EQ(l.Text(), "aka");
  }
  {  // One character alone: no re-ranking, every node still marked.
    SLine l;
    l.AddText("x");
    SLine::Also(l.At(0), '%', 1000);
    Lexical(l);
    EXPECT_EQ(l.Text(), "x");
    EXPECT_EQ(l.At(0)->lexicalMark, 1);
  }
}

TEST_F(GreekPost, PercentFromTwoCirclesAndASlashIsOneNode) {
  SLine l;
  l.AddText("5");
  _BNODE* o1 = l.Add('0', MYRECT{14, 20, 19, 14});
  l.Add('/', MYRECT{18, 20, 25, 1});
  l.Add('o', MYRECT{24, 7, 29, 1});
  l.AddText(" x");
  const int32_t before = l.list.inUse;
  Lexical(l);
  EXPECT_EQ(l.list.inUse, before - 2);
  EXPECT_EQ(o1->box.left, 14);
  EXPECT_EQ(o1->box.right, 29);
  EXPECT_EQ(o1->box.bottom, 1);
  EXPECT_EQ(o1->mergedInside, 0);
}

TEST_F(GreekPost, WideSplitOnlyOnTheSecondPass) {
  for (const bool second : {false, true}) {
    SLine l;
    // A row of five strokes under one box read as a poor M.
    _BNODE* m = l.Add('M', MYRECT{0, 19, 49, 0}, 3200);
    for (int32_t y = 0; y < 20; ++y) {
      for (int32_t x = 0; x < 50; ++x) m->image[y * 50 + x] = (x % 10) < 3 || y < 2 ? 0 : 255;
    }
    std::vector<int32_t> cuts(51);
    const int32_t found = WideLetterCuts(m->image, 50, 20, 10, cuts.data());
    Lexical(l, second);
    int32_t n = 0;
    for (const _BNODE* p = l.line->child; p != nullptr; p = p->next) ++n;
    // Five or more cut columns leave the node whole.
    EXPECT_EQ(n, second && found > 0 && found < 5 ? found + 1 : 1) << l.Text() << " cuts " << found;
  }
}


// ---- rule merge ---------------------------------------------------------------------------

// Renders text and makes one recognised node per 8-connected component, in
// order of their left edges, laid out as the line pipeline does.
bool RenderComponents(_OCRENGINE* engine, const std::u32string& text, int32_t size, SLine& l, const uint16_t* valid,
                      uint16_t* majorWidth, uint16_t* majorHeight) {
  alpharec_fixture::SRenderedLine r;
  std::string error;
  if (!alpharec_fixture::RenderLine(text, alpharec_fixture::kSerifFont, size, &r, &error)) return false;
  const int32_t w = r.line.width, h = r.line.height;
  const uint32_t stride = (static_cast<uint32_t>(w) + 31) / 32 * 4;
  auto ink = [&](int32_t x, int32_t y) {
    return (r.line.bits[static_cast<size_t>(y) * stride + static_cast<size_t>(x / 8)] & (0x80 >> (x % 8))) == 0;
  };
  std::vector<int32_t> label(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  struct SComp {
    MYRECT box;
    std::vector<std::pair<int32_t, int32_t>> pixels;
  };
  std::vector<SComp> comps;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      if (!ink(x, y) || label[static_cast<size_t>(y) * w + x] != 0) continue;
      SComp c{MYRECT{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x), static_cast<int16_t>(y)},
              {}};
      std::vector<std::pair<int32_t, int32_t>> stack = {{x, y}};
      label[static_cast<size_t>(y) * w + x] = 1;
      while (!stack.empty()) {
        const auto [px, py] = stack.back();
        stack.pop_back();
        c.pixels.push_back({px, py});
        c.box.left = static_cast<int16_t>(std::min<int32_t>(c.box.left, px));
        c.box.right = static_cast<int16_t>(std::max<int32_t>(c.box.right, px));
        c.box.bottom = static_cast<int16_t>(std::min<int32_t>(c.box.bottom, py));
        c.box.top = static_cast<int16_t>(std::max<int32_t>(c.box.top, py));
        for (int32_t dy = -1; dy <= 1; ++dy) {
          for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t nx = px + dx, ny = py + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h || !ink(nx, ny)) continue;
            int32_t& lab = label[static_cast<size_t>(ny) * w + nx];
            if (lab != 0) continue;
            lab = 1;
            stack.push_back({nx, ny});
          }
        }
      }
      comps.push_back(std::move(c));
    }
  }
  std::stable_sort(comps.begin(), comps.end(), [](const SComp& a, const SComp& b) { return a.box.left < b.box.left; });
  for (const SComp& c : comps) {
    _BNODE* n = l.Add('x', c.box, 1500, true);
    const int32_t bw = BoxWidth(c.box);
    std::memset(n->image, 255, static_cast<size_t>(bw) * static_cast<size_t>(BoxHeight(c.box)));
    for (const auto& [px, py] : c.pixels) n->image[static_cast<size_t>(py - c.box.bottom) * bw + (px - c.box.left)] = 0;
    n->pixelCount = static_cast<uint32_t>(c.pixels.size());
  }
  uint16_t mw = 0, mh = 0;
  GetMajorSize_grr(l.line, mw, mh);
  for (_BNODE* n = l.line->child; n != nullptr; n = n->next) RecogOneChar_grr(engine, n, mw, mh, valid, 7);
  if (OCR_Layout_Analyze_grr(engine, l.line, false, true, false) == 0) return false;
  *majorWidth = std::max<uint16_t>(mw, static_cast<uint16_t>(2 * mh / 3));
  *majorHeight = mh;
  return true;
}

TEST_F(GreekPost, TwoHighCommasBecomeADoubleQuote) {
  SLine l;
  uint16_t mw = 0, mh = 0;
  ASSERT_TRUE(RenderComponents(&engine_, U"\"\u03bb", 40, l, valid_, &mw, &mh));
  ASSERT_EQ(l.Text().size(), 3u);
  for (int32_t i = 0; i < 2; ++i) {  // the two strokes as commas at the top of the line
    _BNODE* n = l.At(i);
    n->result.codes[0] = Cls(',');
    n->result.count = 1;
    n->layoutAttr = 0x90;
  }
  EXPECT_EQ(Merge_Broken_Char2(&engine_, l.line, l.list, nullptr, mw, mh, false, valid_, 7), 1);
  EXPECT_EQ(l.Text(), "\"\xEB");
  EXPECT_EQ(l.At(0)->recognized, 1);
}

TEST_F(GreekPost, RuleMergeJoinsABrokenLetterUnlessTheWordIsADictionaryWord) {
  for (const bool readWordInDictionary : {false, true}) {
    SLine l;
    uint16_t mw = 0, mh = 0;
    ASSERT_TRUE(RenderComponents(&engine_, U"house", 40, l, valid_, &mw, &mh));
    // Break the h: a one-column gap through its middle.
    _BNODE* h = l.At(0);
    const int32_t w = BoxWidth(h->box), ht = BoxHeight(h->box), cut = w / 2;
    MYRECT leftBox = h->box, rightBox = h->box;
    uint8_t* left = CutSubImage_grr(h->image, leftBox, static_cast<uint16_t>(w), static_cast<uint16_t>(ht), 0,
                                    static_cast<uint16_t>(cut - 1));
    uint8_t* right = CutSubImage_grr(h->image, rightBox, static_cast<uint16_t>(w), static_cast<uint16_t>(ht),
                                     static_cast<uint16_t>(cut + 1), static_cast<uint16_t>(w - 1));
    leftBox.right = static_cast<int16_t>(h->box.left + cut - 1);
    rightBox.left = static_cast<int16_t>(h->box.left + cut + 1);
    _BNODE* piece = l.list.RequestCharacter(l.line, h, h->next, rightBox);
    piece->image = right;
    piece->pixelCount = CountInk(right, BoxWidth(rightBox), BoxHeight(rightBox));
    std::free(h->image);
    h->image = left;
    h->box = leftBox;
    h->pixelCount = CountInk(left, BoxWidth(leftBox), BoxHeight(leftBox));
    RecogOneChar_grr(&engine_, h, mw, mh, valid_, 7);
    RecogOneChar_grr(&engine_, piece, mw, mh, valid_, 7);
    ASSERT_EQ(OCR_Layout_Analyze_grr(&engine_, l.line, false, true, false), 1);
    const std::string before = l.Text();
    ASSERT_EQ(before.size(), 6u);
    std::string asRead = before;
    for (char& c : asRead) c = static_cast<char>(FoldByte(static_cast<uint8_t>(c)));
    UseWords(readWordInDictionary ? std::vector<std::string>{asRead, "house"} : std::vector<std::string>{"house"});
    EXPECT_EQ(Merge_Broken_Char2(&engine_, l.line, l.list, nullptr, mw, mh, false, valid_, 7), 1);
    if (readWordInDictionary) {
      EXPECT_EQ(l.Text(), before);
    } else {
      // o or 0 is the lexical pass's to settle, not the merge's.
      std::string read = l.Text();
      for (char& c : read) c = c == '0' ? 'o' : static_cast<char>(FoldByte(static_cast<uint8_t>(c)));
      EXPECT_EQ(read, "house") << "pieces read " << before;
    }
  }
}

// Cuts node i of the line into columns [0, cut) and [resume, width) of its
// box, the columns between left blank, and recognises both pieces.
void SplitNode(_OCRENGINE* engine, SLine& l, int32_t i, int32_t cut, int32_t resume, uint16_t mw, uint16_t mh,
               const uint16_t* valid) {
  _BNODE* h = l.At(i);
  const int32_t w = BoxWidth(h->box), ht = BoxHeight(h->box);
  MYRECT leftBox = h->box, rightBox = h->box;
  uint8_t* left = CutSubImage_grr(h->image, leftBox, static_cast<uint16_t>(w), static_cast<uint16_t>(ht), 0,
                                  static_cast<uint16_t>(cut - 1));
  uint8_t* right = CutSubImage_grr(h->image, rightBox, static_cast<uint16_t>(w), static_cast<uint16_t>(ht),
                                   static_cast<uint16_t>(resume), static_cast<uint16_t>(w - 1));
  leftBox.right = static_cast<int16_t>(h->box.left + cut - 1);
  rightBox.left = static_cast<int16_t>(h->box.left + resume);
  _BNODE* piece = l.list.RequestCharacter(l.line, h, h->next, rightBox);
  piece->image = right;
  piece->pixelCount = CountInk(right, BoxWidth(rightBox), BoxHeight(rightBox));
  std::free(h->image);
  h->image = left;
  h->box = leftBox;
  h->pixelCount = CountInk(left, BoxWidth(leftBox), BoxHeight(leftBox));
  RecogOneChar_grr(engine, h, mw, mh, valid, 7);
  RecogOneChar_grr(engine, piece, mw, mh, valid, 7);
}

// Cuts node i at column `cut`, leaving that column blank.
void BreakNode(_OCRENGINE* engine, SLine& l, int32_t i, int32_t cut, uint16_t mw, uint16_t mh, const uint16_t* valid) {
  SplitNode(engine, l, i, cut, cut + 1, mw, mh, valid);
}

TEST_F(GreekPost, BrokenPiAndEtaReadAsTauWithRAndAsTauWithABarAreJoined) {
  struct SCase {
    const char32_t* text;
    int32_t cutTenths;
    uint16_t left;
    uint16_t right;
    uint8_t expected;
  };
  const SCase cases[] = {
      {U"\u03c0\u03bf", 7, 'T', 'r', 0xF0},  // π
      {U"\u03b7\u03bf", 4, 0xF4, 'l', 0xE7},  // η
  };
  for (const SCase& c : cases) {
    SLine l;
    uint16_t mw = 0, mh = 0;
    ASSERT_TRUE(RenderComponents(&engine_, c.text, 40, l, valid_, &mw, &mh));
    BreakNode(&engine_, l, 0, BoxWidth(l.At(0)->box) * c.cutTenths / 10, mw, mh, valid_);
    ASSERT_EQ(OCR_Layout_Analyze_grr(&engine_, l.line, false, true, false), 1);
    // The pieces as the rules name them, neither read well (well above the
    // distances of right first choices, p99 about 2000).
    for (int32_t i = 0; i < 2; ++i) {
      _BNODE* n = l.At(i);
      n->result.count = 1;
      n->result.codes[0] = Cls(i == 0 ? c.left : c.right);
      n->result.scores[0] = 3400;
    }
    EXPECT_EQ(Merge_Broken_Char2(&engine_, l.line, l.list, nullptr, mw, mh, false, valid_, 7), 1);
    ASSERT_EQ(l.Text().size(), 2u) << l.Text();
    EXPECT_EQ(static_cast<uint8_t>(l.Text()[0]), c.expected);
  }
}

// An at sign in an address broken as worn print breaks it: the left arc
// of the ring still touching the a inside (no blank column), the right arc
// three columns off. The pieces read as brackets and an a; in a word the
// three are joined into '@', alone they stay apart.
TEST_F(GreekPost, AtSignBrokenIntoBracketsAndAJoinsInsideAWord) {
  for (const bool inWord : {true, false}) {
    SLine l;
    uint16_t mw = 0, mh = 0;
    ASSERT_TRUE(RenderComponents(&engine_, inWord ? U"ed@po" : U"@", 32, l, valid_, &mw, &mh));
    const int32_t at = inWord ? 2 : 0;
    // The font's ring ends in a detached hook under it, lost as wear loses it.
    _BNODE* hook = l.At(at)->next;
    if (hook != nullptr && hook->box.right <= l.At(at)->box.right) l.list.ReturnCharacter(hook);
    const int32_t w = BoxWidth(l.At(at)->box);
    SplitNode(&engine_, l, at, w * 3 / 10, w * 3 / 10, mw, mh, valid_);
    SplitNode(&engine_, l, at + 1, BoxWidth(l.At(at + 1)->box) - w / 5 - 3, BoxWidth(l.At(at + 1)->box) - w / 5,
              mw, mh, valid_);
    ASSERT_EQ(OCR_Layout_Analyze_grr(&engine_, l.line, false, true, false), 1);
    const uint16_t codes[3] = {'(', 0xE1, ')'};
    const uint16_t scores[3] = {1500, 1100, 1200};
    for (int32_t i = 0; i < 3; ++i) {
      _BNODE* n = l.At(at + i);
      n->result.count = 1;
      n->result.codes[0] = Cls(codes[i]);
      n->result.scores[0] = scores[i];
    }
    const std::string pieces = l.Text();
    EXPECT_EQ(Merge_Broken_Char2(&engine_, l.line, l.list, nullptr, mw, mh, false, valid_, 7), 1);
    const std::string read = l.Text();
    if (inWord) {
      EXPECT_NE(read.find('@'), std::string::npos) << pieces << " read " << read;
    } else {
      EXPECT_EQ(read, pieces);
    }
  }
}

// The decision once the joined images are read, on cases no rendered pair
// reaches reliably: the tau + r -> pi and tau/r + bar -> eta pair rules, which
// only come into play when no cost rule took the pair, and the three-piece
// r + n -> m, which is a candidate even when its cost is not the lowest.
TEST(GreekRuleMergeDecision, PairRulesAndTheThreePieceM) {
  struct SCase {
    const char* what;
    uint16_t N, X, M, M2, M3;
    int32_t cost1, costA, costB, cost2, cost3, costC;
    int32_t same;
    MYRECT boxA, boxB;
    int32_t W;
    int32_t expected;
  };
  // a and b side by side; for the eta, b is a leg reaching 8 rows lower.
  const MYRECT a{0, 20, 8, 1}, b{9, 20, 17, 1}, leg{9, 20, 11, -7}, shortLeg{9, 20, 11, -2};
  constexpr int32_t kNo = 65535;
  // Costs under which no cost rule accepts: cost1 above both the 185 % rule
  // and the better piece.
  const SCase cases[] = {
      {"tau r -> pi", 0xF4, 'r', 0xF0, 0, 0, 1300, 1400, 1000, kNo, kNo, 1300, 1, a, b, 15, kRuleMergeTwo},
      {"T Gamma -> Pi", 'T', 0xC3, 0xD0, 0, 0, 1300, 1400, 1000, kNo, kNo, 1300, 0, a, b, 15, kRuleMergeTwo},
      {"pi over 1399", 0xF4, 'r', 0xF0, 0, 0, 1400, 1400, 1000, kNo, kNo, 1400, 1, a, b, 15, kRuleMergeNone},
      {"pi same-row gap 2", 0xF4, 'r', 0xF0, 0, 0, 1300, 1400, 1000, kNo, kNo, 1300, 2, a, b, 15, kRuleMergeNone},
      {"pi from i r", 'i', 'r', 0xF0, 0, 0, 1300, 1400, 1000, kNo, kNo, 1300, 1, a, b, 15, kRuleMergeNone},
      {"tau bar -> eta", 0xF4, 'l', 0xE7, 0, 0, 1500, 1600, 1000, kNo, kNo, 1500, 0, a, leg, 15, kRuleMergeTwo},
      {"r I -> eta", 'r', 'I', 0xE7, 0, 0, 1500, 1600, 1000, kNo, kNo, 1500, -1, a, leg, 15, kRuleMergeTwo},
      {"eta over 1599", 0xF4, 'l', 0xE7, 0, 0, 1600, 1700, 1000, kNo, kNo, 1600, 0, a, leg, 15, kRuleMergeNone},
      {"eta same-row gap 1", 0xF4, 'l', 0xE7, 0, 0, 1500, 1600, 1000, kNo, kNo, 1500, 1, a, leg, 15, kRuleMergeNone},
      {"eta leg 3 rows low", 0xF4, 'l', 0xE7, 0, 0, 1500, 1600, 1000, kNo, kNo, 1500, 0, a, shortLeg, 15,
       kRuleMergeNone},
      {"eta wider than 1.2 W", 0xF4, 'l', 0xE7, 0, 0, 1500, 1600, 1000, kNo, kNo, 1500, 0, a, leg, 10,
       kRuleMergeNone},
      {"eta from a tall b", 0xF4, 'l', 0xE7, 0, 0, 1500, 1600, 1000, kNo, kNo, 1500, 0, a, MYRECT{9, 23, 11, -7}, 15,
       kRuleMergeNone},
      {"eta from o bar", 'o', 'l', 0xE7, 0, 0, 1500, 1600, 1000, kNo, kNo, 1500, 0, a, leg, 15, kRuleMergeNone},
      // Three pieces: a + b costs more than b + c, so the three are weighed.
      {"r n -> m", 'r', 'i', 'h', 'n', 'm', 1500, 1000, 2400, 1200, 1700, 2400, 1, a, b, 15, kRuleMergeThree},
      {"r n -> m same-row gap 2", 'r', 'i', 'h', 'n', 'm', 1500, 1000, 2400, 1200, 1700, 2400, 2, a, b, 15,
       kRuleMergeNone},
      {"t n -> m", 't', 'i', 'h', 'n', 'm', 1500, 1000, 2400, 1200, 1700, 2400, 1, a, b, 15, kRuleMergeNone},
      {"r u -> m", 'r', 'i', 'h', 'u', 'm', 1500, 1000, 2400, 1200, 1700, 2400, 1, a, b, 15, kRuleMergeNone},
      {"r n -> m over 2299", 'r', 'i', 'h', 'n', 'm', 1500, 1000, 2400, 1200, 2300, 2400, 1, a, b, 15,
       kRuleMergeNone},
  };
  for (const SCase& c : cases) {
    SLine l;
    _BNODE* na = l.Add(c.N, c.boxA, 1500, false);
    _BNODE* nb = l.Add(c.X, c.boxB, 1500, false);
    _BNODE* nc = l.Add('n', MYRECT{19, 20, 27, 1}, 1500, false);
    SRuleMergeCase k = alpharec_test::PairCase(c, na, nb, c.cost3 != kNo ? nc : nullptr, nc, c.W, 20);
    bool toDoubleQuote = false;
    EXPECT_EQ(DecideRuleMerge(k, toDoubleQuote), c.expected) << c.what;
  }
}

// The join of a broken at sign's pieces reads '@' no better than the pieces
// read as brackets and an a (costs from a worn 32-pixel line): taken only
// with letters right before and after it, and only when the join reads '@'.
TEST(GreekRuleMergeDecision, BrokenAtSignInsideAWord) {
  struct SCase {
    const char* what;
    bool before, after;
    uint16_t N, M3;
    int32_t cost3;
    int32_t expected;
  };
  const SCase cases[] = {
      {"in a word", true, true, '(', '@', 2196, kRuleMergeThree},
      {"nothing before", false, true, '(', '@', 2196, kRuleMergeNone},
      {"nothing after", true, false, '(', '@', 2196, kRuleMergeNone},
      {"join reads no at sign", true, true, '(', 'd', 2196, kRuleMergeNone},
      {"no opening bracket", true, true, 'c', '@', 2196, kRuleMergeNone},
      {"over the at sign's limit", true, true, '(', '@', 2700, kRuleMergeNone},
  };
  for (const SCase& c : cases) {
    SLine l;
    if (c.before) l.Add('d', MYRECT{-12, 20, -3, 1}, 1200, false);
    _BNODE* na = l.Add(c.N, MYRECT{0, 22, 8, -2}, 1511, false);
    _BNODE* nb = l.Add(0xE1, MYRECT{9, 20, 20, 1}, 2281, false);
    _BNODE* nc = l.Add(')', MYRECT{24, 22, 28, -2}, 1159, false);
    if (c.after) l.Add('p', MYRECT{32, 14, 43, -5}, 1200, false);
    struct SRow {
      uint16_t N, X, M, M2, M3;
      int32_t cost1, costA, costB, cost2, cost3, costC, same;
    } row{c.N, 0xE1, '@', 'd', c.M3, 2436, 1511, 2281, 2671, c.cost3, 1159, 4};
    SRuleMergeCase k = alpharec_test::PairCase(row, na, nb, nc, nc, 11, 16);
    k.gap = k.gapX = 0;
    bool toDoubleQuote = false;
    EXPECT_EQ(DecideRuleMerge(k, toDoubleQuote), c.expected) << c.what;
  }
}

// ---- whole lines ---------------------------------------------------------------------------

TEST_F(GreekPost, RenderedLinesGetTonosCapitalsGuillemetsAndSpellCorrections) {
  UseWords({"modern", "turn", "\xE5\xDF\xF0\xE5", "\xED\xE1\xE9"});  // ... and είπε, ναι
  struct SCase {
    const char32_t* text;
    const char32_t* expected;
  };
  const SCase cases[] = {
      {U"Άλλα Έλα Ήλιος Όταν", U"Άλλα Έλα Ήλιος Όταν"},
      {U"«Ναι» είπε", U"«Ναι» είπε"},
      {U"rnodern tum", U"modern turn"},  // touching r n read as m, and m read for r n
  };
  for (const SCase& c : cases) {
    alpharec_fixture::SRenderedLine r;
    std::string error;
    ASSERT_TRUE(alpharec_fixture::RenderLine(c.text, alpharec_fixture::kSerifFont, 40, &r, &error)) << error;
    std::vector<int16_t> result(2048, 0);
    ASSERT_EQ(EngineGetResult(r.Record(), result.data(), 7, 2), 1);
    std::u32string read;
    for (int32_t i = 0; i < result[0]; ++i) {
      const uint16_t cls = Cls(static_cast<uint8_t>(result[static_cast<size_t>(1 + 5 * i)] & 0xFF));
      read += cls < kGreekClasses ? kGreekClassUnicode[cls] : U' ';
    }
    std::string shown;
    for (char32_t ch : read) shown += linerender::EncodeUtf8(ch);
    EXPECT_TRUE(read == c.expected) << shown;
  }
}

// A seven: a bar on top of a stem leaning right; a one: an upright stem.
std::vector<uint8_t> SevenOrOne(bool seven, int32_t w, int32_t h) {
  std::vector<uint8_t> image(static_cast<size_t>(w * h), 255);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const bool ink = seven ? (y >= h - 3 || (x >= 3 + y / 4 && x <= 4 + y / 4)) : (x >= 3 && x <= 6);
      if (ink) image[static_cast<size_t>(y * w + x)] = 0;
    }
  }
  return image;
}

TEST_F(GreekPost, SevenAndOneBetweenDigitsGoByTheStrokeProfile) {
  struct SCase {
    bool sevenShape;
    uint16_t top;
    uint16_t other;
    uint16_t otherScore;
    uint16_t expected;
  };
  const SCase cases[] = {
      {true, '1', '7', 1600, '7'},
      {false, '7', '1', 1600, '1'},
      {true, '1', '7', 2100, '1'},  // the seven is more than 1.3 times as far: never changed
      {false, '1', '7', 1600, '1'},
  };
  for (const SCase& c : cases) {
    SLine l;
    l.AddText("5");
    const int16_t h = c.sevenShape ? 24 : 30;
    _BNODE* n = l.Add(c.top, MYRECT{13, static_cast<int16_t>(h - 1), 22, 0});
    const std::vector<uint8_t> image = SevenOrOne(c.sevenShape, 10, h);
    std::memcpy(n->image, image.data(), image.size());
    n->pixelCount = CountInk(n->image, 10, h);
    SLine::Also(n, c.other, c.otherScore);
    l.AddText("5");
    Lexical(l);
    EXPECT_EQ(CodeOfClass(TopClass(n)), c.expected) << static_cast<char>(c.top) << " " << c.otherScore;
  }
}

TEST(GreekShapes, MeasuresStayInsideImagesOfEverySize) {
  std::mt19937 rng(28);
  for (int32_t w = 1; w <= 40; w += 3) {
    for (int32_t h = 1; h <= 40; h += 3) {
      std::vector<uint8_t> image(static_cast<size_t>(w) * static_cast<size_t>(h));
      for (uint8_t& b : image) b = (rng() & 1) != 0 ? 0 : 255;
      SStrokeProfile f;
      MeasureStrokeProfile(image.data(), w, h, f);
      std::vector<int32_t> cuts(static_cast<size_t>(w) + 1);
      for (uint16_t mw : {1, 5, 20, 90}) EXPECT_LE(WideLetterCuts(image.data(), w, h, mw, cuts.data()), w);
      int32_t ratio = 0, diagonal = 0;
      EstimateCharItalic_grr(image.data(), static_cast<int16_t>(w), static_cast<int16_t>(h), ratio, diagonal);
    }
  }
}

TEST(GreekShapes, SlantOfAStrokeAndTheProfileOfASeven) {
  // A stroke leaning right: every ink pixel has its upper-right neighbour.
  std::vector<uint8_t> lean(10 * 10, 255);
  for (int32_t y = 0; y < 10; ++y) lean[static_cast<size_t>(y * 10 + y)] = 0;
  int32_t ratio = 0, diagonal = 0;
  EstimateCharItalic_grr(lean.data(), 10, 10, ratio, diagonal);
  EXPECT_EQ(diagonal, 8);
  EXPECT_EQ(ratio, 1000);
  const int32_t w = 10, h = 24;
  const std::vector<uint8_t> seven = SevenOrOne(true, w, h), one = SevenOrOne(false, w, h);
  SStrokeProfile f7, f1;
  ASSERT_TRUE(MeasureStrokeProfile(seven.data(), w, h, f7));
  ASSERT_TRUE(MeasureStrokeProfile(one.data(), w, h, f1));
  EXPECT_GE(f7.topAvg, 2 * f7.lowAvg);
  EXPECT_LE(f1.topAvg, 2 * f1.lowAvg);
}

// ---- shared candidate and word helpers -----------------------------------------------

TEST(SharedCandidates, ReplacingTheLastCandidateOfANodeWithoutCandidatesMakesItTheOnlyOne) {
  struct SCase {
    const char* what;
    int32_t count;     // candidates before: a, b, c of distances 1000, 1100, 1200
    bool keepDistance;
    bool bring;        // BringClassToHead, else ReplaceLastCandidate
    uint16_t cls;      // the class asked for
    int32_t countAfter;
    uint16_t distanceAfter;
  };
  const uint16_t x = Cls('x'), b = Cls('b');
  const SCase cases[] = {
      {"replace on an empty node", 0, false, false, x, 1, 1},
      {"bring onto an empty node", 0, false, true, x, 1, 1},
      {"bring, keeping distances, onto an empty node", 0, true, true, x, 1, 1},
      {"replace the last of three", 3, false, false, x, 3, 1},
      {"bring a missing class, keeping the distance", 3, true, true, x, 3, 1200},
      {"bring a candidate", 3, false, true, b, 3, 1100},
  };
  for (const SCase& c : cases) {
    _RESULT r{};
    // Guards around the array catch a write before its start.
    r.count = static_cast<uint16_t>(c.count);
    for (int32_t i = 0; i < kMaxCandidates; ++i) {
      r.codes[i] = 0xEEEE;
      r.scores[i] = 0xEEEE;
    }
    const uint16_t start[] = {Cls('a'), b, Cls('c')};
    for (int32_t i = 0; i < c.count; ++i) {
      r.codes[i] = start[i];
      r.scores[i] = static_cast<uint16_t>(1000 + 100 * i);
    }
    if (c.bring) {
      BringClassToHead(&r, c.cls, c.keepDistance);
    } else {
      ReplaceLastCandidate(&r, c.cls);
    }
    EXPECT_EQ(r.count, c.countAfter) << c.what;
    EXPECT_EQ(r.codes[0], c.cls) << c.what;
    EXPECT_EQ(r.scores[0], c.distanceAfter) << c.what;
    for (int32_t i = c.countAfter; i < kMaxCandidates; ++i) EXPECT_EQ(r.codes[i], 0xEEEE) << c.what << " at " << i;
  }
}

TEST_F(GreekPost, AWordLongerThanTheStoredLengthIsTakenCutShortAndNeverFound) {
  // The dictionary holds the first 21 letters of the 22-letter word: a cut
  // word must not find it.
  const std::string longWord = "abcdefghijklmnopqrstuv";
  UseWords({longWord.substr(0, 21), "tell"});
  SLine l;
  l.AddText(longWord + " tell");
  char word[32];
  _BNODE* first = nullptr;
  _BNODE* after = nullptr;
  bool cutShort = false;
  GetWord_grr(l.line->child, first, after, word, false, &cutShort);
  EXPECT_EQ(std::string(word), longWord.substr(0, 21));
  EXPECT_TRUE(cutShort);
  EXPECT_EQ(first, l.At(0));
  EXPECT_EQ(after, l.At(23));  // behind the whole word and its space
  GetWord_grr(after, first, after, word, false, &cutShort);
  EXPECT_STREQ(word, "tell");
  EXPECT_FALSE(cutShort);
  // The cut search's word of a node deep in the long word is no word.
  int32_t pos = -1, len = -1;
  GetCurrentWord_grr(l.At(3), word, pos, len, 1);
  EXPECT_EQ(len, 0);
  EXPECT_STREQ(word, "");
}

}  // namespace
