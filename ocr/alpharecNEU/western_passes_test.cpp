// The Western European word passes: the spell check of the coded line on
// small dictionaries, the build's own lexical rules, the case pass and the
// raised Italian ordinals. Codes are code page 1252.
#include "ocr/alpharec/dict_builder.h"
#include "ocr/alpharec/postprocess.h"
#include "ocr/alpharec/rotation.h"
#include "ocr/alpharec/steps.h"
#include "ocr/alpharec/test_classifier.h"
#include "ocr/alpharec/test_image.h"
#include "ocr/alpharec/test_line.h"
#include "ocr/alpharec/western_steps.h"
#include "ocr/alpharecNEU/western_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using alpharec_test::SLine;

uint16_t PassClass(uint16_t code) { return kWesternCode2Index[code]; }

const SWordFormat kPassWords{kWesternCode2Index.data(), kWesternClasses, EWordFold::kLatin1, 30, true};

// A small dictionary in force for one test.
class SSmallDictionary {
 public:
  explicit SSmallDictionary(const std::vector<std::string>& words) : image_(BuildWordImage(words, kPassWords, nullptr)) {
    EXPECT_TRUE(CheckDictionaryImage(image_.data(), static_cast<uint32_t>(image_.size()), nullptr));
    SetDictionaryImage(image_.data(), static_cast<uint32_t>(image_.size()));
  }
  ~SSmallDictionary() { SetDictionaryImage(nullptr, 0); }
  SSmallDictionary(const SSmallDictionary&) = delete;
  SSmallDictionary& operator=(const SSmallDictionary&) = delete;

 private:
  std::vector<uint8_t> image_;
};

std::string CodedText(const SLine& l) {
  std::string out;
  for (const _BNODE* c = l.line->child; c != nullptr; c = c->next) {
    out += c->blank != 0 ? ' ' : static_cast<char>(c->result.codes[0]);
  }
  return out;
}

// The line's text spell-checked as the pipeline does it, on codes.
std::string SpellChecked(const std::string& text) {
  SLine l;
  l.AddText(text);
  Index2Code_grr(l.list);
  SpellChkCodes(l.line, l.list);
  return CodedText(l);
}

class WesternSpell : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(InitCharAttr_grr(), 1); }
};

TEST_F(WesternSpell, WordsAreExaminedAsTheirPlaceInTheLineSays) {
  SSmallDictionary dictionary({"modern", "cat", "maison", "bxxxxxxo", "hxxxxxxc", "bxxxxxxa"});
  struct SCase {
    const char* line;
    const char* expected;
  };
  const SCase cases[] = {
      {"le rnodern", "le modern"},          // rn read for m: the r node absorbs the n
      {"xx AIS", "xx A/S"},                 // no confusion gives a word: the special case
      {"xx NS", "xx NS"},                   // two letters are never examined
      {"cot, cot", "cot, cat"},             // the short first word before the first separator is not
      {"xx rnodern-", "xx rnodern-"},       // cut by a hyphen at the line's end
      {"xx rnodern-x", "xx modern-x"},      // a hyphen inside the line is a separator like any
      {"xx MODERN mAISON", "xx MODERN mAISON"},  // found words, whatever their case, stay
      {"xx hxxxxxxo", "xx bxxxxxxo"},       // one substitution (3) before two (6)
  };
  for (const SCase& c : cases) EXPECT_EQ(SpellChecked(c.line), c.expected) << c.line;
}

TEST_F(WesternSpell, AddressesAreLeftAsRead) {
  SSmallDictionary dictionary({"modern", "coin"});
  struct SCase {
    const char* line;
    const char* expected;
  };
  const SCase cases[] = {
      {"xx rnodern com", "xx modern coin"},                      // words: m read as rn, in read as m
      {"xx sponger.com", "xx sponger.coin"},                     // a word after a stop is a word
      {"xx rnodern@sponger.com", "xx rnodern@sponger.com"},      // an e-mail address
      {"xx user.rnodern@host.com", "xx user.rnodern@host.com"},  // the words before its @ too
      {"xx www.rnodern.com", "xx www.rnodern.com"},              // a web address
      {"a@b.c rnodern com", "a@b.c modern coin"},                // the address ends at its space
  };
  for (const SCase& c : cases) EXPECT_EQ(SpellChecked(c.line), c.expected) << c.line;
}

TEST_F(WesternSpell, TheMergedNodeSpansBothPiecesAndKeepsItsImage) {
  SSmallDictionary dictionary({"modern"});
  SLine l;
  l.AddText("le rnodern");
  Index2Code_grr(l.list);
  const MYRECT r = l.At(3)->box, n = l.At(4)->box;
  SpellChkCodes(l.line, l.list);
  ASSERT_EQ(CodedText(l), "le modern");
  const _BNODE* m = l.At(3);
  EXPECT_EQ(m->box.left, r.left);
  EXPECT_EQ(m->box.right, n.right);
  ASSERT_NE(m->image, nullptr);
  EXPECT_EQ(m->pixelCount, static_cast<uint32_t>(BoxWidth(m->box) * BoxHeight(m->box) - (n.left - r.right - 1) * 20));
}

TEST_F(WesternSpell, EqualDistancesKeepTheFirstFoundAndAFoundWordIsItsOwnCandidate) {
  SSmallDictionary dictionary({"bxxxxxxo", "hxxxxxxc", "cat"});
  StrCandType candidates[kMaxSpellCandidates];
  int32_t count = 0;
  EXPECT_EQ(StrMatch("hxxxxxxo", candidates, count), 2);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(candidates[0].text, "bxxxxxxo");
  EXPECT_STREQ(candidates[1].text, "hxxxxxxc");
  EXPECT_EQ(candidates[0].distance, 3);
  EXPECT_EQ(StrMatch("CAT", candidates, count), 0);
  EXPECT_EQ(count, 1);
  // Without a dictionary nothing is checkable.
  SetDictionaryImage(nullptr, 0);
  EXPECT_EQ(StrMatch("cot", candidates, count), -1);
}

TEST_F(WesternSpell, SpecialCasesAreExactAndCaseSensitive) {
  struct SCase {
    const char* word;
    const char* meant;
    FixStruct fix;
  };
  const SCase cases[] = {{"NS", "A/S", {0, 21}}, {"AIS", "A/S", {1, 11}}, {"HN", "FIN", {0, 21}}};
  for (const SCase& c : cases) {
    StrCandType candidates[kMaxSpellCandidates];
    int32_t count = 0;
    ASSERT_EQ(SpecailCaseSearch(c.word, candidates, count), 1) << c.word;
    EXPECT_STREQ(candidates[0].text, c.meant);
    EXPECT_EQ(candidates[0].distance, 0);
    ASSERT_EQ(candidates[0].fixCount, 1);
    EXPECT_EQ(candidates[0].fixes[0].position, c.fix.position);
    EXPECT_EQ(candidates[0].fixes[0].kind, c.fix.kind);
  }
  for (const char* other : {"ns", "Ais", "NSA", "H"}) {
    StrCandType candidates[kMaxSpellCandidates];
    int32_t count = 0;
    EXPECT_EQ(SpecailCaseSearch(other, candidates, count), 0) << other;
    EXPECT_EQ(count, 0);
  }
}

// The substitution search by its plain definition: every mask over the
// confusable positions in ascending order, those of k bits kept, each
// choice of replacements, then one multi-character edit on top.
std::vector<std::string> PlainSubstitutions(const std::string& word) {
  const SLaterStepParams& params = LaterStepParams();
  const int32_t L = static_cast<int32_t>(word.size());
  struct SEdit {
    const SConfusion* e;
    int32_t consumed;
  };
  std::vector<std::vector<char>> subs(static_cast<size_t>(L));
  std::vector<std::vector<SEdit>> multi(static_cast<size_t>(L));
  const std::pair<const SConfusion*, int32_t> tables[] = {
      {params.confusions.et2_1, 1}, {params.confusions.et1_2, 2}, {params.confusions.et1_3, 3},
      {params.confusions.et2_2, 2}, {params.confusions.et2_3, 3}};
  for (int32_t p = 0; p < L; ++p) {
    for (const auto& [table, n] : tables) {
      for (const SConfusion* e = table; e->correct[0] != 0; ++e) {
        if (static_cast<int32_t>(std::strlen(e->recognised)) == n && word.compare(static_cast<size_t>(p), n, e->recognised) == 0) {
          multi[static_cast<size_t>(p)].push_back({e, n});
        }
      }
    }
    for (const SConfusion* e = params.confusions.confuse1_1; e->correct[0] != 0; ++e) {
      if (e->recognised[0] == word[static_cast<size_t>(p)]) subs[static_cast<size_t>(p)].push_back(e->correct[0]);
    }
  }
  std::vector<int32_t> positions;
  for (int32_t p = 0; p < L; ++p) {
    if (!subs[static_cast<size_t>(p)].empty()) positions.push_back(p);
  }
  const int32_t e = static_cast<int32_t>(positions.size());
  const int32_t K = L < 4 ? 1 : std::min(L / 4, 2);
  std::vector<std::string> found;
  // A single multi-character edit that gives a word ends the search.
  for (int32_t p = 0; p < L; ++p) {
    for (const SEdit& m : multi[static_cast<size_t>(p)]) {
      const std::string form =
          word.substr(0, static_cast<size_t>(p)) + m.e->correct + word.substr(static_cast<size_t>(p + m.consumed));
      if (WordSearch_grr(form.c_str(), 0) == 1) return {form};
    }
  }
  for (int32_t k = 1; k <= K; ++k) {
    for (uint64_t mask = 1; mask < (uint64_t{1} << e); ++mask) {
      if (__builtin_popcountll(mask) != k) continue;
      std::vector<int32_t> chosen;
      for (int32_t b = 0; b < e; ++b) {
        if ((mask >> b) & 1) chosen.push_back(positions[static_cast<size_t>(b)]);
      }
      std::vector<size_t> index(chosen.size(), 0);
      while (true) {
        std::string sub = word;
        for (size_t j = 0; j < chosen.size(); ++j) sub[static_cast<size_t>(chosen[j])] = subs[static_cast<size_t>(chosen[j])][index[j]];
        if (WordSearch_grr(sub.c_str(), 0) == 1) {
          found.push_back(sub);
        } else {
          for (int32_t p = 0; p < L; ++p) {
            for (const SEdit& m : multi[static_cast<size_t>(p)]) {
              bool overlaps = false;
              for (int32_t c : chosen) overlaps = overlaps || (c >= p && c < p + m.consumed);
              if (overlaps || L + 1 < 2 * m.consumed + 2 * k) continue;
              const std::string form = sub.substr(0, static_cast<size_t>(p)) + m.e->correct + sub.substr(static_cast<size_t>(p + m.consumed));
              if (WordSearch_grr(form.c_str(), 0) == 1) found.push_back(form);
            }
          }
        }
        int32_t j = static_cast<int32_t>(chosen.size()) - 1;
        while (j >= 0 && ++index[static_cast<size_t>(j)] == subs[static_cast<size_t>(chosen[static_cast<size_t>(j)])].size()) {
          index[static_cast<size_t>(j)] = 0;
          --j;
        }
        if (j < 0) break;
      }
    }
  }
  return found;
}

TEST_F(WesternSpell, SubstitutionsMatchThePlainDefinitionOnShortWords) {
  // Words whose confusions lead to several dictionary words, at one and two
  // substitutions and with a multi-character edit on top.
  SSmallDictionary dictionary({"bola", "cola", "mola", "boia", "lolo", "rnodo", "modo", "oooo", "aaaa", "onde", "unde",
                               "hollo", "hello", "bellos", "bollos", "cello", "fillo", "filla", "aooooooo", "ooooooao",
                               "aoooooao", "nooooooo", "ocoooooc", "uoooooou"});
  size_t total = 0;
  for (const char* word : {"holo", "hola", "ooao", "onda", "hcllo", "bcllos", "fil1o", "lclo", "moclo", "uuuuuuuu", "oooooooo"}) {
    StrCandType candidates[kMaxSpellCandidates];
    int32_t count = 0;
    if (WordSearch_grr(word, 0) == 1) continue;
    StrMatch(word, candidates, count);
    const std::vector<std::string> plain = PlainSubstitutions(word);
    std::vector<std::string> got;
    for (int32_t i = 0; i < count; ++i) got.emplace_back(candidates[i].text);
    std::vector<std::string> expected(plain.begin(), plain.begin() + std::min<size_t>(plain.size(), kMaxSpellCandidates));
    EXPECT_EQ(got, expected) << word;
    total += got.size();
  }
  EXPECT_GE(total, 8u);  // the words do reach dictionary words
}

// ---- the build's lexical rules ----------------------------------------------------------------

class WesternOwnRules : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitCharAttr_grr(), 1);
    alpharec_test::PrepareTestEngine(engine_);
    engine_.country = 2;
  }
  // The build's rules on node i of the line with the given contexts; the
  // node's top code after them.
  int32_t Run(SLine& l, int32_t i, uint16_t p, uint16_t n, const _BITMAPPTR* image = nullptr) {
    return CaseByCaseWestern(&engine_, l.list, l.At(i), 0, l.At(i)->layoutAttr, p, n, 20, 10, false, true, nullptr,
                             image);
  }
  _OCRENGINE engine_{};
};

TEST_F(WesternOwnRules, ContextRulesTable) {
  struct SCase {
    const char* what;
    const char* text;
    int32_t at;
    std::vector<std::pair<uint16_t, uint16_t>> also;  // further candidates of the node
    uint16_t p, n;
    uint16_t score;
    uint16_t expected;
  };
  const SCase cases[] = {
      {"9 between letters, g at 11/7", "a9b", 1, {{'g', 1571}}, 3, 3, 1000, 'g'},
      {"9 between letters, g beyond 11/7", "a9b", 1, {{'g', 1580}}, 3, 3, 1000, '9'},
      {"9 before a digit", "a91", 1, {{'g', 1200}}, 3, 8, 1000, '9'},
      {"9 with g fourth", "a9b", 1, {{'q', 1100}, {'y', 1100}, {'g', 1200}}, 3, 3, 1000, '9'},
      {"0 beside a full stop, no context", " 0.", 1, {{'O', 1500}}, 0, 0, 1000, 'O'},
      {"0 among digits", "10.", 1, {{'O', 1100}}, 8, 0, 1000, '0'},
      {"E circumflex with E acute close", "a\xCA" "b", 1, {{0xC9, 1150}}, 3, 3, 1000, 0xC9},
      {"e circumflex with e acute too far", "a\xEA" "b", 1, {{0xE9, 1300}}, 3, 3, 1000, 0xEA},
      {"e circumflex at the line's end", "a\xEA", 1, {{0xE9, 1000}}, 3, 0, 1000, 0xEA},
  };
  for (const SCase& c : cases) {
    SLine l;
    l.AddText(c.text);
    _BNODE* node = l.At(c.at);
    node->result.scores[0] = c.score;
    for (const auto& [code, score] : c.also) SLine::Also(node, code, score);
    EXPECT_EQ(Run(l, c.at, c.p, c.n), 1) << c.what;
    EXPECT_EQ(TopCode(node), c.expected) << c.what;
  }
}

TEST_F(WesternOwnRules, AnIWithTheJayLayoutReadsJOnlyThen) {
  for (const uint16_t layout : {0x0008, 0x0002}) {
    SLine l;
    l.AddText("aib");
    l.At(1)->layoutAttr = layout;
    l.At(1)->result.scores[0] = 1000;
    SLine::Also(l.At(1), 'j', 1400);
    Run(l, 1, 3, 3);
    EXPECT_EQ(TopCode(l.At(1)), layout == 0x0008 ? 'j' : 'i') << layout;
  }
}

// An O with two marks over it, on a line image; the marks are the nodes
// after it.
struct SDottedO {
  SLine l;
  alpharec_test::STestImage image{40, 30};
  SDottedO() {
    l.Add('O', MYRECT{2, 20, 11, 1});
    l.Add('\'', MYRECT{3, 26, 4, 22});
    l.Add('\'', MYRECT{8, 26, 9, 22});
    l.Add('x', MYRECT{14, 20, 23, 1});
    for (int32_t y = 1; y <= 26; ++y) {
      for (int32_t x = 2; x <= 11; ++x) {
        if (y <= 20 || x == 3 || x == 4 || x == 8 || x == 9) image.SetInk(x, y);
      }
    }
  }
};

void* FailingBlock(size_t) { return nullptr; }

TEST_F(WesternOwnRules, TheOWithTwoMarksFailsTheLineWhenItsCutOutCannotBeMade) {
  SDottedO o;
  const _BITMAPPTR record = o.image.Record();
  SetImageBlockAllocator(FailingBlock);
  EXPECT_EQ(Run(o.l, 0, 0, 0, &record), 0);
  SetImageBlockAllocator(nullptr);
  // Nothing changed; the marks are still there.
  EXPECT_EQ(o.l.Text(), "O''x");
  // Marks that do not lie over the O are never read again.
  o.l.At(1)->box.left = 0;
  SetImageBlockAllocator(FailingBlock);
  EXPECT_EQ(Run(o.l, 0, 0, 0, &record), 1);
  SetImageBlockAllocator(nullptr);
}

// The test classifier of these rules: the images it is asked about are
// read, in turn, as the codes of gPassAnswers at gPassScore.
std::vector<uint16_t> gPassAnswers;
size_t gPassAsked = 0;
uint16_t gPassScore = 1000;
int32_t PassAnswer(const CharInfo* /*info*/, _RECOGRESULT* result) {
  if (gPassAnswers.empty()) return -1;
  result->count = 1;
  result->classes[0] = kWesternCode2Index[gPassAnswers[gPassAsked++ % gPassAnswers.size()]];
  result->distances[0] = gPassScore;
  result->flag = 1;
  return 1;
}
void PassAnswers(std::vector<uint16_t> codes, uint16_t score) {
  gPassAnswers = std::move(codes);
  gPassAsked = 0;
  gPassScore = score;
  SetTestClassifier(PassAnswer);
}

TEST_F(WesternOwnRules, TheOWithTwoMarksTakesItsDiaeresisWhenReadAgainSo) {
  for (const uint16_t reading : {uint16_t{0xD6}, uint16_t{0xF6}, uint16_t{'O'}}) {
    for (const uint16_t body : {uint16_t{'O'}, uint16_t{'o'}}) {
      SDottedO o;
      o.l.At(0)->result.codes[0] = PassClass(body);
      const _BITMAPPTR record = o.image.Record();
      PassAnswers({reading}, 900);
      EXPECT_EQ(Run(o.l, 0, 0, 0, &record), 1);
      SetTestClassifier(nullptr);
      const _BNODE* n = o.l.At(0);
      if (reading == 'O') {
        EXPECT_EQ(o.l.Text(), std::string(1, static_cast<char>(body)) + "''x");
        continue;
      }
      // The case follows the body read first, not the cut-out's reading.
      EXPECT_EQ(o.l.Text(), std::string(1, static_cast<char>(body == 'O' ? 0xD6 : 0xF6)) + "x") << reading;
      EXPECT_EQ(n->box.top, 26);
      EXPECT_EQ(n->box.bottom, 1);
      ASSERT_NE(n->image, nullptr);
      EXPECT_EQ(n->pixelCount, 10u * 20u + 4u * 5u);
    }
  }
}

// An over-wide m of three stems under one bar, as a node of its own line.
struct SWideM {
  SLine l;
  _BNODE* m;
  SWideM() {
    m = l.Add('m', MYRECT{0, 8, 19, 1}, 3200);
    const int32_t w = 20, h = 8;
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const bool stem = x < 3 || (x >= 9 && x < 12) || x >= 17;
        m->image[y * w + x] = stem || y >= h - 4 ? 0 : 255;
      }
    }
    m->pixelCount = CountInk(m->image, w, h);
  }
};

TEST_F(WesternOwnRules, AWideMIsSplitUnlessItsHalvesAreItsOwnStrokes) {
  uint16_t valid[kWesternClasses];
  for (uint16_t& v : valid) v = 0xFFFF;
  {
    std::vector<int32_t> cuts(21, 0);
    SWideM probe;
    ASSERT_EQ(WideLetterCuts(probe.m->image, 20, 8, 10, cuts.data()), 1) << "the fixture has one cut column";
  }
  struct SCase {
    const char* what;
    std::vector<uint16_t> halves;
    uint16_t score;
    const char* expected;
  };
  const SCase cases[] = {
      {"r and n, read well", {'r', 'n'}, 1000, "rn"},
      {"n and n, both poor", {'n', 'n'}, 2400, "m"},
      {"n and 7, both poor", {'n', '7'}, 2400, "m"},
      {"n and n, read well", {'n', 'n'}, 1000, "nn"},
  };
  for (const SCase& c : cases) {
    SWideM wide;
    PassAnswers(c.halves, c.score);
    EXPECT_EQ(LexicalAnalyze(&engine_, wide.l.list, wide.l.line, CharSetAttr(), 20, 10, false, valid, 1), 1);
    SetTestClassifier(nullptr);
    EXPECT_EQ(wide.l.Text(), c.expected) << c.what;
  }
}

TEST_F(WesternOwnRules, TheLexicalPassFailsTheLineWithTheRule) {
  SDottedO o;
  const _BITMAPPTR record = o.image.Record();
  uint16_t valid[kWesternClasses];
  for (uint16_t& v : valid) v = 0xFFFF;
  SetImageBlockAllocator(FailingBlock);
  EXPECT_EQ(LexicalAnalyze(&engine_, o.l.list, o.l.line, CharSetAttr(), 20, 10, false, valid, 1, &record), 0);
  SetImageBlockAllocator(nullptr);
}

// ---- the case pass and the ordinals ---------------------------------------------------------------

TEST_F(WesternOwnRules, FoundWordsTakeOneCaseAndCapitalAccentsInsideSmallWordsAreLowered) {
  SSmallDictionary dictionary({"gmbh", "maison", "les", "bonjour"});
  struct SCase {
    const char* text;
    const char* expected;
  };
  const SCase cases[] = {
      {"xx GmbH", "xx GmbH"},         // never unified
      {"xx maiSon", "xx maison"},     // one capital inside: lowered
      {"xx Maison", "xx Maison"},     // the first letter keeps its case
      {"xx BONjoUR", "xx BONJOUR"},   // more capitals: all up
      {"xx lEs", "xx lEs"},           // three letters: never unified
      {"xx maiSonx", "xx maiSonx"},   // not a dictionary word
  };
  for (const SCase& c : cases) {
    SLine l;
    l.AddText(c.text);
    CheckUpperOrLowerWestern(l.line, l.list, false);
    EXPECT_EQ(l.Text(), c.expected) << c.text;
  }
  // Without a dictionary the accent pass still acts: an O with two dots
  // between small letters, with its small twin close, is lowered.
  SetDictionaryImage(nullptr, 0);
  for (const bool close : {true, false}) {
    SLine l;
    l.AddText("s\xD6n");
    l.At(1)->result.scores[0] = 1000;
    SLine::Also(l.At(1), 0xF6, close ? 1300 : 1310);
    CheckUpperOrLowerWestern(l.line, l.list, false);
    EXPECT_EQ(TopCode(l.At(1)), close ? 0xF6 : 0xD6);
  }
}

TEST_F(WesternOwnRules, RaisedSmallVowelsAreOrdinalsInItalianLinesOnly) {
  for (const int16_t country : {5, 2}) {
    SLine l;
    l.AddText("1a 2o 3a");
    l.At(1)->layoutAttr = 0x0090;
    l.At(4)->layoutAttr = 0x00A0;
    l.At(7)->layoutAttr = 0x0002;  // an ordinary small a
    Index2Code_grr(l.list);
    engine_.country = country;
    RaisedOrdinalsWestern(&engine_, l.line);
    EXPECT_EQ(CodedText(l), country == 5 ? "1\xAA 2\xBA 3a" : "1a 2o 3a") << country;
  }
}

}  // namespace

namespace {

// ---- the lexical pass and the dictionary proof on the build's tables -------------------------------

class WesternLexical : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitCharAttr_grr(), 1);
    alpharec_test::PrepareTestEngine(engine_);
    engine_.country = 2;
    for (uint16_t& v : valid_) v = 0xFFFF;
  }
  std::string Lexical(SLine& l, int32_t pass = 0) {
    EXPECT_EQ(LexicalAnalyze(&engine_, l.list, l.line, CharSetAttr(), 20, 10, false, valid_, pass), 1);
    return l.Text();
  }
  _OCRENGINE engine_{};
  uint16_t valid_[kWesternClasses];
};

TEST_F(WesternLexical, ContextAndPunctuationTable) {
  struct SCase {
    const char* what;
    const char* text;
    int32_t at;          // the node given further candidates
    uint16_t score;      // its best distance
    std::vector<std::pair<uint16_t, uint16_t>> also;
    const char* expected;
  };
  const SCase cases[] = {
      {"a small letter between capitals, its capital at 1.15", "AbC", 1, 1000, {{'B', 1150}}, "ABC"},
      {"the same at 1.25", "AbC", 1, 1000, {{'B', 1250}}, "AbC"},
      {"a same-shape small letter between capitals at 1.25", "AoC", 1, 1000, {{'O', 1250}}, "AOC"},
      {"the same-shape one at 1.35", "AoC", 1, 1000, {{'O', 1350}}, "AoC"},
      // (3, not 1: a 1 beside it would be passed over as a look-alike.)
      {"an O between digits: 0 within 160 %", "3O2", 1, 1000, {{'0', 1590}}, "302"},
      {"an O between digits: 0 beyond 160 %", "3O2", 1, 1000, {{'0', 1610}}, "3O2"},
      {"a bar between digits without a 1", "2|3", 1, 1000, {{'l', 1200}}, "213"},
      {"a capital I after f at a word's end", "xx fI", 4, 1000, {{'l', 3000}}, "xx fl"},
      {"a 9 between letters with g at 11/7", "a9b", 1, 1000, {{'g', 1570}}, "agb"},
  };
  for (const SCase& c : cases) {
    SLine l;
    l.AddText(c.text);
    _BNODE* n = l.At(c.at);
    n->result.scores[0] = c.score;
    for (const auto& [code, score] : c.also) SLine::Also(n, code, score);
    EXPECT_EQ(Lexical(l), c.expected) << c.what;
  }
  // The bar read as 1 keeps twice its distance.
  SLine bar;
  bar.AddText("2|3");
  bar.At(1)->result.scores[0] = 1000;
  Lexical(bar);
  EXPECT_EQ(bar.At(1)->result.scores[0], 2000);
}

TEST_F(WesternLexical, StopsAndHyphensByTheirShape) {
  // A full stop 2 wide and 6 high with a comma among its candidates.
  SLine stop;
  stop.AddText("ab");
  _BNODE* dot = stop.Add('.', MYRECT{30, 6, 31, 1}, 900);
  SLine::Also(dot, ',', 3000);
  EXPECT_EQ(Lexical(stop), "ab,");
  // A square hyphen is a full stop, unless the line holds an @ or www.
  for (const char* text : {"ab", "a@b", "www"}) {
    SLine l;
    l.AddText(text);
    l.Add('-', MYRECT{60, 12, 69, 3}, 900);
    const std::string read = Lexical(l);
    EXPECT_EQ(read.back(), std::string(text) == "ab" ? '.' : '-') << text;
  }
}

TEST_F(WesternLexical, CloseParenthesesBecomeOneRoundLetterWhenTheJoinReadsSo) {
  for (const uint16_t reading : {uint16_t{'0'}, uint16_t{'O'}, uint16_t{'o'}, uint16_t{'x'}}) {
    SLine l;
    l.AddText("ab ");
    l.Add('(', MYRECT{40, 20, 44, 1}, 900);
    l.Add(')', MYRECT{46, 20, 50, 1}, 900);
    // The join stands unless it reads poorly (here the x, at 2500).
    PassAnswers({reading}, reading == 'x' ? 2500 : 800);
    const std::string read = Lexical(l);
    SetTestClassifier(nullptr);
    if (reading == 'x') {
      EXPECT_EQ(read, "ab ()");
    } else {
      EXPECT_EQ(read, std::string("ab ") + static_cast<char>(reading));
      EXPECT_EQ(l.At(3)->box.left, 40);
      EXPECT_EQ(l.At(3)->box.right, 50);
    }
  }
}

// An open bracket and a close parenthesis side by side are the two halves of
// a round letter or a D, when the join reads so; a bracket closed by its own
// "]" later in the word is left to that pair.
TEST_F(WesternLexical, ABracketAndAParenthesisBecomeOneRoundLetterOrD) {
  struct SCase {
    const char* what;
    uint16_t reading;
    bool closedLater;
    const char* expected;
  };
  const SCase cases[] = {
      {"the join reads D", 'D', false, "ab D"},
      {"the join reads 0", '0', false, "ab 0"},
      {"the join reads O", 'O', false, "ab O"},
      {"the join reads o", 'o', false, "ab o"},
      {"the join reads no round letter", 'x', false, "ab [)"},
      {"a ] closes the bracket in its word", 'D', true, "ab [)]"},
  };
  for (const SCase& c : cases) {
    SLine l;
    l.AddText("ab ");
    l.Add('[', MYRECT{40, 20, 44, 1}, 900);
    l.Add(')', MYRECT{46, 20, 50, 1}, 900);
    if (c.closedLater) l.Add(']', MYRECT{53, 20, 57, 1}, 900);
    PassAnswers({c.reading}, c.reading == 'x' ? 2500 : 800);
    const std::string read = Lexical(l);
    SetTestClassifier(nullptr);
    EXPECT_EQ(read, c.expected) << c.what;
  }
}

TEST_F(WesternLexical, TheDictionaryProofTriesDoubtfulLettersOfWordsOfTwoToTwentyLetters) {
  SSmallDictionary dictionary({"maison", "ma", "aaaaaaaaaaaaaaaaaaaam", "1a2b", "maison1"});
  struct SCase {
    const char* what;
    const char* text;
    int32_t at;
    uint16_t candidate;
    const char* expected;
  };
  const SCase cases[] = {
      {"a doubtful e read for o", "xx maisen", 7, 'o', "xx maison"},
      {"two letters", "xx mo", 4, 'a', "xx ma"},
      {"one letter is never revised", "xx o", 3, 'a', "xx o"},
      {"21 letters are never revised", "xx aaaaaaaaaaaaaaaaaaaan", 23, 'm', "xx aaaaaaaaaaaaaaaaaaaan"},
      {"two digits: never revised", "xx 1a2c", 6, 'b', "xx 1a2c"},
      {"one digit: revised", "xx maisen1", 7, 'o', "xx maison1"},
  };
  for (const SCase& c : cases) {
    SLine l;
    l.AddText(c.text);
    _BNODE* n = l.At(c.at);
    n->result.scores[0] = 1000;
    SLine::Also(n, c.candidate, 1050);
    DictProof(l.line, l.list, &engine_, false);
    EXPECT_EQ(l.Text(), c.expected) << c.what;
  }
  // In an italic line a "/" between letters belongs to the word, and its
  // letter candidates below 2300 are tried in its place.
  for (const uint16_t distance : {uint16_t{2250}, uint16_t{2350}}) {
    SLine l;
    l.AddText("xx ma/son");
    _BNODE* n = l.At(5);
    n->result.scores[0] = 2000;
    SLine::Also(n, 'i', distance);
    DictProof(l.line, l.list, &engine_, true);
    EXPECT_EQ(l.Text(), distance < 2300 ? "xx maison" : "xx ma/son") << distance;
  }
}

}  // namespace
