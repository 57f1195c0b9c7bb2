/*
 * Renders short lines of text with CLineRenderer and checks the pictures pixel by pixel against
 * the character boxes that come with them. The fixture opens a Latin font before each test, and
 * tests that need Chinese characters or brackets open a second renderer of their own. Most checks
 * compare two renders that differ in one option, so the expected values follow from the first
 * picture and not from stored images. Rows count from the bottom throughout, so a larger y is
 * higher on the page, and box edges belong to the box. The last test passes a picture on to the
 * BMP encoders and reads single bytes of the result.
 */
#include "testsupport/linerender/line_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace linerender {
namespace {

// Fonts from Debian's font packages (see deps/scanner-fixtures.txt).
const char kSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Needed where the Latin font has no glyph: U+4E2D fails with kSans and renders with this one.
const char kCjk[] = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// Total ink of a picture, for comparing two renders. IsInk adds 0 or 1 for each pixel.
int CountInk(const SLineImage& image) {
  int n = 0;
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x) n += image.IsInk(x, y);
  return n;
}

// All four edges are inclusive, so a box with left equal to right still covers one column.
bool Inside(const SCharBox& b, int32_t x, int32_t y) {
  return x >= b.left && x <= b.right && y >= b.bottom && y <= b.top;
}

class LineRendererTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test renders without an open
  // font.
  void SetUp() override { ASSERT_TRUE(renderer_.Open(kSans, 0, &error_)) << error_; }
  // Uses EXPECT because ASSERT needs a function returning void. A failed render is therefore
  // recorded, yet the caller goes on with whatever the image holds, which is why several tests
  // assert the number of boxes before indexing them.
  SLineImage RenderOk(std::u32string_view text, const SRenderOptions& options) {
    SLineImage image;
    EXPECT_TRUE(renderer_.Render(text, options, &image, &error_)) << error_;
    return image;
  }
  CLineRenderer renderer_;
  std::string error_;
};

TEST_F(LineRendererTest, CleanLineBoxesCoverEveryInkPixelAndSkipSpaces) {
  SRenderOptions options;
  options.pixelSize = 40;
  const SLineImage image = RenderOk(U"Hy ij", options);
  ASSERT_EQ(image.boxes.size(), 4u);
  // The space at index 2 gets no box but keeps its place in the count, so the indexes jump from 1
  // to 3.
  const uint32_t indexes[] = {0, 1, 3, 4};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(image.boxes[i].index, indexes[i]);
    EXPECT_GE(image.boxes[i].top, image.boxes[i].bottom);
    if (i > 0) {
      EXPECT_GT(image.boxes[i].left, image.boxes[i - 1].left);
    }
  }
  EXPECT_EQ(image.boxes[0].code, U'H');
  // H stands on the base line; y descends below it; i and j reach above H's body.
  EXPECT_EQ(image.boxes[0].bottom, image.baseline);
  // At 40 pixels the tail of y must go more than 5 rows below the base line, so a rounding
  // difference of a row or two cannot pass for a descender.
  EXPECT_LT(image.boxes[1].bottom, image.baseline - 5);
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) {
      if (!image.IsInk(x, y)) continue;
      bool covered = false;
      // Boxes may overlap in columns, as slanted or hooked letters do, so any one box holding the
      // pixel is enough.
      for (const SCharBox& b : image.boxes) covered = covered || Inside(b, x, y);
      ASSERT_TRUE(covered) << "ink outside every box at " << x << "," << y;
    }
  }
  // Each box is tight: ink on all four of its edges.
  for (const SCharBox& b : image.boxes) {
    bool left = false, right = false, bottom = false, top = false;
    // Walks the left and right edges in one pass. One ink pixel anywhere on an edge proves that
    // the box could not be drawn in on that side.
    for (int32_t y = b.bottom; y <= b.top; ++y) left |= image.IsInk(b.left, y), right |= image.IsInk(b.right, y);
    for (int32_t x = b.left; x <= b.right; ++x) bottom |= image.IsInk(x, b.bottom), top |= image.IsInk(x, b.top);
    EXPECT_TRUE(left && right && bottom && top) << static_cast<char>(b.code);
  }
}

// A character the font lacks must fail the whole render and be named in the error, since a silent
// gap would give a test picture that does not show its text.
TEST_F(LineRendererTest, MissingGlyphIsAnErrorNotABlank) {
  SLineImage image;
  EXPECT_FALSE(renderer_.Render(U"ab\u4E2D", SRenderOptions{}, &image, &error_));
  EXPECT_NE(error_.find("U+4E2D"), std::string::npos) << error_;
  // The neighbour lines go through the same glyph check: the text itself is fine here, and only
  // the line above holds the missing character.
  SRenderOptions withNeighbour;
  withNeighbour.above = U"\u4E2D";
  EXPECT_FALSE(renderer_.Render(U"ab", withNeighbour, &image, &error_));
  // A line break is refused too, as one call renders one line.
  EXPECT_FALSE(renderer_.Render(U"a\nb", SRenderOptions{}, &image, &error_));

  // The same character succeeds with a font that has it, which shows that the refusal above came
  // from the font and not from the code point.
  CLineRenderer cjk;
  ASSERT_TRUE(cjk.Open(kCjk, 0, &error_)) << error_;
  ASSERT_TRUE(cjk.Render(U"\u4E2D\u6587", SRenderOptions{}, &image, &error_)) << error_;
  EXPECT_EQ(image.boxes.size(), 2u);
  // Opening a path that does not exist reports failure even on a renderer that already had a font
  // open.
  EXPECT_FALSE(cjk.Open("/nonexistent/font.ttf", 0, &error_));
}

// Each case changes fresh default options, so a refusal can be due to that case's setting alone
// and not to one left from the case before.
TEST_F(LineRendererTest, BadOptionsAreRefused) {
  SLineImage image;
  SRenderOptions options;
  options.pixelSize = 2;
  EXPECT_FALSE(renderer_.Render(U"a", options, &image, &error_));
  options = SRenderOptions{};
  options.threshold = 0;
  EXPECT_FALSE(renderer_.Render(U"a", options, &image, &error_));
  options = SRenderOptions{};
  options.rotation = 120;
  EXPECT_FALSE(renderer_.Render(U"a", options, &image, &error_));
  options = SRenderOptions{};
  options.turn = 2;
  EXPECT_FALSE(renderer_.Render(U"a", options, &image, &error_));
  options = SRenderOptions{};
  // Each of these two settings is accepted by itself in other tests; it is the pair, a vertical
  // column with a neighbour line, that is refused.
  options.vertical = true;
  options.above = U"b";
  EXPECT_FALSE(renderer_.Render(U"a", options, &image, &error_));
}

TEST_F(LineRendererTest, VerticalColumnsTakeTheVerticalFormsAndTurn) {
  CLineRenderer cjk;
  ASSERT_TRUE(cjk.Open(kCjk, 0, &error_)) << error_;
  SRenderOptions options;
  options.pixelSize = 32;
  options.vertical = true;
  SLineImage column, horizontal;
  ASSERT_TRUE(cjk.Render(U"日「」", options, &column, &error_)) << error_;
  ASSERT_EQ(column.boxes.size(), 3u);
  // One em a character, top to bottom, each inside its own cell.
  EXPECT_GT(column.height, 3 * 32 - 1);
  // Strictly greater, so consecutive characters do not share even one row.
  EXPECT_GT(column.boxes[0].bottom, column.boxes[1].top);
  EXPECT_GT(column.boxes[1].bottom, column.boxes[2].top);
  // The corner brackets' vertical forms: 「 becomes ﹁ (wider than tall).
  const SCharBox& bracket = column.boxes[1];
  EXPECT_GT(bracket.right - bracket.left, bracket.top - bracket.bottom);
  // The same bracket set horizontally is taller than wide. Together with the check above, this
  // shows that the vertical render used another form and did not just stack the horizontal glyphs.
  options.vertical = false;
  ASSERT_TRUE(cjk.Render(U"「", options, &horizontal, &error_)) << error_;
  EXPECT_LT(horizontal.boxes[0].right - horizontal.boxes[0].left, horizontal.boxes[0].top - horizontal.boxes[0].bottom);
  // Turned a quarter counter-clockwise, the column lies along the width.
  options.vertical = true;
  options.turn = 1;
  SLineImage laid;
  ASSERT_TRUE(cjk.Render(U"日「」", options, &laid, &error_)) << error_;
  // A quarter turn only moves pixels, so the sides swap and the ink count stays exactly equal. The
  // topmost character ends up leftmost, which tells a counter-clockwise turn from a clockwise one.
  EXPECT_EQ(laid.width, column.height);
  EXPECT_EQ(laid.height, column.width);
  EXPECT_EQ(CountInk(laid), CountInk(column));
  EXPECT_LT(laid.boxes[0].right, laid.boxes[1].left);
}

TEST_F(LineRendererTest, NeighbourLinesShowAtTheEdgesOutsideTheBoxes) {
  SRenderOptions options;
  const SLineImage plain = RenderOk(U"gap", options);
  options.above = U"gjpqy";
  options.below = U"Hdkl";
  options.neighbourExtent = 10;
  const SLineImage framed = RenderOk(U"gap", options);
  // The extent is added at both edges, 10 rows above and 10 below, hence 20 more rows in all.
  EXPECT_EQ(framed.height, plain.height + 20);
  ASSERT_EQ(framed.boxes.size(), 3u);
  int top = 0, bottom = 0;
  // Row height - 1 is the top edge and row 0 the bottom one.
  for (int32_t x = 0; x < framed.width; ++x) top += framed.IsInk(x, framed.height - 1), bottom += framed.IsInk(x, 0);
  EXPECT_GT(top, 0) << "descenders of the line above reach the top edge";
  EXPECT_GT(bottom, 0) << "ascenders of the line below reach the bottom edge";
  // The strip below takes rows 0 to 9, so the line itself moves up by 10.
  EXPECT_EQ(framed.boxes[0].bottom, plain.boxes[0].bottom + 10);

  // Tighter spacing brings the neighbours' ink closer to the line's box.
  const auto nearestNeighbourInk = [](const SLineImage& image) {
    const SCharBox& box = image.boxes[0];
    int32_t nearest = image.height;
    for (int32_t y = 0; y < image.height; ++y)
      for (int32_t x = 0; x < image.width; ++x)
        if (image.IsInk(x, y) && (y > box.top || y < box.bottom)) nearest = std::min(nearest, y > box.top ? y - box.top : box.bottom - y);
    return nearest;
  };
  // Both renders use the same extent, so the spacing cannot change the height, only where the
  // neighbours' ink falls within the strips.
  options.neighbourExtent = 30;
  const SLineImage normal = RenderOk(U"gap", options);
  options.lineSpacing = 0.8;
  const SLineImage tight = RenderOk(U"gap", options);
  EXPECT_EQ(tight.height, normal.height);
  EXPECT_LT(nearestNeighbourInk(tight), nearestNeighbourInk(normal));
  // Spacing has a lower limit: 0.8 is accepted above and 0.4 is refused.
  options.lineSpacing = 0.4;
  SLineImage refused;
  EXPECT_FALSE(renderer_.Render(U"gap", options, &refused, &error_));
}

TEST_F(LineRendererTest, DegradationsChangeInkAsAskedAndRepeatWithTheSeed) {
  SRenderOptions options;
  options.pixelSize = 48;
  const SLineImage clean = RenderOk(U"Hello", options);
  const int cleanInk = CountInk(clean);

  // The sign sets the direction: a positive erosion thins the strokes, a negative one thickens
  // them.
  options.erosion = 1;
  EXPECT_LT(CountInk(RenderOk(U"Hello", options)), cleanInk);
  options.erosion = -1;
  EXPECT_GT(CountInk(RenderOk(U"Hello", options)), cleanInk);

  // Starts again from the defaults so that the erosion does not carry over, but keeps 48 pixels,
  // because the ink is still compared with the clean render.
  options = SRenderOptions{};
  options.pixelSize = 48;
  options.breakRate = 1;
  options.breakWidth = 3;
  const SLineImage broken = RenderOk(U"Hello", options);
  EXPECT_LT(CountInk(broken), cleanInk);
  // Breaks take ink out of the strokes without splitting a character into more boxes.
  EXPECT_EQ(broken.boxes.size(), clean.boxes.size());

  options = SRenderOptions{};
  options.pixelSize = 48;
  options.noise = 0.3;
  options.blur = 1.0;
  options.seed = 7;
  const SLineImage a = RenderOk(U"Hello", options);
  const SLineImage b = RenderOk(U"Hello", options);
  // Only the seed differs between b and c. Equal seeds must give identical bits, which lets a
  // failing test be repeated, and another seed must give other noise.
  options.seed = 8;
  const SLineImage c = RenderOk(U"Hello", options);
  EXPECT_EQ(a.bits, b.bits);
  EXPECT_NE(a.bits, c.bits);
}

TEST_F(LineRendererTest, NegativeTrackingMakesGlyphsTouch) {
  SRenderOptions options;
  options.pixelSize = 40;
  const SLineImage apart = RenderOk(U"HH", options);
  ASSERT_EQ(apart.boxes.size(), 2u);
  // At least one blank column lies between the letters before tracking is applied.
  EXPECT_LT(apart.boxes[0].right + 1, apart.boxes[1].left);
  // Takes back exactly the measured distance. If the first H ends at column 30 and the second
  // starts at 36, tracking is -6 and the second then starts at column 30, on the first one's last
  // column.
  options.tracking = -(apart.boxes[1].left - apart.boxes[0].right);
  const SLineImage touching = RenderOk(U"HH", options);
  EXPECT_GE(touching.boxes[0].right, touching.boxes[1].left);
}

TEST_F(LineRendererTest, RotationTurnsTheLineAndItsBoxes) {
  SRenderOptions options;
  options.pixelSize = 30;
  const SLineImage flat = RenderOk(U"IIIIIIII", options);
  options.rotation = 10;
  const SLineImage turned = RenderOk(U"IIIIIIII", options);
  EXPECT_GT(turned.height, flat.height);
  ASSERT_EQ(turned.boxes.size(), 8u);
  // Counter-clockwise: the line rises to the right (rows count bottom-up).
  EXPECT_GT(turned.boxes[7].bottom, turned.boxes[0].bottom + 8);
  for (const SCharBox& b : turned.boxes) {
    // Boxes must follow the letters: one left at its flat position could miss the ink and count 0.
    int ink = 0;
    for (int32_t y = b.bottom; y <= b.top; ++y)
      for (int32_t x = b.left; x <= b.right; ++x) ink += turned.IsInk(x, y);
    EXPECT_GT(ink, 0);
  }
}

}  // namespace
}  // namespace linerender

namespace linerender {
namespace {

// Counts the ink that no character box holds, which is the ink of marks and not of text.
int CountInkOutside(const SLineImage& image) {
  int n = 0;
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) {
      if (!image.IsInk(x, y)) continue;
      bool inside = false;
      for (const SCharBox& b : image.boxes) inside = inside || Inside(b, x, y);
      n += !inside;
    }
  }
  return n;
}

TEST_F(LineRendererTest, MarksBesideTheLineStayOutsideTheBoxes) {
  SRenderOptions plain;
  // The margin leaves room for marks around the text, and as the marked renders share it, their
  // boxes can be compared with the clean ones.
  plain.margin = 16;
  const SLineImage clean = RenderOk(U"Mark", plain);
  // Zero here means that any outside ink counted in the cases below comes from the mark.
  EXPECT_EQ(CountInkOutside(clean), 0);
  const struct {
    const char* name;
    void (*set)(SRenderOptions&);
  } cases[] = {
      {"specks", [](SRenderOptions& o) { o.specks = 5; }},
      {"rule", [](SRenderOptions& o) { o.rule = true; }},
      {"bars", [](SRenderOptions& o) { o.bars = 2; }},
      {"border pieces", [](SRenderOptions& o) { o.borderPieces = true; }},
  };
  for (const auto& c : cases) {
    SRenderOptions o = plain;
    c.set(o);
    const SLineImage image = RenderOk(U"Mark", o);
    EXPECT_GT(CountInkOutside(image), 0) << c.name;
    ASSERT_EQ(image.boxes.size(), clean.boxes.size()) << c.name;
    // Marks must not shift the text or enlarge a box to the left, or the boxes would no longer
    // describe the characters.
    for (size_t i = 0; i < image.boxes.size(); ++i) EXPECT_EQ(image.boxes[i].left, clean.boxes[i].left) << c.name;
  }
  SRenderOptions pieces = plain;
  pieces.borderPieces = true;
  const SLineImage bordered = RenderOk(U"Mark", pieces);
  // The pieces must reach the picture's outermost columns, 0 and width - 1.
  bool left = false, right = false;
  for (int32_t y = 0; y < bordered.height; ++y) {
    left = left || bordered.IsInk(0, y);
    right = right || bordered.IsInk(bordered.width - 1, y);
  }
  EXPECT_TRUE(left && right);
}

TEST_F(LineRendererTest, GreyAndColourPicturesShowTheInkOnThePaper) {
  SRenderOptions o;
  const SLineImage image = RenderOk(U"Ink", o);
  ASSERT_EQ(image.coverage.size(), static_cast<size_t>(image.width * image.height));
  const std::vector<uint8_t> grey = EncodeGreyBmp(image, EPaper::kLight);
  // BMP rows are padded to a multiple of 4 bytes: a width of 61 gives 64 / 4 * 4 = 64.
  const uint32_t stride = (static_cast<uint32_t>(image.width) + 3) / 4 * 4;
  // 54 bytes of headers, then a palette of 256 entries of 4 bytes, then the rows.
  ASSERT_EQ(grey.size(), 54 + 1024 + stride * static_cast<uint32_t>(image.height));
  // Byte 28 is the low byte of the header's bits per pixel.
  EXPECT_EQ(grey[28], 8);
  const SCharBox& b = image.boxes[0];
  int32_t inkX = -1, inkY = -1;
  // Looks for a fully covered pixel, because one on a stroke's edge may be ink and still come out
  // as a middle grey. Both loops stop at the first hit.
  for (int32_t y = b.bottom; y <= b.top && inkX < 0; ++y)
    for (int32_t x = b.left; x <= b.right && inkX < 0; ++x)
      if (image.IsInk(x, y) && image.coverage[static_cast<size_t>(y) * image.width + x] == 255) inkX = x, inkY = y;
  ASSERT_GE(inkX, 0);
  // BMP rows also run bottom-up, so the image's row number is used directly.
  EXPECT_LT(grey[54 + 1024 + inkY * stride + inkX], 60);  // ink is dark
  EXPECT_GT(grey[54 + 1024], 230);                       // the corner is paper
  const std::vector<uint8_t> dark = EncodeGreyBmp(image, EPaper::kDark);
  EXPECT_LT(dark[54 + 1024], 130);
  const std::vector<uint8_t> colour = EncodeColourBmp(image, EPaper::kTinted);
  EXPECT_EQ(colour[28], 24);
  // Pixels are stored as blue, green, red, so bytes 54 and 56 are the first pixel's blue and red.
  EXPECT_NE(colour[54], colour[56]);  // tinted paper: blue and red differ
  EPaper parsed;
  EXPECT_TRUE(ParsePaper("tinted", &parsed));
  EXPECT_FALSE(ParsePaper("blue", &parsed));
}

}  // namespace
}  // namespace linerender
