// Throughput of the capture pipeline on a generated pass over a rendered
// line: frames decoded, raster-filtered, matched and stitched per second,
// and whole passes to the delivered line image (estimation, resampling, the
// OCR feed and line extraction) beside the pen's own 67 frames a second;
// and the time from the stop message to the delivered image of a long line.

#include "pen/linecapture/capture_types.h"
#include "pen/linecapture/correlate.h"
#include "pen/linecapture/matcher.h"
#include "pen/linecapture/preprocess.h"
#include "pen/linecapture/usb_parser.h"
#include "testsupport/linerender/line_renderer.h"
#include "testsupport/penstream/pen_pass.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The colour of the first run is kept beside the payload because the decoder takes it as an
// argument of its own.
struct SFrame {
  std::vector<uint8_t> payload;
  bool startsWhite;
};

// One pass in two forms: stream holds the pen's bytes for the whole pipeline, and frames holds a
// frame for each recorded position, for the benchmarks that time a single stage. frameCount equals
// frames.size().
struct SFixture {
  std::vector<uint8_t> stream;
  std::vector<SFrame> frames;
  size_t frameCount = 0;
};

// Built once, on the first call, and shared by the benchmarks that use it. They call it ahead of
// their timing loops, so rendering and encoding stay out of the figures. A failure ends the whole
// process with status 1.
const SFixture& Fixture() {
  static const SFixture fixture = [] {
    SFixture f;
    linerender::CLineRenderer renderer;
    linerender::SRenderOptions render;
    render.pixelSize = 40;
    render.resolution = 400;
    render.above = U"a neighbouring line of print above the scanned one";
    render.below = U"and another one below it, cut by the sensor window";
    linerender::SLineImage page;
    std::string error;
    if (!renderer.Open("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &error) ||
        !renderer.Render(U"The quick brown fox jumps over the lazy dog, 0123456789.", render, &page, &error)) {
      std::fprintf(stderr, "cannot render the page: %s\n", error.c_str());
      std::exit(1);
    }
    penstream::SPassOptions pass;  // 128 x 64 frames, 16 pixels a frame
    penstream::CPenStreamWriter writer;
    std::vector<penstream::SFrameTruth> truth;
    if (!penstream::WritePass(page, pass, &writer, &truth, nullptr, &error)) std::exit(1);
    f.stream = writer.Bytes();
    f.frameCount = truth.size();
    for (const penstream::SFrameTruth& t : truth) {
      SFrame frame;
      // Samples the page again at the position the writer reported for this frame, with the same
      // pass options, so the single-stage benchmarks follow the same path over the page as the
      // stream.
      frame.payload = penstream::EncodeFrameRle(penstream::SampleFrame(page, pass, t.pageX, t.pageY),
                                                &frame.startsWhite);
      f.frames.push_back(std::move(frame));
    }
    return f;
  }();
  return fixture;
}

// Unpacks each frame into a 128 x 64 image and drops the row count the decoder reports. It is the
// timed work of BM_DecodeFrames but only preparation for the filter and correlation benchmarks,
// which call it before their loops.
std::vector<CFramePixels> DecodeAll(const SFixture& f) {
  std::vector<CFramePixels> decoded;
  for (const SFrame& frame : f.frames) {
    uint32_t rows = 0;
    decoded.push_back(
        Preprocess_RLEUnpackNibbles(frame.payload.data(), frame.payload.size(), frame.startsWhite, 128, 64, &rows));
  }
  return decoded;
}

void BM_DecodeFrames(benchmark::State& state) {
  const SFixture& f = Fixture();
  // Each iteration builds and frees the whole vector of frames, so the figure includes that memory
  // work as well as the unpacking.
  for (auto _ : state) benchmark::DoNotOptimize(DecodeAll(f).size());
  // Counting frames rather than iterations makes the reported items per second frames per second,
  // which can be set against the pen's rate.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * f.frames.size()));
}
BENCHMARK(BM_DecodeFrames);

void BM_RasterFilterFrames(benchmark::State& state) {
  const SFixture& f = Fixture();
  const std::vector<CFramePixels> decoded = DecodeAll(f);
  for (auto _ : state) {
    for (const CFramePixels& pixels : decoded) {
      // A new, empty holder for each frame, so releasing the filtered image is timed along with
      // the filter itself.
      CFramePixels filtered;
      benchmark::DoNotOptimize(Preprocess_RasterFilter_5_5_nibbles(pixels.get(), 128, 64, &filtered));
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * decoded.size()));
}
BENCHMARK(BM_RasterFilterFrames);

// One predicted window search (17 x 21 offsets) between consecutive frames.
void BM_CorrelateWindow(benchmark::State& state) {
  const SFixture& f = Fixture();
  const std::vector<CFramePixels> decoded = DecodeAll(f);
  std::vector<CFramePixels> mirrored;
  for (const CFramePixels& p : decoded) {
    // The search takes the earlier frame mirrored and the later one as it is. The mirrored copies
    // are made here, before timing, so the figure covers the search alone.
    CFramePixels m = AllocateFramePixels(16 * 64);
    Matcher_MirrorImage(p.get(), m.get(), 128, 64);
    mirrored.push_back(std::move(m));
  }
  auto correlator = std::make_unique<CCorrelator>();
  correlator->Init(128, 64);
  for (auto _ : state) {
    // Starts at 1 because each search needs the frame before it. The ranges include both ends: -8
    // to 8 is 17 offsets and -26 to -6 is 21, so 357 places are tried a pair. The second range is
    // centred on -16, the size of the pass's step of 16 pixels a frame.
    for (size_t i = 1; i < decoded.size(); ++i) {
      int32_t x = 0, y = 0;
      benchmark::DoNotOptimize(correlator->Correlate(mirrored[i - 1].get(), decoded[i].get(), -8, 8, -26, -6, &x, &y));
    }
  }
  // N frames make N - 1 consecutive pairs, so an item here is one window search and not one frame.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (decoded.size() - 1)));
}
BENCHMARK(BM_CorrelateWindow);

constexpr double kPenFramesPerSecond = 67;

// Takes ownership of the delivered image and deletes it on return, so repeated passes don't pile
// up images. The width is stored only when a context was set, and that context must point to a
// uint32_t.
void OnImage(void* context, ScanImage* image, uint32_t, _ScanError) {
  std::unique_ptr<ScanImage> release(image);
  if (context) *static_cast<uint32_t*>(context) = image->width;
}

// The whole pass: parse, decode, filter, match, direction filter, stitch,
// estimate, resample, feed and extract the line.
void BM_CapturePass(benchmark::State& state) {
  const SFixture& f = Fixture();
  scanlib::SCaptureCallbacks callbacks;
  callbacks.image = OnImage;
  scanlib::CLineCapture capture;
  capture.Init(scanlib::scan_dll_version, callbacks);
  ScanSettings settings;
  // The benchmark's argument goes straight into this setting and nothing else differs between the
  // two runs, so comparing them gives the filter's share of a pass.
  settings.frameRasterFilter = static_cast<uint32_t>(state.range(0));
  capture.UseSettings(&settings);
  for (auto _ : state) {
    // One capture object serves all iterations. The stream is handed over in a single call and
    // ends with its stop message, so each iteration is a complete pass.
    const _ScanError code = capture.ParseUSBData(f.stream.data(), f.stream.size());
    if (code != kScanOk) state.SkipWithError("the pass failed");
  }
  capture.Exit();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * f.frameCount));
  state.counters["frames_per_pass"] = static_cast<double>(f.frameCount);
  // A pass takes the pen frameCount / 67 seconds; the counter divides that by the measured seconds
  // a pass. For example, 134 frames are 2 seconds of scanning, and a pass processed in 10 ms would
  // report 200.
  state.counters["times_the_pen"] = benchmark::Counter(static_cast<double>(f.frameCount) / kPenFramesPerSecond,
                                                       benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CapturePass)->Arg(1)->Arg(0)->ArgName("raster_filter");

// A pass over a line about 2000 columns long, split before its stop message.
struct SLongPass {
  std::vector<uint8_t> beforeStop;
  std::vector<uint8_t> stop;
};

// Built once like the shorter fixture, but it keeps only the bytes, cut in two so that the stop
// message can be timed by itself.
const SLongPass& LongPass() {
  static const SLongPass pass = [] {
    SLongPass p;
    linerender::CLineRenderer renderer;
    linerender::SRenderOptions render;
    render.pixelSize = 40;
    render.resolution = 400;
    render.above = U"a neighbouring line of print above the scanned one, as long as it";
    render.below = U"and another one below it, cut by the sensor window all along the way";
    linerender::SLineImage page;
    std::string error;
    if (!renderer.Open("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &error) ||
        !renderer.Render(U"The quick brown fox jumps over the lazy dog, then over the sleepy cat and the "
                         U"barking dog once more.",
                         render, &page, &error)) {
      std::fprintf(stderr, "cannot render the page: %s\n", error.c_str());
      std::exit(1);
    }
    penstream::SPassOptions options;
    // Ends the pass 40 columns before the page's right edge, or at column 2040 if that comes
    // first: a page 1500 wide gives 1460, one 3000 wide gives 2040.
    options.endX = std::min<double>(page.width - 40, 2040);
    penstream::CPenStreamWriter writer;
    if (!penstream::WritePass(page, options, &writer, nullptr, nullptr, &error)) std::exit(1);
    const std::vector<uint8_t>& bytes = writer.Bytes();
    // The cut relies on the stop message being the last thing written and consisting of a header
    // with no body. If the writer put anything after it, or gave it a body, both halves would be
    // wrong.
    p.beforeStop.assign(bytes.begin(), bytes.end() - scanlib::kMessageHeaderSize);
    p.stop.assign(bytes.end() - scanlib::kMessageHeaderSize, bytes.end());
    return p;
  }();
  return pass;
}

// From the stop message to the delivered line image.
void BM_StopToImage(benchmark::State& state) {
  const SLongPass& p = LongPass();
  uint32_t width = 0;
  scanlib::SCaptureCallbacks callbacks;
  // Gives OnImage a place to store the width. It must outlive the capture's use of it, which holds
  // as both are locals of this function and Exit comes before the end.
  callbacks.context = &width;
  callbacks.image = OnImage;
  scanlib::CLineCapture capture;
  capture.Init(scanlib::scan_dll_version, callbacks);
  for (auto _ : state) {
    // Each stop message ends a pass, so a new one has to be fed before every measurement. The
    // clock is stopped meanwhile, which leaves the work done as frames arrive out of the result.
    state.PauseTiming();
    capture.ParseUSBData(p.beforeStop.data(), p.beforeStop.size());
    state.ResumeTiming();
    if (capture.ParseUSBData(p.stop.data(), p.stop.size()) != kScanOk) state.SkipWithError("the pass failed");
  }
  capture.Exit();
  // The width of the last image delivered, which shows how long a line the latency belongs to.
  state.counters["line_columns"] = width;
}
BENCHMARK(BM_StopToImage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
