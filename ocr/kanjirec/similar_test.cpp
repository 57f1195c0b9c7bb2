// The tests on candidates after matching, on small drawn images.

#include "ocr/kanjirec/classifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kanjirec::J;

struct SDrawn {
  std::vector<uint8_t> pixels;
  CharInfo info{};
  kanjirec::SClassifier g;
};

// An image from rows of '#' ink and '.' paper, top row first.
void Draw(SDrawn* d, const std::vector<std::string>& rows) {
  d->info.height = static_cast<int16_t>(rows.size());
  d->info.width = static_cast<int16_t>(rows[0].size());
  d->pixels.clear();
  for (const std::string& row : rows)
    for (char c : row) d->pixels.push_back(c == '#' ? 1 : 0);
  d->info.pImage = d->pixels.data();
  d->g.pInfo = &d->info;
  d->g.bCjk = true;
}

_RECOGRESULT Result(std::initializer_list<std::pair<uint16_t, uint16_t>> candidates) {
  _RECOGRESULT r{};
  for (const auto& [code, distance] : candidates) {
    r.wCodes[r.wCount] = code;
    r.wDistances[r.wCount] = distance;
    ++r.wCount;
  }
  return r;
}

TEST(KanjirecDetailTest, DotsRingsAndLookAlikes) {
  const std::vector<std::string> ring = {".###.", "#...#", "#...#", "#...#", ".###."};
  const std::vector<std::string> dot = {".###.", "#####", "#####", "#####", ".###."};
  const std::vector<std::string> box = {"#####", "#...#", "#...#", "#...#", "#####"};
  struct SCase {
    const char* what;
    std::vector<std::string> image;
    uint16_t first, expected;
  } cases[] = {
      {"a small hollow - is the full stop", ring, '-', J(0x8142)},
      {"a small solid - is the dot", dot, '-', '.'},
      {"八 gets ハ in front", box, J(0x94AA), J(0x836E)},
      {"〇 is read as the digit", ring, J(0x815A), '0'},
      {"二 gets ニ in front", box, J(0x93F1), J(0x836A)},
      {"工 gets エ in front", box, J(0x8D48), J(0x8347)},
      {"日 drawn wide is 曰", {"######", "#....#", "######", "#....#", "######"}, J(0x93FA), J(0x9E48)},
      {"曰 drawn tall is 日", {"####", "#..#", "####", "#..#", "####", "#..#", "####"}, J(0x9E48), J(0x93FA)},
      {"日 drawn a little tall stays", {"#####", "#...#", "#####", "#...#", "#...#", "#####"}, J(0x93FA), J(0x93FA)},
      {"a wide . is -", {"######", "######"}, '.', '-'},
  };
  for (const SCase& c : cases) {
    SDrawn d;
    Draw(&d, c.image);
    _RECOGRESULT r = Result({{c.first, 900}, {0x41, 1200}});
    kanjirec::DetailMatch(&d.g, &r);
    EXPECT_EQ(r.wCodes[0], c.expected) << c.what;
    if (c.expected != c.first) {
      EXPECT_EQ(r.wDistances[0], 896) << c.what;  // 4 below the old first
    }
  }
}

TEST(KanjirecDetailTest, BarRuleOffersTheOtherBarAndTheLongVowel) {
  SDrawn d;
  Draw(&d, {"####################", "####################"});
  _RECOGRESULT r = Result({{J(0x88EA), 800}, {'=', 1500}});
  kanjirec::DetailMatch(&d.g, &r);
  // 一 with "-" put second at the same distance, then ー in front.
  EXPECT_EQ(r.wCodes[0], J(0x815B));
  EXPECT_EQ(r.wCodes[1], J(0x88EA));
  EXPECT_EQ(r.wCodes[2], '-');
}

TEST(KanjirecDetailTest, SimilarPairsAndTheClassifiersInsertion) {
  _RECOGRESULT r{};
  kanjirec::SClassifier g;
  EXPECT_EQ(kanjirec::InsertSimilarChar(&g, J(0x8D48), 700, &r), 3);  // 工: エ 工 ェ
  EXPECT_EQ(r.wCodes[0], J(0x8D48));
  EXPECT_EQ(r.wDistances[0], 696);
  EXPECT_EQ(r.wCodes[1], J(0x8347));
  EXPECT_EQ(r.wCodes[2], J(0x8346));
  EXPECT_EQ(kanjirec::InsertSimilarChar(&g, J(0x94AA), 700, &r), 2);  // 八 and ハ
  EXPECT_EQ(kanjirec::InsertSimilarChar(&g, J(0x93FA), 700, &r), 0);
  // An absent code takes over the place's distance; a present one moves up.
  _RECOGRESULT s = Result({{'a', 10}, {'b', 20}, {'c', 30}});
  kanjirec::InsertCand(&s, 'x', 1);
  EXPECT_EQ(s.wCount, 4);
  EXPECT_EQ(s.wCodes[1], 'x');
  EXPECT_EQ(s.wDistances[1], 20);
  EXPECT_EQ(s.wCodes[2], 'b');
  EXPECT_EQ(s.wDistances[2], 20);
  kanjirec::InsertCand(&s, 'c', 0);
  EXPECT_EQ(s.wCodes[0], 'c');
  EXPECT_EQ(s.wDistances[0], 10);
  EXPECT_EQ(s.wCodes[1], 'a');
  kanjirec::InsertCand(&s, 'a', 3);  // already before the place: stays
  EXPECT_EQ(s.wCodes[1], 'a');
}

TEST(KanjirecDetailTest, EmptyColumnBandsSplitOrFavour) {
  // 16 columns with a band of 3 empty ones (over an eighth, under a quarter).
  const std::vector<std::string> split = {"######...#######", "######...#######"};
  struct SCase {
    const char* what;
    uint16_t code;
    uint16_t expected;
    int32_t result;
  } cases[] = {
      {"川 of list A gains 250", J(0x90EC), 650, 0},
      {"旧 of list B gains 250 under a quarter", J(0x8B8C), 650, 0},
      {"日 pays 16 a column", J(0x93FA), 948, 1},
      {"the double quote gains", '"', 650, 0},
  };
  for (const SCase& c : cases) {
    SDrawn d;
    Draw(&d, split);
    _RECOGRESULT r = Result({{c.code, 900}});
    EXPECT_EQ(kanjirec::CheckSplit(&d.g, &r), c.result) << c.what;
    EXPECT_EQ(r.wDistances[0], c.expected) << c.what;
  }
  // A band of a quarter or more: 旧 is split after all; 川 still gains.
  SDrawn d;
  Draw(&d, {"#####....#######", "#####....#######"});
  _RECOGRESULT old = Result({{J(0x8B8C), 900}}), river = Result({{J(0x90EC), 100}});
  EXPECT_EQ(kanjirec::CheckSplit(&d.g, &old), 1);
  EXPECT_EQ(old.wDistances[0], 900 + 16 * 4);
  EXPECT_EQ(kanjirec::CheckSplit(&d.g, &river), 0);
  EXPECT_EQ(river.wDistances[0], 1);  // below 250: 1
  // No band: 州 of the merge favourites gains.
  Draw(&d, {"################"});
  _RECOGRESULT state = Result({{J(0x8F42), 900}});
  EXPECT_EQ(kanjirec::CheckSplit(&d.g, &state), 0);
  EXPECT_EQ(state.wDistances[0], 650);
}

TEST(KanjirecDetailTest, ShapeTests) {
  SDrawn d;
  Draw(&d, {"##", "##", "..", "##", "##"});
  EXPECT_TRUE(kanjirec::IsMark(&d.g));  // the two dots of a colon stand apart
  Draw(&d, {"##", "##", "##", "##", "##"});
  EXPECT_FALSE(kanjirec::IsMark(&d.g));
  // 儿's foot: the stem in the last column leaves no foot to read.
  Draw(&d, {"...#", "...#", "...#", "...#"});
  EXPECT_FALSE(kanjirec::Is0x9958(&d.g));
  Draw(&d, {".#......", ".#......", ".#......", "########"});
  EXPECT_TRUE(kanjirec::Is0x9958(&d.g));
  // 三: three bars down the middle column; two bars count as 二.
  Draw(&d, {"#####", ".....", "#####", ".....", "#####"});
  EXPECT_EQ(kanjirec::Is3(&d.g), 3);
  Draw(&d, {"#####", ".....", ".....", ".....", "#####"});
  EXPECT_EQ(kanjirec::Is3(&d.g), 0);
  // Two components of a wide mark are not one brace.
  Draw(&d, {"#########.#########", "#########.#########", "#########.#########", "#########.#########",
            "#########.#########", "#########.#########", "#########.#########"});
  EXPECT_FALSE(kanjirec::IsTopBrace(&d.g));
}

}  // namespace
