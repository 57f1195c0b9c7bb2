// The line steps of the Greek build on small hand-built lines and on
// rendered ones: layout, spaces, spurious spaces, confidence, the look-alike
// rules on tiny images, the word dictionary, the script and case decisions.
#include "ocr/alpharec/dict_builder.h"
#include "ocr/alpharec/engine.h"
#include "ocr/alpharec/steps.h"
#include "ocr/alpharecGR/greek_tables.h"
#include "ocr/alpharecGR/render_fixture.h"
#include "ocr/alpharecGR/test_classes.h"
#include "testsupport/linerender/line_image.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using alpharec_gr_test::Cls;

// Converts UTF-8 to code page 1253; empty when a character has none.
std::string ToCp1253(const std::string& utf8) {
  iconv_t cd = iconv_open("CP1253", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out(utf8.size() + 8, '\0');
  char* src = const_cast<char*>(utf8.data());
  size_t srcLeft = utf8.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  const bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!ok) return {};
  out.resize(out.size() - dstLeft);
  return out;
}

// The test dictionary: the word list in testdata, through the builder the
// dictionary tool uses.
std::vector<uint8_t> TestDictionary() {
  std::ifstream in(std::string(ALPHAREC_GR_TESTDATA) + "/words.txt");
  std::vector<std::string> words;
  std::string line;
  while (std::getline(in, line)) {
    const std::string word = ToCp1253(line);
    if (!word.empty()) words.push_back(word);
  }
  EXPECT_GT(words.size(), 20u);
  return BuildDictionaryImage(words, nullptr);
}

// A line of hand-made nodes: each a code with one candidate, or a blank.
class SHandLine {
 public:
  SHandLine() {
    std::memset(static_cast<void*>(&list), 0, sizeof(list));
    EXPECT_EQ(list.Constructor(100, 50), 1);
    _BNODE* group = list.RequestGroup(nullptr, nullptr, MYRECT{0, 0, 0, 0});
    line = list.RequestLine(group, nullptr, nullptr, MYRECT{0, 0, 0, 0});
  }
  ~SHandLine() { EngineFreeBlist(&list); }
  SHandLine(const SHandLine&) = delete;
  SHandLine& operator=(const SHandLine&) = delete;

  _BNODE* Add(uint16_t code, MYRECT box, uint16_t score = 1500) {
    _BNODE* last = line->child;
    while (last != nullptr && last->next != nullptr) last = last->next;
    _BNODE* n = list.RequestCharacter(line, last, nullptr, box);
    if (code == ' ') {
      n->blank = 1;
      n->result.count = 1;
      n->result.codes[0] = 0x20;
      n->result.scores[0] = 1;
    } else {
      n->result.count = 1;
      n->result.codes[0] = Cls(code);
      n->result.scores[0] = score;
    }
    line->box = n == line->child ? box : MYRECT{std::min(line->box.left, box.left), std::max(line->box.top, box.top),
                                                std::max(line->box.right, box.right),
                                                std::min(line->box.bottom, box.bottom)};
    return n;
  }
  // Adds a word of code page 1253 bytes, letters of 10 x 20 two columns apart.
  void AddWord(const std::string& word, uint16_t score = 1500) {
    for (char c : word) {
      Add(static_cast<uint8_t>(c), MYRECT{next_, 20, static_cast<int16_t>(next_ + 9), 1}, score);
      next_ = static_cast<int16_t>(next_ + 12);
    }
  }
  void AddSpace() {
    Add(' ', MYRECT{next_, 20, static_cast<int16_t>(next_ + 7), 1});
    next_ = static_cast<int16_t>(next_ + 10);
  }
  std::string Text() const {
    std::string out;
    for (const _BNODE* c = line->child; c != nullptr; c = c->next) {
      out += c->blank != 0 ? ' ' : static_cast<char>(CodeOfClass(c->result.codes[0]));
    }
    return out;
  }

  _BLIST_GRR list;
  _BNODE* line = nullptr;

 private:
  int16_t next_ = 0;
};

class GreekSteps : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitCharAttr_grr(), 1);
    ASSERT_EQ(InitialOcrEngine_grr(&engine_), 1);
    for (int32_t c = 0; c < kGreekClasses; ++c) valid_[c] = _pValidChars_grr[static_cast<size_t>(c)];
    dictionary_ = TestDictionary();
    SetDictionaryImage(dictionary_.data(), static_cast<uint32_t>(dictionary_.size()));
  }
  void TearDown() override {
    SetDictionaryImage(nullptr, 0);
    CloseOcrEngine_grr(&engine_);
  }
  _OCRENGINE engine_{};
  uint16_t valid_[kMaxClasses] = {};
  std::vector<uint8_t> dictionary_;
};

TEST(GreekProfiles, ProjectionsAndContoursOfASmallImage) {
  // Rows bottom-up, 0 = ink:  row 2 ". . . #", row 1 "# # . .", row 0 "# . . #".
  const uint8_t image[12] = {0, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 0};
  struct SCase {
    void (*profile)(const uint8_t*, int16_t, int16_t, uint16_t*);
    std::vector<uint16_t> expected;
  };
  const SCase cases[] = {
      {UpProfileProjection_grr, {1, 1, 3, 0}},   {DownProfileProjection_grr, {0, 1, 3, 0}},
      {HProjection_grr, {2, 2, 1}},              {VProjection_grr, {2, 1, 0, 2}},
      {HContourProfile_grr, {4, 2, 1}},          {VContourProfile_grr, {2, 1, 0, 3}},
  };
  for (const SCase& c : cases) {
    std::vector<uint16_t> out(c.expected.size(), 0);
    c.profile(image, 4, 3, out.data());
    EXPECT_EQ(out, c.expected);
    c.profile(image, 0, 3, out.data());  // an empty size writes nothing
    EXPECT_EQ(out, c.expected);
  }
}

TEST_F(GreekSteps, BoxLayoutAndLayoutFit) {
  // Reference lines: top 40, x-height 30, base 10, descender 0; major 20 x 30.
  const int16_t lines[4] = {40, 30, 10, 0};
  struct SCase {
    MYRECT box;
    uint16_t attr;
  };
  const SCase cases[] = {
      {{100, 14, 104, 10}, 0x0110},  // a period: small shape at the bottom
      {{100, 20, 114, 17}, 0x0220},  // a dash: flat shape in the middle
      {{100, 40, 104, 37}, 0x0090},  // an apostrophe: small shape at the top
      {{100, 30, 115, 10}, 0x0002},  // a small letter body
      {{100, 40, 115, 10}, 0x0004},  // a capital
      {{100, 30, 115, 0}, 0x0008},   // a descender
      {{100, 40, 103, 10}, 0x0044},  // a tall narrow stroke
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(DetermineLayoutAttr_grr(&c.box, lines, 20, 30, false), c.attr) << c.box.left << " " << c.box.top;
  }
  struct SFit {
    uint16_t code;
    uint16_t attr;
    int32_t fits;
  };
  const SFit fits[] = {
      {'.', 0x0110, 1}, {',', 0x0110, 1}, {'\'', 0x0110, 0}, {'a', 0, 1},     {'b', 0x0400, 1},
      {'g', 0x0400, 1}, {'a', 0x0400, 0}, {'a', 0x0800, 1},  {'b', 0x0800, 0}, {'l', 0x0044, 1},
      {'o', 0x0044, 0}, {'-', 0x0220, 1}, {'_', 0x0220, 0},  {'p', 0x000A, 1}, {'q', 0x000A, 0},
  };
  for (const SFit& f : fits) {
    EXPECT_EQ(IsLayoutFit_grr(Cls(f.code), f.attr), f.fits) << static_cast<char>(f.code) << " " << f.attr;
  }
}

TEST_F(GreekSteps, ReSortBringsTheFittingCandidateForwardWithinItsFactor) {
  SHandLine l;
  _BNODE* n = l.Add('o', MYRECT{0, 40, 15, 10});
  n->result.count = 3;
  n->result.codes[1] = Cls('c');
  n->result.codes[2] = Cls('O');
  n->layoutLevel = 128;
  struct SCase {
    uint16_t attr;
    uint16_t top, second, third;
    uint16_t expectTop;
    uint8_t expectLevel;
  };
  const SCase cases[] = {
      {0x0002, 1000, 1100, 1200, 'o', 128},  // the top fits: nothing changes
      {0x0004, 1000, 1100, 1200, 'O', 128},  // a look-alike capital within factor 2
      {0x0004, 1000, 1100, 2500, 'o', 1},    // too far: the level records the misfit
  };
  for (const SCase& c : cases) {
    n->result.codes[0] = Cls('o');
    n->result.codes[1] = Cls('c');
    n->result.codes[2] = Cls('O');
    n->result.scores[0] = c.top;
    n->result.scores[1] = c.second;
    n->result.scores[2] = c.third;
    n->layoutAttr = c.attr;
    n->layoutLevel = 128;
    ReSortByLayoutInfo_grr(&engine_, n);
    EXPECT_EQ(CodeOfClass(n->result.codes[0]), c.expectTop) << c.attr << " " << c.third;
    EXPECT_EQ(n->layoutLevel, c.expectLevel) << c.attr << " " << c.third;
  }
}

TEST_F(GreekSteps, MajorSizesSumTallLongLinesWithoutWrapping) {
  // 300 characters 250 rows tall (stacked: only the sizes matter): the
  // heights add up beyond 16 bits, which would give a height of 31.
  SHandLine l;
  for (int16_t k = 0; k < 300; ++k) l.Add('H', MYRECT{0, 260, 199, 11});
  uint16_t w = 0, h = 0;
  GetMajorSize_grr(l.line, w, h);
  EXPECT_EQ(h, 250);
  EXPECT_EQ(w, 200);
  // An empty line leaves both sizes alone.
  SHandLine empty;
  w = h = 7;
  GetMajorSize_grr(empty.line, w, h);
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 7);
}

TEST_F(GreekSteps, AWideGapCountsAsTwoHundredFiftyFiveNotItsLowByte) {
  // Twenty gaps of 2, one of 15, one of 300 between letters 10 wide. Taken
  // as 255 the wide gap lifts the space limit above 15; taken as its low
  // byte (44) it would make the gap of 15 a space.
  SHandLine l;
  int16_t x = 0;
  const std::vector<int16_t> gaps = [] {
    std::vector<int16_t> g(20, 2);
    g.push_back(15);
    g.push_back(300);
    return g;
  }();
  l.Add('a', MYRECT{0, 20, 9, 1});
  for (int16_t gap : gaps) {
    x = static_cast<int16_t>(x + 9 + gap);
    l.Add('a', MYRECT{x, 20, static_cast<int16_t>(x + 9), 1});
  }
  ASSERT_EQ(Insert_Space(l.line, l.list, 20, false), 1);
  EXPECT_EQ(l.Text(), std::string(22, 'a').append(" a"));
}

TEST_F(GreekSteps, SpuriousSpacesGoByTheirNeighbours) {
  struct SCase {
    uint16_t before, after;
    int16_t spaceWidth, afterHeight;
    bool kept;
  };
  // Major height 30; a blank is narrow when 2 x its width < 30.
  const SCase cases[] = {
      {'1', '2', 10, 20, false}, {'1', '2', 20, 20, true}, {'2', '3', 10, 20, true},
      {'.', '(', 10, 30, true},  {'.', '(', 10, 5, false}, {'a', '.', 20, 5, false},
      {'-', 'a', 20, 20, false}, {'a', 'b', 10, 20, true},
  };
  for (const SCase& c : cases) {
    SHandLine l;
    l.Add(c.before, MYRECT{0, 20, 9, 8});
    l.Add(' ', MYRECT{10, 20, static_cast<int16_t>(10 + c.spaceWidth - 1), 1});
    const int16_t left = static_cast<int16_t>(10 + c.spaceWidth);
    l.Add(c.after, MYRECT{left, static_cast<int16_t>(c.afterHeight), static_cast<int16_t>(left + 9), 1});
    RemoveNonChar(l.list, l.line, 0, 30);
    EXPECT_EQ(l.Text().size(), c.kept ? 3u : 2u) << static_cast<char>(c.before) << static_cast<char>(c.after);
  }
}

TEST_F(GreekSteps, TopConfidenceSkipsLookAlikesAndNeverDividesByZero) {
  struct SCase {
    std::vector<uint16_t> codes;
    std::vector<uint16_t> scores;
    uint16_t confidence;
  };
  const SCase cases[] = {
      {{'a'}, {800}, 255},
      {{'o', 'O', '0', 'e'}, {1000, 1010, 1020, 1500}, 150},  // o, O and 0 look alike
      {{'o', 'O', '0'}, {1000, 1010, 1020}, 255},
      {{'a', 'e'}, {0, 700}, 255},  // a perfect top
      {{'a', 'e'}, {0, 0}, 100},    // two perfect candidates
  };
  for (const SCase& c : cases) {
    _RESULT r{};
    r.count = static_cast<uint16_t>(c.codes.size());
    for (size_t i = 0; i < c.codes.size(); ++i) {
      r.codes[i] = Cls(c.codes[i]);
      r.scores[i] = c.scores[i];
    }
    EXPECT_EQ(GetTopConfidence_grr(&r, SameShapeChars(), SameShapeCharCount()), c.confidence);
  }
}

TEST_F(GreekSteps, LookAlikeRulesLeaveTinyImagesAlone) {
  // The Q and F rules divide by w/2, h/3 and 2w/3: images narrower than 2
  // or lower than 3 pixels keep their candidates.
  const uint8_t ink[6] = {0, 0, 0, 0, 0, 0};
  uint8_t norm[64 * 64] = {};
  for (const auto& [w, h] : std::vector<std::pair<uint16_t, uint16_t>>{{1, 1}, {1, 6}, {6, 1}, {2, 2}, {3, 2}}) {
    for (const auto& [top, alternative] : std::vector<std::pair<uint16_t, uint16_t>>{{'Q', 'O'}, {'F', 'E'}}) {
      _RECOGRESULT r{};
      r.count = 2;
      r.classes[0] = Cls(top);
      r.classes[1] = Cls(alternative);
      r.distances[0] = 1000;
      r.distances[1] = 1001;
      const CharInfo info{w, h, 0, ink};
      SimilarCharDiscriminate_grr(norm, &info, &r);
      EXPECT_EQ(r.classes[0], Cls(top)) << w << "x" << h;
    }
  }
}

TEST_F(GreekSteps, SpaceWithoutAnImageIsSafeForTheLaterSteps) {
  SHandLine l;
  l.AddWord(ToCp1253("και"));
  l.AddSpace();
  l.AddWord("the");
  for (_BNODE* c = l.line->child; c != nullptr; c = c->next) {
    if (c->blank != 0) continue;
    c->image = static_cast<uint8_t*>(std::malloc(200));
    std::memset(c->image, 0, 200);
  }
  ASSERT_EQ(OCR_Layout_Analyze_grr(&engine_, l.line, true, true, false), 1);
  VerticalCut_grr(&engine_, l.line, 10, 20, valid_, 7);
  RemoveNonChar(l.list, l.line, 10, 20);
  CheckGreeceOrEnglish(&engine_, l.line, l.list, 20, 10, false, valid_);
  DictProof(l.line, l.list, &engine_, false);
  CheckUpperOrLower(&engine_, l.line, l.list, false);
  EXPECT_EQ(RecogOneChar_grr(&engine_, l.line->child->next->next->next, 10, 20, valid_, 7), 0);
  EXPECT_EQ(l.Text(), ToCp1253("και the"));
}

TEST_F(GreekSteps, DictionaryFindsEveryWordItHolds) {
  const std::vector<std::string> words = DictionaryWords(dictionary_.data(), static_cast<uint32_t>(dictionary_.size()));
  ASSERT_EQ(words.size(), 25u);
  for (const std::string& w : words) EXPECT_EQ(WordSearch_grr(w.c_str(), 0), 1) << w;
  struct SCase {
    std::string word;
    int32_t result;
  };
  const SCase cases[] = {
      {ToCp1253("ΤΟΥ"), 1},         // capitals find the entry in small letters
      {"EXAMPLE", 1},               // Latin likewise
      {"kai", -1},                  // Latin never folds into Greek
      {ToCp1253("τεσλα"), -1},
      {"zz", -1},
      {"abcdefghijklmnopqrstuvwxyzabcd", -2},  // 30 letters: no word that long in the list
      {std::string(31, 'a'), -2},
      {"a", -2},
  };
  for (const SCase& c : cases) EXPECT_EQ(WordSearch_grr(c.word.c_str(), 0), c.result) << c.word;
  SetDictionaryImage(nullptr, 0);
  EXPECT_EQ(WordSearch_grr(words[0].c_str(), 0), -2);
}

TEST_F(GreekSteps, DictionaryFindsWordsInLongAndShortRunsOfOneBeginning) {
  // Runs of 1 to 300 words that share their first two letters, some in
  // capitals, so that the index of beginnings meets runs of every size;
  // every third word is left out and must not be found.
  std::vector<std::string> kept, left;
  const char* const heads[] = {"ab", "AC", "ba", "bz", "QQ", "zy"};
  const int32_t runs[] = {1, 2, 7, 64, 300, 3};
  for (size_t h = 0; h < std::size(heads); ++h) {
    for (int32_t i = 0; i < runs[h]; ++i) {
      std::string w = std::string(heads[h]) + static_cast<char>('a' + i % 26) + static_cast<char>('a' + i / 26);
      (i % 3 == 2 ? left : kept).push_back(w);
    }
  }
  kept.push_back("zzzzz");  // one word of five letters, with a beginning of its own
  const std::vector<uint8_t> image = BuildDictionaryImage(kept, nullptr);
  SetDictionaryImage(image.data(), static_cast<uint32_t>(image.size()));
  for (const std::string& w : kept) EXPECT_EQ(WordSearch_grr(w.c_str(), 0), 1) << w;
  for (const std::string& w : left) EXPECT_EQ(WordSearch_grr(w.c_str(), 0), -1) << w;
  EXPECT_EQ(WordSearch_grr("ACBA", 0), 1);  // capitals stored, small letters searched, and back
  EXPECT_EQ(WordSearch_grr("qqaa", 0), 1);
  EXPECT_EQ(WordSearch_grr("bbaa", 0), -1);  // a beginning no run has
  EXPECT_EQ(WordSearch_grr("abaaa", 0), -1);  // a beginning of four-letter words only
  EXPECT_EQ(WordSearch_grr("zzzz", 0), -1);   // and one of five-letter words only
  // The quick test the spell check asks before it builds a spelling: never
  // false for a word that is there, in either case.
  auto mayBe = [](const std::string& w) {
    const auto byte = [&w](size_t i) { return static_cast<uint8_t>(w[i]); };
    return WordMayBeInDictionary(static_cast<int32_t>(w.size()), byte(0), byte(1));
  };
  for (std::string w : kept) {
    EXPECT_TRUE(mayBe(w)) << w;
    for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(mayBe(w)) << w;
  }
  for (const char* w : {"bbaa", "abaaa", "zzzz", "zz", "a", "abcdefghijklmnopqrstuvwxyzabcdefgh"}) {
    EXPECT_FALSE(mayBe(w)) << w;
  }
  SetDictionaryImage(dictionary_.data(), static_cast<uint32_t>(dictionary_.size()));
}

TEST_F(GreekSteps, DamagedDictionariesAreRefused) {
  const std::vector<uint8_t>& good = dictionary_;
  ASSERT_TRUE(CheckDictionaryImage(good.data(), static_cast<uint32_t>(good.size()), nullptr));
  auto put = [](std::vector<uint8_t>& d, int32_t word, uint32_t value) {
    for (int i = 0; i < 4; ++i) d[static_cast<size_t>(4 * word + i)] = static_cast<uint8_t>(value >> (8 * i));
  };
  auto get = [&good](int32_t word) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | good[static_cast<size_t>(4 * word + i)];
    return v;
  };
  struct SCase {
    const char* what;
    std::vector<uint8_t> image;
  };
  std::vector<SCase> cases;
  cases.push_back({"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 100)});
  cases.push_back({"words cut", std::vector<uint8_t>(good.begin(), good.end() - 1)});
  auto area = good;
  put(area, 1, static_cast<uint32_t>(good.size()) + 1);
  cases.push_back({"word area beyond the file", area});
  auto backwards = good;
  put(backwards, 3, get(4) + 3);
  cases.push_back({"offsets decreasing", backwards});
  auto ragged = good;
  put(ragged, 2, get(2) + 1);
  cases.push_back({"group not whole words", ragged});
  auto negative = good;
  put(negative, 31, 0x80000000u);
  cases.push_back({"negative offset", negative});
  auto unsorted = good;
  const uint32_t base = get(1) + get(3);  // the first three-letter word
  std::swap(unsorted[base], unsorted[base + 3]);
  cases.push_back({"unsorted", unsorted});
  for (const SCase& c : cases) {
    const char* reason = nullptr;
    EXPECT_FALSE(CheckDictionaryImage(c.image.data(), static_cast<uint32_t>(c.image.size()), &reason)) << c.what;
    EXPECT_NE(reason, nullptr) << c.what;
  }
  // Every prefix and every single-byte change is refused or searched safely.
  const std::string probe = ToCp1253("σπίτι");
  for (size_t n = 0; n <= good.size(); ++n) {
    if (CheckDictionaryImage(good.data(), static_cast<uint32_t>(n), nullptr)) {
      SetDictionaryImage(good.data(), static_cast<uint32_t>(n));
      WordSearch_grr(probe.c_str(), 0);
    }
  }
  std::vector<uint8_t> flipped = good;
  for (size_t i = 0; i < good.size(); ++i) {
    flipped[i] = static_cast<uint8_t>(good[i] ^ 0x5A);
    if (CheckDictionaryImage(flipped.data(), static_cast<uint32_t>(flipped.size()), nullptr)) {
      SetDictionaryImage(flipped.data(), static_cast<uint32_t>(flipped.size()));
      WordSearch_grr(probe.c_str(), 0);
    }
    flipped[i] = good[i];
  }
}

TEST_F(GreekSteps, SortCheckComparesFoldedBytesWhereverTwoNeighboursDiffer) {
  // One group of 20-letter words in the given order, at the end of the file
  // or followed by other bytes (the check reads ahead where it may).
  auto image = [](const std::string& first, const std::string& second, size_t trailing) {
    constexpr int32_t kLength = 20, kHeader = 4 * 32;
    std::vector<uint8_t> d(kHeader, 0);
    auto put = [&d](int32_t word, uint32_t value) {
      for (int i = 0; i < 4; ++i) d[static_cast<size_t>(4 * word + i)] = static_cast<uint8_t>(value >> (8 * i));
    };
    put(1, kHeader);
    for (int32_t length = kLength + 1; length <= 31; ++length) put(length, 2 * kLength);
    d.insert(d.end(), first.begin(), first.end());
    d.insert(d.end(), second.begin(), second.end());
    d.insert(d.end(), trailing, 'a');
    return d;
  };
  const std::string base = "abcdefghijklmnopqrst";
  auto with = [&base](size_t at, char c) {
    std::string w = base;
    w[at] = c;
    return w;
  };
  struct SCase {
    std::string first, second;
    bool sorted;
  };
  const SCase cases[] = {
      {base, with(0, 'b'), true},     {with(0, 'b'), base, false},
      {base, with(7, 'i'), true},     {with(7, 'i'), base, false},   // last byte of the first eight
      {base, with(8, 'j'), true},     {with(8, 'j'), base, false},   // first byte of the second eight
      {base, with(17, 's'), true},    {with(17, 's'), base, false},  // in the tail shorter than eight
      {base, with(19, 'u'), true},    {with(19, 'u'), base, false},  // the last byte
      {base, with(3, 'D'), true},     {with(3, 'D'), base, true},    // equal once folded
      // A capital sorts by its small letter, not by its byte: Z (0x5A) is
      // below a (0x61) as bytes but after it folded.
      {with(9, 'a'), with(9, 'Z'), true}, {with(9, 'Z'), with(9, 'a'), false},
      {base, base, true},
  };
  for (const SCase& c : cases) {
    for (size_t trailing : {0, 64}) {
      const std::vector<uint8_t> d = image(c.first, c.second, trailing);
      EXPECT_EQ(CheckDictionaryImage(d.data(), static_cast<uint32_t>(d.size()), nullptr), c.sorted)
          << c.first << " then " << c.second << ", " << trailing << " bytes after";
    }
  }
}

TEST_F(GreekSteps, ScriptDecisionByDictionaryAddressAndNeighbours) {
  struct SCase {
    const char* recognized;  // UTF-8, one node per character
    uint16_t score;
    const char* expected;
  };
  const SCase cases[] = {
      // The parts of an e-mail address are Latin; the Greek word stays.
      {"και ΑΒΕ@ΚΜ.ΝΤ", 1500, "και ABE@KM.NT"},
      // A word between two Latin words becomes Latin ...
      {"και the ΑΒΕ house", 2500, "και the ABE house"},
      // ... but the first word of a line never does.
      {"ΑΒΕ the house και", 2500, "ΑΒΕ the house και"},
      // A Latin look-alike in a Greek dictionary word becomes Greek.
      {"kαι", 1500, "και"},
  };
  for (const SCase& c : cases) {
    const std::string input = ToCp1253(c.recognized);
    ASSERT_FALSE(input.empty()) << c.recognized;
    SHandLine l;
    for (char ch : input) {
      if (ch == ' ') {
        l.AddSpace();
      } else {
        l.AddWord(std::string(1, ch), c.score);
      }
    }
    CheckGreeceOrEnglish(&engine_, l.line, l.list, 20, 10, false, valid_);
    EXPECT_EQ(l.Text(), ToCp1253(c.expected)) << c.recognized;
  }
}

TEST_F(GreekSteps, CapitalWordTurnsLookAlikeSmallLettersIntoCapitals) {
  struct SCase {
    const char* recognized;
    const char* expected;
  };
  const SCase cases[] = {
      {"ΔΡγΣ", "ΔΡΥΣ"},  // small gamma in a capital word is capital upsilon
      {"δργσ", "δργσ"},  // a small word keeps it
      {"γ", "γ"},        // a one-letter word is never re-cased
  };
  for (const SCase& c : cases) {
    SHandLine l;
    l.AddWord(ToCp1253(c.recognized));
    CheckUpperOrLower(&engine_, l.line, l.list, false);
    EXPECT_EQ(l.Text(), ToCp1253(c.expected)) << c.recognized;
  }
}

TEST_F(GreekSteps, CapitalsOnlyLineHasItsXHeightLineAtTheTop) {
  alpharec_fixture::SRenderedLine r;
  std::string error;
  ASSERT_TRUE(alpharec_fixture::RenderLine(U"ΑΘΗΝΑ ΠΑΤΡΑ ΚΡΗΤΗ", alpharec_fixture::kSerifFont, 40, &r, &error)) << error;
  _BLIST_GRR list;
  std::memset(static_cast<void*>(&list), 0, sizeof(list));
  _BITMAPPTR image = r.Record();
  ASSERT_EQ(EngineRecogLine(&engine_, &image, &list, 7, 2), 1);
  EXPECT_EQ(engine_.refLines[0], engine_.refLines[1]);
  EXPECT_GT(engine_.refLines[1], engine_.refLines[2]);
  EngineFreeBlist(&list);
}

TEST_F(GreekSteps, RenderedLinesReadWithAccentsDotsAndSpaces) {
  const char32_t* const texts[] = {
      U"Το σπίτι και ο ήλιος!",
      U"καλημέρα, φίλος ij",
      U"ευχαριστώ για το νερό",
  };
  for (const char32_t* text : texts) {
    alpharec_fixture::SRenderedLine r;
    std::string error;
    ASSERT_TRUE(alpharec_fixture::RenderLine(text, alpharec_fixture::kSerifFont, 40, &r, &error)) << error;
    std::vector<int16_t> result(2048, 0);
    ASSERT_EQ(EngineGetResult(r.Record(), result.data(), 7, 2), 1);
    std::u32string read;
    for (int32_t i = 0; i < result[0]; ++i) {
      const uint16_t cls = Cls(static_cast<uint8_t>(result[static_cast<size_t>(1 + 5 * i)] & 0xFF));
      read += cls < kGreekClasses ? kGreekClassUnicode[cls] : U' ';
    }
    std::string shown;
    for (char32_t ch : read) shown += linerender::EncodeUtf8(ch);
    EXPECT_TRUE(read == text) << shown;
  }
}

}  // namespace
