#include "pen/linecapture/capture_fixture.h"

#include "pen/linecapture/estimator_stage.h"
#include "pen/linecapture/matcher.h"
#include "pen/linecapture/usb_parser.h"

#include <gtest/gtest.h>

namespace capture_test {

namespace {

CCaptureRecorder* gRecorder = nullptr;

void OnImage(ScanImage* image, uint32_t sequence, _ScanError code) {
  gRecorder->events.push_back({"image", sequence, static_cast<uint32_t>(code)});
  gRecorder->imageCodes.push_back(code);
  gRecorder->images.emplace_back(image);
}
void OnCoord(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { gRecorder->events.push_back({"coord", a, b, c, d}); }
void OnButton(uint8_t button, uint8_t state) { gRecorder->events.push_back({"button", button, state}); }
uint32_t OnStart() {
  gRecorder->events.push_back({"start", gRecorder->nextSequence});
  return gRecorder->nextSequence++;
}
void OnStop(uint32_t sequence) { gRecorder->events.push_back({"stop", sequence}); }
void OnHandOver(void*, uint32_t stamp, int32_t x, int32_t y) { gRecorder->handOvers.push_back({stamp, x, y}); }

_ScanError StripStart(ScanSettings*, uint32_t) { return kScanOk; }
_ScanError StripBatch(const CFragmentBlock&, uint32_t, int32_t, int32_t) { return kScanOk; }
_ScanError StripEmpty() {
  ++gRecorder->estimatorEmpties;
  return kScanOk;
}
_ScanError StripEnd(OcrImage*, std::unique_ptr<CFragmentBlock> block, uint32_t, uint32_t, int32_t, int32_t) {
  SGrayStrip strip;
  EXPECT_TRUE(DecodeStrip(*block, &strip));
  gRecorder->strips.push_back(std::move(strip));
  return kScanOk;
}
const SEstimatorStage kStripStage = {StripStart, StripBatch, StripEmpty, StripEnd};

}  // namespace

linerender::SLineImage RenderPage(const std::u32string& text, int32_t pixelSize) {
  linerender::CLineRenderer renderer;
  std::string error;
  EXPECT_TRUE(renderer.Open(kSansFont, 0, &error)) << error;
  linerender::SRenderOptions options;
  options.pixelSize = pixelSize;
  options.resolution = 400;
  options.above = U"the line above runs along here too";
  options.below = U"and so does the line below it all";
  options.neighbourExtent = pixelSize / 2;
  linerender::SLineImage page;
  EXPECT_TRUE(renderer.Render(text, options, &page, &error)) << error;
  return page;
}

CCaptureRecorder::CCaptureRecorder() {
  gRecorder = this;
  EXPECT_EQ(scanlib::Init(scanlib::scan_dll_version, OnImage, OnCoord, OnButton, OnStart, OnStop), kScanOk);
  Matcher_SetHandOverObserver(OnHandOver, nullptr);
  LineCapture_SetEstimatorOverride(&kStripStage);
}

CCaptureRecorder::~CCaptureRecorder() {
  scanlib::Exit();
  Matcher_SetHandOverObserver(nullptr, nullptr);
  LineCapture_SetEstimatorOverride(nullptr);
  gRecorder = nullptr;
}

_ScanError CCaptureRecorder::Parse(const std::vector<uint8_t>& bytes) {
  return scanlib::ParseUSBData(bytes.data(), bytes.size());
}

}  // namespace capture_test
