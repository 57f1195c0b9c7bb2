// The text-row tracker: its profile analysis, curve and walk on small cases,
// and whole passes over Latin and CJK lines.

#include "pen/linecapture/angles_estimator.h"
#include "pen/linecapture/capture_fixture.h"
#include "pen/linecapture/line_extraction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace capture_test {
namespace {

constexpr char kCjkFont[] = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

TEST(AnglesEstimator, RowsOfAProfile) {
  std::vector<int32_t> bins(kHistogramBins, 0);
  for (int32_t k = 0; k < 3; ++k) bins[static_cast<size_t>(k)] = 5;        // starts at 0
  for (int32_t k = 100; k < 121; ++k) bins[static_cast<size_t>(k)] = 7;    // start 99, end 120
  for (int32_t k = 500; k < 541; ++k) bins[static_cast<size_t>(k)] = 7;    // start 499, end 540
  const SRowList rows = Angles_FindRowsInProjection(bins.data());
  ASSERT_EQ(rows.count, 3);
  EXPECT_EQ(rows.middles[0], 1);
  EXPECT_EQ(rows.middles[1], (99 + 120) >> 1);
  EXPECT_EQ(rows.middles[2], (499 + 540) >> 1);
  // Span 0 .. 540, midpoint 270: row 1 (109) is nearer than row 2 (519).
  EXPECT_EQ(Angles_MiddleRow(rows), 1);
}

TEST(AnglesEstimator, TheRowThatLeftIsFound) {
  const int32_t before[4] = {100, 150, 200, 250};
  const int32_t after[3] = {152, 202, 252};  // the first left, the rest moved by 2
  EXPECT_EQ(Angles_FindRemoveRow(before, after, 3), 0);
  const int32_t entered[4] = {98, 148, 198, 290};  // a fourth came in at the far edge
  EXPECT_EQ(Angles_FindRemoveRow(entered, before + 0, 3), 3);
  const int32_t unrelated[3] = {10, 400, 900};
  EXPECT_EQ(Angles_FindRemoveRow(before, unrelated, 3), -1);
  EXPECT_EQ(Angles_FindRemoveRow(before, after, 1), -1) << "too few rows to tell";
}

// A profile of rows inside the sensor's coverage [lo, hi), with the rows
// moved by shift bins; bins outside the coverage unseen.
void Profile(double shift, int32_t lo, int32_t hi, std::vector<int32_t>* ink, std::vector<int32_t>* seen) {
  ink->assign(kHistogramBins, 0);
  seen->assign(kHistogramBins, 0);
  for (int32_t k = lo; k < hi; ++k) {
    (*seen)[static_cast<size_t>(k)] = 100;
    const double x = k - shift;
    const double rows = std::max(0.0, std::sin(x * 2 * 3.14159265358979 / 50)) + 0.3 * std::max(0.0, std::sin(x / 7));
    (*ink)[static_cast<size_t>(k)] = static_cast<int32_t>(std::lround(15 * 100 * std::min(1.0, rows)));
  }
}

TEST(AnglesEstimator, TheRowsMovementIsMeasuredInsideTheSensorsEdges) {
  // The rows drift under a sensor whose edges stay put: the edges make no
  // pattern of their own, and a drift between bins is found between them.
  for (const double drift : {0.0, 3.5, -7.25, 20.0}) {
    std::vector<int32_t> ink, seen;
    Profile(0, 470, 594, &ink, &seen);
    const std::vector<double> before = Angles_InkDensity(ink.data(), seen.data());
    Profile(drift, 470, 594, &ink, &seen);
    seen[470] = 40;  // an edge bin the sensor crossed only now and then
    const std::vector<double> after = Angles_InkDensity(ink.data(), seen.data());
    EXPECT_LT(after[470], 0);
    double shift = 99;
    ASSERT_TRUE(Angles_ProfileShift(before, after, 24, &shift)) << drift;
    EXPECT_NEAR(shift, drift, 0.3) << drift;
  }
  // Blank paper and profiles without a bin seen in both agree at no shift.
  std::vector<int32_t> ink(kHistogramBins, 0), seen(kHistogramBins, 100);
  const std::vector<double> blank = Angles_InkDensity(ink.data(), seen.data());
  double shift = 0;
  EXPECT_FALSE(Angles_ProfileShift(blank, blank, 24, &shift));
  Profile(0, 100, 200, &ink, &seen);
  const std::vector<double> low = Angles_InkDensity(ink.data(), seen.data());
  Profile(0, 700, 800, &ink, &seen);
  EXPECT_FALSE(Angles_ProfileShift(low, Angles_InkDensity(ink.data(), seen.data()), 24, &shift));
}

TEST(AnglesEstimator, ATrackThatTurnsBackKeepsThePointsBeforeTheTurn) {
  std::vector<STrackPoint> points = {{0, -10}, {0, -20}, {0, -30}, {0, -25}, {0, -40}};
  EXPECT_EQ(Angles_SanityCheck(&points), 3u);
  std::vector<STrackPoint> steady = {{0, 5}, {0, 10}, {0, 20}, {0, 30}};
  EXPECT_EQ(Angles_SanityCheck(&steady), 4u);
  std::vector<STrackPoint> two = {{0, 5}, {0, 1}};
  EXPECT_EQ(Angles_SanityCheck(&two), 2u);
}

TEST(AnglesEstimator, KernelAndShortCurves) {
  const auto& taps = Angles_FilterKernel();
  EXPECT_EQ(taps[0], 3);
  EXPECT_EQ(taps[9], 11);
  EXPECT_EQ(taps[81], 1089);
  EXPECT_EQ(taps[82], 1089);
  int64_t sum = 0;
  for (int32_t t : taps) sum += t;
  EXPECT_LT(sum, 65536);
  EXPECT_GT(sum, 65000);
  // A curve far shorter than the kernel is smoothed without reading past it:
  // a level stays level (less the kernel's shortfall), a slope still rises.
  std::vector<int64_t> level(5, 3 * 65536);
  Angles_Filter(&level);
  for (int64_t v : level) EXPECT_NEAR(static_cast<double>(v), 3 * 65536, 3 * 65536 * 0.01);
  std::vector<int64_t> curve = {0, 65536, 2 * 65536, 3 * 65536, 4 * 65536};
  Angles_Filter(&curve);
  for (size_t i = 1; i < curve.size(); ++i) EXPECT_GT(curve[i], curve[i - 1]);
  std::vector<int64_t> flat(3, 0);
  Angles_Filter(&flat);
  EXPECT_EQ(flat, (std::vector<int64_t>{0, 0, 0}));
}

TEST(AnglesEstimator, WalkTakesUnitStepsAlongTheCurve) {
  // A straight curve rising 1 across per 1 along: each step is (1, 1) / sqrt 2.
  std::vector<int64_t> curve;
  for (int64_t k = 0; k < 20; ++k) curve.push_back(k * 65536);
  const std::vector<RotationStep> table = Angles_CreateCosSin(curve, 1);
  ASSERT_FALSE(table.empty());
  EXPECT_LE(table.size(), 40u);
  for (const RotationStep& s : table) {
    EXPECT_NEAR(s.sin, 46341, 2);
    EXPECT_NEAR(s.cos, 46341, 2);
  }
  // Flat and backward: unit steps straight back along the pass.
  const std::vector<RotationStep> back = Angles_CreateCosSin(std::vector<int64_t>(10, 0), -1);
  ASSERT_EQ(back.size(), 8u);
  EXPECT_EQ(back[0].sin, -65536);
  EXPECT_EQ(back[0].cos, 0);
}

TEST(AnglesEstimator, RoutinesNoStepUses) {
  std::vector<int32_t> bins(kHistogramBins, 0);
  bins[10] = 1;
  bins[11] = 2;
  Angles_FilterProjection(bins.data());
  EXPECT_EQ(bins[11], 3);
  EXPECT_EQ(bins[13], 3);
  EXPECT_EQ(bins[14], 2);
  EXPECT_EQ(bins[15], 0);
  std::vector<SDecodedFragment> fragments(3);
  fragments[2].header.u = 5;
  fragments[2].header.v = -3;
  fragments[2].header.rows = 2;
  fragments[2].header.rowLength = 4;
  int32_t box[4];
  ASSERT_TRUE(AnglesChunkLimits(fragments, true, box));
  EXPECT_EQ(box[0], 5);
  EXPECT_EQ(box[1], 7);
  EXPECT_EQ(box[2], -3);
  EXPECT_EQ(box[3], 1);
}

// Residual slope (degrees) of the ink's lowest rows along the delivered line.
double BottomSlope(const ScanImage& image) {
  std::vector<double> xs, ys;
  const uint32_t columns = 40;
  for (uint32_t c = 0; c < columns; ++c) {
    const uint32_t x0 = image.width * c / columns, x1 = image.width * (c + 1) / columns;
    int32_t lowest = -1;
    for (uint32_t y = 0; y < image.height; ++y)
      for (uint32_t x = x0; x < x1; ++x)
        if (((image.bits[size_t{y} * image.byteWidth + x / 8] >> (7 - x % 8)) & 1) == 0) lowest = static_cast<int32_t>(y);
    if (lowest < 0) continue;
    xs.push_back((x0 + x1) / 2.0);
    ys.push_back(lowest);
  }
  if (xs.size() < 5) return 90;
  // Medians of slopes between pairs, robust to descenders.
  std::vector<double> slopes;
  for (size_t i = 0; i < xs.size(); ++i)
    for (size_t j = i + 5; j < xs.size(); ++j) slopes.push_back((ys[j] - ys[i]) / (xs[j] - xs[i]));
  std::nth_element(slopes.begin(), slopes.begin() + slopes.size() / 2, slopes.end());
  return std::atan(slopes[slopes.size() / 2]) * 180 / 3.14159265358979;
}

struct STrackerCase {
  const char* name;
  bool cjk;
  double skew;
  bool rightToLeft;
};

TEST(AnglesEstimator, LongPassesOverLatinAndCjkLinesComeOutStraight) {
  linerender::SLineImage pages[2];
  pages[0] = RenderPage(U"Quick brown foxes jump over the lazy dog and keep on running far away");
  {
    linerender::CLineRenderer renderer;
    std::string error;
    ASSERT_TRUE(renderer.Open(kCjkFont, 0, &error)) << error;
    linerender::SRenderOptions options;
    options.pixelSize = 40;
    options.resolution = 400;
    options.above = U"上一行的文字也在这里出现一部分";
    options.below = U"下一行的文字同样被笔的窗口切到";
    options.neighbourExtent = 20;
    ASSERT_TRUE(renderer.Render(U"中文文本的扫描行，笔沿着这一行慢慢移动，直到行尾为止", options, &pages[1], &error))
        << error;
  }
  // At 3 degrees the rows smear into their neighbours and against the pen's
  // edges within one window: the track goes on through merges, splits and
  // rows cut by the edge.
  const STrackerCase cases[] = {
      {"latin", false, 0, false},
      {"latin skew -2", false, -2, false},
      {"latin skew 2", false, 2, false},
      {"cjk", true, 0, false},
      {"cjk skew 2", true, 2, false},
      {"cjk right to left", true, 0, true},
      {"cjk skew -2 right to left", true, -2, true},
      {"cjk skew 3", true, 3, false},
      {"cjk skew -3", true, -3, false},
      {"cjk skew 3 right to left", true, 3, true},
      {"cjk skew -3 right to left", true, -3, true},
  };
  for (const STrackerCase& c : cases) {
    penstream::SPassOptions pass;
    pass.skew = c.skew;
    pass.rightToLeft = c.rightToLeft;
    penstream::CPenStreamWriter w;
    std::string error;
    ASSERT_TRUE(penstream::WritePass(pages[c.cjk ? 1 : 0], pass, &w, nullptr, nullptr, &error)) << error;
    CCaptureRecorder r(false);
    ScanSettings settings;
    settings.deskewForAsianCharacters = 1;
    ASSERT_EQ(r.capture.UseSettings(&settings), kScanOk);
    ASSERT_EQ(r.Parse(w.Bytes()), kScanOk) << c.name;
    ASSERT_EQ(r.images.size(), 1u) << c.name;
    const double residual = BottomSlope(*r.images[0]);
    EXPECT_LE(std::fabs(residual), 1.0) << c.name << ": " << residual;
  }
}

TEST(AnglesEstimator, ShortPassGetsOnePointAndAStraightPath) {
  const linerender::SLineImage page = RenderPage(U"short line");
  penstream::SPassOptions pass;
  pass.endX = 200;
  penstream::CPenStreamWriter w;
  std::string error;
  ASSERT_TRUE(penstream::WritePass(page, pass, &w, nullptr, nullptr, &error)) << error;
  CCaptureRecorder r(false);
  CAnglesEstimator tracker;
  LineCapture_SetEstimatorOverride(r.capture, &tracker);
  ASSERT_EQ(r.Parse(w.Bytes()), kScanOk);
  EXPECT_EQ(tracker.Track().size(), 1u);
  ASSERT_FALSE(tracker.Table().empty());
  for (const RotationStep& s : tracker.Table()) EXPECT_EQ(s.cos, 0);
}

}  // namespace
}  // namespace capture_test

