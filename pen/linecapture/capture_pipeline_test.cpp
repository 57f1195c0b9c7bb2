// The stages after the stitcher: estimation, resampling, the OCR feed and
// line extraction, on generated passes and on small hand-worked cases.

#include "pen/linecapture/capture_fixture.h"
#include "pen/linecapture/capture_report.h"
#include "pen/linecapture/chunk_estimator.h"
#include "pen/linecapture/line_extraction.h"
#include "pen/linecapture/ocr_feed.h"
#include "pen/linecapture/post_processing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace capture_test {
namespace {

constexpr double kPi = 3.14159265358979323846;

OcrImage AsOcrImage(const ScanImage& image) {
  OcrImage out;
  out.width = image.width;
  out.height = image.height;
  out.byteWidth = image.byteWidth;
  out.size = image.size;
  out.ubPixelsPerByte = 8;
  out.pixels = image.bits;
  return out;
}

// Slope in degrees of a line fitted through the bottoms of the components
// that sit on the base line (within 4 rows of the median bottom).
double ResidualSkew(const ScanImage& image, size_t* points) {
  std::vector<SComponent> components;
  std::vector<int32_t> profile;
  LineCapture_ConnectedComponents(kMaxComponents, AsOcrImage(image), &components, &profile);
  std::vector<SComponent> tall;
  for (const SComponent& c : components) {
    if (c.height >= 12) tall.push_back(c);
  }
  *points = 0;
  if (tall.size() < 4) return 90;
  std::vector<int32_t> bottoms;
  for (const SComponent& c : tall) bottoms.push_back(c.top + c.height);
  std::nth_element(bottoms.begin(), bottoms.begin() + bottoms.size() / 2, bottoms.end());
  const int32_t median = bottoms[bottoms.size() / 2];
  double sx = 0, sy = 0, sxx = 0, sxy = 0, n = 0;
  for (const SComponent& c : tall) {
    const double x = c.left + c.width / 2.0, y = c.top + c.height;
    if (std::fabs(y - median) > 4) continue;
    sx += x, sy += y, sxx += x * x, sxy += x * y, n += 1;
  }
  *points = static_cast<size_t>(n);
  if (n < 4) return 90;
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  return std::atan(slope) * 180 / kPi;
}

// Angle of a step in stitch axes (cos across, sin along), folded to one half-turn.
double StepDegrees(const RotationStep& s) {
  double a = std::atan2(s.sin, s.cos) * 180 / kPi;
  while (a < 0) a += 180;
  while (a >= 180) a -= 180;
  return a;
}

double FoldedDifference(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 180.0);
  return std::min(d, 180 - d);
}

struct SPassCase {
  const char* name;
  std::function<void(penstream::SPassOptions*)> set;
};

TEST(CapturePipeline, GeneratedPassesEndInStraightLines) {
  const linerender::SLineImage page = RenderPage(U"Quick brown foxes jump over the lazy dog");
  const linerender::SLineImage page96 = RenderPage(U"Quick brown foxes jump over the lazy dog", 50);
  const auto shortPass = [](penstream::SPassOptions* o) { o->endX = 360; };
  const SPassCase cases[] = {
      {"plain", [](penstream::SPassOptions*) {}},
      {"skew -10", [&](penstream::SPassOptions* o) { o->skew = -10, shortPass(o); }},
      {"skew -5", [&](penstream::SPassOptions* o) { o->skew = -5, shortPass(o); }},
      {"skew 5", [&](penstream::SPassOptions* o) { o->skew = 5, shortPass(o); }},
      {"skew 10", [&](penstream::SPassOptions* o) { o->skew = 10, shortPass(o); }},
      {"twist 6", [](penstream::SPassOptions* o) { o->twist = 6; }},
      {"twist -6 skew 3", [&](penstream::SPassOptions* o) { o->twist = -6, o->skew = 3, shortPass(o); }},
      {"right to left", [](penstream::SPassOptions* o) { o->rightToLeft = true; }},
      {"96 rows", [](penstream::SPassOptions* o) { o->frameHeight = 96; }},
      {"96 rows skew 4", [&](penstream::SPassOptions* o) { o->frameHeight = 96, o->skew = 4, shortPass(o); }},
      {"right to left skew 4",
       [](penstream::SPassOptions* o) { o->rightToLeft = true, o->skew = 4, o->startX = 800, o->endX = 400; }},
      {"96 rows right to left skew 4",
       [](penstream::SPassOptions* o) { o->frameHeight = 96, o->rightToLeft = true, o->skew = 4, o->startX = 700, o->endX = 300; }},
      {"speed wave", [](penstream::SPassOptions* o) { o->speedJitter = 0.3; }},
      {"jitter", [](penstream::SPassOptions* o) { o->jitter = 0.7; }},
  };
  for (const SPassCase& c : cases) {
    penstream::SPassOptions pass;
    c.set(&pass);
    const linerender::SLineImage& source = pass.frameHeight == 96 ? page96 : page;
    penstream::CPenStreamWriter w;
    std::string error;
    ASSERT_TRUE(penstream::WritePass(source, pass, &w, nullptr, nullptr, &error)) << c.name << ": " << error;
    CCaptureRecorder r(false);
    CChunkEstimator chunks;
    LineCapture_SetEstimatorOverride(r.capture, &chunks);
    ASSERT_EQ(r.Parse(w.Bytes()), kScanOk) << c.name;
    ASSERT_EQ(r.images.size(), 1u) << c.name;
    const ScanImage& image = *r.images[0];
    ASSERT_GT(image.width, 100u) << c.name;
    size_t points = 0;
    EXPECT_LE(std::fabs(ResidualSkew(image, &points)), 1.0) << c.name << " (" << points << " base-line points)";
    // The text runs at 90 - (skew + twist) degrees in the stitcher's axes.
    const double want = 90 - (pass.skew + pass.twist);
    const bool clean = pass.jitter == 0 && pass.speedJitter == 0;
    for (const SChunk& chunk : chunks.Chunks()) {
      if (!chunk.closed || chunk.end == 0 || !clean) continue;
      EXPECT_LE(FoldedDifference(StepDegrees(chunk.best), want), 1.0) << c.name << ", chunk at along " << chunk.startAlong;
    }
  }
}

// The ink's vertical extent (rows) in each stretch of 100 columns of a
// delivered line; 0 for a stretch without ink.
std::vector<int32_t> InkExtents(const ScanImage& image) {
  std::vector<int32_t> extents;
  for (uint32_t x0 = 0; x0 < image.width; x0 += 100) {
    int32_t first = -1, last = -1;
    for (uint32_t y = 0; y < image.height; ++y) {
      for (uint32_t x = x0; x < std::min(image.width, x0 + 100); ++x) {
        if ((image.bits[size_t{y} * image.byteWidth + x / 8] >> (7 - x % 8)) & 1) continue;
        if (first < 0) first = static_cast<int32_t>(y);
        last = static_cast<int32_t>(y);
      }
    }
    extents.push_back(first < 0 ? 0 : last - first + 1);
  }
  return extents;
}

// Long passes at 3 to 4 degrees drift 50 to 90 pixels across the 128-pixel
// window. Where the line stays inside it the whole line comes out straight;
// where it leaves, the image ends there, level and with whole letters, and
// the pass says the line was cut. Short and straight passes are never cut.
TEST(CapturePipeline, LongSkewedPassesFollowTheLineAndReportWhereItLeft) {
  const std::u32string text = U"Quick brown foxes jump over the lazy dog and then back to the old den";
  const linerender::SLineImage page = RenderPage(text);
  ASSERT_GT(page.width, 1400);
  struct SCase {
    const char* name;
    double skew;
    double rowOffset;  // of the path from the line's middle, page rows (up)
    double endX;       // -1: the page's far end
    bool rightToLeft;
    _ScanError code;
  };
  // The path rises against the line at a positive skew; starting it below
  // or above the line's middle keeps the line inside the window for longer.
  const SCase cases[] = {
      {"3.5 from the middle", 3.5, 0, 1300, false, kScanLineCut},
      {"-3.5 from the middle", -3.5, 0, 1300, false, kScanLineCut},
      {"4 from the middle, whole page", 4, 0, -1, false, kScanLineCut},
      {"3.5 right to left", 3.5, 0, -1, true, kScanLineCut},
      {"3 started low, stays inside", 3, -22, 1000, false, kScanOk},
      {"-3 started high, stays inside", -3, 18, 900, false, kScanOk},
      {"straight, whole page", 0, 0, -1, false, kScanOk},
      {"4, short", 4, 0, 400, false, kScanOk},
  };
  for (const SCase& c : cases) {
    penstream::SPassOptions pass;
    pass.skew = c.skew;
    pass.row = (page.height - 1) / 2.0 + c.rowOffset;
    pass.endX = c.endX;
    pass.rightToLeft = c.rightToLeft;
    if (c.rightToLeft) pass.startX = 300;
    penstream::CPenStreamWriter w;
    std::string error;
    ASSERT_TRUE(penstream::WritePass(page, pass, &w, nullptr, nullptr, &error)) << c.name << ": " << error;
    CCaptureRecorder r(false);
    ASSERT_EQ(r.Parse(w.Bytes()), kScanOk) << c.name;
    ASSERT_EQ(r.images.size(), 1u) << c.name;
    EXPECT_EQ(r.imageCodes[0], c.code) << c.name;
    const ScanImage& image = *r.images[0];
    ASSERT_GT(image.width, 300u) << c.name;
    size_t points = 0;
    EXPECT_LE(std::fabs(ResidualSkew(image, &points)), 1.0) << c.name << " (" << points << " base-line points)";
    // Every stretch with ink holds letters at least half as tall as the
    // line's x-height letters: none is a sliver of squashed strokes.
    const std::vector<int32_t> extents = InkExtents(image);
    const int32_t tallest = *std::max_element(extents.begin(), extents.end());
    for (size_t k = 0; k < extents.size(); ++k) {
      if (extents[k] == 0 || (k + 1 == extents.size() && image.width % 100 != 0 && image.width % 100 < 40)) continue;
      EXPECT_GE(extents[k] * 10, tallest * 3) << c.name << ", columns from " << k * 100;
    }
    // A whole line is a little wider than the travel; a cut one ends about
    // where the line's middle drifted past the window's edge, half the
    // window's width off the path.
    const double half = pass.frameHeight / 2.0;
    const double from = pass.startX >= 0 ? pass.startX : half;
    const double travelled = (pass.endX >= 0 ? pass.endX : page.width - 1 - half) - from;
    if (c.code == kScanOk) {
      EXPECT_GT(image.width, travelled) << c.name;
    } else {
      EXPECT_LT(image.width, travelled) << c.name;
      const double leaves = pass.frameWidth / 2.0 / std::tan(std::fabs(c.skew) * kPi / 180);
      EXPECT_NEAR(image.width, leaves, 200) << c.name;
    }
  }
}

TEST(CapturePipeline, RasterScreenedPassStaysReadable) {
  linerender::SLineImage page = RenderPage(U"Quick brown foxes jump over the lazy dog");
  penstream::AddRasterScreen(&page, 3);
  penstream::SPassOptions pass;
  penstream::CPenStreamWriter w;
  std::string error;
  ASSERT_TRUE(penstream::WritePass(page, pass, &w, nullptr, nullptr, &error)) << error;
  CCaptureRecorder r(false);
  ASSERT_EQ(r.Parse(w.Bytes()), kScanOk);
  ASSERT_EQ(r.images.size(), 1u);
  size_t points = 0;
  EXPECT_LE(std::fabs(ResidualSkew(*r.images[0], &points)), 1.0) << points;
}

TEST(CapturePipeline, LineExtractionKeepsTheScannedLineOnly) {
  const linerender::SLineImage page = RenderPage(U"Quick brown foxes jump over the lazy dog");
  penstream::SPassOptions pass;
  penstream::CPenStreamWriter w;
  std::string error;
  ASSERT_TRUE(penstream::WritePass(page, pass, &w, nullptr, nullptr, &error)) << error;
  std::vector<SComponent> found[2];
  uint32_t heights[2] = {0, 0};
  for (uint32_t extraction : {0u, 1u}) {
    CCaptureRecorder r(false);
    ScanSettings settings;
    settings.lineExtraction = extraction;
    ASSERT_EQ(r.capture.UseSettings(&settings), kScanOk);
    ASSERT_EQ(r.Parse(w.Bytes()), kScanOk);
    ASSERT_EQ(r.images.size(), 1u);
    std::vector<int32_t> profile;
    LineCapture_ConnectedComponents(kMaxComponents, AsOcrImage(*r.images[0]), &found[extraction], &profile);
    heights[extraction] = r.images[0]->height;
  }
  // Without extraction the neighbours are there, far from the middle; with
  // it exactly the middle line's components are left.
  const int32_t h = static_cast<int32_t>(heights[0]);
  size_t middle = 0, neighbours = 0;
  for (const SComponent& c : found[0]) {
    const int32_t off = std::abs(c.cy - h / 2);
    middle += off < h / 6;
    neighbours += off > h / 4;
  }
  EXPECT_GT(neighbours, 10u);
  EXPECT_EQ(found[1].size(), middle);
  EXPECT_LT(heights[1], heights[0] + 20);
}

TEST(ChunkEstimator, CandidatesSkipTheDiagonals) {
  const auto at45 = Chunks_CandidateAngles(45);
  EXPECT_EQ(at45[0], 46);  // the tenth angle tried
  std::vector<int32_t> tried(at45.begin(), at45.end());
  std::sort(tried.begin(), tried.end());
  std::vector<int32_t> want;
  for (int32_t a = 35; a <= 56; ++a)
    if (a != 45) want.push_back(a);
  EXPECT_EQ(tried, want);
  const auto at50 = Chunks_CandidateAngles(50);
  EXPECT_EQ(at50[0], 51);
  EXPECT_EQ(at50[1], 52);  // odd ones above
  EXPECT_EQ(at50[2], 50);  // even ones below; 45 is skipped, so all below 51 move up one
  EXPECT_EQ(at50[18], 41);
  EXPECT_EQ(at50[20], 40);
  EXPECT_EQ(at50[19], 61);
  EXPECT_EQ(Chunks_TravelDegrees(0, 100, 100), 90);
  EXPECT_EQ(Chunks_TravelDegrees(0, -100, 100), -90);
}

TEST(ChunkEstimator, BlendHoldsEachDirectionAroundALinearRamp) {
  SChunk p, c;
  p.best = RotationStep{0, 65536};
  c.best = RotationStep{6000, 60000};
  p.length = 100;
  c.length = 61;  // n = 50 + 31 = 81: 27 + 27 blend + 27
  std::vector<RotationStep> table;
  Chunks_SmoothAngle(p, c, &table);
  ASSERT_EQ(table.size(), 81u);
  EXPECT_EQ(table[26].sin, 0);
  EXPECT_EQ(table[27].sin, 0);  // blend entry 0 is P
  EXPECT_EQ(table[28].sin, 6000 / 27);
  EXPECT_EQ(table[28].cos, 65536 + (60000 - 65536) / 27);
  EXPECT_EQ(table[53].sin, 26 * 6000 / 27);
  EXPECT_EQ(table[54].sin, 6000);
  EXPECT_EQ(table[80].cos, 60000);
  // Two short chunks: exactly n entries, half each.
  p.length = 30;
  c.length = 21;  // n = 15 + 11 = 26
  table.clear();
  Chunks_SmoothAngle(p, c, &table);
  ASSERT_EQ(table.size(), 26u);
  EXPECT_EQ(table[12].sin, 0);
  EXPECT_EQ(table[13].sin, 6000);
  // A full table takes no more.
  table.assign(kRotationTableEntries - 5, RotationStep{});
  p.length = c.length = 200;
  Chunks_SmoothAngle(p, c, &table);
  EXPECT_EQ(table.size(), kRotationTableEntries);
}

TEST(PostProcessing, BilinearSampleAndWhiteOutsideTheColumns) {
  // Columns at along 0 and 1 with across 0..1 stored: gray 0, 8 / 4, 12.
  CPrerotImage image;
  image.alongMin = 0;
  image.count = 2;
  image.bottom = {0, 0};
  image.top = {2, 2};
  image.gray = {{0, 8}, {4, 12}};
  // Columns sampled from along 0.5 and 1.5, across 0.25 (h = 1, steps straight along).
  STargetDescription target;
  target.height = 1;
  target.startAlong = 32768;
  target.startAcross = 16384;
  std::vector<RotationStep> table(2, RotationStep{65536, 0});
  SRotatedImage out;
  ASSERT_EQ(Rotate_SourceToTarget(target, table, image, &out), kScanOk);
  ASSERT_EQ(out.width, 2u);
  // m = 0x8000, o = 0x4000: weights of p00, p01, p10, p11 by the rounding formula.
  const uint64_t t = 0xFFFF - 0x8000, u = 0xFFFF - 0x4000, o = 0x4000, m = 0x8000;
  const auto sample = [&](uint64_t p00, uint64_t p01, uint64_t p10, uint64_t p11) {
    return (((t * u + 0x8000) >> 16) * p00 + ((t * o + 0x8000) >> 16) * p01 + ((u * m + 0x8000) >> 16) * p10 +
            ((o * m + 0x8000) >> 16) * p11 + 0x8000) >> 16;
  };
  EXPECT_EQ(out.At(0, 0), sample(0, 8, 4, 12));
  EXPECT_EQ(out.At(0, 0), 4);
  EXPECT_EQ(out.At(1, 0), sample(4, 12, 15, 15)) << "column 2 lies outside every fragment: white";
  EXPECT_EQ(out.At(1, 0), 10);
  target.startAlong = 10 * 65536;
  ASSERT_EQ(Rotate_SourceToTarget(target, table, image, &out), kScanOk);
  EXPECT_EQ(out.At(0, 0), kGrayWhite);
  EXPECT_EQ(image.At(0, 2), kGrayWhite);
  EXPECT_EQ(image.At(-1, 0), kGrayWhite);
}

TEST(PostProcessing, PathLeavingTheFragmentsFails) {
  std::vector<SDecodedFragment> fragments(1);
  fragments[0].header.u = 0;
  fragments[0].header.rows = 10;
  fragments[0].header.rowLength = 4;
  fragments[0].gray.assign(40, 0);
  STargetDescription target;
  target.height = 14;
  std::vector<RotationStep> table(300, RotationStep{65536, 0});  // 300 columns along: past 10 + 200
  CPrerotImage image;
  EXPECT_EQ(Rle2Prerot_InitializeColsTable(fragments, table, target, &image), kScanInternal);
  table.resize(150);
  EXPECT_EQ(Rle2Prerot_CreatePrerotImage(fragments, table, target, &image), kScanOk);
  EXPECT_EQ(image.At(3, 2), 0);
}

// A 2-row, 3-column rotated image with a different gray in each pixel,
// turned as the settings say.
TEST(OcrFeed, TransposeFlipsOrTurnsByHalf) {
  const auto run = [](bool forward, uint32_t orientation) {
    SRotatedImage rotated;
    rotated.height = 2;
    rotated.width = 3;
    rotated.forward = forward;
    rotated.gray = {1, 2, 3, 4, 5, 6};  // column after column
    ScanSettings settings;
    settings.sensorOrientation = orientation;
    settings.outputPixelsPerByte = 1;
    settings.oneBitOutput = 0;
    settings.frameHeight = 0;  // nothing blanked
    OcrImage image;
    image.scanDirection = 1;
    EXPECT_EQ(OcrFeed_Transpose(&rotated, &image, settings), kScanOk);
    return image.pixels;
  };
  // Flip set (forward, orientation 0): row k from source row k, column i.
  EXPECT_EQ(run(true, 0), (std::vector<uint8_t>{16, 48, 80, 32, 64, 96}));
  // Flip clear: the half-turn.
  EXPECT_EQ(run(true, 1), (std::vector<uint8_t>{96, 64, 32, 80, 48, 16}));
  EXPECT_EQ(run(false, 0), run(true, 1));
}

TEST(OcrFeed, ThicknessSetsTheBlackLevel) {
  for (uint8_t thickness : {0, 15}) {
    SRotatedImage rotated;
    rotated.height = 1;
    rotated.width = 8;
    rotated.forward = true;
    rotated.gray = {0, 3, 7, 8, 14, 15, 15, 1};
    ScanSettings settings;
    settings.thickness = thickness;
    settings.sensorOrientation = 0;
    settings.frameHeight = 0;
    OcrImage image;
    image.scanDirection = 1;
    ASSERT_EQ(OcrFeed_Transpose(&rotated, &image, settings), kScanOk);
    EXPECT_EQ(image.pixels[0], thickness == 0 ? 0xFF : 0x06) << int{thickness};
  }
}

TEST(OcrFeed, EmptyLinesAndWrongFormatsFail) {
  ScanSettings settings;
  SRotatedImage empty;
  OcrImage image;
  EXPECT_EQ(OcrFeed_Main(settings, &empty, &image), kScanNothingCaptured);
  image.ubPixelsPerByte = 2;
  EXPECT_EQ(OcrFeed_ExpandToByte(&image), kScanInvalidData);
  EXPECT_EQ(LineCapture_RasterFilter(&image), kScanInvalidData);
  // Two pixels a byte with the 1-bit field clear, and line extraction on.
  SRotatedImage rotated;
  rotated.height = 2;
  rotated.width = 2;
  rotated.gray.assign(4, 15);
  settings.oneBitOutput = 0;
  settings.outputPixelsPerByte = 2;
  EXPECT_EQ(OcrFeed_Main(settings, &rotated, &image), kScanInvalidData);
}

TEST(OcrFeed, RasterFilterAndExpansion) {
  OcrImage image;
  image.width = 8;
  image.height = 3;
  image.byteWidth = 1;
  image.ubPixelsPerByte = 8;
  image.pixels = {0xFF, 0xEF, 0xFF};  // one black speck at (3, 1)
  ASSERT_EQ(LineCapture_RasterFilter(&image), kScanOk);
  EXPECT_EQ(image.pixels, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
  image.pixels = {0x00, 0x10, 0x00};  // one white hole at (3, 1) in black
  ASSERT_EQ(LineCapture_RasterFilter(&image), kScanOk);
  EXPECT_EQ(image.pixels[1], 0x81) << "filled; the border turns white";
  image.pixels = {0x7F, 0xFF, 0xFF};
  ASSERT_EQ(OcrFeed_ExpandToNibble(&image), kScanOk);
  EXPECT_EQ(image.byteWidth, 4u);
  EXPECT_EQ(image.pixels[0], 0x0F);
  image.pixels = {0x7F, 0xFF, 0xFF};
  image.ubPixelsPerByte = 8;
  image.byteWidth = 1;
  ASSERT_EQ(OcrFeed_ExpandToByte(&image), kScanOk);
  EXPECT_EQ(image.pixels[0], 0);
  EXPECT_EQ(image.pixels[1], 255);
}

TEST(OcrFeed, RoutinesNoStepUses) {
  std::vector<uint8_t> result;
  // Gray 4 is black whatever its neighbours; 15 is white.
  ASSERT_EQ(LineCapture_BinarizeImage({4, 15, 15, 15, 15, 15, 15, 15, 15}, 9, 1, 8, &result), kScanOk);
  EXPECT_EQ(result, (std::vector<uint8_t>{0x7F, 0x80}));
  EXPECT_EQ(LineCapture_BinarizeImage({1}, 1, 1, 2, &result), kScanInvalidData);
  std::vector<uint8_t> bytes(9, 255);
  bytes[4] = 0;
  RasterFilter_Byte(&bytes, 3, 3);
  EXPECT_EQ(bytes[4], 255) << "eight set neighbours";
}

OcrImage BlankImage(uint32_t width, uint32_t height) {
  OcrImage image;
  image.width = width;
  image.height = height;
  image.byteWidth = (width + 7) / 8;
  image.size = image.byteWidth * height;
  image.ubPixelsPerByte = 8;
  image.pixels.assign(image.size, 0xFF);
  return image;
}

void Ink(OcrImage* image, uint32_t x, uint32_t y) {
  image->pixels[size_t{y} * image->byteWidth + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
}

TEST(LineExtraction, FewComponentsAreKeptAndTheImageGrows) {
  OcrImage one = BlankImage(40, 30);
  for (uint32_t y = 10; y < 20; ++y) Ink(&one, 5, y);
  const std::vector<uint8_t> before = one.pixels;
  ASSERT_EQ(LineCapture_LineExtraction(&one), kScanOk);
  EXPECT_EQ(one.pixels, before) << "one component: unchanged";
  OcrImage few = BlankImage(40, 30);
  for (uint32_t k = 0; k < 4; ++k)
    for (uint32_t y = 10; y < 20; ++y) Ink(&few, 5 + 8 * k, y);
  ASSERT_EQ(LineCapture_LineExtraction(&few), kScanOk);
  EXPECT_EQ(few.height, 50u);
  EXPECT_EQ(few.size, few.byteWidth * 50u);
}

TEST(LineExtraction, ComponentsLargerThanAFixedFrontierStayWhole) {
  // A filled 200 x 60 block: its flood frontier passes 512 positions.
  OcrImage image = BlankImage(200, 60);
  for (uint32_t y = 0; y < 60; ++y)
    for (uint32_t x = 0; x < 200; ++x) Ink(&image, x, y);
  std::vector<SComponent> components;
  std::vector<int32_t> profile;
  ASSERT_EQ(LineCapture_ConnectedComponents(kMaxComponents, image, &components, &profile), 0);
  ASSERT_EQ(components.size(), 1u);
  EXPECT_EQ(components[0].pixels, 200 * 60);
  EXPECT_EQ(profile[30], 200);
}

void CollectReport(void* context, const char* text) { *static_cast<std::string*>(context) += text; }

TEST(LineExtraction, TooManyComponentsDeliverTheLineUnextracted) {
  OcrImage image = BlankImage(400, 90);  // 200 x 30 specks two pixels apart: 6000
  for (uint32_t y = 0; y < 90; y += 3)
    for (uint32_t x = 0; x < 400; x += 2) Ink(&image, x, y);
  const std::vector<uint8_t> before = image.pixels;
  std::string report;
  LineCapture_SetReporter(CollectReport, &report);
  EXPECT_EQ(LineCapture_LineExtraction(&image), kScanOk);
  LineCapture_SetReporter(nullptr, nullptr);
  EXPECT_EQ(image.pixels, before);
  EXPECT_NE(report.find("4096"), std::string::npos);
}

TEST(LineExtraction, EdgeWeightsFavourHorizontalNeighbours) {
  // Average height 20, width 10, an image of 60 rows.
  const auto at = [](int32_t cx, int32_t cy, int32_t height = 20) {
    SComponent c;
    c.cx = cx;
    c.cy = cy;
    c.height = height;
    return c;
  };
  // Side by side, 25 apart: v = 1, (25 - 10) / 10 + 1 = 2.
  EXPECT_EQ(LineExtraction_EdgeWeightLeave(at(0, 30), at(25, 30), 20, 10, 60), 2u);
  // 10 rows apart: v = 8 x 10 / 20 = 4, weight 16 x 1.
  EXPECT_EQ(LineExtraction_EdgeWeightLeave(at(0, 30), at(5, 40), 20, 10, 60), 16u);
  // A line height or more apart: not joinable.
  EXPECT_EQ(LineExtraction_EdgeWeightLeave(at(0, 0), at(36, 48), 20, 10, 60), kNotJoinable);
  // A tall stroke (over 3 x 20 and 60 - 15 rows) as the first component: + 4 x 61^2.
  EXPECT_EQ(LineExtraction_EdgeWeightLeave(at(0, 30, 61), at(5, 30), 20, 10, 60), 1u + 4u * 61 * 61);
  EXPECT_EQ(LineExtraction_EdgeWeightLeave(at(5, 30), at(0, 30, 61), 20, 10, 60), 1u);
}

TEST(LineExtraction, BoxRoutinesNoStepUses) {
  std::vector<uint8_t> pixels(4 * 3, 0);
  SComponent c;
  c.left = 1;
  c.top = 1;
  c.width = 2;
  c.height = 2;
  FillBox(&pixels, 4, c, 9);
  EXPECT_EQ(pixels, (std::vector<uint8_t>{0, 0, 0, 0, 0, 9, 9, 0, 0, 9, 9, 0}));
  InvertBox(&pixels, 4, c);
  EXPECT_EQ(pixels[5], 246);
  Fill_Line(&pixels, 4, 0, 2, 10, 7);  // clipped to the row
  EXPECT_EQ(pixels[3], 7);
  EXPECT_EQ(pixels[4], 0);
}

TEST(ChunkEstimator, BitImageHistogramSplitsEachPixelBetweenTwoBins) {
  // One black pixel (bit set) at (3, 1) of an 8 x 2 image, projected on the
  // normal of the along axis (s = 65536, t = 0) about the centre (4, 1).
  const uint8_t bits[2] = {0x00, 0x08};
  std::vector<int32_t> bins(kHistogramBins, 0);
  LineCapture_HistogramBinBit(bits, 8, 2, 1, 65536, 0, 0, 2, bins.data());
  EXPECT_EQ(bins[kHistogramCentre - 1], 16);
  int32_t total = 0;
  for (int32_t b : bins) total += b;
  EXPECT_EQ(total, 16);
  // The same pixel from a frame's run code: white 11 (8 + 3), black 1, white 4.
  const uint8_t payload[] = {0x1B, 0x04};
  std::vector<int32_t> fromRle(kHistogramBins, 0);
  LineCapture_HistogramBinRle(payload, sizeof payload, true, 8, 2, 65536, 0, 0, 2, fromRle.data());
  EXPECT_EQ(fromRle, bins);
}

}  // namespace
}  // namespace capture_test
