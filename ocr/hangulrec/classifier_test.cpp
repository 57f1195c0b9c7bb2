/*
 * Checks how the classifier picks candidate classes, turns a short list into a result and corrects
 * distances for gaps, all without a loaded model. CClassifierRecord stands in for the model with
 * one template per class, so a class number also serves as a template number in the short list and
 * the candidate list. Tests give it a drawn glyph and settings, fill the lists by hand and call a
 * classifier function directly. Tables of named cases hold the inputs and expected values, and a
 * fresh record per case keeps one case from affecting the next.
 */
#include "ocr/hangulrec/hangulrec.h"
#include "ocr/hangulrec/test_model_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace hangulrec_test {
namespace {

// The lead byte goes low: KscCode(0xB0, 0xA1) is 0xA1B0, the byte order that wCodes uses.
constexpr uint16_t KscCode(uint8_t lead, uint8_t trail) { return static_cast<uint16_t>(trail << 8 | lead); }

// A working record without a model: one template per class (template i is
// class i) and a short list the test fills.
class CClassifierRecord {
 public:
  // starts_ has one entry more than there are classes, because the templates of class c run from
  // starts[c] up to starts[c + 1]. The record g points into these vectors, so a copied
  // CClassifierRecord would still refer to the original. Template bytes are not set up here; a
  // test that measures distances supplies them.
  CClassifierRecord() : codes_(kClassEnd), starts_(kClassEnd + 1) {
    for (int c = 0; c < kClassEnd; ++c) codes_[c] = hangulrec::ClassCode(c);
    for (int c = 0; c <= kClassEnd; ++c) starts_[c] = static_cast<uint16_t>(c);
    g.pTemplateCodes = codes_.data();
    g.pClassStarts = starts_.data();
    g.candidates.assign(kClassEnd + 100, 0xFFFF);
    g.distances.assign(kClassEnd + 100, 0);
    g.classAdded.assign(kClassEnd, 0);
    g.bestTemplates[0] = 0xFFFF;
  }

  // Stores the glyph in the record before describing it, so that the image lives as long as
  // g.pInfo is used. The settings are cleared and then derived from the arguments: flag bits 0x30
  // switch on CJK, 0x40 letters and 0x80 digits. settings[7] stays 0.
  void SetImage(SGlyph glyph, uint16_t flag = 0xF0, uint16_t hanja = 1, uint16_t type = 0) {
    glyph_ = std::move(glyph);
    info_ = InfoOf(glyph_, flag, hanja, type);
    g.pInfo = &info_;
    std::memset(g.settings, 0, sizeof g.settings);
    g.settings[1] = (flag & 0x30) != 0;
    g.settings[2] = (flag & 0x40) != 0;
    g.settings[3] = (flag & 0x80) != 0;
    g.settings[6] = hanja;
    g.settings[8] = type;
    // Thin needs 0x800 and 0x200 without 0x100: type 0xA00 sets it, 0x900 does not.
    g.settings[10] = (type & 0x800) && !(type & 0x100) && (type & 0x200);
  }

  // The short list: (class, distance) pairs.
  void SetShortList(const std::vector<std::pair<int32_t, uint16_t>>& list) {
    // Pairs are stored as given, without sorting, so a test must list them by ascending distance
    // as the classifier would.
    size_t i = 0;
    for (; i < list.size(); ++i) {
      g.bestTemplates[i] = static_cast<uint16_t>(list[i].first);
      g.bestDistances[i] = list[i].second;
    }
    g.bestTemplates[i] = 0xFFFF;
  }

  // A set hides repeats, which is why the tests also compare candidateCount.
  std::set<int32_t> CandidateClasses() const {
    return std::set<int32_t>(g.candidates.begin(), g.candidates.begin() + g.candidateCount);
  }

  _MY_GLOBAL g;

 private:
  std::vector<uint16_t> codes_, starts_;
  SGlyph glyph_;
  CharInfo info_{};
};

// With one template per class, the result is also the template number for SetShortList.
int32_t Cls(uint16_t code) { return hangulrec::ClassOfCode(code); }

SGlyph Solid(int16_t w, int16_t h) {
  return Drawn(w, h, [](int, int) { return true; });
}

// Runs PutResult on hand-made short lists. The glyphs have ink in every column, so CheckSplit
// finds no gap and adds no penalty to the expected distances.
TEST(HangulrecPutResultTest, FirstChoicesAndRejects) {
  const uint16_t ga = KscCode(0xB0, 0xA1), han = KscCode(0xC7, 0xD1), one = KscCode(0xEC, 0xE9);
  // Two dots with a blank band between them, and a bar inked in every row.
  const SGlyph colon = Drawn(4, 12, [](int, int y) { return y < 3 || y > 8; });
  struct SCase {
    const char* name;
    SGlyph image;
    std::vector<std::pair<int32_t, uint16_t>> shortList;
    std::vector<uint16_t> codes, distances;
    uint32_t reject;
  };
  // The sizes sit on the limits. For the full stop, 2 * 6 equals 3 * 4, which is just wide enough;
  // the bracket 2 by 7 gives 70 against 70 and is replaced, while 2 by 6 gives 60 and is not. At
  // height 12 the middle rows are 3 to 8, so the blank row 4 counts as the dot's gap. A
  // replacement costs 4 less than the original, floored at 0.
  const SCase cases[] = {
      {"full stop as wide as 1.5 heights", Solid(6, 4), {{Cls('.'), 100}}, {'-', '.'}, {96, 100}, 0},
      {"hyphen narrower than 1.5 heights", Solid(4, 4), {{Cls('-'), 100}}, {'.', '-'}, {96, 100}, 0},
      {"< at least 3.5 times as tall", Solid(2, 7), {{Cls('<'), 50}}, {'(', '<'}, {46, 50}, 0},
      {"> not tall enough", Solid(2, 6), {{Cls('>'), 50}}, {'>'}, {50}, 0},
      {"i without its dot", Solid(3, 12), {{Cls('i'), 70}}, {'1', 'i'}, {66, 70}, 0},
      {"i with its dot", Drawn(3, 12, [](int, int y) { return y != 4; }), {{Cls('i'), 70}}, {'i'}, {70}, 0},
      {"horizontal stroke Hanja", Solid(20, 3), {{Cls(one), 30}}, {'-', one}, {26, 30}, 0},
      {"a class twice", Solid(20, 20), {{Cls(ga), 10}, {Cls(ga), 12}, {Cls(han), 14}}, {ga, han}, {10, 14}, 0},
      {"colon inked in every middle row", Solid(4, 12), {{Cls(':'), 10}, {Cls(ga), 20}}, {ga}, {20}, 0},
      {"colon with its gap", colon, {{Cls(':'), 10}, {Cls(ga), 20}}, {':', ga}, {10, 20}, 0},
      {"only a colon, and no gap", Solid(4, 12), {{Cls(':'), 10}}, {':'}, {10}, 0},
      {"distance 9000", Solid(20, 20), {{Cls(ga), 9000}}, {ga}, {9000}, 0},
      {"distance 9001", Solid(20, 20), {{Cls(ga), 9001}}, {ga}, {9001}, 1},
      {"small distance replaced", Solid(6, 4), {{Cls('.'), 2}}, {'-', '.'}, {0, 2}, 0},
  };
  for (const SCase& c : cases) {
    CClassifierRecord record;
    record.SetImage(c.image);
    record.SetShortList(c.shortList);
    OcrRecogResult result{};
    EXPECT_EQ(PutResult(&record.g, &result), c.reject) << c.name;
    ASSERT_EQ(result.wCount, c.codes.size()) << c.name;
    for (size_t i = 0; i < c.codes.size(); ++i) {
      EXPECT_EQ(result.wCodes[i], c.codes[i]) << c.name << " " << i;
      EXPECT_EQ(result.wDistances[i], c.distances[i]) << c.name << " " << i;
      EXPECT_EQ(result.wSecond[i], 0) << c.name << " " << i;
    }
    EXPECT_EQ(result.dwReject, c.reject) << c.name;
  }
  // Ten candidates at most.
  CClassifierRecord record;
  record.SetImage(Solid(20, 20));
  std::vector<std::pair<int32_t, uint16_t>> fifteen;
  // Classes 0 to 14 with distances 10 to 24; the result must stop after class 9.
  for (int i = 0; i < 15; ++i) fifteen.push_back({i, static_cast<uint16_t>(10 + i)});
  record.SetShortList(fifteen);
  OcrRecogResult result{};
  PutResult(&record.g, &result);
  EXPECT_EQ(result.wCount, 10);
  EXPECT_EQ(result.wCodes[9], hangulrec::ClassCode(9));
}

// Calls CheckSplit on a result with a single candidate and checks both the return value and the
// corrected distance.
TEST(HangulrecPutResultTest, SplitCheck) {
  const uint16_t ga = KscCode(0xB0, 0xA1);  // list B
  const uint16_t gi = KscCode(0xB1, 0xE2);  // list A
  const uint16_t han = KscCode(0xC7, 0xD1);  // in neither
  const uint16_t zhou = KscCode(0xF1, 0xB6);  // 州
  // 40 columns with a blank run of `gap` columns inside.
  const auto gapped = [](int gap) {
    // Columns 10 to 9 + gap are blank with ink on both sides, so the run has exactly gap columns;
    // a gap of 0 gives a solid glyph.
    return Drawn(40, 20, [gap](int x, int) { return x < 10 || x >= 10 + gap; });
  };
  struct SCase {
    const char* name;
    SGlyph image;
    uint16_t code, distance;
    int32_t split;
    uint16_t after;
  };
  // At width 40 a gap counts from 6 columns, and a quarter is 10. Excused codes lose 250, so 1000
  // becomes 750 and the quote mark's 100 stops at 1. Others gain 16 per column: 10 columns give
  // 1160 and 6 give 1096. In the last case no ink follows the blank half, so it is not a gap.
  const SCase cases[] = {
      {"list B, gap between an eighth and a quarter", gapped(6), ga, 1000, 0, 750},
      {"list B, gap of a quarter", gapped(10), ga, 1000, 1, 1160},
      {"list A, wide gap", gapped(12), gi, 1000, 0, 750},
      {"other syllable, gap", gapped(6), han, 1000, 1, 1096},
      {"gap of an eighth is none", gapped(5), han, 1000, 0, 1000},
      {"quote mark", gapped(6), '"', 100, 0, 1},
      {"merge favourite without gap", gapped(0), zhou, 300, 0, 50},
      {"gap reaching the right edge", Drawn(40, 20, [](int x, int) { return x < 20; }), han, 1000, 0, 1000},
  };
  for (const SCase& c : cases) {
    CClassifierRecord record;
    record.SetImage(c.image);
    OcrRecogResult result{};
    result.wCount = 1;
    result.wCodes[0] = c.code;
    result.wDistances[0] = c.distance;
    EXPECT_EQ(CheckSplit(&record.g, &result), c.split) << c.name;
    EXPECT_EQ(result.wDistances[0], c.after) << c.name;
  }
}

// Calls the three candidate functions directly, bypassing the map, so that the class filters are
// tested by themselves.
TEST(HangulrecCandidatesTest, WhichClassesCompete) {
  const int32_t ga = Cls(KscCode(0xB0, 0xA1)), hanja = Cls(KscCode(0xCA, 0xA1));
  const int32_t full = kFullSymbolBase, a = Cls('a'), i = Cls('i'), l = Cls('l'), capI = Cls('I'), b = Cls('b');
  const int32_t one = Cls('1'), seven = Cls('7'), backquote = Cls('`'), tilde = Cls('~'), minus = Cls('-');
  const int32_t excl = Cls('!'), colon = Cls(':'), comma = Cls(',');
  // One or more classes from each range, with ga named twice to show that a repeat adds nothing.
  const std::vector<uint16_t> members = {
      static_cast<uint16_t>(ga),  static_cast<uint16_t>(hanja), static_cast<uint16_t>(full),
      static_cast<uint16_t>(a),   static_cast<uint16_t>(i),     static_cast<uint16_t>(l),
      static_cast<uint16_t>(b),   static_cast<uint16_t>(one),   static_cast<uint16_t>(seven),
      static_cast<uint16_t>(tilde), static_cast<uint16_t>(excl), static_cast<uint16_t>(ga)};
  struct SCase {
    const char* name;
    char kind;  // n normal, m merge test, s shape
    uint16_t flag, hanja, type;
    std::set<int32_t> want;
  };
  const uint16_t thin = 0xA00;
  // The full-width symbol is missing from the normal and merge cases, as both functions pass it
  // over. The tilde stays even with Latin only, because half-width symbols have no switch. The
  // tall merge test still contains 7, since digits that are not thin use the normal list.
  const SCase cases[] = {
      {"normal, everything on", 'n', 0xF0, 1, 0, {ga, hanja, a, b, one, seven, tilde}},
      {"normal, without Hanja", 'n', 0xF0, 0, 0, {ga, a, b, one, seven, tilde}},
      {"normal, Latin only", 'n', 0x40, 0, 0, {a, b, tilde}},
      {"merge test, thin", 'm', 0xF0, 1, thin, {i, l, one, excl}},
      {"merge test, tall", 'm', 0xF0, 1, 0x200, {b, i, l, one, seven, excl}},
      {"merge test, plain", 'm', 0xF0, 1, 0, {a, b, one, seven, tilde}},
      {"merge test, small and wide", 'm', 0xF0, 1, 0x500, {tilde}},
      {"shape, small", 's', 0xF0, 1, 0x400,
       {full, full + 1, full + 2, full + 3, backquote, tilde, Cls('^'), Cls('&'), minus, Cls(';'), colon, Cls('\''),
        Cls('"'), comma, Cls('.')}},
      {"shape, small and tall", 's', 0x30, 1, 0x600, {full, full + 1, colon, comma}},
      {"shape, very wide", 's', 0xF0, 1, 0x900, {Cls(KscCode(0xEC, 0xE9)), backquote, tilde, minus, Cls('_'), Cls('=')}},
      {"shape, very wide without Hanja", 's', 0xF0, 0, 0x900, {backquote, tilde, minus, Cls('_'), Cls('=')}},
      {"shape, very tall and thin", 's', 0xF0, 1, thin,
       {i, l, capI, one, excl, Cls('$'), Cls('%'), Cls('&'), Cls('('), Cls(')'), Cls('['), Cls('{'), Cls(']'),
        Cls('}'), Cls(';'), colon, Cls('\''), Cls('<'), comma, Cls('>'), Cls('?'), Cls('/'), Cls('\\'), Cls('|')}},
  };
  for (const SCase& c : cases) {
    // The candidate functions append without clearing the list or the class marks, so each case
    // needs a new record.
    CClassifierRecord record;
    record.SetImage(Solid(10, 10), c.flag, c.hanja, c.type);
    if (c.kind == 'n') SetNormalRecogCand(&record.g, members.data(), static_cast<int32_t>(members.size()));
    if (c.kind == 'm') SetMergeTestCand(&record.g, members.data(), static_cast<int32_t>(members.size()));
    if (c.kind == 's') SetSpecailTypeCand(&record.g, nullptr, 0);
    EXPECT_EQ(record.CandidateClasses(), c.want) << c.name;
    EXPECT_EQ(record.g.candidateCount, c.want.size()) << c.name << ": a class listed twice is added once";
    EXPECT_EQ(record.g.candidates[record.g.candidateCount], 0xFFFF) << c.name;
  }
}

TEST(HangulrecCandidatesTest, OperationsNothingCalls) {
  // CodeInResult: the index, or n.
  OcrRecogResult result{};
  result.wCount = 3;
  result.wCodes[0] = 5, result.wCodes[1] = 6, result.wCodes[2] = 7;
  // Both calls return 2 with different meanings: with n = 3 it is the index of the match, with n =
  // 2 the code lies outside the searched part and n comes back.
  EXPECT_EQ(CodeInResult(&result, 7, 3), 2);
  EXPECT_EQ(CodeInResult(&result, 7, 2), 2);
  EXPECT_EQ(CodeInResult(&result, 9, 3), 3);

  // IsDot: both sides under 25.
  CClassifierRecord record;
  record.SetImage(Solid(24, 24));
  EXPECT_EQ(IsDot(&record.g), 1);
  record.SetImage(Solid(24, 25));
  // One side of 25 is enough to fail, as the limit is strict.
  EXPECT_EQ(IsDot(&record.g), 0);

  // SelectClass: the nearest vector, the first on ties.
  const int16_t vectors[] = {10, 10, 0, 0, 0, 0, 5, 5};
  const int16_t x[] = {1, 1};
  uint32_t second = 0;
  // Four vectors of two values: the second and third are both (0, 0) and equally near to (1, 1).
  // The lower index 1 wins and the other becomes the second choice.
  EXPECT_EQ(SelectClass(vectors, 0, x, 4, 2, &second), 1);
  EXPECT_EQ(second, 2u);

  // DSMatch keeps up to n of the candidates, best first.
  for (int k = 0; k < 6; ++k) {
    record.g.candidates[k] = static_cast<uint16_t>(k);
    // Distances fall from 60 to 10 as k rises, so the best four are candidates 5, 4, 3 and 2.
    record.g.distances[k] = static_cast<uint16_t>(60 - 10 * k);
  }
  record.g.candidateCount = 6;
  EXPECT_EQ(DSMatch(&record.g, 4), 4);
  EXPECT_EQ(record.g.bestTemplates[0], 5);
  EXPECT_EQ(record.g.bestTemplates[3], 2);
  EXPECT_EQ(record.g.bestTemplates[4], 0xFFFF);

  // LevelCluster: a distance past the histogram counts in its last bucket.
  std::vector<uint8_t> templates(kClassEnd * 64, 128);
  // A table of zeros and features of zero make each template add nothing, so the distances set
  // below survive the repeated calls.
  int16_t deq[256] = {};
  record.g.pDequantise = deq;
  std::memset(record.g.features, 0, sizeof record.g.features);
  const uint16_t distances[] = {10, 20, 65000, 65000, 30, 40};
  for (int k = 0; k < 6; ++k) record.g.distances[k] = distances[k];
  EXPECT_EQ(LevelCluster(&record.g, templates.data(), 0, 10), 10000u);  // too few
  // The fifth smallest distance is 65000, which lands in the last bucket, 1100. Everything is then
  // kept, although 65000 lies above the returned bound of 8808. This call must come before the
  // next one, which shortens the list.
  EXPECT_EQ(LevelCluster(&record.g, templates.data(), 0, 5), 1101u << 3);
  EXPECT_EQ(record.g.candidateCount, 6u);  // all kept, the far ones with them
  // Distances 10 and 20 fall in buckets 1 and 2, so the count reaches 2 in bucket 2 and the bound
  // is 24; 30 and 40 are dropped.
  EXPECT_EQ(LevelCluster(&record.g, templates.data(), 0, 2), 3u << 3);
  EXPECT_EQ(record.g.candidateCount, 2u);
  EXPECT_EQ(LevelCluster(&record.g, templates.data(), 4, 1), 10000u);  // no such level
}

}  // namespace
}  // namespace hangulrec_test
