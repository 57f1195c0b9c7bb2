/*
 * Runs the capture library for tests and logs what it reports. The constructor registers free
 * functions as callbacks with the recorder as their context; Parse then feeds in stream bytes, and
 * the callbacks append to the recorder's lists, which a test reads afterwards. Events of different
 * kinds share one list, so their relative order can be checked. RenderPage supplies page images
 * for such passes.
 */
#include "pen/linecapture/capture_fixture.h"


#include <gtest/gtest.h>

namespace capture_test {

namespace {

CCaptureRecorder& Of(void* context) { return *static_cast<CCaptureRecorder*>(context); }

void OnImage(void* context, ScanImage* image, uint32_t sequence, _ScanError code) {
  CCaptureRecorder& r = Of(context);
  r.events.push_back({"image", sequence, static_cast<uint32_t>(code)});
  r.imageCodes.push_back(code);
  r.images.emplace_back(image);
}
void OnCoord(void* context, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  Of(context).events.push_back({"coord", a, b, c, d});
}
void OnButton(void* context, uint8_t button, uint8_t state) {
  Of(context).events.push_back({"button", button, state});
}
// The number is logged before it advances, so the log and the caller see the same one and the next
// start gets a new one.
uint32_t OnStart(void* context) {
  CCaptureRecorder& r = Of(context);
  r.events.push_back({"start", r.nextSequence});
  return r.nextSequence++;
}
void OnStop(void* context, uint32_t sequence) { Of(context).events.push_back({"stop", sequence}); }
void OnHandOver(void* context, uint32_t stamp, int32_t x, int32_t y) {
  Of(context).handOvers.push_back({stamp, x, y});
}

}  // namespace

// A failed decode fails the test without stopping it: the strip is stored regardless, one per
// call.
_ScanError CCaptureRecorder::CStripStage::EndScan(OcrImage*, std::unique_ptr<CFragmentBlock> block, uint32_t,
                                                  uint32_t, int32_t, int32_t) {
  SGrayStrip strip;
  EXPECT_TRUE(DecodeStrip(*block, &strip));
  owner_->strips.push_back(std::move(strip));
  return kScanOk;
}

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

// The callbacks and the stage keep this object's address, so it must not move while capture is in
// use.
CCaptureRecorder::CCaptureRecorder(bool keepStrips) : stripStage_(this) {
  scanlib::SCaptureCallbacks callbacks;
  callbacks.context = this;
  callbacks.image = OnImage;
  callbacks.coord = OnCoord;
  callbacks.button = OnButton;
  callbacks.start = OnStart;
  callbacks.stop = OnStop;
  EXPECT_EQ(capture.Init(scanlib::scan_dll_version, callbacks), kScanOk);
  capture.Matcher().SetHandOverObserver(OnHandOver, this);
  if (keepStrips) LineCapture_SetEstimatorOverride(capture, &stripStage_);
}

// Exit runs before the members are destroyed, so a callback made during it still finds the lists
// alive.
CCaptureRecorder::~CCaptureRecorder() { capture.Exit(); }

_ScanError CCaptureRecorder::Parse(const std::vector<uint8_t>& bytes) {
  return capture.ParseUSBData(bytes.data(), bytes.size());
}

}  // namespace capture_test
