#include "ocr/latindetect/latindetect.h"

#include "ocr/poolfaults/pool_faults.h"
#include "testsupport/linerender/line_renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A 1-bit picture drawn with rows counted from the top, stored as the
// detector reads it: bottom row first, rows padded to 4 bytes, 0 bits ink.
class CPicture {
 public:
  CPicture(int w, int h) : w_(w), h_(h), stride_((w + 31) / 32 * 4), bits_(static_cast<size_t>(stride_) * h, 0xFF) {}
  void Ink(int x, int y) {
    const size_t row = static_cast<size_t>(h_ - 1 - y);
    bits_[row * stride_ + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
  }
  void Box(int left, int top, int right, int bottom) {
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) Ink(x, y);
  }
  // A square of side s at (x, y) crossed by `bars` horizontal bars joined by
  // a vertical stem on its left: every column right of the stem crosses
  // `bars` runs, the stem keeps it one component.
  void Comb(int x, int y, int s, int bars) {
    Box(x, y, x + 1, y + s - 1);
    for (int i = 0; i < bars; ++i) {
      const int top = y + i * s / bars;
      Box(x, top, x + s - 1, top + 1);
    }
  }
  _ENGDET_IMAGE Record() const {
    return {static_cast<int16_t>(w_), static_cast<int16_t>(h_), bits_.data()};
  }
  int32_t Detect() const {
    const _ENGDET_IMAGE r = Record();
    return EngDetect(&r);
  }

 private:
  int w_, h_, stride_;
  std::vector<uint8_t> bits_;
};

int CountBlocks() {
  int n = 0;
  for (const _ENGDET_BLOCK* b = pImgBlockHead_ENGDET; b; b = b->next) ++n;
  return n;
}

class LatinDetect : public testing::Test {
 protected:
  void TearDown() override {
    ocrpool::ArmFailure(0, false);
    FreeMem_ENGDET();
  }
};

TEST_F(LatinDetect, LettersOfAtMostThreeCrossingsAreLatin) {
  CPicture p(120, 30);
  // An "l", an "o" (two crossings with a hole), an "e"-like three-bar shape.
  p.Box(5, 4, 7, 25);
  p.Box(15, 10, 30, 11);
  p.Box(15, 24, 30, 25);
  p.Box(15, 10, 16, 25);
  p.Box(29, 10, 30, 25);
  p.Comb(40, 10, 16, 2);
  EXPECT_EQ(p.Detect(), kEngDetLatin);
  EXPECT_EQ(CountBlocks(), 3);
  EXPECT_EQ(ImgBlockCount_ENGDET, 3);
}

TEST_F(LatinDetect, BlockCrossedSixTimesInEnoughColumnsIsCjk) {
  CPicture p(80, 40);
  p.Box(2, 5, 4, 30);
  p.Comb(10, 5, 30, 6);
  EXPECT_EQ(p.Detect(), kEngDetCjk);
}

TEST_F(LatinDetect, ThreeCrossingsInFewBlocksAreUndecided) {
  // Two blocks crossed three times: undecided (2) as at most 4 blocks and at
  // least half of them are; with four Latin bars beside them the line is Latin.
  CPicture few(80, 40);
  few.Comb(5, 5, 24, 3);
  few.Comb(40, 5, 24, 3);
  EXPECT_EQ(few.Detect(), kEngDetUndecided);
  CPicture many(200, 40);
  many.Comb(5, 5, 24, 3);
  many.Comb(40, 5, 24, 3);
  for (int i = 0; i < 4; ++i) many.Box(80 + 20 * i, 5, 82 + 20 * i, 28);
  EXPECT_EQ(many.Detect(), kEngDetLatin);
}

TEST_F(LatinDetect, NarrowAndFlatBlocksAreLatinWhateverTheirStrokes) {
  CPicture p(30, 50);
  p.Comb(5, 5, 10, 6);  // 10 wide: the stem and bars only
  p.Box(5, 5, 14, 44);  // ... filled to a 10 x 40 block
  for (int y = 6; y < 44; y += 3) p.Box(7, y, 12, y);
  EXPECT_EQ(p.Detect(), kEngDetLatin);
}

TEST_F(LatinDetect, SpecksAreErasedAndIgnored) {
  CPicture p(60, 30);
  p.Box(10, 5, 12, 25);
  p.Box(30, 2, 31, 3);  // 2 x 2
  p.Ink(45, 20);        // 1 x 1
  EXPECT_EQ(p.Detect(), kEngDetLatin);
  EXPECT_EQ(CountBlocks(), 1);
  // The working image is cropped to all the ink, specks included; their
  // pixels are cleared.
  int ink = 0;
  for (int i = 0; i < ImageWidth_ENGDET * ImageHeight_ENGDET; ++i) ink += pImageBits_ENGDET[i];
  EXPECT_EQ(ink, 3 * 21);
  EXPECT_EQ(ImageWidth_ENGDET, 45 - 10 + 1);
}

TEST_F(LatinDetect, BlocksOverlappingByHalfTheNarrowerWidthMerge) {
  struct SCase {
    const char* what;
    int secondLeft;
    int blocks;
  };
  // The first block spans columns 10 to 29 (top half); the second, 20 wide,
  // sits in the bottom half starting at secondLeft.
  const SCase cases[] = {{"overlap of 10 of 20", 20, 1}, {"overlap of 9", 21, 2}, {"touching one column", 29, 2},
                         {"apart", 35, 2}, {"inside", 12, 1}};
  for (const SCase& c : cases) {
    CPicture p(80, 40);
    p.Box(10, 2, 29, 12);
    p.Box(c.secondLeft, 25, c.secondLeft + 19, 35);
    p.Detect();
    EXPECT_EQ(CountBlocks(), c.blocks) << c.what;
  }
}

TEST_F(LatinDetect, ImagesOfFewRowsOddWidthsOrNoInk) {
  CPicture none(40, 20);
  EXPECT_EQ(none.Detect(), kEngDetCjk) << "no ink";
  const _ENGDET_IMAGE empty{40, 0, nullptr};
  EXPECT_EQ(EngDetect(&empty), kEngDetCjk) << "no rows";
  EXPECT_EQ(EngDetect(nullptr), kEngDetCjk) << "no image";
  CPicture row(13, 1);
  row.Box(0, 0, 5, 0);
  EXPECT_EQ(row.Detect(), kEngDetLatin) << "one row";
  // Width 13: the last column sits in the second byte, whose low bits and
  // the row padding are not pixels.
  CPicture odd(13, 10);
  odd.Box(12, 0, 12, 9);
  EXPECT_EQ(odd.Detect(), kEngDetLatin);
  EXPECT_EQ(ImageWidth_ENGDET, 1);
  EXPECT_EQ(ImageHeight_ENGDET, 10);
  const _ENGDET_IMAGE noBits{13, 10, nullptr};
  EXPECT_EQ(EngDetect(&noBits), kEngDetNoMemory);
}

TEST_F(LatinDetect, MemoryFailures) {
  CPicture p(80, 40);
  p.Comb(10, 5, 30, 6);
  ocrpool::ArmFailure(1, false);
  EXPECT_EQ(p.Detect(), kEngDetNoMemory) << "working image";
  ocrpool::ArmFailure(2, false);
  EXPECT_EQ(p.Detect(), kEngDetNoMemory) << "cropped image";
  // Allocations: unpacked image, crop, one block, then the run tables.
  ocrpool::ArmFailure(4, false);
  EXPECT_EQ(p.Detect(), kEngDetUndecided) << "run tables";
  ocrpool::ArmFailure(0, false);
  EXPECT_EQ(p.Detect(), kEngDetCjk);
}

TEST_F(LatinDetect, HolesExplainCrowdedColumns) {
  // Columns crossing four runs: a comb of four bars has no enclosed hole
  // and is CJK; closed on the right into four stacked holes it has holes,
  // but holes below the top one leave the columns below them unexplained.
  CPicture comb(60, 40);
  comb.Comb(10, 5, 28, 4);
  EXPECT_EQ(comb.Detect(), kEngDetCjk);
  EXPECT_EQ(BBlockCount_ENGDET, 0);
  CPicture closed(60, 40);
  closed.Comb(10, 5, 28, 4);
  closed.Box(10, 5, 37, 6);
  closed.Box(36, 5, 37, 32);
  closed.Box(10, 31, 37, 32);
  EXPECT_EQ(closed.Detect(), kEngDetCjk);
  EXPECT_EQ(BBlockCount_ENGDET, 4);
}

// Rendered lines: Latin text in three font families at several sizes reads
// as Latin, Chinese, Japanese and Korean text as not Latin.
bool Render(const std::string& font, int face, const std::u32string& text, int px, linerender::SLineImage* out) {
  linerender::CLineRenderer r;
  std::string error;
  if (!r.Open(font, face, &error)) return false;
  linerender::SRenderOptions o;
  o.pixelSize = px;
  return r.Render(text, o, out, &error);
}

int32_t DetectLine(const linerender::SLineImage& line) {
  const _ENGDET_IMAGE r{static_cast<int16_t>(line.width), static_cast<int16_t>(line.height), line.bits.data()};
  return EngDetect(&r);
}

TEST_F(LatinDetect, RenderedLatinLinesAreLatin) {
  const char* fonts[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                         "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
                         "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
                         "/usr/share/fonts/truetype/freefont/FreeSans.ttf",
                         "/usr/share/fonts/truetype/freefont/FreeSerif.ttf"};
  const std::u32string texts[] = {U"The quick brown fox jumps", U"Hamburg 1984, BMW & Co.", U"wall-mounted gears"};
  for (const char* font : fonts)
    for (int px : {24, 32, 48})
      for (const std::u32string& text : texts) {
        linerender::SLineImage line;
        if (!Render(font, 0, text, px, &line)) GTEST_SKIP() << "font missing: " << font;
        EXPECT_EQ(DetectLine(line), kEngDetLatin) << font << " at " << px;
      }
}

// Large serif letters whose serifs and two diagonals cross a column four
// times without an enclosed hole (x, k) read as CJK characters: the line is
// not Latin at 48 pixels, though it is at 24 and 32.
TEST_F(LatinDetect, LargeSerifDiagonalsReadAsCjk) {
  const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
  for (int px : {24, 32, 48}) {
    linerender::SLineImage line;
    if (!Render(font, 0, U"The quick brown fox jumps", px, &line)) GTEST_SKIP() << "font missing: " << font;
    EXPECT_EQ(DetectLine(line), px == 48 ? kEngDetCjk : kEngDetLatin) << px;
  }
}

TEST_F(LatinDetect, RenderedCjkLinesAreNotLatin) {
  const char* font = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
  struct SCase {
    int face;  // the collection's faces: 0 JP, 1 KR, 2 SC, 3 TC
    std::u32string text;
  };
  const SCase cases[] = {{2, U"我们在北京学习汉语"},
                         {3, U"電腦翻譯書籍請問"},
                         {0, U"日本語の文章を読む"},
                         {1, U"한국어 문장을 읽습니다"}};
  for (const SCase& c : cases)
    for (int px : {24, 32, 48}) {
      linerender::SLineImage line;
      if (!Render(font, c.face, c.text, px, &line)) GTEST_SKIP() << "fonts-noto-cjk missing";
      EXPECT_NE(DetectLine(line), kEngDetLatin) << "face " << c.face << " at " << px;
    }
}

}  // namespace
