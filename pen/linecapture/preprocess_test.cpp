#include "pen/linecapture/preprocess.h"

#include "pen/linecapture/capture_fixture.h"
#include "pen/linecapture/estimator_stage.h"
#include "pen/linecapture/usb_parser.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

namespace capture_test {
namespace {

bool Black(const CFramePixels& f, uint32_t width, uint32_t x, uint32_t y) {
  return (f[y * (width / 8) + x / 8] >> (4 * (x % 8))) & 0xF;
}

TEST(Preprocess, DecodesRunsAndPadsShortFramesWithWhite) {
  // 16 x 4 frame: a white run of 20 (15 + 5), a black run of 3, then the code ends.
  const std::vector<uint8_t> payload = {0x5F, 0x03};
  uint32_t rows = 99;
  CFramePixels f = Preprocess_RLEUnpackNibbles(payload.data(), payload.size(), true, 16, 4, &rows);
  ASSERT_TRUE(f);
  EXPECT_EQ(rows, 1u) << "23 pixels decoded: one whole row";
  for (uint32_t p = 0; p < 64; ++p) EXPECT_EQ(Black(f, 16, p % 16, p / 16), p >= 20 && p < 23) << p;
  // The same code starting black.
  f = Preprocess_RLEUnpackNibbles(payload.data(), payload.size(), false, 16, 4, &rows);
  EXPECT_TRUE(Black(f, 16, 0, 0));
  EXPECT_FALSE(Black(f, 16, 4, 1));
  EXPECT_FALSE(Preprocess_RLEUnpackNibbles(payload.data(), payload.size(), true, 0, 4, &rows));
}

// The worked example of pen_stream_format.md.
TEST(Preprocess, DocumentedFrameExampleDecodes) {
  const uint8_t payload[] = {0x35, 0x9F};
  uint32_t rows = 0;
  const CFramePixels frame = Preprocess_RLEUnpackNibbles(payload, sizeof payload, true, 16, 2, &rows);
  ASSERT_TRUE(frame);
  EXPECT_EQ(rows, 2u);
  for (uint32_t y = 0; y < 2; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      const bool black = (frame[y * 2 + x / 8] >> (4 * (x % 8))) & 0xF;
      EXPECT_EQ(black, y == 0 && x >= 5 && x <= 7) << x << "," << y;
    }
  }
}

TEST(Preprocess, ReadsAtMost1028PayloadBytes) {
  // 1028 bytes of 15-nibbles (a white run 30840 long), then one byte that would end it.
  std::vector<uint8_t> payload(1028, 0xFF);
  payload.push_back(0x00);
  payload.push_back(0x0F);
  uint32_t rows = 0;
  CFramePixels f = Preprocess_RLEUnpackNibbles(payload.data(), payload.size(), false, 144, 96, &rows);
  ASSERT_TRUE(f);
  EXPECT_EQ(rows, 96u);
  EXPECT_TRUE(Black(f, 144, 143, 95)) << "the run never ended: all black";
}

TEST(Preprocess, EncoderAndDecoderAgree) {
  std::vector<uint8_t> pixels(128 * 64);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i * 2654435761u >> 7) % 5 == 0 || (i / 37) % 11 == 0;
  bool startsWhite = false;
  const std::vector<uint8_t> payload = penstream::EncodeFrameRle(pixels, &startsWhite);
  uint32_t rows = 0;
  CFramePixels f = Preprocess_RLEUnpackNibbles(payload.data(), payload.size(), startsWhite, 128, 64, &rows);
  ASSERT_LE(payload.size(), kMaxDecodedPayload);
  EXPECT_EQ(rows, 64u);
  for (uint32_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(Black(f, 128, i % 128, i / 128), pixels[i] != 0) << i;
}

TEST(Preprocess, RasterFilterRemovesDotsFillsHolesAndLeavesTheBorder) {
  const uint32_t w = 16, h = 12;
  CFramePixels f = AllocateFramePixels(w / 8 * h);
  auto set = [&](uint32_t x, uint32_t y) { f[y * (w / 8) + x / 8] |= 1u << (4 * (x % 8)); };
  set(3, 3);  // a lone dot
  for (uint32_t y = 5; y < 11; ++y)
    for (uint32_t x = 8; x < 15; ++x)
      if (!(x == 11 && y == 8)) set(x, y);  // a solid block with a one-pixel hole
  set(0, 0);  // a dot on the border
  CFramePixels out;
  const int32_t changes = Preprocess_RasterFilter_5_5_nibbles(f.get(), w, h, &out);
  EXPECT_FALSE(Black(out, w, 3, 3));
  EXPECT_TRUE(Black(out, w, 11, 8));
  EXPECT_TRUE(Black(out, w, 0, 0));
  EXPECT_TRUE(Black(f, w, 3, 3)) << "the input is left as it was";
  int32_t counted = 0;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) counted += Black(f, w, x, y) != Black(out, w, x, y);
  EXPECT_EQ(changes, counted);
}

// Mean ink of the strip's paper: how much raster is left.
double StripInk(const SGrayStrip& s) {
  double ink = 0;
  for (uint8_t g : s.gray) ink += 15 - g;
  return ink / (15.0 * static_cast<double>(s.gray.size()));
}

TEST(Preprocess, RasterScreenIsFilteredFromTheFirstFrame) {
  linerender::SLineImage page = RenderPage(U"raster behind the text");
  penstream::AddRasterScreen(&page, 3);
  penstream::SPassOptions pass;
  penstream::CPenStreamWriter w;
  std::string error;
  ASSERT_TRUE(penstream::WritePass(page, pass, &w, nullptr, nullptr, &error)) << error;
  double ink[2] = {0, 0};
  for (uint32_t filter : {0u, 1u}) {
    CCaptureRecorder r;
    ScanSettings settings;
    settings.frameRasterFilter = filter;
    ASSERT_EQ(r.capture.UseSettings(&settings), kScanOk);
    ASSERT_EQ(r.Parse(w.Bytes()), kScanOk);
    ASSERT_EQ(r.strips.size(), 1u);
    ink[filter] = StripInk(r.strips[0]);
  }
  // Dots every third pixel both ways are a ninth of the paper.
  EXPECT_GT(ink[0], ink[1] + 0.08);
}

// A line of serif print with whole lines of print above and below it in the
// sensor's window, as on any page of a book.
linerender::SLineImage PrintWithNeighbours(const char* font, int32_t size) {
  linerender::CLineRenderer renderer;
  std::string error;
  EXPECT_TRUE(renderer.Open(font, 0, &error)) << error;
  linerender::SRenderOptions options;
  options.pixelSize = size;
  options.resolution = 400;
  options.above = U"a line of print above the scanned one";
  options.below = U"and another line of print below it";
  options.neighbourExtent = 2 * size;
  linerender::SLineImage page;
  EXPECT_TRUE(renderer.Render(U"The quick brown fox jumps over the lazy dog", options, &page, &error)) << error;
  return page;
}

// Share of the frame blocks along a pass that show a raster screen.
double ScreenBlocks(const linerender::SLineImage& page) {
  penstream::SPassOptions pass;
  size_t blocks = 0, screens = 0;
  for (double x = 40; x + 40 < page.width; x += 16) {
    const std::vector<uint8_t> f = penstream::SampleFrame(page, pass, x, (page.height - 1) / 2.0);
    for (uint32_t y0 = 0; y0 < pass.frameHeight; y0 += kRasterBlock) {
      for (uint32_t x0 = 0; x0 < pass.frameWidth; x0 += kRasterBlock) {
        ++blocks;
        screens += Preprocess_IsRasterScreen(&f[y0 * pass.frameWidth + x0], pass.frameWidth, kRasterBlock,
                                             kRasterBlock);
      }
    }
  }
  return static_cast<double>(screens) / static_cast<double>(blocks);
}

constexpr char kSerifFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
constexpr char kLiberationSerif[] = "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";

struct SScreenCase {
  const char* name;
  double period;  // 0: the one-pixel dots of AddRasterScreen every 3 pixels
  double angle;
  std::function<double(double, double)> tone;
  // Frames of a dark tone need more run-length code than the pen's decoder
  // reads, so a pass over one shows only its first rows.
  bool passable = true;
};

const std::vector<SScreenCase>& ScreenCases() {
  static const std::vector<SScreenCase> cases = {
      {"single-pixel dots every 3", 0, 0, nullptr},
      {"light tint, 4 px at 15 degrees", 4, 15, [](double, double) { return 0.12; }},
      {"mid tone, 5 px at 45 degrees", 5, 45, [](double, double) { return 0.45; }},
      {"dark tone (holes), 5 px at 0 degrees", 5, 0, [](double, double) { return 0.85; }, false},
      {"screened photo, 5 px at 45 degrees", 5, 45,
       [](double x, double y) { return 0.5 + 0.45 * std::sin(x / 41.0) * std::cos(y / 17.0); }},
      {"screened gradient, 7 px at 75 degrees", 7, 75, [](double x, double) { return std::fmod(x / 600.0, 1.0); }},
  };
  return cases;
}

void PrintScreen(const SScreenCase& c, linerender::SLineImage* page) {
  if (c.period == 0) {
    penstream::AddRasterScreen(page, 3);
  } else {
    penstream::AddHalftone(page, c.period, c.angle, c.tone);
  }
}

TEST(Preprocess, RasterMeasureTellsHalftonesFromPrint) {
  for (const char* font : {kSerifFont, kLiberationSerif, kSansFont}) {
    for (int32_t size : {30, 40, 52}) {
      const linerender::SLineImage print = PrintWithNeighbours(font, size);
      EXPECT_LT(ScreenBlocks(print), 0.15) << font << " at " << size;
    }
  }
  for (const SScreenCase& c : ScreenCases()) {
    linerender::SLineImage page = PrintWithNeighbours(kSerifFont, 40);
    PrintScreen(c, &page);
    EXPECT_GT(ScreenBlocks(page), 0.5) << c.name;
  }
}

// Mean ink of the strips of one pass over the page, with the frames' filter
// off and on.
std::array<double, 2> StripInkOffAndOn(const linerender::SLineImage& page) {
  penstream::SPassOptions pass;
  penstream::CPenStreamWriter w;
  std::string error;
  EXPECT_TRUE(penstream::WritePass(page, pass, &w, nullptr, nullptr, &error)) << error;
  std::array<double, 2> ink = {0, 0};
  for (uint32_t filter : {0u, 1u}) {
    CCaptureRecorder r;
    ScanSettings settings;
    settings.frameRasterFilter = filter;
    EXPECT_EQ(r.capture.UseSettings(&settings), kScanOk);
    EXPECT_EQ(r.Parse(w.Bytes()), kScanOk);
    if (r.strips.size() == 1) ink[filter] = StripInk(r.strips[0]);
  }
  return ink;
}

TEST(Preprocess, NeighbouringLinesOfPrintLeaveTheFilterOff) {
  // Every change of the 5 x 5 filter counted, the stroke edges of these
  // lines passed the 5 % limit, and the filtered frames lost their thin
  // strokes: the strip came out lighter than the page.
  for (const char* font : {kSerifFont, kLiberationSerif}) {
    const std::array<double, 2> ink = StripInkOffAndOn(PrintWithNeighbours(font, 40));
    EXPECT_GT(ink[0], 0.05) << font;
    EXPECT_DOUBLE_EQ(ink[1], ink[0]) << font;
  }
}

TEST(Preprocess, HalftonesSwitchTheFilterOn) {
  for (const SScreenCase& c : ScreenCases()) {
    if (!c.passable) continue;
    linerender::SLineImage page = PrintWithNeighbours(kSerifFont, 40);
    PrintScreen(c, &page);
    const std::array<double, 2> ink = StripInkOffAndOn(page);
    EXPECT_NE(ink[1], ink[0]) << c.name << ": the filtered frames went out";
  }
}

// Fails the first batch only, so that the end of the pass itself succeeds.
class CFailingFirstBatch : public IEstimatorStage {
 public:
  _ScanError StartScan(ScanSettings*, uint32_t) override { return kScanOk; }
  _ScanError NewRleFragment(const CFragmentBlock&, uint32_t, int32_t, int32_t) override {
    return ++batches_ == 1 ? kScanTooLong : kScanOk;
  }
  _ScanError EmptyImage() override { return kScanOk; }
  _ScanError EndScan(OcrImage*, std::unique_ptr<CFragmentBlock>, uint32_t, uint32_t, int32_t, int32_t) override {
    return kScanOk;
  }

 private:
  int batches_ = 0;
};

TEST(Preprocess, ShortPassIsProcessedAtTheEndAndItsFirstFailureIsReported) {
  const linerender::SLineImage page = RenderPage(U"short");
  penstream::SPassOptions pass;
  pass.endX = pass.frameHeight / 2 + 6 * 16;  // seven frames: all still held back at the stop
  penstream::CPenStreamWriter w;
  std::vector<penstream::SFrameTruth> truth;
  std::string error;
  ASSERT_TRUE(penstream::WritePass(page, pass, &w, &truth, nullptr, &error)) << error;
  ASSERT_LT(truth.size(), 10u);
  {
    CCaptureRecorder r;
    EXPECT_EQ(r.Parse(w.Bytes()), kScanOk);
    EXPECT_EQ(r.handOvers.size(), truth.size());
    EXPECT_EQ(r.strips.size(), 1u);
  }
  CCaptureRecorder r;
  CFailingFirstBatch failing;
  LineCapture_SetEstimatorOverride(r.capture, &failing);
  EXPECT_EQ(r.Parse(w.Bytes()), kScanTooLong);
  EXPECT_EQ(r.imageCodes, std::vector<_ScanError>{kScanTooLong});
}

TEST(Preprocess, PassWithoutFramesCapturesNothing) {
  scanlib::CLineCapture capture;  // owns the later stages
  CPreprocessStage& pre = capture.Preprocess();
  EXPECT_EQ(pre.EndScan(nullptr), kScanWrongState);
  ScanSettings settings;
  settings.frameWidth = 128;
  settings.frameHeight = 64;
  ASSERT_EQ(pre.StartScan(&settings), kScanOk);
  EXPECT_EQ(pre.StartScan(&settings), kScanWrongState);
  EXPECT_EQ(pre.EmptyImage(), kScanOk);
  OcrImage image;
  EXPECT_EQ(pre.EndScan(&image), kScanNothingCaptured);
  EXPECT_EQ(pre.NewImage({1, 2}, true, 0), kScanWrongState);
}

}  // namespace
}  // namespace capture_test
