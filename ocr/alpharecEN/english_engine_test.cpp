// The English build's steps on the engine, with the build linked in.
#include "ocr/alpharec/cutting.h"
#include "ocr/alpharec/english_dict_builder.h"
#include "ocr/alpharec/english_spell.h"
#include "ocr/alpharec/english_steps.h"
#include "ocr/alpharec/steps.h"
#include "ocr/alpharecEN/english_tables.h"
#include "ocr/alpharecGR/render_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(EnglishTables, ClassesCodesAndCounts) {
  EXPECT_EQ(AlphaBuild().classCount, 98);
  for (int32_t c = 0; c < kEnglishClasses; ++c) {
    const uint16_t code = _EnglishIndex2Code[static_cast<size_t>(c)];
    ASSERT_LT(code, 176);
    EXPECT_EQ(_EnglishCode2Index[code], c);
  }
  // A code above 175 has no class and never indexes the 176-entry table.
  EXPECT_EQ(ClassOfCode(0xE1), 255);
  EXPECT_EQ(ClassOfCode(0x1FF), 255);
  EXPECT_EQ(ClassOfCode(0x99), 94);
  struct SCount {
    ERuleTable table;
    int32_t members;
  };
  const SCount counts[] = {{kRuleWordSeparate, 36},     {kRuleMayLetter2Symbol, 20}, {kRuleSimilarUpLower, 18},
                           {kRuleMayNotLetter, 46},     {kRuleLayoutEasyWrong, 28},  {kRuleCanBeLayoutRef, 34},
                           {kRuleCanBeLayoutRefWeak, 53}, {kRuleMayBeRightPart, 14}, {kRuleMayBeLeftPart, 16},
                           {kRuleMergeEasyWrong, 41},   {kRuleWordNonExistSymbol, 12}, {kRuleSymbolImportant, 6},
                           {kRuleHighErrorRate, 29},    {kRuleItalicRef, 38},        {kRuleNoLexicalAnalyze, 13},
                           {kRuleLexicalAnalyzeConfused, 15}, {kRuleLexicalSkimSymbol, 12},
                           {kRuleLexicalSeparateSymbol, 28}, {kRuleWordHeadl2I, 57}};
  for (const SCount& c : counts) {
    int32_t n = 0;
    for (int32_t k = 0; k < kEnglishClasses; ++k) n += RuleOf(c.table, static_cast<uint32_t>(k)) != 0 ? 1 : 0;
    EXPECT_EQ(n, c.members) << c.table;
  }
}

// A character candidate list on a fresh engine.
_RECOGRESULT Result(std::initializer_list<std::pair<char, uint16_t>> cands) {
  _RECOGRESULT r{};
  for (const auto& [code, distance] : cands) {
    r.classes[r.count] = ClassOfCode(static_cast<uint8_t>(code));
    r.distances[r.count] = distance;
    ++r.count;
  }
  return r;
}

TEST(EnglishSecondPass, ReplacesOnlyAHighErrorTopOrBringsAnImportantSymbol) {
  struct SCase {
    char oldTop;
    char newTop;
    bool taken;
  };
  const SCase cases[] = {{'l', 'I', true}, {'a', 'o', false}, {'a', '@', true}, {'l', 'l', false}};
  for (const SCase& c : cases) {
    _BNODE node{};
    node.result.count = 2;
    node.result.codes[0] = ClassOfCode(static_cast<uint8_t>(c.oldTop));
    node.result.codes[1] = ClassOfCode('x');
    node.result.scores[0] = 1500;
    node.result.scores[1] = 1600;
    const _RECOGRESULT fresh = Result({{c.newTop, 900}, {'z', 1900}});
    TakeSecondOpinion(&node, fresh);
    EXPECT_EQ(node.result.codes[0] == ClassOfCode(static_cast<uint8_t>(c.newTop)) && node.result.scores[0] == 900,
              c.taken)
        << c.oldTop << ">" << c.newTop;
  }
}

TEST(EnglishLookAlikes, AnOpenTopTurnsAnAIntoAnH) {
  // A normalised image with two posts and a bar: nothing in the upper rows
  // between the posts.
  uint8_t norm[64 * 64] = {};
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) norm[y * 64 + x] = (x < 6 || x > 57 || (y > 30 && y < 36)) ? 1 : 0;
  }
  // The outline narrows in the middle rows and widens again (two changes of
  // direction), and no row of the top sixth is nearly full: no R.
  std::vector<uint8_t> image(20 * 20, 255);
  for (int y = 0; y < 20; ++y) {
    const int right = y >= 5 && y < 15 ? 11 : 19;
    image[static_cast<size_t>(y) * 20] = 0;
    image[static_cast<size_t>(y) * 20 + static_cast<size_t>(right)] = 0;
  }
  const CharInfo info{20, 20, 0, image.data()};
  _RECOGRESULT r = Result({{'A', 1000}, {'H', 1150}, {'R', 1250}});
  SimilarCharDiscriminateEnglish(norm, &info, &r, false);
  EXPECT_EQ(r.classes[0], ClassOfCode('H'));
  // Too far behind (12 x 1000 < 10 x 1250): the A stays.
  _RECOGRESULT far = Result({{'A', 1000}, {'H', 1250}, {'R', 1290}});
  SimilarCharDiscriminateEnglish(norm, &info, &far, false);
  EXPECT_EQ(far.classes[0], ClassOfCode('A'));
}

// A dot half again as tall as wide is a worn comma when the comma reads
// nearly as well; a round dot, or a comma far behind, leaves the period.
TEST(EnglishLookAlikes, ATallDotIsACommaThatLostItsHook) {
  struct SCase {
    uint16_t width, height, period, comma;
    char expected;
  };
  const SCase cases[] = {{4, 6, 1824, 1832, ','}, {5, 8, 2079, 2160, ','}, {3, 6, 1505, 1800, ','},
                         {4, 5, 1616, 1640, '.'}, {4, 4, 1600, 1610, '.'}, {4, 6, 1500, 1900, '.'}};
  const std::vector<uint8_t> ink(8 * 8, 0);
  uint8_t norm[64 * 64] = {};
  for (const SCase& c : cases) {
    const CharInfo info{c.width, c.height, 0, ink.data()};
    _RECOGRESULT r = Result({{'.', c.period}, {',', c.comma}});
    SimilarCharDiscriminateEnglish(norm, &info, &r, false);
    EXPECT_EQ(CodeOfClass(r.classes[0]), static_cast<uint16_t>(c.expected)) << c.width << "x" << c.height;
  }
}

// A line of character nodes with the given top classes.
struct SLine {
  _BLIST_GRR list{};
  _BNODE* line = nullptr;

  explicit SLine(const std::string& text) {
    std::memset(static_cast<void*>(&list), 0, sizeof(list));
    list.Constructor(100, 50);
    _BNODE* group = list.RequestGroup(nullptr, nullptr, MYRECT{0, 40, 1000, 0});
    line = list.RequestLine(group, nullptr, nullptr, MYRECT{0, 40, 1000, 0});
    _BNODE* prev = nullptr;
    int16_t x = 0;
    for (char ch : text) {
      _BNODE* n = list.RequestCharacter(line, prev, nullptr, MYRECT{x, 30, static_cast<int16_t>(x + 10), 0});
      x = static_cast<int16_t>(x + 14);
      if (ch == ' ') {
        n->blank = 1;
      } else {
        n->result.count = 2;
        n->result.codes[0] = ClassOfCode(static_cast<uint8_t>(ch));
        n->result.codes[1] = ClassOfCode('x');
        n->result.scores[0] = 1000;
        n->result.scores[1] = 1400;
      }
      prev = n;
    }
  }
  ~SLine() { list.Destructor(); }
  std::string Text(bool codes = false) const {
    std::string s;
    for (const _BNODE* n = line->child; n != nullptr; n = n->next) {
      s += n->blank != 0 ? ' ' : static_cast<char>(codes ? n->result.codes[0] : CodeOfClass(n->result.codes[0]));
    }
    return s;
  }
};

TEST(EnglishSecondPass, VisitsSeparatorsBeforeTheFirstAndAfterTheLastWord) {
  ASSERT_EQ(InitCharAttr_grr(), 1);
  _OCRENGINE engine{};
  ASSERT_EQ(InitialOcrEngine_grr(&engine), 1);
  // A doubtful ';' (confidence 110) whose own candidates all miss its layout
  // leaves the line when the pass reaches it, at either end of the line; the
  // letters are confident and stay.
  const uint16_t layout = 0x0008;
  for (char c : {';', ',', '.'}) ASSERT_EQ(IsLayoutFit_grr(ClassOfCode(static_cast<uint8_t>(c)), layout), 0) << c;
  SLine l(";ab ;");
  for (_BNODE* n = l.line->child; n != nullptr; n = n->next) {
    if (n->blank != 0) continue;
    n->image = static_cast<uint8_t*>(std::calloc(10 * 30, 1));  // owned by the list
    n->result.scores[1] = 2000;
    if (TopCode(n) != ';') continue;
    n->result.count = 3;
    n->result.codes[1] = ClassOfCode(',');
    n->result.codes[2] = ClassOfCode('.');
    n->result.scores[1] = 1100;
    n->result.scores[2] = 1300;
    n->layoutLevel = 2;
    n->layoutAttr = layout;
  }
  EXPECT_EQ(OCR_Line_MultiClassifier(&engine, l.line, l.list, _pValidChars.data(), false, 7), 1);
  EXPECT_EQ(l.Text(), "ab ");
  CloseOcrEngine_grr(&engine);
}

TEST(EnglishDictionary, CaseChoiceInsideDictionaryWords) {
  ASSERT_EQ(InitCharAttr_grr(), 1);
  const std::vector<uint8_t> image = BuildEnglishWordImage({"table", "apple", "cat", "McMahon", "LPNs"}, nullptr);
  ASSERT_TRUE(CheckDictionaryImage(image.data(), static_cast<uint32_t>(image.size()), nullptr));
  SetDictionaryImage(image.data(), static_cast<uint32_t>(image.size()));
  struct SCase {
    const char* in;
    const char* out;
  };
  const SCase cases[] = {{"Table", "Table"}, {"TABle", "TABle"}, {"tABLE", "TABLE"}, {"aPPLE", "APPLE"},
                         {"APPle", "APPle"}, {"TaBLe", "TaBLe"}, {"cAT", "cAT"},     {"xYZZY", "xYZZY"},
                         // The dictionary's own capitals stay; any other mix is settled as before.
                         {"McMahon", "McMahon"}, {"LPNs", "LPNs"}, {"MCMahon", "Mcmahon"}, {"lPNS", "LPNS"}};
  for (const SCase& c : cases) {
    SLine l(c.in);
    CheckUpperOrLowerEnglish(l.line, l.list, false);
    EXPECT_EQ(l.Text(), c.out) << c.in;
  }
  // A 26-letter word is never searched; a dictionary of ASCII words folds A-Z only.
  EXPECT_EQ(WordSearch_grr("abcdefghijklmnopqrstuvwxyz", 0), -2);
  EXPECT_EQ(WordSearch_grr("TABLE", 0), 1);
  SetDictionaryImage(nullptr, 0);
  EXPECT_EQ(WordSearch_grr("table", 0), -2);
}

TEST(EnglishAddresses, OnlyTheAddressLosesItsNarrowSpacesAndCommas) {
  ASSERT_EQ(InitCharAttr_grr(), 1);
  struct SCase {
    const char* in;
    const char* out;
  };
  // Every blank is 11 columns wide: narrow against a major width of 20.
  const SCase cases[] = {
      {"ab cd@ef.gh ij", "ab cd@ef.gh ij"},              // words beside the address keep their spaces
      {"ab @cd .ef ,gh ij", "ab@cd.ef.gh ij"},            // spaces inside it go, its comma is a period
      {"x, see www .ab ,cd ef, gh", "x, see www.ab.cd ef, gh"},
      {"magnesia, x@y,z", "magnesia, x@y.z"},
  };
  for (const SCase& c : cases) {
    SLine l(c.in);
    CheckEmailComma(l.line, l.list, 20);
    EXPECT_EQ(l.Text(), c.out) << c.in;
  }
  SLine wide("ab @cd .ef");
  CheckEmailComma(wide.line, wide.list, 10);  // 11 columns are 1.1 major widths: no space goes
  EXPECT_EQ(wide.Text(), "ab @cd .ef");
}

// The final codes keep a character that has no candidate left, in its place
// and box, reading as a space with the worst score; the others get codes.
TEST(EnglishLine, FinalCodesKeepACharacterWithoutCandidates) {
  SLine l("ab c");
  _BNODE* b = l.line->child->next;
  b->result.count = 0;
  Index2Code_grr(l.list);
  int32_t n = 0;
  for (const _BNODE* m = l.line->child; m != nullptr; m = m->next) ++n;
  EXPECT_EQ(n, 4);
  EXPECT_EQ(l.line->child->next, b);
  EXPECT_EQ(b->box.left, 14);
  EXPECT_EQ(l.Text(true), "a  c");
  EXPECT_EQ(b->result.scores[0], 10000);
}

TEST(EnglishSpellLine, FixesRewriteTheCodedNodes) {
  const std::vector<uint8_t> image = BuildSpellImage({{"walk", 12}, {"stuff", 12}, {"modern", 8}}, nullptr);
  alpharec_en::SetSpellDictionary(image.data(), static_cast<uint32_t>(image.size()));
  struct SCase {
    const char* in;
    const char* out;
    int32_t nodes;
  };
  const SCase cases[] = {{"walkcd, stufhng", "walked, stuffing", 16}, {"rnodern", "modern", 6}};
  for (const SCase& c : cases) {
    SLine l(c.in);
    for (_BNODE* n = l.line->child; n != nullptr; n = n->next) NodeClassesToCodes(n);
    SpellChkEnglish(l.line, l.list);
    EXPECT_EQ(l.Text(true), c.out) << c.in;
    int32_t n = 0;
    for (const _BNODE* m = l.line->child; m != nullptr; m = m->next) ++n;
    EXPECT_EQ(n, c.nodes) << c.in;
  }
  alpharec_en::SetSpellDictionary(nullptr, 0);
}

}  // namespace

namespace {

TEST(EnglishCutting, WideCharacterLinesKeepAQuarterOfTheMajorWidthFree) {
  // A bridge five columns from the left edge of a node 20 wide: inside half
  // the major width 16 (8 columns), outside a quarter of it (4 columns).
  std::vector<uint16_t> profile(20, 20);
  profile[5] = 1;
  profile[6] = 1;
  _BNODE node{};
  node.box = MYRECT{100, 19, 119, 0};
  for (const bool wide : {false, true}) {
    std::vector<uint16_t> out(21, 0);
    const uint8_t n = CalcCutPosCandidate_grr(out.data(), &node, 16, 20, profile.data(), profile.data(), wide);
    out.resize(n);
    EXPECT_EQ(out, wide ? std::vector<uint16_t>{5} : std::vector<uint16_t>{}) << wide;
  }
}

TEST(EnglishCandidates, FlagsChooseLettersDigitsOrSymbols) {
  const CharInfo info{20, 30, 0, nullptr};
  struct SCase {
    int16_t flags;
    uint16_t allowed;  // category bits of _pValidChars
  };
  for (const SCase c : {SCase{5, 1 | 4}, SCase{6, 2 | 4}, SCase{1, 1}, SCase{2, 2}}) {
    uint16_t classes[kMaxClasses];
    const int32_t n = GetCandidateSet_grr(&info, classes, _pValidChars.data(), c.flags);
    ASSERT_GT(n, 0);
    for (int32_t i = 0; i < n; ++i) {
      EXPECT_NE(_pValidChars[classes[i]] & c.allowed, 0) << "flags " << c.flags << " class " << classes[i];
    }
  }
}

// The line of a clean-up test: per node its code, box left, right and top
// (bottom 0), layout attribute and score.
struct SNode {
  char code;
  int16_t left;
  int16_t right;
  int16_t top;
  uint16_t layout;
};

std::string CleanUp(std::initializer_list<SNode> nodes, uint16_t majorHeight) {
  _BLIST_GRR list{};
  std::memset(static_cast<void*>(&list), 0, sizeof(list));
  list.Constructor(100, 50);
  _BNODE* group = list.RequestGroup(nullptr, nullptr, MYRECT{0, 60, 1000, 0});
  _BNODE* line = list.RequestLine(group, nullptr, nullptr, MYRECT{0, 60, 1000, 0});
  _BNODE* prev = nullptr;
  for (const SNode& s : nodes) {
    _BNODE* n = list.RequestCharacter(line, prev, nullptr, MYRECT{s.left, s.top, s.right, 0});
    prev = n;
    if (s.code == ' ') {  // a space node of the space insertion
      n->blank = 1;
      continue;
    }
    n->result.count = 1;
    n->result.codes[0] = ClassOfCode(static_cast<uint8_t>(s.code));
    n->result.scores[0] = 1200;
    n->layoutAttr = s.layout;
    n->lexicalMark = 1;
  }
  RemoveNonCharEnglish(list, line, 20, majorHeight);
  std::string out;
  for (const _BNODE* n = line->child; n != nullptr; n = n->next) {
    out += n->blank != 0 ? ' ' : static_cast<char>(CodeOfClass(TopClass(n)));
  }
  list.Destructor();
  return out;
}

TEST(EnglishCleanUp, ApostrophesBetweenLettersOfTheirHeightGo) {
  ASSERT_EQ(InitCharAttr_grr(), 1);
  // Between two x-height letters, level with their tops: no apostrophe.
  EXPECT_EQ(CleanUp({{'a', 0, 10, 20, 0x2}, {'\'', 12, 14, 20, 0x90}, {'n', 16, 26, 20, 0x2}}, 32), "an");
  // Between two ascender letters level with its top, gaps narrow: kept.
  EXPECT_EQ(CleanUp({{'d', 0, 10, 30, 0x4}, {'\'', 12, 14, 30, 0x90}, {'h', 16, 26, 30, 0x4}}, 32), "d'h");
  // Raised above an x-height letter on both sides (a real apostrophe): kept.
  EXPECT_EQ(CleanUp({{'n', 0, 10, 20, 0x2}, {'\'', 12, 14, 30, 0x90}, {'t', 16, 26, 26, 0x46}}, 32), "n't");
  // Before a space node (class 0) the height test against the next node is
  // skipped, however tall the word after the space.
  EXPECT_EQ(CleanUp({{'n', 0, 10, 20, 0x2}, {'\'', 12, 14, 30, 0x90}, {' ', 16, 24, 40, 0}, {'T', 26, 36, 40, 0x4}}, 32),
            "n' T");
}

TEST(EnglishCleanUp, BlanksBetweenSymbolsGoByTheHeightRuleExceptBesideParentheses) {
  ASSERT_EQ(InitCharAttr_grr(), 1);
  struct SCase {
    char before;
    int16_t beforeTop;
    int16_t blankWidth;
    char after;
    int16_t afterTop;
    const char* out;
  };
  // Major height 32: a blank narrower than 16 columns is narrow.
  const SCase cases[] = {
      {';', 20, 6, ':', 20, "a;:b"},     // two symbols, narrow blank
      {';', 20, 20, ':', 20, "a; :b"},   // two symbols, wide blank
      {'.', 4, 6, '[', 8, "a.[b"},       // a low bracket after a period
      {'.', 4, 6, '[', 30, "a. [b"},     // a bracket 2.3 times as tall as the period
      {'.', 4, 6, '(', 30, "a. (b"},     // before '(': the other rule alone
      {';', 20, 6, '(', 30, "a; (b"},
      {')', 30, 6, ';', 20, "a) ;b"},    // after ')': the other rule alone
      {')', 30, 6, ',', 4, "a),b"},
      {'1', 20, 6, '2', 20, "a12b"},     // digits beside a '1'
      {'3', 20, 6, '2', 20, "a3 2b"},
  };
  for (const SCase& c : cases) {
    const int16_t x = static_cast<int16_t>(20 + c.blankWidth);
    EXPECT_EQ(CleanUp({{'a', 0, 10, 20, 0x2},
                       {c.before, 12, 18, c.beforeTop, 0},
                       {' ', 19, static_cast<int16_t>(x - 2), 20, 0},
                       {c.after, x, static_cast<int16_t>(x + 6), c.afterTop, 0},
                       {'b', static_cast<int16_t>(x + 8), static_cast<int16_t>(x + 18), 30, 0x4}},
                      32),
              c.out)
        << c.before << c.blankWidth << c.after;
  }
}

// The blanks around a dash of two hyphens stay; those beside one hyphen go.
TEST(EnglishCleanUp, BlanksAroundADashOfTwoHyphensStay) {
  ASSERT_EQ(InitCharAttr_grr(), 1);
  EXPECT_EQ(CleanUp({{'a', 0, 10, 20, 0x2}, {' ', 11, 20, 20, 0}, {'-', 21, 27, 12, 0}, {'-', 28, 34, 12, 0},
                     {' ', 35, 44, 20, 0}, {'b', 45, 55, 30, 0x4}},
                    32),
            "a -- b");
  EXPECT_EQ(CleanUp({{'a', 0, 10, 20, 0x2}, {' ', 11, 20, 20, 0}, {'-', 21, 27, 12, 0}, {' ', 28, 37, 20, 0},
                     {'b', 38, 48, 30, 0x4}},
                    32),
            "a-b");
}

}  // namespace

namespace {

TEST(EnglishLine, SpacesCarryClassZeroWithoutCountOrImage) {
  ASSERT_EQ(InitCharAttr_grr(), 1);
  alpharec_fixture::SRenderedLine rendered;
  std::string error;
  ASSERT_TRUE(alpharec_fixture::RenderLine(U"hello world", alpharec_fixture::kSerifFont, 40, &rendered, &error))
      << error;
  _OCRENGINE engine{};
  ASSERT_EQ(InitialOcrEngine_grr(&engine), 1);
  ASSERT_NE(engine.classifier2, nullptr);  // both template sets
  _BLIST_GRR list{};
  std::memset(static_cast<void*>(&list), 0, sizeof(list));
  _BITMAPPTR image = rendered.Record();
  ASSERT_EQ(EngineRecogLine(&engine, &image, &list, 7, 0), 1);
  std::string text;
  int32_t spaces = 0;
  for (const _BNODE* n = list.head->child->child; n != nullptr; n = n->next) {
    if (n->blank != 0) {
      ++spaces;
      EXPECT_EQ(n->result.count, 0);
      EXPECT_EQ(n->result.codes[0], 0);
      EXPECT_EQ(n->result.scores[9], 0x1010);
      EXPECT_EQ(n->image, nullptr);
      text += ' ';
    } else {
      text += static_cast<char>(n->result.codes[0]);
    }
  }
  EXPECT_EQ(text, "hello world");
  EXPECT_EQ(spaces, 1);
  EngineFreeBlist(&list);
  CloseOcrEngine_grr(&engine);
  EXPECT_EQ(engine.classifier2, nullptr);
}

}  // namespace

namespace {

// Reads a rendered line with both template sets: the text, the line's box,
// then every character's box; "" when the call fails.
std::string ReadRendered(alpharec_fixture::SRenderedLine& rendered) {
  _OCRENGINE engine{};
  if (InitialOcrEngine_grr(&engine) != 1) return "";
  _BLIST_GRR list{};
  std::memset(static_cast<void*>(&list), 0, sizeof(list));
  _BITMAPPTR image = rendered.Record();
  std::string text, boxes;
  auto box = [](const MYRECT& b) {
    return " " + std::to_string(b.left) + "," + std::to_string(b.top) + "," + std::to_string(b.right) + "," +
           std::to_string(b.bottom);
  };
  if (EngineRecogLine(&engine, &image, &list, 7, 0) == 1) {
    boxes = box(list.head->child->box);
    for (const _BNODE* n = list.head->child->child; n != nullptr; n = n->next) {
      text += n->blank != 0 ? ' ' : static_cast<char>(n->result.codes[0]);
      if (n->blank == 0) boxes += box(n->box);
    }
  }
  EngineFreeBlist(&list);
  CloseOcrEngine_grr(&engine);
  return text + boxes;
}

// A line read from an image turned by a hand-held pass: the text, and the
// boxes of its characters against the image as passed.
struct SReadLine {
  std::string text;
  std::vector<MYRECT> boxes;
};

SReadLine ReadTurned(const std::u32string& text, double degrees) {
  SReadLine read;
  linerender::CLineRenderer renderer;
  std::string error;
  alpharec_fixture::SRenderedLine rendered;
  linerender::SRenderOptions options;
  options.pixelSize = 40;
  options.margin = 8;
  options.rotation = degrees;
  if (!renderer.Open(alpharec_fixture::kSerifFont, 0, &error) ||
      !renderer.Render(text, options, &rendered.line, &error)) {
    ADD_FAILURE() << error;
    return read;
  }
  alpharec_fixture::FillHeader(rendered.line.width, rendered.line.height, rendered.header);
  _OCRENGINE engine{};
  if (InitialOcrEngine_grr(&engine) != 1) return read;
  _BLIST_GRR list{};
  std::memset(static_cast<void*>(&list), 0, sizeof(list));
  _BITMAPPTR image = rendered.Record();
  if (EngineRecogLine(&engine, &image, &list, 7, 0) == 1) {
    for (const _BNODE* n = list.head->child->child; n != nullptr; n = n->next) {
      read.text += n->blank != 0 ? ' ' : static_cast<char>(n->result.codes[0]);
      if (n->blank != 0) continue;
      read.boxes.push_back(n->box);
      // The box holds the ink of its columns in the image as passed.
      int32_t inside = 0, all = 0;
      for (int32_t x = n->box.left; x <= n->box.right; ++x) {
        for (int32_t y = 0; y < rendered.line.height; ++y) {
          if (!rendered.line.IsInk(x, y)) continue;
          ++all;
          inside += y >= n->box.bottom && y <= n->box.top ? 1 : 0;
        }
      }
      EXPECT_GE(10 * inside, 8 * all) << "character " << read.text.size() - 1 << " at " << degrees << " degrees";
    }
    // The nodes stay fit to be read again on their own: each box keeps the
    // size of its image (the sanitizer build reads past a box grown alone).
    for (_BNODE* n = list.head->child->child; n != nullptr; n = n->next) {
      if (n->blank == 0) {
        EXPECT_EQ(EngineRecogCharN(&engine, n, 7, 0), 1);
      }
    }
  }
  EngineFreeBlist(&list);
  CloseOcrEngine_grr(&engine);
  return read;
}

TEST(EnglishLine, ATurnedLineReadsAsAStraightOne) {
  ASSERT_EQ(InitCharAttr_grr(), 1);
  // Turned three degrees, the ends of these lines lie more than a small
  // letter's height apart; measured against level reference lines, small
  // letters came out capital and periods as hyphens ("WWW.premiss-org").
  const struct {
    const char* text;
    double degrees;
  } lines[] = {{"232.97 www.premiss.org rpc malraux@raggedness.com", -3.0},
               {"core tenderness. hyperbolae@courting.edu 1934", -3.0},
               {"screenwriter. cus espousal preheated@unconscious.com", 3.0},
               {"wqoeg wyr 2010 hurled 906 ecamuxto etiologies", 3.0}};
  for (const auto& line : lines) {
    SCOPED_TRACE(line.text);
    const std::string ascii = line.text;
    const std::u32string text(ascii.begin(), ascii.end());
    EXPECT_EQ(ReadTurned(text, 0.0).text, ascii);
    EXPECT_EQ(ReadTurned(text, line.degrees).text, ascii) << "at " << line.degrees << " degrees";
  }
}

TEST(EnglishLine, SpecksDoNotMakeALineDense) {
  ASSERT_EQ(InitCharAttr_grr(), 1);
  alpharec_fixture::SRenderedLine rendered;
  std::string error;
  ASSERT_TRUE(alpharec_fixture::RenderLine(U"hello world", alpharec_fixture::kSerifFont, 40, &rendered, &error))
      << error;
  const std::string clean = ReadRendered(rendered);
  ASSERT_EQ(clean.substr(0, 11), "hello world");
  // Single-pixel pepper on a grid of the paper, clear of the letters: far
  // more components than letters, as on a scanned page with dirt. The line
  // is read as before: neither its box nor its letters' boxes grow.
  linerender::SLineImage& img = rendered.line;
  const linerender::SLineImage letters = img;
  auto clear = [&](int32_t x, int32_t y) {
    for (int32_t dy = -3; dy <= 3; ++dy) {
      for (int32_t dx = -3; dx <= 3; ++dx) {
        if (letters.IsInk(x + dx, y + dy)) return false;
      }
    }
    return true;
  };
  int32_t specks = 0;
  for (int32_t y = 1; y < img.height - 1; y += 4) {
    for (int32_t x = 1; x < img.width - 1; x += 4) {
      if (!clear(x, y)) continue;
      img.SetInk(x, y, true);
      ++specks;
    }
  }
  ASSERT_GT(48 * specks, 5 * img.width);  // would pass for a dense line
  EXPECT_EQ(ReadRendered(rendered), clean);
}

}  // namespace

namespace {

// Reads rendered text (serif unless told) and compares the text part of the
// reading.
void ExpectReadsBack(const char32_t* text, int32_t size = 40, const char* font = alpharec_fixture::kSerifFont) {
  alpharec_fixture::SRenderedLine rendered;
  std::string error;
  ASSERT_TRUE(alpharec_fixture::RenderLine(text, font, size, &rendered, &error)) << error;
  const std::u32string wide = text;
  const std::string read = ReadRendered(rendered);
  EXPECT_EQ(read.substr(0, read.find(' ', wide.size())), std::string(wide.begin(), wide.end())) << size << " " << font;
}

// Over a line of x-height letters only, the gap between the dot of an i or j
// and its stem is as wide as that between two lines of print.
TEST(EnglishLine, DotsOverLinesOfSmallLettersStay) {
  ASSERT_EQ(InitCharAttr_grr(), 1);
  for (const char32_t* text : {U"as is", U"in a min", U"mix one cow", U"jam is ok"}) ExpectReadsBack(text);
}

// On a line of few letters the major height is small and the dot of an i
// stands a quarter of it over the stem; it is joined to the stem still.
TEST(EnglishLine, TheDotOfAnIJoinsItsStemOnAShortLine) {
  ASSERT_EQ(InitCharAttr_grr(), 1);
  struct SCase {
    const char32_t* text;
    int32_t size;
  };
  for (const SCase c : {SCase{U"is", 32}, SCase{U"is", 40}, SCase{U"is", 48}, SCase{U"jim is in", 48}}) {
    ExpectReadsBack(c.text, c.size);
  }
}

// A one-letter word between two narrow spaces keeps both.
TEST(EnglishLine, OneLetterWordsKeepTheirSpaces) {
  ASSERT_EQ(InitCharAttr_grr(), 1);
  for (const char32_t* text : {U"of a man", U"the a to of", U"and I was"}) ExpectReadsBack(text);
}

// An apostrophe before an ascender letter stands a little lower than its top
// (the capitals' height of the face) and stays.
TEST(EnglishLine, ApostrophesBeforeTallLettersStay) {
  ASSERT_EQ(InitCharAttr_grr(), 1);
  for (int32_t size : {32, 40, 48}) {
    for (const char32_t* text : {U"you'll see", U"we'd go", U"the 'name' of it"}) ExpectReadsBack(text, size);
  }
}

// A word made only of bars and rounds is a number when it holds both; words
// of one kind, or of letters that are no look-alikes, stay letters.
TEST(EnglishLine, BarsAndRoundsTogetherReadAsDigits) {
  ASSERT_EQ(InitCharAttr_grr(), 1);
  for (const char* font : {alpharec_fixture::kSansFont, alpharec_fixture::kSerifFont}) {
    for (const char32_t* text : {U"10100", U"101", U"in 1010 or 100", U"lo and loo", U"ill 10"}) {
      ExpectReadsBack(text, 40, font);
    }
  }
  // A capital O before a bar, which in this face is both l and I.
  ExpectReadsBack(U"ill OI", 40, alpharec_fixture::kSansFont);
}

}  // namespace

namespace {

constexpr char kSerifBold[] = "/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf";
constexpr char kSansBold[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// In a face whose I and l are one bar, the pronoun's contractions read as the
// pronoun and "'ll" as two small l; the apostrophe between thin bars in a
// wide-spaced face stays. An elided article keeps its small l.
TEST(EnglishLine, ContractionsBesideBars) {
  ASSERT_EQ(InitCharAttr_grr(), 1);
  for (const char* font : {alpharec_fixture::kSansFont, kSansBold, alpharec_fixture::kSerifFont}) {
    for (int32_t size : {32, 40, 48}) {
      for (const char32_t* text : {U"I'll go", U"I'm here", U"so I'd say", U"you'll see", U"he said I've"}) {
        ExpectReadsBack(text, size, font);
      }
    }
  }
  ExpectReadsBack(U"l'amour", 40, alpharec_fixture::kSansFont);
}

// The dot of a bold i stands over a stem as wide, serifs and all, as two
// thirds of the x-height; on a line of x-height letters it is kept.
TEST(EnglishLine, TheDotOfABoldIStays) {
  ASSERT_EQ(InitCharAttr_grr(), 1);
  for (int32_t size : {40, 48}) {
    for (const char32_t* text : {U"is", U"as is"}) ExpectReadsBack(text, size, kSerifBold);
  }
}

// An underscore inside a word stays, in a sans face as far as a third of the
// major height below the letters.
TEST(EnglishLine, UnderscoresInsideWordsStay) {
  ASSERT_EQ(InitCharAttr_grr(), 1);
  for (const char* font : {alpharec_fixture::kSansFont, alpharec_fixture::kSerifFont}) {
    for (int32_t size : {32, 40, 48}) {
      for (const char32_t* text : {U"the file_name here", U"the my_var is"}) ExpectReadsBack(text, size, font);
    }
  }
}

// A node of definite x-height read as a tall letter takes its small
// look-alike when that is less than two fifths further; further behind, the
// tall reading stays.
TEST(EnglishLayout, ADefiniteXHeightOutweighsATallLookAlikesLead) {
  ASSERT_EQ(InitCharAttr_grr(), 1);
  struct SCase {
    char top;
    uint16_t topScore;
    char other;
    uint16_t otherScore;
    char expected;
  };
  const SCase cases[] = {{'d', 1961, 'a', 2458, 'a'},  // worn a, 1.25 behind
                         {'d', 1873, 'a', 2433, 'a'},  // 1.30 behind
                         {'h', 1800, 'n', 2450, 'n'},
                         {'d', 1500, 'a', 2200, 'd'},  // 1.47 behind
                         {'b', 1000, 'o', 1500, 'b'}};
  for (const SCase& c : cases) {
    _BNODE node{};
    node.layoutAttr = 0x0002;  // x-height, no ascender
    node.layoutLevel = 128;
    node.result.count = 2;
    node.result.codes[0] = ClassOfCode(static_cast<uint8_t>(c.top));
    node.result.scores[0] = c.topScore;
    node.result.codes[1] = ClassOfCode(static_cast<uint8_t>(c.other));
    node.result.scores[1] = c.otherScore;
    ReSortByLayoutInfo_grr(nullptr, &node);
    EXPECT_EQ(CodeOfClass(node.result.codes[0]), static_cast<uint16_t>(c.expected)) << c.top << " " << c.other;
  }
}

}  // namespace
