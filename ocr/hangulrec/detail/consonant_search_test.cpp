// Consonants read from regions drawn in code.

#include "ocr/hangulrec/detail/detail.h"

#include "ocr/hangulrec/detail/detail_canvas.h"

#include <gtest/gtest.h>

#include <functional>

namespace hangulrec_detail_test {
namespace {

using hangulrec::detail::BuildInfo;
using hangulrec::detail::CStrokeList;
using hangulrec::detail::Rect;
using hangulrec::detail::SearchFE;

// One drawing and the code expected for it. The canvas starts white at w by h, draw inks it, and
// final is handed to SearchFE to choose between the final and the initial reading.
struct SConsonantCase {
  const char* name;
  int32_t w, h;
  std::function<void(CCanvas*)> draw;
  bool final;
  int32_t code;
};

// The record of the candidate under test: 곰 (layout 32, initial ㄱ).
constexpr uint8_t kRecord32[6] = {32, 40, 20, 44, 0, 0};

TEST(DetailConsonantTest, ReadsConsonantsFromTheirStrokes) {
  const SConsonantCase cases[] = {
      {"square box", 40, 40, [](CCanvas* c) { c->Box(5, 5, 34, 35, 3, 0); }, true, 44},
      {"round box", 40, 40, [](CCanvas* c) { c->Box(5, 5, 34, 35, 3, 10); }, true, 47},
      {"bars past both posts", 40, 40,
       [](CCanvas* c) { c->Fill(2, 5, 37, 7).Fill(2, 33, 37, 35).Fill(8, 8, 10, 32).Fill(29, 8, 31, 32); }, true, 52},
      {"box with stems above", 40, 40,
       [](CCanvas* c) { c->Box(5, 14, 34, 35, 3, 0).Fill(5, 2, 7, 14).Fill(32, 2, 34, 14); }, true, 45},
      {"box with three stems above", 40, 40,
       [](CCanvas* c) { c->Box(5, 14, 34, 35, 3, 0).Fill(5, 2, 7, 14).Fill(32, 2, 34, 14).Fill(18, 2, 20, 14); },
       true, 56},
      {"bar with a stem rising at its left", 40, 40, [](CCanvas* c) { c->Fill(5, 33, 34, 35).Fill(5, 3, 7, 35); },
       false, 41},
      {"bar with a stem dropping at its right", 40, 40, [](CCanvas* c) { c->Fill(5, 3, 34, 5).Fill(32, 3, 34, 36); },
       false, 40},
      {"two diagonals meeting", 40, 24, [](CCanvas* c) { c->Line(20, 3, 4, 19, 3).Line(20, 3, 36, 19, 3); }, false,
       46},
      {"two pairs of diagonals", 64, 24,
       [](CCanvas* c) {
         // Each line inks three columns per step, so on row 17 the first pair ends at column 32
         // and the second starts at 34, leaving column 33 blank between them. The last foot would
         // reach column 64 and is clipped at 63.
         c->Line(16, 3, 2, 17, 3).Line(16, 3, 30, 17, 3).Line(48, 3, 34, 17, 3).Line(48, 3, 62, 17, 3);
       },
       true, 57},
  };
  for (const SConsonantCase& k : cases) {
    CCanvas c(k.w, k.h);
    k.draw(&c);
    INFO info;
    // A failure here ends the whole test, so later cases do not run; the EXPECTs below let the
    // loop go on.
    ASSERT_TRUE(BuildInfo(c.Info(), &info)) << k.name;
    // A fresh list per case, so strokes found for an earlier drawing cannot satisfy the size check
    // below.
    CStrokeList list;
    // Rect bounds are inclusive, hence the minus one: a 40 by 24 canvas is searched as
    // (0,0)-(39,23).
    EXPECT_EQ(SearchFE(&info, Rect(0, 0, k.w - 1, k.h - 1), kRecord32, k.final, &list), k.code)
        << k.name << "\n" << c.Text();
    if (k.code >= 0) {
      EXPECT_GT(list.Size(), 0) << k.name;
    }
  }
}

// The initial reading has no ㅆ (nor has any reading ㅉ): those syllables
// are left to the classifier's order.
TEST(DetailConsonantTest, AnInitialIsNeverReadAsSsangsios) {
  CCanvas c(64, 24);
  c.Line(16, 3, 2, 17, 3).Line(16, 3, 30, 17, 3).Line(48, 3, 34, 17, 3).Line(48, 3, 62, 17, 3);
  INFO info;
  ASSERT_TRUE(BuildInfo(c.Info(), &info));
  CStrokeList list;
  // Reading the drawing as a final first shows that it is recognizable, so the next check cannot
  // pass merely because the strokes were not found.
  ASSERT_EQ(SearchFE(&info, Rect(0, 0, 63, 23), kRecord32, true, &list), 57);
  // Any other result passes, including -1.
  EXPECT_NE(SearchFE(&info, Rect(0, 0, 63, 23), kRecord32, false, &list), 57);
}

TEST(DetailConsonantTest, ARegionWithoutStrokesGivesNothing) {
  CCanvas c(40, 40);
  c.Box(5, 5, 34, 35, 3, 0);
  INFO info;
  ASSERT_TRUE(BuildInfo(c.Info(), &info));
  CStrokeList list;
  // The outline inks columns 5-7 and 32-34 and rows 5-7 and 33-35, so this region lies wholly in
  // the blank interior. The ink around it is still needed, as BuildInfo fails on an image without
  // any.
  EXPECT_EQ(SearchFE(&info, Rect(12, 12, 28, 28), kRecord32, true, &list), -1);
  EXPECT_EQ(list.Size(), 0);
  // Left 30 exceeds right 12: an inverted region must also give -1.
  EXPECT_EQ(SearchFE(&info, Rect(30, 12, 12, 28), kRecord32, false, &list), -1);
}

}  // namespace
}  // namespace hangulrec_detail_test
