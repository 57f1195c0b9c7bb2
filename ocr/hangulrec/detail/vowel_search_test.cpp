// Vowels read from drawn regions, and the pairwise comparisons.

#include "ocr/hangulrec/detail/detail.h"

#include "ocr/hangulrec/detail/detail_canvas.h"

#include <gtest/gtest.h>

#include <functional>

namespace hangulrec_detail_test {
namespace {

using hangulrec::detail::BuildInfo;
using hangulrec::detail::CompareComponent;
using hangulrec::detail::CStrokeList;
using hangulrec::detail::Rect;
using hangulrec::detail::SearchHorUE;
using hangulrec::detail::SearchVerUE;

// Images of one stroke measure no thickness across it, so the vowels that
// are one stroke are drawn beside a consonant stroke outside the region.
struct SVowelCase {
  const char* name;
  int32_t w, h;
  std::function<void(CCanvas*)> draw;
  int32_t code;
  _MYRECT region = Rect(0, 0, -1, -1);  // empty: the whole image
};

TEST(DetailVowelTest, ReadsVerticalVowels) {
  constexpr uint8_t kRecord[6] = {21, 40, 1};
  const SVowelCase cases[] = {
      {"ㅏ", 20, 40, [](CCanvas* c) { c->Fill(8, 2, 10, 37).Fill(11, 18, 16, 20); }, 1},
      {"ㅑ", 20, 40, [](CCanvas* c) { c->Fill(8, 2, 10, 37).Fill(11, 13, 16, 15).Fill(11, 24, 16, 26); }, 0},
      {"ㅓ", 20, 40, [](CCanvas* c) { c->Fill(14, 2, 16, 37).Fill(8, 18, 13, 20); }, 3},
      {"ㅕ", 20, 40, [](CCanvas* c) { c->Fill(14, 2, 16, 37).Fill(8, 13, 13, 15).Fill(8, 24, 13, 26); }, 4},
      {"ㅐ", 24, 40, [](CCanvas* c) { c->Fill(4, 4, 6, 35).Fill(16, 2, 18, 37).Fill(7, 18, 15, 20); }, 5},
      {"ㅣ at the right edge", 40, 40, [](CCanvas* c) { c->Fill(2, 18, 14, 20).Fill(35, 2, 37, 37); }, 2,
       Rect(20, 0, 39, 39)},
      // A lone stem away from the right edge is not ㅣ.
      {"lone stem", 40, 40, [](CCanvas* c) { c->Fill(2, 18, 14, 20).Fill(26, 2, 28, 37); }, -1, Rect(20, 0, 39, 39)},
  };
  for (const SVowelCase& k : cases) {
    CCanvas c(k.w, k.h);
    k.draw(&c);
    INFO info;
    ASSERT_TRUE(BuildInfo(c.Info(), &info)) << k.name;
    CStrokeList list;
    const _MYRECT r = k.region.right < 0 ? Rect(0, 0, k.w - 1, k.h - 1) : k.region;
    EXPECT_EQ(SearchVerUE(&info, r, kRecord, &list), k.code) << k.name << "\n" << c.Text();
    EXPECT_EQ(list.Size() == 0, k.code < 0) << k.name;
  }
}

TEST(DetailVowelTest, ReadsHorizontalVowels) {
  constexpr uint8_t kRecord[6] = {22, 40, 20};
  const SVowelCase cases[] = {
      {"ㅗ", 40, 20, [](CCanvas* c) { c->Fill(2, 12, 37, 14).Fill(18, 4, 20, 11); }, 20},
      {"ㅛ", 40, 20, [](CCanvas* c) { c->Fill(2, 12, 37, 14).Fill(12, 4, 14, 11).Fill(25, 4, 27, 11); }, 21},
      {"ㅜ", 40, 20, [](CCanvas* c) { c->Fill(2, 4, 37, 6).Fill(18, 7, 20, 16); }, 23},
      {"ㅡ", 40, 30, [](CCanvas* c) { c->Fill(2, 0, 4, 10).Fill(2, 20, 37, 22); }, 22, Rect(0, 14, 39, 29)},
  };
  for (const SVowelCase& k : cases) {
    CCanvas c(k.w, k.h);
    k.draw(&c);
    INFO info;
    ASSERT_TRUE(BuildInfo(c.Info(), &info)) << k.name;
    CStrokeList list;
    const _MYRECT r = k.region.right < 0 ? Rect(0, 0, k.w - 1, k.h - 1) : k.region;
    EXPECT_EQ(SearchHorUE(&info, r, kRecord, 1, &list), k.code) << k.name << "\n" << c.Text();
  }
}

struct SCompareCase {
  const char* name;
  int32_t w, h;
  std::function<void(CCanvas*)> draw;
  uint8_t r1[6], r2[6];
  int32_t k;
  int32_t favoursSecond;
};

TEST(DetailCompareTest, ComparesTwoCandidatesOnTheirDifferingComponent) {
  const SCompareCase cases[] = {
      // Right ticks of ㅏ against ㅑ: two ticks whose span is short are one.
      {"ㅏ/ㅑ, ticks far apart", 20, 40,
       [](CCanvas* c) { c->Fill(8, 2, 10, 37).Fill(11, 12, 16, 13).Fill(11, 24, 16, 25); }, {21, 40, 1}, {21, 40, 0}, 2, 1},
      {"ㅏ/ㅑ, ticks close", 20, 40,
       [](CCanvas* c) { c->Fill(8, 2, 10, 37).Fill(11, 16, 16, 17).Fill(11, 19, 16, 20); }, {21, 40, 1}, {21, 40, 0}, 2, 0},
      {"ㅑ/ㅏ, ticks close", 20, 40,
       [](CCanvas* c) { c->Fill(8, 2, 10, 37).Fill(11, 16, 16, 17).Fill(11, 19, 16, 20); }, {21, 40, 0}, {21, 40, 1}, 2, 1},
      // ㅗ against ㅛ: two upper ticks within tV + 3 columns are one.
      {"ㅗ/ㅛ, ticks close", 40, 20,
       [](CCanvas* c) { c->Fill(2, 15, 37, 17).Fill(16, 8, 17, 14).Fill(19, 8, 20, 14); }, {22, 40, 20}, {22, 40, 21}, 2, 0},
      {"ㅗ/ㅛ, ticks apart", 40, 20,
       [](CCanvas* c) { c->Fill(2, 15, 37, 17).Fill(12, 8, 13, 14).Fill(22, 8, 23, 14); }, {22, 40, 20}, {22, 40, 21}, 2, 1},
      // ㅡ against ㅗ under ㄱ in layout 32: a two-row tick is ㄱ's stem end.
      {"ㅡ/ㅗ after ㄱ, two-row tick", 40, 30,
       [](CCanvas* c) { c->Fill(2, 12, 37, 14).Fill(18, 10, 20, 11); }, {32, 40, 22, 44}, {32, 40, 20, 44}, 2, 0},
      {"ㅡ/ㅗ after ㄱ, taller tick", 40, 30,
       [](CCanvas* c) { c->Fill(2, 12, 37, 14).Fill(18, 6, 20, 11); }, {32, 40, 22, 44}, {32, 40, 20, 44}, 2, 1},
      // The same pair in both orders runs one measurement: the answer
      // depends on which candidate is the first.
      {"ㅣ/ㅓ over ㅓ", 20, 40, [](CCanvas* c) { c->Fill(14, 2, 16, 37).Fill(8, 18, 13, 20); }, {21, 40, 2}, {21, 40, 3},
       2, 1},
      {"ㅓ/ㅣ over ㅓ", 20, 40, [](CCanvas* c) { c->Fill(14, 2, 16, 37).Fill(8, 18, 13, 20); }, {21, 40, 3}, {21, 40, 2},
       2, 0},
      // A final box: rounded corners favour ㅇ over ㅁ.
      {"ㅁ/ㅇ, round box", 40, 40, [](CCanvas* c) { c->Box(5, 5, 34, 35, 3, 8); }, {33, 40, 1, 44}, {33, 40, 1, 47}, 3,
       1},
      {"ㅁ/ㅇ, square box", 40, 40, [](CCanvas* c) { c->Box(5, 5, 34, 35, 3, 0); }, {33, 40, 1, 44}, {33, 40, 1, 47}, 3,
       0},
      {"ㅇ/ㅁ, square box", 40, 40, [](CCanvas* c) { c->Box(5, 5, 34, 35, 3, 0); }, {33, 40, 1, 47}, {33, 40, 1, 44}, 3,
       1},
      // ㅁ against ㅂ: stems rising above the box.
      {"ㅁ/ㅂ, stems above", 40, 40,
       [](CCanvas* c) { c->Box(5, 14, 34, 35, 3, 0).Fill(5, 4, 7, 14).Fill(32, 4, 34, 14); }, {33, 40, 1, 44},
       {33, 40, 1, 45}, 3, 1},
      {"a pair no comparison decides", 40, 40, [](CCanvas* c) { c->Box(5, 5, 34, 35, 3, 0); }, {33, 40, 1, 44},
       {33, 40, 1, 41}, 3, 0},
  };
  for (const SCompareCase& k : cases) {
    CCanvas c(k.w, k.h);
    k.draw(&c);
    INFO info;
    ASSERT_TRUE(BuildInfo(c.Info(), &info)) << k.name;
    EXPECT_EQ(CompareComponent(&info, Rect(0, 0, k.w - 1, k.h - 1), k.r1, k.r2, k.k), k.favoursSecond)
        << k.name << " (tH " << info.tH << ", tV " << info.tV << ")\n"
        << c.Text();
  }
}

}  // namespace
}  // namespace hangulrec_detail_test
